/*
 * Builds small CPU-side mesh buffers whose contents can be predicted from a segment's number.
 * trianglesBuffer generates the positions and indices for a row of triangles and hands them to
 * positionBuffer, which copies them into driver buffers and wraps these in a mesh buffer. A count
 * of 0 is valid and gives a buffer with no vertices or indices.
 */
#pragma once
// Mesh buffers of plain positions for the batching tests.

#include <cstring>
#include <vector>

#include "tests/engine/scene/SceneTestFixture.h"

namespace scene_test {

// A mesh buffer of positions (stride 12) with 16-bit indices; one reference for the caller.
inline Ptr<CMeshBuffer> positionBuffer(video::IVideoDriver* driver, const std::vector<float>& xyz,
                                const std::vector<std::uint16_t>& indices)
{
    const std::uint32_t vertexBytes = static_cast<std::uint32_t>(xyz.size() * 4);
    // The extra byte keeps the allocation from being empty. The copy is skipped for no data, since
    // an empty vector's data() may be null and memcpy must not be given that.
    std::uint8_t* vertexData = new std::uint8_t[vertexBytes + 1];
    if (vertexBytes)
        std::memcpy(vertexData, xyz.data(), vertexBytes);
    Ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(video::EVAM_POSITION);
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, vertexBytes, vertexData, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(static_cast<std::uint32_t>(xyz.size() / 3));
    const std::uint32_t indexBytes = static_cast<std::uint32_t>(indices.size() * 2);
    std::uint8_t* indexData = new std::uint8_t[indexBytes + 1];
    if (indexBytes)
        std::memcpy(indexData, indices.data(), indexBytes);
    return new CMeshBuffer(streams, video::CPrimitiveStream(driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY,
                                                                                 indexBytes, indexData, true),
                                                            video::EIT_16BIT, 0, static_cast<std::uint32_t>(indices.size()),
                                                            0, static_cast<std::uint32_t>(xyz.size() / 3),
                                                            video::EPT_TRIANGLES));
}

// One triangle per segment, the k-th triangle of a batch at x = 10k + offset.
inline Ptr<CMeshBuffer> trianglesBuffer(video::IVideoDriver* driver, std::uint32_t count, float offset)
{
    std::vector<float> xyz;
    std::vector<std::uint16_t> indices;
    for (std::uint32_t k = 0; k < count; ++k)
    {
        const float x = 10.f * static_cast<float>(k) + offset;
        xyz.insert(xyz.end(), {x, 0, 0, x + 1, 0, 0, x, 1, 0});
        // Indices are relative to the batch's buffer: triangle 2 uses 6, 7, 8. With 16 bits, the
        // values wrap beyond 21845 triangles.
        indices.insert(indices.end(), {static_cast<std::uint16_t>(3 * k), static_cast<std::uint16_t>(3 * k + 1),
                                       static_cast<std::uint16_t>(3 * k + 2)});
    }
    return positionBuffer(driver, xyz, indices);
}

} // namespace scene_test

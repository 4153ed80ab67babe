/*
 * Turns plain lists of points or triangles into engine meshes in two steps. indexedFloats and
 * triangleSoup pack positions and indices as raw bytes in an SBufferData, and makeMesh passes each
 * such description to makeBuffer, which copies the bytes into driver buffers. Between the steps a
 * test may change any field, because the counts, types and stride are handed on as they stand and
 * not checked against the bytes.
 */
#pragma once
// Meshes of hand-made triangle data for the selector and collision tests: one buffer per call,
// positions of any value type and component count, indices of any width or none.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/triangle3d.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/IVideoDriver.h"

namespace scene_test {

struct SBufferData
{
    std::vector<std::uint8_t> Vertices;
    korin::video::E_VERTEX_ATTRIBUTE_VALUE_TYPE ValueType = korin::video::EVAVT_FLOAT;
    std::uint16_t Components = 3;
    // Bytes from one vertex to the next: 3 floats of 4 bytes give 12. It must be set again when
    // ValueType or Components change the packed size.
    std::uint16_t Stride = 12;
    std::uint32_t VertexCount = 0;
    // No index buffer when empty and IndexType is none.
    std::vector<std::uint8_t> Indices;
    korin::video::E_INDEX_TYPE IndexType = korin::video::EIT_NONE;
    std::uint32_t IndexCount = 0;
    korin::video::E_PRIMITIVE_TYPE Primitive = korin::video::EPT_TRIANGLES;
};

// Appends the value's bytes in the machine's own order and without padding, so T must be trivially
// copyable and its exact type sets the width written.
template <class T> void appendValue(std::vector<std::uint8_t>& out, T value)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Float positions with 16-bit indices.
inline SBufferData indexedFloats(const std::vector<korin::core::vector3d<float>>& points,
                                 const std::vector<std::uint32_t>& indices,
                                 korin::video::E_INDEX_TYPE type = korin::video::EIT_16BIT)
{
    SBufferData data;
    for (const auto& p : points)
    {
        appendValue(data.Vertices, p.X);
        appendValue(data.Vertices, p.Y);
        appendValue(data.Vertices, p.Z);
    }
    data.VertexCount = static_cast<std::uint32_t>(points.size());
    data.IndexType = type;
    for (std::uint32_t i : indices)
    {
        // The cast keeps only the low bits, so an index must fit the chosen width: 300 written as
        // 8-bit becomes 44.
        if (type == korin::video::EIT_32BIT)
            appendValue(data.Indices, i);
        else if (type == korin::video::EIT_8BIT)
            appendValue(data.Indices, static_cast<std::uint8_t>(i));
        else
            appendValue(data.Indices, static_cast<std::uint16_t>(i));
    }
    data.IndexCount = static_cast<std::uint32_t>(indices.size());
    return data;
}

// Every triangle's points in mesh order (P1, P2, P3 as vertices 0, 1, 2), without indices.
inline SBufferData triangleSoup(const std::vector<korin::core::triangle3d<float>>& triangles)
{
    std::vector<korin::core::vector3d<float>> points;
    for (const auto& t : triangles)
    {
        points.push_back(t.pointA);
        points.push_back(t.pointB);
        points.push_back(t.pointC);
    }
    SBufferData data = indexedFloats(points, {}, korin::video::EIT_NONE);
    // The empty index list left this at 0. Without indices it counts the vertices to draw, so two
    // triangles give 6.
    data.IndexCount = data.VertexCount;
    return data;
}

inline boost::intrusive_ptr<korin::scene::CMeshBuffer> makeBuffer(korin::video::IVideoDriver* driver,
                                                                 const SBufferData& data)
{
    using namespace korin::video;
    const auto copy = [](const std::vector<std::uint8_t>& bytes) {
        // The extra byte keeps the array from having zero length when there is no data; the size
        // given to the driver leaves it out.
        std::uint8_t* p = new std::uint8_t[bytes.size() + 1]();
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    };
    boost::intrusive_ptr<IBuffer> vertices = driver->createBuffer(
        EBT_VERTEX, EBU_CPU_ONLY, static_cast<std::uint32_t>(data.Vertices.size()), copy(data.Vertices), true);
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(EVAM_POSITION);
    streams->setStream(EVA_POSITION,
                       SVertexStream(vertices, 0, EVA_POSITION, data.ValueType, data.Components, data.Stride));
    streams->setVertexCount(data.VertexCount);
    boost::intrusive_ptr<IBuffer> indices;
    // IndexType alone decides this: with EIT_NONE the pointer stays null even if Indices holds
    // bytes.
    if (data.IndexType != EIT_NONE)
        indices = driver->createBuffer(EBT_INDEX, EBU_CPU_ONLY, static_cast<std::uint32_t>(data.Indices.size()),
                                       copy(data.Indices), true);
    const CPrimitiveStream primitives(indices, data.IndexType, 0, data.IndexCount, 0, data.VertexCount,
                                      data.Primitive);
    return new korin::scene::CMeshBuffer(streams, primitives);
}

inline boost::intrusive_ptr<korin::scene::CMesh> makeMesh(korin::video::IVideoDriver* driver,
                                                         const std::vector<SBufferData>& buffers)
{
    boost::intrusive_ptr<korin::scene::CMesh> mesh = new korin::scene::CMesh();
    // Buffers keep the order of the list, so getMeshBuffer(0) is made from the first entry.
    for (const SBufferData& data : buffers)
        mesh->addMeshBuffer(makeBuffer(driver, data));
    return mesh;
}

} // namespace scene_test

#pragma once
// Writer of mesh-buffer records: the dynamic-content byte, the vertex-stream record (u32
// descriptor count, 12-byte descriptors, position scale and offset, one scale-and-offset pair
// per texture-coordinate set, u32 vertex count, vertex data) and the primitive-stream record
// (six u32 header values, then the indices). Every field is put at its explicit offset, in
// little-endian order or byte-reversed with `swap`. Any value may be written, so that bad
// records can be made too.

#include <cstdint>
#include <vector>

namespace tarn {
namespace test {

struct MeshBufferLayout
{
    struct Descriptor
    {
        std::uint32_t offset = 0;
        std::uint16_t attribute = 0;
        // 0 Byte, 1 Unsigned Byte, 2 Short, 3 Unsigned Short, 4 Int, 5 Unsigned Int, 6 Float.
        std::uint16_t valueType = 6;
        std::uint16_t componentCount = 3;
        std::uint16_t stride = 12;
    };

    std::uint8_t dynamicContent = 0;
    // When set, written as the descriptor count instead of descriptors.size().
    bool overrideDescriptorCount = false;
    std::uint32_t descriptorCount = 0;
    std::vector<Descriptor> descriptors;
    // Six floats per record: position first, then one per texture-coordinate set.
    std::vector<float> scaleOffsets = {1, 1, 1, 0, 0, 0};
    std::uint32_t vertexCount = 0;
    // Per component: its size in bytes (1, 2 or 4) and value, so that swapping knows the
    // width of every value. Bytes as the vertices hold them, in order.
    struct Component
    {
        std::uint8_t size;
        std::uint32_t value;
    };
    std::vector<Component> vertexData;

    std::uint32_t primitiveType = 6;
    // 0 8-bit, 1 16-bit, 2 32-bit, 255 none.
    std::uint32_t indexType = 1;
    std::uint32_t indexCount = 0;
    std::uint32_t primitiveCount = 0;
    std::uint32_t firstVertex = 0;
    std::uint32_t endVertex = 0;
    // Written with the width the index type gives (none for 255).
    std::vector<std::uint32_t> indices;
};

// The record bytes of a layout.
std::vector<std::uint8_t> MeshBufferBytes(const MeshBufferLayout& layout, bool swap = false);

// A triangle of Position (3 floats), TexCoord0 (2 floats) and Color0 (4 unsigned bytes): stride
// 24 and offsets 0, 12, 20, three 16-bit indices.
MeshBufferLayout MeshBufferTriangle();

// A grid of `side` × `side` vertices of that layout with its two triangles per cell.
MeshBufferLayout MeshBufferGrid(std::uint32_t side);

} // namespace test
} // namespace tarn

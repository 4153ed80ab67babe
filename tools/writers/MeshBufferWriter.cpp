/*
 * Turns a MeshBufferLayout into one flat byte vector and builds two ready-made layouts to feed it.
 * MeshBufferBytes walks the layout once from front to back, moving a running offset past each
 * field, and leaves byte order to Record::put. Vertex, index and primitive counts are copied as
 * given, not measured from the vectors, so whoever fills a layout has to keep them in step with
 * its data.
 */
#include "tools/writers/MeshBufferWriter.h"

#include <cstring>


namespace tarn {
namespace test {

namespace {

class Record
{
public:
    explicit Record(bool swap) : Swap(swap) {}

    // Puts a value of `size` bytes at `at`, growing the record as needed.
    void put(std::size_t at, std::uint32_t value, unsigned size)
    {
        if (Bytes.size() < at + size)
            Bytes.resize(at + size);
        for (unsigned i = 0; i < size; ++i)
        {
            // With size 4, 0x11223344 comes out as 44 33 22 11, or 11 22 33 44 when swapped. Sizes
            // above 4 would shift a 32-bit value by its full width, which is undefined.
            const unsigned shift = 8 * (Swap ? size - 1 - i : i);
            Bytes[at + i] = static_cast<std::uint8_t>(value >> shift);
        }
    }
    void putFloat(std::size_t at, float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put(at, bits, 4);
    }
    std::size_t size() const { return Bytes.size(); }

    std::vector<std::uint8_t> Bytes;

private:
    bool Swap;
};

} // namespace

std::vector<std::uint8_t> MeshBufferBytes(const MeshBufferLayout& layout, bool swap)
{
    Record r(swap);
    r.put(0, layout.dynamicContent, 1);
    const std::size_t vs = 1;
    // An override changes only this number: the loop below still writes each descriptor held, so
    // later offsets stay put.
    const std::uint32_t n =
        layout.overrideDescriptorCount ? layout.descriptorCount : static_cast<std::uint32_t>(layout.descriptors.size());
    r.put(vs + 0, n, 4);
    std::size_t at = vs + 4;
    for (const MeshBufferLayout::Descriptor& d : layout.descriptors)
    {
        r.put(at + 0, d.offset, 4);
        r.put(at + 4, d.attribute, 2);
        r.put(at + 6, d.valueType, 2);
        r.put(at + 8, d.componentCount, 2);
        r.put(at + 10, d.stride, 2);
        at += 12;
    }
    for (float f : layout.scaleOffsets)
    {
        r.putFloat(at, f);
        at += 4;
    }
    r.put(at, layout.vertexCount, 4);
    at += 4;
    for (const MeshBufferLayout::Component& c : layout.vertexData)
    {
        // Put one value at a time because swapping reverses the bytes inside a value, not across a
        // whole vertex.
        r.put(at, c.value, c.size);
        at += c.size;
    }
    const std::size_t ps = at;
    const std::uint32_t header[6] = {layout.primitiveType, layout.indexType,      layout.indexCount,
                                     layout.primitiveCount, layout.firstVertex, layout.endVertex};
    for (unsigned i = 0; i < 6; ++i)
        r.put(ps + 4 * i, header[i], 4);
    at = ps + 24;
    // Types other than 0, 1 and 2 give width 0, which skips the indices and ends the record after
    // the 24 header bytes.
    const unsigned indexSize = layout.indexType == 0 ? 1 : layout.indexType == 1 ? 2 : layout.indexType == 2 ? 4 : 0;
    if (indexSize)
        for (std::uint32_t index : layout.indices)
        {
            r.put(at, index, indexSize);
            at += indexSize;
        }
    r.Bytes.resize(at);
    return r.Bytes;
}

namespace {

void addVertex(MeshBufferLayout& layout, float x, float y, float z, float u, float v, std::uint32_t colour)
{
    for (float f : {x, y, z, u, v})
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        layout.vertexData.push_back({4, bits});
    }
    for (unsigned i = 0; i < 4; ++i)
        layout.vertexData.push_back({1, (colour >> (8 * i)) & 0xFFu});
}

MeshBufferLayout texturedColouredLayout()
{
    MeshBufferLayout layout;
    // Colour starts at 20 because five floats precede it; its four bytes complete the stride of
    // 24, which must match what addVertex appends.
    layout.descriptors = {{0, 0, 6, 3, 24}, {12, 1, 6, 2, 24}, {20, 18, 1, 4, 24}};
    layout.scaleOffsets = {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    return layout;
}

} // namespace

MeshBufferLayout MeshBufferTriangle()
{
    MeshBufferLayout layout = texturedColouredLayout();
    addVertex(layout, 0, 0, 0, 0, 0, 0xFF0000FFu);
    addVertex(layout, 1, 0, 0, 1, 0, 0xFF00FF00u);
    addVertex(layout, 0, 1, 0, 0, 1, 0xFFFF0000u);
    layout.vertexCount = 3;
    layout.indexCount = 3;
    layout.primitiveCount = 1;
    layout.endVertex = 3;
    layout.indices = {0, 1, 2};
    return layout;
}

// Side 3 gives 9 vertices, 4 cells, 24 indices and 8 primitives; sides 0 and 1 give no indices.
// The index type stays at its 16-bit default, which holds the indices up to side 256.
MeshBufferLayout MeshBufferGrid(std::uint32_t side)
{
    MeshBufferLayout layout = texturedColouredLayout();
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            addVertex(layout, float(x), 0.f, float(y), float(x) / float(side), float(y) / float(side), 0xFFFFFFFFu);
    layout.vertexCount = side * side;
    for (std::uint32_t y = 0; y + 1 < side; ++y)
        for (std::uint32_t x = 0; x + 1 < side; ++x)
        {
            const std::uint32_t v = y * side + x;
            // At side 3, v = 1 gives 1, 4, 2 and 2, 4, 5: both triangles share the edge between v
            // + 1 and v + side.
            for (std::uint32_t i : {v, v + side, v + 1, v + 1, v + side, v + side + 1})
                layout.indices.push_back(i);
        }
    layout.indexCount = static_cast<std::uint32_t>(layout.indices.size());
    layout.primitiveCount = layout.indexCount / 3;
    layout.endVertex = layout.vertexCount;
    return layout;
}

} // namespace test
} // namespace tarn

#pragma once
// A mesh buffer of fixed vertex and index capacity into which many small draws are copied one
// after another, so that they can be drawn, or turned into a batch, as one. A batch baker
// lays out the vertex record with reset, configureStream and adjustStride; its users map the
// two buffers, append, and advance the fill levels kept here. The class writes no vertex
// data itself.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/EBufferTypes.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/IBuffer.h"

namespace korin
{
namespace video
{
class IVideoDriver;
}

namespace scene
{

class CAppendMeshBuffer : public CMeshBuffer
{
public:
    // 16-bit indices address at most this many vertices of one batch.
    static constexpr std::uint32_t MaxVertices = 0x10000;

    // Both buffers are made by the driver at their full capacities. Where the driver gives a
    // buffer no GPU storage (or the usage keeps it in CPU memory), the buffer gets an owned
    // CPU array of its capacity. A capacity that could not be had is recorded as 0, so that
    // nothing is ever appended into it.
    CAppendMeshBuffer(std::uint32_t vertexCapacity, std::uint32_t indexCapacity, video::IVideoDriver* driver,
                      video::E_BUFFER_USAGE usage, std::uint32_t attributeMask);
    // Ends an open mapping before the buffers go.
    ~CAppendMeshBuffer() override;

    // Points stream `stream` of the set at the vertex buffer (stride 0 until adjustStride)
    // and records it as configured. A stream number the set does not have is ignored.
    void configureStream(std::uint8_t stream, std::int32_t offset, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType,
                         std::uint16_t componentCount);
    // Gives every configured stream this stride; sets VertexStride.
    void adjustStride(std::uint16_t stride);
    // Ends an open mapping, empties both buffers and forgets the layout: the configured
    // streams lose their buffer.
    void reset();
    // Empties both buffers; layout and mapping stay.
    void clear();
    // Ends an open mapping and gives both buffers new owned CPU storage of the new sizes; the
    // capacities follow and both buffers are empty afterwards.
    void resize(std::uint32_t vertexCapacity, std::uint32_t indexCapacity);

    // A stream set of the configured attributes laid out as here, over another buffer (a
    // reference each), holding the vertices appended so far.
    boost::intrusive_ptr<video::CVertexStreams>
    allocateConfiguredVertexStreams(const boost::intrusive_ptr<video::IBuffer>& vertexBuffer) const;

    // Fill levels in vertices and indices. A buffer without a vertex layout (stride 0) holds
    // no vertices and has no room.
    std::uint32_t getUsedVertexCount() const { return VertexStride ? VertexBytesUsed / VertexStride : 0; }
    std::uint32_t getFreeVertexCount() const
    {
        return VertexStride && VertexCapacity > VertexBytesUsed ? (VertexCapacity - VertexBytesUsed) / VertexStride : 0;
    }
    std::uint32_t getUsedIndexCount() const { return IndexSize ? IndexBytesUsed / IndexSize : 0; }
    std::uint32_t getFreeIndexCount() const
    {
        return IndexSize && IndexCapacity > IndexBytesUsed ? (IndexCapacity - IndexBytesUsed) / IndexSize : 0;
    }
    // True when a draw of `vertexCount` vertices and `indexCount` indices fits the room left:
    // the vertices and indices fit their buffers and the vertices stay addressable by 16-bit
    // indices (the used vertices plus the new ones stay below 65,536). Users flush when it
    // answers false and ask again; a draw that does not fit an empty buffer must not be
    // appended at all.
    bool hasRoom(std::uint64_t vertexCount, std::uint64_t indexCount) const
    {
        return vertexCount <= getFreeVertexCount() && indexCount <= getFreeIndexCount() &&
               getUsedVertexCount() + vertexCount < MaxVertices;
    }

    // Size in bytes of the vertex buffer.
    std::uint32_t VertexCapacity;
    // Bytes of vertex data appended so far.
    std::uint32_t VertexBytesUsed;
    // Size in bytes of the index buffer.
    std::uint32_t IndexCapacity;
    // Bytes of index data appended so far.
    std::uint32_t IndexBytesUsed;
    // Bytes per vertex record.
    std::uint32_t VertexStride;
    // Bytes per index.
    std::uint32_t IndexSize;
    // The buffers' data while their users keep them mapped for appending; null otherwise.
    void* MappedVertices;
    void* MappedIndices;
    boost::intrusive_ptr<video::IBuffer> VertexBuffer;
    boost::intrusive_ptr<video::IBuffer> IndexBuffer;
    // The stream numbers configured since the last reset, in call order.
    std::vector<std::uint8_t, core::SAllocator<std::uint8_t>> ConfiguredStreams;

private:
    // Closes the users' mapping of both buffers, when one is open.
    void endMapping();
};

} // namespace scene
} // namespace korin

#pragma once
// Which primitives to draw: the index buffer and index type (or none, to draw vertices in
// order), the primitive type, the index count and the range of vertices used.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/EVertexAttributes.h"
#include "engine/video/IBuffer.h"

namespace korin {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class CPrimitiveStream
{
public:
    // No index buffer, no indices, no index type, triangles.
    CPrimitiveStream()
        : Offset(0), IndexCount(0), VertexStart(0), VertexEnd(0), IndexType(EIT_NONE), PrimitiveType(EPT_TRIANGLES)
    {
    }

    CPrimitiveStream(const boost::intrusive_ptr<IBuffer>& indexBuffer, E_INDEX_TYPE indexType, std::uint32_t offset,
                     std::uint32_t indexCount, std::uint32_t vertexStart, std::uint32_t vertexEnd,
                     E_PRIMITIVE_TYPE primitiveType)
        : IndexBuffer(indexBuffer), Offset(offset), IndexCount(indexCount), VertexStart(vertexStart),
          VertexEnd(vertexEnd), IndexType(static_cast<std::uint16_t>(indexType)),
          PrimitiveType(static_cast<std::uint16_t>(primitiveType))
    {
    }

    // The primitives that the index count makes for the primitive type; 0 for an unknown type.
    std::uint32_t getPrimitiveCount() const;

    // With an index buffer: "PrimitiveType", "IndexType", "Offset", "IndexCount",
    // "PrimitiveCount" (read-only), "VertexStart" and "VertexEnd"; without one:
    // "PrimitiveType", "VertexStart", "IndexCount" and "PrimitiveCount" (read-only).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    // Reads "PrimitiveType", "IndexCount" and "VertexStart"; with an index buffer also
    // "IndexType", "Offset" and "VertexEnd" where present. A name that is no primitive or
    // index type, and a negative count, offset or vertex, keep the current value.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    const boost::intrusive_ptr<IBuffer>& getIndexBuffer() const { return IndexBuffer; }
    void setIndexBuffer(const boost::intrusive_ptr<IBuffer>& buffer) { IndexBuffer = buffer; }
    // Byte offset of the first index in the index buffer.
    std::uint32_t getOffset() const { return Offset; }
    void setOffset(std::uint32_t offset) { Offset = offset; }
    // Indices, or vertices when there is no index buffer.
    std::uint32_t getIndexCount() const { return IndexCount; }
    void setIndexCount(std::uint32_t count) { IndexCount = count; }
    std::uint32_t getVertexStart() const { return VertexStart; }
    void setVertexStart(std::uint32_t start) { VertexStart = start; }
    std::uint32_t getVertexEnd() const { return VertexEnd; }
    void setVertexEnd(std::uint32_t end) { VertexEnd = end; }
    E_INDEX_TYPE getIndexType() const { return static_cast<E_INDEX_TYPE>(IndexType); }
    void setIndexType(E_INDEX_TYPE type) { IndexType = static_cast<std::uint16_t>(type); }
    E_PRIMITIVE_TYPE getPrimitiveType() const { return static_cast<E_PRIMITIVE_TYPE>(PrimitiveType); }
    void setPrimitiveType(E_PRIMITIVE_TYPE type) { PrimitiveType = static_cast<std::uint16_t>(type); }

private:
    boost::intrusive_ptr<IBuffer> IndexBuffer;
    std::uint32_t Offset;
    std::uint32_t IndexCount;
    std::uint32_t VertexStart;
    std::uint32_t VertexEnd;
    std::uint16_t IndexType;
    std::uint16_t PrimitiveType;
};

} // namespace video
} // namespace korin

#pragma once
// One vertex attribute's stream: the buffer holding its values, where the first value lies,
// its component type and count, and the distance between two vertices' values.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/EVertexAttributes.h"
#include "engine/video/IBuffer.h"

namespace korin {
namespace video {

struct SVertexStream
{
    SVertexStream() : Offset(0), Attribute(EVA_POSITION), ValueType(EVAVT_NONE), ComponentCount(0), Stride(0) {}

    // An absent stream of `attribute`.
    explicit SVertexStream(E_VERTEX_ATTRIBUTE attribute)
        : Offset(0), Attribute(static_cast<std::uint16_t>(attribute)), ValueType(EVAVT_NONE), ComponentCount(0),
          Stride(0)
    {
    }

    SVertexStream(const boost::intrusive_ptr<IBuffer>& buffer, std::uint32_t offset, E_VERTEX_ATTRIBUTE attribute,
                  E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, std::uint16_t componentCount, std::uint16_t stride)
        : Buffer(buffer), Offset(offset), Attribute(static_cast<std::uint16_t>(attribute)),
          ValueType(static_cast<std::uint16_t>(valueType)), ComponentCount(componentCount), Stride(stride)
    {
    }

    // Bytes of one vertex's value: component count × component size (0 for an unknown type).
    std::uint32_t getElementSize() const
    {
        return ComponentCount * detail::SVertexAttributeTypeInspection::getValueTypeSize(ValueType);
    }

    // Copies the values of source vertices [first, end) into this stream from vertex
    // `destinationFirst` on, through a read map of the source (the CPU copy, refreshed when
    // the GPU copy is newer) and a write map of this buffer (its CPU copy where it has one).
    // The element size is this stream's. False, with nothing copied, when a buffer is
    // missing or cannot be mapped, or when a range would run past its buffer's end.
    bool copyStream(const SVertexStream& source, std::uint32_t first, std::uint32_t end,
                    std::uint32_t destinationFirst);
    // The same as copyStream.
    bool append(const SVertexStream& source, std::uint32_t first, std::uint32_t end, std::uint32_t destinationFirst)
    {
        return copyStream(source, first, end, destinationFirst);
    }

    // Closes one map level of the stream's buffer.
    void unmapBuffer() const
    {
        if (Buffer)
            Buffer->unmap();
    }

    // Null for an absent stream.
    boost::intrusive_ptr<IBuffer> Buffer;
    // Byte offset of the first vertex's value in the buffer.
    std::uint32_t Offset;
    // An E_VERTEX_ATTRIBUTE.
    std::uint16_t Attribute;
    // An E_VERTEX_ATTRIBUTE_VALUE_TYPE; EVAVT_NONE for an absent stream.
    std::uint16_t ValueType;
    std::uint16_t ComponentCount;
    std::uint16_t Stride;
};

// The description from which a stream is set; the attribute is that of the stream it is
// applied to.
struct SVertexStreamData
{
    SVertexStreamData() : Offset(0), ValueType(EVAVT_NONE), ComponentCount(0), Stride(0) {}
    SVertexStreamData(const boost::intrusive_ptr<IBuffer>& buffer, std::uint32_t offset,
                      E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, std::uint16_t componentCount, std::uint16_t stride)
        : Buffer(buffer), Offset(offset), ValueType(valueType), ComponentCount(componentCount), Stride(stride)
    {
    }

    boost::intrusive_ptr<IBuffer> Buffer;
    std::uint32_t Offset;
    E_VERTEX_ATTRIBUTE_VALUE_TYPE ValueType;
    std::uint16_t ComponentCount;
    std::uint16_t Stride;
};

} // namespace video
} // namespace korin

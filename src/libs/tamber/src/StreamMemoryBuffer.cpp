/*
 * Serves bytes from one memory block to its cursors, each holding just a position into it. The
 * params flags decide in the constructor whether the block is copied, adopted or borrowed, and
 * m_owns carries that choice to the destructor. Read copies bytes out while ReadRef hands back a
 * pointer into the block, so the stream must outlive its cursors and those pointers.
 */
#include "src/libs/tamber/src/StreamMemoryBuffer.h"

#include <cstring>

#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

StreamMemoryBuffer::StreamMemoryBuffer(const StreamMemoryBufferParams* params)
{
    m_buffer = nullptr;
    m_size = 0;
    m_owns = true;
    if (!params)
        return;
    // takeOwnership wins over copy: with both set, the caller's block is adopted and no copy is
    // made. With neither set it is borrowed and must stay valid for as long as the stream is read.
    m_owns = params->copy || params->takeOwnership;
    // A negative size would make every cursor read backwards out of the block.
    const std::int32_t size = params->size > 0 ? params->size : 0;
    bool copyFailed = false;
    if (params->copy && !params->takeOwnership)
    {
        if (size > 0 && params->data)
        {
            m_buffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(size)));
            if (m_buffer)
                std::memcpy(m_buffer, params->data, static_cast<std::size_t>(size));
            copyFailed = !m_buffer;
        }
    }
    else
    {
        m_buffer = static_cast<std::uint8_t*>(params->data);
    }
    // A stream without a buffer keeps the size it was given (no cursor can be made on it), unless
    // the copy could not be had.
    m_size = m_buffer ? size : (copyFailed ? 0 : params->size);
}

StreamMemoryBuffer::~StreamMemoryBuffer()
{
    if (m_buffer && m_owns)
        TamberFree(m_buffer);
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor()
{
    if (!m_buffer)
        return nullptr;
    return TamberNew<StreamMemoryBufferCursor>(this);
}

void StreamMemoryBuffer::DestroyCursor(StreamCursorInterface* cursor) { TamberDelete(cursor); }

std::int32_t StreamMemoryBufferCursor::Read(std::uint8_t* destination, std::int32_t count)
{
    StreamMemoryBuffer* stream = static_cast<StreamMemoryBuffer*>(m_stream);
    if (!destination || !stream || !stream->GetBuffer() || count <= 0)
        return 0;
    // At position 90 of 100 bytes a request for 32 copies 10; at position 100 it returns 0.
    const std::int32_t left = stream->Size() - m_position;
    const std::int32_t n = left < count ? left : count;
    if (n <= 0)
        return 0;
    std::memcpy(destination, stream->GetBuffer() + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return n;
}

std::int32_t StreamMemoryBufferCursor::ReadRef(std::uint8_t*& destination, std::int32_t count)
{
    StreamMemoryBuffer* stream = static_cast<StreamMemoryBuffer*>(m_stream);
    if (!stream || !stream->GetBuffer() || count < 1)
        return 0;
    // destination is set before the length is known, so at the end of the stream it changes
    // although 0 is returned.
    destination = stream->GetBuffer() + m_position;
    const std::int32_t left = stream->Size() - m_position;
    const std::int32_t n = left < count ? left : count;
    if (n <= 0)
        return 0;
    m_position += n;
    return n;
}

std::int32_t StreamMemoryBufferCursor::Seek(std::int32_t offset, std::int32_t origin)
{
    const std::int64_t target = SeekTarget(offset, origin, m_position, m_stream ? m_stream->Size() : 0);
    // A refused seek leaves the position where it was.
    if (target < 0)
        return -1;
    m_position = static_cast<std::int32_t>(target);
    return 0;
}

bool StreamMemoryBufferCursor::EndOfStream()
{
    const std::int32_t size = m_stream ? m_stream->Size() : 0;
    return m_position == size;
}

StreamInterface* StreamMemoryBufferFactory(void* params)
{
    return TamberNew<StreamMemoryBuffer>(static_cast<const StreamMemoryBufferParams*>(params));
}

} // namespace tamber

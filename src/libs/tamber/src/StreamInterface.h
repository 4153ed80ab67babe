#pragma once
// Streams are the shared source of one data source's bytes; a stream cursor is one independent
// read position over a stream, so that several instances of one sound read at their own pace.

#include <cstdint>

namespace tamber
{

class StreamCursorInterface;

class StreamInterface
{
public:
    StreamInterface() = default;
    virtual ~StreamInterface() = default;
    StreamInterface(const StreamInterface&) = delete;
    StreamInterface& operator=(const StreamInterface&) = delete;

    virtual void Init() {}
    virtual void Shutdown() {}
    virtual std::int32_t Size() { return m_size; }
    // A new cursor at position 0, or null.
    virtual StreamCursorInterface* CreateNewCursor() = 0;
    // Destroys a cursor of this stream; null is ignored.
    virtual void DestroyCursor(StreamCursorInterface* cursor) = 0;
    // 0 memory buffer, 1 file.
    virtual std::int32_t GetType() = 0;

protected:
    std::int32_t m_size = 0;
};

// Seek origins of stream cursors. From the end, the target is size - 1 - offset: Seek(0, 2)
// stands on the last byte.
enum TamberStreamSeekOrigin : std::int32_t
{
    TAMBER_STREAM_SEEK_SET = 0,
    TAMBER_STREAM_SEEK_CUR = 1,
    TAMBER_STREAM_SEEK_END = 2
};

class StreamCursorInterface
{
public:
    explicit StreamCursorInterface(StreamInterface* stream) : m_stream(stream) {}
    virtual ~StreamCursorInterface() = default;
    StreamCursorInterface(const StreamCursorInterface&) = delete;
    StreamCursorInterface& operator=(const StreamCursorInterface&) = delete;

    virtual void Init() {}
    virtual void Shutdown() {}
    // 0 on success, -1 when the target lies outside 0..size. An unknown origin keeps the current
    // position as the target.
    virtual std::int32_t Seek(std::int32_t offset, std::int32_t origin) = 0;
    virtual bool IsSeekable() = 0;
    // -1 when the cursor has no position.
    virtual std::int32_t Tell() = 0;
    // Bytes copied (0 at the end or on error).
    virtual std::int32_t Read(std::uint8_t* destination, std::int32_t count) = 0;
    // Reads into the caller's buffer, or, where AllowBufferReference is true, points destination
    // at the bytes inside the stream's own memory.
    virtual std::int32_t ReadRef(std::uint8_t*& destination, std::int32_t count) { return Read(destination, count); }
    virtual bool EndOfStream() = 0;
    virtual bool AllowBufferReference() { return false; }

    // The owning stream, not owned; may be null.
    StreamInterface* GetStream() const { return m_stream; }

protected:
    // Where Seek(offset, origin) lands from the position current (the target an unknown origin
    // keeps) in a stream of size bytes, or -1 when that lies outside 0..size.
    static std::int64_t SeekTarget(std::int32_t offset, std::int32_t origin, std::int64_t current, std::int64_t size)
    {
        std::int64_t target = current;
        switch (origin)
        {
        case TAMBER_STREAM_SEEK_CUR:
            target = current + offset;
            break;
        case TAMBER_STREAM_SEEK_END:
            target = size - 1 - offset;
            break;
        case TAMBER_STREAM_SEEK_SET:
            target = offset;
            break;
        default:
            break;
        }
        return target < 0 || target > size ? -1 : target;
    }

    StreamInterface* m_stream = nullptr;
};

} // namespace tamber

#pragma once
// A stream over bytes held in memory, owned or borrowed. Its cursors can hand out pointers into
// the memory instead of copying (buffer references).

#include <cstdint>

#include "src/libs/tamber/src/StreamInterface.h"

namespace tamber
{

struct StreamMemoryBufferParams
{
    void* data = nullptr;
    std::int32_t size = 0;
    // The stream makes its own copy of the bytes.
    bool copy = false;
    // The stream adopts the caller's block (from TamberAlloc) and frees it when destroyed.
    bool takeOwnership = false;
};

class StreamMemoryBuffer : public StreamInterface
{
public:
    // Null parameters give an empty stream.
    explicit StreamMemoryBuffer(const StreamMemoryBufferParams* params);
    ~StreamMemoryBuffer() override;

    StreamCursorInterface* CreateNewCursor() override;
    void DestroyCursor(StreamCursorInterface* cursor) override;
    std::int32_t GetType() override { return 0; }

    std::uint8_t* GetBuffer() const { return m_buffer; }

private:
    std::uint8_t* m_buffer = nullptr;
    bool m_owns = true;
};

class StreamMemoryBufferCursor : public StreamCursorInterface
{
public:
    explicit StreamMemoryBufferCursor(StreamMemoryBuffer* stream) : StreamCursorInterface(stream) {}

    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    bool IsSeekable() override { return true; }
    std::int32_t Tell() override { return m_position; }
    std::int32_t Read(std::uint8_t* destination, std::int32_t count) override;
    std::int32_t ReadRef(std::uint8_t*& destination, std::int32_t count) override;
    // True when the position equals the size.
    bool EndOfStream() override;
    bool AllowBufferReference() override { return true; }

private:
    std::int32_t m_position = 0;
};

// Factory registered with the engine: params is a StreamMemoryBufferParams* (may be null).
StreamInterface* StreamMemoryBufferFactory(void* params);

} // namespace tamber

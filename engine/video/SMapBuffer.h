#pragma once
// Scoped mappings of a buffer: the mapping is opened on construction and one level of it is
// closed on destruction, so that early returns never leave a buffer mapped. Each holds a
// reference to its buffer for its lifetime.

#include <boost/intrusive_ptr.hpp>

#include "engine/video/IBuffer.h"

namespace korin
{
namespace video
{

// A mapping for writing (by default with access 4: the CPU copy where the buffer keeps one).
struct SMapBufferBase
{
    explicit SMapBufferBase(const boost::intrusive_ptr<IBuffer>& buffer, E_BUFFER_MAP_ACCESS access = EBMA_WRITE_CPU)
        : Buffer(buffer), Data(buffer ? buffer->map(access) : nullptr)
    {
    }
    // Closes one level when a mapping was obtained (the last one ends a driver mapping).
    ~SMapBufferBase()
    {
        if (Data)
            Buffer->unmap();
    }

    SMapBufferBase(const SMapBufferBase&) = delete;
    SMapBufferBase& operator=(const SMapBufferBase&) = delete;

    // Null when the buffer is missing or could not be mapped.
    void* get() const { return Data; }
    // The buffer's size in bytes; 0 without a buffer.
    std::uint32_t getSize() const { return Buffer ? Buffer->getSize() : 0; }

    boost::intrusive_ptr<IBuffer> Buffer;
    void* Data;
};

// A mapping for reading.
struct SMapBufferRead
{
    explicit SMapBufferRead(const boost::intrusive_ptr<const IBuffer>& buffer,
                            E_BUFFER_READ_MAP_ACCESS access = EBRMA_READ_CPU)
        : Buffer(buffer), Data(buffer ? buffer->map(access) : nullptr)
    {
    }
    ~SMapBufferRead()
    {
        if (Data)
            Buffer->unmap();
    }

    SMapBufferRead(const SMapBufferRead&) = delete;
    SMapBufferRead& operator=(const SMapBufferRead&) = delete;

    const void* get() const { return Data; }
    std::uint32_t getSize() const { return Buffer ? Buffer->getSize() : 0; }

    boost::intrusive_ptr<const IBuffer> Buffer;
    const void* Data;
};

} // namespace video
} // namespace korin

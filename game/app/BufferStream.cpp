/*
 * Serves reads, writes and seeks over one block of bytes, which is either lent by the caller or
 * allocated here. All operations share a single position, and the size marks where valid data ends
 * while the capacity marks where the block ends. Open chooses the block, both Write overloads and
 * Seek may enlarge it through ReserveBuffer, and Close releases it if the stream owns it. Requests
 * that cannot be met in full are shortened or return 0 or null.
 */
#include "game/app/BufferStream.h"

#include <cstdint>
#include <cstring>

BufferStream::BufferStream()
    : m_mode(0), m_data(nullptr), m_size(0), m_capacity(0), m_position(0), m_owns(false), m_empty{0}
{
}

BufferStream::BufferStream(int mode, int size, void* buffer) : BufferStream() { Open(mode, size, buffer); }

BufferStream::BufferStream(int mode, int size, void* buffer, bool owns) : BufferStream()
{
    Open(mode, size, buffer, owns);
}

BufferStream::~BufferStream() { BufferStream::Close(); }

void BufferStream::Open(int mode, int size, void* buffer)
{
    // Must run before the fields below change, because the old ownership flag and pointer decide
    // whether the previous block is freed.
    Close();
    m_mode = mode;
    m_position = 0;
    m_size = 0;
    if (size < 0)
        size = 0;
    if (buffer)
    {
        m_data = static_cast<unsigned char*>(buffer);
        m_size = size;
        m_capacity = size;
        m_owns = false;
    }
    else
    {
        m_owns = true;
        // The built-in one-byte array stands in for a block, so sizes 0 and 1 need no allocation
        // and the pointer is not null.
        m_data = m_empty;
        m_capacity = 1;
        // A block that could not be had leaves the stream empty rather than claiming bytes.
        if (ReserveBuffer(size))
            m_size = size;
    }
    m_open = true;
}

void BufferStream::Open(int mode, int size, void* buffer, bool owns)
{
    Open(mode, size, buffer);
    // A block the stream allocated itself stays its own whatever the flag says, or nobody
    // would free it.
    if (buffer)
        m_owns = owns;
}

void BufferStream::Close()
{
    if (m_owns)
    {
        if (m_data && m_data != m_empty)
            delete[] m_data;
        // Going back to the built-in array means a second Close finds nothing to delete.
        m_data = m_empty;
        m_size = 0;
        m_capacity = 1;
        m_position = 0;
    }
    Stream::Close();
}

// Grows to exactly the requested count, with no spare room, so a run of small appends can
// reallocate each time. Pointers into the old block become invalid.
bool BufferStream::ReserveBuffer(int count)
{
    if (m_capacity >= count)
        return true;
    if (count <= 0)
        count = 1;
    unsigned char* block = new unsigned char[static_cast<std::size_t>(count)];
    if (!block)
        return false;
    if (m_size > 0 && m_data)
        std::memcpy(block, m_data, static_cast<std::size_t>(m_size < m_capacity ? m_size : m_capacity));
    if (m_data && m_data != m_empty)
        delete[] m_data;
    m_data = block;
    m_capacity = count;
    return true;
}

int BufferStream::Read(void* buffer, int count)
{
    if (count <= 0 || !buffer || !m_data || m_position >= m_size)
        return 0;
    const int left = m_size - m_position;
    const int got = count < left ? count : left;
    std::memcpy(buffer, m_data + m_position, static_cast<std::size_t>(got));
    m_position += got;
    return got;
}

int BufferStream::Write(const void* buffer, int count)
{
    if (count <= 0 || !buffer || !m_data)
        return 0;
    // The sum is taken in 64 bits so that a position near the int limit cannot wrap. With capacity
    // 8, position 6 and count 5 the end is 11: an owned block grows to 11, a lent one takes only 2
    // bytes.
    std::int64_t end = static_cast<std::int64_t>(m_position) + count;
    if (end > INT32_MAX)
        return 0;
    if (end > m_capacity)
    {
        // A caller's buffer never grows: only what fits is written.
        if (!m_owns || !ReserveBuffer(static_cast<int>(end)))
            end = m_capacity;
    }
    const int put = static_cast<int>(end - m_position);
    if (put <= 0)
        return 0;
    std::memcpy(m_data + m_position, buffer, static_cast<std::size_t>(put));
    m_position += put;
    if (m_position > m_size)
        m_size = m_position;
    return put;
}

int BufferStream::Write(Stream& source, int count)
{
    if (count <= 0 || !m_data)
        return 0;
    std::int64_t end = static_cast<std::int64_t>(m_position) + count;
    if (end > INT32_MAX)
        return 0;
    if (end > m_capacity)
    {
        if (!m_owns || !ReserveBuffer(static_cast<int>(end)))
            end = m_capacity;
    }
    const int room = static_cast<int>(end - m_position);
    if (room <= 0)
        return 0;
    // The source fills the block directly. If it delivers less than the room, position and size
    // follow the bytes received, though the capacity may already have grown.
    const int got = source.Read(m_data + m_position, room);
    if (got <= 0)
        return 0;
    m_position += got;
    if (m_position > m_size)
        m_size = m_position;
    return got;
}

void BufferStream::Seek(int offset, int origin)
{
    std::int64_t target;
    switch (origin)
    {
    case 0:
        target = offset;
        break;
    case 1:
        target = static_cast<std::int64_t>(m_position) + offset;
        break;
    case 2:
        target = static_cast<std::int64_t>(m_size) + offset;
        break;
    default:
        target = m_position;
        break;
    }
    // Moving back 6 from position 4 gives −2, which becomes 0.
    if (target < 0)
    {
        m_position = 0;
        return;
    }
    if (target <= m_size)
    {
        m_position = static_cast<int>(target);
        return;
    }
    // Past the end: a growable owned buffer makes room and goes to the end of its data; any
    // other stream stays where it is.
    if (m_owns && (m_mode & k_modeGrowOnSeek) && target <= INT32_MAX && ReserveBuffer(static_cast<int>(target)))
        m_position = m_size;
}

// Reads a signed length byte, then that many characters, so a string holds at most 127. The bytes
// 3, a, b, c give "abc" and return 4; an empty string returns 1, which tells it from the 0 of a
// failure. The caller must free the result with delete[].
int BufferStream::ReadString(char** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!m_data || m_position >= m_size)
        return 0;
    const int length = static_cast<signed char>(m_data[m_position]);
    if (length < 0 || static_cast<std::int64_t>(m_position) + 1 + length > m_size)
        return 0;
    char* text = new char[static_cast<std::size_t>(length) + 1];
    if (!text)
        return 0;
    std::memcpy(text, m_data + m_position + 1, static_cast<std::size_t>(length));
    text[length] = '\0';
    *out = text;
    m_position += length + 1;
    return length + 1;
}

unsigned char* BufferStream::GetBytes(int count)
{
    if (count < 0 || !m_data || static_cast<std::int64_t>(m_position) + count > m_size)
        return nullptr;
    unsigned char* bytes = m_data + m_position;
    // The check above keeps this within the data, so the seek cannot reallocate the block under
    // the returned pointer.
    Seek(count, 1);
    return bytes;
}

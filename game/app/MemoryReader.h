#pragma once
// Little-endian values read straight from bytes already in memory: a data file read whole is
// then parsed entry by entry without a stream call per value. Every read is checked against
// the bytes left, and one that runs short reads as DataStream's does over a memory buffer: the
// bytes that are there (the rest zero), and the position at the end.

#include <cstdint>
#include <cstring>

class MemoryReader
{
public:
    // `size` bytes from `data`; a negative size reads as none.
    MemoryReader(const void* data, int size)
        : m_begin(static_cast<const unsigned char*>(data)), m_at(m_begin), m_end(m_begin + (size > 0 ? size : 0))
    {
    }

    int Size() const { return static_cast<int>(m_end - m_begin); }
    int Tell() const { return static_cast<int>(m_at - m_begin); }
    int Left() const { return static_cast<int>(m_end - m_at); }
    // The next byte and the end of the bytes, for readers that take a run of values at once.
    const unsigned char* Here() const { return m_at; }
    const unsigned char* End() const { return m_end; }
    // Moves to `at`, a position between here and the end that such a reader stopped at.
    void PassTo(const unsigned char* at) { m_at = at; }

    std::int32_t ReadInt()
    {
        const std::int32_t value = Peek4();
        m_at += Left() < 4 ? Left() : 4;
        return value;
    }

    // The next int32, position kept.
    std::int32_t Peek4() const
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
        const int got = Left() < 4 ? Left() : 4;
        if (got == 4) [[likely]]
            std::memcpy(bytes, m_at, 4);
        else if (got > 0)
            std::memcpy(bytes, m_at, static_cast<std::size_t>(got));
        const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                    static_cast<std::uint32_t>(bytes[2]) << 16 |
                                    static_cast<std::uint32_t>(bytes[3]) << 24;
        return static_cast<std::int32_t>(value);
    }

    // A reader over the next `count` bytes (as many as are left when fewer are, none for a
    // negative count), which this one passes over.
    MemoryReader Entry(int count)
    {
        const int taken = count < 0 ? 0 : count < Left() ? count : Left();
        MemoryReader entry(m_at, taken);
        m_at += taken;
        return entry;
    }

private:
    const unsigned char* m_begin;
    const unsigned char* m_at;
    const unsigned char* m_end;
};

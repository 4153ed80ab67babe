#pragma once
// A stream over a block of memory: either a caller's buffer, used in place and never grown, or
// a block the stream owns and grows on demand.

#include "game/app/Stream.h"

class BufferStream : public Stream
{
public:
    // Bit of the mode that lets an owned buffer grow when seeking past its end.
    static constexpr int k_modeGrowOnSeek = 2;

    // An empty, closed stream.
    BufferStream();
    BufferStream(int mode, int size, void* buffer);
    BufferStream(int mode, int size, void* buffer, bool owns);
    ~BufferStream() override;

    // Closes first. With a buffer: uses it without copying (size and capacity `size`, not
    // owned). Without one: an owned, zero-filled block of `size` bytes (an owned stream that
    // could not get its block stays empty).
    void Open(int mode, int size, void* buffer);
    // As above, then takes ownership of `buffer` when `owns` (a block allocated with new[]).
    // Without a buffer the stream's own block stays owned.
    void Open(int mode, int size, void* buffer, bool owns);
    // An owned block is freed; a caller's buffer is left alone.
    void Close() override;

    // Makes the capacity at least `count` (exactly `count` when it grows). False when the
    // block could not be allocated; the stream is unchanged then.
    bool ReserveBuffer(int count);

    using Stream::Read;
    using Stream::Write;
    int Read(void* buffer, int count) override;
    // Writes at the position. An owned buffer grows; a caller's buffer never does, so a write
    // that would pass its capacity writes only what fits.
    int Write(const void* buffer, int count) override;
    // Reads straight from `source` into the buffer, without an intermediate copy; the size
    // grows only by what was read.
    int Write(Stream& source, int count) override;
    void Seek(int offset, int origin) override;
    int Tell() override { return m_position; }
    int Size() override { return m_size; }

    // A string stored as one signed length byte L (0 … 127) and L bytes: returns a new[] array
    // of L + 1 bytes (NUL-terminated) in *out and L + 1. A length that is negative or runs past
    // the data gives null and 0, and the position does not move.
    int ReadString(char** out);
    // The byte at the position (the end of the data when the position is there).
    unsigned char* GetPtr() { return m_data + m_position; }
    // Passes `count` bytes and returns a pointer to them, without copying; null when fewer
    // than `count` bytes remain (the position does not move then).
    unsigned char* GetBytes(int count);

    int GetMode() const { return m_mode; }
    int GetCapacity() const { return m_capacity; }
    bool OwnsBuffer() const { return m_owns; }

private:
    int m_mode;
    unsigned char* m_data;
    int m_size;
    int m_capacity;
    int m_position;
    bool m_owns;
    // An owned stream without heap storage points here: a one-byte block never freed.
    unsigned char m_empty[1];
};

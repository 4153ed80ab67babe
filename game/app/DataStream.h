#pragma once
// Typed values (bytes, booleans, 16- and 32-bit integers, floats, strings) read and written
// through another stream. Every record type of the game has a Read(DataStream&) that takes its
// fields in order: back to back, little-endian int32 unless stated, booleans as one byte,
// floats as their IEEE bits, 16.16 fixed point as int32, strings as an int32 count and the
// bytes (no NUL), short strings as an int16 count and the bytes, arrays as an int32 count and
// the elements.

#include "game/app/Stream.h"

class DataStream : public Stream
{
public:
    enum Endian : int
    {
        // The host's little-endian order; every data file of the game.
        LITTLE_ENDIAN_DATA = 0,
        // Every 16- and 32-bit value byte-swapped.
        BIG_ENDIAN_DATA = 1
    };

    DataStream(Stream& source, Endian endian);
    // Leaves the source alone.
    ~DataStream() override {}

    using Stream::Read;
    using Stream::Write;
    int Read(void* buffer, int count) override { return m_source.Read(buffer, count); }
    int Write(const void* buffer, int count) override { return m_source.Write(buffer, count); }
    void Seek(int offset, int origin) override { m_source.Seek(offset, origin); }
    int Tell() override { return m_source.Tell(); }
    int Size() override { return m_source.Size(); }

    void Skip(int count) { Seek(count, 1); }

    bool ReadBoolean();
    int ReadByte();
    int ReadUnsignedByte();
    int ReadShort();
    int ReadUnsignedShort();
    // 0 when no bytes could be read.
    int ReadInt();
    float ReadFloat();
    // An int32 count n and n bytes: at most size − 1 of them go into `buffer`, NUL-terminated,
    // the rest are skipped. A negative count reads as empty. Returns `buffer`.
    char* ReadString(char* buffer, int size);
    // The same with an int16 count.
    char* ReadUTF(char* buffer, int size);
    // An int32 count n and n bytes in a new[] array of n + 1 (NUL-terminated; free with
    // delete[]). Null for n = 0 (nothing more read), and null for a negative count or one
    // beyond the bytes that remain (the bytes are not consumed then).
    char* ReadAndAllocateString();

    // The next byte (0 … 255), two bytes (unsigned 16) or four bytes (int32), position kept.
    int Peek1();
    int Peek2();
    int Peek4();

    void WriteBoolean(bool value);
    void WriteByte(int value);
    void WriteShort(int value);
    void WriteInt(int value);
    void WriteFloat(float value);
    // The length as 16 bits, then the bytes, no NUL.
    void WriteUTF(const char* text);

    Stream& GetSource() { return m_source; }
    // Whether 16- and 32-bit values are byte-swapped: readers that take bytes straight from
    // memory must do the same.
    bool IsBigEndian() const { return m_swap; }

private:
    // Reads a count-prefixed string into a bounded buffer.
    char* ReadCountedString(char* buffer, int size, int count);

    Stream& m_source;
    bool m_swap;
};

/*
 * Reads and writes numbers and counted strings over a Stream in either byte order. Larger values
 * pass through a small byte array and the little-endian helpers, then a swap for big-endian data;
 * floats travel as the bits of an int. Each call continues where the source stands, so fields must
 * be read in the order they were written.
 */
#include "game/app/DataStream.h"

#include <cstdint>
#include <cstring>

#include "engine/io/LittleEndian.h"

namespace {

std::uint16_t swap16(std::uint16_t value) { return static_cast<std::uint16_t>((value >> 8) | (value << 8)); }

std::uint32_t swap32(std::uint32_t value)
{
    // For example, 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

} // namespace

namespace le = korin::io::le;

// The helpers already decode little-endian bytes, so only big-endian data needs the swap.
DataStream::DataStream(Stream& source, Endian endian) : m_source(source), m_swap(endian == BIG_ENDIAN_DATA) {}

bool DataStream::ReadBoolean() { return m_source.Read() != 0; }

int DataStream::ReadByte() { return m_source.Read(); }

// The mask removes the sign: a byte that comes back as −1 gives 255.
int DataStream::ReadUnsignedByte() { return m_source.Read() & 0xFF; }

// The bits 0xFFFE are 65534 when read unsigned and −2 here.
int DataStream::ReadShort() { return static_cast<std::int16_t>(ReadUnsignedShort()); }

int DataStream::ReadUnsignedShort()
{
    unsigned char bytes[2] = {0, 0};
    m_source.Read(bytes, 2);
    std::uint16_t value = le::getU16(bytes);
    if (m_swap)
        value = swap16(value);
    return value;
}

int DataStream::ReadInt()
{
    // Bytes the source does not fill stay zero, so a read at the end gives 0, which looks the same
    // as a stored 0.
    unsigned char bytes[4] = {0, 0, 0, 0};
    m_source.Read(bytes, 4);
    std::uint32_t value = le::getU32(bytes);
    if (m_swap)
        value = swap32(value);
    return static_cast<std::int32_t>(value);
}

float DataStream::ReadFloat()
{
    const std::uint32_t bits = static_cast<std::uint32_t>(ReadInt());
    float value;
    // Copying the bits avoids reading an int through a float pointer, which the language does not
    // allow.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

char* DataStream::ReadCountedString(char* buffer, int size, int count)
{
    if (count < 0)
        count = 0;
    int kept = 0;
    if (buffer && size > 0)
    {
        // One byte is kept for the NUL: with a count of 10 and a size of 8, 7 bytes are read and 3
        // passed over. With no buffer the whole string is passed over.
        kept = count < size - 1 ? count : size - 1;
        const int got = kept > 0 ? m_source.Read(buffer, kept) : 0;
        // The NUL follows what was really read, so a short read still ends the text properly.
        buffer[got > 0 ? got : 0] = '\0';
    }
    // What does not fit the caller's buffer is passed over, so the next field reads right.
    if (count > kept)
        Seek(count - kept, 1);
    return buffer;
}

char* DataStream::ReadString(char* buffer, int size) { return ReadCountedString(buffer, size, ReadInt()); }

char* DataStream::ReadUTF(char* buffer, int size) { return ReadCountedString(buffer, size, ReadShort()); }

char* DataStream::ReadAndAllocateString()
{
    const int count = ReadInt();
    // Null stands for an empty string as well as for damage, and the count has been consumed
    // either way. A text that is returned belongs to the caller, who frees it with delete[].
    if (count <= 0)
        return nullptr;
    // A count beyond what the source still holds is damage, not a string to allocate for.
    const std::int64_t left = static_cast<std::int64_t>(Size()) - Tell();
    if (count > left)
        return nullptr;
    char* text = new char[static_cast<std::size_t>(count) + 1];
    if (!text)
        return nullptr;
    const int got = m_source.Read(text, count);
    if (got != count)
    {
        delete[] text;
        return nullptr;
    }
    text[count] = '\0';
    return text;
}

int DataStream::Peek1()
{
    unsigned char byte = 0;
    m_source.Peek(&byte, 1);
    return byte;
}

int DataStream::Peek2()
{
    unsigned char bytes[2] = {0, 0};
    m_source.Peek(bytes, 2);
    std::uint16_t value = le::getU16(bytes);
    if (m_swap)
        value = swap16(value);
    return value;
}

int DataStream::Peek4()
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    m_source.Peek(bytes, 4);
    std::uint32_t value = le::getU32(bytes);
    if (m_swap)
        value = swap32(value);
    return static_cast<std::int32_t>(value);
}

void DataStream::WriteBoolean(bool value) { m_source.Write(static_cast<char>(value ? 1 : 0)); }

void DataStream::WriteByte(int value) { m_source.Write(static_cast<char>(value & 0xFF)); }

void DataStream::WriteShort(int value)
{
    // Only the low 16 bits are kept: 70000 is written as 4464.
    std::uint16_t bits = static_cast<std::uint16_t>(value);
    if (m_swap)
        bits = swap16(bits);
    unsigned char bytes[2];
    le::putU16(bytes, bits);
    m_source.Write(bytes, 2);
}

void DataStream::WriteInt(int value)
{
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (m_swap)
        bits = swap32(bits);
    unsigned char bytes[4];
    le::putU32(bytes, bits);
    m_source.Write(bytes, 4);
}

void DataStream::WriteFloat(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteInt(static_cast<int>(bits));
}

void DataStream::WriteUTF(const char* text)
{
    // The limit is 0x7FFF because ReadUTF takes the count as signed: 40000 would come back as
    // −25536 and be treated as 0. A null text is written as a count of 0.
    const std::size_t length = text ? std::strlen(text) : 0;
    // The count is 16 bits: a longer text is cut rather than written with a wrong count.
    const int count = length > 0x7FFF ? 0x7FFF : static_cast<int>(length);
    WriteShort(count);
    if (count > 0)
        m_source.Write(text, count);
}

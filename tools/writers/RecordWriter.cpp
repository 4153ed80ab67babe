/*
 * Appends little-endian fields to one growing string. Floating-point values are turned into
 * integers and go through int32(), and counted strings write their length first; each call returns
 * the writer, so the order of the chained calls is the layout of the record.
 */
#include "tools/writers/RecordWriter.h"

#include <cmath>
#include <cstring>

namespace tarn {
namespace test {

RecordWriter& RecordWriter::int32(std::int32_t value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        Bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return *this;
}

RecordWriter& RecordWriter::int16(std::int16_t value)
{
    const std::uint16_t bits = static_cast<std::uint16_t>(value);
    Bytes.push_back(static_cast<char>(bits & 0xFF));
    Bytes.push_back(static_cast<char>(bits >> 8));
    return *this;
}

RecordWriter& RecordWriter::byte(std::uint8_t value)
{
    Bytes.push_back(static_cast<char>(value));
    return *this;
}

RecordWriter& RecordWriter::boolean(bool value) { return byte(value ? 1 : 0); }

RecordWriter& RecordWriter::float32(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return int32(static_cast<std::int32_t>(bits));
}

RecordWriter& RecordWriter::fixed(double value)
{
    // 1.5 becomes 98304 (0x18000). lround takes the nearest step of 1/65536, with ties going away
    // from zero, where a plain cast would cut the fraction off.
    return int32(static_cast<std::int32_t>(std::lround(value * 65536.0)));
}

RecordWriter& RecordWriter::string(const std::string& text)
{
    int32(static_cast<std::int32_t>(text.size()));
    Bytes += text;
    return *this;
}

RecordWriter& RecordWriter::utf(const std::string& text)
{
    int16(static_cast<std::int16_t>(text.size()));
    Bytes += text;
    return *this;
}

RecordWriter& RecordWriter::raw(const std::string& bytes)
{
    Bytes += bytes;
    return *this;
}

} // namespace test
} // namespace tarn

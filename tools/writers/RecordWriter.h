#pragma once
// Builds the bytes of the game's little-endian data records field by field: int32, int16 and
// 8-bit integers, booleans as one byte, floats as their IEEE bits, 16.16 fixed point as int32,
// strings as an int32 count and the bytes (no NUL), short strings as an int16 count and the
// bytes.

#include <cstdint>
#include <string>

namespace tarn {
namespace test {

class RecordWriter
{
public:
    RecordWriter& int32(std::int32_t value);
    RecordWriter& int16(std::int16_t value);
    RecordWriter& byte(std::uint8_t value);
    RecordWriter& boolean(bool value);
    RecordWriter& float32(float value);
    // value × 65536, stored as int32.
    RecordWriter& fixed(double value);
    // The int32 count and the bytes.
    RecordWriter& string(const std::string& text);
    // The int16 count and the bytes.
    RecordWriter& utf(const std::string& text);
    RecordWriter& raw(const std::string& bytes);

    const std::string& bytes() const { return Bytes; }
    std::size_t size() const { return Bytes.size(); }

private:
    std::string Bytes;
};

} // namespace test
} // namespace tarn

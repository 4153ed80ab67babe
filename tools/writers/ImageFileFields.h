#pragma once
// What the image fixture writers share: little-endian fields written at their offsets into a
// file being built, and runs of bytes appended to it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/io/LittleEndian.h"

namespace tarn {
namespace test {
namespace image_file {

inline void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value)
{
    korin::io::le::putU16(&out[at], value);
}

inline void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    korin::io::le::putU32(&out[at], value);
}

// Appends by resizing and copying: a range insertion into a fresh vector trips a false bounds
// warning of the optimiser.
inline void append(std::vector<std::uint8_t>& out, const std::uint8_t* bytes, std::size_t count)
{
    if (!count)
        return;
    const std::size_t at = out.size();
    out.resize(at + count);
    std::memcpy(out.data() + at, bytes, count);
}

inline void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes)
{
    append(out, bytes.data(), bytes.size());
}

} // namespace image_file
} // namespace test
} // namespace tarn

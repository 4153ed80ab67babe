#pragma once
// The one reader of little-endian fields in the sound engine's file formats.

#include <cstdint>

namespace tamber
{

inline std::uint16_t ReadU16LE(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::int16_t ReadS16LE(const std::uint8_t* bytes) { return static_cast<std::int16_t>(ReadU16LE(bytes)); }

inline std::uint32_t ReadU32LE(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace tamber

/*
 * Builds integers from single bytes with shifts and splits them again, so neither host byte order
 * nor pointer alignment matters; the caller guarantees 2 or 4 accessible bytes.
 */
#pragma once
// Field-by-field access to little-endian stored formats (archive headers, index files).

#include <cstdint>

namespace korin {
namespace io {
namespace le {

inline std::uint16_t getU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Bytes FE FF give 0xFFFE, which becomes -2.
inline std::int16_t getS16(const unsigned char* p) { return static_cast<std::int16_t>(getU16(p)); }
inline std::uint32_t getU32(const unsigned char* p)
{
    // Each cast precedes its shift because a top byte of 0x80 or more, shifted by 24, would not
    // fit int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t getS32(const unsigned char* p) { return static_cast<std::int32_t>(getU32(p)); }

inline void putU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(unsigned char* p, std::uint32_t v)
{
    // 0x12345678 is stored as 78 56 34 12.
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace le
} // namespace io
} // namespace korin

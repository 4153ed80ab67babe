#pragma once
// Writes legacy PowerVR texture fixtures field by field: the optional 8-byte tag, the 52-byte
// header of 13 little-endian words and the pixel data as given. Every field may be set to any
// value, so that damaged headers can be written too.

#include <cstdint>
#include <optional>
#include <vector>

namespace tarn
{
namespace test
{

using Bytes = std::vector<std::uint8_t>;

struct PvrSpec
{
    // Writes "BTEXpvr" and a zero byte ahead of the header.
    bool tagged = false;
    std::uint32_t headerSize = 52;
    std::uint32_t height = 1;
    std::uint32_t width = 1;
    std::uint32_t mipMapCount = 0;
    // Pixel type in the low byte; 0x100 mipmaps, 0x200 twiddled, 0x1000 cube map, 0x4000 volume,
    // 0x8000 alpha.
    std::uint32_t flags = 0x12;
    // Bytes of one face; by default the data size divided by the surface count of a cube map.
    std::optional<std::uint32_t> dataSize;
    std::uint32_t bitCount = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    char magic[4] = {'P', 'V', 'R', '!'};
    std::uint32_t surfaceCount = 1;
    Bytes data;
};

Bytes writePvr(const PvrSpec& plan);

} // namespace test
} // namespace tarn

#pragma once
// Writes DDS fixtures field by field at the format's offsets: the magic, the 124-byte header
// (with its 32-byte pixel-format record) and the pixel data as given. Every field may be set to
// any value, so that damaged headers can be written too.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn
{
namespace test
{

using Bytes = std::vector<std::uint8_t>;

struct DdsSpec
{
    std::uint32_t headerSize = 124;
    // Caps, height, width and pixel format valid.
    std::uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
    std::uint32_t height = 1;
    std::uint32_t width = 1;
    std::uint32_t pitchOrLinearSize = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipMapCount = 0;
    std::uint32_t pixelFormatSize = 32;
    std::uint32_t pixelFormatFlags = 0;
    // Four characters, written in this order.
    std::string fourCC = std::string(4, '\0');
    std::uint32_t rgbBitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    std::uint32_t caps = 0x1000;
    std::uint32_t caps2 = 0;
    Bytes data;
};

// A compressed file: FourCC flag and code, linear size of level 0 given by the caller.
DdsSpec ddsCompressed(const std::string& fourCC, std::uint32_t width, std::uint32_t height);
// An uncompressed file described by masks; pixelFormatFlags 0x40 (RGB), 0x20000 (luminance),
// plus 0x1 when there is alpha.
DdsSpec ddsMasks(std::uint32_t pixelFormatFlags, std::uint32_t bits, std::uint32_t red, std::uint32_t green,
                 std::uint32_t blue, std::uint32_t alpha, std::uint32_t width, std::uint32_t height);

Bytes writeDds(const DdsSpec& plan);

} // namespace test
} // namespace tarn

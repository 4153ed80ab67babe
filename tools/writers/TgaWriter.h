#pragma once
// Writer of Truevision TGA fixtures: the 18-byte header, the ID, a colour map, the pixel data
// (stored rows or run-length packets) and the version 2 footer, every field little-endian at its
// explicit offset.

#include <cstdint>
#include <vector>

namespace tarn {
namespace test {

struct TgaLayout
{
    // 2 uncompressed true colour, 10 run-length true colour; any value may be written.
    std::uint8_t imageType = 2;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 24;
    // Bit 0x20: the first stored row is the top row.
    std::uint8_t descriptor = 0x20;
    std::vector<std::uint8_t> id;
    std::uint8_t colourMapType = 0;
    std::uint16_t colourMapLength = 0;
    std::uint8_t colourMapEntryBits = 0;
    // The colour map as stored (length × entry bits / 8 bytes for a well-formed file).
    std::vector<std::uint8_t> colourMap;
    // The pixel data as stored.
    std::vector<std::uint8_t> pixelData;
    // The 26-byte footer with the signature.
    bool footer = true;
};

// The file bytes of a layout.
std::vector<std::uint8_t> TgaBytes(const TgaLayout& layout);

// The 26 bytes of the version 2 footer: both offsets 0, "TRUEVISION-XFILE." and a zero byte.
std::vector<std::uint8_t> TgaFooter();

// Stored pixel data of pixels given top row first (`bytesPerPixel` bytes each, as stored):
// the rows reversed when bottomUp.
std::vector<std::uint8_t> TgaRows(const std::vector<std::uint8_t>& topFirst, unsigned width, unsigned height,
                                  unsigned bytesPerPixel, bool bottomUp);

// Run-length packets of stored pixel data: runs of 2 to 128 equal pixels as run packets, the
// other pixels as raw packets of at most 128. Packets run across rows.
std::vector<std::uint8_t> TgaRle(const std::vector<std::uint8_t>& stored, unsigned bytesPerPixel);

} // namespace test
} // namespace tarn

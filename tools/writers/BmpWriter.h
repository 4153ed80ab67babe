#pragma once
// Writer of Windows bitmap fixtures: the 14-byte file header, an information header of 40 bytes
// (or a longer one: 108 bytes in version 4, 124 in version 5, with the channel masks inside it),
// a colour table of 4-byte entries and the pixel data, every field little-endian at its explicit
// offset. Pixel
// data comes from pictures (stored rows, or run-length streams of 8- and 4-bit indices) or is
// given as stored bytes; header fields can be made to lie where a test needs it.

#include <cstdint>
#include <optional>
#include <vector>

namespace tarn {
namespace test {

// A picture as rows, top row first, each row a list of pixel values as the file stores them:
// palette indices for 1, 4 and 8 bits per pixel, the 16- or 32-bit pixel word, or 0xRRGGBB for
// 24 bits.
typedef std::vector<std::vector<std::uint32_t>> BmpPicture;

struct BmpLayout
{
    std::int32_t width = 0;
    // Negative: the rows are stored top row first.
    std::int32_t height = 0;
    std::uint16_t bitsPerPixel = 24;
    // 0 none, 1 RLE8, 2 RLE4, 3 channel masks.
    std::uint32_t compression = 0;
    // Size of the information header: 40, or 108 and 124 for versions 4 and 5.
    std::uint32_t headerSize = 40;
    // Inside a header longer than 40 bytes: the red, green, blue and alpha masks at file offsets
    // 54, 58, 62 and 66 (the rest of the header is zero).
    std::vector<std::uint32_t> headerMasks;
    // Entries as stored words, right after the information header: 0x00RRGGBB for colours (blue
    // in the first byte), or, after a 40-byte header, the red, green, blue and alpha masks.
    std::vector<std::uint32_t> colourTable;
    // Bytes between the colour table and the pixel data.
    std::uint32_t gap = 0;
    // The pixel data as stored: padded rows or a run-length stream.
    std::vector<std::uint8_t> pixelData;
    // Header fields that may lie; unset, each holds its true value (the data size field: the
    // size of pixelData).
    std::optional<std::uint32_t> dataOffset;
    std::optional<std::uint32_t> dataSize;
    std::uint16_t id = 0x4D42;
};

// The file bytes of a layout.
std::vector<std::uint8_t> BmpBytes(const BmpLayout& layout);

// Stored rows of a picture: bottom row first (top row first with topDown), each packed at
// `bitsPerPixel` (the first pixel in the high bits of a byte below 8 bits) and padded to a
// multiple of 4 bytes.
std::vector<std::uint8_t> BmpRows(const BmpPicture& picture, std::uint16_t bitsPerPixel, bool topDown = false);

// Run-length streams of a picture of indices, bottom row first (top row first with topDown):
// runs of equal pixels, absolute runs for the rest, an end of line after every row but the last
// and the end-of-bitmap code.
std::vector<std::uint8_t> BmpRle8(const BmpPicture& picture, bool topDown = false);
std::vector<std::uint8_t> BmpRle4(const BmpPicture& picture, bool topDown = false);

// A whole file of a picture: rows for compression 0 and 3, a run-length stream for 1 and 2.
std::vector<std::uint8_t> BmpFile(const BmpPicture& picture, std::uint16_t bitsPerPixel,
                                  const std::vector<std::uint32_t>& colourTable = {}, std::uint32_t compression = 0,
                                  bool topDown = false);

} // namespace test
} // namespace tarn

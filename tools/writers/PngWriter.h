#pragma once
// Writes PNG fixtures through libpng: any colour type and bit depth libpng writes, with an
// optional palette, tRNS chunk and Adam7 interlacing. The rows are given as PNG stores them
// (samples of 16 bits most significant byte first, samples below 8 bits packed from the most
// significant bit, every row starting on a new byte).

#include <cstdint>
#include <vector>

namespace tarn
{
namespace test
{

using Bytes = std::vector<std::uint8_t>;

struct PngImage
{
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha.
    int colorType = 2;
    int bitDepth = 8;
    bool interlaced = false;
    // Red, green and blue of each entry (colour type 3).
    Bytes palette;
    // The tRNS chunk: one alpha per palette entry (type 3); or the transparent grey (type 0) or
    // colour (type 2) as 16-bit values.
    Bytes transparency;
    // height rows, each of the PNG row size, back to back.
    Bytes rows;
};

// The file's bytes; empty when libpng refuses the description.
Bytes writePng(const PngImage& plan);

// Bytes of one row as PNG stores it.
std::uint32_t pngRowBytes(const PngImage& plan);

} // namespace test
} // namespace tarn

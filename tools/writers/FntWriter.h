#pragma once
// Writer of ".fnt" bitmap-font fixtures: the 40-byte header, the offset table and the glyph
// records (left and right ink columns, then pixel runs), every number big-endian at its offset.

#include <cstdint>
#include <vector>

namespace tarn {
namespace test {

// One pixel run: `repeat` stores one pixel for the whole run, else one pixel per pixel. A run
// covers pixels.size() pixels (or `count` when repeating), at most 128.
struct FntRun
{
    bool repeat = false;
    int count = 1;
    std::vector<std::uint32_t> pixels; // 4 bytes each, written most significant byte first
};

struct FntGlyph
{
    std::uint16_t left = 0, right = 0;
    // No runs and no record: the glyph has no image (equal neighbouring offsets).
    bool hasImage = true;
    std::vector<FntRun> runs;
};

struct FntFont
{
    std::uint32_t cellWidth = 4, cellHeight = 4, top = 0, size = 20, spacing = 1, firstCode = 32;
    std::vector<FntGlyph> glyphs;
    // When set, written as the glyph count instead of glyphs.size().
    long long declaredCount = -1;
    // Values added to every offset written (to point records outside the file).
    std::int64_t offsetShift = 0;
};

// A run that fills `count` pixels with one pixel.
FntRun FntFill(int count, std::uint32_t pixel);

std::vector<std::uint8_t> WriteFnt(const FntFont& font);

} // namespace test
} // namespace tarn

#pragma once
// Writer of TrueType font fixtures: the table directory and the tables a renderer needs (head,
// hhea, maxp, hmtx, loca, glyf, a format-4 cmap, name and post), every number big-endian.
// Glyphs are simple outlines of quadratic contours or composites of other glyphs; the fields a
// hostile file would bend (EM size, glyph count, offsets' width) can be set freely.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace test {

struct TrueTypePoint
{
    std::int16_t x = 0, y = 0;
    bool onCurve = true;
};

struct TrueTypeComponent
{
    std::uint16_t glyph = 0;
    std::int16_t dx = 0, dy = 0;
    // A uniform scale in 2.14 fixed point (written only when set).
    std::optional<float> scale;
};

struct TrueTypeGlyph
{
    // A simple glyph's closed contours; empty with no components: a glyph without outline.
    std::vector<std::vector<TrueTypePoint>> contours;
    // A composite glyph's parts (a composite has no contours of its own).
    std::vector<TrueTypeComponent> components;
    std::vector<std::uint8_t> instructions;
    std::uint16_t advance = 600;
    std::int16_t leftBearing = 0;
};

struct TrueTypeFont
{
    std::uint16_t unitsPerEm = 1024;
    std::int16_t ascender = 800, descender = -200, lineGap = 0;
    // 32-bit glyph offsets in loca instead of 16-bit halves.
    bool longOffsets = false;
    // Glyph 0 is the missing-glyph outline.
    std::vector<TrueTypeGlyph> glyphs;
    // Character code to glyph index.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> characters;
    std::string family = "Tarn Sans";
    std::string style = "Regular";
    // Written in maxp instead of glyphs.size().
    std::optional<std::uint16_t> storedGlyphCount;
    // Written in hhea instead of glyphs.size() (advance and bearing pairs in hmtx).
    std::optional<std::uint16_t> storedMetricCount;
};

// The bytes of the font file.
std::string buildTrueType(const TrueTypeFont& font);

// A small font: a missing-glyph box, 'A' (a triangle with a counter), 'O' (curves only), 'l'
// (a bar), 'i' (a composite of the bar and a dot) and the space without outline.
TrueTypeFont sampleTrueTypeFont();

// Writes the file; false when it cannot be written.
bool writeTrueType(const std::string& path, const TrueTypeFont& font);

} // namespace test
} // namespace tarn

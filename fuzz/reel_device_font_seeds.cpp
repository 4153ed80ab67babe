// Writes starting inputs for the device-font target with the TrueType writer: the sample font
// with short and long glyph offsets, EM sizes at both ends, glyph and metric counts that
// disagree with the tables, outlines at the coordinate limits, hinting instructions, composites
// that name themselves or no glyph, characters mapped past the last glyph and a file cut short.
// Each file is written four times, with a last byte that has the target open it by path (bit 0
// clear) or read it into memory (set), and draw it glowing (bit 1 clear) or blurred (set).

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/TrueTypeWriter.h"

using namespace tarn::test;

namespace {

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    const TrueTypeFont sample = sampleTrueTypeFont();
    out.push_back(buildTrueType(sample));

    TrueTypeFont font = sample;
    font.longOffsets = true;
    out.push_back(buildTrueType(font));
    for (std::uint16_t em : {std::uint16_t(16), std::uint16_t(16384), std::uint16_t(0)})
    {
        font = sample;
        font.unitsPerEm = em;
        out.push_back(buildTrueType(font));
    }
    for (std::uint16_t count : {std::uint16_t(1), std::uint16_t(60000)})
    {
        font = sample;
        font.storedGlyphCount = count;
        out.push_back(buildTrueType(font));
        font = sample;
        font.storedMetricCount = count;
        out.push_back(buildTrueType(font));
    }
    font = sample;
    font.storedMetricCount = 0;
    out.push_back(buildTrueType(font));

    // A glyph spanning the whole coordinate range at a small EM, another of one point.
    font = sample;
    font.unitsPerEm = 64;
    font.glyphs[1].contours = {{{-32768, -32768, true}, {-32768, 32767, true}, {32767, 32767, false}, {32767, -32768, true}}};
    font.glyphs[3].contours = {{{5, 5, true}}};
    out.push_back(buildTrueType(font));

    // Hinting: a few pushes, a point move and a stack underflow.
    font = sample;
    font.glyphs[1].instructions = {0xB0, 0x01, 0x2F, 0xB1, 0x02, 0x03, 0x3A, 0x2B};
    out.push_back(buildTrueType(font));

    // Composites: one naming itself, one naming no glyph, one scaled far up.
    font = sample;
    font.glyphs[5].components = {{5, 10, 10, std::nullopt}};
    font.glyphs[2].components = {{900, 0, 0, std::nullopt}};
    font.glyphs[2].contours.clear();
    font.glyphs[4].components = {{1, 0, 0, 1.99f}, {1, 30000, 30000, 1.99f}};
    font.glyphs[4].contours.clear();
    out.push_back(buildTrueType(font));

    // Characters mapped to glyphs past the last one, and many characters on one glyph.
    font = sample;
    font.characters.push_back({'x', 40});
    font.characters.push_back({0x263A, 65535});
    for (std::uint16_t c = 0x21; c < 0x7F; ++c)
        font.characters.push_back({c, 1});
    out.push_back(buildTrueType(font));

    const std::string whole = buildTrueType(sample);
    out.push_back(whole.substr(0, 12));
    out.push_back(whole.substr(0, whole.size() / 2));
    out.push_back(whole.substr(0, whole.size() - 7));

    std::vector<std::string> everyWay;
    for (const std::string& file : out)
        for (char way : {'\0', '\1', '\2', '\3'})
            everyWay.push_back(file + way);
    return everyWay;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }

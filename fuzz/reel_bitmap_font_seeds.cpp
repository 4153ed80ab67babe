// Writes starting inputs for the bitmap-font target: ".fnt" files from the font writer (runs of
// both kinds, a glyph without image, a cell as large as the atlas).

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/FntWriter.h"

using namespace tarn::test;

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    FntFont small;
    FntGlyph a;
    a.left = 1;
    a.right = 2;
    FntRun literal;
    literal.pixels = {0x01020304, 0x05060708, 0x090A0B0C};
    a.runs = {FntFill(5, 0xFFFFFFFF), literal};
    FntGlyph none;
    none.hasImage = false;
    small.glyphs = {a, none, a};
    FntFont large = small;
    large.cellWidth = 63;
    large.cellHeight = 63;
    large.glyphs = {a};
    for (const FntFont* f : {&small, &large})
    {
        const std::vector<std::uint8_t> bytes = WriteFnt(*f);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}

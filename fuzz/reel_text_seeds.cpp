// Writes starting inputs for the text-tag target: a selector byte and a DefineText or
// DefineText2 body from the SWF builder (styled runs, a run without a style, an empty text), or a
// DefineFont, DefineFont2 or DefineFont3 body (outlines, codes, layout and kerning).

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/reel_seed_common.h"
#include "fuzz/seed_main.h"
#include "tools/writers/SwfWriter.h"

using namespace tarn::test;
using fuzz::tagBodySeed;

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    SwfTextRecord styled;
    styled.hasFont = styled.hasColor = styled.hasX = styled.hasY = true;
    styled.fontId = 1;
    styled.height = 240;
    styled.color = {200, 10, 10, 128};
    styled.x = 40;
    styled.y = 300;
    styled.glyphs = {{0, 200}, {5, 180}, {17, -20}};
    SwfTextRecord plain;
    plain.glyphs = {{2, 100}};
    for (std::uint8_t selector : {0, 1})
    {
        SwfTags two, none;
        two.defineText(selector ? 33 : 11, 1, SwfRect{0, 2000, -300, 100}, SwfMatrix{}, {styled, plain});
        none.defineText(selector ? 33 : 11, 2, SwfRect{}, SwfMatrix{}, {});
        seeds.push_back(tagBodySeed(selector, two));
        seeds.push_back(tagBodySeed(selector, none));
    }
    SwfTags first;
    first.defineFont(1, {fuzz::seedSquare(), fuzz::seedSquare()});
    seeds.push_back(tagBodySeed(2, first));
    SwfFont font = fuzz::seedFont();
    for (std::uint8_t selector : {3, 4})
    {
        font.wideOffsets = selector == 4;
        SwfTags tags;
        tags.defineFont2(selector == 3 ? 48 : 75, 1, font);
        seeds.push_back(tagBodySeed(selector, tags));
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}

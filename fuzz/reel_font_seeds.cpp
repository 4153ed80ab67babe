// Writes starting inputs for the font-tag target: a selector byte and the body of a DefineFont,
// a DefineFont2 or DefineFont3 (narrow and wide offsets and codes, layout and kerning), a
// DefineFontInfo or DefineFontInfo2, or a DefineFontAlignZones, from the SWF builder.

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
    SwfTags first;
    first.defineFont(1, {fuzz::seedSquare(), fuzz::seedSquare()});
    seeds.push_back(tagBodySeed(0, first));
    SwfFont font = fuzz::seedFont();
    for (std::uint8_t selector : {1, 2})
        for (bool wide : {false, true})
        {
            font.wideOffsets = wide;
            font.wideCodes = wide;
            SwfTags tags;
            tags.defineFont2(selector == 1 ? 48 : 75, 2, font);
            seeds.push_back(tagBodySeed(selector, tags));
        }
    for (std::uint8_t selector : {3, 4})
    {
        SwfTags info;
        info.defineFontInfo(selector == 3 ? 13 : 62, 1, "Mono", true, false, selector == 4, {'x', 'y', 'z'});
        seeds.push_back(tagBodySeed(selector, info));
    }
    SwfTags zones;
    zones.defineFontAlignZones(1, 3);
    seeds.push_back(tagBodySeed(5, zones));
    return fuzz::writeSeeds(argc, argv, seeds);
}

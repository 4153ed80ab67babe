// Writes starting inputs for the bitmap-tag target: a selector byte and a tag body from the SWF
// builder's bitmap tags (every lossless format of both codes, native images plain and deflated,
// and the JPEG tags).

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
    const std::vector<std::uint8_t> mapped = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 0, 1, 1, 0, 0};
    const std::vector<std::uint8_t> wide = {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0x00, 0x00};
    const std::vector<std::uint8_t> full = {128, 64, 0, 0, 0, 1, 2, 3, 255, 9, 9, 9, 77, 1, 2, 3};
    for (std::uint8_t selector : {0, 1})
    {
        const std::uint16_t code = selector == 0 ? 20 : 36;
        SwfTags a, b, c, d;
        a.defineBitsLossless(code, 1, 3, 2, 2, 1, &mapped);
        b.defineBitsLossless(code, 2, 4, 2, 2, 0, &wide);
        c.defineBitsLossless(code, 3, 5, 2, 2, 0, &full);
        d.defineBitsLossless(code, 4, 5, 2, 2, 0, nullptr);
        for (const SwfTags* t : {&a, &b, &c, &d})
            seeds.push_back(tagBodySeed(selector, *t));
    }
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0};
    for (bool compressed : {false, true})
    {
        SwfTags t;
        t.nativeImage(5, 1, 1, compressed, png);
        seeds.push_back(tagBodySeed(2, t));
    }
    SwfTags j2, j3;
    j2.defineBitsJpeg(21, 6, {0xFF, 0xD8, 0xFF, 0xD9});
    j3.defineBitsJpeg3(7, {0xFF, 0xD8, 0xFF, 0xD9}, {255});
    seeds.push_back(tagBodySeed(4, j2));
    seeds.push_back(tagBodySeed(5, j3));
    return fuzz::writeSeeds(argc, argv, seeds);
}

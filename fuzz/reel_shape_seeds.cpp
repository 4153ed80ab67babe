// Writes starting inputs for the shape-tag target: a selector byte and a tag body from the SWF
// builder (shapes of every version with solid, gradient and bitmap fills, lines, curves, holes
// and new-styles records; morph shapes of both versions).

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
    SwfFill solid;
    solid.color = {200, 10, 10, 255};
    SwfFill linear;
    linear.type = 0x10;
    linear.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
    SwfFill bitmap;
    bitmap.type = 0x41;
    bitmap.bitmapId = 3;
    SwfLine line;
    line.width = 40;
    SwfOutline outline;
    outline.polygon({{0, 0}, {400, 0}, {400, 400}, {0, 400}}, 0, 1, 1);
    outline.polygon({{100, 100}, {100, 300}, {300, 300}, {300, 100}}, 0, 1, 0);
    outline.moveTo(0, 0).styles(2, 0, 0).curveTo(200, -200, 400, 0).lineTo(0, 0);
    outline.newStyles({solid}, {line});
    outline.polygon({{0, 0}, {50, 90}, {90, 0}}, 1, 0, 1);
    for (int version = 1; version <= 4; ++version)
    {
        SwfTags t;
        t.defineShape(version, 1, {0, 400, 0, 400}, {solid, linear, bitmap}, {line}, outline);
        seeds.push_back(tagBodySeed(static_cast<std::uint8_t>(version - 1), t));
    }
    SwfOutline start, end;
    start.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, 0, 1);
    end.moveTo(0, 0).lineTo(200, 0).curveTo(250, 100, 200, 200).lineTo(0, 200).lineTo(0, 0);
    SwfMorphFill fill{solid, linear};
    fill.end = solid;
    SwfMorphFill gradient{linear, linear};
    SwfMorphLine morphLine{line, line};
    for (int version = 1; version <= 2; ++version)
    {
        SwfTags t;
        t.defineMorphShape(version, 1, {0, 100, 0, 100}, {0, 250, 0, 200}, {fill, gradient}, {morphLine}, start, end);
        seeds.push_back(tagBodySeed(static_cast<std::uint8_t>(3 + version), t));
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}

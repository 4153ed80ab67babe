// Writes the starting inputs of the technique-map target: files with maps, groups, renderers by
// name and wildcard, rules and the reader's faults.

#include <string>
#include <vector>

#include "fuzz/seed_main.h"

int main(int argc, char** argv)
{
    // The first document is well formed and nests both ways, groups inside a map and a map inside
    // a group; its doubled backslash reaches the file as a single one before the star. The second
    // misplaces elements and leaves ids empty or out. The third names a renderer Z, while the fuzz
    // target creates only A and B, and has a rule without "from". The last has a different root.
    const std::vector<std::string> seeds = {
        "<?xml version=\"1.0\"?>\n<KORINTECHNIQUEMAPS>\n<default_group id=\"base\"/>\n<group id=\"fancy\"/>\n"
        "<map id=\"cheap\">\n<group ref=\"base\"><renderer ref=\"A\"><rule from=\"*\" to=\"Default\"/></renderer>"
        "</group>\n<group ref=\"*\"><renderer ref=\"*\"><rule from=\"\\*\" to=\"Default\"/></renderer></group>\n"
        "</map>\n<map id=\"other\"/>\n<group id=\"late\"><map ref=\"*\"><renderer url=\"x.bdae#B\">"
        "<rule from=\"Default\" to=\"Default\"/></renderer></map></group>\n</KORINTECHNIQUEMAPS>\n",
        "<KORINTECHNIQUEMAPS><map id=\"m\"><map ref=\"n\"/><group ref=\"default\"/></map><map/><map id=\"\"/>"
        "<renderer/><rule/><default_group id=\"*\"/></KORINTECHNIQUEMAPS>",
        "<KORINTECHNIQUEMAPS><map id=\"m\"><group ref=\"default\"><renderer ref=\"Z\"/><renderer ref=\"A\">"
        "<rule from=\"Nope\" to=\"x\"/><rule to=\"y\"/></renderer></group></map></KORINTECHNIQUEMAPS>",
        "<other/>",
    };
    return fuzz::writeSeeds(argc, argv, seeds);
}

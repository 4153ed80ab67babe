// Writes starting inputs for the DefineEditText target: a selector byte and a body from the SWF
// builder (every optional part, a bare field, HTML text with tags and entities, a variable).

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
    SwfEditText full;
    full.bounds = {0, 2000, 0, 400};
    full.multiline = full.wordWrap = full.border = full.html = true;
    full.hasFont = true;
    full.fontId = 1;
    full.height = 240;
    full.hasColor = true;
    full.color = {10, 20, 30, 255};
    full.hasMaxLength = true;
    full.maxLength = 40;
    full.hasLayout = true;
    full.align = 2;
    full.leftMargin = 40;
    full.indent = 20;
    full.variableName = "_root.score";
    full.hasText = true;
    full.initialText = "<p><font color='#ff0000' size='+2'>a&nbsp;b<b>c</b></font></p><p><img src='x'></p>";
    SwfEditText bare;
    bare.bounds = {0, 100, 0, 100};
    SwfEditText lines = full;
    lines.hasLayout = false;
    lines.initialText = "one two three four five six seven\r\neight\x11nine\n\r";
    for (const SwfEditText* f : {&full, &bare, &lines})
    {
        SwfTags tags;
        tags.defineEditText(1, *f);
        seeds.push_back(tagBodySeed(0, tags));
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}

// Writes starting inputs for the sprite-bank, HUD-list and custom-layout fuzz targets into the
// folder given.

#include <cstdint>
#include <string>

#include "fuzz/seed_main.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/SpriteBankWriter.h"

// Builds the seeds for one target per compilation: the TARN_SEEDS_ macro that is defined selects
// the block that fills the vector, and writeSeeds turns it into the exit code. With none of the
// three defined the vector stays empty.
int main(int argc, char** argv)
{
    using namespace tarn::test;
    std::vector<std::string> seeds;
#if defined(TARN_SEEDS_game_sprite_bank)
    SpriteBank bank = squareBank(3, 16, 2);
    BankImage image;
    image.width = 4;
    // Eight pixels at width 4 make two rows; the values 0 to 3 match the four palette entries.
    image.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    image.palette = {0x112233u, 0x445566u, 0x778899u, 0xAABBCCu};
    bank.images = {image};
    bank.rects = {{1, 2, 3, 4}};
    bank.frames[0].modules.push_back(BankFrameModule{1, 20, -4, 3});
    bank.anims[0].frames.push_back(BankAFrame{2, 5, 0, 0, 1});
    bank.modules.push_back(BankModule{1, 0, 7, 7, 4, 4});
    seeds.push_back(buildSpriteBank(bank));
    seeds.push_back(buildSpriteBank(bank, true));
    seeds.push_back(buildSpriteBank(squareBank(1, 8, 1)));
#elif defined(TARN_SEEDS_game_hud_list)
    HudControlRecord root;
    root.name = "root";
    // In the HUD-list target's resource index, 2 is the control automat and 1 the sprite bank.
    root.automat = 2;
    root.sprite = 1;
    root.scriptIds = {186, 172, 313};
    root.scriptParams = {3, 0, 0};
    // These lists run in parallel, four entries each, and the names in them are those of the
    // children a and b below.
    root.kinds = {0, 1, 2, 3};
    root.anchors = {"a", "a", "b", "b"};
    root.subjects = {"b", "b", "a", "a"};
    root.param1 = root.param2 = root.param3 = {10, 10, 10, 10};
    HudControlRecord a;
    a.name = "a";
    a.sprite = 1;
    a.followTouch = 1;
    a.blinkPeriod = 500;
    // Copied after a is filled in, so b also gets its sprite, touch following and blink period.
    HudControlRecord b = a;
    b.name = "b";
    b.acceptSlideIn = 1;
    b.zoneShape = 0;
    HudControlRecord digits;
    digits.type = 1;
    digits.name = "digits";
    digits.sprite = 1;
    digits.extra = hudDigitsExtra(10, true, 4, 1234);
    HudStickExtra stickExtra;
    stickExtra.tip = "tip";
    HudControlRecord base;
    base.type = 8;
    base.name = "base";
    base.extra = hudStickExtra(stickExtra);
    HudControlRecord tip;
    tip.type = 9;
    tip.name = "tip";
    tip.followTouch = 1;
    tip.extra = hudTipExtra("knob");
    // The braces copy the record, so tip must be complete here, as base must be before it goes
    // into stick.
    base.children = {tip};
    HudControlRecord stick;
    stick.type = 7;
    stick.name = "stick";
    stick.children = {base};
    HudPadExtra padExtra;
    padExtra.feedback = "a";
    padExtra.historyLength = 3;
    HudControlRecord pad;
    pad.type = 10;
    pad.name = "pad";
    pad.zoneWidth = 300;
    pad.zoneHeight = 300;
    pad.extra = hudPadExtra(padExtra);
    HudControlRecord reticle;
    reticle.type = 6;
    reticle.name = "ReticleTargetter";
    reticle.extra = hudReticleExtra(40);
    HudControlRecord marker;
    marker.type = 0;
    marker.name = "ClickableObject";
    root.children = {a, b, digits, stick, pad, reticle, marker};
    seeds.push_back(buildHudList(root));
    seeds.push_back(buildHudList(a));
#elif defined(TARN_SEEDS_game_custom_hud)
    // Version 3, layout resource 0, then x and y of each of the six customisable controls.
    std::string file;
    // Appends a word with its low byte first: put(3) adds 03 00 00 00.
    auto put = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(3);
    put(0);
    // The words are float bits: 0x42C80000 is 100.0 and each step of 0x10000 adds 0.5, so the last
    // is 105.5.
    for (int i = 0; i < 12; ++i)
        put(0x42C80000u + static_cast<std::uint32_t>(i) * 0x10000u);
    seeds.push_back(file);
    // Of 56 bytes, 20 keep the two header words and three coordinates, ending between an x and its
    // y.
    seeds.push_back(file.substr(0, 20));
    // As a layout list: two schemes, both hands.
    std::string list;
    // put holds a reference to file, so the swap gives it an empty string to fill.
    std::swap(file, list);
    for (std::uint32_t v : {2u, 0u, 1u, 2u, 2u, 3u})
        put(v);
    seeds.push_back(file);
#endif
    return fuzz::writeSeeds(argc, argv, seeds);
}

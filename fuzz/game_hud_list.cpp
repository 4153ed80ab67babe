// HUD lists: the input is read as a HUD list into a tree of controls, pushed on a HUD engine,
// updated with touches for a few frames, drawn, and popped. The controls' sprite bank and
// automat come from the writers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/ui/HUDEngine.h"
#include "tests/support/FixedTouches.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SpriteBankWriter.h"
#include "tools/writers/StateAutomatWriter.h"

namespace {

std::string g_inputPath;

void writeString(const std::string& path, const std::string& bytes)
{
    fuzz::writeFile(path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Resource 0 is the input, 1 a sprite bank, 2 a control automat, 3 a small list that the
// input's scripts may push. Constants: every constant the game's code reads by number exists
// (the game stops at once on one that does not, which says nothing of the list), constant k of
// a group is k unless set below; control type k is k, instruction k is k.
bool SetUp()
{
    fuzz::quietStdout();
    const std::string folder = fuzz::makeAppFolder();
    std::filesystem::create_directories(folder + "/data/hud");
    Application::CreateInstance();
    Application::s_instance->SetResolution(1024, 600);

    tarn::test::ResArrayWriter index;
    index.add("data/hud/input.hud");
    index.add("data/hud/bank.bsprite");
    index.add("data/hud/control.sa");
    index.add("data/hud/small.hud");
    writeString(folder + "/data/Res.array", index.finish());
    writeString(folder + "/data/hud/bank.bsprite", tarn::test::buildSpriteBank(tarn::test::squareBank(12, 8, 3)));
    tarn::test::HudStateFields fields;
    fields.update = 214;
    fields.updateParam = 3;
    tarn::test::AutomatState state;
    state.type = 11;
    state.extra = tarn::test::hudStateExtra(fields);
    state.transitions = {tarn::test::AutomatTransition({304}, 0)};
    writeString(folder + "/data/hud/control.sa", tarn::test::buildStateAutomat({state}));
    tarn::test::HudControlRecord small;
    small.name = "small";
    writeString(folder + "/data/hud/small.hud", tarn::test::buildHudList(small));
    FileManager::Init();

    tarn::test::ConstantsWriter c;
    // Past the highest group and index the game's code reads (38/1472).
    for (int group = 0; group < 100; ++group)
        for (int k = 0; k < 1500; ++k)
            c.set(group, k, k);
    // The two special sub-automat identifiers, away from every resource identifier.
    c.set(64, 1, 900001);
    c.set(64, 2, 900002);
    for (int k = 0; k <= 10; ++k)
        c.set(29, k, k);
    c.set(29, 5, 8);
    for (int k = 0; k <= 349; ++k)
        c.set(58, k, k);
    c.set(28, 0, 0);
    c.set(28, 1, 1);
    for (int k : {0, 9, 10, 11})
        c.set(26, k, 1 << (k % 4));
    c.set(30, 1, 600);
    c.set(30, 4, 1024);
    for (int k = 0; k <= 3; ++k)
        c.set(32, k, k);
    c.set(56, 37, 18);
    c.set(56, 95, 500);
    c.set(59, 11, 11);
    c.set(60, 0, 0);
    c.set(60, 1, 1);
    c.set(18, 3, 40);
    c.set(18, 4, 60);
    c.set(57, 44, 64);
    const std::string constants = c.finish();
    LoadConstants(constants.data(), static_cast<int>(constants.size()));
    g_inputPath = folder + "/data/hud/input.hud";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    static tarn::test::FixedTouches touches;
    (void)ready;
    fuzz::writeFile(g_inputPath, data, size);
    HUDEngine::s_touchScreenOverride = &touches;
    touches.Points.clear();

    HUDEngine engine;
    engine.Push(0, 0);
    for (int frame = 0; frame < 6; ++frame)
    {
        for (long id = 0; id < 5; ++id)
        {
            TouchScreenBase::_TouchPointInfo& point = touches.Points[id];
            point.id = id;
            point.previousPosition = point.position;
            point.position = korin::core::vector2d<float>(100.f * id + 10.f * frame, 50.f * id + 5.f * frame);
            point.active = frame != 4 || id != 2;
            point.first = id == 0;
        }
        engine.Update(frame == 3 ? 0 : 33);
        engine.Render(1.f, false);
    }
    if (HUDControl* root = engine.GetRoot())
    {
        root->SetClip(1, 0.5f);
        root->StartBlink(1);
        root->Render();
        root->PerformScripts();
    }
    engine.Update(33);
    engine.PopAll();
    HUDEngine::s_touchScreenOverride = nullptr;
    return 0;
}

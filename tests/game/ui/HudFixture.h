#pragma once
// The HUD's sprite layer in a sample application folder: an application at 1024 × 600, the
// constants the controls read (instruction k of group 58 is k, control type k of group 29 is
// k), a resource index over the files the test writes, a touch tracker whose points the test
// sets, and a gameplay state whose HUD controller the controls reach.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/Gyroscope.h"
#include "game/app/StateAutomat.h"
#include "game/app/TouchScreenBase.h"
#include "game/multiplayer/Comms.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "tests/support/FixedTouches.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/StateAutomatWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

// Constants of the HUD as the tests number them.
namespace hud {
constexpr int ChildCapacity = 8;
constexpr int Circle = 0;
constexpr int Rectangle = 1;
constexpr int HudStateType = 11;
constexpr int EndCondition = 18;
constexpr int TapInFeedback = 500;
constexpr int CurveLinear = 0;
constexpr int CurveSquared = 1;
constexpr int EventCount = 64;
constexpr int ClipLeft = 2;
constexpr int ClipRight = 4;
constexpr int ClipBottom = 1;
constexpr int ClipKeepTop = 8;
constexpr int MarkerZoneWidth = 60;
constexpr int MarkerZoneHeight = 40;
} // namespace hud

// `more` adds the constants of a test's own area (the HUD controller's tuning values and ids).
inline std::string hudConstants(const std::function<void(ConstantsWriter&)>& more = {})
{
    ConstantsWriter c;
    for (int k = 0; k <= 10; ++k)
        c.set(29, k, k);
    c.set(29, 5, hud::ChildCapacity);
    for (int k : {213, 214, 215, 349, 245, 128, 246, 129, 257, 130, 204, 313, 314, 315, 316, 180, 181, 195, 2, 64, 3,
                  65,  6,   66,  172, 171, 125, 242, 0,   67,  341, 340, 156, 183, 311, 310, 186, 179, 178, 187, 203,
                  240, 79,  1,   63,  127, 243})
        c.set(58, k, k);
    c.set(28, 0, hud::Circle);
    c.set(28, 1, hud::Rectangle);
    c.set(26, 0, hud::ClipBottom);
    c.set(26, 9, hud::ClipLeft);
    c.set(26, 10, hud::ClipRight);
    c.set(26, 11, hud::ClipKeepTop);
    c.set(30, 1, 600);
    c.set(30, 4, 1024);
    for (int k = 0; k <= 3; ++k)
        c.set(32, k, k);
    c.set(56, 37, hud::EndCondition);
    c.set(56, 95, hud::TapInFeedback);
    c.set(59, 11, hud::HudStateType);
    c.set(60, 0, hud::CurveLinear);
    c.set(60, 1, hud::CurveSquared);
    c.set(18, 3, hud::MarkerZoneHeight);
    c.set(18, 4, hud::MarkerZoneWidth);
    c.set(57, 44, hud::EventCount);
    if (more)
        more(c);
    return c.finish();
}

// The automat of a fire control: state 0 waits for a touch (condition 304); state 1 raises HUD
// event `event` on every update and goes back when the touch ends.
inline std::string hudFireAutomat(int event)
{
    HudStateFields firing;
    firing.update = 214;
    firing.updateParam = event;
    AutomatState idle;
    idle.type = hud::HudStateType;
    idle.extra = hudStateExtra(HudStateFields());
    idle.transitions = {AutomatTransition({304}, 1)};
    AutomatState fire;
    fire.type = hud::HudStateType;
    fire.extra = hudStateExtra(firing);
    fire.transitions = {AutomatTransition({sa::Not, 304}, 0)};
    return buildStateAutomat({idle, fire});
}

class HudApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
    // A driver that the test owns (the application does not drop it).
    void setDriver(korin::video::IVideoDriver* driver) { m_driver = driver; }
    // A gyroscope (owned from here; null for none) and the application's gyroscope flag.
    void setGyroscope(GyroscopeIPhone* gyroscope, bool enabled)
    {
        delete m_gyroscope;
        m_gyroscope = gyroscope;
        m_gyroscopeEnabled = enabled;
    }
    // A link (owned from here; null for none).
    void setComms(Comms* comms)
    {
        delete m_comms;
        m_comms = comms;
    }
};

// A HUD controller whose sprite layer a test gives (borrowed: the test takes it back before
// the controller goes).
class TestHud : public Hud
{
public:
    using Hud::m_hudEngine;
};

class HudGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return &Controller; }
    World* GetWorld() const override { return TheWorld; }
    CustomSceneManager* GetSceneManager() const override { return Scene; }
    mutable TestHud Controller;
    // Borrowed; null unless a test gives them.
    World* TheWorld = nullptr;
    CustomSceneManager* Scene = nullptr;
};

// The application, constants, index, touch tracker and gameplay state of the HUD tests.
class HudEnvironment
{
public:
    void setUp(const std::function<void(ConstantsWriter&)>& moreConstants = {})
    {
        ASSERT_TRUE(Folder.valid());
        SavedAppPath = m_gAppPath;
        Root = Folder.path();
        m_gAppPath = Root.data();
        const std::string constants = hudConstants(moreConstants);
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        App = new HudApplication();
        App->SetResolution(1024, 600);
        HUDEngine::s_touchScreenOverride = &Touches;
        Gameplay::s_instance = &Play;
    }

    void tearDown()
    {
        delete Engine;
        Engine = nullptr;
        Gameplay::s_instance = nullptr;
        HUDEngine::s_touchScreenOverride = nullptr;
        delete FileManager::s_mgr;
        FileManager::s_mgr = nullptr;
        delete App;
        App = nullptr;
        FreeConstants();
        EXPECT_TRUE(StateAutomat::s_datas.empty());
        if (!Root.empty())
            m_gAppPath = SavedAppPath;
    }

    // Adds a file to the folder; its resource id is returned (the index is written by index()).
    int file(const std::string& path, const std::string& bytes)
    {
        writeBytes(Folder / path, bytes);
        return Index.add(path);
    }

    // Writes the resource index of the files added so far and opens it.
    void index()
    {
        const std::string bytes = Index.finish();
        delete FileManager::s_mgr;
        FileManager::s_mgr = new FileManager(bytes.data(), static_cast<int>(bytes.size()));
    }

    HUDEngine& engine()
    {
        if (!Engine)
            Engine = new HUDEngine();
        return *Engine;
    }

    Hud& hud() { return Play.Controller; }

    TempFolder Folder{"tarn_hud"};
    std::string Root;
    char* SavedAppPath = nullptr;
    HudApplication* App = nullptr;
    ResArrayWriter Index;
    FixedTouches Touches;
    HudGameplay Play;
    HUDEngine* Engine = nullptr;
};

class HudFixture : public ::testing::Test, public HudEnvironment
{
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};

} // namespace test
} // namespace tarn

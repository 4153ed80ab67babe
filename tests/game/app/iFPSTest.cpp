// The game application: its start-up order, the top-level automat entered on the first frame,
// the state records and objects it makes by type, its conditions, and what the states answer
// for drawing.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/app/FlashMenu.h"
#include "game/app/TopLevelStates.h"
#include "game/ui/HUDControl.h"
#include "game/ui/HUDEngine.h"
#include "tools/writers/HudListWriter.h"
#include "tests/game/app/GameAppFixture.h"

namespace tarn
{
namespace test
{
namespace
{

constexpr int kDone = 26;
constexpr int kFrontEndSwf = 777;

// Movie → preloading → front end → loading → gameplay; gameplay goes back to the front end
// (condition 231), or reloads (235, 8).
std::vector<AutomatState> frontEndFlow()
{
    return {topState(20, {AutomatTransition({conditionOf(kDone)}, 1)}, 55),
            topState(21, {AutomatTransition({conditionOf(kDone)}, 2)}),
            topState(4, {AutomatTransition({conditionOf(kDone)}, 3)}, kFrontEndSwf),
            topState(16, {AutomatTransition({conditionOf(kDone)}, 4)}),
            topState(9, {AutomatTransition({conditionOf(231)}, 2), AutomatTransition({conditionOf(235)}, 3)})};
}

class iFPSTest : public GameAppFixture
{
protected:
    void SetUp() override
    {
        GameAppFixture::SetUp();
        writeAutomat(frontEndFlow());
        resetSettings();
    }

    int count(const std::string& call) const { return static_cast<int>(std::count(Log.begin(), Log.end(), call)); }
};

TEST_F(iFPSTest, InitCreatesTheSubsystemsInOrderAndLeavesTheAutomatForTheFirstFrame)
{
    start(0);
    EXPECT_EQ(take(), (CallLog{"constants", "index", "sound", "settings", "menus", "automat.Load(4891)", "online"}));
    ASSERT_NE(App->GetAutomat(), nullptr);
    EXPECT_EQ(App->GetAutomat()->GetStateCount(), 5);
    EXPECT_FALSE(App->GetAutomat()->IsEntered());
    EXPECT_EQ(App->GetCurrentState(), nullptr);
    EXPECT_NE(MenuManager::s_instance, nullptr);
    EXPECT_NE(MerlinManager::Singleton, nullptr);

    // The null driver: no post effects and every quality flag off.
    EXPECT_EQ(PostEffects::s_instance, nullptr);
    EXPECT_FALSE(App->UsePostEffects());
    EXPECT_FALSE(App->UseEnvironmentMaps());
    EXPECT_FALSE(App->UseWeather());
    EXPECT_FALSE(App->UseRoomDetail());
    EXPECT_FALSE(App->IsGyroscopeEnabled());
    // The gameplay state exists as soon as the automat is loaded.
    EXPECT_NE(Gameplay::s_instance, nullptr);
}

TEST_F(iFPSTest, TheDrawingDriverGetsPostEffectsLast)
{
    start(8);
    const CallLog log = take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "postEffects");
    EXPECT_NE(PostEffects::s_instance, nullptr);
    EXPECT_TRUE(App->UsePostEffects());
}

TEST_F(iFPSTest, FirstFrameEntersTheAutomatAndFollowsTheFlowIntoLoading)
{
    start(0);
    take();
    frameAfter(16);
    // Movie, preloading and the front end are each done at once; the loading state waits for
    // a world that the inert gameplay state never loads.
    GameState* state = App->GetCurrentState();
    ASSERT_NE(state, nullptr);
    EXPECT_NE(dynamic_cast<LoadingState*>(state), nullptr);
    EXPECT_EQ(count("menus.LoadSWF(5147)"), 1);
    EXPECT_EQ(count("menus.LoadSWF(777)"), 1);
    EXPECT_TRUE(App->IsLoading());

    for (int i = 0; i < 5; ++i)
        frameAfter(16);
    EXPECT_EQ(App->GetCurrentState(), state);
    // The front-end movie was asked for once, and the front end was left once.
    EXPECT_EQ(count("menus.LoadSWF(5147)"), 1);
    EXPECT_EQ(count("menus.UnloadSWF"), 1);
}

TEST_F(iFPSTest, StateRecordsAndObjectsFollowTheType)
{
    // One state of every top-level type, and one of an unknown type (no record, no object).
    writeAutomat({topState(9, {}), topState(18, {}, 12), topState(16, {}), topState(21, {}), topState(25, {}),
                  topState(20, {}, 13), topState(7, {}), topState(4, {}, 14), topState(3, {})});
    start(0);
    StateAutomat* automat = App->GetAutomat();
    ASSERT_EQ(automat->GetStateCount(), 9);
    EXPECT_NE(dynamic_cast<Gameplay*>(automat->GetState(0)), nullptr);
    EXPECT_NE(dynamic_cast<MenuState*>(automat->GetState(1)), nullptr);
    EXPECT_NE(dynamic_cast<LoadingState*>(automat->GetState(2)), nullptr);
    EXPECT_NE(dynamic_cast<PreloadingState*>(automat->GetState(3)), nullptr);
    EXPECT_NE(dynamic_cast<WaitConnection*>(automat->GetState(4)), nullptr);
    EXPECT_NE(dynamic_cast<MovieState*>(automat->GetState(5)), nullptr);
    GameState* plain = dynamic_cast<GameState*>(automat->GetState(6));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(GameState));
    EXPECT_NE(dynamic_cast<FlashMenu*>(automat->GetState(7)), nullptr);
    EXPECT_EQ(automat->GetState(8), nullptr);
    // The extra int32 of menu, movie and Flash-menu records.
    EXPECT_EQ(static_cast<GameState*>(automat->GetState(1))->GetExtra(), 12);
    EXPECT_EQ(static_cast<GameState*>(automat->GetState(5))->GetExtra(), 13);
    EXPECT_EQ(static_cast<GameState*>(automat->GetState(7))->GetExtra(), 14);
    EXPECT_EQ(static_cast<GameState*>(automat->GetState(2))->GetExtra(), -1);

    // "Done" by state, before any of them had focus: a menu without a HUD screen, a movie, a
    // front end without a visible menu and any plain state are done; a loading state that is
    // not ready, a preloading state that has not updated and a wait for a match that cannot
    // start are not.
    const int done[] = {1, 1, 0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(App->SA_CheckCondition(*automat->GetState(i), conditionOf(kDone)), done[i]) << i;
}

TEST_F(iFPSTest, ConditionsFollowTheGameplayQuitResult)
{
    start(0);
    StateAutomat* automat = App->GetAutomat();
    const StateAutomat::State& gameplayState = *automat->GetState(4);
    Gameplay* gameplay = Gameplay::s_instance;
    ASSERT_NE(gameplay, nullptr);
    struct Case
    {
        int result;
        bool backToMenu, restart, nextWorld;
    } cases[] = {{-1, false, false, false}, {0, true, false, false}, {1, false, false, true},
                 {2, false, false, true},   {3, false, true, false}, {4, true, false, false}};
    for (const Case& c : cases)
    {
        gameplay->SetQuitResult(c.result);
        EXPECT_EQ(App->SA_CheckCondition(gameplayState, conditionOf(231)), c.backToMenu) << c.result;
        EXPECT_EQ(App->SA_CheckCondition(gameplayState, conditionOf(235)), c.restart) << c.result;
        EXPECT_EQ(App->SA_CheckCondition(gameplayState, conditionOf(8)), c.nextWorld) << c.result;
    }
    // Never true: the auto start, the two unused conditions, the first world (no chapter
    // table), and any condition outside the table.
    for (int n : {242, 121, 97, 229, 5, 100})
        EXPECT_EQ(App->SA_CheckCondition(gameplayState, conditionOf(n)), 0) << n;
    EXPECT_EQ(App->SA_CheckCondition(gameplayState, 12345), 0);
    // Any other state (gameplay here) is always done.
    EXPECT_EQ(App->SA_CheckCondition(gameplayState, conditionOf(kDone)), 1);
}

TEST_F(iFPSTest, AMenuStateWithoutHudListIsDoneAtOnce)
{
    writeAutomat({topState(18, {AutomatTransition({conditionOf(kDone)}, 1)}, -1), topState(7, {})});
    start(0);
    frameAfter(16);
    GameState* state = App->GetCurrentState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(typeid(*state), typeid(GameState));
    // An empty stack is condition 217 only for a menu state that has a HUD screen engine.
    EXPECT_EQ(App->SA_CheckCondition(*App->GetAutomat()->GetState(0), conditionOf(217)), 0);
}

TEST_F(iFPSTest, AMenuStateWithAHudListShowsItUntilTheStackEmpties)
{
    constexpr int kList = 60;
    HudControlRecord root;
    root.name = "menu_root";
    writeBytes(Folder / "data/hud/menu.hud", buildHudList(root));
    writeAutomat({topState(18, {AutomatTransition({conditionOf(kDone)}, 1)}, kList), topState(7, {})},
                 {{kList, "data/hud/menu.hud"}});
    start(0);
    frameAfter(16);
    auto* menu = dynamic_cast<MenuState*>(App->GetCurrentState());
    ASSERT_NE(menu, nullptr) << "the menu state keeps the focus while its screen shows";
    ASSERT_NE(menu->GetHUDEngine(), nullptr);
    ASSERT_NE(menu->GetHUDEngine()->GetRoot(), nullptr) << "the list was pushed";
    EXPECT_EQ(menu->GetHUDEngine()->GetRoot()->GetName(), std::string("menu_root"));
    EXPECT_FALSE(menu->IsDone());
    EXPECT_EQ(App->SA_CheckCondition(*menu, conditionOf(217)), 0);
    frameAfter(16);
    EXPECT_EQ(App->GetCurrentState(), menu);

    // The screen closes: the stack is empty and the automat moves on (the transition found in
    // one frame is taken at the start of the next).
    menu->GetHUDEngine()->Pop();
    EXPECT_TRUE(menu->IsDone());
    EXPECT_EQ(App->SA_CheckCondition(*menu, conditionOf(217)), 1);
    frameAfter(16);
    frameAfter(16);
    EXPECT_NE(dynamic_cast<MenuState*>(App->GetCurrentState()), menu);
}

TEST_F(iFPSTest, ClearColourAndDrawingComeFromTheCurrentState)
{
    writeAutomat({topState(21, {AutomatTransition({conditionOf(235)}, 1)}),
                  topState(20, {AutomatTransition({conditionOf(235)}, 2)}, 55), topState(4, {}, kFrontEndSwf)});
    start(0);
    korin::video::SColor color(0x12345678);
    EXPECT_FALSE(App->GetClearColor(color));
    frameAfter(16);
    ASSERT_TRUE(App->GetClearColor(color));
    EXPECT_EQ(color.color, 0xFFFFFFFFu);

    // The movie state's black and the front end's transparent black.
    ASSERT_TRUE(static_cast<GameState*>(App->GetAutomat()->GetState(1))->GetClearColor(color));
    EXPECT_EQ(color.color, 0xFF000000u);
    ASSERT_TRUE(static_cast<GameState*>(App->GetAutomat()->GetState(2))->GetClearColor(color));
    EXPECT_EQ(color.color, 0x00000000u);
    EXPECT_TRUE(App->ShouldRender());
}

TEST_F(iFPSTest, QuitDeletesTheOnlineManager)
{
    start(0);
    App->Quit();
    EXPECT_EQ(MerlinManager::Singleton, nullptr);
}

} // namespace
} // namespace test
} // namespace tarn

// The gameplay state over the writer-made level on the null driver: the load in eighteen calls,
// what is shown once the world starts (nothing for its first three updates; a white clear once,
// then the fog colour, none in a level without fog) and the briefing sound of the load.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "src/libs/reel/src/as_value.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelFolderWriter.h"

namespace tarn {
namespace test {
namespace {

// Records the plays, loads and stops of the sound manager.
class SoundLog : public SoundManager
{
public:
    SoundLog() { SoundManager::s_instance = this; }
    ~SoundLog() override { SoundManager::s_instance = nullptr; }
    int PlayEx(int id, const korin::core::vector3d<float>*, bool, float gain, float, int, bool, void*, int last) override
    {
        Calls.push_back("play " + std::to_string(id) + " gain " + std::to_string(gain) + " last " + std::to_string(last));
        return 1;
    }
    void LoadSound(int id) override { Calls.push_back("load " + std::to_string(id)); }
    void Stop(int id, int) override { Calls.push_back("stop " + std::to_string(id)); }
    std::vector<std::string> Calls;
};

// A world whose flags the test sets.
class FlagWorld : public World
{
public:
    void setFlags(int flags) { m_worldFlags = flags; }
};

// A menu the test shows and hides.
class ShownMenu : public MenuBase
{
public:
    explicit ShownMenu(const char* name) : MenuBase(name) {}
    void Show() override
    {
        Visible = true;
        ++Shows;
    }
    void Hide() override { Visible = false; }
    bool IsVisible() const override { return Visible; }
    bool Visible = false;
    int Shows = 0;
};

// The loading and intro menus without a movie: the texts set on them and the menus pushed.
class ScreenMenus : public MenuManager
{
public:
    void LoadSWF(int) override {}
    void Update(int) override {}
    void ProcessLocalization() override {}
    void SetGlobalVariable(const char*, const reel::as_value&) override {}
    MenuBase* GetMenuByName(const char* name) override
    {
        const std::string n = name;
        return n == "menu_LOADING" ? &Loading : n == "menu_MissionStart" ? &Intro : n == "menu_checkpoint" ? &Checkpoint : nullptr;
    }
    void PushMenu(MenuBase* menu) override { Pushed.push_back(menu ? menu->name : "null"); }
    void SetText(const char* name, const char* text, reel::character*, bool) override
    {
        Texts.push_back(std::string(name) + "=" + text);
    }
    ShownMenu Loading{"menu_LOADING"};
    ShownMenu Intro{"menu_MissionStart"};
    ShownMenu Checkpoint{"menu_checkpoint"};
    std::vector<std::string> Pushed;
    std::vector<std::string> Texts;
};

class LevelGameplay : public Gameplay
{
public:
    World* CreateWorld() override { return new FlagWorld(); }
    void setIntroPending() { SetIntroPending(true); }
    // The chapter table of the resource index, as the automat's state reads it.
    bool loadChapters() { return m_chapters.Load(); }
};

class GameplayLevelTest : public DataFolderTest
{
protected:
    void TearDown() override
    {
        Play.reset();
        SceneAnimationSet::ClearAnimationSets();
        SceneObject::DiscardGlowMaterial();
        DataFolderTest::TearDown();
    }

    void start(LevelFolder level)
    {
        Level = std::move(level);
        ASSERT_TRUE(Level.write(Folder.path()));
        FileManager::Init();
        // The level's constants, and the HUD's: every other constant of the first 64 of a group
        // its own index.
        ConstantsWriter constants;
        for (int group = 0; group < 100; ++group)
            for (int index = 0; index < 64; ++index)
                constants.set(group, index, index);
        for (int n = 64; n <= 600; ++n)
            constants.set(83, n, n);
        // The constants the level's objects and the code agree on.
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        const std::pair<std::pair<int, int>, int> values[] = {
            {{4, 0}, 100},       {{6, 50}, 40},       {{72, 1}, 1},      {{72, 2}, 2},      {{19, 12}, 1 << 12},
            {{19, 20}, 1 << 20}, {{19, 22}, 1 << 22}, {{20, 3}, 1 << 3}, {{62, 1}, 1000},   {{38, 789}, 789},
            {{38, 790}, 790},    {{38, 891}, 891},    {{3, 0}, static_cast<int>(0xFFFFF0C0u)}, {{3, 1}, 0x00FFF0C0}};
        for (const auto& value : values)
            constants.set(value.first.first, value.first.second, value.second);
        // Metatypes the level objects ask for by constant, none of the level's.
        for (const int metatype : {206, 855, 899})
            constants.set(38, metatype, metatype);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        App->takeDevice(new WorldDevice());
        Play = std::make_unique<LevelGameplay>();
        ASSERT_TRUE(Play->loadChapters());
        Play->SetWorldToLoad(Level.worldId, false);
    }

    // The load counters after each call, and whether the call reported done.
    std::vector<std::pair<std::pair<int, int>, bool>> load()
    {
        std::vector<std::pair<std::pair<int, int>, bool>> calls;
        testing::internal::CaptureStdout();
        for (int i = 0; i < 25; ++i)
        {
            bool done = false;
            Play->LoadWorld(done);
            calls.push_back({{iLoadingCounter, iInitworldCounter}, done});
            if (done)
                break;
        }
        testing::internal::GetCapturedStdout();
        return calls;
    }

    LevelFolder Level;
    std::unique_ptr<LevelGameplay> Play;
};

TEST_F(GameplayLevelTest, EighteenCallsLoadTheLevelAndOnlyTheLastIsDone)
{
    start(levelFolder());
    const auto calls = load();
    ASSERT_EQ(calls.size(), 18u);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i)
        EXPECT_FALSE(calls[i].second) << "call " << i;
    EXPECT_TRUE(calls.back().second);
    EXPECT_EQ(calls[0].first, (std::pair{1, 0}));
    EXPECT_EQ(calls[1].first, (std::pair{2, 0}));
    EXPECT_EQ(calls[16].first, (std::pair{3, 15}));
    ASSERT_NE(Play->GetWorld(), nullptr);
    EXPECT_GT(Play->GetWorld()->GetSceneManager()->GetNumRooms(), 0);
    ASSERT_NE(Play->GetHud(), nullptr);
    EXPECT_NE(Play->GetObjectiveEngine(), nullptr);
    EXPECT_EQ(Play->GetLoadingDescriptor(), nullptr) << "the descriptor is let go at the end";
    EXPECT_EQ(Play->GetSceneManager(), Play->GetWorld()->GetSceneManager());

    // A level change keeps the HUD; the next level's objective list replaces the last one's,
    // even when it is empty.
    ASSERT_TRUE(Level.descriptor.missionObjectives.empty());
    int stale[] = {5, 6};
    int staleCount = 2;
    Play->GetHud()->SetMissionObjectives(stale, staleCount);
    Play->SetQuitResult(Gameplay::k_quitNextWorld);
    Play->UnloadWorld();
    ASSERT_NE(Play->GetHud(), nullptr);
    ASSERT_EQ(load().size(), 18u);
    EXPECT_TRUE(Play->GetHud()->GetMissionObjectiveList().empty());

    // Unloaded back to the menus: nothing of the level remains.
    Play->SetQuitResult(Gameplay::k_quitToMenu);
    Play->UnloadWorld();
    EXPECT_EQ(Play->GetWorld(), nullptr);
    EXPECT_EQ(Play->GetHud(), nullptr);
    EXPECT_EQ(Play->GetSceneManager(), nullptr);
}

TEST_F(GameplayLevelTest, NothingIsShownBeforeTheFourthUpdateAndTheFirstClearIsWhite)
{
    start(levelFolder());
    load();
    World* world = Play->GetWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(Play->ShouldRender()) << "not started yet";
    Play->FocusGain();
    ASSERT_TRUE(world->IsStarted());
    for (int update = 0; update < 3; ++update)
    {
        EXPECT_FALSE(Play->ShouldRender()) << "after " << update << " updates";
        world->Update(33);
    }
    EXPECT_FALSE(Play->ShouldRender()) << "after 3 updates";
    world->Update(33);
    EXPECT_TRUE(Play->ShouldRender());

    korin::video::SColor colour(0, 0, 0, 0);
    ASSERT_TRUE(Play->GetClearColor(colour));
    EXPECT_EQ(colour, korin::video::SColor(255, 255, 255, 255));
    // Then the fog colour the room lighting gave the driver.
    korin::video::IVideoDriver* driver = App->GetDevice()->getVideoDriver();
    korin::video::SColor fog;
    ASSERT_TRUE(driver->getGlobalMaterialParameterManager()->getParameter(driver->getFogGlobalParameterId(0), 0, fog));
    colour = korin::video::SColor(1, 2, 3, 4);
    ASSERT_TRUE(Play->GetClearColor(colour));
    EXPECT_EQ(colour, fog);
    // A level without fog is not cleared.
    static_cast<FlagWorld*>(world)->setFlags(GetConstant(72, 2));
    EXPECT_FALSE(Play->GetClearColor(colour));
    // A new focus clears white once again.
    Play->FocusGain();
    ASSERT_TRUE(Play->GetClearColor(colour));
    EXPECT_EQ(colour, korin::video::SColor(255, 255, 255, 255));
    EXPECT_FALSE(Play->GetClearColor(colour));
}

TEST_F(GameplayLevelTest, TheBriefingSoundPlaysOncePerLoad)
{
    LevelFolder level = levelFolder();
    level.descriptor.briefingSound = 4242;
    level.rewriteDescriptor();
    SoundLog sound;
    start(std::move(level));
    // Outside a load nothing plays.
    Play->StartBriefingSound();
    EXPECT_TRUE(sound.Calls.empty());
    bool done = false;
    testing::internal::CaptureStdout();
    Play->LoadWorld(done);
    testing::internal::GetCapturedStdout();
    sound.Calls.clear();
    Play->StartBriefingSound();
    Play->StartBriefingSound();
    EXPECT_EQ(sound.Calls, (std::vector<std::string>{"load 4242", "play 4242 gain 1.000000 last 8"}));
    load();
    sound.Calls.clear();
    Play->StartBriefingSound();
    EXPECT_TRUE(sound.Calls.empty());
    // Entering the level stops it.
    Play->FocusGain();
    EXPECT_NE(std::find(sound.Calls.begin(), sound.Calls.end(), "stop 4242"), sound.Calls.end());
}

TEST_F(GameplayLevelTest, TheLoadFillsTheLoadingAndIntroMenusAndTheIntroShowsForItsDuration)
{
    LevelFolder level = levelFolder();
    level.descriptor.titleText = 11;
    level.descriptor.objectivesText = 12;
    level.descriptor.situationText = 13;
    level.descriptor.engagementText = 14;
    level.descriptor.introTitleText = 15;
    level.descriptor.introPositionText = 16;
    level.descriptor.introCharacterText = 17;
    level.descriptor.introTimeText = -1;
    level.descriptor.introDuration = 1500;
    level.rewriteDescriptor();
    ScreenMenus menus;
    start(std::move(level));
    bool done = false;
    testing::internal::CaptureStdout();
    Play->LoadWorld(done);
    testing::internal::GetCapturedStdout();
    // Without a string table every text is empty; the fields are those of the two menus.
    const std::vector<std::string> expected = {
        "txtTitle.lbl=",          "txtPosition.lbl=",      "txtPerso.lbl=",         "txtTime.lbl=",
        "briefing_title=",        "lbltxt_objectives=",    "lbltxt_situation=",     "lbltxt_engagement=",
        "btn_loading.lbl="};
    EXPECT_EQ(menus.Texts, expected);
    EXPECT_EQ(menus.Pushed, std::vector<std::string>{"menu_LOADING"});
    load();

    // The intro: shown by the first frame, timed from then on, hidden after its 1.5 s.
    Play->setIntroPending();
    Play->Update(33);
    EXPECT_TRUE(Play->IsShowingIntroScreen());
    for (int elapsed = 0; elapsed + 100 < 1500; elapsed += 100)
    {
        Play->Update(100);
        EXPECT_TRUE(Play->IsShowingIntroScreen()) << elapsed;
    }
    Play->Update(100);
    EXPECT_FALSE(Play->IsShowingIntroScreen());
    EXPECT_FALSE(Play->IsIntroPending());
    EXPECT_EQ(menus.Intro.Shows, 1);

    // A section change keeps the HUD and shows the checkpoint screen instead.
    const Hud* hud = Play->GetHud();
    Play->SetQuitResult(Gameplay::k_quitNextSection);
    Play->UnloadWorld();
    EXPECT_EQ(Play->GetHud(), hud);
    menus.Pushed.clear();
    testing::internal::CaptureStdout();
    Play->LoadWorld(done);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(menus.Pushed, std::vector<std::string>{"menu_checkpoint"});
    EXPECT_EQ(Play->GetHud(), hud);
}

} // namespace
} // namespace test
} // namespace tarn

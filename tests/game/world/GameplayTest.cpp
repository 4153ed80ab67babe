// The gameplay state's flow without a level: moving through the chapter table, the world
// selection, the cut-scene skip, the multiplayer checks (online time-out, bomb beeps, the
// defuse scored from the HUD's bar, the match world of a peer) and what the unload keeps of the
// HUD.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/GameSettings.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/ui/ProgressBar.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/WorldWriter.h"

using namespace tarn::test;

namespace
{

// The constants the state reads: every group's first 64 its own index, and the timings of the
// multiplayer checks.
constexpr int k_beepLongest = 900;   // 44/6
constexpr int k_beepShortest = 150;  // 44/9
constexpr int k_beepFrom = 10000;    // 44/15

std::string gameplayConstants()
{
    ConstantsWriter c;
    for (int group = 0; group < 100; ++group)
        for (int index = 0; index < 64; ++index)
            c.set(group, index, index);
    for (int n = 64; n <= 600; ++n)
        c.set(83, n, n);
    // The match's teams are 0 and 1.
    c.set(66, 1, 0);
    c.set(66, 2, 1);
    c.set(44, 6, k_beepLongest);
    c.set(44, 9, k_beepShortest);
    c.set(44, 15, k_beepFrom);
    c.set(44, 16, 30000);
    c.set(44, 17, 3000);
    c.set(72, 2, 1 << 2);
    return c.finish();
}

class TestApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
    void setComms(Comms* comms)
    {
        delete m_comms;
        m_comms = comms;
    }
};

// A link whose connection type the test sets (2: online).
class TestComms : public Comms
{
public:
    explicit TestComms(int type, bool host)
    {
        m_connectionType = type;
        m_isHost = host;
        m_alreadyConnected = host;
    }
};

// A world whose frame only records its step lengths; its skip flag clears after `SkipSteps`
// steps (never when negative).
class StepWorld : public World
{
public:
    int Update(int dt) override
    {
        Steps.push_back(dt);
        if (SkipSteps >= 0 && static_cast<int>(Steps.size()) >= SkipSteps)
            SetSkipping(false);
        return static_cast<int>(Steps.size()) - 1;
    }
    void setMultiplayer(bool multiplayer) { m_multiplayer = multiplayer; }
    std::vector<int> Steps;
    int SkipSteps = -1;
};

// A menu stack holding one menu, which finds the message box and records what is pushed.
class StackedMenus : public MenuManager
{
public:
    int GetMenuStackCount() const override { return 1; }
    MenuBase* GetMenuByName(const char* name) override { return std::string(name) == "menu_messageBox" ? &Box : nullptr; }
    void PushMenu(MenuBase* menu) override { Pushed.push_back(menu ? menu->name : "null"); }
    void SetText(const char* name, const char*, reel::character*, bool) override { Texts.push_back(name); }
    MenuBase Box{"menu_messageBox"};
    std::vector<std::string> Pushed;
    std::vector<std::string> Texts;
};

// A scene manager that only counts its frame draws.
class CountingScene : public CustomSceneManager
{
public:
    CountingScene() : CustomSceneManager(nullptr, nullptr, nullptr, nullptr) {}
    void drawAll(korin::scene::ISceneNode*) override { ++Draws; }
    int Draws = 0;
};

class TestGameplay : public Gameplay
{
public:
    CustomSceneManager* GetSceneManager() const override { return Scene; }
    CustomSceneManager* Scene = nullptr;
    void setChapters(const std::vector<std::vector<std::int32_t>>& chapters)
    {
        ChapterTableRecord record;
        record.chapters = chapters;
        Bytes = record.finish();
        BufferStream buffer(0, static_cast<int>(Bytes.size()), Bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        ASSERT_TRUE(m_chapters.Read(stream));
    }
    StepWorld& giveWorld()
    {
        delete m_world;
        StepWorld* world = new StepWorld();
        m_world = world;
        return *world;
    }
    void giveHud() { m_hud = new Hud(); }
    void giveSynchronizer(WorldSynchronizer* synchronizer = new WorldSynchronizer()) { m_synchronizer = synchronizer; }
    bool defuseBar(float& percent) const { return GetDefuseBar(percent); }
    bool bombTimerBar(int& total, int& elapsed) const { return GetBombTimerBar(total, elapsed); }
    std::string Bytes;
};

class GameplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        ASSERT_NE(getcwd(SavedCwd, sizeof(SavedCwd)), nullptr);
        ASSERT_EQ(chdir(Folder.path().c_str()), 0);
        std::filesystem::create_directories(Folder / "data");
        SavedAppPath = m_gAppPath;
        AppPath = Folder.path();
        m_gAppPath = AppPath.data();
        const std::string constants = gameplayConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        App = new TestApplication();
        GameSettings::GetInstance()->Multiplayer().SetWorldId(-1);
    }
    void TearDown() override
    {
        delete App;
        App = nullptr;
        FreeConstants();
        m_gAppPath = SavedAppPath;
        EXPECT_EQ(chdir(SavedCwd), 0);
    }

    TempFolder Folder{"tarn_gameplay"};
    char SavedCwd[4096] = {};
    char* SavedAppPath = nullptr;
    std::string AppPath;
    TestApplication* App = nullptr;
};

TEST_F(GameplayTest, ChangeWorldMovesThroughTheChapterTable)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<std::int32_t>> chapters;
        int current;
        int worldId;
        int quitResult;
        int worldAfter;
        bool continued;
    };
    const std::vector<Case> cases = {
        {"next section of the chapter", {{10, 11}, {20}}, 10, 0, Gameplay::k_quitNextSection, 11, true},
        {"first world of the next chapter", {{10, 11}, {20}}, 11, 0, Gameplay::k_quitNextWorld, 20, false},
        {"past the last world", {{10, 11}, {20}}, 20, 0, Gameplay::k_quitLastWorld, 20, false},
        {"a world outside the table", {{10, 11}, {20}}, 99, 0, Gameplay::k_quitLastWorld, 99, false},
        {"a zero id next", {{10, 0}}, 10, 0, Gameplay::k_quitLastWorld, 10, false},
        {"a given world", {{10, 11}, {20}}, 10, 20, Gameplay::k_quitNextWorld, 20, false},
    };
    for (const Case& c : cases)
    {
        TestGameplay play;
        play.setChapters(c.chapters);
        play.SetWorldToLoad(c.current, false);
        play.ChangeWorld(c.worldId, false);
        EXPECT_EQ(play.GetQuitResult(), c.quitResult) << c.name;
        EXPECT_EQ(play.GetWorldToLoad(), c.worldAfter) << c.name;
        EXPECT_EQ(play.IsContinueFromCheckpoint(), c.continued) << c.name;
    }
    // A new section becomes the saved campaign context.
    TestGameplay play;
    play.setChapters({{10, 11}, {20}});
    play.SetWorldToLoad(10, false);
    play.ChangeWorld(0, false);
    EXPECT_EQ(GameSettings::GetInstance()->GetSavedChapter(), 0);
    EXPECT_EQ(GameSettings::GetInstance()->GetSavedChapterData(), 1);
}

TEST_F(GameplayTest, WorldsAreSelectedOnlyInsideTheChapterTable)
{
    TestGameplay play;
    play.setChapters({{10, 11}, {20}});
    EXPECT_EQ(play.GetLevelCount(), 2);
    int chapter = 0, position = 0;
    play.GetIndexesForWorld(20, chapter, position);
    EXPECT_EQ(chapter, 1);
    EXPECT_EQ(position, 0);
    play.GetIndexesForWorld(12, chapter, position);
    EXPECT_EQ(chapter, -1);
    EXPECT_EQ(position, -1);

    play.SetWorldToLoadWithChapterSection(0, 1, true);
    EXPECT_EQ(play.GetWorldToLoad(), 11);
    EXPECT_TRUE(play.IsContinueFromCheckpoint());
    for (auto [c, s] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 2}, std::pair{1, -1}, std::pair{INT_MAX, 0}})
    {
        play.SetWorldToLoadWithChapterSection(c, s, false);
        EXPECT_EQ(play.GetWorldToLoad(), 11) << c << "," << s;
    }
    // A restart reloads the chapter's first world.
    play.RestartWorld();
    EXPECT_EQ(play.GetQuitResult(), Gameplay::k_quitRestart);
    EXPECT_EQ(play.GetWorldToLoad(), 10);
    EXPECT_FALSE(play.IsContinueFromCheckpoint());
}

TEST_F(GameplayTest, APausedLevelIsDrawnOnlyWhileTheHudIsLaidOut)
{
    TestGameplay play;
    play.giveWorld();
    play.giveHud();
    boost::intrusive_ptr<CountingScene> scene(new CountingScene(), false);
    play.Scene = scene.get();
    play.Draw3D();
    EXPECT_EQ(scene->Draws, 1);
    play.SetPaused(true);
    play.Draw3D();
    EXPECT_EQ(scene->Draws, 1) << "paused: nothing is drawn";
    play.GetHud()->SetCustomizingInterface(true);
    play.Draw3D();
    EXPECT_EQ(scene->Draws, 2) << "paused while the HUD's layout is customised";
    play.Scene = nullptr;
}

TEST_F(GameplayTest, AConfirmedLoadoutIsMarkedOnTheHud)
{
    TestGameplay play;
    play.SetWeaponSelectionCompleted(true) /* no HUD yet: only the flag */;
    play.giveHud();
    play.SetWeaponSelectionCompleted(false);
    EXPECT_FALSE(play.GetHud()->IsWeaponSelectionDone());
    play.SetWeaponSelectionCompleted(true);
    EXPECT_TRUE(play.GetHud()->IsWeaponSelectionDone());
    play.SetWeaponSelectionCompleted(false);
    EXPECT_TRUE(play.GetHud()->IsWeaponSelectionDone()) << "only a confirmation touches the HUD";
}

TEST_F(GameplayTest, AWorldNamedByAnUnknownNameIsNoWorld)
{
    TestGameplay play;
    play.SetWorldToLoad(10, false);
    play.SetWorldToLoad("no_such_world", true);
    EXPECT_EQ(play.GetWorldToLoad(), -1);
    EXPECT_TRUE(play.IsContinueFromCheckpoint());
}

TEST_F(GameplayTest, ASkippedCutSceneRunsWholeStepsWithinOneFrame)
{
    TestGameplay play;
    StepWorld& world = play.giveWorld();
    play.Update(40);
    EXPECT_EQ(world.Steps, std::vector<int>{40});

    world.Steps.clear();
    world.SkipSteps = 5;
    world.SetSkipping(true);
    play.Update(40);
    EXPECT_EQ(Gameplay::k_skipDT, 533);
    EXPECT_EQ(world.Steps, std::vector<int>(5, 533));
    EXPECT_FALSE(world.IsSkipping());

    // A skip that never ends takes ten minutes of world time per frame and goes on next frame,
    // quietly: nothing is wrong.
    world.Steps.clear();
    world.SkipSteps = -1;
    world.SetSkipping(true);
    testing::internal::CaptureStdout();
    play.Update(40);
    EXPECT_EQ(world.Steps.size(), static_cast<std::size_t>(Gameplay::k_maxSkipStepsPerFrame));
    play.Update(40);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(world.Steps.size(), static_cast<std::size_t>(2 * Gameplay::k_maxSkipStepsPerFrame));

    // Paused, a single-player world does not step.
    world.Steps.clear();
    world.SetSkipping(false);
    play.SetPaused(true);
    play.Update(40);
    EXPECT_TRUE(world.Steps.empty());
}

TEST_F(GameplayTest, AnOnlineMenuOpenTooLongRaisesTheTimeOutBoxOnce)
{
    App->setComms(new TestComms(2, true));
    StackedMenus menus;
    TestGameplay play;
    play.giveWorld().setMultiplayer(true);
    play.giveSynchronizer();
    play.m_weaponSelectionMarker = 0;
    for (int i = 0; i < 3; ++i)
        play.Update(5000);
    EXPECT_FALSE(play.IsErrorShown()) << "15 s is not yet too long";
    EXPECT_TRUE(menus.Pushed.empty());
    play.Update(100);
    EXPECT_TRUE(play.IsErrorShown());
    EXPECT_EQ(menus.Pushed, std::vector<std::string>{"menu_messageBox"});
    EXPECT_EQ(menus.Texts, std::vector<std::string>{"lbl_message.lbl"});
    EXPECT_EQ(play.m_weaponSelectionMarker, -1);
    play.m_weaponSelectionMarker = 0;
    for (int i = 0; i < 5; ++i)
        play.Update(5000);
    EXPECT_EQ(menus.Pushed.size(), 1u) << "the box is not pushed twice";

    // Not in an online match: no time-out.
    TestGameplay local;
    App->setComms(new TestComms(0, true));
    local.giveWorld().setMultiplayer(true);
    local.giveSynchronizer();
    local.m_weaponSelectionMarker = 0;
    for (int i = 0; i < 5; ++i)
        local.Update(5000);
    EXPECT_FALSE(local.IsErrorShown());
}

// A leaderboard that keeps the requests it would send.
class RecordingLeaderboard : public BrimfallLeaderboard
{
public:
    int SendByGet(const char* request) override
    {
        Requests.push_back(request ? request : "");
        return 1;
    }
    // The ranking requests among them.
    int rankings() const
    {
        int n = 0;
        for (const std::string& r : Requests)
            n += r.rfind("g|112|", 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> Requests;
};

class RecordingOnlineManager : public MerlinManager
{
protected:
    BrimfallLeaderboard* CreateLeaderboard() override { return new RecordingLeaderboard(); }
};

// A match that ends when the test says, whose score upload goes to the online leaderboard.
class EndingSynchronizer : public WorldSynchronizer
{
public:
    bool IsMatchFinished() override { return Finished; }
    bool IsMatchCompleted() const override { return false; }
    void SendMatchState(int) override {}
    void SendConfirmScore() override {}
    bool SendOnlineScore(bool, bool) override
    {
        BrimfallLeaderboard::Entry entry;
        MerlinManager::Singleton->GetBrimfallLeaderboard()->customSendScore(1, entry);
        return true;
    }
    bool Finished = false;
};

// A match over a link of the given type, with an online manager whose leaderboard records its
// requests and a synchroniser that the test ends.
struct EndingMatch
{
    EndingMatch(TestApplication& app, int connectionType)
    {
        app.setComms(new TestComms(connectionType, true));
        Online->MakeSureConfigIsLoaded();
        Play.giveWorld().setMultiplayer(true);
        Play.giveSynchronizer(Sync);
    }
    RecordingLeaderboard& board() const { return static_cast<RecordingLeaderboard&>(*Online->GetBrimfallLeaderboard()); }
    std::unique_ptr<RecordingOnlineManager> Online = std::make_unique<RecordingOnlineManager>();
    TestGameplay Play;
    // The state deletes it with its world.
    EndingSynchronizer* Sync = new EndingSynchronizer();
};

TEST_F(GameplayTest, AnOnlineMatchEndAsksForTheRankingOnceItsScoreHasLeft)
{
    {
        EndingMatch online(*App, 2);
        RecordingLeaderboard& board = online.board();
        online.Play.Update(16);
        ASSERT_TRUE(board.IsScorePending()) << "the running match uploads its score";
        EXPECT_EQ(board.rankings(), 0);

        online.Sync->Finished = true;
        online.Play.Update(16);
        EXPECT_EQ(online.Online->GetOnlineSubState(), MerlinManager::SUBSTATE_NONE);
        // The final score is in flight: asking for the ranking now would give it up.
        EXPECT_TRUE(board.IsScorePending());
        EXPECT_TRUE(online.Play.IsRankRequestPending());
        EXPECT_EQ(board.rankings(), 0);
        online.Play.Update(16);
        EXPECT_EQ(board.rankings(), 0);

        // The score's answer lets the ranking request go, once, with no sub-leaderboard and no
        // count.
        kestrel_test::Feed(board, "g|101|r|s|");
        EXPECT_FALSE(board.IsScorePending());
        online.Play.Update(16);
        EXPECT_FALSE(online.Play.IsRankRequestPending());
        ASSERT_EQ(board.rankings(), 1);
        EXPECT_NE(board.Requests.back().find("|p|0|"), std::string::npos) << board.Requests.back();
        EXPECT_EQ(board.Requests.back().find("sl|"), std::string::npos) << board.Requests.back();
        for (int i = 0; i < 3; ++i)
            online.Play.Update(1000);
        EXPECT_EQ(board.rankings(), 1);
    }

    // A local match asks for no ranking.
    EndingMatch local(*App, 0);
    local.Sync->Finished = true;
    local.Play.Update(16);
    local.Play.Update(16);
    EXPECT_FALSE(local.Play.IsRankRequestPending());
    EXPECT_EQ(local.board().rankings(), 0);
}

TEST_F(GameplayTest, TheBombBeepQuickensWithinItsBounds)
{
    EXPECT_EQ(Gameplay::BombBeepInterval(k_beepFrom), k_beepLongest);
    int previous = INT_MAX;
    for (int remaining = k_beepFrom; remaining >= -2000; remaining -= 250)
    {
        const int interval = Gameplay::BombBeepInterval(remaining);
        EXPECT_GE(interval, k_beepShortest) << remaining;
        EXPECT_LE(interval, k_beepLongest) << remaining;
        EXPECT_LE(interval, previous) << remaining;
        previous = interval;
    }
    EXPECT_EQ(Gameplay::BombBeepInterval(0), k_beepShortest);
    EXPECT_EQ(Gameplay::BombBeepInterval(INT_MIN / 2), k_beepShortest);
}

TEST_F(GameplayTest, OnTheHostAFullDefuseBarScoresTheDefuseOnce)
{
    GameSettings::GetInstance()->Multiplayer().SetMatchType(WorldSynchronizer::MATCH_DEFUSE_THE_BOMB);
    const struct
    {
        const char* name;
        bool host;
        unsigned done; // ms of the bar's 1000 already run
        bool running;
        int firstTeamScore;
    } cases[] = {
        {"a full bar on the host", true, 1000, true, 1},
        {"a bar half full", true, 500, true, 0},
        {"a stopped bar", true, 1000, false, 0},
        {"a full bar on a client", false, 1000, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        App->setComms(new TestComms(0, c.host));
        TestGameplay play;
        play.giveWorld().setMultiplayer(true);
        play.giveHud();
        play.giveSynchronizer();
        Hud& hud = *play.GetHud();
        for (int which : {Hud::k_topBar, Hud::k_bottomBar})
            hud.m_progressBars[which] = new ProgressBar(nullptr, nullptr, nullptr);
        ProgressBar& defuse = *hud.m_progressBars[Hud::k_bottomBar];
        defuse.Start(1000, c.done, false);
        if (!c.running)
            defuse.Stop();
        float percent = -1.f;
        EXPECT_EQ(play.defuseBar(percent), c.running);
        play.Update(16);
        play.Update(16);
        // The first team (66/1) defends the bomb site.
        const int firstTeamScore = play.GetWorldSynchronizer()->GetTeamScore(GetConstant(66, 1));
        EXPECT_EQ(firstTeamScore, c.firstTeamScore);
        if (c.firstTeamScore > 0)
            EXPECT_FALSE(defuse.running) << "the scored defuse stops its bar";
    }
    GameSettings::GetInstance()->Multiplayer().SetMatchType(0);
}

TEST_F(GameplayTest, TheBombTimerBarIsTheHudsRunningTopBar)
{
    TestGameplay play;
    int total = -1, elapsed = -1;
    EXPECT_FALSE(play.bombTimerBar(total, elapsed)) << "no HUD";
    play.giveHud();
    EXPECT_FALSE(play.bombTimerBar(total, elapsed)) << "no bar";
    ProgressBar* clock = new ProgressBar(nullptr, nullptr, nullptr);
    play.GetHud()->m_progressBars[Hud::k_topBar] = clock;
    EXPECT_FALSE(play.bombTimerBar(total, elapsed)) << "a bar that does not run";
    clock->Start(300000, 120000, true);
    ASSERT_TRUE(play.bombTimerBar(total, elapsed));
    EXPECT_EQ(total, 300000);
    EXPECT_EQ(elapsed, 120000);
}

TEST_F(GameplayTest, AMultiplayerPeerLoadsTheMatchWorld)
{
    App->setComms(new TestComms(0, true));
    TestGameplay play;
    play.SetWorldToLoad(44, true);
    // The host's selection became the match world; the match settings now name another.
    EXPECT_EQ(GameSettings::GetInstance()->Multiplayer().GetWorldId(), 44);
    GameSettings::GetInstance()->Multiplayer().SetWorldId(77);
    bool done = true;
    play.LoadWorld(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(play.GetWorldToLoad(), 77);
    EXPECT_FALSE(play.IsContinueFromCheckpoint());
    play.UnloadWorld();
}

TEST_F(GameplayTest, TheUnloadKeepsTheHudOnlyForALevelChange)
{
    const struct
    {
        int quitResult;
        bool kept;
    } cases[] = {{Gameplay::k_quitNone, false},        {Gameplay::k_quitToMenu, false},
                 {Gameplay::k_quitNextWorld, true},    {Gameplay::k_quitNextSection, true},
                 {Gameplay::k_quitRestart, true},      {Gameplay::k_quitLastWorld, false}};
    for (const auto& c : cases)
    {
        TestGameplay play;
        play.giveHud();
        play.giveWorld();
        play.SetQuitResult(c.quitResult);
        play.UnloadWorld();
        EXPECT_EQ(play.GetWorld(), nullptr) << c.quitResult;
        EXPECT_EQ(play.GetHud() != nullptr, c.kept) << c.quitResult;
        EXPECT_EQ(iLoadingCounter, 0);
        EXPECT_EQ(iInitworldCounter, 0);
    }
}

} // namespace

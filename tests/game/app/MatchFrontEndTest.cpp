// The local match as a newcomer meets it, in this process on the sample folder that tools/mkapp
// writes: the local match page from the play page, its search and its way back, a host's match
// from its first HOST, and in the match the pause menu's SUICIDE and the score bars; the host's
// RESTART in the middle of its match, a sudden death's banner, an ended match's results
// with their NEXT MATCH and a bomb round's results with its teams' names; then, with
// a host of its own in another tarn process, the page's list of the servers its search finds and
// the join of the one listed. (One run of the game per process: one test per shard.)

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FlashMenu.h"
#include "game/app/StringMgr.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/HostProcess.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/game/app/Picture.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tests/support/MatchLog.h"
#include "tests/support/NetworkNamespace.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleMatchWriter.h"

namespace tarn
{
namespace test
{
namespace
{

constexpr const char* kLocalMatchPage = "menu_multiplayerlocal";

// The centre of a front-end page's button.
std::pair<int, int> centreOf(const InGameButtonPlace& place)
{
    return {place.left + place.width / 2, place.top + place.height / 2};
}
std::pair<int, int> frontEndButton(const char* page, const char* button)
{
    return centreOf(FrontEndButtonPlace(page, button));
}

// The centre of a button of the match's pause menu, laid out as the front end's pages.
std::pair<int, int> pauseButton(const char* button)
{
    const MenuPage pause = InGamePausePage(true);
    for (std::size_t i = 0; i < pause.buttons.size(); ++i)
        if (pause.buttons[i].name == button)
            return pageButton(static_cast<int>(i));
    return {-1, -1};
}

std::string textOf(const std::string& path)
{
    MenuManager* menus = MenuManager::s_instance;
    const char* text = menus ? menus->GetText(path.c_str()) : nullptr;
    return text ? text : "(none)";
}

Character* player()
{
    World* world = Gameplay::s_instance ? Gameplay::s_instance->GetWorld() : nullptr;
    return world ? world->GetMainCharacter() : nullptr;
}

// What a failed run printed, kept for a look: its path is said.
void keepOutput(const std::string& printed, const char* name)
{
    const std::string path = std::string(::testing::TempDir()) + name;
    std::ofstream(path) << printed;
    std::printf("the run's output: %s\n", path.c_str());
}

// A finger held on the movement stick and pushed up, as a player's first walk: pressed on one
// frame, moved over the next four, lifted on the sixth.
class StickPush
{
public:
    void Start(std::uint64_t frame) { m_start = frame; }
    // True while the push goes on.
    bool Step(std::uint64_t frame)
    {
        if (!m_start)
            return false;
        const std::uint64_t n = frame - m_start;
        if (n == 0)
            platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 150, 460);
        else if (n <= 4)
            platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, 150, static_cast<int>(460 - 70 * n / 4));
        else if (n == 6)
            platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, 150, 390);
        return n <= 6;
    }

private:
    std::uint64_t m_start = 0;
};

// What the first run saw, read after the game ended.
struct LocalRun
{
    // The local match page's buttons that lie off the screen or show no label.
    std::vector<std::string> buttonsNotShown;
    bool hasBack = false;
    bool searched = false, searchClosedByBack = false;
    // The discoveries the transport sent between SEARCH and BACK, and in the 90 frames after the
    // page had gone.
    int discoveriesSearching = 0, discoveriesAfterLeaving = 0;
    std::string topAfterBack;
    // The world the host's first HOST loads, and whether it plays as the match.
    int hostedWorld = -1;
    bool matchLevel = false;
    // Right after SUICIDE: the menu on top, whether the game is paused, the player's health and
    // deaths; then the top score bar's text and its white pixels on the screen.
    std::string topAfterSuicide = "(not reached)";
    bool pausedAfterSuicide = true;
    float healthAfterSuicide = -1.f;
    int deathsAfterSuicide = -1;
    std::string topBarText;
    int topBarPixels = -1;
    // After the push on the stick that followed: still in the match.
    std::string stateAfterPush;
    bool synchronizerAfterPush = false;
    // Some seconds later: alive again.
    float healthLater = -1.f;
};

// PLAY, MULTIPLAYER; on the local match page SEARCH, then BACK; MULTIPLAYER again and HOST
// alone (no SETTINGS first); in the match DEPLOY, the pause button, SUICIDE, and the movement
// stick pushed up as a player's next move.
class LocalRunScript
{
public:
    explicit LocalRunScript(LocalRun& seen) : m_seen(seen) {}

    void Frame(std::uint64_t frame)
    {
        watchDiscoveries();
        if (m_taps.Skip(frame, kMostFrames) || m_push.Step(frame))
            return;
        const std::string top = topMenu();
        switch (m_step)
        {
        case kPlay:
            if (top == "menu_StartMenu")
                next(frameTap(frame, frontEndButton("menu_StartMenu", "btn_play")));
            break;
        case kMultiplayer:
        case kMultiplayerAgain:
            if (top == "menu_Play")
                next(frameTap(frame, frontEndButton("menu_Play", "btn_multiplayer")));
            break;
        case kLocalPage:
            // The page shown, its animation over: every button on the screen, with its label.
            if (top != kLocalMatchPage)
                break;
            lookAtThePage();
            m_seen.hasBack = FrontEndButtonIndex(kLocalMatchPage, "btn_back") >= 0;
            next(frameTap(frame, frontEndButton(kLocalMatchPage, "btn_search")));
            m_waitUntil = frame + 60;
            break;
        case kSearching:
            if (frame < m_waitUntil)
                break;
            m_seen.searched = Application::s_instance->GetComms() != nullptr;
            if (!m_seen.hasBack)
            {
                // Nothing leads off the page: the host's part is played from it.
                m_step = kHost;
                break;
            }
            next(frameTap(frame, frontEndButton(kLocalMatchPage, "btn_back")));
            m_waitUntil = 0;
            break;
        case kLeft:
            // Once the page has gone, 90 frames in which no discovery may go out.
            if (!m_waitUntil && top != kLocalMatchPage)
            {
                m_seen.topAfterBack = top;
                m_seen.searchClosedByBack = Application::s_instance->GetComms() == nullptr;
                std::printf("test: the page left\n");
                std::fflush(stdout);
                m_waitUntil = frame + 90;
            }
            else if (m_waitUntil && frame >= m_waitUntil)
                next(true);
            break;
        case kHost:
            if (top == kLocalMatchPage)
                next(frameTap(frame, frontEndButton(kLocalMatchPage, "btn_host")));
            break;
        case kLevel:
            if (currentState() != "Gameplay" || !Gameplay::s_instance)
                break;
            m_seen.hostedWorld = Gameplay::s_instance->GetLevelResId();
            m_seen.matchLevel = Gameplay::s_instance->GetWorldSynchronizer() != nullptr;
            next(true);
            break;
        case kDeploy:
            // The loadout until DEPLOY spawns the player (pressed again after a while).
            if (top == "menu_weaponsSelector" && frame >= m_waitUntil)
            {
                frameTap(frame, centreOf(kDeployButton));
                m_waitUntil = frame + 60;
            }
            else if (top.empty() && player() && player()->IsAlive() && !player()->IsUnspawned())
            {
                m_waitUntil = frame + 30;
                next(true);
            }
            break;
        case kPause:
            if (frame >= m_waitUntil)
                next(frameTap(frame, {970, 50}));
            break;
        case kSuicide:
            if (top == "menu_IGM")
            {
                next(frameTap(frame, pauseButton("btn_suicide")));
                m_waitUntil = frame + 20;
            }
            break;
        case kAfterSuicide:
            if (frame < m_waitUntil)
                break;
            m_seen.topAfterSuicide = top;
            m_seen.pausedAfterSuicide = Gameplay::s_instance && Gameplay::s_instance->IsPaused();
            m_seen.healthAfterSuicide = player() ? player()->m_health : -1.f;
            if (WorldSynchronizer* sync = Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr)
                m_seen.deathsAfterSuicide = sync->GetPlayerDeaths();
            m_seen.topBarText = textOf("menu_ProgressBar.topProgressBar.topText.lbl");
            // The top bar's text, left of the bar (the HUD movie's 1024 x 600 stage is the screen).
            m_seen.topBarPixels = takePicture().whiteIn(102, 17, 80, 10);
            m_push.Start(frame + 1);
            m_waitUntil = frame + 40;
            next(true);
            break;
        case kAfterPush:
            if (frame < m_waitUntil)
                break;
            m_seen.stateAfterPush = currentState();
            m_seen.synchronizerAfterPush = Gameplay::s_instance && Gameplay::s_instance->GetWorldSynchronizer();
            m_waitUntil = frame + 600;
            next(true);
            break;
        case kRespawned:
            // The death over (its slow motion, some 5 s of the 16 ms frames), the match brings
            // the player back.
            if (frame < m_waitUntil)
                break;
            m_seen.healthLater = player() ? player()->m_health : -1.f;
            platform::testing::postExit();
            next(true);
            break;
        case kDone:
            break;
        }
    }

    static constexpr std::uint64_t kMostFrames = 6000;

private:
    enum Step
    {
        kPlay,
        kMultiplayer,
        kLocalPage,
        kSearching,
        kLeft,
        kMultiplayerAgain,
        kHost,
        kLevel,
        kDeploy,
        kPause,
        kSuicide,
        kAfterSuicide,
        kAfterPush,
        kRespawned,
        kDone
    };

    bool frameTap(std::uint64_t frame, std::pair<int, int> where)
    {
        m_taps.Tap(where, frame);
        return true;
    }
    // Each discovery stamps the transport with its time (the frames' game time, never the same
    // twice): a new stamp is a new discovery.
    void watchDiscoveries()
    {
        const Comms* comms = Application::s_instance ? Application::s_instance->GetComms() : nullptr;
        const std::uint32_t stamp = comms ? comms->m_lastDiscoveryTime : 0;
        if (comms && stamp != m_discoveryStamp)
        {
            if (m_step == kSearching)
                ++m_seen.discoveriesSearching;
            else if (m_step == kLeft && m_waitUntil)
                ++m_seen.discoveriesAfterLeaving;
        }
        m_discoveryStamp = stamp;
    }
    void next(bool moved)
    {
        if (!moved)
            return;
        m_step = static_cast<Step>(m_step + 1);
        // Where the run got to, for a failure's output.
        std::printf("test: step %d\n", static_cast<int>(m_step));
        std::fflush(stdout);
    }
    void lookAtThePage()
    {
        const Picture picture = takePicture();
        for (const MenuPage& page : FrontEndPages())
            for (const MenuButton& b : page.buttons)
            {
                if (page.name != kLocalMatchPage)
                    continue;
                const InGameButtonPlace place = FrontEndButtonPlace(kLocalMatchPage, b.name);
                const bool onScreen = place.left >= 0 && place.top >= 0 && place.left + place.width <= picture.width &&
                                      place.top + place.height <= picture.height;
                // A label's white strokes across the button's middle.
                const int white =
                    picture.whiteIn(place.left + place.width / 2, place.top + place.height / 2, place.width / 2 - 4, 12);
                if (!onScreen || (!b.label.empty() && white < 30))
                    m_seen.buttonsNotShown.push_back(b.name);
            }
    }

    LocalRun& m_seen;
    FrontEndTaps m_taps;
    StickPush m_push;
    Step m_step = kPlay;
    std::uint64_t m_waitUntil = 0;
    std::uint32_t m_discoveryStamp = 0;
};

TEST(LocalMatchPlayTest, ThePageFitsTheScreenItsSearchEndsWithBackHostStartsTheMatchAndSuicideClosesThePause)
{
    InProcessSample sample{"tarn_local_match"};
    ASSERT_TRUE(sample.ready());
    LocalRun seen;
    LocalRunScript script(seen);
    platform::testing::onFramePresented([&script](std::uint64_t frame) { script.Frame(frame); });
    // Every frame 16 ms of the game's time, so that the frames counted are the same time on any
    // machine.
    ::setenv("TARN_FRAME_MS", "16", 1);
    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ::unsetenv("TARN_FRAME_MS");
    EXPECT_TRUE(sample.Leave());
    const std::string tail = printed.substr(printed.size() > 3000 ? printed.size() - 3000 : 0);
    EXPECT_EQ(status, 0) << tail;

    // The page: every button on the screen with its label, and a way back.
    EXPECT_TRUE(seen.buttonsNotShown.empty()) << ::testing::PrintToString(seen.buttonsNotShown);
    EXPECT_TRUE(seen.hasBack);
    // SEARCH searches; BACK goes back to the play page and ends the search: no discovery goes out
    // once the page is left.
    EXPECT_TRUE(seen.searched);
    EXPECT_GT(seen.discoveriesSearching, 0) << tail;
    EXPECT_EQ(seen.topAfterBack, "menu_Play");
    EXPECT_TRUE(seen.searchClosedByBack);
    EXPECT_EQ(seen.discoveriesAfterLeaving, 0);

    // The first HOST plays the match's map as the match.
    EXPECT_EQ(seen.hostedWorld, sample::MatchWorld) << tail;
    EXPECT_TRUE(seen.matchLevel);
    EXPECT_EQ(printed.find("makes no pooled object"), std::string::npos) << "every pooled metatype is made";

    // SUICIDE kills the player and closes the pause menu; the score bar shows the player; the
    // player's next push on the stick meets no menu (over the pause menu it released on QUIT);
    // the death played, the match brings the player back.
    EXPECT_NE(seen.topAfterSuicide, "menu_IGM");
    EXPECT_FALSE(seen.pausedAfterSuicide);
    EXPECT_LE(seen.healthAfterSuicide, 0.f);
    EXPECT_EQ(seen.deathsAfterSuicide, 1);
    EXPECT_EQ(seen.topBarText, "PLAYER");
    EXPECT_GT(seen.topBarPixels, 20);
    EXPECT_EQ(seen.stateAfterPush, "Gameplay");
    EXPECT_TRUE(seen.synchronizerAfterPush);
    EXPECT_GT(seen.healthLater, 0.f) << "the player is back in the match";
    if (HasFailure())
        keepOutput(printed, "tarn_local_match.log");
}

// A run of a host alone: PLAY, MULTIPLAYER and HOST, DEPLOY on the match's loadout (pressed again
// after a while) until the player is in the match; then the test's own steps, from step 0 of
// Step(), until it posts the exit.
class HostedMatchScript
{
public:
    virtual ~HostedMatchScript() = default;

    void Frame(std::uint64_t frame)
    {
        if (m_taps.Skip(frame, kMostFrames))
            return;
        const std::string top = topMenu();
        if (m_prologue == 0 && top == "menu_StartMenu")
            prologueTap(frame, frontEndButton("menu_StartMenu", "btn_play"));
        else if (m_prologue == 1 && top == "menu_Play")
            prologueTap(frame, frontEndButton("menu_Play", "btn_multiplayer"));
        else if (m_prologue == 2 && top == kLocalMatchPage && m_bombRound && !m_bombChosen)
        {
            m_taps.Tap(frontEndButton(kLocalMatchPage, "btn_bomb"), frame);
            m_bombChosen = true;
        }
        else if (m_prologue == 2 && top == kLocalMatchPage)
            prologueTap(frame, frontEndButton(kLocalMatchPage, "btn_host"));
        else if (m_prologue == 3 && Deploy(frame, top))
            m_prologue = 4;
        else if (m_prologue == 4)
            Step(frame, top);
    }

    static constexpr std::uint64_t kMostFrames = 4000;

protected:
    // The test's steps, on every frame once the player is in the match.
    virtual void Step(std::uint64_t frame, const std::string& top) = 0;

    // DEPLOY on the loadout until the player is in the match: true once there.
    bool Deploy(std::uint64_t frame, const std::string& top)
    {
        if (top == "menu_weaponsSelector" && frame >= m_deployAgain)
        {
            m_taps.Tap(centreOf(kDeployButton), frame);
            m_deployAgain = frame + 60;
            return false;
        }
        return currentState() == "Gameplay" && top.empty() && player() && player()->IsAlive() &&
               !player()->IsUnspawned();
    }
    void Tap(std::uint64_t frame, std::pair<int, int> where)
    {
        m_taps.Tap(where, frame);
        ++m_step;
    }

    int m_step = 0;
    std::uint64_t m_waitUntil = 0;
    // BOMB ROUND before HOST: the host plays a round of defuse the bomb.
    bool m_bombRound = false;

private:
    void prologueTap(std::uint64_t frame, std::pair<int, int> where)
    {
        m_taps.Tap(where, frame);
        ++m_prologue;
    }

    FrontEndTaps m_taps;
    int m_prologue = 0;
    bool m_bombChosen = false;
    std::uint64_t m_deployAgain = 0;
};

// Runs the game in this process on a sample folder of its own, every frame 16 ms of the game's
// time, with the script on every presented frame; true when the run and the folder's leaving
// went well (a failure's output is kept under `name`.log).
bool runHostedMatch(const char* name, HostedMatchScript& script, const std::function<void(const std::string&)>& check)
{
    InProcessSample sample{name};
    if (!sample.ready())
        return false;
    platform::testing::onFramePresented([&script](std::uint64_t frame) { script.Frame(frame); });
    ::setenv("TARN_FRAME_MS", "16", 1);
    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ::unsetenv("TARN_FRAME_MS");
    const bool left = sample.Leave();
    const std::string tail = printed.substr(printed.size() > 3000 ? printed.size() - 3000 : 0);
    EXPECT_EQ(status, 0) << tail;
    check(tail);
    if (::testing::Test::HasFailure())
        keepOutput(printed, (std::string(name) + ".log").c_str());
    return left && status == 0;
}

// What the host's run saw of its pause menu's RESTART in the middle of a match.
struct RestartRun
{
    bool restarted = false;
    // A while after RESTART: whether the game is still paused, the menu on top, the state.
    bool pausedAfterRestart = true;
    std::string topAfterRestart = "(not reached)";
    std::string stateAfterRestart;
    // After DEPLOY on the match's loadout again: paused or not, the player's health, and the
    // spread of the picture's brightness under the score bars (0 for a flat colour, the grey of a
    // game that draws nothing of its level).
    bool pausedAfterDeploy = true;
    float healthAfterDeploy = -1.f;
    double spreadAfterDeploy = -1.0;
};

// In the match: the pause button and RESTART; DEPLOY again.
class RestartRunScript : public HostedMatchScript
{
public:
    explicit RestartRunScript(RestartRun& seen) : m_seen(seen) {}

protected:
    void Step(std::uint64_t frame, const std::string& top) override
    {
        switch (m_step)
        {
        case 0:
            m_waitUntil = frame + 30;
            ++m_step;
            break;
        case 1:
            if (frame >= m_waitUntil)
                Tap(frame, {970, 50});
            break;
        case 2:
            if (top == "menu_IGM")
            {
                Tap(frame, pauseButton("btn_restart"));
                m_seen.restarted = true;
                m_waitUntil = frame + 90;
            }
            break;
        case 3:
            if (frame < m_waitUntil)
                break;
            m_seen.pausedAfterRestart = Gameplay::s_instance && Gameplay::s_instance->IsPaused();
            m_seen.topAfterRestart = top;
            m_seen.stateAfterRestart = currentState();
            ++m_step;
            break;
        case 4:
            if (Deploy(frame, top))
            {
                m_waitUntil = frame + 30;
                ++m_step;
            }
            break;
        case 5:
        {
            if (frame < m_waitUntil)
                break;
            m_seen.pausedAfterDeploy = Gameplay::s_instance && Gameplay::s_instance->IsPaused();
            m_seen.healthAfterDeploy = player() ? player()->m_health : -1.f;
            const Picture picture = takePicture();
            m_seen.spreadAfterDeploy = picture.area(100, 150, picture.width - 100, picture.height - 150).spread;
            screenshotAs("_after_restart");
            platform::testing::postExit();
            ++m_step;
            break;
        }
        default:
            break;
        }
    }

private:
    RestartRun& m_seen;
};

// The host's RESTART in the middle of a match starts the next match: the game goes on, back on
// the match's loadout, and its DEPLOY brings the player into the level drawn again.
TEST(LocalMatchPlayTest, TheHostsRestartStartsTheNextMatchBackOnItsLoadout)
{
    RestartRun seen;
    RestartRunScript script(seen);
    EXPECT_TRUE(runHostedMatch("tarn_local_restart", script,
                               [&seen](const std::string& tail)
                               {
                                   ASSERT_TRUE(seen.restarted) << tail;
                                   EXPECT_FALSE(seen.pausedAfterRestart) << tail;
                                   EXPECT_EQ(seen.topAfterRestart, "menu_weaponsSelector");
                                   EXPECT_EQ(seen.stateAfterRestart, "Gameplay");
                                   EXPECT_FALSE(seen.pausedAfterDeploy);
                                   EXPECT_GT(seen.healthAfterDeploy, 0.f);
                                   EXPECT_GT(seen.spreadAfterDeploy, 5.0) << "the level is drawn, not a flat grey";
                               }));
}

// The objective banner's dark-blue band (the HUD movie's 1024 x 600 stage is the screen): the
// mean colour of its left end, where the centred text leaves it bare, is dark and blue.
bool bandDrawn(const Picture& picture)
{
    const Picture::Area end = picture.area(240, 100, 330, 136);
    return end.b > end.r + 20 && end.r < 90;
}

// What the host's run saw of a sudden death's banner: the banner's text, its white pixels and
// its band, a few frames after the first word of the sudden death and a while after it; then,
// in the next match (its RESTART) on the level again, the text and the band.
struct SuddenDeathRun
{
    std::string banner = "(not reached)";
    int pixels = -1;
    bool bandAtOnce = false, bandLater = false;
    std::string bannerNextMatch = "(not reached)";
    bool bandNextMatch = true;
};

// In the match the HUD is told of a sudden death, as the synchroniser tells it on every
// world-state tick of a tie once the clock has run out; then the pause menu's RESTART starts
// the next match, and DEPLOY brings the player into it.
class SuddenDeathRunScript : public HostedMatchScript
{
public:
    explicit SuddenDeathRunScript(SuddenDeathRun& seen) : m_seen(seen) {}

protected:
    void Step(std::uint64_t frame, const std::string& top) override
    {
        if (m_step == 0)
        {
            m_suddenDeathFrom = frame + 30;
            ++m_step;
        }
        if (m_step == 1)
        {
            if (frame < m_suddenDeathFrom)
                return;
            // Every frame from now on, as the ticks come.
            if (Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr)
                hud->UpdateSuddenDeathMatchObjective();
            if (frame == m_suddenDeathFrom + 3)
                m_seen.bandAtOnce = bandDrawn(takePicture());
            if (frame < m_suddenDeathFrom + 30)
                return;
            screenshotAs("_sudden_death");
            m_seen.banner = textOf("HUD.text_objective");
            const Picture picture = takePicture();
            m_seen.pixels = picture.whiteIn(512, 121, 270, 17);
            m_seen.bandLater = bandDrawn(picture);
            Tap(frame, {970, 50});
            return;
        }
        if (m_step == 2 && top == "menu_IGM")
            Tap(frame, pauseButton("btn_restart"));
        else if (m_step == 3 && Deploy(frame, top))
        {
            m_waitUntil = frame + 30;
            ++m_step;
        }
        else if (m_step == 4 && frame >= m_waitUntil)
        {
            screenshotAs("_next_match");
            m_seen.bannerNextMatch = textOf("HUD.text_objective");
            m_seen.bandNextMatch = bandDrawn(takePicture());
            platform::testing::postExit();
            ++m_step;
        }
    }

private:
    SuddenDeathRun& m_seen;
    std::uint64_t m_suddenDeathFrom = 0;
};

// A match whose clock ran out on a tie goes on as a sudden death: its banner says so on its
// band from the first frames. The next match has no objective: its text is gone, and so is the
// band under it.
TEST(LocalMatchPlayTest, ASuddenDeathShowsItsBannerUntilTheNextMatch)
{
    SuddenDeathRun seen;
    SuddenDeathRunScript script(seen);
    EXPECT_TRUE(runHostedMatch("tarn_local_sudden_death", script,
                               [&seen](const std::string& tail)
                               {
                                   EXPECT_EQ(seen.banner, "SUDDEN DEATH") << tail;
                                   EXPECT_GT(seen.pixels, 40);
                                   EXPECT_TRUE(seen.bandAtOnce);
                                   EXPECT_TRUE(seen.bandLater);
                                   EXPECT_EQ(seen.bannerNextMatch, "");
                                   EXPECT_FALSE(seen.bandNextMatch);
                               }));
}

// What the host's run saw of its match's end: the results, their NEXT MATCH, and after it.
struct ResultsRun
{
    bool resultsShown = false, pausedOnResults = false;
    // The texts of the results' title (the winner's name in it) and of a client's wait for the
    // host.
    std::string titleText = "(not reached)", waitingText = "(not reached)";
    // White pixels of the NEXT MATCH button's label.
    int nextPixels = -1;
    bool pausedAfterNext = true;
    std::string topAfterNext = "(not reached)";
};

// In the match: the match ends (as its score limit or its clock ends it on the host); on the
// results NEXT MATCH.
class ResultsRunScript : public HostedMatchScript
{
public:
    explicit ResultsRunScript(ResultsRun& seen) : m_seen(seen) {}

protected:
    void Step(std::uint64_t frame, const std::string& top) override
    {
        switch (m_step)
        {
        case 0:
            if (WorldSynchronizer* sync = Gameplay::s_instance->GetWorldSynchronizer())
            {
                sync->FinishMatch();
                ++m_step;
            }
            break;
        case 1:
            if (top != "menu_stats")
                break;
            m_seen.resultsShown = true;
            m_seen.pausedOnResults = Gameplay::s_instance->IsPaused();
            if (const StringMgr* strings = StringMgr::Get())
            {
                m_seen.titleText = strings->GetString(GetConstant(83, 644));
                m_seen.waitingText = strings->GetString(GetConstant(83, 34));
            }
            m_waitUntil = frame + 30;
            ++m_step;
            break;
        case 2:
        {
            if (frame < m_waitUntil)
                break;
            screenshotAs("_results");
            const InGameButtonPlace next = MatchStatsButtons().front().second;
            m_seen.nextPixels = takePicture().whiteIn(next.left + next.width / 2, next.top + next.height / 2,
                                                      next.width / 2 - 4, 10);
            Tap(frame, centreOf(next));
            m_waitUntil = frame + 90;
            break;
        }
        case 3:
            if (frame < m_waitUntil)
                break;
            m_seen.pausedAfterNext = Gameplay::s_instance && Gameplay::s_instance->IsPaused();
            m_seen.topAfterNext = top;
            platform::testing::postExit();
            ++m_step;
            break;
        default:
            break;
        }
    }

private:
    ResultsRun& m_seen;
};

// A match that ends shows its results, and their NEXT MATCH starts the host's next match, back on
// its loadout.
TEST(LocalMatchPlayTest, TheResultsOfAnEndedMatchLeadToTheNextMatch)
{
    ResultsRun seen;
    ResultsRunScript script(seen);
    EXPECT_TRUE(runHostedMatch("tarn_local_results", script,
                               [&seen](const std::string& tail)
                               {
                                   EXPECT_TRUE(seen.resultsShown) << tail;
                                   EXPECT_TRUE(seen.pausedOnResults);
                                   EXPECT_EQ(seen.titleText, "%s WINS");
                                   EXPECT_EQ(seen.waitingText, "WAITING FOR THE HOST");
                                   EXPECT_GT(seen.nextPixels, 30) << "NEXT MATCH is drawn with its label";
                                   EXPECT_FALSE(seen.pausedAfterNext);
                                   EXPECT_EQ(seen.topAfterNext, "menu_weaponsSelector");
                               }));
}

// What the host's run of a bomb round saw of its results: the title and the two team labels.
struct BombResultsRun
{
    std::string title = "(not reached)", firstTeam = "(not reached)", secondTeam = "(not reached)";
};

// In the round: the bomb is defused (as the host scores it when the bar is full), which gives the
// first team the round; the results' texts.
class BombResultsRunScript : public HostedMatchScript
{
public:
    explicit BombResultsRunScript(BombResultsRun& seen) : m_seen(seen) { m_bombRound = true; }

protected:
    void Step(std::uint64_t frame, const std::string& top) override
    {
        if (m_step == 0)
        {
            if (WorldSynchronizer* sync = Gameplay::s_instance->GetWorldSynchronizer())
            {
                sync->DefuseBombCompleted();
                m_waitUntil = frame + 30;
                ++m_step;
            }
        }
        else if (m_step == 1 && top == "menu_stats" && frame >= m_waitUntil)
        {
            m_seen.title = textOf("menu_stats.mc_titre.lbl");
            m_seen.firstTeam = textOf("menu_stats.lbl_team1label");
            m_seen.secondTeam = textOf("menu_stats.lbl_team2label");
            platform::testing::postExit();
            ++m_step;
        }
    }

private:
    BombResultsRun& m_seen;
};

// A bomb round's results name the winning team in their title and label both teams.
TEST(LocalMatchPlayTest, TheBombRoundsResultsNameTheWinningTeam)
{
    BombResultsRun seen;
    BombResultsRunScript script(seen);
    EXPECT_TRUE(runHostedMatch("tarn_local_bomb_results", script,
                               [&seen](const std::string& tail)
                               {
                                   EXPECT_EQ(seen.firstTeam, "BLUE TEAM") << tail;
                                   EXPECT_EQ(seen.secondTeam, "RED TEAM");
                                   EXPECT_EQ(seen.title, "BLUE TEAM WINS");
                               }));
}

// What the second run saw of the list: the first place once it holds a server, and the join.
struct ListRun
{
    bool listed = false;
    std::string name, map, type;
    bool messageShown = true;
    // White pixels of the first place's texts on the screen.
    int pixels = -1;
    // Whether the client then plays the host's match, and in which slot.
    bool joined = false;
    int ownSlot = -1;
};

// Whether the first place of the local match page's list holds a server ("validServer").
bool firstPlaceListed()
{
    MenuManager* menus = MenuManager::s_instance;
    RenderFX* fx = menus ? menus->GetRenderFX() : nullptr;
    reel::character* place = fx ? fx->Find("menu_multiplayerlocal.btn_server01") : nullptr;
    reel::as_value valid;
    return place && place->get_member(reel::zu_stringi("validServer"), &valid) && valid.is_string() &&
           std::string(valid.to_string()) == "true";
}

// PLAY, MULTIPLAYER and SEARCH; the first place of the list once it holds the host; the join.
class ListRunScript
{
public:
    explicit ListRunScript(ListRun& seen) : m_seen(seen) {}

    void Frame(std::uint64_t frame)
    {
        if (m_taps.Skip(frame, kMostFrames))
            return;
        const std::string top = topMenu();
        switch (m_step)
        {
        case 0:
            if (top == "menu_StartMenu")
                tap(frame, frontEndButton("menu_StartMenu", "btn_play"));
            break;
        case 1:
            if (top == "menu_Play")
                tap(frame, frontEndButton("menu_Play", "btn_multiplayer"));
            break;
        case 2:
            if (top == kLocalMatchPage)
                tap(frame, frontEndButton(kLocalMatchPage, "btn_search"));
            break;
        case 3:
            // The host answers once its link is open; the page lists it a frame later.
            if (!firstPlaceListed())
                break;
            m_waitUntil = frame + 10;
            ++m_step;
            break;
        case 4:
        {
            if (frame < m_waitUntil)
                break;
            const std::string place = std::string(kLocalMatchPage) + ".btn_server01.";
            m_seen.listed = true;
            m_seen.name = textOf(place + "lbl");
            m_seen.map = textOf(place + "mc_serverInfos.mc_mapLogo.lbl");
            m_seen.type = textOf(place + "mc_serverInfos.mc_gametype.lbl");
            RenderFX* fx = MenuManager::s_instance->GetRenderFX();
            reel::character* message = fx->Find((place + "lbl_message").c_str());
            m_seen.messageShown = message && message->get_visible();
            const InGameButtonPlace at = FrontEndButtonPlace(kLocalMatchPage, "btn_server01");
            m_seen.pixels = takePicture().whiteIn(at.left + at.width / 2, at.top + 40, at.width / 2 - 4, 10);
            tap(frame, centreOf(at));
            break;
        }
        case 5:
            // Joined: the client plays the host's match in its own slot.
            if (currentState() == "Gameplay" && Gameplay::s_instance && Gameplay::s_instance->GetWorldSynchronizer())
            {
                m_seen.joined = true;
                m_seen.ownSlot = Gameplay::s_instance->GetWorldSynchronizer()->GetOwnSlot();
                platform::testing::postExit();
                ++m_step;
            }
            break;
        default:
            break;
        }
    }

    static constexpr std::uint64_t kMostFrames = 5000;

private:
    void tap(std::uint64_t frame, std::pair<int, int> where)
    {
        m_taps.Tap(where, frame);
        ++m_step;
    }

    ListRun& m_seen;
    FrontEndTaps m_taps;
    int m_step = 0;
    std::uint64_t m_waitUntil = 0;
};

// The host: the sample's tarn in its own folder, driven by taps PLAY, MULTIPLAYER and HOST; the
// client's run ends it.
pid_t startHost(const std::string& folder)
{
    const auto at = [](const char* page, const char* button)
    {
        const auto [x, y] = frontEndButton(page, button);
        return std::to_string(x) + "," + std::to_string(y);
    };
    const std::string taps = "150:" + at("menu_StartMenu", "btn_play") + ";200:" + at("menu_Play", "btn_multiplayer") +
                             ";260:" + at(kLocalMatchPage, "btn_host");
    return startHostProcess(folder, taps, 20000);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A text as one word of a report: its spaces kept apart from the words' (as '_').
std::string reportWord(std::string text)
{
    for (char& c : text)
        if (c == ' ')
            c = '_';
    return text.empty() ? std::string("(empty)") : text;
}

// The client's run in this (forked) process beside a host process in `folder`: the game on a sample
// folder of its own (`name`), `frame` called with the host's pid on every presented frame; the
// run's word ("status=N", or "error=..." when it could not start). The host is ended after it.
std::string playBesideHost(const std::string& folder, const char* name,
                           const std::function<void(std::uint64_t, pid_t)>& frame)
{
    const pid_t host = startHost(folder);
    if (host < 0)
        return "error=fork";
    std::string status = "error=sample";
    {
        InProcessSample sample{name};
        if (sample.ready())
        {
            platform::testing::onFramePresented([&frame, host](std::uint64_t n) { frame(n, host); });
            ::testing::internal::CaptureStdout();
            const int run = TarnGame::instance().start();
            std::ofstream(folder + "/client.log") << ::testing::internal::GetCapturedStdout();
            status = "status=" + std::to_string(run);
        }
    }
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    return status;
}

// The client's run in this (forked) process: its report as "name=value" words.
std::string searchAndJoin(const std::string& folder)
{
    ListRun seen;
    ListRunScript script(seen);
    const std::string status =
        playBesideHost(folder, "tarn_local_list", [&script](std::uint64_t frame, pid_t) { script.Frame(frame); });
    std::ostringstream report;
    report << status << " listed=" << seen.listed << " name=" << reportWord(seen.name)
           << " map=" << reportWord(seen.map) << " type=" << reportWord(seen.type) << " message=" << seen.messageShown
           << " pixels=" << seen.pixels << " joined=" << seen.joined << " slot=" << seen.ownSlot;
    return report.str();
}

// Plays `play` (a client's run beside a host process, given the folder) in a forked child, in a
// network namespace of its own (loopback only, a default route on it for the search's broadcast)
// or where namespaces cannot be made on this machine's network under the link port's lock; the
// report's words, printed. `folder` is the runs' folder, left for a look after a failure.
std::map<std::string, std::string> playWithHostProcess(const char* name, std::string& folder,
                                                       const std::function<std::string(const std::string&)>& play)
{
    std::string made = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(made.data()))
        return {};
    folder = made;
    if (!writeSampleFolder(folder + "/host"))
        return {};
    if (!playInOwnNetwork(folder + "/report.txt", "ip link set lo up && ip route add default dev lo",
                          [&folder, &play] { return play(folder); }))
        return {};
    const std::string text = readFile(folder + "/report.txt");
    std::printf("%s\n", text.c_str());
    return MatchLineFields(text);
}

// The runs' folder goes once the test has passed.
void leaveRunsFolder(const std::string& folder)
{
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
    else
        std::printf("the runs' output: %s\n", folder.c_str());
}

// Another tarn hosts; this one searches, finds it on the page's list with its match and joins it
// from there.
TEST(LocalMatchPlayTest, ASearchListsTheHostItFindsWithItsMatchAndThePlaceJoinsIt)
{
    std::string folder;
    const auto report = playWithHostProcess("tarn_local_list", folder, searchAndJoin);
    ASSERT_EQ(report.count("listed"), 1u) << folder;
    EXPECT_EQ(report.at("status"), "0");
    EXPECT_EQ(report.at("listed"), "1") << "the host is on the page";
    // A new profile's host has no name; its match shows: the yard, free for all.
    EXPECT_EQ(report.at("map"), "YARD");
    EXPECT_EQ(report.at("type"), "FREE_FOR_ALL");
    EXPECT_EQ(report.at("message"), "0");
    EXPECT_GT(std::atoi(report.at("pixels").c_str()), 50) << "the place's texts are on the screen";
    EXPECT_EQ(report.at("joined"), "1");
    EXPECT_EQ(report.at("slot"), "1");
    leaveRunsFolder(folder);
}

// What the client saw once its host had gone silent in the middle of the match.
struct HostGoneRun
{
    bool playing = false;
    // Frames from the host's silence to the box, the box's text, whether the match is paused
    // under it, and the white pixels of the text and of the OK button's label.
    int framesToBox = -1;
    std::string text = "(not reached)";
    bool paused = false;
    int textPixels = -1, okPixels = -1;
    // After OK: the top-level state and the menu on top.
    std::string stateAfterOk = "(not reached)", topAfterOk = "(not reached)";
    // The sample's texts of the host's leaving and of a lost connection.
    std::string hostLeftText, linkLostText;
};

// PLAY, MULTIPLAYER and SEARCH; the first place of the list once it holds the host; in the match
// DEPLOY; then the host goes silent (stopped), and the client waits for its box and presses OK.
class HostGoneRunScript
{
public:
    explicit HostGoneRunScript(HostGoneRun& seen) : m_seen(seen) {}

    // `host` the host process's pid.
    void Frame(std::uint64_t frame, pid_t host)
    {
        if (m_taps.Skip(frame, kMostFrames))
            return;
        const std::string top = topMenu();
        switch (m_step)
        {
        case 0:
            if (top == "menu_StartMenu")
                tap(frame, frontEndButton("menu_StartMenu", "btn_play"));
            break;
        case 1:
            if (top == "menu_Play")
                tap(frame, frontEndButton("menu_Play", "btn_multiplayer"));
            break;
        case 2:
            if (top == kLocalMatchPage)
                tap(frame, frontEndButton(kLocalMatchPage, "btn_search"));
            break;
        case 3:
            if (firstPlaceListed())
                tap(frame, centreOf(FrontEndButtonPlace(kLocalMatchPage, "btn_server01")));
            break;
        case 4:
            // The loadout until DEPLOY brings the player into the host's match.
            if (top == "menu_weaponsSelector" && frame >= m_waitUntil)
            {
                m_taps.Tap(centreOf(kDeployButton), frame);
                m_waitUntil = frame + 60;
            }
            else if (currentState() == "Gameplay" && top.empty() && player() && player()->IsAlive() &&
                     !player()->IsUnspawned())
            {
                m_seen.playing = true;
                m_waitUntil = frame + 60;
                ++m_step;
            }
            break;
        case 5:
            // The host's process stands still: its link says nothing more.
            if (frame < m_waitUntil)
                break;
            kill(host, SIGSTOP);
            m_silentFrom = frame;
            ++m_step;
            break;
        case 6:
            if (top != "menu_messageBox")
                break;
            m_seen.framesToBox = static_cast<int>(frame - m_silentFrom);
            m_waitUntil = frame + 30;
            ++m_step;
            break;
        case 7:
        {
            if (frame < m_waitUntil)
                break;
            m_seen.text = textOf("menu_messageBox.lbl_message.lbl");
            m_seen.paused = Gameplay::s_instance && Gameplay::s_instance->IsPaused();
            const Picture picture = takePicture();
            // The message across the middle of the box above its button.
            m_seen.textPixels = picture.whiteIn(512, 218, 300, 14);
            const InGameButtonPlace ok = MessageBoxButton().second;
            m_seen.okPixels = picture.whiteIn(ok.left + ok.width / 2, ok.top + ok.height / 2, ok.width / 2 - 4, 10);
            screenshotAs("_host_gone");
            tap(frame, centreOf(ok));
            break;
        }
        case 8:
            if (currentState() == "FrontEnd" && top == "menu_StartMenu")
            {
                m_seen.stateAfterOk = currentState();
                m_seen.topAfterOk = top;
                if (const StringMgr* strings = StringMgr::Get())
                {
                    m_seen.hostLeftText = strings->GetString(GetConstant(83, 244));
                    m_seen.linkLostText = strings->GetString(GetConstant(83, 59));
                }
                platform::testing::postExit();
                ++m_step;
            }
            break;
        default:
            break;
        }
    }

    static constexpr std::uint64_t kMostFrames = 8000;

private:
    void tap(std::uint64_t frame, std::pair<int, int> where)
    {
        m_taps.Tap(where, frame);
        ++m_step;
    }

    HostGoneRun& m_seen;
    FrontEndTaps m_taps;
    int m_step = 0;
    std::uint64_t m_waitUntil = 0, m_silentFrom = 0;
};

// The client's run of a match whose host goes silent, in this (forked) process: its report as
// "name=value" words.
std::string joinAndLoseTheHost(const std::string& folder)
{
    HostGoneRun seen;
    HostGoneRunScript script(seen);
    const std::string status = playBesideHost(folder, "tarn_local_host_gone", [&script](std::uint64_t frame, pid_t host)
                                              { script.Frame(frame, host); });
    std::ostringstream report;
    report << status << " playing=" << seen.playing << " frames=" << seen.framesToBox
           << " text=" << reportWord(seen.text)
           << " paused=" << seen.paused << " text_pixels=" << seen.textPixels << " ok_pixels=" << seen.okPixels
           << " state=" << reportWord(seen.stateAfterOk) << " top=" << reportWord(seen.topAfterOk)
           << " host_left=" << reportWord(seen.hostLeftText) << " link_lost=" << reportWord(seen.linkLostText);
    return report.str();
}

// A client whose host goes silent in the middle of the match sees, after the link's time-out, the
// box that says its connection was lost, over the paused match; its OK leads back to the start
// menu. The sample has the texts of the box's two messages (the host's leaving, a lost link).
TEST(LocalMatchPlayTest, AClientWhoseHostHasGoneSeesTheBoxAndItsOkLeadsBackToTheMenus)
{
    std::string folder;
    const auto report = playWithHostProcess("tarn_local_host_gone", folder, joinAndLoseTheHost);
    ASSERT_EQ(report.count("playing"), 1u) << folder;
    EXPECT_EQ(report.at("status"), "0");
    ASSERT_EQ(report.at("playing"), "1") << "the client plays the host's match";
    // The box comes once the silent host's link has timed out.
    EXPECT_GT(std::atoi(report.at("frames").c_str()), 0);
    EXPECT_EQ(report.at("text"), "THE_CONNECTION_WAS_LOST");
    EXPECT_EQ(report.at("paused"), "1");
    EXPECT_GT(std::atoi(report.at("text_pixels").c_str()), 200) << "the message is on the screen";
    EXPECT_GT(std::atoi(report.at("ok_pixels").c_str()), 30) << "OK is drawn with its label";
    EXPECT_EQ(report.at("state"), "FrontEnd");
    EXPECT_EQ(report.at("top"), "menu_StartMenu");
    EXPECT_EQ(report.at("host_left"), "THE_HOST_HAS_LEFT_THE_MATCH");
    EXPECT_EQ(report.at("link_lost"), "THE_CONNECTION_WAS_LOST");
    leaveRunsFolder(folder);
}

} // namespace
} // namespace test
} // namespace tarn

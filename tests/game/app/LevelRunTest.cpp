// The sample level played from the front end, in this process on the sample folder that
// tools/mkapp writes: fingers on PLAY and NEW GAME, the loading screen's start button once the
// level is loaded, then the pause button with RESTART (the level loads again, the HUD kept) and
// with QUIT (back to the front end, the HUD deleted). (One run of the game per process: the
// game object is the process's.)

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Application.h"
#include "game/app/FlashMenu.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/TarnGame.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/bps.h"
#include "platform/pps.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using tarn::test::pageButton;
using tarn::test::startButtonShown;
using tarn::test::currentState;
using tarn::test::topMenu;


// What the run saw of one level load: the load counters after each call, in order.
using LoadTrace = std::vector<std::pair<int, int>>;

// The counters after each of the eighteen calls: phase 0, phase 1, the fifteen world calls
// (the last moves on to phase 3), phase 3.
LoadTrace expectedLoad()
{
    LoadTrace trace = {{1, 0}, {2, 0}};
    for (int step = 1; step < Gameplay::k_worldLoadCalls; ++step)
        trace.push_back({2, step});
    trace.push_back({3, Gameplay::k_worldLoadCalls});
    trace.push_back({4, Gameplay::k_worldLoadCalls});
    return trace;
}

TEST(LevelRunTest, ThePlayerLoadsTheSampleLevelRestartsItAndQuitsToTheFrontEnd)
{
    tarn::test::InProcessSample sample{"tarn_level"};
    ASSERT_TRUE(sample.ready());

    // The steps of the run: each waits for its page or state, then taps.
    enum Step
    {
        kPlay,
        kNewGame,
        kStartLevel,
        kPauseForRestart,
        kRestart,
        kStartAgain,
        kPauseForQuit,
        kQuit,
        kBackInFrontEnd,
        kDone
    };
    Step step = kPlay;
    tarn::test::FrontEndTaps taps;
    std::vector<std::string> states;
    std::vector<LoadTrace> loads;
    std::vector<bool> doneWhileLoading;
    const Hud* firstHud = nullptr;
    const Hud* hudAfterRestart = nullptr;
    bool hudAfterQuit = true;
    int gameplayFrames = 0;
    bool drewWhileWorldStarting = false;
    std::vector<std::string> loadingTexts;
    std::uint64_t pauseTapFrame = 0;
    int pauseTaps = 0;
    std::uint64_t startTapFrame = 0;
    constexpr std::uint64_t kMostFrames = 3000;

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            const std::string state = currentState();
            if (!state.empty() && (states.empty() || states.back() != state))
            {
                states.push_back(state);
                if (state == "Loading")
                {
                    loads.emplace_back();
                    doneWhileLoading.push_back(false);
                }
                taps.WaitUntil(frame + 15);
            }
            Gameplay* gameplay = Gameplay::s_instance;
            // The loading screen's briefing, read back from the movie's text fields.
            if (state == "Loading" && loadingTexts.empty() && iLoadingCounter >= 2 && MenuManager::s_instance)
                for (const char* field : {"menu_LOADING.briefing_title", "menu_LOADING.lbltxt_objectives",
                                          "menu_LOADING.lbltxt_situation", "menu_LOADING.lbltxt_engagement",
                                          "menu_MissionStart.txtTitle.lbl", "menu_MissionStart.txtPosition.lbl",
                                          "menu_MissionStart.txtPerso.lbl", "menu_MissionStart.txtTime.lbl"})
                {
                    const char* text = MenuManager::s_instance->GetText(field);
                    loadingTexts.push_back(text ? text : "(none)");
                }
            if (state == "Loading" && !loads.empty())
            {
                const std::pair<int, int> counters{iLoadingCounter, iInitworldCounter};
                if (counters.first != 0 && (loads.back().empty() || loads.back().back() != counters))
                    loads.back().push_back(counters);
                // Done is reported by the last call only.
                if (iLoadingFinished && counters.first != 4)
                    doneWhileLoading.back() = true;
            }
            if (state == "Gameplay" && gameplay && gameplay->GetWorld())
            {
                ++gameplayFrames;
                if (gameplay->GetWorld()->GetUpdateCounter() <= 3 && gameplay->ShouldRender())
                    drewWhileWorldStarting = true;
            }
            if (taps.Busy(frame))
                return;
            const tarn::test::InGameButtonPlace start = tarn::test::kLoadingButton;
            const std::pair<int, int> startButton{start.left + start.width / 2, start.top + start.height / 2};
            const std::pair<int, int> pauseButton{tarn::test::sample::PauseButtonX, tarn::test::sample::PauseButtonY};
            switch (step)
            {
            case kPlay:
                if (topMenu() == "menu_StartMenu")
                    taps.Tap(pageButton(0), frame), step = kNewGame;
                break;
            case kNewGame:
                if (topMenu() == "menu_Play")
                    taps.Tap(pageButton(0), frame), step = kStartLevel;
                break;
            case kStartLevel:
            case kStartAgain:
                if (state == "Loading" && iLoadingFinished && startButtonShown())
                {
                    if (step == kStartAgain && gameplay)
                        hudAfterRestart = gameplay->GetHud();
                    taps.Tap(startButton, frame);
                    startTapFrame = frame;
                    step = step == kStartLevel ? kPauseForRestart : kPauseForQuit;
                }
                break;
            case kPauseForRestart:
            case kPauseForQuit:
                // A tap the loading screen did not take (a slow frame between press and release)
                // is made again, as a player would.
                if (state == "Loading" && startButtonShown() && frame >= startTapFrame + 60)
                {
                    taps.Tap(startButton, frame);
                    startTapFrame = frame;
                    break;
                }
                // The pause waits for the mission intro, which refuses it.
                if (state == "Gameplay" && gameplay && gameplay->GetWorld() && gameplay->GetWorld()->IsReallyStarted() &&
                    !gameplay->IsShowingIntroScreen())
                {
                    if (step == kPauseForRestart)
                        firstHud = gameplay->GetHud();
                    taps.Tap(pauseButton, frame);
                    ++pauseTaps;
                    pauseTapFrame = frame;
                    step = step == kPauseForRestart ? kRestart : kQuit;
                }
                break;
            case kRestart:
            case kQuit:
                // The HUD counts frames since its start before it reads the controls: a tap
                // that came too early is made again.
                if (topMenu() != "menu_IGM" && frame >= pauseTapFrame + 60 && pauseTaps < 5)
                {
                    taps.Tap(pauseButton, frame);
                    ++pauseTaps;
                    pauseTapFrame = frame;
                }
                if (topMenu() == "menu_IGM")
                {
                    taps.Tap(pageButton(step == kRestart ? 1 : 2), frame);
                    step = step == kRestart ? kStartAgain : kBackInFrontEnd;
                }
                break;
            case kBackInFrontEnd:
                if (state == "FrontEnd")
                {
                    hudAfterQuit = gameplay && gameplay->GetHud();
                    step = kDone;
                    platform::testing::postExit();
                }
                break;
            case kDone:
                break;
            }
            if (frame >= kMostFrames)
                platform::testing::postExit();
        });

    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sample.Leave());

    EXPECT_EQ(status, 0);
    EXPECT_EQ(step, kDone) << printed.substr(printed.size() > 4000 ? printed.size() - 4000 : 0);
    const std::vector<std::string> expectedStates = {"FrontEnd", "Loading", "Gameplay", "Loading", "Gameplay",
                                                     "FrontEnd"};
    EXPECT_EQ(states, expectedStates);
    ASSERT_EQ(loads.size(), 2u);
    for (std::size_t i = 0; i < loads.size(); ++i)
    {
        EXPECT_EQ(loads[i], expectedLoad()) << "load " << i;
        EXPECT_FALSE(doneWhileLoading[i]) << "load " << i;
    }
    // The level's title, objectives, situation and engagement, and the intro's four texts.
    std::vector<std::string> expectedTexts;
    for (const tarn::test::LanguageText& text : tarn::test::sample::levelTexts().texts)
        if (expectedTexts.size() < 8)
            expectedTexts.push_back(text.text);
    EXPECT_EQ(loadingTexts, expectedTexts);
    // RESTART kept the HUD (and its movie); QUIT deleted it.
    ASSERT_NE(firstHud, nullptr);
    EXPECT_EQ(hudAfterRestart, firstHud);
    EXPECT_FALSE(hudAfterQuit);
    EXPECT_GT(gameplayFrames, 0);
    EXPECT_FALSE(drewWhileWorldStarting);
}

} // namespace

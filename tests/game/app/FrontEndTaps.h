#pragma once
// Taps a run of the game in this process from the front end into the level, as a player starts
// it: PLAY on the start menu, NEW GAME on the play menu, then the loading screen's start button
// once it shows, again each 60 frames until the level plays. A touch is held two frames; the
// menus get 15 frames to take it. Call Skip (or Busy) first on every presented frame, then Reach.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "game/app/Application.h"
#include "game/app/FlashMenu.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/game/app/SampleFolder.h"
#include "game/world/Gameplay.h"
#include "tools/writers/MenuMovieWriter.h"

namespace tarn {
namespace test {

// The top-level state as the tests name it: "FrontEnd", "Loading", "Gameplay", or "" for another.
inline std::string currentState()
{
    GameState* state = Application::s_instance ? Application::s_instance->GetCurrentState() : nullptr;
    if (dynamic_cast<FlashMenu*>(state))
        return "FrontEnd";
    if (dynamic_cast<LoadingState*>(state))
        return "Loading";
    if (dynamic_cast<Gameplay*>(state))
        return "Gameplay";
    return "";
}

class FrontEndTaps
{
public:
    // True when the frame belongs to the taps (a touch released, or one still landing): the run
    // leaves it alone.
    bool Busy(std::uint64_t frame)
    {
        if (m_releaseFrame && frame == m_releaseFrame)
        {
            platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, m_pressed.first, m_pressed.second);
            m_releaseFrame = 0;
            return true;
        }
        return m_releaseFrame || frame < m_readyFrame;
    }
    // Busy, and from `lastFrame` on the run's end: the exit is posted and the frame left alone.
    bool Skip(std::uint64_t frame, std::uint64_t lastFrame)
    {
        if (frame >= lastFrame)
        {
            platform::testing::postExit();
            return true;
        }
        return Busy(frame);
    }
    // One step toward the level; true once `playing`.
    bool Reach(std::uint64_t frame, bool playing)
    {
        switch (m_step)
        {
        case kPlay:
            if (topMenu() == "menu_StartMenu")
                Tap(pageButton(0), frame), m_step = kNewGame;
            break;
        case kNewGame:
            if (topMenu() == "menu_Play")
                Tap(pageButton(0), frame), m_step = kStartLevel;
            break;
        case kStartLevel:
            if (iLoadingFinished && startButtonShown() && frame >= m_startTapFrame + 60)
            {
                Tap({kLoadingButton.left + kLoadingButton.width / 2, kLoadingButton.top + kLoadingButton.height / 2},
                    frame);
                m_startTapFrame = frame;
            }
            if (playing)
                m_step = kPlaying;
            break;
        case kPlaying:
            break;
        }
        return m_step == kPlaying;
    }
    // The run leaves the frames before `frame` alone.
    void WaitUntil(std::uint64_t frame) { m_readyFrame = frame; }
    // A tap anywhere, held and settled as the menus' taps are.
    void Tap(std::pair<int, int> where, std::uint64_t frame)
    {
        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, where.first, where.second);
        m_pressed = where;
        m_releaseFrame = frame + 2;
        m_readyFrame = frame + 15;
    }

private:
    enum Step
    {
        kPlay,
        kNewGame,
        kStartLevel,
        kPlaying
    };
    Step m_step = kPlay;
    std::uint64_t m_readyFrame = 0, m_releaseFrame = 0, m_startTapFrame = 0;
    std::pair<int, int> m_pressed;
};

// Runs the game in this process until the run posts its exit and answers its exit status, with
// the end of what it printed (for failure messages). The last frame is written where
// TARN_SCREENSHOT asks for one, and the sample folder is left.
inline int runGameToExit(InProcessSample& sample, std::string& printedTail)
{
    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    printedTail = printed.substr(printed.size() > 4000 ? printed.size() - 4000 : 0);
    EXPECT_TRUE(Screen::instance().writeScreenshot());
    EXPECT_TRUE(sample.Leave());
    return status;
}

} // namespace test
} // namespace tarn

// The game object's whole run on the headless platform, driven by scripted events: start-up,
// frames, sleeping while the window is not active, pause and resume through the keyboard and
// the window state, touches, and the exit that ends the run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/app/TouchScreenIPhone.h"
#include "game/app/platform/AppPlaybook.h"
#include "game/app/platform/EventHandler.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "platform/bps.h"
#include "platform/pps.h"
#include "platform/testing.h"
#include "tests/game/app/platform/RecordingApplication.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/MovieWriter.h"
#include "tests/support/TempFolder.h"

namespace {

using tarn::test::ApplicationRecord;
using tarn::test::RecordingApplication;
using tarn::test::SoundPauses;

// Plays whole runs of the game object and checks the frames, sleeps, pauses and touches they
// produced. A test does not step the game: start() keeps looping until an exit event arrives, and
// meanwhile OnFrame, called after each presented frame, and OnSleep, called on each sleep of the
// loop, post the events that steer it. Both paths also move the fake clock, by 16 ms a frame or by
// the time asked for, so nothing really waits and times come out exact. A script therefore has to
// post an exit, or the run would not end.
class TarnGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TarnGame::Sleep is a plain function pointer and carries no object, so the static
        // replacement finds the running test through this.
        Current = this;
        ASSERT_TRUE(Folder.valid());
        ASSERT_NE(getcwd(PreviousFolder, sizeof(PreviousFolder)), nullptr);
        // The intro is looked for under the working directory, so in this fresh folder there is
        // none unless a test writes it.
        ASSERT_EQ(chdir(Folder.path().c_str()), 0);
        ASSERT_TRUE(platform::setPpsRoot((Folder / "pps").c_str()));
        platform::testing::reset();
        // The clock moves before the script runs, so events posted from OnFrame already belong to
        // the next frame's time.
        platform::testing::onFramePresented([this](std::uint64_t frame) {
            Clock.advance(16);
            if (OnFrame)
                OnFrame(frame);
        });
        SoundPauses::Calls.clear();
        PreviousPause = AppPlaybook::PauseAllEmitters;
        AppPlaybook::PauseAllEmitters = &SoundPauses::record;
        PreviousSleep = TarnGame::Sleep;
        TarnGame::Sleep = &TarnGameTest::sleep;
    }
    void TearDown() override
    {
        TarnGame::Sleep = PreviousSleep;
        AppPlaybook::PauseAllEmitters = PreviousPause;
        platform::testing::reset();
        platform::setPpsRoot(nullptr);
        // An EXPECT, so that Current is cleared even if this fails. It runs before Folder is
        // destroyed, so the process has left the folder by then.
        EXPECT_EQ(chdir(PreviousFolder), 0);
        Current = nullptr;
    }

    // The whole run, with the recording application in place of the game's.
    int run()
    {
        // Must exist before start(), which would otherwise make the game's own application. The
        // run deletes it, so the tests look at Record afterwards and not at the object.
        new RecordingApplication(Record);
        ::testing::internal::CaptureStdout();
        const int status = TarnGame::instance().start();
        Printed = ::testing::internal::GetCapturedStdout();
        return status;
    }

    static void sleep(unsigned microseconds)
    {
        TarnGameTest& test = *Current;
        test.Sleeps.push_back(microseconds);
        // Stored with each sleep so that a test can tell how often the loop asked for events
        // between two sleeps.
        test.PollsAtSleep.push_back(platform::testing::polls());
        // The loop asks in microseconds and the clock counts milliseconds: 100000 becomes 100.
        test.Clock.advance(microseconds / 1000);
        if (test.OnSleep)
            test.OnSleep(test.Sleeps.size());
    }

    int count(const std::string& text) const { return tarn::test::occurrences(Printed, text); }

    static inline TarnGameTest* Current = nullptr;

    tarn::test::FakeClock Clock{10000};
    tarn::test::TempFolder Folder{"tarn_game"};
    char PreviousFolder[4096] = {};
    ApplicationRecord Record;
    // Gets the number of the frame just presented, counted from 1.
    std::function<void(std::uint64_t)> OnFrame;
    // Gets the number of sleeps so far, this one included, counted over the whole run and not per
    // pause.
    std::function<void(std::size_t)> OnSleep;
    std::vector<unsigned> Sleeps;
    std::vector<std::uint64_t> PollsAtSleep;
    std::string Printed;
    AppPlaybook::PauseAllEmittersFunction PreviousPause = nullptr;
    TarnGame::SleepFunction PreviousSleep = nullptr;
};

TEST_F(TarnGameTest, RunsFramesUntilTheExitAndEndsWithEverythingTornDown)
{
    OnFrame = [](std::uint64_t frame) {
        if (frame == 3)
        {
            // Posted while frame 3 is being presented, so the loop meets it before a fourth
            // update: three updates and three frames.
            platform::testing::postExit();
            // Nothing after the exit request is delivered.
            platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 5, 5);
            platform::testing::postWindowState(NAV_WINDOW_THUMBNAIL);
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(Record.inits, 1);
    EXPECT_EQ(Record.updates, 3);
    EXPECT_EQ(platform::testing::frames(), 3u);
    EXPECT_EQ(TarnGame::instance().getFrameCount(), 3u);
    EXPECT_EQ(Record.quits, 1);
    EXPECT_TRUE(Record.destroyed);
    EXPECT_TRUE(Record.pointers.empty());
    // Without a pause the loop must not sleep at all.
    EXPECT_TRUE(Sleeps.empty());
    EXPECT_TRUE(SoundPauses::Calls.empty());
    EXPECT_EQ(TarnGame::instance().isActive(), 0);
    EXPECT_TRUE(TarnGame::instance().isDestroyed());
    EXPECT_FALSE(EventHandler::instance().isRunning());
    EXPECT_EQ(EventHandler::instance().getListener(), nullptr);
    EXPECT_EQ(Screen::instance().getDisplay(), EGL_NO_DISPLAY);
    EXPECT_EQ(Application::s_instance, nullptr);
    EXPECT_EQ(appDevice(), nullptr);
    // The frames ran 16 ms apart on the engine clock.
    EXPECT_EQ(Record.frameTimes, (std::vector<int>{10, 16, 16}));
}

TEST_F(TarnGameTest, AMinimisedWindowCostsOnePollEvery100MsAndNoFrame)
{
    OnFrame = [](std::uint64_t frame) {
        if (frame == 2)
            platform::testing::postWindowState(NAV_WINDOW_THUMBNAIL);
        if (frame == 4)
            platform::testing::postExit();
    };
    OnSleep = [](std::size_t sleeps) {
        // The fifth sleep brings the window back, so the loop wakes, handles the event and goes on
        // with frames 3 and 4.
        if (sleeps == 5)
            platform::testing::postWindowState(NAV_WINDOW_FULLSCREEN);
    };
    EXPECT_EQ(run(), 0);
    // Five sleeps of 100 ms and the 16 ms of frame 2 put 516 ms on the clock before frame 3, which
    // the frame times at the end show cut to 100.
    EXPECT_EQ(Sleeps, std::vector<unsigned>(5, 100000));
    for (std::size_t i = 1; i < PollsAtSleep.size(); ++i)
        EXPECT_EQ(PollsAtSleep[i] - PollsAtSleep[i - 1], 1u) << "sleep " << i;
    EXPECT_EQ(Record.updates, 4);
    EXPECT_EQ(platform::testing::frames(), 4u);
    EXPECT_EQ(count("Win32 : Application::Pause()"), 1);
    EXPECT_EQ(count("Win32 : Application::Resume()"), 1);
    // Only the pause goes through the hook; the resume leaves no call.
    ASSERT_EQ(SoundPauses::Calls.size(), 1u);
    EXPECT_EQ(SoundPauses::Calls[0].groupMask, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(SoundPauses::Calls[0].fadeSeconds, 0.1f);
    // The first frame after the pause is clamped to 100 ms of simulation.
    EXPECT_EQ(Record.frameTimes, (std::vector<int>{10, 16, 100, 16}));
}

TEST_F(TarnGameTest, TheKeyboardPausesWhileFullScreenAndIsIgnoredWhileMinimised)
{
    // Frame 1 shows the keyboard, which pauses until sleep 1 hides it. Frame 2 minimises the
    // window, and this pause lasts through sleeps 2 and 3, whose keyboard events are ignored,
    // until sleep 4 restores full screen. That makes two pauses, two resumes, four sleeps and
    // three frames.
    OnFrame = [](std::uint64_t frame) {
        if (frame == 1)
            platform::testing::postKeyboard(VKB_EVENT_SHOWN);
        if (frame == 2)
            platform::testing::postWindowState(NAV_WINDOW_THUMBNAIL);
        if (frame == 3)
            platform::testing::postExit();
    };
    OnSleep = [](std::size_t sleeps) {
        switch (sleeps)
        {
        case 1:
            platform::testing::postKeyboard(VKB_EVENT_HIDDEN); // resumes
            break;
        case 2:
            platform::testing::postKeyboard(VKB_EVENT_HIDDEN); // minimised: nothing
            break;
        case 3:
            platform::testing::postKeyboard(VKB_EVENT_SHOWN); // minimised: nothing
            break;
        case 4:
            platform::testing::postWindowState(NAV_WINDOW_FULLSCREEN);
            break;
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(Sleeps.size(), 4u);
    EXPECT_EQ(Record.updates, 3);
    EXPECT_EQ(count("Win32 : Application::Pause()"), 2);
    EXPECT_EQ(count("Win32 : Application::Resume()"), 2);
    ASSERT_EQ(SoundPauses::Calls.size(), 2u);
    for (const SoundPauses::Call& call : SoundPauses::Calls)
    {
        EXPECT_EQ(call.groupMask, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(call.fadeSeconds, 0.1f);
    }
}

TEST_F(TarnGameTest, TwoPausesInARowPauseTheApplicationOnce)
{
    OnFrame = [](std::uint64_t frame) {
        if (frame == 1)
        {
            // Both events wait in the queue together, so the second pause arrives while the first
            // is in force and before any sleep.
            platform::testing::postKeyboard(VKB_EVENT_SHOWN);
            platform::testing::postWindowState(NAV_WINDOW_INVISIBLE);
        }
        if (frame == 2)
            platform::testing::postExit();
    };
    OnSleep = [](std::size_t sleeps) {
        // Full screen alone ends both pauses; the keyboard is never reported hidden.
        if (sleeps == 2)
            platform::testing::postWindowState(NAV_WINDOW_FULLSCREEN);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(count("appPause()\n"), 2);
    EXPECT_EQ(count("Win32 : Application::Pause()"), 1);
    EXPECT_EQ(count("Win32 : Application::Resume()"), 1);
    // The sound hook is called for each pause request, even when the application is already
    // paused.
    EXPECT_EQ(SoundPauses::Calls.size(), 2u);
    EXPECT_EQ(Record.updates, 2);
}

TEST_F(TarnGameTest, UnknownWindowStatesAndOtherEventsChangeNothing)
{
    OnFrame = [](std::uint64_t frame) {
        if (frame == 1)
        {
            // None of these four may pause the game, so frames 2 and 3 follow without a sleep.
            platform::testing::postWindowState(3);
            platform::testing::postEvent(BPS_DOMAIN_LOCALE, LOCALE_EVENT_CHANGED);
            platform::testing::postEvent(BPS_DOMAIN_NAVIGATOR, 77);
            platform::testing::postKeyboard(42);
        }
        if (frame == 3)
            platform::testing::postExit();
    };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(Sleeps.empty());
    EXPECT_EQ(Record.updates, 3);
    EXPECT_TRUE(SoundPauses::Calls.empty());
}

TEST_F(TarnGameTest, TouchesOfTheFirstTwoFingersReachTheTracker)
{
    // The expectations on the tracker sit inside the callback; this flag proves that they were
    // reached.
    bool checked = false;
    OnFrame = [&checked](std::uint64_t frame) {
        if (frame == 1)
        {
            platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 100, 200);
            platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, 300, 400);
            // The third finger must be dropped before the application, so it appears neither in
            // Record.pointers nor in the tracker.
            platform::testing::postTouch(SCREEN_EVENT_TOUCH, 2, 500, 500);
        }
        if (frame == 2)
        {
            // The frame after the touches applied the first finger's press.
            const TouchScreenIPhone* touches = Application::s_instance->GetTouchScreen();
            EXPECT_NE(touches->getTouchPointInfo(0), nullptr);
            EXPECT_EQ(touches->getTouchPointInfo(2), nullptr);
            checked = true;
            platform::testing::postExit();
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(checked);
    ASSERT_EQ(Record.pointers.size(), 2u);
    EXPECT_EQ(Record.pointers[0].ID, 0);
    EXPECT_EQ(Record.pointers[0].X, 100);
    EXPECT_EQ(Record.pointers[0].Y, 200);
    EXPECT_EQ(Record.pointers[1].ID, 1);
}

TEST_F(TarnGameTest, AnExitDuringTheIntroEndsTheRunWithoutAFrame)
{
    // The same path the bridge builds from the working directory, so the run finds a movie to
    // play.
    std::filesystem::create_directories(Folder / "app/native/data/intro");
    ASSERT_TRUE(tarn::test::WriteMovieFile(Folder / "app/native/data/intro/logo.mp4", {0, 1000, 60000, 64, true, 0}));
    // Queued before the run starts, so it is already waiting when the intro begins.
    platform::testing::postExit();
    EXPECT_EQ(run(), 0);
    // The application is quit and deleted in the normal way although it never got an update.
    EXPECT_EQ(Record.quits, 1);
    EXPECT_EQ(Record.updates, 0);
    EXPECT_EQ(platform::testing::frames(), 0u);
    EXPECT_TRUE(Record.destroyed);
    EXPECT_FALSE(std::filesystem::exists(Folder / "pps/services")) << "the intro's context is gone";
}

TEST_F(TarnGameTest, AScreenThatCannotComeUpEndsTheStartWithStatus1)
{
    const EGLint saved = Screen::egl_conf_attr[4];
    // A sample count that no configuration has, so the screen fails to start.
    Screen::egl_conf_attr[4] = 3;
    const int status = run();
    // Restored as soon as the run returns, because the array is shared with all later starts.
    Screen::egl_conf_attr[4] = saved;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Record.inits, 0) << "no application start without a screen";
    // The application was installed but never initialised, and the failed start must still delete
    // it.
    EXPECT_TRUE(Record.destroyed);
    EXPECT_FALSE(EventHandler::instance().isRunning());
}

} // namespace

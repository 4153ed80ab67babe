// The platform bridge: start-up, the frame gate of pause and resume, touches into engine
// pointer events, the intro path, the exit, and the sound pause hook's default.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/IDevice.h"
#include "engine/ITimer.h"
#include "engine/video/IVideoDriver.h"
#include "base/AppPath.h"
#include "game/app/platform/AppPlaybook.h"
#include "tests/game/app/platform/RecordingApplication.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/GLContext.h"
#include "tests/support/TempFolder.h"

namespace {

using tarn::test::ApplicationRecord;
using tarn::test::RecordingApplication;
using tarn::test::SoundPauses;

// Drives the platform bridge with a real engine device and a recording application, and compares
// what both went through with what the bridge was asked. SetUp swaps the sound pause hook for a
// recorder, opens a GL context, installs the application and only then starts the bridge; TearDown
// takes the bridge down and puts the hook back. The two groups at the end do without this fixture:
// the intro path is checked by changing the working directory, and the hook's own default by
// playing a sound on the sound manager's fixture.
class AppPlaybookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is static and shared by all tests of the program, so calls left by an earlier
        // one must go first.
        SoundPauses::Calls.clear();
        PreviousPause = AppPlaybook::PauseAllEmitters;
        AppPlaybook::PauseAllEmitters = &SoundPauses::record;
        // The device makes the OpenGL ES 2 driver over the context that the program's screen
        // makes current before the application starts.
        if (!GL.open(64, 64))
            GTEST_SKIP() << GL.failure();
        // Has to come before onAppInit: the bridge would otherwise create the game's own
        // application and Record would stay empty.
        new RecordingApplication(Record);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(AppPlaybook::instance().onAppInit(1024, 600));
        ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // Also runs after a skipped SetUp and after a test that has already called it, so it must
        // cope with having no application.
        appDestroy();
        AppPlaybook::PauseAllEmitters = PreviousPause;
    }

    // Runs `step` and returns what it printed.
    template <class Step> std::string printed(Step step)
    {
        ::testing::internal::CaptureStdout();
        step();
        return ::testing::internal::GetCapturedStdout();
    }

    // Members go after TearDown has run, so the context still exists while appDestroy releases the
    // device and its driver.
    tarn::test::GLContext GL;
    tarn::test::FakeClock Clock{1000};
    // The application holds a reference to this and writes to it from its destructor, so the
    // record has to outlive it.
    ApplicationRecord Record;
    AppPlaybook::PauseAllEmittersFunction PreviousPause = nullptr;
};

TEST_F(AppPlaybookTest, StartUpGivesTheApplicationItsSizeDeviceAndFolder)
{
    ASSERT_NE(Application::s_instance, nullptr);
    EXPECT_EQ(Record.inits, 1);
    EXPECT_EQ(Application::s_instance->GetScreenWidth(), 1024);
    EXPECT_EQ(Application::s_instance->GetScreenHeight(), 600);
    EXPECT_EQ(kWindowWidth, 1024);
    EXPECT_EQ(kWindowHeight, 600);
    EXPECT_EQ(Application::s_instance->GetDevice(), appDevice());
    ASSERT_NE(appDevice(), nullptr);
    // The application itself is the device's receiver, so its onEvent override gets to see the
    // pointer events.
    EXPECT_EQ(appDevice()->getEventReceiver(), Application::s_instance);
    // The game draws through the OpenGL ES 2 driver.
    EXPECT_FALSE(Application::s_instance->IsNullDriver());
    ASSERT_NE(appDevice()->getVideoDriver(), nullptr);
    EXPECT_EQ(static_cast<int>(appDevice()->getVideoDriver()->getDriverType()), 8);
    EXPECT_EQ(g_appAlive, 1);
    EXPECT_EQ(g_appPaused, 0);

    ASSERT_NE(m_gAppPath, nullptr);
    EXPECT_STREQ(m_gAppPath, "app/native");
    // The text is 10 characters long, so indices 10 to 511 must all be zero, not only the one that
    // ends the string.
    for (int i = static_cast<int>(std::strlen("app/native")); i < 512; ++i)
        ASSERT_EQ(m_gAppPath[i], '\0') << i;
    EXPECT_STREQ(AppPlaybook::instance().getDataFolder(), "data/");
}

TEST_F(AppPlaybookTest, AFrameRunsTheDeviceAndTheApplicationUnlessPaused)
{
    korin::ITimer* timer = appDevice()->getTimer();
    Clock.advance(40);
    EXPECT_EQ(appUpdate(), 1);
    EXPECT_EQ(Record.updates, 1);
    EXPECT_EQ(Record.frameTimes.back(), 40);
    const std::uint32_t engineTime = timer->getTime();

    // printed() serves here to keep the bridge's output out of the test log; the text is not
    // checked.
    std::string text = printed([] { AppPlaybook::instance().onAppPause(); });
    EXPECT_EQ(g_appPaused, 1);
    // The clock moves on during the pause, so a device tick that slipped through would show as a
    // changed engine time below.
    Clock.advance(40);
    EXPECT_EQ(appUpdate(), 0);
    EXPECT_TRUE(AppPlaybook::instance().onAppUpdate()) << "the loop's call answers true regardless";
    EXPECT_EQ(Record.updates, 1);
    EXPECT_EQ(timer->getTime(), engineTime) << "the device did not tick";

    text = printed([] { AppPlaybook::instance().onAppResume(); });
    EXPECT_EQ(g_appPaused, 0);
    EXPECT_EQ(appUpdate(), 1);
    EXPECT_EQ(Record.updates, 2);
}

TEST_F(AppPlaybookTest, TwoPausesPauseTheApplicationOnceAndAResumeWithoutPauseDoesNothing)
{
    std::string text = printed([] {
        AppPlaybook::instance().onAppResume();
        AppPlaybook::instance().onAppPause();
        AppPlaybook::instance().onAppPause();
    });
    // The bridge prints its own line on every call, the application only when the state really
    // changes: one resume and two pauses give 1 and 2 lines from the bridge, but 0 and 1 from the
    // application.
    EXPECT_EQ(tarn::test::occurrences(text, "appResume()\n"), 1);
    EXPECT_EQ(tarn::test::occurrences(text, "appPause()\n"), 2);
    EXPECT_EQ(tarn::test::occurrences(text, "Win32 : Application::Resume()"), 0);
    EXPECT_EQ(tarn::test::occurrences(text, "Win32 : Application::Pause()"), 1);
    // The sound engine is asked every time; pausing paused emitters changes nothing.
    ASSERT_EQ(SoundPauses::Calls.size(), 2u);
    for (const SoundPauses::Call& call : SoundPauses::Calls)
    {
        EXPECT_EQ(call.groupMask, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(call.fadeSeconds, 0.1f);
    }

    // Pauses are not counted. After two of them a single resume reaches the application, and the
    // second finds nothing to do.
    text = printed([] {
        AppPlaybook::instance().onAppResume();
        AppPlaybook::instance().onAppResume();
    });
    EXPECT_EQ(tarn::test::occurrences(text, "Win32 : Application::Resume()"), 1);
    EXPECT_EQ(g_appPaused, 0);
}

TEST_F(AppPlaybookTest, TouchesBecomePointerEventsOfTheFirstTwoFingers)
{
    AppPlaybook& bridge = AppPlaybook::instance();
    bridge.onTouchPress(0, 10, 20);
    bridge.onTouchMove(1, 30, 40);
    bridge.onTouchRelease(0, 50, 60);
    // Fingers 2 and 7 lie beyond the two that are passed on, so neither these calls nor the
    // unknown kind after them may leave an event.
    bridge.onTouchPress(2, 1, 1);
    bridge.onTouchRelease(7, 1, 1);
    appOnTouch(5, 1, 1, 0); // no such kind

    struct Expected
    {
        int id;
        korin::EPOINTER_INPUT_EVENT kind;
        int x, y;
    };
    const Expected expected[] = {{0, korin::EPIE_PRESSED, 10, 20},
                                 {1, korin::EPIE_MOVED, 30, 40},
                                 {0, korin::EPIE_RELEASED, 50, 60}};
    // Six calls went in and three events come out. The ASSERT also keeps the loop from indexing
    // past a shorter record.
    ASSERT_EQ(Record.pointers.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(Record.pointers[i].ID, expected[i].id) << i;
        EXPECT_EQ(Record.pointers[i].Event, expected[i].kind) << i;
        EXPECT_EQ(Record.pointers[i].X, expected[i].x) << i;
        EXPECT_EQ(Record.pointers[i].Y, expected[i].y) << i;
    }
}

TEST_F(AppPlaybookTest, TheExitQuitsAndReleasesTheApplicationAndItsDevice)
{
    appDestroy();
    EXPECT_EQ(Record.quits, 1);
    EXPECT_TRUE(Record.destroyed);
    EXPECT_EQ(Application::s_instance, nullptr);
    EXPECT_EQ(appDevice(), nullptr);
    EXPECT_EQ(g_appAlive, 0);
    EXPECT_EQ(appUpdate(), 0);
    appOnTouch(1, 1, 1, 0); // nothing left to receive it
    // Pause and resume run with Application::s_instance null here and must return without using
    // it.
    appPause();
    appResume();
    EXPECT_EQ(Record.quits, 1);
}

// The working directory belongs to the whole process, so it is remembered and restored around each
// test. TearDown runs before Folder is destroyed, so the process no longer stands inside the
// folder by then.
class VideoFileNameTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(getcwd(Previous, sizeof(Previous)), nullptr); }
    void TearDown() override { ASSERT_EQ(chdir(Previous), 0); }

    char Previous[4096];
    tarn::test::TempFolder Folder{"tarn_cwd"};
};

TEST_F(VideoFileNameTest, TheIntroPathIsUnderTheWorkingDirectory)
{
    ASSERT_EQ(chdir(Folder.path().c_str()), 0);
    const char* name = AppPlaybook::instance().getVideoFileName();
    ASSERT_NE(name, nullptr);
    char cwd[4096];
    // Read back instead of taken from Folder, because getcwd resolves symbolic links that the
    // folder's path may contain.
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(name), std::string(cwd) + "/app/native/data/intro/logo.mp4");
}

TEST_F(VideoFileNameTest, APathThatDoesNotFitIsRefusedNotCut)
{
    // A working directory just short enough and one just too long for the 256-byte buffer.
    char cwd[4096];
    ASSERT_EQ(chdir(Folder.path().c_str()), 0);
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::size_t suffix = std::strlen("/app/native/data/intro/logo.mp4");
    // The suffix has 31 characters. With a working directory of 20, room is 255 - 31 - 20 - 1 =
    // 203, and the whole path is 20 + 1 + 203 + 31 = 255.
    const std::size_t room = 255 - suffix - std::strlen(cwd) - 1; // one "/" before the new folder
    ASSERT_GT(room, 1u);
    const std::string fits = Folder / std::string(room, 'f');
    // One character more makes 256, which leaves no byte for the terminating zero.
    const std::string tooLong = Folder / std::string(room + 1, 't');
    std::filesystem::create_directory(fits);
    std::filesystem::create_directory(tooLong);

    ASSERT_EQ(chdir(fits.c_str()), 0);
    const char* name = AppPlaybook::instance().getVideoFileName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::strlen(name), 255u);

    ASSERT_EQ(chdir(tooLong.c_str()), 0);
    ::testing::internal::CaptureStdout();
    name = AppPlaybook::instance().getVideoFileName();
    const std::string text = ::testing::internal::GetCapturedStdout();
    // A refusal is a null pointer plus a printed line, so a caller has to test the result before
    // using it.
    EXPECT_EQ(name, nullptr);
    EXPECT_NE(text.find("does not fit"), std::string::npos) << text;
}

using tarn::test::sound::SoundManagerFixture;
using tarn::test::sound::EmitterHandle;
using tarn::test::sound::TamberEngine;

// The hook's own default, on the game's sound manager and the real sound engine.
TEST_F(SoundManagerFixture, ThePlatformPauseHookPausesTheEnginesEmitters)
{
    // Before the engine exists the hook has nothing to pause and makes no engine.
    AppPlaybook::PauseAllEmitters(0xFFFFFFFFu, 0.1f);
    EXPECT_EQ(TamberEngine::s_tamberEngine, nullptr);

    const int sfx = AddFile("sfx_loop", 2, 1000, 1000);
    SoundManagerTamber& sounds = Create();
    EmitterHandle emitter;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    // The emitter does not have to be playing when PlayEx returns, so the test waits for it;
    // pausing earlier would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return Engine().GetStatus(emitter) == tamber::TAMBER_STATUS_PLAYING; }));
    AppPlaybook::PauseAllEmitters(0xFFFFFFFFu, 0.1f);
    // Straight after the call the emitter must have left the playing state, but with a fade of 0.1
    // s it may not be paused yet. That is why the final status is waited for.
    EXPECT_NE(Engine().GetStatus(emitter), tamber::TAMBER_STATUS_PLAYING);
    EXPECT_TRUE(WaitFor([&] { return Engine().GetStatus(emitter) == tamber::TAMBER_STATUS_PAUSED; }));
}

} // namespace

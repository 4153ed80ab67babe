// TARN_FRAME_MS: which values are a frame step, and the clock it puts in place of the wall clock
// in a headless run: before the first frame time passes as it is read, and the loop's sleeps
// move it by what they ask without waiting.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/os.h"
#include "game/app/platform/FrameStepClock.h"
#include "game/app/platform/TarnGame.h"
#include "platform/testing.h"

namespace {

TEST(FrameStepClockTest, AStepIsAWholeNumberOfMillisecondsUpToASecond)
{
    const struct
    {
        const char* text;
        std::uint32_t step; // 0: refused
    } cases[] = {{"16", 16}, {"1", 1}, {"1000", 1000}, {"0", 0},   {"1001", 0}, {"-16", 0},
                 {"16ms", 0}, {" 16", 0}, {"", 0},    {"1.5", 0}, {"99999999999999999999", 0}};
    for (const auto& c : cases)
    {
        std::uint32_t step = 77;
        EXPECT_EQ(FrameStepClock::parseStep(c.text, step), c.step != 0) << '"' << c.text << '"';
        EXPECT_EQ(step, c.step) << '"' << c.text << '"';
    }
}

TEST(FrameStepClockTest, HeadlessTheStepReplacesTheWallClockUntilUninstalled)
{
    platform::testing::reset();
    const korin::os::Timer::RealTimeSource wall = korin::os::Timer::RealTime;
    const TarnGame::SleepFunction sleep = TarnGame::Sleep;

    ASSERT_EQ(setenv("TARN_FRAME_MS", "sixteen", 1), 0);
    EXPECT_FALSE(FrameStepClock::installFromEnvironment());
    EXPECT_EQ(korin::os::Timer::RealTime, wall);

    ASSERT_EQ(setenv("TARN_FRAME_MS", "16", 1), 0);
    ASSERT_TRUE(FrameStepClock::installFromEnvironment());
    // No frame presented yet: every read is a millisecond on.
    const std::uint32_t first = korin::os::Timer::getRealTime();
    EXPECT_EQ(korin::os::Timer::getRealTime(), first + 1);
    // A sleep moves the clock at once.
    TarnGame::Sleep(100000);
    EXPECT_EQ(korin::os::Timer::getRealTime(), first + 2 + 100);

    FrameStepClock::uninstall();
    EXPECT_EQ(korin::os::Timer::RealTime, wall);
    EXPECT_EQ(TarnGame::Sleep, sleep);
    unsetenv("TARN_FRAME_MS");
}

} // namespace

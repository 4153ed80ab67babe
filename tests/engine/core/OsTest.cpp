/*
 * Tests the random generator, the timer and the printer, which all keep their state in static
 * members. The fixtures and scoped helpers put that state into a known condition and restore or
 * reset it afterwards, so tests don't depend on their order. Timer tests replace the real time
 * source with a fake clock: advancing it changes real time at once, while virtual time follows
 * only at the next tick. Printer tests swap the global logger and capture standard output to see
 * where a text ends up.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLogger.h"

using korin::os::Printer;
using korin::os::Randomizer;
using korin::os::Timer;
using tarn::test::FakeClock;

namespace {

// ---- Randomizer ----

class RandomizerTest : public ::testing::Test
{
protected:
    // Seed is shared by the whole process, so it is put back after each test.
    void SetUp() override { Saved = Randomizer::Seed; }
    void TearDown() override { Randomizer::Seed = Saved; }
    std::int32_t Saved = 0;
};

TEST_F(RandomizerTest, SequenceMatchesTheRecurrenceFromTheFixedSeed)
{
    Randomizer::reset();
    EXPECT_EQ(Randomizer::Seed, 0x0F0F0F0F);
    // The same generator done directly in 64 bits.
    std::int64_t reference = 0x0F0F0F0F;
    std::vector<int> first;
    for (int i = 0; i < 100000; ++i)
    {
        // The product needs more than 32 bits before the remainder is taken. The first draw is
        // 252645135 * 40692 % 2147483399 = 632802407.
        reference = reference * 40692 % 2147483399;
        const int value = Randomizer::rand();
        ASSERT_EQ(value, reference) << "draw " << i;
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 2147483398);
        if (i < 16)
            first.push_back(value);
    }
    // Every run yields the same sequence.
    Randomizer::reset();
    for (int value : first)
        EXPECT_EQ(Randomizer::rand(), value);
}

TEST_F(RandomizerTest, SeedsAtTheEdgesStayOnTheRecurrence)
{
    // 52774 is the largest seed whose product stays below the modulus: 52774 * 40692 = 2147479608,
    // which is 3791 short of it. 2147483398 is the largest possible state.
    const std::int32_t seeds[] = {0, 1, 52773, 52774, 2147483398, 2147483398 / 2};
    for (std::int32_t seed : seeds)
    {
        SCOPED_TRACE(seed);
        Randomizer::Seed = seed;
        const std::int64_t expected = static_cast<std::int64_t>(seed) * 40692 % 2147483399;
        EXPECT_EQ(Randomizer::rand(), expected);
    }
    // Zero maps to itself, so a generator seeded with 0 stays at 0 until it is seeded again.
    Randomizer::Seed = 0;
    EXPECT_EQ(Randomizer::rand(), 0);
    EXPECT_EQ(Randomizer::rand(), 0);
}

// ---- Timer ----

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Timer::VirtualTimerStopCounter = 0;
        Timer::VirtualTimerSpeed = 1.0f;
        // The fake clock is already in place here, because members are constructed before SetUp
        // runs. Setting the time to 0 afterwards lets the tests expect plain elapsed milliseconds.
        Timer::initTimer();
        Timer::setTime(0);
    }
    void TearDown() override
    {
        Timer::VirtualTimerStopCounter = 0;
        Timer::VirtualTimerSpeed = 1.0f;
    }
    // Advances real time and then ticks; without the tick the virtual time would not move.
    void pass(std::uint32_t ms)
    {
        Clock.advance(ms);
        Timer::tick();
    }

    FakeClock Clock{50000};
};

TEST_F(TimerTest, RealTimeComesFromTheInstalledSource)
{
    EXPECT_EQ(Timer::getRealTime(), 50000u);
    Clock.advance(7);
    EXPECT_EQ(Timer::getRealTime(), 50007u);
    {
        // A nested clock takes over as the source while it lives, and its destruction brings back
        // the outer one with its time intact.
        FakeClock inner(3);
        EXPECT_EQ(Timer::getRealTime(), 3u);
    }
    EXPECT_EQ(Timer::getRealTime(), 50007u);
}

TEST_F(TimerTest, AFakeClockCanMoveOnEveryRead)
{
    // A read returns the current value first and steps afterwards. The second read therefore
    // leaves the clock at 50004, which is what the later reads see once stepping is off.
    Clock.advanceOnRead(2);
    EXPECT_EQ(Timer::getRealTime(), 50000u);
    EXPECT_EQ(Timer::getRealTime(), 50002u);
    Clock.advanceOnRead(0);
    EXPECT_EQ(Timer::getRealTime(), 50004u);
    EXPECT_EQ(Timer::getRealTime(), 50004u);
}

TEST(TimerWallClock, WallClockComesBackAfterTheFakeOne)
{
    {
        FakeClock clock(5);
        EXPECT_EQ(Timer::getRealTime(), 5u);
    }
    timeval tv;
    gettimeofday(&tv, nullptr);
    const std::uint32_t wall =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(tv.tv_sec) * 1000u + tv.tv_usec / 1000);
    // The wall time is sampled first, so the difference is small and not negative. Unsigned
    // subtraction keeps it right even if the 32-bit millisecond count wraps between the two reads.
    EXPECT_LE(static_cast<std::uint32_t>(Timer::getRealTime() - wall), 1000u);
}

TEST_F(TimerTest, VirtualTimeMovesOnlyAtTicks)
{
    const unsigned ticks = Timer::TickCount;
    Clock.advance(250);
    EXPECT_EQ(Timer::getTime(), 0u);
    Timer::tick();
    EXPECT_EQ(Timer::getTime(), 250u);
    EXPECT_EQ(Timer::TickCount, ticks + 1);
}

TEST_F(TimerTest, SetTimeWithoutTickReadsBackAtAnySpeed)
{
    const float speeds[] = {1.0f, 2.5f, 0.5f, 0.0f};
    for (float speed : speeds)
    {
        SCOPED_TRACE(speed);
        Timer::setSpeed(speed);
        pass(123);
        // The value must read back exactly at speed 0 too, where no amount of elapsed time could
        // produce 1000. The 400 ms that follow stay unseen because no tick comes after them.
        Timer::setTime(1000);
        Clock.advance(400);
        EXPECT_EQ(Timer::getTime(), 1000u);
    }
}

TEST_F(TimerTest, StopAndStartFreezeTheTimeAcrossThePause)
{
    pass(300);
    EXPECT_EQ(Timer::getTime(), 300u);
    Timer::stopTimer();
    EXPECT_TRUE(Timer::isStopped());
    // These 500 ms pass while stopped. They must neither show now nor be caught up by startTimer,
    // so the next 100 ms lead to 400 and not 900.
    pass(500);
    EXPECT_EQ(Timer::getTime(), 300u);
    Timer::startTimer();
    EXPECT_FALSE(Timer::isStopped());
    EXPECT_EQ(Timer::getTime(), 300u);
    pass(100);
    EXPECT_EQ(Timer::getTime(), 400u);
}

TEST_F(TimerTest, StopsNest)
{
    pass(100);
    Timer::stopTimer();
    Timer::stopTimer();
    pass(50);
    // Two stops need two starts: the first start leaves the timer stopped, so the next 50 ms are
    // lost as well.
    Timer::startTimer();
    EXPECT_TRUE(Timer::isStopped());
    pass(50);
    EXPECT_EQ(Timer::getTime(), 100u);
    Timer::startTimer();
    EXPECT_FALSE(Timer::isStopped());
    pass(20);
    EXPECT_EQ(Timer::getTime(), 120u);
}

TEST_F(TimerTest, SpeedChangeMakesNoJump)
{
    pass(100);
    Timer::setSpeed(2.0f);
    EXPECT_EQ(Timer::getSpeed(), 2.0f);
    EXPECT_EQ(Timer::getTime(), 100u);
    pass(100);
    // Only time after the change is scaled: 100 + 100 * 2 = 300, and later 300 + 100 * 0.5 = 350.
    // Scaling the whole elapsed time would make it jump.
    EXPECT_EQ(Timer::getTime(), 300u);
    Timer::setSpeed(0.5f);
    EXPECT_EQ(Timer::getTime(), 300u);
    pass(100);
    EXPECT_EQ(Timer::getTime(), 350u);
}

TEST_F(TimerTest, SpeedChangeWhileStoppedContinuesFromTheFrozenTime)
{
    pass(100);
    Timer::stopTimer();
    pass(1000);
    Timer::setSpeed(3.0f);
    pass(1000);
    EXPECT_EQ(Timer::getTime(), 100u);
    Timer::startTimer();
    pass(10);
    // The 2000 ms spent stopped count at neither speed: 100 + 10 * 3 = 130.
    EXPECT_EQ(Timer::getTime(), 130u);
}

TEST_F(TimerTest, NegativeOrInvalidSpeedStandsTheTimeStill)
{
    const float speeds[] = {-2.0f, -std::numeric_limits<float>::infinity(), std::nanf("")};
    for (float speed : speeds)
    {
        SCOPED_TRACE(speed);
        pass(100);
        // Sampled after the pass, since time runs at normal speed again at the start of each
        // round.
        const std::uint32_t now = Timer::getTime();
        Timer::setSpeed(speed);
        EXPECT_EQ(Timer::getSpeed(), 0.0f);
        // A speed of 0 holds the time still without touching the stop counter, so the timer does
        // not count as stopped.
        EXPECT_FALSE(Timer::isStopped());
        pass(500);
        EXPECT_EQ(Timer::getTime(), now);
        Timer::setSpeed(1.0f);
    }
}

TEST_F(TimerTest, RealTimeWrapsWithoutAJump)
{
    Clock.set(0xFFFFFF00u);
    // Setting the time after the clock's jump makes the new reading the base. The clock then runs
    // from 0xFFFFFF00 over the wrap to 0x100, and the unsigned difference is still 0x200.
    Timer::setTime(5000);
    pass(0x200);
    EXPECT_EQ(Timer::getTime(), 5000u + 0x200u);
}

TEST_F(TimerTest, ScaledTimeBeyondThirtyTwoBitsSaturates)
{
    Timer::setSpeed(1e30f);
    pass(10);
    // 10 ms at this speed is about 1e31, far above the 32-bit range. Converting such a float
    // directly to an integer is undefined in C++, so the result has to be limited to the maximum.
    EXPECT_EQ(Timer::getTime(), 0xFFFFFFFFu);
}

// ---- Printer ----

TEST(Printer, WithoutALoggerNothingIsLoggedAndTheLevelIsNone)
{
    korin::ILogger* saved = Printer::Logger;
    Printer::Logger = nullptr;
    EXPECT_EQ(Printer::getLogLevel(), korin::ELL_NONE);
    ::testing::internal::CaptureStdout();
    Printer::log("text");
    Printer::log("text", "hint", korin::ELL_ERROR);
    Printer::log(L"wide", korin::ELL_WARNING);
    Printer::logf(korin::ELL_ERROR, "%d", 5);
    Printer::logf("%s", "x");
    // With no logger there is nowhere to keep a level, so this call must have no effect and the
    // level still reads as none.
    Printer::setLogLevel(korin::ELL_INFORMATION);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Printer::getLogLevel(), korin::ELL_NONE);
    Printer::Logger = saved;
}

TEST(Printer, ForwardsToTheLogger)
{
    tarn::test::ScopedGlobalLogger global;
    tarn::test::RecordingLogger& logger = global.logger();
    Printer::log("plain", korin::ELL_WARNING);
    Printer::log("text", "hint", korin::ELL_ERROR);
    Printer::log(L"wide", korin::ELL_INFORMATION);
    Printer::logf(korin::ELL_ERROR, "n=%d", 42);
    Printer::logf("s=%s", "x");
    // Stops the test here if a line is lost, because the checks below index into the list.
    ASSERT_EQ(logger.Lines.size(), 5u);
    EXPECT_EQ(logger.Lines[0].text, "plain");
    EXPECT_EQ(logger.Lines[0].level, korin::ELL_WARNING);
    EXPECT_EQ(logger.Lines[1].text, "text: hint");
    EXPECT_EQ(logger.Lines[1].level, korin::ELL_ERROR);
    EXPECT_EQ(logger.Lines[2].text, "wide");
    EXPECT_EQ(logger.Lines[3].text, "n=42");
    EXPECT_EQ(logger.Lines[3].level, korin::ELL_ERROR);
    EXPECT_EQ(logger.Lines[4].text, "s=x");
    EXPECT_EQ(logger.Lines[4].level, korin::ELL_INFORMATION);

    Printer::setLogLevel(korin::ELL_ERROR);
    EXPECT_EQ(logger.Level, korin::ELL_ERROR);
    EXPECT_EQ(Printer::getLogLevel(), korin::ELL_ERROR);
}

TEST(Printer, PrintEndsEachTextWithALineFeed)
{
    tarn::test::ScopedGlobalLogger global;
    ::testing::internal::CaptureStdout();
    Printer::print("a%d", 5);
    Printer::print("%s", "");
    Printer::print("b");
    // The empty text still gets its line feed, which gives the blank line between a5 and b.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "a5\n\nb\n");
    // Printing bypasses the logger.
    EXPECT_TRUE(global.logger().Lines.empty());
}

} // namespace

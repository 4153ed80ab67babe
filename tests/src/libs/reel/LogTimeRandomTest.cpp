// The log callback, the clock and calendar, the random generator and the plug-in loader.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/zu_loadlib.h"
#include "src/libs/reel/src/base/zu_random.h"
#include "src/libs/reel/src/base/zu_timer.h"
#include "tests/src/libs/reel/ReelTestSupport.h"

namespace {

using tarn::test::ReelLogCapture;

// Checks four small services of the reel library by what comes out of them: captured log lines,
// returned numbers and console text. The log test swaps the registered callback twice, so its
// steps depend on their order. The random test recomputes the generator's first number
// independently, then also uses the shared generator behind the free functions, whose state
// outlives the test.
TEST(ReelLog, MessagesReachTheCallbackCutTo499Bytes)
{
    ReelLogCapture log;
    reel::log_msg("plain %d\n", 1);
    reel::log_error("bad %s\n", "tag");
    reel::log_msg("%s", std::string(600, 'x').c_str());
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0].text, "plain 1\n");
    EXPECT_FALSE(log.Lines()[0].error);
    EXPECT_TRUE(log.Lines()[1].error);
    EXPECT_EQ(log.Lines()[2].text.size(), 499u);

    // Registering null replaces the capture as well, so its count stays at 3 although the object
    // is still alive.
    reel::register_log_callback(nullptr);
    reel::log_msg("nobody hears this\n");
    EXPECT_EQ(log.Lines().size(), 3u);

    // The standard logger writes the text as it is, not as a format.
    reel::register_log_callback(reel::standard_logger);
    // Both streams are captured before logging because messages go to stdout and errors to stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    reel::log_msg("%s", "100%d\n");
    reel::log_error("err\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%d\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err\n");
}

TEST(ReelTimer, ClockAndCalendar)
{
    EXPECT_EQ(reel::zu_timer::get_time(1), 1000u);
    EXPECT_EQ(reel::zu_timer::get_milli(123456), 0);
    const std::uint64_t now = reel::zu_timer::get_systime();
    EXPECT_EQ(reel::zu_timer::get_fullyear(now), reel::zu_timer::get_year(now) + 1900);
    const std::uint64_t ticks = reel::zu_timer::get_ticks();
    // The two clocks are read one after the other and a second may turn over in between, so one
    // second of slack is given each way. Ticks are milliseconds.
    EXPECT_GE(ticks / 1000 + 1, now);
    EXPECT_LE(ticks / 1000, now + 1);
    EXPECT_EQ(reel::zu_timer::get_profile_ticks(), 0u);
    EXPECT_DOUBLE_EQ(reel::zu_timer::profile_ticks_to_seconds(2000000), 2.0);
    EXPECT_DOUBLE_EQ(reel::zu_timer::profile_ticks_to_milliseconds(2000), 2.0);
    EXPECT_DOUBLE_EQ(reel::zu_timer::ticks_to_seconds(1500), 1.5);

    // Fields of one instant, whatever the local time zone.
    const std::uint64_t instant = 1700000000;
    EXPECT_GE(reel::zu_timer::get_seconds(instant), 0);
    EXPECT_LE(reel::zu_timer::get_seconds(instant), 59);
    // 1700000000 % 60 is 20. The check holds in zones whose offset is a whole number of minutes.
    EXPECT_EQ(reel::zu_timer::get_seconds(instant), static_cast<int>(instant % 60));
    EXPECT_LE(reel::zu_timer::get_hours(instant), 23);
    // The instant is 22:13:20 UTC on 14 November 2023, so zones far enough east already have the
    // 15th. Months count from 0, which makes November 10.
    EXPECT_GE(reel::zu_timer::get_date(instant), 14);
    EXPECT_LE(reel::zu_timer::get_date(instant), 15);
    EXPECT_EQ(reel::zu_timer::get_month(instant), 10);
    EXPECT_EQ(reel::zu_timer::get_fullyear(instant), 2023);
    EXPECT_LE(reel::zu_timer::get_day(instant), 6);
}

TEST(ReelRandom, TheSequenceIsFixedAndSeedZeroIsSeed12345)
{
    reel::zu_random::generator fresh;
    reel::zu_random::generator again;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fresh.next_random(), again.next_random());

    // The first number of a fresh generator, worked by hand from the seed 987654321.
    std::uint32_t q[8];
    std::uint32_t s = 987654321u;
    for (std::uint32_t& value : q)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        value = s;
    }
    // The product needs 64 bits: its high half becomes the new carry and its low half the number.
    const std::uint64_t t = 716514398ULL * q[0] + 362436;
    std::uint32_t carry = static_cast<std::uint32_t>(t >> 32);
    std::uint32_t x = static_cast<std::uint32_t>(t) + carry;
    // A sum smaller than the carry has wrapped past 32 bits, and the lost carry is added back.
    if (x < carry)
        ++x;
    reel::zu_random::generator first;
    EXPECT_EQ(first.next_random(), 0xFFFFFFFEu - x);
    // Holds only while nothing earlier in the process has seeded or drawn from the shared
    // generator.
    EXPECT_EQ(reel::zu_random::next_random(), 0xFFFFFFFEu - x);

    reel::zu_random::generator zero;
    reel::zu_random::generator twelve;
    // Xorshift turns zero into zero, so a literal zero seed would fill the whole state with zeros.
    zero.seed_random(0);
    twelve.seed_random(12345);
    for (int i = 0; i < 20; ++i)
    {
        const float unit = zero.get_unit_float();
        EXPECT_EQ(unit, twelve.get_unit_float());
        EXPECT_GE(unit, 0.0f);
        EXPECT_LE(unit, 1.0f);
    }
    reel::zu_random::seed_random(7);
    const std::uint32_t seeded = reel::zu_random::next_random();
    reel::zu_random::seed_random(7);
    EXPECT_EQ(reel::zu_random::next_random(), seeded);
}

TEST(ReelLoadlib, NothingLoadsAndTheConstructionSaysSo)
{
    // Capture starts first because the constructor itself prints the message.
    testing::internal::CaptureStdout();
    reel::zu_loadlib library("xyz");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't load shared library 'libxyz.so'\n");
    EXPECT_EQ(library.get_function("reel_module_init"), nullptr);
}

} // namespace

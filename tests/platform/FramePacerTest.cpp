// The 60 Hz beat of presentations in a window: an early frame waits for the next 1/60 s, a late
// one goes on at once and the beat starts again from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/FramePacer.h"

namespace {

using platform::FramePacer;

constexpr std::int64_t P = FramePacer::k_periodNs;
constexpr std::int64_t ms = 1000000;

TEST(FramePacerTest, EarlyFramesWaitForTheBeatAndLateOnesRestartIt)
{
    struct Step
    {
        std::int64_t presentedAt;
        std::int64_t expectedWait;
        const char* what;
    };
    const std::int64_t t0 = 5000 * ms;
    const std::vector<Step> steps = {
        {t0, 0, "the first presentation has nothing to wait for"},
        {t0 + 1 * ms, P - 1 * ms, "a swap that returned at once waits out the period"},
        // The frame went on at t0 + P: the next is due at t0 + 2P.
        {t0 + P + 2 * ms, P - 2 * ms, "the beat is kept from the due time, not from the wake-up"},
        {t0 + 2 * P, P, "presented when it went on, a whole period before it is due"},
        {t0 + 4 * P, 0, "on time: no wait"},
        {t0 + 5 * P + 50 * ms, 0, "late: no wait"},
        {t0 + 5 * P + 51 * ms, P - 1 * ms, "after a late frame the beat starts from it: no burst"},
    };
    FramePacer pacer;
    for (const Step& step : steps)
        EXPECT_EQ(pacer.afterPresentation(step.presentedAt), step.expectedWait) << step.what;
}

TEST(FramePacerTest, ASwapThatNeverBlocksRunsAtSixtyFramesASecond)
{
    // A presentation that returns at once, one after another: one second of frames.
    FramePacer pacer;
    std::int64_t now = 0;
    int frames = 0;
    while (now < 1000 * ms)
    {
        now += pacer.afterPresentation(now) + 10000; // the frame's own work: 10 µs
        ++frames;
    }
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 61);
}

} // namespace

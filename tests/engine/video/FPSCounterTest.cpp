#include <gtest/gtest.h>

#include "engine/core/os.h"
#include "engine/video/CFPSCounter.h"
#include "tests/support/FakeClock.h"

using korin::os::Timer;
using korin::video::CFPSCounter;
using tarn::test::FakeClock;

namespace {

// One frame as the driver's endScene registers it: at the engine's real time.
void frame(CFPSCounter& counter, unsigned primitives, unsigned drawCalls = 0, unsigned drawCalls2D = 0,
           unsigned bindings = 0)
{
    counter.registerFrame(Timer::getRealTime(), primitives, drawCalls, drawCalls2D, bindings);
}

} // namespace

TEST(FPSCounter, StartsAtSixtyFramesPerSecond)
{
    CFPSCounter counter;
    EXPECT_EQ(counter.getFPS(), 60);
    EXPECT_EQ(counter.getPrimitive(), 0u);
    EXPECT_EQ(counter.getPrimitiveAverage(), 0);
    EXPECT_EQ(counter.getPrimitiveTotal(), 0u);
}

TEST(FPSCounter, RatesChangeOnlyWhenAPeriodOf1500MsEnds)
{
    FakeClock clock(1600);
    CFPSCounter counter;
    // The first period started at time 0: the first frame after 1,500 ms ends it at once.
    frame(counter, 100, 7, 2, 5);
    EXPECT_EQ(counter.getFPS(), 1);
    EXPECT_EQ(counter.getPrimitiveAverage(), 63); // ceil(100 000 / 1600)
    EXPECT_EQ(counter.getDrawCalls(), 7u);
    EXPECT_EQ(counter.getDrawCalls2D(), 2u);
    EXPECT_EQ(counter.getTextureBindings(), 5u);

    // Sixty frames 25 ms apart: 59 of them stay within the period and change no rate.
    for (int i = 1; i < 60; ++i)
    {
        clock.advance(25);
        frame(counter, 10, 3, 1, i);
        ASSERT_EQ(counter.getFPS(), 1) << "frame " << i;
    }
    EXPECT_EQ(counter.getPrimitive(), 10u);
    EXPECT_EQ(counter.getTextureBindings(), 59u);
    EXPECT_EQ(counter.getPrimitiveAverage(), 63);

    // 1,499 ms is still inside; at 1,500 ms the period's 60 frames count.
    clock.advance(24);
    frame(counter, 10);
    EXPECT_EQ(counter.getFPS(), 1);
    clock.advance(1);
    frame(counter, 10);
    EXPECT_EQ(counter.getFPS(), 41); // ceil(61 000 / 1500)
    EXPECT_EQ(counter.getPrimitiveAverage(), 407); // ceil(610 000 / 1500)
    EXPECT_EQ(counter.getPrimitiveTotal(), 100u + 61u * 10u);
    EXPECT_EQ(counter.getDrawCalls(), 0u);
}

TEST(FPSCounter, APeriodOfMillionsOfPrimitivesKeepsItsRate)
{
    FakeClock clock(0);
    CFPSCounter counter;
    clock.set(1500);
    frame(counter, 0);
    // Ten million primitives in 1.5 s: the 32-bit product × 1000 would wrap.
    clock.advance(750);
    frame(counter, 5000000);
    clock.advance(750);
    frame(counter, 5000000);
    EXPECT_NEAR(counter.getPrimitiveAverage(), 6666667, 1);
    EXPECT_EQ(counter.getPrimitiveTotal(), 10000000u);
    EXPECT_EQ(counter.getFPS(), 2);
}

TEST(FPSCounter, AClockThatWrapsStillMeasuresTheElapsedTime)
{
    FakeClock clock(2000);
    CFPSCounter counter;
    frame(counter, 0);
    clock.set(0xFFFFFF00u);
    frame(counter, 0);
    // 2000 to 0xFFFFFF00 is an elapsed time far above the period: one frame over it.
    EXPECT_EQ(counter.getFPS(), 1);
    clock.advance(0x100 + 1000);
    frame(counter, 0);
    EXPECT_EQ(counter.getFPS(), 1);
    clock.advance(500);
    frame(counter, 0);
    EXPECT_EQ(counter.getFPS(), 2); // two frames over 1,756 ms across the wrap
}

/*
 * Feeds hand-made samples to the motion sensor classes and checks what they report, so no device
 * has to be moved. Samples go in through moved(), and update() ends a frame by making the current
 * readings the ones later changes are measured from. The order of these two calls therefore
 * decides most of the expected values.
 */
#include <gtest/gtest.h>

#include "game/app/Accelerometer.h"
#include "game/app/Gyroscope.h"

namespace {

TEST(Accelerometer, ThePlatformVariantTurnsTheAxesRound)
{
    AccelerometerIPhone accelerometer;
    EXPECT_FLOAT_EQ(accelerometer.GetX(), 0.0f);
    accelerometer.moved(1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(accelerometer.GetX(), -1.0f);
    EXPECT_FLOAT_EQ(accelerometer.GetY(), -2.0f);
    EXPECT_FLOAT_EQ(accelerometer.GetZ(), -3.0f);
    // The previous reading stays at its starting zero after a sample; it takes over the current
    // one only in update().
    EXPECT_FLOAT_EQ(accelerometer.GetPreviousX(), 0.0f);
    accelerometer.update(123);
    EXPECT_FLOAT_EQ(accelerometer.GetPreviousX(), -1.0f);
    EXPECT_FLOAT_EQ(accelerometer.GetPreviousZ(), -3.0f);
}

TEST(Accelerometer, TheDesktopVariantFakesATabletHeldWideOrTall)
{
    AccelerometerWin32 accelerometer;
    accelerometer.setWide(true);
    EXPECT_TRUE(accelerometer.isWide());
    // Wide puts the half unit on X and tall puts it on Y, with the other axis back at zero each
    // time.
    EXPECT_FLOAT_EQ(accelerometer.GetX(), -0.5f);
    EXPECT_FLOAT_EQ(accelerometer.GetY(), 0.0f);
    accelerometer.setWide(false);
    EXPECT_FALSE(accelerometer.isWide());
    EXPECT_FLOAT_EQ(accelerometer.GetX(), 0.0f);
    EXPECT_FLOAT_EQ(accelerometer.GetY(), -0.5f);
    EXPECT_FALSE(accelerometer.onEvent(korin::SEvent{}));
}

TEST(Gyroscope, WithoutSamplesEveryReadingIsZero)
{
    GyroscopeIPhone gyroscope;
    gyroscope.update(0);
    EXPECT_EQ(gyroscope.getDRoll(), 0.0f);
    EXPECT_EQ(gyroscope.getDPitch(), 0.0f);
    EXPECT_EQ(gyroscope.getDYaw(), 0.0f);
    EXPECT_EQ(gyroscope.getDRollSmoothed(), 0.0f);
    EXPECT_EQ(gyroscope.getDPitchSmoothed(), 0.0f);
    EXPECT_EQ(gyroscope.getDYawSmoothed(), 0.0f);
    EXPECT_EQ(gyroscope.GetDX(), 0.0f);
}

TEST(Gyroscope, AngleChangesTakeTheShortWayAcrossPi)
{
    GyroscopeIPhone gyroscope;
    gyroscope.moved(0, 0, 0, 0.0f, 3.1f, 0.0f);
    gyroscope.update(0);
    gyroscope.moved(0, 0, 0, 0.0f, -3.1f, 0.0f);
    // The plain difference is -3.1 - 3.1 = -6.2; adding a full turn of 6.2832 gives 0.0832, a
    // small step onward past pi.
    EXPECT_NEAR(gyroscope.getDRoll(), 0.0832f, 1e-3f);
}

TEST(Gyroscope, SamplesKeepTheChangeOfEachAxis)
{
    GyroscopeIPhone gyroscope;
    gyroscope.moved(1.0f, 2.0f, 3.0f, 0.1f, 0.2f, 0.3f);
    gyroscope.moved(1.5f, 1.0f, 3.0f, 0.1f, 0.2f, 0.3f);
    // Position changes run from sample to sample: 1.5 - 1.0 = 0.5, with no update() between.
    EXPECT_FLOAT_EQ(gyroscope.GetDX(), 0.5f);
    EXPECT_FLOAT_EQ(gyroscope.GetDY(), -1.0f);
    EXPECT_FLOAT_EQ(gyroscope.GetDZ(), 0.0f);
    EXPECT_FLOAT_EQ(gyroscope.GetX(), 1.5f);
    // Angle changes run from the last update() instead, so the second, equal sample still shows
    // the whole 0.1 from zero.
    EXPECT_FLOAT_EQ(gyroscope.getDPitch(), 0.1f);
    EXPECT_FLOAT_EQ(gyroscope.getDYaw(), 0.3f);
}

TEST(Gyroscope, SmoothingWeighsTheSlotsNotTheAge)
{
    const float first[] = {0.4f, 0.0f, 0.0f, 0.0f};
    const float last[] = {0.0f, 0.0f, 0.0f, 0.4f};
    // The first slot weighs 1/16 (0.4 / 16 = 0.025) and the last 7/16 (0.175).
    EXPECT_FLOAT_EQ(GyroscopeBase::getSmoothValue(first), 0.025f);
    EXPECT_FLOAT_EQ(GyroscopeBase::getSmoothValue(last), 0.175f);

    // The constructor's own step took slot 0, so the next frames write slots 1, 2, 3, 0: a
    // turn in the fourth frame from now lands in slot 0 and weighs least.
    GyroscopeIPhone gyroscope;
    const float rolls[] = {0.0f, 0.0f, 0.0f, 0.4f};
    float smoothed[4];
    for (int frame = 0; frame < 4; ++frame)
    {
        gyroscope.moved(0, 0, 0, 0.0f, rolls[frame], 0.0f);
        gyroscope.update(0);
        smoothed[frame] = gyroscope.getDRollSmoothed();
    }
    EXPECT_FLOAT_EQ(smoothed[2], 0.0f);
    EXPECT_FLOAT_EQ(smoothed[3], 0.025f);
    // With no new sample the roll change is 0 and goes into slot 1, while slot 0 still holds the
    // 0.4.
    gyroscope.update(0);
    EXPECT_FLOAT_EQ(gyroscope.getDRollSmoothed(), 0.025f) << "no change this frame, slot 1 is still 0";
}

} // namespace

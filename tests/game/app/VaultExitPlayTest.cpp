// The end of the sample's mission as a player meets it, in this process on the sample folder that
// tools/mkapp writes: standing on the vault's floor before the ramp's foot, facing up the slope,
// he holds the stick forward, walks up the ramp onto the square, and the level ends. And the
// railing along the platform's front holds him: walked at it from the square, he stays on the
// platform. The frames are 33 ms long, as a slow window draws them. With TARN_SCREENSHOT set the
// frame as the stick lets go is kept. (One run of the game per process: the game object is the
// process's; the cases run in shards of their own.)

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;

constexpr std::uint32_t kFrameMs = 33;
constexpr std::uint64_t kMostFrames = 1400;
// Full over, running.
constexpr int kPush = tarn::test::sample::MoveStickReach + 10;
// The frames between putting the player in place and pressing the stick.
constexpr std::uint64_t kPressAfter = 10;

// A run that taps through the front end, puts the player at `at` facing `yaw` (0 looks along +z,
// a quarter turn toward -x) with the guard blind to him, then holds the stick full forward for
// `holdFrames` and lets go (keeping the frame as TARN_SCREENSHOT under `picture`). `during` sees
// each frame of play after the placement with the player's position and the frames since the
// press began (negative before it); it may end the run. The level leaving play ends it too.
struct StickRun
{
    vector3d<float> last;
    bool pressed = false, leftPlay = false;
    std::string failure;

    void play(tarn::test::InProcessSample& run, const vector3d<float>& at, float yaw, std::uint64_t holdFrames,
              const char* picture, const std::function<void(const vector3d<float>&, long long)>& during)
    {
        tarn::test::FrontEndTaps taps;
        bool placed = false;
        std::uint64_t pressFrame = 0;
        tarn::test::FrameClock clock{kFrameMs};
        clock.onFramePresented(
            [&](std::uint64_t frame)
            {
                if (frame >= kMostFrames)
                {
                    failure = "out of frames";
                    platform::testing::postExit();
                    return;
                }
                if (taps.Skip(frame, kMostFrames))
                    return;
                auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
                if (!placed)
                {
                    if (!taps.Reach(frame, playing))
                        return;
                    if (Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard")))
                        guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                    tarn::test::warpTo(*player, at, yaw);
                    placed = true;
                    pressFrame = frame + kPressAfter;
                    return;
                }
                if (!playing)
                {
                    // The level has left play: the next section loads.
                    if (pressed && !leftPlay)
                    {
                        leftPlay = true;
                        platform::testing::postExit();
                    }
                    return;
                }
                last = player->GetPosition();
                const int stickX = tarn::test::sample::MoveStickX, stickY = tarn::test::sample::MoveStickY;
                if (frame == pressFrame)
                {
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, stickX, stickY);
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, stickX, stickY - kPush);
                    pressed = true;
                }
                if (pressed && frame == pressFrame + holdFrames)
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, stickX, stickY - kPush);
                    tarn::test::screenshotAs(picture);
                }
                during(last, static_cast<long long>(frame) - static_cast<long long>(pressFrame));
            });
        std::string printed;
        EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
        EXPECT_EQ(failure, "") << printed;
        EXPECT_TRUE(pressed) << printed;
    }
};

TEST(VaultExitPlayTest, FromTheRampsFootTheStickWalksUpOntoTheSquareAndTheLevelEnds)
{
    tarn::test::InProcessSample run{"tarn_vault_exit"};
    ASSERT_TRUE(run.ready());

    // On the vault's floor (10, the player's middle 95 above it), 50 before the ramp's foot and
    // a little off its middle, facing up the slope (+z).
    const vector3d<float> foot(-20.f, 105.f, tarn::test::sample::RampZ0 - 50.f);
    // The square's near edge is 450 away, well under three seconds.
    constexpr long long kHoldFrames = 90;

    StickRun stick;
    stick.play(run, foot, 0.f, kHoldFrames, "_exit",
               [&](const vector3d<float>& at, long long sincePress)
               {
                   // Half a second after the stick lets go the level has had its time to end.
                   if (sincePress == kHoldFrames + 20)
                   {
                       stick.failure = "the level did not end; the player is at " + std::to_string(at.X) + ", " +
                                       std::to_string(at.Z);
                       platform::testing::postExit();
                   }
               });
    EXPECT_TRUE(stick.leftPlay);
    // He got there along the platform, not by falling off its front (z 2100) to the floor.
    EXPECT_GT(stick.last.Y, 200.f);
    EXPECT_GT(stick.last.Z, 2100.f);
}

// Walked from beside the square (at x) straight at the platform's front (toward the door, -z),
// the player is held by the railing along it: he does not jump down to the vault's floor, where
// the platform's top would then read as the floor he stands on.
void walkAtThePlatformsFront(float x)
{
    tarn::test::InProcessSample run{"tarn_vault_rail"};
    ASSERT_TRUE(run.ready());

    constexpr float kPlatformMiddle = 225.f, kFront = 2100.f;
    // Two seconds' run would carry him 700 units: well past the front, 150 ahead.
    constexpr long long kHoldFrames = 60;

    float lowest = kPlatformMiddle;
    vector3d<float> lowestAt;
    StickRun stick;
    // Yaw pi faces -z, toward the door.
    stick.play(run, vector3d<float>(x, kPlatformMiddle, 2250.f), 3.14159265f, kHoldFrames, "_rail",
               [&](const vector3d<float>& at, long long sincePress)
               {
                   if (at.Y < lowest)
                   {
                       lowest = at.Y;
                       lowestAt = at;
                   }
                   if (sincePress == kHoldFrames + 20)
                       platform::testing::postExit();
               });
    // He walked up to the front and stayed on the platform's top.
    EXPECT_LT(stick.last.Z, kFront + 60.f) << "he did not reach the front";
    EXPECT_GE(stick.last.Z, kFront - 1.f);
    EXPECT_NEAR(lowest, kPlatformMiddle, 1.f) << "he left the platform at " << lowestAt.X << ", " << lowestAt.Z;
}

// Where the enemy's soldiers may jump down (x 100 to 380), and beside the ramp's top, where they may not.
TEST(VaultExitPlayTest, TheRailingHoldsThePlayerOnThePlatformWhereSoldiersJumpDown) { walkAtThePlatformsFront(150.f); }

TEST(VaultExitPlayTest, TheRailingHoldsThePlayerOnThePlatformNearTheRamp) { walkAtThePlatformsFront(-120.f); }

} // namespace

// The end of the sample's mission as a player meets it, in this process on the sample folder that
// tools/mkapp writes: standing at the top of the vault's ramp and turned toward the green square
// on the platform, he holds the stick forward, walks onto the square, and the level ends. The
// frames are 33 ms long, as a slow window draws them. With TARN_SCREENSHOT set the frame as the
// stick lets go is kept.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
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

TEST(VaultExitPlayTest, FromTheRampsTopTheStickWalksOntoTheSquareAndTheLevelEnds)
{
    tarn::test::InProcessSample run{"tarn_vault_exit"};
    ASSERT_TRUE(run.ready());

    constexpr std::uint32_t kFrameMs = 33;
    // The ramp's top, on the platform (130 above the floor, the player's middle 95 above that),
    // and the middle of the square.
    const vector3d<float> top(-285.f, 225.f, 2166.f);
    constexpr float kSquareX = 0.f, kSquareZ = 2250.f;
    // Yaw 0 looks along +z, a quarter turn toward -x.
    const float towardSquare = std::atan2(-(kSquareX - top.X), kSquareZ - top.Z);
    // Full over, running: the square is about 300 away, well under three seconds.
    constexpr int kPush = tarn::test::sample::MoveStickReach + 10;
    constexpr std::uint64_t kHoldFrames = 90;
    constexpr std::uint64_t kMostFrames = 1400;

    tarn::test::FrontEndTaps taps;
    bool placed = false, pressed = false, ended = false;
    std::uint64_t pressFrame = 0;
    vector3d<float> last;
    std::ostringstream failure;

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
            {
                failure << "out of frames";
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
                // The guard stays where he is and does not see him.
                if (Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard")))
                    guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                tarn::test::warpTo(*player, top, towardSquare);
                placed = true;
                pressFrame = frame + 10;
                return;
            }
            if (!playing)
            {
                // The level has left play: the next section loads.
                if (pressed && !ended)
                {
                    ended = true;
                    platform::testing::postExit();
                }
                return;
            }
            last = player->GetPosition();
            if (frame == pressFrame)
            {
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, tarn::test::sample::MoveStickX, tarn::test::sample::MoveStickY);
                platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, tarn::test::sample::MoveStickX,
                                             tarn::test::sample::MoveStickY - kPush);
                pressed = true;
            }
            if (pressed && frame == pressFrame + kHoldFrames)
            {
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, tarn::test::sample::MoveStickX,
                                             tarn::test::sample::MoveStickY - kPush);
                tarn::test::screenshotAs("_exit");
            }
            // Half a second after the stick lets go the level has had its time to end.
            if (pressed && frame == pressFrame + kHoldFrames + 20)
            {
                failure << "the level did not end; the player is at " << last.X << ", " << last.Z;
                platform::testing::postExit();
            }
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    EXPECT_EQ(failure.str(), "") << printed;
    EXPECT_TRUE(ended) << printed;
    // He got there along the platform, not by falling off its front (z 2100) to the floor.
    EXPECT_GT(last.Y, 200.f);
    EXPECT_GT(last.Z, 2100.f);
}

} // namespace

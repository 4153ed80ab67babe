// The sample level's controls as a newcomer uses them, in the running game on the folder
// tools/mkapp writes, started from the front end in this process: the movement stick walks the
// player slowly under a light push and runs him at a pace he can stop on a mark under a full
// one, and the shortest press moves him a step, not across a room; a drag of the camera pad turns
// the view by its length, the same at 10, 20 and 30 frames a second, so that drags there and
// back return to the start heading, and a drag up or down tilts the view more gently than one
// across turns it; the pad's mark follows the finger and goes back to the middle when it lifts.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SoldierModel.h"

namespace
{

namespace sample = tarn::test::sample;

constexpr std::uint64_t kMostFrames = 4000;
constexpr std::uint32_t kMenuFrameMs = 16;
constexpr int kPad = 0, kStick = 0;
constexpr std::uint32_t kWalkFrameMs = 16;
constexpr float kPi = 3.14159265f;

// One drag of the pad: from its centre offset by (fromX, fromY), by (dx, dy) pixels in five
// equal moves a frame apart, with frames of `frameMs`; the finger then rests until the tracker
// has brought it all the way (its smoothing runs 75 ms) and lifts.
struct Drag
{
    const char* what;
    std::uint32_t frameMs;
    int fromX, fromY;
    int dx, dy;
};

constexpr int kMoves = 5;

const Drag kDrags[] = {
    {"40 px right at 10 frames a second", 100, -20, 0, 40, 0},
    {"40 px right at 20 frames a second", 50, -20, 0, 40, 0},
    {"40 px right at 30 frames a second", 33, -20, 0, 40, 0},
    {"first of four 50 px right", 33, -25, 0, 50, 0},
    {"second of four 50 px right", 50, -25, 0, 50, 0},
    {"third of four 50 px right", 100, -25, 0, 50, 0},
    {"fourth of four 50 px right", 16, -25, 0, 50, 0},
    {"200 px left", 33, 95, 0, -200, 0},
    {"40 px down", 33, 0, -20, 0, 40},
};

// One push of the movement stick: the finger lands on its middle, pushes it `up` pixels the next
// frame, holds it `hold` frames and lifts.
struct Push
{
    const char* what;
    int up;
    int hold;
};

const Push kPushes[] = {
    {"a full push held", 70, 60},
    {"a light push held", 30, 60},
    {"a full push lifted at once", 70, 1},
    {"a full push held for a fifth of a second", 70, 12},
};

// Frames of a held push over which its speed is measured, after the tip has come all the way.
constexpr int kSteadyFrames = 30;

float wrap(float a) { return std::remainder(a, 2.f * kPi); }

} // namespace

TEST(ControlsPlayTest, TheStickWalksAndRunsAtItsSpeedsAndAPadDragTurnsByItsLengthAtAnyFrameRate)
{
    tarn::test::InProcessSample run{"tarn_controls"};
    ASSERT_TRUE(run.ready());

    tarn::test::FrontEndTaps taps;
    tarn::test::FrameClock clock{kMenuFrameMs};
    std::ostringstream failure;
    bool settled = false;
    std::uint64_t settleFrame = 0;
    // The pushes: frames into the current one, where it started and where its steady part did,
    // and per push its steady speed (units a second) and the whole way it carried the player.
    std::size_t push = 0;
    int pushInto = -1;
    korin::core::vector3d<float> pushStart, steadyStart;
    std::vector<float> speeds, distances;
    float moveSlowdown = -1.f;
    std::size_t drag = 0;
    // Frames into the current drag; the yaw and pitch before it, and each drag's turn and tilt.
    int into = -1;
    float yawBefore = 0.f, pitchBefore = 0.f;
    float yawAtStart = 0.f;
    std::vector<float> turned, tilted;
    float yawAfterLeft = 0.f;
    // Where the pad's mark stood as the first drag's finger rested at its end, and after it lifted.
    HUDControl::Point markHeld(-1.f, -1.f), markLifted(-1.f, -1.f);
    // The weapon in hand slows the view's turn by its aim slowdown.
    float slowdown = -1.f;
    bool done = false;

    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames && !done)
            {
                failure << "out of frames at drag " << drag;
                done = true;
            }
            if (done)
            {
                platform::testing::postExit();
                return;
            }
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (!settled)
            {
                if (taps.Reach(frame, playing))
                {
                    settled = true;
                    settleFrame = frame;
                }
                return;
            }
            if (frame < settleFrame + 40)
                return;
            if (!player || !player->GetFPArms())
            {
                failure << "no player once the level plays";
                done = true;
                return;
            }
            // This run is about the view: the guard is kept out of it, seeing no farther than a
            // unit, so that no fight and no aim assistance turns the view.
            if (GameObject* guard = tarn::test::objectByName(world, "guard"))
                if (Character* soldier = dynamic_cast<Character*>(guard))
                    soldier->m_visibilityDistanceSquared = soldier->m_alertVisibilityDistanceSquared = 1.f;
            const FPArms* arms = player->GetFPArms();
            if (const Weapon* weapon = player->GetCurrentWeapon())
            {
                slowdown = weapon->GetAimSlowdown();
                moveSlowdown = weapon->GetMovementSlowdown();
            }
            if (push < std::size(kPushes))
            {
                const Push& p = kPushes[push];
                const korin::core::vector3d<float> at = player->GetPosition();
                const auto along = [](const korin::core::vector3d<float>& a, const korin::core::vector3d<float>& b)
                { return std::hypot(a.X - b.X, a.Z - b.Z); };
                ++pushInto;
                if (pushInto == 0)
                {
                    pushStart = at;
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kStick, sample::MoveStickX, sample::MoveStickY);
                }
                else if (pushInto == 1)
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kStick, sample::MoveStickX, sample::MoveStickY - p.up);
                if (p.hold > kSteadyFrames && pushInto == 1 + p.hold - kSteadyFrames)
                    steadyStart = at;
                if (pushInto == 1 + p.hold)
                {
                    speeds.push_back(p.hold > kSteadyFrames ? along(at, steadyStart) * 1000.f / (kSteadyFrames * kWalkFrameMs)
                                                            : 0.f);
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kStick, sample::MoveStickX, sample::MoveStickY - p.up);
                }
                if (pushInto == 1 + p.hold + 10)
                {
                    distances.push_back(along(at, pushStart));
                    ++push;
                    pushInto = -1;
                }
                return;
            }
            if (drag == std::size(kDrags))
            {
                done = true;
                return;
            }
            const Drag& d = kDrags[drag];
            const int x0 = sample::CameraPadX + d.fromX, y0 = sample::CameraPadY + d.fromY;
            HUDEngine* engine = hud ? hud->GetHUDEngine() : nullptr;
            const HUDControl* mark = engine ? engine->FindControlByName(sample::CameraPadMarkName) : nullptr;
            if (drag == 1 && into == -1 && mark)
                markLifted = mark->GetAbsolutePosition();
            ++into;
            if (into < 0)
                return;
            if (into == 0)
            {
                clock.setStep(d.frameMs);
                yawBefore = player->GetRotation().Y;
                pitchBefore = arms->m_pitch;
                if (drag == 0)
                    yawAtStart = yawBefore;
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, kPad, x0, y0);
            }
            else if (into <= kMoves)
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kPad, x0 + d.dx * into / kMoves,
                                             y0 + d.dy * into / kMoves);
            else if (into * static_cast<int>(d.frameMs) >= (kMoves + 1) * static_cast<int>(d.frameMs) + 150)
            {
                if (drag == 0 && mark)
                    markHeld = mark->GetAbsolutePosition();
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, kPad, x0 + d.dx, y0 + d.dy);
                into = -4;
                turned.push_back(wrap(player->GetRotation().Y - yawBefore));
                tilted.push_back(arms->m_pitch - pitchBefore);
                if (drag == 7)
                    yawAfterLeft = player->GetRotation().Y;
                ++drag;
            }
        });

    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(failure.str(), "") << printed;
    ASSERT_EQ(distances.size(), std::size(kPushes));
    ASSERT_EQ(turned.size(), std::size(kDrags));

    {
        std::ostringstream moves;
        for (std::size_t i = 0; i < distances.size(); ++i)
            moves << kPushes[i].what << ": " << speeds[i] << " units a second, " << distances[i] << " units in all\n";
        SCOPED_TRACE(moves.str());
        // Held, a push moves the player at the speed of its class (walk up to 60 % of a full
        // push, run beyond) times the push past the dead zone, less the rifle's slowdown.
        ASSERT_GE(moveSlowdown, 0.f);
        const auto deflection = [](int up)
        {
            const float past = std::min<float>(up - sample::MoveStickDeadZone, sample::MoveStickReach);
            return past / (sample::MoveStickReach - sample::MoveStickDeadZone) * sample::MoveStickSensitivity * 0.01f;
        };
        const float run = tarn::test::soldier::RunSpeed / 360.f * 1000.f * deflection(70) * (1.f - moveSlowdown);
        const float walk = tarn::test::soldier::WalkSpeed / 360.f * 1000.f * deflection(30) * (1.f - moveSlowdown);
        EXPECT_NEAR(speeds[0], run, 0.03f * run);
        EXPECT_NEAR(speeds[1], walk, 0.03f * walk);
        // The shortest press that moves, and a quick full push, carry the player well short of a
        // 100-unit square.
        EXPECT_GT(distances[2], 0.f);
        EXPECT_LT(distances[2], 20.f);
        EXPECT_LT(distances[3], 70.f);
    }

    std::ostringstream all;
    for (std::size_t i = 0; i < turned.size(); ++i)
        all << kDrags[i].what << ": turn " << turned[i] * 180.f / kPi << " deg, tilt " << tilted[i] * 180.f / kPi
            << " deg\n";
    SCOPED_TRACE(all.str());

    // The pad's mark followed the finger to the drag's end and went back to the pad's middle.
    EXPECT_NEAR(markHeld.X, sample::CameraPadX + kDrags[0].fromX + kDrags[0].dx, 1.f);
    EXPECT_NEAR(markHeld.Y, sample::CameraPadY + kDrags[0].fromY + kDrags[0].dy, 1.f);
    EXPECT_NEAR(markLifted.X, sample::CameraPadX, 1.f);
    EXPECT_NEAR(markLifted.Y, sample::CameraPadY, 1.f);

    // 40 px across turns the same at 10, 20 and 30 frames a second, by the pad's figure less the
    // rifle's slowdown.
    ASSERT_GE(slowdown, 0.f);
    const float expected = 40.f * sample::CameraPadTurnX * (1.f - slowdown);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(std::fabs(turned[i]), expected, 0.1f * expected) << kDrags[i].what;
    // Four drags right and one as long as them left come back to the start heading.
    EXPECT_NEAR(wrap(yawAfterLeft - yawAtStart - (turned[0] + turned[1] + turned[2])), 0.f, 1.5f * kPi / 180.f);
    // A drag up or down tilts the view less than the same drag across turns it, and does tilt it.
    EXPECT_GT(std::fabs(tilted[8]), 0.25f * std::fabs(turned[2]));
    EXPECT_LT(std::fabs(tilted[8]), 0.8f * std::fabs(turned[2]));
}

// Looking up and down in the running game, in this process on the sample folder that tools/mkapp
// writes, started from the front end as a player starts it: standing on the vault's ramp facing up
// it, the player drags the camera pad until the view looks all the way down, then all the way up,
// and again crouched. The eye stays over the player's feet and near the height it has at a level
// view, instead of swinging out ahead over the floor and down toward it. With
// TARN_SCREENSHOT set the level view and each look's end are kept.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tools/writers/FPArmsModel.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SoldierModel.h"

namespace
{

using korin::core::vector3d;
namespace sample = tarn::test::sample;

constexpr std::uint32_t kFrameMs = 33;
constexpr std::uint64_t kMostFrames = 3000;
constexpr int kPad = 1;
constexpr float kFloor = 10.f;
constexpr float kDegree = 3.14159265f / 180.f;
// The crouch lowers the view by this much (6/12).
constexpr float kCrouchDepth = 40.f;

// How far the eye may move from its place at a level view while the view looks all the way up
// or down. Turned about the feet, the view swung the eyes on a lever as long as the body is tall:
// 89 units out ahead over the floor and 103 down at a full look down. The game moves the arms'
// root across with the pitch, by its offset from the player turned by it: the eyes keep over the
// player's feet only on a lever of 66 units about that root, which still lowers them 52 units at
// a full look down and 10 at a full look up.
constexpr float kMostAcross = 10.f;
constexpr float kMostUpDown = 55.f;

// On the ramp, along its middle, its floor 96 units over the vault's there, facing up it (+z)
// toward the exit's square.
constexpr float kStandZ = 2040.f;
constexpr float kRampFloor =
    kFloor + static_cast<float>(sample::RampRise) * (kStandZ - sample::RampZ0) / (sample::RampZ1 - sample::RampZ0);

// A pad stroke: the finger lands below the pad's middle (under the sights button's zone), moves
// kStrokeMoves times by kStrokeStep pixels a frame, rests while the touch tracker brings it all
// the way, and lifts. Strokes repeat until the view looks as far as it goes.
constexpr int kStrokeX = sample::CameraPadX;
constexpr int kStrokeY = sample::CameraPadY + 50;
constexpr int kStrokeMoves = 6;
constexpr int kStrokeStep = 25;
constexpr int kStrokeRest = 6;
constexpr int kMostStrokes = 12;
// The frames the view is left to settle before the eye is read.
constexpr int kSettleFrames = 10;

// A look: standing or crouched, and the way the finger drags on the pad, +1 down the screen (the
// view looks down), -1 up.
struct Look
{
    const char* what;
    bool crouched;
    int way;
    // The suffix of its picture (with TARN_SCREENSHOT set).
    const char* picture;
};

// In the order played: the crouch comes between the standing looks and the crouched ones, the
// view still all the way up.
constexpr Look kLooks[] = {
    {"standing, all the way down", false, 1, "_down"},
    {"standing, all the way up", false, -1, "_up"},
    {"crouched, all the way up", true, -1, "_crouched_up"},
    {"crouched, all the way down", true, 1, "_crouched_down"},
};

} // namespace

TEST(FPArmsLookPlayTest, LookingAllTheWayUpOrDownKeepsTheEyeOverTheFeetStandingAndCrouched)
{
    tarn::test::InProcessSample run{"tarn_fparms_look"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kReach,
        kPlaced,
        kCrouchLevel,
        kCrouchedLevel,
        kStandLevel,
        kLook,
        kCrouchForLook
    };
    Phase phase = kReach;
    tarn::test::FrontEndTaps taps;
    tarn::test::FrameClock clock{kFrameMs};
    std::ostringstream failure;
    std::uint64_t phaseFrame = 0;
    // The eye at a level view, standing and crouched.
    vector3d<float> levelStanding, levelCrouched;
    // Per look: the eye at its end, the pitch it reached and whether the view looked down.
    vector3d<float> eyes[std::size(kLooks)];
    float pitches[std::size(kLooks)] = {};
    bool lookingDown[std::size(kLooks)] = {};
    // The pitch's limits, down and up.
    float lowest = 0.f, highest = 0.f;
    std::size_t look = 0;
    // The current stroke: frames into it (-1 before it), and the strokes made for this look.
    int into = -1, strokes = 0;
    float pitchBefore = 0.f;
    // While set, the look is over and the view settles until that frame.
    std::uint64_t settleUntil = 0;
    bool done = false;

    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames && !done)
            {
                failure << "out of frames in phase " << phase << " at look " << look;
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
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            const korin::scene::ICameraSceneNode* camera = arms ? arms->GetCamera() : nullptr;
            if (phase != kReach && !camera)
            {
                failure << "the arms' camera went away in phase " << phase;
                done = true;
                return;
            }
            switch (phase)
            {
            case kReach:
                if (!taps.Reach(frame, playing))
                    break;
                if (!camera)
                {
                    failure << "no arms camera once the level plays";
                    done = true;
                    break;
                }
                // This run is about the view: the guard is kept out of it, seeing no farther than
                // a unit, so that no fight turns or moves the player.
                if (Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard")))
                    guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                lowest = static_cast<float>(GetConstant(6, 43)) * kDegree;
                highest = static_cast<float>(GetConstant(6, 36)) * kDegree;
                tarn::test::warpTo(*player,
                                   vector3d<float>(static_cast<float>(sample::RampFootX),
                                                   kRampFloor + tarn::test::soldier::HipHeight, kStandZ),
                                   0.f);
                phaseFrame = frame;
                phase = kPlaced;
                break;
            case kPlaced:
                if (frame < phaseFrame + kSettleFrames)
                    break;
                levelStanding = camera->getAbsolutePosition();
                tarn::test::screenshotAs("_level");
                taps.Tap({sample::CrouchButtonX, sample::CrouchButtonY}, frame);
                phaseFrame = frame;
                phase = kCrouchLevel;
                break;
            case kCrouchLevel:
                if (arms->GetCrouchOffset() == -static_cast<int>(kCrouchDepth) || frame > phaseFrame + 300)
                {
                    phaseFrame = frame;
                    phase = kCrouchedLevel;
                }
                break;
            case kCrouchedLevel:
                if (frame < phaseFrame + kSettleFrames)
                    break;
                levelCrouched = camera->getAbsolutePosition();
                taps.Tap({sample::CrouchButtonX, sample::CrouchButtonY}, frame);
                phaseFrame = frame;
                phase = kStandLevel;
                break;
            case kStandLevel:
                if ((arms->GetCrouchOffset() == 0 && frame > phaseFrame + 20) || frame > phaseFrame + 300)
                {
                    into = -1;
                    strokes = 0;
                    phase = kLook;
                }
                break;
            case kLook:
            {
                const Look& l = kLooks[look];
                if (settleUntil)
                {
                    if (frame < settleUntil)
                        break;
                    settleUntil = 0;
                    const vector3d<float> eye = camera->getAbsolutePosition();
                    eyes[look] = eye;
                    pitches[look] = arms->m_pitch;
                    lookingDown[look] = camera->getTarget().Y < eye.Y;
                    tarn::test::screenshotAs(l.picture);
                    if (++look == std::size(kLooks))
                    {
                        done = true;
                        break;
                    }
                    into = -1;
                    strokes = 0;
                    if (kLooks[look].crouched != l.crouched)
                    {
                        taps.Tap({sample::CrouchButtonX, sample::CrouchButtonY}, frame);
                        phaseFrame = frame;
                        phase = kCrouchForLook;
                    }
                    break;
                }
                ++into;
                const int y = kStrokeY + l.way * kStrokeStep * std::min(into, kStrokeMoves);
                if (into == 0)
                {
                    pitchBefore = arms->m_pitch;
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kPad, kStrokeX, kStrokeY);
                }
                else if (into <= kStrokeMoves)
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kPad, kStrokeX, y);
                else if (into == kStrokeMoves + kStrokeRest)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kPad, kStrokeX, y);
                else if (into == kStrokeMoves + kStrokeRest + 2)
                {
                    // A stroke that no longer moves the view: it looks as far as it goes.
                    if (std::fabs(arms->m_pitch - pitchBefore) < 1e-4f || ++strokes == kMostStrokes)
                        settleUntil = frame + kSettleFrames;
                    into = -1;
                }
                break;
            }
            case kCrouchForLook:
                if (arms->GetCrouchOffset() == -static_cast<int>(kCrouchDepth) && frame > phaseFrame + kSettleFrames)
                {
                    into = -1;
                    strokes = 0;
                    phase = kLook;
                }
                else if (frame > phaseFrame + 300)
                {
                    failure << "the player did not crouch";
                    done = true;
                }
                break;
            }
        });

    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(failure.str(), "") << printed;

    const auto text = [](const vector3d<float>& v)
    {
        std::ostringstream out;
        out << "(" << v.X << ", " << v.Y << ", " << v.Z << ")";
        return out.str();
    };
    std::ostringstream all;
    all << "level view: standing " << text(levelStanding) << ", crouched " << text(levelCrouched) << "\n";
    for (std::size_t i = 0; i < std::size(kLooks); ++i)
        all << kLooks[i].what << ": pitch " << pitches[i] / kDegree << " deg, eye " << text(eyes[i]) << "\n";
    SCOPED_TRACE(all.str());

    // The level view: the eyes at their height over the ramp, lowered by the crouch's depth.
    EXPECT_NEAR(levelStanding.Y - kRampFloor, tarn::test::arms::EyeHeight, 1.f);
    EXPECT_NEAR(levelStanding.Y - levelCrouched.Y, kCrouchDepth, 0.5f);
    ASSERT_LT(lowest, 0.f);
    ASSERT_GT(highest, 0.f);
    for (std::size_t i = 0; i < std::size(kLooks); ++i)
    {
        const Look& l = kLooks[i];
        SCOPED_TRACE(l.what);
        // The drags took the view as far as it goes, the way asked.
        EXPECT_EQ(lookingDown[i], l.way > 0);
        EXPECT_TRUE(std::fabs(pitches[i] - lowest) < 1e-3f || std::fabs(pitches[i] - highest) < 1e-3f);
        const vector3d<float> moved = eyes[i] - (l.crouched ? levelCrouched : levelStanding);
        EXPECT_LE(std::hypot(moved.X, moved.Z), kMostAcross);
        EXPECT_LE(std::fabs(moved.Y), kMostUpDown);
    }
}

// The player's first-person view in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it: the level opens on the
// arms' camera with the hands drawn, the crouch button lowers the view by the crouch depth and
// brings it back, a drag on the camera pad turns the view, and the movement stick, steered by
// drags on the pad, walks the player from the hall through the door, round the gallery's low
// wall, into the vault and up its ramp onto the platform, the player standing at its hips over
// the floor and the eyes riding at their height.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Constants.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/objects/GameObjectList.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/characters/SampleRoute.h"
#include "tests/game/app/PadSteer.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tools/writers/FPArmsModel.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SoldierModel.h"
#include "game/ui/Hud.h"

namespace
{

using korin::core::vector3d;
namespace sample = tarn::test::sample;

constexpr float kFloor = 10.f;
constexpr std::uint64_t kMostFrames = 6000;
constexpr int kTouchStick = 0, kTouchPad = 1;

// The route, as a player would walk it (onto the platform, short of the exit zone).
using tarn::test::route::kReached;
using tarn::test::route::Waypoint;
constexpr const auto& kRoute = tarn::test::route::kToPlatform;

// The floor under a point of the route.
float floorAt(float x, float z)
{
    if (z >= 2100.f && z <= 2390.f && x >= -390.f && x <= 390.f)
        return kFloor + 120.f;
    if (z >= sample::RampZ0 && z < sample::RampZ1 && x >= sample::RampX0 && x <= sample::RampX1)
        return kFloor + sample::RampRise * (z - sample::RampZ0) / (sample::RampZ1 - sample::RampZ0);
    return kFloor;
}

// A height within 1 unit of the floor somewhere near a point: the player takes the floor its
// arms found (they stand 24 units off the player) in the frame's floor test, before that frame's
// step; the arms likewise. A sloped tile lies half a unit over the ramp.
bool overFloor(float x, float y, float z)
{
    constexpr float kNear = 40.f;
    float low = floorAt(x, z), high = low;
    for (const float dx : {-kNear, -kNear / 2, 0.f, kNear / 2, kNear})
        for (const float dz : {-kNear, -kNear / 2, 0.f, kNear / 2, kNear})
        {
            low = std::min(low, floorAt(x + dx, z + dz));
            high = std::max(high, floorAt(x + dx, z + dz));
        }
    return y >= low - 1.f && y <= high + 1.f;
}

struct Step
{
    float x, y, z;
    std::string room;
    bool walkable;
    vector3d<float> eye;
};

std::string trace(const std::vector<Step>& steps)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < steps.size(); i += std::max<std::size_t>(1, steps.size() / 40))
        out << "(" << steps[i].x << "," << steps[i].y << "," << steps[i].z << " " << steps[i].room << " eye "
            << steps[i].eye.Y << ") ";
    return out.str();
}

// The room the player stands in, by the part of the corridor its box covers.
std::string roomName(const Character& player)
{
    const SceneRoom* room = player.GetRoom();
    if (!room)
        return "none";
    const float z = room->GetBox().getCenter().Z;
    return z < 800.f ? "hall" : z < 1600.f ? "gallery" : "vault";
}

TEST(FPArmsPlayTest, TheLevelIsSeenThroughTheArmsAndThePlayerWalksIntoTheVault)
{
    tarn::test::InProcessSample run{"tarn_fparms"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kPlay,
        kNewGame,
        kStartLevel,
        kCheckStart,
        kCrouchTap,
        kCrouched,
        kStandTap,
        kStood,
        kCalibrate,
        kWalk,
        kArrived,
        kDone
    };
    Phase phase = kPlay;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    bool armsCamera = false, headIsRig = false, handsShown = false, handsShownAtEnd = false;
    float viewStanding = 0, viewCrouched = 0, viewBack = 0;
    float calibrateYaw = 0, turned = 0;
    bool yawsAgree = false;
    char yaws[300] = "";
    bool stickDown = false;
    tarn::test::PadSteer pad{kTouchPad};
    std::vector<Step> walk;
    std::size_t waypoint = 0;
    float nearest = 1e9f;
    std::uint64_t progressFrame = 0;
    bool lost = false;
    const int crouchDepth = 40;
    float padSign = 1.f, turnWay = 1.f;

    auto heading = [](const korin::scene::ICameraSceneNode* camera)
    {
        const vector3d<float> d = camera->getTarget() - camera->getAbsolutePosition();
        return std::atan2(d.X, d.Z);
    };
    auto handsDrawn = [](FPArms& arms)
    { return arms.IsVisible() && arms.AreHandsVisible() && arms.GetHandsNode() && arms.GetHandsNode()->isVisible(); };

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            korin::scene::ICameraSceneNode* camera = arms ? arms->GetCamera() : nullptr;
            if (phase >= kCheckStart && phase < kDone && !camera)
            {
                lost = true;
                phase = kDone;
            }
            switch (phase)
            {
            case kPlay:
            case kNewGame:
            case kStartLevel:
                if (taps.Reach(frame, playing))
                    phase = kCheckStart, taps.WaitUntil(frame + 30);
                break;
            case kCheckStart:
                // This run is about the view and the walk: the guard is kept out of the fight,
                // seeing no farther than a unit, so that it does not shoot the player down.
                if (GameObjectList* list = world->GetGameObjectList())
                    if (Character* guard = dynamic_cast<Character*>(list->GetGameObjectByName("guard")))
                        guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                armsCamera = world->GetSceneManager()->getFinalActiveCamera() == camera;
                headIsRig = player->m_headNode && player->m_headNode == arms->FindDummy("FPSCamCutscene");
                handsShown = handsDrawn(*arms);
                // The first picture: the hall from the eyes, the hands before them.
                tarn::test::screenshotAs("_start");
                viewStanding = camera->getAbsolutePosition().Y;
                taps.Tap({sample::CrouchButtonX, sample::CrouchButtonY}, frame);
                phase = kCrouchTap;
                break;
            case kCrouchTap:
                phaseFrame = frame;
                phase = kCrouched;
                break;
            case kCrouched:
                if (arms->GetCrouchOffset() == -crouchDepth || frame > phaseFrame + 300)
                {
                    taps.WaitUntil(frame + 5);
                    phase = kStandTap;
                }
                break;
            case kStandTap:
                viewCrouched = camera->getAbsolutePosition().Y;
                taps.Tap({sample::CrouchButtonX, sample::CrouchButtonY}, frame);
                phaseFrame = frame;
                phase = kStood;
                break;
            case kStood:
                if ((arms->GetCrouchOffset() == 0 && frame > phaseFrame + 20) || frame > phaseFrame + 300)
                {
                    viewBack = camera->getAbsolutePosition().Y;
                    // A drag to the right on the camera pad, held.
                    calibrateYaw = heading(camera);
                    pad.Press(sample::CameraPadX, sample::CameraPadY);
                    phaseFrame = frame;
                    phase = kCalibrate;
                }
                break;
            case kCalibrate:
                if (frame == phaseFrame + 2)
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + 20, sample::CameraPadY);
                if (frame > phaseFrame + 12)
                {
                    turned = std::remainder(heading(camera) - calibrateYaw, 6.2831853f);
                    padSign = turned < 0.f ? -1.f : 1.f;
                    yawsAgree = std::fabs(arms->m_yaw - player->GetRotation().Y) < 1e-4f && hud &&
                                std::fabs(hud->m_pitch - arms->m_pitch) < 1e-4f;
                    std::snprintf(yaws, sizeof yaws, "arms %.4f player %.4f hud %.4f; pitch arms %.4f hud %.4f",
                                  arms->m_yaw, player->GetRotation().Y, hud ? hud->m_rotation.Y : 0.f, arms->m_pitch,
                                  hud ? hud->m_pitch : 0.f);
                    // The finger lifts from the pad; the stick goes down at its centre.
                    pad.Release();
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    stickDown = true;
                    progressFrame = frame;
                    phase = kWalk;
                }
                break;
            case kWalk:
            {
                const vector3d<float> p = player->GetPosition();
                Step s{p.X, p.Y, p.Z, roomName(*player), true, camera->getAbsolutePosition()};
                if (PathFinding* paths = world->GetPathFinding())
                    if (const PathFindingGrid::Tile* tile = paths->GetRealTile(player->GetFloorIndex(), p.X, p.Z))
                        s.walkable = PathFindingGrid::Walkable(*tile) != 0;
                walk.push_back(s);
                const Waypoint& to = kRoute[waypoint];
                if (std::hypot(to.x - p.X, to.z - p.Z) < kReached)
                {
                    nearest = 1e9f;
                    progressFrame = frame;
                    ++waypoint;
                }
                if (waypoint == std::size(kRoute))
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    pad.Release();
                    stickDown = false;
                    phaseFrame = frame;
                    phase = kArrived;
                    break;
                }
                // Stuck: no nearer to the next point for 200 frames.
                const float away = std::hypot(kRoute[waypoint].x - p.X, kRoute[waypoint].z - p.Z);
                if (away < nearest - 1.f)
                    nearest = away, progressFrame = frame;
                if (frame > progressFrame + 200)
                {
                    phase = kDone;
                    break;
                }
                // Turn toward the next point with the pad; walk only while facing it.
                const Waypoint& next = kRoute[waypoint];
                const float error =
                    std::remainder(std::atan2(next.x - p.X, next.z - p.Z) - heading(camera), 6.2831853f);
                // Facing away, the error's sign flips from update to update: keep turning one way.
                const float way = std::fabs(error) > 2.5f ? turnWay : (error < 0.f ? -1.f : 1.f);
                turnWay = way;
                pad.Step(padSign * way * std::fabs(error), tarn::test::PadTurnPerPixel(player->GetCurrentWeapon()));
                const bool facing = std::fabs(error) < 0.3f;
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                             facing ? sample::MoveStickY - sample::MoveStickReach - 10 : sample::MoveStickY);
                break;
            }
            case kArrived:
                // Settled in the vault: the last picture is taken as the game ends.
                if (frame > phaseFrame + 20)
                {
                    handsShownAtEnd = handsDrawn(*arms);
                    phase = kDone;
                }
                break;
            case kDone:
                if (stickDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                pad.Release();
                stickDown = false;
                platform::testing::postExit();
                break;
            }
        });

    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The last frame, when TARN_SCREENSHOT asks for it: the vault, the hands before the eyes.
    EXPECT_TRUE(Screen::instance().writeScreenshot());
    EXPECT_TRUE(run.Leave());

    EXPECT_EQ(status, 0);
    ASSERT_EQ(phase, kDone) << printed.substr(printed.size() > 4000 ? printed.size() - 4000 : 0);
    EXPECT_FALSE(lost);
    EXPECT_TRUE(armsCamera);
    EXPECT_TRUE(headIsRig);
    EXPECT_TRUE(handsShown);
    EXPECT_TRUE(handsShownAtEnd);
    EXPECT_NEAR(viewStanding - viewCrouched, static_cast<float>(crouchDepth), 0.5f);
    EXPECT_NEAR(viewBack, viewStanding, 0.5f);

    // A drag on the camera pad turned the view; the player, the arms and the HUD agree on it.
    EXPECT_GT(std::fabs(turned), 0.01f);
    EXPECT_TRUE(yawsAgree) << yaws;

    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(waypoint, std::size(kRoute)) << trace(walk);
    // The rooms the walk went through, in order.
    std::vector<std::string> rooms;
    for (const Step& s : walk)
    {
        EXPECT_TRUE(s.walkable) << "on a blocked tile at " << s.x << "," << s.z;
        // The player stands at its hips over the floor.
        EXPECT_TRUE(overFloor(s.x, s.y - tarn::test::soldier::HipHeight, s.z))
            << s.x << "," << s.y << "," << s.z << " " << trace(walk);
        if (rooms.empty() || rooms.back() != s.room)
            rooms.push_back(s.room);
        // The eyes ride at their height over the floor.
        EXPECT_TRUE(overFloor(s.eye.X, s.eye.Y - tarn::test::arms::EyeHeight, s.eye.Z))
            << s.eye.X << "," << s.eye.Y << "," << s.eye.Z << " " << trace(walk);
    }
    const std::vector<std::string> expected = {"hall", "gallery", "vault"};
    EXPECT_EQ(rooms, expected) << trace(walk);
}

} // namespace

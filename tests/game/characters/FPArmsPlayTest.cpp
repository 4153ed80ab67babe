// The player's first-person view in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it: the level opens on the
// arms' camera with the hands drawn, the crouch button lowers the view by the crouch depth and
// brings it back, and the movement stick with drags on the camera pad walks the player from
// the hall through the door, around the gallery's low wall, into the vault and up the ramp onto
// the platform.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;
using tarn::test::pageButton;
using tarn::test::startButtonShown;
using tarn::test::topMenu;
namespace sample = tarn::test::sample;

constexpr float kFloor = 10.f;
// The route (x, z): down the hall and through its door, past the low wall's right end, through
// the vault's doorway (x 220–380), along the vault to the foot of the ramp by its -X wall, up
// the ramp (z 1700–2100, rising 120) and onto the platform.
const std::vector<std::pair<float, float>> kRoute = {{0, 700},     {300, 1050},  {300, 1450},  {300, 1680},
                                                     {-330, 1660}, {-330, 1750}, {-330, 2080}, {-150, 2250}};
constexpr float kReached = 40.f;
constexpr std::uint64_t kMostFrames = 9000;
constexpr int kTouchStick = 0, kTouchPad = 1;

// The floor's height where the ramp and the platform raise it.
float floorAt(float x, float z)
{
    if (z >= 2100 && z <= 2390 && x >= -390 && x <= 390)
        return kFloor + 120.f;
    if (z >= 1700 && z < 2100 && x >= -390 && x <= -200)
        return kFloor + 120.f * (z - 1700.f) / 400.f;
    return kFloor;
}

struct Step
{
    float x, y, z;
    int room;
    bool walkable;
};

std::string trace(const std::vector<Step>& steps)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < steps.size(); i += std::max<std::size_t>(1, steps.size() / 40))
        out << "(" << steps[i].x << "," << steps[i].y << "," << steps[i].z << " r" << steps[i].room << ") ";
    return out.str();
}

int roomIndex(World& world, const Character& player)
{
    CustomSceneManager* scene = world.GetSceneManager();
    const SceneRoom* room = player.GetRoom();
    if (!scene || !room)
        return -1;
    for (int i = 0; i < scene->GetNumRooms(); ++i)
        if (scene->GetRooms()[static_cast<std::size_t>(i)] == room)
            return i;
    return -1;
}

TEST(FPArmsPlayTest, TheLevelIsSeenThroughTheArmsAndThePlayerWalksOntoThePlatform)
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
        kDone
    };
    Phase phase = kPlay;
    std::uint64_t readyFrame = 0, releaseFrame = 0, startTapFrame = 0, phaseFrame = 0;
    std::pair<int, int> pressed;
    bool armsCamera = false, headIsRig = false, handsShown = false;
    float viewStanding = 0, viewCrouched = 0, viewBack = 0;
    float calibrateYaw = 0, turnSign = 1;
    std::size_t waypoint = 0;
    bool stickDown = false, padDown = false;
    std::vector<Step> walk;
    bool lost = false;
    const int crouchDepth = 40;

    auto tap = [&](std::pair<int, int> where, std::uint64_t frame)
    {
        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, where.first, where.second);
        pressed = where;
        releaseFrame = frame + 2;
        readyFrame = frame + 15;
    };
    auto heading = [](const korin::scene::ICameraSceneNode* camera)
    {
        const vector3d<float> d = camera->getTarget() - camera->getAbsolutePosition();
        return std::atan2(d.X, d.Z);
    };

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
            {
                platform::testing::postExit();
                return;
            }
            if (releaseFrame && frame == releaseFrame)
            {
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, pressed.first, pressed.second);
                releaseFrame = 0;
                return;
            }
            if (releaseFrame || frame < readyFrame)
                return;
            Gameplay* gameplay = Gameplay::s_instance;
            World* world = gameplay ? gameplay->GetWorld() : nullptr;
            const bool playing = world && world->IsReallyStarted() && !gameplay->IsShowingIntroScreen();
            Character* player = playing ? world->GetMainCharacter() : nullptr;
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            korin::scene::ICameraSceneNode* camera = arms ? arms->GetCamera() : nullptr;
            if (phase >= kCheckStart && phase < kDone && !camera)
            {
                lost = true;
                phase = kDone;
            }
            if (std::getenv("TARN_TRACE") && frame % 60 == 0)
            {
                const vector3d<float> p = player ? player->GetPosition() : vector3d<float>();
                std::fprintf(stderr, "frame %llu phase %d waypoint %zu at %.0f,%.0f,%.0f crouch %d heading %.2f stick %d sign %.0f\n",
                             static_cast<unsigned long long>(frame), static_cast<int>(phase), waypoint, p.X, p.Y, p.Z,
                             arms ? arms->GetCrouchOffset() : 99, camera ? heading(camera) : 9.f, stickDown, turnSign);
            }
            switch (phase)
            {
            case kPlay:
                if (topMenu() == "menu_StartMenu")
                    tap(pageButton(0), frame), phase = kNewGame;
                break;
            case kNewGame:
                if (topMenu() == "menu_Play")
                    tap(pageButton(0), frame), phase = kStartLevel;
                break;
            case kStartLevel:
                if (iLoadingFinished && startButtonShown() && frame >= startTapFrame + 60)
                {
                    const tarn::test::InGameButtonPlace start = tarn::test::kLoadingButton;
                    tap({start.left + start.width / 2, start.top + start.height / 2}, frame);
                    startTapFrame = frame;
                }
                if (playing)
                    phase = kCheckStart, readyFrame = frame + 30;
                break;
            case kCheckStart:
                armsCamera = world->GetSceneManager()->getFinalActiveCamera() == camera;
                headIsRig = player->m_headNode && player->m_headNode == arms->FindDummy("FPSCamCutscene");
                handsShown = arms->IsVisible() && arms->AreHandsVisible() && arms->GetHandsNode() &&
                             arms->GetHandsNode()->isVisible();
                // The first screenshot: the hall from the eyes, the hands before them.
                Screen::instance().writeScreenshot();
                viewStanding = camera->getAbsolutePosition().Y;
                tap({sample::CrouchButtonX, sample::CrouchButtonY}, frame);
                phase = kCrouchTap;
                break;
            case kCrouchTap:
                phaseFrame = frame;
                phase = kCrouched;
                break;
            case kCrouched:
                if (arms->GetCrouchOffset() == -crouchDepth || frame > phaseFrame + 300)
                {
                    readyFrame = frame + 5;
                    phase = kStandTap;
                }
                break;
            case kStandTap:
                viewCrouched = camera->getAbsolutePosition().Y;
                tap({sample::CrouchButtonX, sample::CrouchButtonY}, frame);
                phaseFrame = frame;
                phase = kStood;
                break;
            case kStood:
                if ((arms->GetCrouchOffset() == 0 && frame > phaseFrame + 20) || frame > phaseFrame + 300)
                {
                    viewBack = camera->getAbsolutePosition().Y;
                    // Which way a drag to the right turns the view.
                    calibrateYaw = heading(camera);
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + 14, sample::CameraPadY);
                    padDown = true;
                    phaseFrame = frame;
                    phase = kCalibrate;
                }
                break;
            case kCalibrate:
                if (frame > phaseFrame + 8)
                {
                    const float turned = std::remainder(heading(camera) - calibrateYaw, 6.2831853f);
                    turnSign = turned >= 0 ? 1.f : -1.f;
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                    phase = kWalk;
                    phaseFrame = frame;
                }
                break;
            case kWalk:
            {
                const vector3d<float> p = player->GetPosition();
                Step s{p.X, p.Y, p.Z, roomIndex(*world, *player), true};
                if (PathFinding* paths = world->GetPathFinding())
                    if (PathFindingGrid::Tile* tile = paths->GetRealTile(player->GetFloorIndex(), p.X, p.Z))
                        s.walkable = PathFindingGrid::Walkable(*tile) != 0;
                walk.push_back(s);
                const auto [wx, wz] = kRoute[waypoint];
                if (std::hypot(wx - p.X, wz - p.Z) < kReached && ++waypoint == kRoute.size())
                {
                    phase = kDone;
                    break;
                }
                if (frame > phaseFrame + 6000)
                {
                    phase = kDone;
                    break;
                }
                const auto [tx, tz] = kRoute[waypoint];
                const float error = std::remainder(std::atan2(tx - p.X, tz - p.Z) - heading(camera), 6.2831853f);
                // Just past the pad's dead zone the view turns slowly enough to settle.
                const float size = std::fabs(error) < 0.06f ? 0.f : 10.f + std::min(std::fabs(error) * 10.f, 6.f);
                const int drag = static_cast<int>(std::copysign(size, error) * turnSign);
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + drag, sample::CameraPadY);
                // Forward only while facing the next point roughly, so as not to cut corners.
                const bool go = std::fabs(error) < 0.35f;
                if (go && !stickDown)
                {
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    stickDown = true;
                }
                else if (go)
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                                 sample::MoveStickY - sample::MoveStickReach / 2);
                else if (stickDown)
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    stickDown = false;
                }
                break;
            }
            case kDone:
                if (stickDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                if (padDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                stickDown = padDown = false;
                platform::testing::postExit();
                break;
            }
        });

    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The last frame, when TARN_SCREENSHOT asks for it: the platform seen from the eyes.
    EXPECT_TRUE(Screen::instance().writeScreenshot());
    EXPECT_TRUE(run.Leave());

    EXPECT_EQ(status, 0);
    ASSERT_EQ(phase, kDone) << printed.substr(printed.size() > 4000 ? printed.size() - 4000 : 0);
    EXPECT_FALSE(lost);
    EXPECT_TRUE(armsCamera);
    EXPECT_TRUE(headIsRig);
    EXPECT_TRUE(handsShown);
    EXPECT_NEAR(viewStanding - viewCrouched, static_cast<float>(crouchDepth), 0.5f);
    EXPECT_NEAR(viewBack, viewStanding, 0.5f);

    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(waypoint, kRoute.size()) << trace(walk);
    // Room by room: hall, gallery, vault, never back.
    int room = 0;
    for (const Step& s : walk)
    {
        EXPECT_TRUE(s.walkable) << "on a blocked tile at " << s.x << "," << s.z;
        EXPECT_NEAR(s.y, floorAt(s.x, s.z), 1.f) << s.x << "," << s.z << " " << trace(walk);
        if (s.room == room + 1)
            room = s.room;
        EXPECT_EQ(s.room, room) << s.x << "," << s.z << " " << trace(walk);
    }
    EXPECT_EQ(room, 2) << trace(walk);
    const Step& end = walk.back();
    EXPECT_GT(end.z, 2100.f);
    EXPECT_NEAR(end.y, kFloor + 120.f, 1.f);
}

} // namespace

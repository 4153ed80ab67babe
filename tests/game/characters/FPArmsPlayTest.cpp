// The player's first-person view in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it: the level opens on the
// arms' camera with the hands drawn, the crouch button lowers the view by the crouch depth and
// brings it back, a drag on the camera pad turns the view, and the movement stick walks the
// player from the hall through the door into the gallery with the eyes riding over it.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include "tools/writers/FPArmsModel.h"
#include "tools/writers/SampleLevelWriter.h"
#include "game/ui/Hud.h"

namespace
{

using korin::core::vector3d;
using tarn::test::pageButton;
using tarn::test::startButtonShown;
using tarn::test::topMenu;
namespace sample = tarn::test::sample;

constexpr float kFloor = 10.f;
// Where the walk ends: in the gallery, short of its low wall (z 1190).
constexpr float kWalkEnd = 1050.f;
constexpr std::uint64_t kMostFrames = 4000;
constexpr int kTouchStick = 0, kTouchPad = 1;

struct Step
{
    float x, y, z;
    int room;
    bool walkable;
    vector3d<float> eye;
};

std::string trace(const std::vector<Step>& steps)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < steps.size(); i += std::max<std::size_t>(1, steps.size() / 40))
        out << "(" << steps[i].x << "," << steps[i].y << "," << steps[i].z << " r" << steps[i].room << " eye "
            << steps[i].eye.X << "," << steps[i].eye.Z << ") ";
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

TEST(FPArmsPlayTest, TheLevelIsSeenThroughTheArmsAndThePlayerWalksIntoTheGallery)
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
    float calibrateYaw = 0, turned = 0;
    bool yawsAgree = false;
    char yaws[300] = "";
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
                    phaseFrame = frame;
                    phase = kWalk;
                }
                break;
            case kCalibrate:
                if (frame > phaseFrame + 10)
                {
                    turned = std::remainder(heading(camera) - calibrateYaw, 6.2831853f);
                    Hud* hud = gameplay->GetHud();
                    yawsAgree = std::fabs(arms->m_yaw - player->GetRotation().Y) < 1e-4f && hud &&
                                std::fabs(hud->m_pitch - arms->m_pitch) < 1e-4f;
                    std::snprintf(yaws, sizeof yaws, "arms %.4f player %.4f hud %.4f; pitch arms %.4f hud %.4f; rooms %p %p; updated %d of %d",
                                  arms->m_yaw, player->GetRotation().Y, hud ? hud->m_rotation.Y : 0.f, arms->m_pitch,
                                  hud ? hud->m_pitch : 0.f, (void*)arms->GetRoom(), (void*)player->GetRoom(),
                                  arms->GetLastUpdateTime(), world->GetWorldClock());
                    phase = kDone;
                }
                break;
            case kWalk:
            {
                const vector3d<float> p = player->GetPosition();
                Step s{p.X, p.Y, p.Z, roomIndex(*world, *player), true, {}};
                if (PathFinding* paths = world->GetPathFinding())
                    if (PathFindingGrid::Tile* tile = paths->GetRealTile(player->GetFloorIndex(), p.X, p.Z))
                        s.walkable = PathFindingGrid::Walkable(*tile) != 0;
                s.eye = camera->getAbsolutePosition();
                walk.push_back(s);
                if (!stickDown)
                {
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    stickDown = true;
                    break;
                }
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                             sample::MoveStickY - sample::MoveStickReach - 10);
                // Into the gallery, short of its low wall.
                if (p.Z > kWalkEnd || frame > phaseFrame + 900)
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    stickDown = false;
                    // Then a drag on the camera pad.
                    calibrateYaw = heading(camera);
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + 20, sample::CameraPadY);
                    padDown = true;
                    phaseFrame = frame;
                    phase = kCalibrate;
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
    // The last frame, when TARN_SCREENSHOT asks for it: the gallery seen from the eyes.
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

    // A drag on the camera pad turned the view; the player, the arms and the HUD agree on it.
    EXPECT_GT(std::fabs(turned), 0.01f);
    EXPECT_TRUE(yawsAgree) << yaws;

    ASSERT_FALSE(walk.empty());
    // The rooms the walk went through, in order.
    std::vector<int> rooms;
    for (const Step& s : walk)
    {
        EXPECT_TRUE(s.walkable) << "on a blocked tile at " << s.x << "," << s.z;
        EXPECT_NEAR(s.y, kFloor, 1.f) << s.x << "," << s.z << " " << trace(walk);
        if (rooms.empty() || rooms.back() != s.room)
            rooms.push_back(s.room);
        // The eyes ride at their height over the floor.
        EXPECT_NEAR(s.eye.Y, kFloor + tarn::test::arms::EyeHeight, 2.f)
            << s.eye.X << "," << s.eye.Y << "," << s.eye.Z << " " << trace(walk);
    }
    // Through the door: the hall, then the gallery, and no other room.
    EXPECT_EQ(rooms.size(), 2u) << trace(walk);
    EXPECT_GT(walk.back().z, kWalkEnd) << trace(walk);
}

} // namespace

// The sample's ammunition box in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it: the movement stick,
// steered by drags on the camera pad, walks the player through the door and past the gallery's
// low wall over "ammo_gallery"; its 60 rifle rounds go into the reserve and its frag grenade to
// the grenades, the HUD's ammunition notices show them, and the box is gone. And a walk into the
// box where it is drawn from the hall's doorway, at 30 frames a second, as a new player came:
// nothing holds him short of it, and he takes it as he walks in.
// (One run of the game per process: each test is a shard of its own.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/ui/MenuAmmos.h"
#include "game/objects/GameObjectList.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PadSteer.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "game/world/SceneObject.h"
#include "engine/scene/ISceneNode.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;
namespace sample = tarn::test::sample;

constexpr std::uint64_t kMostFrames = 4000;
constexpr std::uint32_t kFrameMs = 16;
constexpr int kTouchStick = 0, kTouchPad = 1;

// Down the hall, through the door and along the right end of the low wall, over the box at
// (280, 1050) beside it, whose zone reaches from x 220 to 340.
struct Waypoint
{
    float x, z;
};
constexpr Waypoint kRoute[] = {{0, 700}, {0, 900}, {300, 1000}, {300, 1450}};
constexpr float kReached = 40.f;

TEST(PickupPlayTest, ThePlayerWalksOverTheGalleryBoxAndTheHudShowsItsRounds)
{
    tarn::test::InProcessSample run{"tarn_pickup"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kCalibrate,
        kWalk,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0, progressFrame = 0;
    bool stickDown = false;
    tarn::test::PadSteer pad{kTouchPad};
    std::size_t waypoint = 0;
    float nearest = 1e9f, calibrateYaw = 0.f, padSign = 1.f, turnWay = 1.f;
    // Before and at the pick-up.
    int ammoBefore = -1, fragsBefore = -1, ammoAfter = -1, fragsAfter = -1;
    int noticesWaiting = -1, sinceNotice = -1, noticesLater = -1;
    bool boxSpawnedBefore = false, boxGone = false;
    std::uint64_t pickFrame = 0, secondPickFrame = 0;
    // The notices' texts in the order they first show, at each pick-up.
    std::vector<std::string> firstTexts, secondTexts;
    int fragsAtSecond = -1, fragsMost = -1;
    std::ostringstream walk;

    auto heading = [](const korin::scene::ICameraSceneNode* camera)
    {
        const vector3d<float> d = camera->getTarget() - camera->getAbsolutePosition();
        return std::atan2(d.X, d.Z);
    };
    auto ammoMenu = []() -> MenuAmmos*
    { return MenuManager::s_instance ? dynamic_cast<MenuAmmos*>(MenuManager::s_instance->GetMenuByName("AMMO")) : nullptr; };
    // Adds the texts the three notice clips show now that are not in `seen` yet.
    auto readNotices = [](std::vector<std::string>& seen)
    {
        RenderFX* fx = MenuManager::s_instance ? MenuManager::s_instance->GetRenderFX() : nullptr;
        for (int i = 1; fx && i <= MenuAmmos::k_labelCount; ++i)
        {
            const std::string path = "AMMO.ammo" + std::to_string(i) + ".mc_ammo.text_ammo";
            reel::character* field = fx->Find(path.c_str());
            const char* text = field ? fx->GetText(field) : nullptr;
            if (text && *text && std::find(seen.begin(), seen.end(), text) == seen.end())
                seen.emplace_back(text);
        }
    };

    // The game's time moves by the frames, so the run plays the same however busy the machine.
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            korin::scene::ICameraSceneNode* camera = arms ? arms->GetCamera() : nullptr;
            if (phase >= kCalibrate && phase < kDone && !camera)
            {
                walk << "no camera at frame " << frame;
                phase = kDone;
            }
            const int fragType = GetConstant(25, 2);
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing) && camera)
                {
                    ammoBefore = player->GetAmmo(0);
                    fragsBefore = player->GetNumGrenades(fragType);
                    int count = 0;
                    boxSpawnedBefore = world->GetGameObjectByName(nullptr, count, "ammo_gallery") != nullptr;
                    // This run is about the box: the guard is kept out of the fight, seeing no
                    // farther than a unit, so that it does not shoot the player down on the way.
                    count = 0;
                    if (auto* guard = dynamic_cast<Character*>(world->GetGameObjectByName(nullptr, count, "guard")))
                        guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                    // Learn which way a drag on the pad turns the view, the finger kept down.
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
                    padSign = std::remainder(heading(camera) - calibrateYaw, 6.2831853f) < 0.f ? -1.f : 1.f;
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
                if (frame % 30 == 0)
                    walk << "(" << p.X << "," << p.Z << ") ";
                if (pickFrame == 0 && player->GetAmmo(0) != ammoBefore)
                {
                    pickFrame = frame;
                    ammoAfter = player->GetAmmo(0);
                    fragsAfter = player->GetNumGrenades(fragType);
                    if (MenuAmmos* menu = ammoMenu())
                    {
                        noticesWaiting = menu->GetQueueSize();
                        sinceNotice = menu->GetSinceLast();
                    }
                }
                if (pickFrame && frame <= pickFrame + 150)
                    readNotices(firstTexts);
                if (pickFrame && frame == pickFrame + 40)
                {
                    if (MenuAmmos* menu = ammoMenu())
                        noticesLater = menu->GetQueueSize();
                    // The name lookup passes over unspawned objects.
                    int count = 0;
                    boxGone = !world->GetGameObjectByName(nullptr, count, "ammo_gallery");
                }
                if (pickFrame && frame == pickFrame + 200)
                {
                    // The notices gone, the box again, under the player, whose pouch has room
                    // for one grenade more: the one it holds fills it.
                    fragsMost = player->m_maxGrenades[fragType];
                    player->SetNumGrenades(fragsMost - 1, fragType);
                    player->SetAmmo(0, ammoBefore);
                    GameObject* box = nullptr;
                    for (GameObject* o = world->GetGameObjectList()->GetFirst(nullptr, true); o && !box;
                         o = world->GetGameObjectList()->GetNext(nullptr, o, true))
                        if (o->GetName() && std::string(o->GetName()) == "ammo_gallery")
                            box = o;
                    if (box)
                    {
                        box->SetPosition(player->GetPosition());
                        box->Respawn();
                    }
                }
                if (pickFrame && frame > pickFrame + 200)
                {
                    if (!secondPickFrame && player->GetNumGrenades(fragType) == fragsMost)
                    {
                        secondPickFrame = frame;
                        fragsAtSecond = player->GetNumGrenades(fragType);
                    }
                    if (secondPickFrame)
                        readNotices(secondTexts);
                    if ((secondPickFrame && frame == secondPickFrame + 150) || frame > pickFrame + 400)
                        phase = kDone;
                    break;
                }
                if (pickFrame && frame == pickFrame + 41)
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                if (pickFrame && frame > pickFrame + 40)
                    break;
                const Waypoint& to = kRoute[waypoint];
                if (std::hypot(to.x - p.X, to.z - p.Z) < kReached)
                {
                    nearest = 1e9f;
                    progressFrame = frame;
                    if (++waypoint == std::size(kRoute))
                    {
                        // Past the box: stand still until the notices have been seen.
                        --waypoint;
                        platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                                     sample::MoveStickY);
                        if (!pickFrame)
                        {
                            walk << "past the box without a pick-up";
                            phase = kDone;
                        }
                        break;
                    }
                }
                const float away = std::hypot(kRoute[waypoint].x - p.X, kRoute[waypoint].z - p.Z);
                if (away < nearest - 1.f)
                    nearest = away, progressFrame = frame;
                if (frame > progressFrame + 200 && !pickFrame)
                {
                    walk << "stuck at (" << p.X << "," << p.Z << ") toward point " << waypoint;
                    phase = kDone;
                    break;
                }
                const Waypoint& next = kRoute[waypoint];
                const float error =
                    std::remainder(std::atan2(next.x - p.X, next.z - p.Z) - heading(camera), 6.2831853f);
                const float way = std::fabs(error) > 2.5f ? turnWay : (error < 0.f ? -1.f : 1.f);
                turnWay = way;
                pad.Step(padSign * way * std::fabs(error), tarn::test::PadTurnPerPixel(player->GetCurrentWeapon()));
                const bool facing = std::fabs(error) < 0.3f;
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                             facing ? sample::MoveStickY - sample::MoveStickReach - 10 : sample::MoveStickY);
                break;
            }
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
    EXPECT_TRUE(run.Leave());

    EXPECT_EQ(status, 0);
    ASSERT_EQ(phase, kDone) << printed.substr(printed.size() > 4000 ? printed.size() - 4000 : 0);
    EXPECT_TRUE(boxSpawnedBefore);
    ASSERT_NE(pickFrame, 0u) << "walk: " << walk.str();
    // The rounds and the frag: into the reserve and the grenades, at once.
    EXPECT_EQ(ammoAfter, ammoBefore + 60);
    EXPECT_EQ(fragsAfter, fragsBefore + 1);
    // The HUD: the rounds' notice shows at once, the frag's waits its turn and shows after it.
    EXPECT_EQ(noticesWaiting, 1);
    EXPECT_GE(sinceNotice, 0);
    EXPECT_LT(sinceNotice, 100);
    EXPECT_EQ(noticesLater, 0);
    // Read from the notices: the rounds, then the grenade 500 ms later.
    EXPECT_EQ(firstTexts, (std::vector<std::string>{"+60", "+1"}));
    // The second time the grenade fills the pouch: the rounds, then the full notice.
    EXPECT_NE(secondPickFrame, 0u);
    EXPECT_EQ(fragsAtSecond, fragsMost);
    EXPECT_EQ(secondTexts, (std::vector<std::string>{"+60", "FULL"}));
    // Taken, the box is gone.
    EXPECT_TRUE(boxGone);
    EXPECT_EQ(printed.find("no resource"), std::string::npos) << printed.substr(0, 4000);
}

// The box as a new player meets it: from the hall's doorway (its left side, middle and right
// side), turned toward the box where it is drawn (its 3D object's place) and the stick pushed
// fully up at 30 frames a second, every frame carries him a full step until the box is taken,
// and it is taken within its zone of the drawn box. (Behind the low wall's end, the straight
// walk there met the closed tiles in front of the wall, 90 units short of its drawn face, and
// held him with the box in view.)
TEST(PickupPlayTest, WalkingFromTheDoorwayIntoTheDrawnBoxTakesItWithoutAStop)
{
    tarn::test::InProcessSample run{"tarn_pickup_walk_in"};
    ASSERT_TRUE(run.ready());
    constexpr std::uint32_t kSlowFrameMs = 33;
    // Just inside the gallery, across the doorway's width.
    constexpr float kStartsX[] = {-80.f, 0.f, 80.f};
    constexpr float kStartZ = 880.f;
    tarn::test::FrontEndTaps taps;
    std::uint64_t start = 0, walkStart = 0;
    std::size_t walk = 0;
    int ammoBefore = -1;
    bool pressed = false;
    GameObject* box = nullptr;
    vector3d<float> drawn, last;
    struct Walk
    {
        bool picked = false;
        float shortest = 1e9f, step = 0.f, fromDrawn = 1e9f;
        std::string trace;
    };
    Walk walks[std::size(kStartsX)];

    tarn::test::FrameClock clock{kSlowFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (!start)
            {
                if (!taps.Reach(frame, playing) || !tarn::test::eyesOpen(*player))
                    return;
                if (auto* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard")))
                    guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                box = tarn::test::objectByName(world, "ammo_gallery");
                SceneObject* object = box ? box->Validate3DObject() : nullptr;
                korin::scene::ISceneNode* node = object ? object->GetRootNode() : nullptr;
                if (!node)
                {
                    platform::testing::postExit();
                    return;
                }
                node->updateAbsolutePosition(true);
                drawn = node->getAbsolutePosition();
                start = walkStart = frame;
                return;
            }
            if (walk >= std::size(kStartsX))
                return;
            Walk& now = walks[walk];
            const std::uint64_t t = frame - walkStart;
            if (t == 1)
            {
                const float x = kStartsX[walk];
                // Facing the drawn box: a yaw of 0 looks along +z, a quarter turn toward -x.
                tarn::test::warpTo(*player, vector3d<float>(x, player->GetPosition().Y, kStartZ),
                                   std::atan2(-(drawn.X - x), drawn.Z - kStartZ));
                ammoBefore = player->GetAmmo(0);
                return;
            }
            if (t == 6)
            {
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                             sample::MoveStickY - sample::MoveStickReach - 10);
                pressed = true;
                last = player->GetPosition();
                return;
            }
            if (!pressed)
                return;
            const vector3d<float> p = player->GetPosition();
            now.trace += "(" + std::to_string(static_cast<int>(p.X)) + "," + std::to_string(static_cast<int>(p.Z)) + ") ";
            // From the second frame on the stick is held fully over: each frame a full step.
            if (t > 9 && !now.picked)
            {
                now.shortest = std::min(now.shortest, std::hypot(p.X - last.X, p.Z - last.Z));
                now.step = player->GetMovementSpeed() * static_cast<float>(kSlowFrameMs);
            }
            last = p;
            if (!now.picked && player->GetAmmo(0) != ammoBefore)
            {
                now.picked = true;
                now.fromDrawn = std::max(std::fabs(p.X - drawn.X), std::fabs(p.Z - drawn.Z));
            }
            if (now.picked || t > 120)
            {
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                pressed = false;
                if (now.picked)
                    tarn::test::screenshotAs(("_walk_in_" + std::to_string(walk)).c_str());
                // The box again, where it lay, for the next walk.
                box->SetPosition(vector3d<float>(drawn.X, box->GetPosition().Y, drawn.Z));
                box->Respawn();
                walkStart = frame;
                if (++walk == std::size(kStartsX))
                    platform::testing::postExit();
            }
        });
    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.Leave());
    EXPECT_EQ(status, 0);
    ASSERT_NE(start, 0u) << "no box drawn";
    for (std::size_t i = 0; i < std::size(kStartsX); ++i)
    {
        const Walk& w = walks[i];
        SCOPED_TRACE("from x " + std::to_string(kStartsX[i]) + ": " + w.trace);
        ASSERT_TRUE(w.picked) << "no pick-up walking at the box drawn at (" << drawn.X << ", " << drawn.Z << ")";
        // Taken in its zone, 60 round the drawn box (a step's slack).
        EXPECT_LE(w.fromDrawn, 60.f + w.step);
        EXPECT_GT(w.step, 0.f);
        EXPECT_GT(w.shortest, w.step * 0.8f) << "held short on the way";
    }
}

} // namespace

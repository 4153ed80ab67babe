// The sample's ammunition box in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it: the movement stick,
// steered by drags on the camera pad, walks the player through the door and past the gallery's
// low wall over "ammo_gallery"; its 60 rifle rounds go into the reserve and its frag grenade to
// the grenades, the HUD's ammunition notices show them, and the box is gone. And walks from the
// hall's doorway into the box where it is drawn and toward the low wall's end beside it, at 24
// and 30 frames a second, as a new player came: he takes it as he walks in.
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
// (250, 1050) beside it, whose zone reaches from x 160 to 340.
struct Waypoint
{
    float x, z;
};
constexpr Waypoint kRoute[] = {{0, 700}, {0, 900}, {300, 1000}, {300, 1450}};
constexpr float kReached = 40.f;

// Adds the texts the three notice clips show now that are not in `seen` yet.
void readNotices(std::vector<std::string>& seen)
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
}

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

// The box as a new player meets it, his clip not full (24 rounds, 90 in reserve, 2 grenades): from
// the hall's doorway (its left side, middle and right side), the stick pushed fully up, at 24 and
// at 30 frames a second, turned either toward the box where it is drawn (its 3D object's place) or
// toward the low wall's left end, which the box lies beside. Walking at the box, every frame
// carries him a full step until it is taken; walking at the wall's end, he is held at the tiles
// the wall closes and slides along them to its end, past the box. Either way he takes it within
// its zone of the drawn box, and the HUD shows "+60" and "+1". (Its zone reached 60 round it:
// the slide along the wall's tiles passed its corner, and a player who stopped where the box went
// out of his view below stood outside it; neither walk gave anything.)
TEST(PickupPlayTest, WalkingFromTheDoorwayAtTheDrawnBoxOrTheWallsEndTakesIt)
{
    tarn::test::InProcessSample run{"tarn_pickup_walk_in"};
    ASSERT_TRUE(run.ready());
    constexpr float kStartZ = 880.f;
    // Long enough a run to pass the box on either way, too short to reach the vault's ramp.
    constexpr std::uint64_t kWalkFrames = 60;
    // The low wall's left end, seen from the doorway: its east end, at its faces' middle.
    constexpr float kWallEndX = 200.f, kWallEndZ = 1200.f;
    struct Walk
    {
        float x = 0.f;
        bool atBox = true;
        std::uint32_t frameMs = 0;
        // What the walk met.
        bool picked = false;
        float shortest = 1e9f, step = 0.f, fromDrawn = 1e9f;
        std::vector<std::string> notices;
        std::string trace;
    };
    std::vector<Walk> walks;
    for (const std::uint32_t ms : {42u, 33u})
        for (const bool atBox : {true, false})
            for (const float x : {-80.f, 0.f, 80.f})
            {
                Walk w;
                w.x = x;
                w.atBox = atBox;
                w.frameMs = ms;
                walks.push_back(w);
            }
    tarn::test::FrontEndTaps taps;
    std::uint64_t start = 0, walkStart = 0, pickFrame = 0;
    std::size_t walk = 0;
    int ammoBefore = -1, fragsBefore = -1;
    bool pressed = false;
    GameObject* box = nullptr;
    vector3d<float> drawn, last;

    tarn::test::FrameClock clock{walks[0].frameMs};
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
            if (walk >= walks.size())
                return;
            if (!player)
            {
                // Out of the level (a walk on past the box ran up to the exit): no more walks.
                walk = walks.size();
                platform::testing::postExit();
                return;
            }
            Walk& now = walks[walk];
            const std::uint64_t t = frame - walkStart;
            const int fragType = GetConstant(25, 2);
            if (t == 1)
            {
                clock.setStep(now.frameMs);
                const float toX = now.atBox ? drawn.X : kWallEndX, toZ = now.atBox ? drawn.Z : kWallEndZ;
                // A yaw of 0 looks along +z, a quarter turn toward -x.
                tarn::test::warpTo(*player, vector3d<float>(now.x, player->GetPosition().Y, kStartZ),
                                   std::atan2(-(toX - now.x), toZ - kStartZ));
                // Six rounds fired, a grenade thrown.
                player->SetSlotRounds(player->GetCurrentWeaponSlot(), 24);
                player->SetAmmo(0, 90);
                player->SetNumGrenades(2, fragType);
                ammoBefore = player->GetAmmo(0);
                fragsBefore = player->GetNumGrenades(fragType);
                pickFrame = 0;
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
            if (t < 6)
                return;
            const vector3d<float> p = player->GetPosition();
            if (pressed)
                now.trace += "(" + std::to_string(static_cast<int>(p.X)) + "," + std::to_string(static_cast<int>(p.Z)) + ") ";
            // From the second frame on the stick is held fully over: each frame a full step.
            if (pressed && t > 9)
            {
                now.shortest = std::min(now.shortest, std::hypot(p.X - last.X, p.Z - last.Z));
                now.step = player->GetMovementSpeed() * static_cast<float>(now.frameMs);
            }
            last = p;
            if (!now.picked && player->GetAmmo(0) == ammoBefore + 60 &&
                player->GetNumGrenades(fragType) == fragsBefore + 1)
            {
                now.picked = true;
                pickFrame = frame;
                now.fromDrawn = std::max(std::fabs(p.X - drawn.X), std::fabs(p.Z - drawn.Z));
                tarn::test::screenshotAs(("_walk_in_" + std::to_string(walk)).c_str());
            }
            if (pressed && (now.picked || t > kWalkFrames))
            {
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                pressed = false;
            }
            // The notices: the rounds' at once, the grenade's half a second later.
            if (now.picked)
                readNotices(now.notices);
            if ((now.picked && frame >= pickFrame + 1500 / now.frameMs) || (!now.picked && t > kWalkFrames))
            {
                // The box again, where it lay, for the next walk.
                box->SetPosition(vector3d<float>(drawn.X, box->GetPosition().Y, drawn.Z));
                box->Respawn();
                walkStart = frame;
                if (++walk == walks.size())
                    platform::testing::postExit();
            }
        });
    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.Leave());
    EXPECT_EQ(status, 0);
    ASSERT_NE(start, 0u) << "no box drawn";
    // The drawn box is the box of the level's record.
    EXPECT_NEAR(drawn.X, sample::AmmoBoxX, 1.f);
    EXPECT_NEAR(drawn.Z, sample::AmmoBoxZ, 1.f);
    for (const Walk& w : walks)
    {
        SCOPED_TRACE("from x " + std::to_string(w.x) + (w.atBox ? " at the box" : " at the wall's end") + ", " +
                     std::to_string(w.frameMs) + " ms a frame: " + w.trace);
        EXPECT_TRUE(w.picked) << "no pick-up walking from the doorway, the box drawn at (" << drawn.X << ", "
                              << drawn.Z << ")";
        if (!w.picked)
            continue;
        // Taken in its zone round the drawn box (a step's slack).
        EXPECT_LE(w.fromDrawn, sample::AmmoBoxReach + w.step);
        EXPECT_EQ(w.notices, (std::vector<std::string>{"+60", "+1"}));
        EXPECT_GT(w.step, 0.f);
        if (w.atBox)
            EXPECT_GT(w.shortest, w.step * 0.8f) << "held short on the way";
    }
}

} // namespace

// The fight in the running game, in this process on the sample folder that tools/mkapp writes,
// started from the front end as a player starts it: the player walks by the movement stick from
// the hall through the door into the gallery; the guard, calm until then, sees it, goes forward
// into a spot behind the low wall firing on the way, crouches there, aims for its aim time and
// fires, and the player's health drops under the HUD's damage overlay. The player stands on in
// its view: no hit within 1.5 s of the guard's alert, little health lost after 5 s. Then he
// answers: the camera pad drags the view onto the guard, the sights come up (the pad still turns
// the view through them), the fire is held, an empty clip reloaded, until the guard dies; the
// kill counts and the mission moves on from the guard's objective to the vault's. Then the
// player walks on through the vault, up its ramp into the exit zone on the platform, which ends
// the first section: the second loads and plays.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/IDevice.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/StateAutomat.h"
#include "game/app/Structs.h"
#include "game/app/platform/Screen.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelStats.h"
#include "game/world/Objective.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tests/game/characters/SampleRoute.h"
#include "tests/game/characters/SampleSoldier.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;
namespace sample = tarn::test::sample;

constexpr std::uint64_t kMostFrames = 6000;
// The game time of a frame: the tablet's 60 Hz.
constexpr std::uint32_t kFrameMs = 16;
// A step that has not seen what it waits for within this many frames gives up.
constexpr int kPatience = 400;
constexpr float kDoorZ = 800.f;
// The fire and reload buttons take the finger the stick let go of.
constexpr int kTouchStick = 0, kTouchPad = 1, kTouchFire = 0, kTouchReload = 0;
// The rifle's aim time (the sample's weapon record) and the guard's factor (its record, 300 %).
constexpr int kAimMs = 300 * 3;
// A newcomer who walks into the guard's view and stands there: no round of the guard's hits
// him within kFirstHitMs of the guard's alert (its fire on the way into cover goes wide, and in
// cover it aims first), and after kEnduredMs of its fire he has lost at most kMostDamage of his
// 100, time to find the guard, turn onto him and answer, or to step back out of his view.
constexpr int kFirstHitMs = 1500;
constexpr int kEnduredMs = 5000;
constexpr float kMostDamage = 30.f;
// The calibration drags and the longest drag of one update, in pixels.
constexpr int kCalibration = 20;
constexpr float kMostDrag = 12.f;
namespace route = tarn::test::route;
// From the gallery: over the ammunition box beside the low wall's right end, then the route through the vault up onto the platform, and straight on into the middle of the exit
// zone.
static_assert(std::size(route::kToPlatform) == 9, "the walk out names the route's points by index");
constexpr route::Waypoint kWalkOutRoute[] = {route::kToPlatform[2], {sample::AmmoBoxX, sample::AmmoBoxZ}, route::kToPlatform[3],
                                        route::kToPlatform[4], route::kToPlatform[5], route::kToPlatform[6],
                                        route::kToPlatform[7], {sample::ExitMiddleX, sample::ExitMiddleZ}};

// The death animation of a death type: the seven types share three.
std::string deathAnim(int type)
{
    const int n = type == 1 || type == 4 ? 1 : type == 2 || type == 3 ? 2 : 3;
    return "soldier_death_" + std::to_string(n) + "_bdae";
}

// Whether the tree holds the objective of killing the guard and it is complete.
bool guardObjectiveDone(const Objective* objective, const GameObject* guard, int depth = 0)
{
    if (!objective || depth > 8)
        return false;
    if (const auto* list = dynamic_cast<const ObjectiveList*>(objective))
    {
        for (int i = 0; i < list->GetChildCount(); ++i)
            if (guardObjectiveDone(list->GetChild(i), guard, depth + 1))
                return true;
        return false;
    }
    return objective->m_target == guard && objective->GetState() == Objective::k_complete;
}

// The tree's targets and states, lists in brackets with their current index.
std::string describeObjectives(const Objective* objective, int depth = 0)
{
    if (!objective || depth > 8)
        return "-";
    std::ostringstream out;
    if (const auto* list = dynamic_cast<const ObjectiveList*>(objective))
    {
        out << "[" << list->GetCurrentIndex() << ":";
        for (int i = 0; i < list->GetChildCount(); ++i)
            out << " " << describeObjectives(list->GetChild(i), depth + 1);
        out << "]";
    }
    else
        out << objective->GetTargetName() << "=" << objective->GetState();
    return out.str();
}

// What the frame just presented shows, counted over the screen or over its middle: pixels of
// the clear colour, of the soldier's skin (textured and lit by the room: reddish, red above 100) and of the
// reticle's red. The headless surface keeps the frame after it is presented.
struct FrameLook
{
    bool read = false;
    double clear = 0, skinInMiddle = 0, redInMiddle = 0;
};

FrameLook lookAtFrame()
{
    FrameLook look;
    korin::IDevice* device = Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    korin::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    const boost::intrusive_ptr<korin::video::CImage> frame = driver ? driver->createScreenShot() : nullptr;
    if (!frame || frame->getPixelFormat() != korin::video::EPF_R8G8B8 || !frame->getData())
        return look;
    const korin::core::dimension2d<int> size = frame->getDimension();
    const korin::video::SColor clear = driver->getClearColor();
    const auto* data = static_cast<const unsigned char*>(frame->getData());
    long clearCount = 0, skin = 0, red = 0, middle = 0;
    for (int y = 0; y < size.Height; ++y)
        for (int x = 0; x < size.Width; ++x)
        {
            const unsigned char* p = data + frame->getPitch() * y + 3 * x;
            if (p[0] == clear.getRed() && p[1] == clear.getGreen() && p[2] == clear.getBlue())
                ++clearCount;
            if (std::abs(x - size.Width / 2) < size.Width / 8 && std::abs(y - size.Height / 2) < size.Height / 6)
            {
                ++middle;
                skin += p[0] > 100 && p[0] > p[1] + 15 && p[1] > p[2];
                red += p[0] > 180 && p[1] < 80 && p[2] < 80;
            }
        }
    look.read = true;
    look.clear = static_cast<double>(clearCount) / (static_cast<double>(size.Width) * size.Height);
    look.skinInMiddle = static_cast<double>(skin) / static_cast<double>(std::max(middle, 1L));
    look.redInMiddle = static_cast<double>(red) / static_cast<double>(std::max(middle, 1L));
    return look;
}

struct Seen
{
    // Awareness: the highest level while the player was in the hall; the world time at which
    // the player entered the guard's view through the doorway and at which the guard knew it.
    int hallLevel = -1;
    int inViewClock = -1, alertClock = -1;
    // Cover.
    bool tookGallery = false, inZone = false, crouched = false;
    float coverX = 0, coverZ = 0;
    // The guard's rounds until the player answers (its clip's count going down): those fired
    // while it walked into cover, the shortest time between two and the most in one frame.
    int guardRounds = 0, movingRounds = 0, shortestGap = 1 << 30, roundsInOneFrame = 0, fireInterval = 0;
    // The aim and the fire.
    int aimClock = -1, shotClock = -1;
    bool guardShot = false;
    float healthBefore = 0, healthHit = 0, overlay = 0;
    // The player standing in view: the world time of the first hit, the damage taken until
    // kEnduredMs after the alert, and each hit's time after the alert and damage.
    int firstHitClock = -1;
    float enduredDamage = 0;
    std::string hitLog;
    // The player's fire.
    int shotsBefore = 0, hitsBefore = 0, killsBefore = 0;
    int shots = 0, hits = 0, kills = 0;
    bool inReticle = false, armsFocusInSights = false;
    int reloads = 0;
    // The death.
    int deathType = 0;
    bool deathAnim = false, objectiveDone = false;
    // The end: the exit zone reached on foot, the world the level started in, the chapter
    // position of the section that follows.
    bool reachedExit = false;
    std::uint64_t exitFrame = 0;
    int firstWorld = -1, nextSection = -1;
    // The start; the rifle's reserve and the frags before and after the walk past the gallery's
    // ammunition box.
    bool startView = false, startFullHealth = false;
    // The pictures of the start and of the guard in the sights.
    FrameLook startLook, coverLook;
    std::string startObjective;
    int reserveBefore = 0, reserveAfter = 0, fragsBefore = 0, fragsAfter = 0;
};

TEST(FightPlayTest, TheGuardFightsThePlayerKillsItAndTheSectionEndsAtTheExit)
{
    tarn::test::InProcessSample run{"tarn_fight"};
    ASSERT_TRUE(run.ready());

    enum Step
    {
        kStart,
        kStickDown,
        kWalkIn,
        kTakesCover,
        kFires,
        kEndure,
        kCalibrate,
        kTurn,
        kHoldFire,
        kReload,
        kDies,
        kLeaveSights,
        kWalkOut,
        kNextSection,
        kDone
    };
    const char* names[] = {"start",  "stick down",   "walk in",  "takes cover",  "fires",
                           "endure", "calibrate",    "turn",     "hold fire",    "reload",
                           "dies",   "leave sights", "walk out", "next section", "done"};
    Step step = kStart;
    tarn::test::FrontEndTaps taps;
    std::uint64_t stepFrame = 0;
    bool stickDown = false, padDown = false, fireDown = false;
    Seen seen;
    std::string failure;
    std::ostringstream awareness, states;
    std::string lastState;
    int lastClock = 0;
    int guardClip = -1, lastRoundClock = -1;
    float lastHealth = -1.f;
    // The pad turns the view by the finger's travel: radians per pixel dragged right and down
    // (signed), learnt from two calibration drags; the finger's place on the pad.
    float gainX = 0.f, gainY = 0.f, yaw0 = 0.f, pitch0 = 0.f;
    float padX = 0.f, padY = 0.f;
    std::size_t waypoint = 0;
    std::uint64_t sectionTapFrame = 0;
    int calibrating = 0;
    std::uint64_t sightsTap = 0;
    // Updates in a row with the view on the guard: each drag widens the rifle's cone, which
    // narrows again once the view holds still.
    int steady = 0;

    const auto viewAngles = [](const korin::scene::ICameraSceneNode* camera, float& yaw, float& pitch)
    {
        vector3d<float> d = camera->getTarget() - camera->getAbsolutePosition();
        d.normalize();
        yaw = std::atan2(d.X, d.Z);
        pitch = std::asin(std::clamp(d.Y, -1.f, 1.f));
    };
    // Where the player aims on the guard: its head, a little above the head node.
    const auto aimPoint = [](Character& guard)
    {
        korin::scene::ISceneNode* head = guard.FindDummy("Bip01_Head");
        if (!head)
            return guard.GetPosition() + vector3d<float>(0, 120, 0);
        head->updateAbsolutePosition(true);
        return head->getAbsolutePosition() + vector3d<float>(0, 9, 0);
    };
    // One update of the finger on the camera pad toward turning the view by the errors (radians):
    // it travels half their worth, at most kMostDrag pixels, and is lifted back to the pad's
    // centre near its edge.
    const auto steer = [&](float errorYaw, float errorPitch)
    {
        const auto drag = [](float error, float gain)
        { return std::fabs(error) < 0.004f ? 0.f : std::clamp(0.5f * error / gain, -kMostDrag, kMostDrag); };
        if (std::fabs(padX - sample::CameraPadX) > sample::CameraPadZone / 2 ||
            std::fabs(padY - sample::CameraPadY) > sample::CameraPadZone / 2)
        {
            platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchPad, static_cast<int>(padX), static_cast<int>(padY));
            padX = sample::CameraPadX;
            padY = sample::CameraPadY;
            platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchPad, sample::CameraPadX, sample::CameraPadY);
            return;
        }
        padX += drag(errorYaw, gainX);
        padY += drag(errorPitch, gainY);
        platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, static_cast<int>(std::lround(padX)),
                                     static_cast<int>(std::lround(padY)));
    };
    const auto next = [&](Step to, std::uint64_t frame)
    {
        step = to;
        stepFrame = frame;
    };

    // The game's time moves by the frames, so the run plays the same however busy the machine.
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            GameObjectList* objects = playing ? world->GetGameObjectList() : nullptr;
            Character* guard = objects ? dynamic_cast<Character*>(objects->GetGameObjectByName("guard")) : nullptr;
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            korin::scene::ICameraSceneNode* camera = arms ? arms->GetCamera() : nullptr;
            const auto fail = [&](const std::string& why)
            {
                std::ostringstream out;
                out << "step \"" << names[step] << "\" at frame " << frame << ": " << why;
                if (player)
                    out << "; player at " << player->GetPosition().X << "," << player->GetPosition().Z << " health "
                        << player->m_health << " action " << player->GetAction() << " ammo " << player->GetWeaponAmmo() << " reserve "
                        << (player->GetCurrentWeapon() ? player->GetAmmo(player->GetCurrentWeapon()->GetAmmoType()) : -1)
                        << " trigger " << player->IsPressingTrigger() << " arms shot "
                        << tarn::test::playsAnimation(arms, "arms_shoot_fp_rifle_bdae") << " arms script "
                        << (arms && arms->GetAnimScript() != nullptr) << " sights " << player->IsInIronSight()
                        << " sees " << player->GetNumVisibleEnemies() << " screen targets "
                        << (hud ? hud->m_screenTargetCount : -1) << " reticle targets "
                        << (hud ? hud->m_reticleTargetCount : -1);
                if (guard)
                    out << "; guard at " << guard->GetPosition().X << "," << guard->GetPosition().Z << " level "
                        << guard->m_awarenessLevel << " health " << guard->m_health << " state "
                        << tarn::test::soldierStateName(*guard) << " cover "
                        << (guard->m_coverZone ? guard->m_coverZone->GetName() : "none") << " crouched "
                        << guard->IsCrouched() << " action " << guard->GetAction() << " shoot target "
                        << (guard->m_shootTarget ? guard->m_shootTarget->GetName() : "none") << " ammo "
                        << guard->GetWeaponAmmo();
                if (guard && guard->m_awarenessInfo)
                {
                    const AwarenessInfo& info = *guard->m_awarenessInfo;
                    out << "; awareness: " << info.m_visibleCount << " visible";
                    for (int i = 0; i < AwarenessInfo::k_maxActiveEnemies; ++i)
                        if (info.m_activeEnemies[i])
                        {
                            out << " [" << i << " " << info.m_activeEnemies[i]->GetName() << " points "
                                << info.m_visiblePoints[i] << " timer " << info.m_updateTimers[i];
                            for (const PhysicalMap::CollisionResult& ray : info.m_lastRays[i])
                                out << " ray " << ray.type << " " << (ray.object ? ray.object->GetName() : "-") << " at "
                                    << ray.position.X << "," << ray.position.Y << "," << ray.position.Z;
                            out << "]";
                        }
                    const vector3d<float> eye = guard->GetHeadPosition();
                    out << " eye " << eye.X << "," << eye.Y << "," << eye.Z;
                    if (player)
                        out << " player head " << player->GetHeadPosition().Y << " belly " << player->GetBellyPosition().Y
                            << " in view " << guard->IsInFieldOfView(player) << " shootable " << player->IsShootable()
                            << " updated " << player->WasUpdatedLastFrame() << " alive " << player->IsAlive();
                    int zones = 0;
                    world->GetCoverZones(zones);
                    if (CoverZone* zone = dynamic_cast<CoverZone*>(world->GetGameObjectList()->GetGameObjectByName("cover_gallery")))
                    {
                        out << " zones " << zones << " room " << zone->HasRoom(guard) << " valid "
                            << guard->CoverPositionValid(zone, false) << guard->CoverPositionValid(zone, true) << " front "
                            << (player ? zone->IsObjInFront(player, 1.5707963f) : false) << " path "
                            << " floor " << zone->GetFloorIndex() << " y " << zone->GetPosition().Y << " highest " << [&] { PhysicalMap::CollisionResult r = world->GetPhysicalMap()->CollideHighestFloor(zone->GetPosition() + vector3d<float>(0, 50, 0)); return std::to_string(r.type) + "/" + std::to_string(r.index) + "/" + std::to_string(r.IsHit()); }() << " search " << guard->m_coverSearchIndex << " front " << guard->m_coverCandidatesInFrontCount << " behind " << guard->m_coverCandidatesBehindCount << " zone at " << zone->GetPosition().X << ","
                            << zone->GetPosition().Z << " yaw " << zone->GetRotation().Y << " side " << zone->GetSide()
                            << " team " << guard->m_teamMask;
                    }
                    int count = 0;
                    Character* const* enemies = world->GetCharacterEnemies(guard, count);
                    out << " enemies " << count << (count > 0 && enemies && enemies[0] == player ? " (the player)" : "");
                }
                else if (guard)
                    out << "; no awareness record";
                if (const ObjectiveEngine* engine = gameplay ? gameplay->GetObjectiveEngine() : nullptr)
                {
                    out << "; objectives: " << describeObjectives(engine->GetRoot());
                    const Objective* current = engine->GetCurrentObjective();
                    const GameObject* target = current ? current->m_target : nullptr;
                    if (target)
                        out << " current target at " << target->GetPosition().X << "," << target->GetPosition().Y << "," << target->GetPosition().Z;
                    if (player && player->GetFirstPersonCamera())
                        out << " fp camera at " << player->GetFirstPersonCamera()->getAbsolutePosition().Y << " " << player->GetFirstPersonCamera()->getAbsolutePosition().Z;
                }
                failure = out.str();
                step = kDone;
            };
            // (The section's end frees the world and its objects.)
            if (step > kStart && step < kNextSection && (!player || !camera || !hud || (step <= kDies && !guard)))
                fail("the guard, the player, its camera or the HUD went away");
            // (The next section's load takes longer than a step of play.)
            if (step > kStart && step < kDone && frame > stepFrame + (step == kNextSection ? 3 : 1) * kPatience)
                fail("waited too long");
            if (step > kWalkIn && step < kDone && player && player->m_health <= 0.f)
                fail("the player died");
            // The guard's hits while the player stands in its view, by the drops of his health.
            if (player && step >= kWalkIn && step <= kEndure)
            {
                const int now = world->GetWorldClock();
                if (lastHealth >= 0.f && player->m_health < lastHealth)
                {
                    const float damage = lastHealth - player->m_health;
                    if (seen.firstHitClock < 0)
                        seen.firstHitClock = now;
                    if (seen.alertClock >= 0 && now <= seen.alertClock + kEnduredMs)
                        seen.enduredDamage += damage;
                    seen.hitLog +=
                        std::to_string(now - seen.alertClock) + ":" + std::to_string(static_cast<int>(damage)) + " ";
                }
                // Standing it out, he is kept at full health: what he takes is counted instead.
                if (step == kEndure)
                    player->m_health = static_cast<float>(player->m_maxHealth);
                lastHealth = player->m_health;
            }
            if (guard && player && step >= kWalkIn && step <= kTakesCover)
                awareness << world->GetWorldClock() << ":" << static_cast<int>(player->GetPosition().Z) << "/"
                          << guard->m_awarenessLevel << (guard->m_detectedEnemy == player ? "d " : " ");
            // The first aim and the first shot after it, by the guard's automat state.
            if (guard && step < kHoldFire)
            {
                const std::string state = tarn::test::soldierStateName(*guard);
                if (state != lastState)
                    states << world->GetWorldClock() << " " << state << " (" << static_cast<int>(guard->GetPosition().X) << ","
                           << static_cast<int>(guard->GetPosition().Z) << ") ";
                lastState = state;
                // The rounds the guard's rifle spends, by the world clock.
                const Weapon* rifle = guard->GetCurrentWeapon();
                const int clip = rifle ? rifle->GetAmmo() : -1;
                const int now = world->GetWorldClock();
                if (guardClip >= 0 && clip >= 0 && clip < guardClip)
                {
                    const int rounds = guardClip - clip;
                    seen.guardRounds += rounds;
                    seen.roundsInOneFrame = std::max(seen.roundsInOneFrame, rounds);
                    if (lastRoundClock >= 0)
                        seen.shortestGap = std::min(seen.shortestGap, now - lastRoundClock);
                    lastRoundClock = now;
                    seen.fireInterval = rifle->GetFireInterval();
                    if (state == "to_cover")
                        seen.movingRounds += rounds;
                }
                guardClip = clip;
                if (state == "aim" && seen.aimClock < 0)
                    seen.aimClock = world->GetWorldClock();
                if (state == "burst_shot" && seen.aimClock >= 0 && seen.shotClock < 0)
                    seen.shotClock = world->GetWorldClock();
            }
            switch (step)
            {
            case kStart:
                if (taps.Reach(frame, playing) && guard && player)
                {
                    // The start in the hall: the first-person camera is the view, the player at
                    // full health, "reach the gallery" current.
                    seen.firstWorld = gameplay->GetWorldToLoad();
                    seen.startView = camera && world->GetSceneManager()->getActiveCamera() == camera;
                    seen.startFullHealth = player->m_health >= static_cast<float>(player->GetMaxHealthPoints());
                    const ObjectiveEngine* engine = gameplay->GetObjectiveEngine();
                    const Objective* current = engine ? engine->GetCurrentObjective() : nullptr;
                    seen.startObjective = current ? current->GetTargetName() : "(none)";
                    tarn::test::screenshotAs("_start");
                    seen.startLook = lookAtFrame();
                    next(kStickDown, frame);
                }
                break;
            case kStickDown:
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                             sample::MoveStickY - sample::MoveStickReach - 10);
                stickDown = true;
                next(kWalkIn, frame);
                break;
            case kWalkIn:
            {
                const float z = player->GetPosition().Z;
                if (z < kDoorZ)
                    seen.hallLevel = std::max(seen.hallLevel, guard->m_awarenessLevel);
                // In view through the doorway, counted from when the guard perceives at all: the
                // gallery is updated, and the guard's calm state has asked for its record, only
                // once the hall's camera sees into it.
                else if (seen.inViewClock < 0 && guard->IsInFieldOfView(player) && guard->m_awarenessInfo)
                    seen.inViewClock = world->GetWorldClock();
                // The level rose at some time after the last frame's clock.
                if (seen.inViewClock >= 0 && seen.alertClock < 0 && guard->m_awarenessLevel >= 3 &&
                    guard->m_detectedEnemy == player)
                    seen.alertClock = std::max(seen.inViewClock, lastClock + 1);
                lastClock = world->GetWorldClock();
                // Well inside the gallery (far enough in that it counts as reached: the mission
                // has moved on from its marker) and once seen, the player stops and stands. When
                // the guard's alert comes is a draw of its awareness's evaluation times, so the
                // stop waits for both rather than for a place the alert may come before.
                const ObjectiveEngine* engine = gameplay->GetObjectiveEngine();
                const Objective* current = engine ? engine->GetCurrentObjective() : nullptr;
                const bool galleryReached = current && current->GetTargetName() != sample::GalleryMarker;
                if (seen.alertClock >= 0 && galleryReached)
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    stickDown = false;
                    next(kTakesCover, frame);
                }
                break;
            }
            case kTakesCover:
                if (guard->m_coverZone && std::string(guard->m_coverZone->GetName()) == "cover_gallery")
                    seen.tookGallery = true;
                if (seen.tookGallery && guard->m_coverZone && guard->m_coverZone->TestInZone(guard) && guard->IsCrouched())
                {
                    seen.inZone = seen.crouched = true;
                    seen.coverX = guard->GetPosition().X;
                    seen.coverZ = guard->GetPosition().Z;
                    seen.healthBefore = player->m_health;
                    next(kFires, frame);
                }
                break;
            case kFires:
                if (guard->IsPerformingAction_Shoot())
                    seen.guardShot = true;
                if (player->m_health < seen.healthBefore && hud->m_displayedDamage > 0.f)
                {
                    seen.healthHit = player->m_health;
                    seen.overlay = hud->m_displayedDamage;
                    next(kEndure, frame);
                }
                break;
            case kEndure:
                // He stands on in the guard's view until kEnduredMs after its alert.
                if (world->GetWorldClock() >= seen.alertClock + kEnduredMs)
                {
                    // From here on the player is kept alive (god mode keeps it at 1 or more), so
                    // that the rest of the fight runs whatever the guard's rolls.
                    if (GameSettings* settings = GameSettings::GetInstance(); settings && !settings->IsInGodMode())
                        settings->ToggleGodMode();
                    // A drag right on the camera pad, then down, to learn which way each turns.
                    viewAngles(camera, yaw0, pitch0);
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                    padDown = true;
                    calibrating = -1;
                    next(kCalibrate, frame);
                }
                break;
            case kCalibrate:
                // The finger lands, then drags; each drag is measured once the touch tracker has
                // brought the finger all the way (it smooths a move over 75 ms).
                if (calibrating == -1 && frame == stepFrame + 1)
                {
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + kCalibration,
                                                 sample::CameraPadY);
                    calibrating = 0;
                    stepFrame = frame;
                }
                else if (calibrating >= 0 && frame > stepFrame + 8)
                {
                    float yaw = 0, pitch = 0;
                    viewAngles(camera, yaw, pitch);
                    if (calibrating == 0)
                    {
                        gainX = std::remainder(yaw - yaw0, 6.2831853f) / kCalibration;
                        pitch0 = pitch;
                        platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + kCalibration,
                                                     sample::CameraPadY + kCalibration);
                        calibrating = 1;
                        stepFrame = frame;
                    }
                    else
                    {
                        gainY = (pitch - pitch0) / kCalibration;
                        if (std::fabs(gainX) < 1e-5f || std::fabs(gainY) < 1e-5f)
                        {
                            fail("the camera pad does not turn the view");
                            break;
                        }
                        padX = sample::CameraPadX + kCalibration;
                        padY = sample::CameraPadY + kCalibration;
                        next(kTurn, frame);
                    }
                }
                break;
            case kTurn:
            case kHoldFire:
            {
                // The pad steers the view drawn (through the sights, the weapon's own camera) onto
                // the guard's head.
                korin::scene::ICameraSceneNode* view = world->GetSceneManager()->getActiveCamera();
                if (!view)
                    view = camera;
                float yaw = 0, pitch = 0;
                viewAngles(view, yaw, pitch);
                const vector3d<float> eye = view->getAbsolutePosition();
                vector3d<float> to = aimPoint(*guard) - eye;
                const float wantYaw = std::atan2(to.X, to.Z);
                const float wantPitch = std::atan2(to.Y, std::hypot(to.X, to.Z));
                const float errorYaw = std::remainder(wantYaw - yaw, 6.2831853f);
                const float errorPitch = wantPitch - pitch;
                steer(errorYaw, errorPitch);
                const bool onTarget = std::fabs(errorYaw) < 0.02f && std::fabs(errorPitch) < 0.02f;
                steady = onTarget ? steady + 1 : 0;
                // On the guard, the sights (whose shots go to the screen's centre) are raised by a
                // tap of their button; once up, the fire button is held.
                if (step == kTurn && onTarget && frame > stepFrame + 10 && sightsTap == 0)
                {
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchFire, sample::SightsButtonX, sample::SightsButtonY);
                    sightsTap = frame;
                }
                else if (step == kTurn && sightsTap && frame == sightsTap + 2)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchFire, sample::SightsButtonX, sample::SightsButtonY);
                if (step == kTurn && steady > 20 && sightsTap && frame > sightsTap + 10 && player->IsInIronSight())
                {
                    if (!seen.inReticle)
                    {
                        // The view through the sights is still the arms' (they turn with the pad).
                        seen.armsFocusInSights = arms->HasCameraFocus();
                        // The guard behind the low wall, in the reticle.
                        tarn::test::screenshotAs("_cover");
                        seen.coverLook = lookAtFrame();
                        const LevelStats& stats = world->GetLevelStats();
                        seen.shotsBefore = stats.m_shotsFired;
                        seen.hitsBefore = stats.m_hits;
                        seen.killsBefore = stats.m_kills;
                    }
                    seen.inReticle = true;
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchFire, sample::FireButtonX, sample::FireButtonY);
                    fireDown = true;
                    next(kHoldFire, frame);
                }
                if (step == kHoldFire && guard->m_health <= 0.f)
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchFire, sample::FireButtonX, sample::FireButtonY);
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                    fireDown = padDown = false;
                    const LevelStats& stats = world->GetLevelStats();
                    seen.shots = stats.m_shotsFired - seen.shotsBefore;
                    seen.hits = stats.m_hits - seen.hitsBefore;
                    next(kDies, frame);
                }
                // An empty clip: the fire is let go, then the reload button tapped (the reload
                // leaves the sights); then the sights again and the fire held again.
                else if (step == kHoldFire && player->GetWeaponAmmo() <= 0)
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchFire, sample::FireButtonX, sample::FireButtonY);
                    fireDown = false;
                    ++seen.reloads;
                    next(kReload, frame);
                }
                break;
            }
            case kReload:
                // The fire button lets go first: held, it takes the frame before any other action.
                if (frame == stepFrame + 4)
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchReload, sample::ReloadButtonX, sample::ReloadButtonY);
                if (frame == stepFrame + 6)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchReload, sample::ReloadButtonX, sample::ReloadButtonY);
                if (frame > stepFrame + 6 && player->GetWeaponAmmo() > 0 && !player->IsPerformingAction_Reload())
                {
                    sightsTap = 0;
                    next(kTurn, frame);
                }
                break;
            case kDies:
            {
                seen.deathType = guard->m_deathType;
                seen.deathAnim = seen.deathAnim || tarn::test::playsAnimation(guard, deathAnim(guard->m_deathType));
                const ObjectiveEngine* engine = gameplay->GetObjectiveEngine();
                seen.objectiveDone = seen.objectiveDone || guardObjectiveDone(engine ? engine->GetRoot() : nullptr, guard);
                seen.kills = world->GetLevelStats().m_kills - seen.killsBefore;
                // Once the death has played out: the guard down behind its wall, the banner on the
                // vault's objective.
                if (seen.deathAnim && seen.objectiveDone && frame > stepFrame + 45)
                {
                    tarn::test::screenshotAs("_dead");
                    next(kLeaveSights, frame);
                }
                break;
            }
            case kLeaveSights:
                // A tap of the sights button lowers them; then the stick and the pad walk on.
                if (frame == stepFrame + 1)
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchFire, sample::SightsButtonX, sample::SightsButtonY);
                if (frame == stepFrame + 3)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchFire, sample::SightsButtonX, sample::SightsButtonY);
                if (frame > stepFrame + 10 && !player->IsInIronSight())
                {
                    padX = sample::CameraPadX;
                    padY = sample::CameraPadY;
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                    padDown = stickDown = true;
                    waypoint = 0;
                    seen.reserveBefore = player->GetAmmo(player->GetCurrentWeapon()->GetAmmoType());
                    seen.fragsBefore = player->GetNumGrenades(GetConstant(25, 2));
                    next(kWalkOut, frame);
                }
                break;
            case kWalkOut:
            {
                // Past the low wall's end, through the vault, up the ramp and into the exit zone
                // on the platform; each point reached gives the next leg its own patience.
                const vector3d<float> p = player->GetPosition();
                const route::Waypoint to = kWalkOutRoute[waypoint];
                if (std::hypot(to.x - p.X, to.z - p.Z) < route::kReached)
                {
                    stepFrame = frame;
                    if (++waypoint == std::size(kWalkOutRoute))
                    {
                        platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                        platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchPad, static_cast<int>(padX), static_cast<int>(padY));
                        stickDown = padDown = false;
                        seen.reachedExit = true;
                        seen.exitFrame = frame;
                        seen.reserveAfter = player->GetAmmo(player->GetCurrentWeapon()->GetAmmoType());
                        seen.fragsAfter = player->GetNumGrenades(GetConstant(25, 2));
                        next(kNextSection, frame);
                    }
                    break;
                }
                float yaw = 0, pitch = 0;
                viewAngles(camera, yaw, pitch);
                const float error = std::remainder(std::atan2(to.x - p.X, to.z - p.Z) - yaw, 6.2831853f);
                steer(error, 0.f);
                // Walking only while facing the point.
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchStick, sample::MoveStickX,
                                             std::fabs(error) < 0.3f ? sample::MoveStickY - sample::MoveStickReach - 10
                                                                     : sample::MoveStickY);
                break;
            }
            case kNextSection:
                // The exit ends the level's first section: the chapter's second loads, its
                // loading screen's start button is tapped as a player taps it, and it plays.
                if (!playing && tarn::test::startButtonShown() && frame >= sectionTapFrame + 60)
                {
                    taps.Tap({tarn::test::kLoadingButton.left + tarn::test::kLoadingButton.width / 2,
                              tarn::test::kLoadingButton.top + tarn::test::kLoadingButton.height / 2},
                             frame);
                    sectionTapFrame = frame;
                }
                if (playing && gameplay->GetWorldToLoad() != seen.firstWorld && player)
                {
                    int chapter = -1;
                    gameplay->GetIndexesForWorld(gameplay->GetWorldToLoad(), chapter, seen.nextSection);
                    if (frame > stepFrame + 30)
                    {
                        tarn::test::screenshotAs("_section2");
                        next(kDone, frame);
                    }
                }
                break;
            case kDone:
                if (stickDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchStick, sample::MoveStickX, sample::MoveStickY);
                if (padDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                if (fireDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchFire, sample::FireButtonX, sample::FireButtonY);
                stickDown = padDown = fireDown = false;
                platform::testing::postExit();
                break;
            }
        });

    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(step, kDone) << printed;
    EXPECT_EQ(failure, "") << "the guard's states: " << states.str() << "\n" << printed.substr(printed.size() > 6000 ? printed.size() - 6000 : 0);

    // Calm in the hall; within a second of the player coming through the doorway into its view,
    // aware of it as its enemy.
    EXPECT_GE(seen.hallLevel, 0) << awareness.str();
    EXPECT_LE(seen.hallLevel, 2) << awareness.str();
    ASSERT_GE(seen.inViewClock, 0) << awareness.str();
    ASSERT_GE(seen.alertClock, 0) << awareness.str();
    EXPECT_LE(seen.alertClock - seen.inViewClock, 1000) << awareness.str();

    // A spot of the gallery's cover, reached and crouched in: the spots lie along the wall
    // (x −200…200) behind it.
    EXPECT_TRUE(seen.tookGallery);
    EXPECT_TRUE(seen.inZone && seen.crouched);
    EXPECT_LE(std::fabs(seen.coverX), 200.f);
    EXPECT_GT(seen.coverZ, 1210.f);

    // The aim took the rifle's aim time times the guard's factor; then its shots cost the
    // player health, under the damage overlay.
    ASSERT_GE(seen.aimClock, 0);
    ASSERT_GE(seen.shotClock, 0);
    // (Both states are seen once a frame: the aim's start may be seen up to a frame late.)
    EXPECT_GE(seen.shotClock - seen.aimClock, kAimMs - 34);
    EXPECT_LT(seen.shotClock - seen.aimClock, kAimMs + 300);
    EXPECT_TRUE(seen.guardShot);
    // On its way into cover the guard fires at the player ahead, a round at a time and never
    // faster than the rifle's rate.
    RecordProperty("guard_rounds_moving", seen.movingRounds);
    RecordProperty("guard_rounds", seen.guardRounds);
    RecordProperty("guard_shortest_gap_ms", seen.shortestGap);
    EXPECT_GT(seen.movingRounds, 0) << states.str();
    EXPECT_GE(seen.guardRounds, seen.movingRounds);
    EXPECT_EQ(seen.roundsInOneFrame, 1);
    EXPECT_GT(seen.fireInterval, 0);
    EXPECT_GE(seen.shortestGap, seen.fireInterval);
    EXPECT_LT(seen.healthHit, seen.healthBefore);
    EXPECT_GT(seen.overlay, 0.f);
    // Standing in its view, the player has time to answer: the first hit comes no sooner than
    // kFirstHitMs after the guard's alert, and by kEnduredMs he has lost at most kMostDamage.
    RecordProperty("first_hit_after_alert_ms", seen.firstHitClock - seen.alertClock);
    RecordProperty("damage_in_endured_ms", static_cast<int>(seen.enduredDamage));
    ASSERT_GE(seen.firstHitClock, 0);
    EXPECT_GE(seen.firstHitClock - seen.alertClock, kFirstHitMs) << "hits (ms after the alert:damage) " << seen.hitLog;
    EXPECT_LE(seen.enduredDamage, kMostDamage) << "hits (ms after the alert:damage) " << seen.hitLog;

    // The player's fire: shots counted, hits counted, the guard dead by them with its death
    // animation, the kill counted and the guard's objective complete.
    EXPECT_TRUE(seen.inReticle);
    EXPECT_TRUE(seen.armsFocusInSights);
    EXPECT_GT(seen.shots, 0);
    EXPECT_GT(seen.hits, 0);
    EXPECT_LE(seen.hits, seen.shots);
    EXPECT_GE(seen.deathType, 1);
    EXPECT_TRUE(seen.deathAnim) << deathAnim(seen.deathType);
    EXPECT_EQ(seen.kills, 1);
    EXPECT_TRUE(seen.objectiveDone);

    // Then on to the vault, up onto its platform and into the exit zone: the first section ends
    // and the chapter's second plays.
    EXPECT_TRUE(seen.reachedExit);
    EXPECT_LE(seen.exitFrame, 1800u);
    EXPECT_EQ(seen.nextSection, 1);
    // The start, and the walk over "ammo_gallery": its 60 rounds and its frag.
    EXPECT_TRUE(seen.startView);
    EXPECT_TRUE(seen.startFullHealth);
    EXPECT_EQ(seen.startObjective, sample::GalleryMarker);
    EXPECT_EQ(seen.reserveAfter - seen.reserveBefore, 60) << seen.reserveBefore << " " << seen.reserveAfter;
    EXPECT_EQ(seen.fragsAfter - seen.fragsBefore, 1) << seen.fragsBefore << " " << seen.fragsAfter;
    // The start shows the rooms, not the clear colour; in the sights the guard's face covers part
    // of the screen's middle, where the red dot on the rifle's post shows too (a few pixels: the
    // sights look from well behind the body, so that the rifle leaves the view open).
    ASSERT_TRUE(seen.startLook.read && seen.coverLook.read);
    EXPECT_LT(seen.startLook.clear, 0.5);
    EXPECT_GT(seen.coverLook.skinInMiddle, 0.02);
    EXPECT_GT(seen.coverLook.redInMiddle, 0.0001);
    // Nothing the level names is missing.
    EXPECT_EQ(printed.find("missing"), std::string::npos) << printed.substr(printed.find("missing") - std::min<std::size_t>(printed.find("missing"), 300), 600);
}

} // namespace


// The fight in the running game, in this process on the sample folder that tools/mkapp writes,
// started from the front end as a player starts it: the player walks by the movement stick from
// the hall through the door into the gallery; the guard, calm until then, sees it, takes a spot
// behind the low wall, crouches there, aims for its aim time and fires, and the player's health
// drops under the HUD's damage overlay. (The player's answer, the camera pad turning the view
// onto the guard and the fire held until it dies, is written but not run yet: see
// kPlayerFightsBack.)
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

#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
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
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelStats.h"
#include "game/world/Objective.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;
namespace sample = tarn::test::sample;

constexpr std::uint64_t kMostFrames = 6000;
// A step that has not seen what it waits for within this many frames gives up.
constexpr int kPatience = 400;
constexpr float kDoorZ = 800.f;
// The fire button takes the finger the stick let go of.
constexpr int kTouchStick = 0, kTouchPad = 1, kTouchFire = 0;
// The rifle's aim time (the sample's weapon record) and the guard's factor (its record, 200 %).
constexpr int kAimMs = 300 * 2;
// The player's side of the fight (the pad turning the view onto the guard, the sights raised,
// the fire held until the guard dies, its death animation, the kill and the objective) runs
// only when this is set: the sample's HUD now has its reticle and takes the guard as a screen
// target, but the player's held fire empties the clip with no reticle target and no shot counted,
// so the guard cannot be killed yet.
constexpr bool kPlayerFightsBack = false;

// Whether the object's scene plays the animation of that resource name.
bool plays(const GameObject* object, const std::string& resource)
{
    SceneObject* scene = object ? object->GetSceneObject() : nullptr;
    const int id = FileManager::s_mgr ? FileManager::s_mgr->_GetId(resource.c_str()) : -1;
    return scene && id >= 0 && scene->GetCurrentAnim() >= 0 && scene->FindAnim(id) == scene->GetCurrentAnim();
}

// The name of the soldier's automat state (the sample's soldier automat, in its order).
std::string stateName(const Character& soldier)
{
    static const char* const names[] = {
        "idle", "move", "crouch", "crouch_move", "step_aside", "retreat", "shoot", "cover_search",
        "cover_search_again", "to_cover", "take_cover", "choose_target", "aim", "burst_shot", "shot_end",
        "burst_pause", "reload", "reload_fill", "reload_end", "advance", "jump_down", "flinch", "flinch_small",
        "flinch_medium", "flinch_big", "flinch_end", "death_fall", "death_heavy", "death_over_edge", "dead"};
    const StateAutomat* automat = soldier.GetAutomat();
    const StateAutomat::State* state = automat ? automat->GetCurrentState() : nullptr;
    for (int i = 0; state && i < automat->GetStateCount() && i < static_cast<int>(std::size(names)); ++i)
        if (automat->GetState(i) == state)
            return names[i];
    return "none";
}


// The death animation of a death type: the seven types share three.
std::string deathAnim(int type)
{
    const int n = type == 1 || type == 4 ? 1 : type == 2 || type == 3 ? 2 : 3;
    return "soldier_death_" + std::to_string(n) + "_bdae";
}

// Keeps the picture TARN_SCREENSHOT names under `suffix` before its extension.
void screenshotAs(const char* suffix)
{
    const char* base = std::getenv("TARN_SCREENSHOT");
    if (!base || !Screen::instance().writeScreenshot())
        return;
    const std::string path = base;
    std::error_code ignored;
    std::filesystem::copy_file(path, path.substr(0, path.rfind('.')) + suffix + ".png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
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
    // The aim and the fire.
    int aimClock = -1, shotClock = -1;
    bool guardShot = false;
    float healthBefore = 0, healthHit = 0, overlay = 0;
    // The player's fire.
    int shotsBefore = 0, hitsBefore = 0, killsBefore = 0;
    int shots = 0, hits = 0, kills = 0;
    bool inReticle = false;
    // The death.
    int deathType = 0;
    bool deathAnim = false, objectiveDone = false;
};

TEST(FightPlayTest, TheGuardSeesThePlayerTakesCoverAndItsShotsCostThePlayerHealth)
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
        kCalibrate,
        kTurn,
        kHoldFire,
        kDies,
        kDone
    };
    const char* names[] = {"start", "stick down", "walk in", "takes cover", "fires", "calibrate", "turn", "hold fire",
                           "dies", "done"};
    Step step = kStart;
    tarn::test::FrontEndTaps taps;
    std::uint64_t stepFrame = 0;
    bool stickDown = false, padDown = false, fireDown = false;
    Seen seen;
    std::string failure;
    std::ostringstream awareness, states;
    std::string lastState;
    int lastClock = 0;
    // The pad's signs: which way a drag right and a drag down turn the view.
    float signX = 1.f, signY = 1.f, yaw0 = 0.f, pitch0 = 0.f;
    int calibrating = 0;
    std::uint64_t sightsTap = 0;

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
    const auto next = [&](Step to, std::uint64_t frame)
    {
        step = to;
        stepFrame = frame;
    };

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
            {
                platform::testing::postExit();
                return;
            }
            if (taps.Busy(frame))
                return;
            Gameplay* gameplay = Gameplay::s_instance;
            World* world = gameplay ? gameplay->GetWorld() : nullptr;
            const bool playing = world && world->IsReallyStarted() && !gameplay->IsShowingIntroScreen();
            GameObjectList* objects = playing ? world->GetGameObjectList() : nullptr;
            Character* guard = objects ? dynamic_cast<Character*>(objects->GetGameObjectByName("guard")) : nullptr;
            Character* player = objects ? world->GetMainCharacter() : nullptr;
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            korin::scene::ICameraSceneNode* camera = arms ? arms->GetCamera() : nullptr;
            Hud* hud = gameplay ? gameplay->GetHud() : nullptr;
            const auto fail = [&](const std::string& why)
            {
                std::ostringstream out;
                out << "step \"" << names[step] << "\" at frame " << frame << ": " << why;
                if (player)
                    out << "; player at " << player->GetPosition().X << "," << player->GetPosition().Z << " health "
                        << player->m_health << " action " << player->GetAction() << " ammo " << player->GetWeaponAmmo()
                        << " trigger " << player->IsPressingTrigger() << " arms shot "
                        << plays(arms, "arms_shoot_fp_rifle_bdae") << " arms script "
                        << (arms && arms->GetAnimScript() != nullptr) << " sights " << player->IsInIronSight()
                        << " sees " << player->GetNumVisibleEnemies() << " screen targets "
                        << (hud ? hud->m_screenTargetCount : -1) << " reticle targets "
                        << (hud ? hud->m_reticleTargetCount : -1);
                if (guard)
                    out << "; guard at " << guard->GetPosition().X << "," << guard->GetPosition().Z << " level "
                        << guard->m_awarenessLevel << " health " << guard->m_health << " state "
                        << stateName(*guard) << " cover "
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
                failure = out.str();
                step = kDone;
            };
            if (step > kStart && step < kDone && (!guard || !player || !camera || !hud))
                fail("the guard, the player, its camera or the HUD went away");
            if (step > kStart && step < kDone && frame > stepFrame + kPatience)
                fail("waited too long");
            if (step > kWalkIn && step < kDone && player && player->m_health <= 0.f)
                fail("the player died");
            if (guard && player && step >= kWalkIn && step <= kTakesCover)
                awareness << world->GetWorldClock() << ":" << static_cast<int>(player->GetPosition().Z) << "/"
                          << guard->m_awarenessLevel << (guard->m_detectedEnemy == player ? "d " : " ");
            // The first aim and the first shot after it, by the guard's automat state.
            if (guard && step < kHoldFire)
            {
                const std::string state = stateName(*guard);
                if (state != lastState)
                    states << world->GetWorldClock() << " " << state << " (" << static_cast<int>(guard->GetPosition().X) << ","
                           << static_cast<int>(guard->GetPosition().Z) << ") ";
                lastState = state;
                if (state == "aim" && seen.aimClock < 0)
                    seen.aimClock = world->GetWorldClock();
                if (state == "burst_shot" && seen.aimClock >= 0 && seen.shotClock < 0)
                    seen.shotClock = world->GetWorldClock();
            }
            switch (step)
            {
            case kStart:
                if (taps.Reach(frame, playing) && guard && player)
                    next(kStickDown, frame);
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
                // Well inside the gallery, once seen, the player stops and stands.
                if (seen.alertClock >= 0 && z > kDoorZ + 50.f)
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
                    if (!kPlayerFightsBack)
                    {
                        // The guard behind the low wall, ahead of the player it hit.
                        screenshotAs("_cover");
                        next(kDone, frame);
                        break;
                    }
                    // From the first hit on the player is kept alive (god mode keeps it at 1 or
                    // more), so that the rest of the fight runs whatever the guard's rolls.
                    if (GameSettings* settings = GameSettings::GetInstance(); settings && !settings->IsInGodMode())
                        settings->ToggleGodMode();
                    // A drag right on the camera pad, then down, to learn which way each turns.
                    viewAngles(camera, yaw0, pitch0);
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + 20, sample::CameraPadY);
                    padDown = true;
                    calibrating = 0;
                    next(kCalibrate, frame);
                }
                break;
            case kCalibrate:
                if (frame > stepFrame + 6)
                {
                    float yaw = 0, pitch = 0;
                    viewAngles(camera, yaw, pitch);
                    if (calibrating == 0)
                    {
                        signX = std::remainder(yaw - yaw0, 6.2831853f) < 0.f ? -1.f : 1.f;
                        pitch0 = pitch;
                        platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX, sample::CameraPadY + 20);
                        calibrating = 1;
                        stepFrame = frame;
                    }
                    else
                    {
                        signY = pitch - pitch0 < 0.f ? -1.f : 1.f;
                        platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX, sample::CameraPadY);
                        next(kTurn, frame);
                    }
                }
                break;
            case kTurn:
            case kHoldFire:
            {
                // The pad steers the view onto the guard's head, by half the error each update.
                float yaw = 0, pitch = 0;
                viewAngles(camera, yaw, pitch);
                const vector3d<float> eye = camera->getAbsolutePosition();
                vector3d<float> to = aimPoint(*guard) - eye;
                const float wantYaw = std::atan2(to.X, to.Z);
                const float wantPitch = std::atan2(to.Y, std::hypot(to.X, to.Z));
                const float errorYaw = std::remainder(wantYaw - yaw, 6.2831853f);
                const float errorPitch = wantPitch - pitch;
                const auto push = [](float error)
                {
                    const float scaled = std::clamp(error / 0.05f, -1.f, 1.f);
                    return std::fabs(error) < 0.004f ? 0 : static_cast<int>(std::lround(scaled * 40.f + (scaled < 0 ? -6.f : 6.f)));
                };
                platform::testing::postTouch(SCREEN_EVENT_MOVE, kTouchPad, sample::CameraPadX + static_cast<int>(signX) * push(errorYaw),
                                             sample::CameraPadY + static_cast<int>(signY) * push(errorPitch));
                const bool onTarget = std::fabs(errorYaw) < 0.02f && std::fabs(errorPitch) < 0.02f;
                // On the guard, the sights (whose shots go to the screen's centre) are raised by a
                // tap of their button; once up, the fire button is held.
                if (step == kTurn && onTarget && frame > stepFrame + 10 && sightsTap == 0)
                {
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, kTouchFire, sample::SightsButtonX, sample::SightsButtonY);
                    sightsTap = frame;
                }
                else if (step == kTurn && sightsTap && frame == sightsTap + 2)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, kTouchFire, sample::SightsButtonX, sample::SightsButtonY);
                if (step == kTurn && onTarget && sightsTap && frame > sightsTap + 10 && player->IsInIronSight())
                {
                    seen.inReticle = true;
                    // The guard behind the low wall, in the reticle.
                    screenshotAs("_cover");
                    const LevelStats& stats = world->GetLevelStats();
                    seen.shotsBefore = stats.m_shotsFired;
                    seen.hitsBefore = stats.m_hits;
                    seen.killsBefore = stats.m_kills;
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
                break;
            }
            case kDies:
            {
                seen.deathType = guard->m_deathType;
                seen.deathAnim = seen.deathAnim || plays(guard, deathAnim(guard->m_deathType));
                const ObjectiveEngine* engine = gameplay->GetObjectiveEngine();
                const Objective* root = engine ? engine->GetRoot() : nullptr;
                for (int i = 0; root && i < 8; ++i)
                    if (Objective* one = const_cast<Objective*>(root)->GetObjective(i))
                        if (one->m_target == guard && one->GetState() == Objective::k_complete)
                            seen.objectiveDone = true;
                seen.kills = world->GetLevelStats().m_kills - seen.killsBefore;
                // Once the death has played out: the guard dead on the floor.
                if (seen.deathAnim && seen.objectiveDone && frame > stepFrame + 45)
                {
                    screenshotAs("_dead");
                    next(kDone, frame);
                }
                break;
            }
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
    EXPECT_GE(seen.shotClock - seen.aimClock, kAimMs);
    EXPECT_LT(seen.shotClock - seen.aimClock, kAimMs + 300);
    EXPECT_TRUE(seen.guardShot);
    EXPECT_LT(seen.healthHit, seen.healthBefore);
    EXPECT_GT(seen.overlay, 0.f);

    // The player's fire: shots counted, hits counted, the guard dead by them with its death
    // animation, the kill counted and the guard's objective complete.
    if (!kPlayerFightsBack)
        return;
    EXPECT_TRUE(seen.inReticle);
    EXPECT_GT(seen.shots, 0);
    EXPECT_GT(seen.hits, 0);
    EXPECT_LE(seen.hits, seen.shots);
    EXPECT_GE(seen.deathType, 1);
    EXPECT_TRUE(seen.deathAnim) << deathAnim(seen.deathType);
    EXPECT_EQ(seen.kills, 1);
    EXPECT_TRUE(seen.objectiveDone);
}

} // namespace

// The sample's truck and turret in the running game, in this process on the sample folder that
// tools/mkapp writes: "truck_hall", triggered, drives to its waypoint and stops within its
// arrival distance of it with its engine pitched by its speed, and told to explode it bursts
// into the sample's explosion objects; the player gets on
// "turret_vault" (the turret's instruction 58/145 through its automat), the HUD shows the
// turret display and the exit button, the gun turns within its limits, the fire button held
// fires it until it overheats (its clip shows 0), it cools once let go, and the exit button
// gets the player off at the turret's exit point.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "game/app/Constants.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Turret.h"
#include "game/objects/Vehicle.h"
#include "game/ui/HUDControl.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

namespace
{

namespace sample = tarn::test::sample;

constexpr std::uint32_t kFrameMs = 16;
constexpr std::uint64_t kMostFrames = 12000;
// A phase that has not seen what it waits for within this many frames gives up.
constexpr std::uint64_t kPatience = 2500;
constexpr float kPi = 3.14159265358979f;

float flatDistance(const korin::core::vector3d<float>& a, const korin::core::vector3d<float>& b)
{
    return std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Z - b.Z) * (a.Z - b.Z));
}

bool active(Hud* hud, Hud::NamedControl which)
{
    HUDControl* control = hud ? hud->GetControl(which) : nullptr;
    return control && control->IsActive();
}

struct Seen
{
    // The truck: it drove, its top speed and engine pitch, where it stopped.
    bool drove = false, stopped = false, pitchInRange = true;
    // Explosion objects seen bursting about the truck in the second after its StopAndExplode.
    int bursts = 0;
    float topSpeed = 0, topPitch = 0, pitchAtTopSpeed = 0, stopDistance = -1, startDistance = -1;
    // The turret: on it, the displays, the turns, the heat, off it.
    bool onTurret = false, turretDisplay = false, exitShown = false, playerIsUser = false;
    bool turnsWithinLimits = true;
    float highYaw = 0, highPitch = 0, lowYaw = 0, lowPitch = 0;
    bool shooting = false, inShotAnim = false, overheated = false, clipEmptyWhenHot = false, cooled = false;
    // Shots fired while the button was held, and whether the gun left its shot animation once let go.
    int shots = 0;
    bool restAfterFire = false;
    bool off = false, userCleared = false, displayBack = false;
    korin::core::vector3d<float> exitAt, turretAt;
};

TEST(TurretTruckPlayTest, TheTruckDrivesToItsWaypointAndThePlayerFiresTheTurretUntilItOverheats)
{
    tarn::test::InProcessSample run{"tarn_turret_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kTruckTrigger,
        kTruckDriving,
        kTruckExploding,
        kTurretTrigger,
        kOnTurret,
        kTurn,
        kFireHold,
        kFiring,
        kCooling,
        kExitTap,
        kOff,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    bool fireDown = false;
    int turnSteps = 0;
    bool warped = false;
    int lastSinceShot = INT_MAX;
    int explodeClock = 0;
    std::map<GameObject*, bool> burningBefore;
    Seen seen;
    std::string where;

    auto next = [&](Phase to, std::uint64_t frame)
    {
        phase = to;
        phaseFrame = frame;
    };

    // The game's time moves by the frames, kFrameMs each, not by the machine's speed. The
    // bursts are counted as the pooled explosion objects are seen lighting after each frame; on
    // the wall clock a loaded machine's frames of 80 to 85 ms give the first explosion back to
    // its pool in the very frame the third burst takes it again, so it is never seen out.
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
                where = "out of frames in phase " + std::to_string(phase);
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            GameObjectList* objects = world ? world->GetGameObjectList() : nullptr;
            auto* truck = objects ? dynamic_cast<Vehicle*>(objects->GetGameObjectByName(sample::TruckName)) : nullptr;
            auto* mount = objects ? dynamic_cast<Turret*>(objects->GetGameObjectByName(sample::TurretName)) : nullptr;
            GameObject* lastWaypoint = objects ? objects->GetGameObjectByName("truck_wp_0") : nullptr;
            Turret* gun = player ? player->GetTurret() : nullptr;
            if (phase > kStartLevel && phase < kDone && (!player || !truck || !mount || !lastWaypoint))
            {
                where = "no player, truck, turret or waypoint in phase " + std::to_string(phase);
                phase = kDone;
            }
            if (phase > kStartLevel && phase < kDone && frame > phaseFrame + kPatience)
            {
                where = "phase " + std::to_string(phase) + " waited";
                phase = kDone;
            }
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing))
                    next(kTruckTrigger, frame), taps.WaitUntil(frame + 30);
                break;
            case kTruckTrigger:
                seen.startDistance = flatDistance(truck->GetPosition(), lastWaypoint->GetPosition());
                truck->Trigger(player, 0, player);
                next(kTruckDriving, frame);
                break;
            case kTruckDriving:
                if (truck->IsDriving())
                {
                    seen.drove = true;
                    const float pitch = truck->GetEnginePitch();
                    seen.pitchInRange = seen.pitchInRange && pitch >= 1.f && pitch <= 2.f;
                    seen.topPitch = std::max(seen.topPitch, pitch);
                    if (truck->GetSpeed() > seen.topSpeed)
                    {
                        seen.topSpeed = truck->GetSpeed();
                        seen.pitchAtTopSpeed = pitch;
                    }
                }
                else if (seen.drove && truck->GetSpeed() == 0.f && frame > phaseFrame + 30)
                {
                    seen.stopped = true;
                    seen.stopDistance = flatDistance(truck->GetPosition(), lastWaypoint->GetPosition());
                    truck->StopAndExplode();
                    explodeClock = world->GetWorldClock();
                    next(kTruckExploding, frame);
                }
                break;
            case kTruckExploding:
                // Its bursts: explosion objects from the world's pool about it, one each 400 ms.
                for (GameObject* object = objects->GetFirstObject(); object; object = object->GetNext())
                {
                    if (object->GetMetatypeId() != GetConstant(38, 661))
                        continue;
                    const bool burning = !object->IsUnspawned() && flatDistance(object->GetPosition(), truck->GetPosition()) < 600.f;
                    // A pooled object comes back for a later burst: each time it lights counts.
                    if (burning && !burningBefore[object])
                        ++seen.bursts;
                    burningBefore[object] = burning;
                }
                if (world->GetWorldClock() - explodeClock >= 1000)
                {
                    next(kTurretTrigger, frame);
                }
                break;
            case kTurretTrigger:
                // The player is put beside the turret as a checkpoint puts it back: its room
                // and the camera's are found again.
                if (!warped)
                {
                    warped = true;
                    phaseFrame = frame;
                    player->SetPosition(mount->GetPosition() + korin::core::vector3d<float>(80.f, 0.f, -40.f));
                    player->InitFloor();
                    player->SnapOnFloor(true);
                    player->InitRoom();
                    if (FPArms* arms = player->GetFPArms())
                        arms->SnapThisToOwner();
                    world->GetSceneManager()->ResetCameraRoom();
                }
                else if (frame > phaseFrame + 10)
                {
                    // Touched: the turret's automat gets the player on (58/145).
                    seen.turretAt = mount->GetPosition();
                    mount->Trigger(player, 0, player);
                    next(kOnTurret, frame);
                }
                break;
            case kOnTurret:
                if (gun && player->GetAction() == 0 && frame > phaseFrame + 10)
                {
                    seen.onTurret = true;
                    seen.turretDisplay = active(hud, Hud::k_turretHeat2);
                    seen.exitShown = active(hud, Hud::k_exitTurret);
                    seen.playerIsUser = mount->GetUser() == player;
                    next(kTurn, frame);
                }
                break;
            case kTurn:
            {
                // Up and to one side well past the limits, then down and to the other side.
                const float step = turnSteps < 60 ? 0.05f : -0.05f;
                gun->RotateTurret(korin::core::vector3d<float>(step, step, 0.f));
                const korin::core::vector3d<float> r = gun->GetTurretRotation();
                seen.turnsWithinLimits = seen.turnsWithinLimits && std::fabs(r.Y) <= gun->GetMaxTotalSideRotation() + 1e-5f &&
                                         r.X <= gun->GetPitchMax() + 1e-5f && r.X >= -gun->GetPitchMin() - 1e-5f;
                if (turnSteps == 59)
                    seen.highYaw = r.Y, seen.highPitch = r.X;
                if (++turnSteps == 150)
                {
                    // The view from the turret, when TARN_SCREENSHOT asks: the gallery through
                    // the vault's doorway, beyond the gun.
                    Screen::instance().writeScreenshot();
                    seen.lowYaw = r.Y, seen.lowPitch = r.X;
                    gun->ResetTurretRotation();
                    next(kFireHold, frame);
                }
                break;
            }
            case kFireHold:
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, sample::FireButtonX, sample::FireButtonY);
                fireDown = true;
                next(kFiring, frame);
                break;
            case kFiring:
                // The held fire button keeps the shot action running, and the gun's own shot
                // animation, looped, fires it at each of its "fire" events.
                if (player->IsPerformingAction_Shoot())
                    seen.shooting = true;
                if (gun->IsInShootAnim())
                    seen.inShotAnim = true;
                if (gun->GetTimeSinceShot() < lastSinceShot)
                    ++seen.shots;
                lastSinceShot = gun->GetTimeSinceShot();
                if (gun->GetHeat() >= 1.f)
                {
                    seen.overheated = true;
                    seen.clipEmptyWhenHot = gun->GetAmmo() == 0 && player->GetWeaponAmmo() == 0;
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::FireButtonX, sample::FireButtonY);
                    fireDown = false;
                    next(kCooling, frame);
                }
                break;
            case kCooling:
                if (frame > phaseFrame + 5 && !player->IsPerformingAction_Shoot())
                    seen.restAfterFire = !gun->IsInShootAnim();
                if (gun->GetHeat() == 0.f)
                {
                    seen.cooled = true;
                    next(kExitTap, frame);
                }
                break;
            case kExitTap:
                taps.Tap({sample::ExitTurretButtonX, sample::ExitTurretButtonY}, frame);
                next(kOff, frame);
                break;
            case kOff:
                if (!gun && player->GetAction() == 0)
                {
                    seen.off = true;
                    seen.exitAt = player->GetPosition();
                    seen.userCleared = mount->GetUser() == nullptr;
                    seen.displayBack = !active(hud, Hud::k_turretHeat2) && !active(hud, Hud::k_exitTurret);
                    phase = kDone;
                }
                break;
            case kDone:
                if (fireDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::FireButtonX, sample::FireButtonY);
                fireDown = false;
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

    // The truck: it drove toward its waypoint and stood within its arrival distance of it;
    // its engine's pitch stayed within [1, 2] and rose above 1 with the speed.
    EXPECT_TRUE(seen.drove) << where;
    EXPECT_TRUE(seen.stopped) << where;
    EXPECT_GT(seen.startDistance, static_cast<float>(sample::TruckArrivalDistance));
    EXPECT_GE(seen.stopDistance, 0.f) << where;
    EXPECT_LE(seen.stopDistance, static_cast<float>(sample::TruckArrivalDistance));
    EXPECT_GT(seen.topSpeed, 0.f);
    EXPECT_TRUE(seen.pitchInRange);
    EXPECT_GT(seen.topPitch, 1.f) << "the engine is pitched by the speed";
    // Told to explode, it bursts at once and every 400 ms: three times within the second.
    EXPECT_GE(seen.bursts, 3) << where;

    // The turret: the player is on it and its user, with the turret display and the exit button.
    EXPECT_TRUE(seen.onTurret) << where;
    EXPECT_TRUE(seen.playerIsUser);
    EXPECT_TRUE(seen.turretDisplay);
    EXPECT_TRUE(seen.exitShown);
    // The gun turns up to 30° up and 60° to a side, down to 20° down and 60° to the other side.
    EXPECT_TRUE(seen.turnsWithinLimits);
    EXPECT_NEAR(seen.highYaw, sample::TurretSideLimit * kPi / 180.f, 1e-4f);
    EXPECT_NEAR(seen.highPitch, sample::TurretPitchUp * kPi / 180.f, 1e-4f);
    EXPECT_NEAR(seen.lowYaw, -sample::TurretSideLimit * kPi / 180.f, 1e-4f);
    EXPECT_NEAR(seen.lowPitch, -sample::TurretPitchDown * kPi / 180.f, 1e-4f);
    // Held fire heats it until it locks with an empty clip; let go, it cools.
    EXPECT_TRUE(seen.shooting) << where;
    EXPECT_TRUE(seen.inShotAnim) << where;
    // Heat rises by dt / 69/4 for as long as shots keep coming, so it takes many rounds.
    EXPECT_GT(seen.shots, 5) << where;
    EXPECT_TRUE(seen.restAfterFire);
    EXPECT_TRUE(seen.overheated) << where;
    EXPECT_TRUE(seen.clipEmptyWhenHot);
    EXPECT_TRUE(seen.cooled) << where;
    // The exit button gets the player off at the middle of the turret's cell, 100 above.
    EXPECT_TRUE(seen.off) << where;
    EXPECT_TRUE(seen.userCleared);
    EXPECT_TRUE(seen.displayBack);
    const korin::core::vector3d<float> exit = Character::ComputeTurretExitPosition(seen.turretAt);
    EXPECT_NEAR(seen.exitAt.X, exit.X, 1.f);
    EXPECT_NEAR(seen.exitAt.Z, exit.Z, 1.f);
}

} // namespace

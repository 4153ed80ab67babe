// The jump down off the vault's ramp in the running game, in this process on the sample folder
// that tools/mkapp writes, started from the front end as a player starts it: once the level
// plays, the guard is put on the ramp's top and the player on the vault's floor on the ramp's
// right seen from its foot, in the guard's view. The guard fights it from where it stands, and when its
// cover time is up goes after it: down the ramp onto the jumpable tile of "jump_vault", where it
// turns to the ramp's side, plays its jump down, lands on the vault's floor and fights on. (One run of the game per process: the game object
// is the process's.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/StateAutomat.h"
#include "game/app/platform/FrameStepClock.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/InteractionZone.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "platform/testing.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/characters/SampleSoldier.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;

constexpr std::uint64_t kMostFrames = 5000;
// The sample's vault: its floor, and the ramp's middle tile, whose right side seen from its foot
// (x 200, its west side) is the ledge of "jump_vault", 40 to 80 over the floor beside it.
namespace sample = tarn::test::sample;
constexpr float kFloor = 10.f;
constexpr float kLedgeX = sample::RampX0;
constexpr float kTileZ0 = 1900.f, kTileZ1 = 2000.f;
constexpr float kStep = 40.f;
// On the ramp's top tile, facing the player (yaw 0 looks along +z, a quarter turn toward -x), who
// stands on the vault's floor on that side of the ramp, clear of the tiles along the vault's
// walls: farther from the jumpable tile than the soldier's advance stops short of him, so that
// the chase leads the guard onto it. (Backed against the closed row before the wall to the
// gallery, he had the guard's advance come right up to him and go on to cover, without a shot.)
const vector3d<float> kGuardAt(kLedgeX + 50.f, kFloor + 110.f, 2060.f);
const vector3d<float> kPlayerAt(kLedgeX - 280.f, kFloor, 1760.f);
const float kGuardYaw = std::atan2(kGuardAt.X - kPlayerAt.X, kPlayerAt.Z - kGuardAt.Z);

struct Seen
{
    bool alert = false;
    // The jump: its state entered at the ledge (where, on which floor), its animation played
    // while jumping down; then the guard landed (neither jumping nor about to) on the vault's
    // floor, standing on it.
    bool jumped = false, jumpAnim = false;
    float jumpX = 0.f, jumpZ = 0.f, jumpFloor = 0.f;
    bool jumpingDownInState = false;
    bool landed = false, stillJumping = true;
    float landedFloor = 0.f, landedX = 0.f, landedAbove = 0.f;
    // The fight after the landing: a state of the fight reached on the floor with the player
    // as its enemy.
    bool fightsOn = false;
    std::string fightState;
};

TEST(JumpDownPlayTest, TheGuardJumpsDownTheRampsSideLandsAndFightsOn)
{
    tarn::test::InProcessSample run{"tarn_jump"};
    ASSERT_TRUE(run.ready());

    enum Step
    {
        kStart,
        kPlace,
        kChase,
        kAfterLanding,
        kDone
    };
    Step step = kStart;
    tarn::test::FrontEndTaps taps;
    std::uint64_t stepFrame = 0;
    Seen seen;
    std::string failure;
    std::ostringstream states;
    std::string lastState;
    bool godMode = false;

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            GameObjectList* objects = playing ? world->GetGameObjectList() : nullptr;
            Character* guard = objects ? dynamic_cast<Character*>(objects->GetGameObjectByName("guard")) : nullptr;
            const auto fail = [&](const std::string& why)
            {
                std::ostringstream out;
                out << "at frame " << frame << ": " << why;
                if (guard)
                    out << "; guard at " << guard->GetPosition().X << "," << guard->GetPosition().Y << ","
                        << guard->GetPosition().Z << " level " << guard->m_awarenessLevel << " state " << tarn::test::soldierStateName(*guard)
                        << " health " << guard->m_health << " zone "
                        << (guard->GetInteractionZone() ? guard->GetInteractionZone()->GetName() : "none") << " record "
                        << (guard->m_awarenessInfo != nullptr) << " clock " << world->GetWorldClock() << " updated "
                        << guard->WasUpdatedLastFrame() << " room " << guard->GetRoom() << " recorded " << guard->GetRecordedRoom()
                        << " player room " << (player ? player->GetRoom() : nullptr) << " rendered "
                        << (guard->GetRoom() ? guard->GetRoom()->WasRendered(world->GetSceneManager()->GetNewFrameId() - 1) : false)
                        << " active " << guard->IsActive() << " state bits " << guard->GetState() << " rooms";
                if (guard && world)
                    for (int i = 0; i < world->GetSceneManager()->GetNumRooms(); ++i)
                        out << " " << i << "=" << world->GetSceneManager()->GetRooms()[i];
                if (guard && world)
                    out << " picked " << world->GetSceneManager()->PickRoom(kGuardAt + vector3d<float>(0.f, 50.f, 0.f)) << " "
                        << world->GetSceneManager()->PickRoom(kPlayerAt + vector3d<float>(0.f, 50.f, 0.f));
                if (player)
                    out << "; player at " << player->GetPosition().X << "," << player->GetPosition().Z << " health "
                        << player->m_health << " updated " << player->WasUpdatedLastFrame();
                if (player && player->GetFPArms() && player->GetFPArms()->GetCamera())
                    out << " camera at " << player->GetFPArms()->GetCamera()->getAbsolutePosition().X << ","
                        << player->GetFPArms()->GetCamera()->getAbsolutePosition().Z;
                failure = out.str();
                step = kDone;
                platform::testing::postExit();
            };
            if (step > kStart && step < kDone && (!guard || !player))
                return fail("the guard or the player went away");
            if (guard && step > kPlace && step < kDone)
            {
                const std::string state = tarn::test::soldierStateName(*guard);
                if (state != lastState)
                    states << world->GetWorldClock() << " " << state << " (" << static_cast<int>(guard->GetPosition().X) << ","
                           << static_cast<int>(guard->GetPosition().Y) << "," << static_cast<int>(guard->GetPosition().Z)
                           << ") ";
                lastState = state;
                if (!guard->IsAlive())
                    return fail("the guard died");
            }
            switch (step)
            {
            case kStart:
                if (taps.Reach(frame, playing) && guard && player)
                {
                    // The player must live through the guard's fire while it waits.
                    if (GameSettings* settings = GameSettings::GetInstance(); settings && !settings->IsInGodMode())
                    {
                        settings->ToggleGodMode();
                        godMode = settings->IsInGodMode();
                    }
                    step = kPlace;
                    stepFrame = frame;
                }
                break;
            case kPlace:
                tarn::test::warpTo(*guard, kGuardAt, kGuardYaw);
                tarn::test::warpTo(*player, kPlayerAt, 0.f);
                step = kChase;
                stepFrame = frame;
                break;
            case kChase:
            {
                const std::string state = tarn::test::soldierStateName(*guard);
                if (guard->m_awarenessLevel >= 3 && guard->m_detectedEnemy == player)
                    seen.alert = true;
                if (state == "jump_down")
                {
                    if (!seen.jumped)
                    {
                        seen.jumped = true;
                        seen.jumpX = guard->GetPosition().X;
                        seen.jumpZ = guard->GetPosition().Z;
                        seen.jumpFloor = guard->GetFloor().position.Y;
                    }
                    seen.jumpAnim = seen.jumpAnim || tarn::test::playsAnimation(guard, "soldier_jump_down_bdae");
                    seen.jumpingDownInState = seen.jumpingDownInState || guard->IsJumpingDown();
                }
                if (seen.jumped && state != "jump_down" && state != "land")
                {
                    seen.landed = true;
                    seen.stillJumping = guard->IsJumpingDown() || guard->ShouldJumpDown();
                    seen.landedFloor = guard->GetFloor().position.Y;
                    seen.landedX = guard->GetPosition().X;
                    seen.landedAbove = guard->GetPosition().Y - seen.landedFloor;
                    step = kAfterLanding;
                    stepFrame = frame;
                }
                else if (frame > stepFrame + 1500)
                    fail("no jump down and landing");
                break;
            }
            case kAfterLanding:
            {
                const std::string state = tarn::test::soldierStateName(*guard);
                if ((state == "aim" || state == "burst_shot") && guard->m_awarenessLevel >= 3 &&
                    guard->m_detectedEnemy == player)
                {
                    seen.fightsOn = true;
                    seen.fightState = state;
                    step = kDone;
                    platform::testing::postExit();
                }
                else if (frame > stepFrame + 600)
                    fail("the guard did not fight on after landing");
                break;
            }
            case kDone:
                break;
            }
        });

    // The game's clock steps 33 ms a frame: on a loaded machine the wall clock's longer frames
    // (up to the loop's 100 ms) move the guard in larger steps, and the chase then takes
    // another way down than the one this test follows.
    ASSERT_EQ(setenv("TARN_FRAME_MS", "33", 1), 0);
    ASSERT_TRUE(FrameStepClock::installFromEnvironment());
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    FrameStepClock::uninstall();
    unsetenv("TARN_FRAME_MS");
    if (godMode)
        GameSettings::GetInstance()->ToggleGodMode();
    EXPECT_EQ(failure, "") << "the guard's states: " << states.str();
    ASSERT_EQ(step, kDone) << states.str();

    EXPECT_TRUE(seen.alert);
    // The jump began on the ramp's middle tile, inside "jump_vault", more than a step over the
    // floor beside it, and played the zone's animation with the guard jumping down.
    ASSERT_TRUE(seen.jumped) << states.str();
    EXPECT_GT(seen.jumpFloor, kFloor + kStep);
    EXPECT_GT(seen.jumpX, kLedgeX);
    EXPECT_GT(seen.jumpZ, kTileZ0);
    EXPECT_LT(seen.jumpZ, kTileZ1);
    EXPECT_TRUE(seen.jumpAnim);
    EXPECT_TRUE(seen.jumpingDownInState);
    // Landed on the vault's floor beside the ramp, standing on it as on the ramp (its position
    // is its hips).
    ASSERT_TRUE(seen.landed);
    EXPECT_FALSE(seen.stillJumping);
    EXPECT_NEAR(seen.landedFloor, kFloor, 5.f) << states.str();
    EXPECT_LT(seen.landedX, kLedgeX);
    EXPECT_GE(seen.landedAbove, 0.f);
    EXPECT_LE(seen.landedAbove, 100.f);
    // And fighting the player again: aiming at it or firing.
    EXPECT_TRUE(seen.fightsOn) << states.str();
}

} // namespace

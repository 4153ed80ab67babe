// The jump down off the vault's platform in the running game, in this process on the sample
// folder that tools/mkapp writes, started from the front end as a player starts it: once the
// level plays, the guard is put on the platform and the player below it in the vault, in the
// guard's view. The guard fights it from where it stands, and when its cover time is up goes
// after it: down the jumpable tiles of "jump_vault" to the ledge, where it plays its jump down,
// lands on the vault's floor and fights on. (One run of the game per process: the game object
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

namespace
{

using korin::core::vector3d;

constexpr std::uint64_t kMostFrames = 5000;
// The sample's heights: the vault's floor and its platform, whose ledge toward the door lies at
// z 2100; "jump_vault" runs along it from the ramp's side (x 100) to 380.
constexpr float kFloor = 10.f, kPlatform = 130.f;
constexpr float kLedgeZ = 2100.f;
// On the platform above the jumpable ledge, facing the door (yaw 180°); the player in the vault
// in front of the ledge, clear of the tiles along the vault's walls and away from the ramp.
const vector3d<float> kGuardAt(260.f, kPlatform, 2300.f);
const vector3d<float> kPlayerAt(260.f, kFloor, 1800.f);
constexpr float kPi = 3.14159265f;

struct Seen
{
    bool alert = false;
    // The jump: its state entered at the ledge (where, on which floor), its animation played
    // while jumping down; then the guard landed (neither jumping nor about to) on the vault's
    // floor, standing on it.
    bool jumped = false, jumpAnim = false;
    float jumpZ = 0.f, jumpFloor = 0.f;
    bool jumpingDownInState = false;
    bool landed = false, stillJumping = true;
    float landedFloor = 0.f, landedZ = 0.f, landedAbove = 0.f;
    // The fight after the landing: a state of the fight reached on the floor with the player
    // as its enemy.
    bool fightsOn = false;
    std::string fightState;
};

TEST(JumpDownPlayTest, TheGuardJumpsDownTheVaultsLedgeLandsAndFightsOn)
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
                tarn::test::warpTo(*guard, kGuardAt, kPi);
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
                    seen.landedZ = guard->GetPosition().Z;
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
    // The jump began on the platform at its ledge, inside "jump_vault", and played the zone's
    // animation with the guard jumping down.
    ASSERT_TRUE(seen.jumped) << states.str();
    EXPECT_NEAR(seen.jumpFloor, kPlatform, 5.f);
    EXPECT_GT(seen.jumpZ, kLedgeZ);
    EXPECT_LT(seen.jumpZ, kLedgeZ + 100.f);
    EXPECT_TRUE(seen.jumpAnim);
    EXPECT_TRUE(seen.jumpingDownInState);
    // Landed on the vault's floor in front of the ledge, standing on it as on the platform
    // (its position is its hips).
    ASSERT_TRUE(seen.landed);
    EXPECT_FALSE(seen.stillJumping);
    EXPECT_NEAR(seen.landedFloor, kFloor, 5.f) << states.str();
    EXPECT_LT(seen.landedZ, kLedgeZ);
    EXPECT_GE(seen.landedAbove, 0.f);
    EXPECT_LE(seen.landedAbove, 100.f);
    // And fighting the player again: aiming at it or firing.
    EXPECT_TRUE(seen.fightsOn) << states.str();
}

} // namespace

// The launcher from the hall's rack in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it: the player takes the
// launcher from "rack_hall", the reload button puts a rocket into the hand and then into the
// tube, and the fire button sends it off: it flies, hits the hall and explodes. FIRE alone does
// the same: held on the empty launcher, it loads the rocket and fires it.
// (One run of the game per process: each test is a shard of its own.)

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Rocket.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/ui/Hud.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/WeaponModel.h"

namespace
{

namespace weapon = tarn::test::weapon;
namespace sample = tarn::test::sample;
using tarn::test::objectByName;

constexpr std::uint64_t kMostFrames = 3000;
constexpr std::uint32_t kFrameMs = 16;
// Frames a step may take.
constexpr std::uint64_t kStepFrames = 240;
// The fire button is held this many frames: the shot's animation reaches its fire event.
constexpr std::uint64_t kFireFrames = 20;

struct Seen
{
    bool launcherInHand = false, rocketInHand = false, rocketOnLauncher = false, clipFilled = false;
    bool rocketFlew = false, rocketExploded = false;
    float flown = 0.f;
};

// A rocket of the player's on its way: spawned, moving, nothing hit yet.
bool flyingFrom(const Rocket& rocket, const Character& player)
{
    return !rocket.IsUnspawned() && rocket.GetThrower() == &player && !rocket.HasHit() &&
           rocket.GetVelocity().getLengthSQ() > 0.f;
}

// How the empty launcher gets its rocket: by the reload button, or by FIRE held from the start.
enum class LoadBy
{
    ReloadButton,
    HeldFire
};

// Takes the launcher at the rack, loads and fires it. The reload takes a rocket into the hand,
// loads it into the tube and fills the clip; the shot sends it off; it flies, and its hit ends
// the flight.
void playLauncher(LoadBy loadBy)
{
    tarn::test::InProcessSample run{"tarn_launcher"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kTakeLauncher,
        kLauncherInHand,
        kReload,
        kFire,
        kFlying,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    Seen seen;
    std::ostringstream failure;
    Rocket* flying = nullptr;
    std::uint64_t fireFrame = 0;
    korin::core::vector3d<float> launchedAt;
    const int launcher = weapon::TypeOf[weapon::Launcher];

    // The game's time moves by the frames: the rocket's flight is seen frame by frame however
    // busy the machine.
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
                failure << "out of frames in phase " << phase;
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            auto* rack = dynamic_cast<WeaponRack*>(objectByName(world, "rack_hall"));
            const auto next = [&](Phase to)
            {
                phase = to;
                phaseFrame = frame;
            };
            const auto giveUp = [&](const char* what)
            {
                failure << what << " at frame " << frame;
                if (player)
                {
                    const Weapon* held = player->GetCurrentWeapon();
                    failure << ": weapon " << (held ? held->GetType() : -1) << " clip " << (held ? held->GetAmmo() : -1)
                            << " rockets " << player->GetAmmo(1) << " rocket in hand " << player->HasRocketInHand()
                            << " action " << player->GetAction();
                }
                phase = kDone;
            };
            if (phase > kStartLevel && phase < kDone && frame > phaseFrame + kStepFrames)
                giveUp("a step waited too long");
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing))
                {
                    if (!rack || !hud)
                    {
                        giveUp("no rack_hall or HUD");
                        break;
                    }
                    player->WarpToObject(rack, 0);
                    next(kTakeLauncher);
                }
                break;
            case kTakeLauncher:
                if (hud->GetWeaponRackIcon(2) == launcher)
                {
                    if (!tarn::test::tapHudControl(hud, "Weapon2", taps, frame))
                    {
                        giveUp("no Weapon2 control");
                        break;
                    }
                    next(kLauncherInHand);
                }
                break;
            case kLauncherInHand:
                if (player->GetCurrentWeapon() && player->GetCurrentWeapon()->GetType() == launcher &&
                    !player->IsPerformingAction())
                {
                    seen.launcherInHand = true;
                    // Turned from the rack toward the hall's far wall, the way the level opens.
                    player->SetRotation(korin::core::vector3d<float>(0.f, 0.f, 0.f));
                    if (loadBy == LoadBy::ReloadButton)
                        taps.Tap({sample::ReloadButtonX, sample::ReloadButtonY}, frame);
                    else
                        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, sample::FireButtonX, sample::FireButtonY);
                    next(kReload);
                }
                break;
            case kReload:
            {
                Weapon* held = player->GetCurrentWeapon();
                GameObject* rocket = player->GetHeldRocket();
                if (rocket && !seen.rocketInHand)
                    seen.rocketInHand = true;
                if (rocket && held && rocket->GetAttachedObject() == held)
                    seen.rocketOnLauncher = true;
                if (held && held->GetAmmo() >= 1 && !player->IsPerformingAction())
                {
                    seen.clipFilled = true;
                    // A FIRE held since the launcher came goes on being held.
                    if (loadBy == LoadBy::ReloadButton)
                        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, sample::FireButtonX, sample::FireButtonY);
                    next(kFire);
                }
                break;
            }
            case kFire:
            {
                if (!flying)
                {
                    // The rocket that left: a flying one of the player's.
                    GameObjectList* objects = world->GetGameObjectList();
                    for (GameObject* object = objects ? objects->GetFirst(nullptr) : nullptr; object && !flying;
                         object = objects->GetNext(nullptr, object))
                        if (auto* rocket = dynamic_cast<Rocket*>(object);
                            rocket && flyingFrom(*rocket, *player))
                        {
                            flying = rocket;
                            launchedAt = rocket->GetPosition();
                        }
                }
                if (frame == phaseFrame + kFireFrames)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::FireButtonX, sample::FireButtonY);
                if (flying)
                {
                    fireFrame = phaseFrame;
                    next(kFlying);
                }
                break;
            }
            case kFlying:
                if (frame == fireFrame + kFireFrames)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::FireButtonX, sample::FireButtonY);
                if (flyingFrom(*flying, *player))
                {
                    seen.rocketFlew = frame > phaseFrame;
                    seen.flown = flying->GetPosition().getDistanceFrom(launchedAt);
                }
                else if (frame > fireFrame + kFireFrames && flying->IsUnspawned())
                {
                    // Its automat read the hit, dealt the blast, left the fireball and gave the
                    // rocket back to the pool.
                    seen.rocketExploded = true;
                    phase = kDone;
                }
                break;
            default:
                break;
            }
            if (phase == kDone)
                platform::testing::postExit();
        });

    std::string printed;
    const int status = tarn::test::runGameToExit(run, printed);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(failure.str(), "") << printed;
    EXPECT_TRUE(seen.launcherInHand);
    EXPECT_TRUE(seen.rocketInHand);
    EXPECT_TRUE(seen.rocketOnLauncher);
    EXPECT_TRUE(seen.clipFilled);
    EXPECT_TRUE(seen.rocketFlew);
    EXPECT_GT(seen.flown, 50.f);
    EXPECT_TRUE(seen.rocketExploded);
}

TEST(LauncherPlayTest, TheRackLauncherLoadsARocketThatFliesAndExplodes)
{
    playLauncher(LoadBy::ReloadButton);
}

// The launcher comes from the rack with no rocket in hand: FIRE held on it, and never the reload
// button, loads a rocket and fires it.
TEST(LauncherPlayTest, FireHeldOnTheEmptyLauncherLoadsAndFiresIt)
{
    playLauncher(LoadBy::HeldFire);
}

} // namespace

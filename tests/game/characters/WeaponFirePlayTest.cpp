// Each of the player's weapons fires in the running game, in this process on the sample folder
// that tools/mkapp writes: the weapon is taken out by a switch (the rifle in hand at the start,
// the pistol out of its holster, the rifle again), the guard is put before the player's eyes,
// and the fire button is held: the clip drops, and through the rifle's sights a hit lands. A
// shot comes from the "fire" event of the arms' per-weapon shot, so a weapon whose animations
// were not resolved for it never shoots: its clip would stay full. Last, the rifle fires from the
// hip with the reticle on the guard's face two metres away: a shot there must land within the
// guard's screen box before its head is tested, so a box that stopped below the face would let
// every round through unharmed. And through the sights at the guard turned side-on: its box,
// made of its nodes at rest, must be as deep as its chest.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/objects/Weapon.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/GuardAhead.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/WeaponModel.h"

namespace
{

namespace sample = tarn::test::sample;
namespace weapon = tarn::test::weapon;

constexpr std::uint64_t kMostFrames = 4000;
// Frames a weapon is given to settle in the hand, and to fire once the button is held.
constexpr std::uint64_t kSettleFrames = 40;
constexpr std::uint64_t kPatience = 240;
// How far ahead of the player the guard stands, and how far for the shot at its face.
constexpr float kGuardAhead = 300.f;
constexpr float kFaceAhead = 200.f;
// How far off the middle of the side-on guard's chest the line of sight passes.
constexpr float kSideOff = 7.f;

struct Row
{
    weapon::Kind kind;
    const char* how;
    // Through its sights the shot goes to the screen's centre, where the guard is put; the
    // pistol has no sights and fires from the hip, wherever the reticle stands.
    bool sights;
    // Where the guard is put: its torso or its head on the line of sight, this far ahead.
    tarn::test::Aim at;
    float ahead;
    // A hit that costs the guard health is awaited.
    bool hits;
    // The guard turns its side to the player: its box must be as deep as its chest.
    bool sideOn = false;
};

// The weapons in the order they are taken out.
const Row kRows[] = {
    {weapon::Rifle, "in hand from the start", true, tarn::test::Aim::Torso, kGuardAhead, true},
    {weapon::Pistol, "after a switch", true, tarn::test::Aim::Torso, kGuardAhead, false},
    {weapon::Rifle, "after a switch back", true, tarn::test::Aim::Torso, kGuardAhead, true},
    // From the hip the reticle stands at the screen's centre too.
    {weapon::Rifle, "from the hip at its face", false, tarn::test::Aim::Head, kFaceAhead, true},
    {weapon::Rifle, "through the sights at its side", true, tarn::test::Aim::Torso, kGuardAhead, true, true},
};
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));

struct Fired
{
    int type = -1;
    int clipBefore = -1, clipAfter = -1;
    int hitsBefore = -1, hitsAfter = -1;
    float guardBefore = 0.f, guardAfter = 0.f;
};

TEST(WeaponFirePlayTest, EveryWeaponTakenOutFiresAndHits)
{
    tarn::test::InProcessSample run{"tarn_weapon_fire_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStart,
        kTakeOut,
        kSettle,
        kFiring,
        kDone
    };
    Phase phase = kStart;
    int row = 0;
    std::uint64_t phaseFrame = 0;
    bool fireDown = false;
    std::vector<Fired> fired(kRowCount);
    std::string where;
    tarn::test::FrontEndTaps taps;

    const auto release = [&]
    {
        if (fireDown)
            platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::FireButtonX, sample::FireButtonY);
        fireDown = false;
    };

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard"));
            if (phase > kStart && phase < kDone && (!player || !guard))
            {
                where = "the player or the guard went away";
                release();
                phase = kDone;
            }
            if (phase > kStart && phase < kDone && frame > phaseFrame + kPatience)
            {
                where = std::string("gave up on ") + weapon::PatternOf[kRows[row].kind] + " " + kRows[row].how;
                if (player && guard)
                    where += " (player at " + std::to_string(player->GetPosition().X) + "," +
                             std::to_string(player->GetPosition().Y) + "," + std::to_string(player->GetPosition().Z) +
                             " guard at " + std::to_string(guard->GetPosition().X) + "," +
                             std::to_string(guard->GetPosition().Y) + "," + std::to_string(guard->GetPosition().Z) +
                             " seen " + std::to_string(player->GetVisibleEnemy(0) == guard) + " room " +
                             std::to_string(guard->GetRoom() == player->GetRoom()) + " sights " +
                             std::to_string(player->IsInIronSight()) + " health " + std::to_string(guard->m_health) +
                             " shots " + std::to_string(world->GetLevelStats().m_shotsFired) + ")";
                release();
                phase = kDone;
            }
            if (phase > kStart && phase < kDone)
            {
                // The guard stands still before the player's eyes (the object walk passes over it
                // as already updated), and nobody dies here.
                player->m_health = static_cast<float>(player->GetMaxHealthPoints());
                if (guard->m_health < 50.f)
                    guard->m_health = 1000.f;
                guard->SetLastUpdateTime(std::numeric_limits<int>::max());
                tarn::test::placeAhead(*guard, *player, kRows[row].ahead, kRows[row].at);
                if (kRows[row].sideOn)
                {
                    // Turned a quarter, and moved along its facing so that the line of sight
                    // crosses the chest 7 units off its middle, inside the chest's 11.
                    const float yaw = player->GetRotation().Y;
                    guard->SetRotation(korin::core::vector3d<float>(0.f, yaw + 1.5707963f, 0.f));
                    guard->SetPosition(guard->GetPosition() +
                                       korin::core::vector3d<float>(std::cos(yaw), 0.f, -std::sin(yaw)) * kSideOff);
                    guard->NeedsSync();
                }
            }
            switch (phase)
            {
            case kStart:
                if (taps.Reach(frame, playing))
                {
                    phase = kTakeOut;
                    phaseFrame = frame;
                    taps.WaitUntil(frame + 30);
                }
                break;
            case kTakeOut:
            {
                const int slot = player->GetWeaponIndex(weapon::TypeOf[kRows[row].kind]);
                if (row > 0 && kRows[row].kind != kRows[row - 1].kind)
                    player->PerformAction_SwitchWeapon(slot);
                if (Weapon* held = player->GetCurrentWeapon())
                    held->SetAmmo(held->GetMaxAmmo());
                phase = kSettle;
                phaseFrame = frame;
                break;
            }
            case kSettle:
                // Through the sights the shot goes to the screen's centre, where the guard stands.
                if (kRows[row].sights && !player->IsInIronSight())
                    player->EnterIronSight(0);
                else if (!kRows[row].sights && player->IsInIronSight())
                    player->ExitIronSight(0);
                if (frame > phaseFrame + kSettleFrames)
                {
                    Fired& f = fired[static_cast<std::size_t>(row)];
                    const Weapon* held = player->GetCurrentWeapon();
                    f.type = held ? held->GetType() : -1;
                    f.clipBefore = held ? held->GetAmmo() : -1;
                    f.hitsBefore = world->GetLevelStats().m_hits;
                    guard->m_health = 1000.f;
                    f.guardBefore = guard->m_health;
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, sample::FireButtonX, sample::FireButtonY);
                    fireDown = true;
                    phase = kFiring;
                    phaseFrame = frame;
                }
                break;
            case kFiring:
            {
                Fired& f = fired[static_cast<std::size_t>(row)];
                const Weapon* held = player->GetCurrentWeapon();
                f.clipAfter = held ? held->GetAmmo() : -1;
                f.hitsAfter = world->GetLevelStats().m_hits;
                f.guardAfter = guard->m_health;
                if (f.clipAfter < f.clipBefore &&
                    ((f.hitsAfter > f.hitsBefore && f.guardAfter < f.guardBefore) || !kRows[row].hits))
                {
                    release();
                    if (++row == kRowCount)
                        phase = kDone;
                    else
                    {
                        phase = kTakeOut;
                        phaseFrame = frame;
                    }
                }
                break;
            }
            case kDone:
                release();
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
    EXPECT_TRUE(where.empty()) << where;
    for (int i = 0; i < kRowCount; ++i)
    {
        const Fired& f = fired[static_cast<std::size_t>(i)];
        SCOPED_TRACE(std::string(weapon::PatternOf[kRows[i].kind]) + " " + kRows[i].how);
        EXPECT_EQ(f.type, weapon::TypeOf[kRows[i].kind]);
        EXPECT_LT(f.clipAfter, f.clipBefore);
        if (kRows[i].hits)
        {
            EXPECT_GT(f.hitsAfter, f.hitsBefore);
            EXPECT_LT(f.guardAfter, f.guardBefore);
        }
    }
}

} // namespace

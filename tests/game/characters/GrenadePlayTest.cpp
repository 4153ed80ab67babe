// A frag of the player in the running game, in this process on the sample folder that
// tools/mkapp writes: the player, standing in the gallery with the guard behind the low wall of
// "cover_gallery" locked by the HUD, throws one of its two frags at him. The frag arcs over the
// wall, lands, goes off (the player's grenade at once on landing, within its fuse), and the
// guard loses the blast's damage for his distance, (R − d) / R of it and at least 1; the
// player has one frag left. (The guard is made to take damage, character flag 7/2, whatever
// his record gives.)
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Grenade.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/GrenadeModel.h"

namespace
{

using tarn::test::pageButton;
using tarn::test::startButtonShown;
using tarn::test::topMenu;
namespace grenade = tarn::test::grenade;

constexpr std::uint64_t kMostFrames = 2500;
constexpr std::uint64_t kPatience = 400;
// Where the player throws from: the gallery, 270 in front of the cover's middle.
const korin::core::vector3d<float> kThrowSpot(0.f, 10.f, 1000.f);
// The low wall's top (its cover is as high as the wall, 100, on the floor at 10).
constexpr float kWallTop = 110.f;

struct Seen
{
    int fragsBefore = -1, fragsAfter = -1;
    float guardBefore = -1.f, guardAfter = -1.f;
    bool thrown = false, thrownByPlayer = false, landed = false, exploded = false;
    float highest = -1e9f;
    // The grenade's place at the end of the last frame before it went off.
    korin::core::vector3d<float> lastPlace;
    korin::core::vector3d<float> guardPlace;
    korin::core::aabbox3d<float> guardVolume;
    int throwClock = -1, explodeClock = -1, fuse = -1, damage = -1;
};

TEST(GrenadePlayTest, APlayersFragArcsOverTheLowWallAndHurtsTheGuardByHisDistance)
{
    tarn::test::InProcessSample run{"tarn_grenade_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kPlay,
        kNewGame,
        kStartLevel,
        kPlace,
        kThrow,
        kFlying,
        kDone
    };
    Phase phase = kPlay;
    std::uint64_t readyFrame = 0, releaseFrame = 0, startTapFrame = 0, phaseFrame = 0;
    std::pair<int, int> pressed;
    Seen seen;
    std::string where;
    Grenade* frag = nullptr;

    auto tap = [&](std::pair<int, int> at, std::uint64_t frame)
    {
        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, at.first, at.second);
        pressed = at;
        releaseFrame = frame + 2;
        readyFrame = frame + 4;
        phaseFrame = frame;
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
            GameObjectList* list = world ? world->GetGameObjectList() : nullptr;
            Character* guard = list ? dynamic_cast<Character*>(list->GetGameObjectByName("guard")) : nullptr;
            if (phase > kStartLevel && phase < kDone && (!player || !guard))
            {
                where = "no player or guard in phase " + std::to_string(phase);
                phase = kDone;
            }
            if (phase > kStartLevel && phase < kDone && frame > phaseFrame + kPatience)
            {
                where = "phase " + std::to_string(phase) + " waited";
                phase = kDone;
            }
            switch (phase)
            {
            case kPlay:
                if (topMenu() == "menu_StartMenu")
                    tap(pageButton(0), frame), readyFrame = frame + 15, phase = kNewGame;
                break;
            case kNewGame:
                if (topMenu() == "menu_Play")
                    tap(pageButton(0), frame), readyFrame = frame + 15, phase = kStartLevel;
                break;
            case kStartLevel:
                if (iLoadingFinished && startButtonShown() && frame >= startTapFrame + 60)
                {
                    const tarn::test::InGameButtonPlace start = tarn::test::kLoadingButton;
                    tap({start.left + start.width / 2, start.top + start.height / 2}, frame);
                    readyFrame = frame + 15;
                    startTapFrame = frame;
                }
                if (playing)
                    phase = kPlace, phaseFrame = frame, readyFrame = frame + 30;
                break;
            case kPlace:
                // Into the gallery, facing the low wall and the guard behind it.
                player->SetPosition(kThrowSpot);
                player->InitRoom();
                player->InitFloor();
                if (FPArms* arms = player->GetFPArms())
                    arms->SnapThisToOwner();
                phase = kThrow, phaseFrame = frame, readyFrame = frame + 20;
                break;
            case kThrow:
            {
                // The HUD has the guard locked (the grenade lock on), as its auto-aim would.
                GameSettings* settings = GameSettings::GetInstance();
                if (!settings->IsAutoAimGrenade())
                    settings->ToggleAutoAimGrenade();
                Hud* hud = gameplay->GetHud();
                ASSERT_NE(hud, nullptr);
                Hud::LockTarget lock;
                lock.object = guard;
                hud->SetLockTarget(lock);
                // A guard that takes damage (character flag 7/2), whatever his record says.
                guard->m_characterFlags |= static_cast<std::uint32_t>(GetConstant(7, 2));
                const int frags = GetConstant(25, 2);
                seen.fragsBefore = player->GetNumGrenades(frags);
                seen.guardBefore = guard->m_health;
                player->StartAction_ThrowGrenade(nullptr, frags);
                frag = dynamic_cast<Grenade*>(player->GetHeldGrenade());
                if (!frag)
                {
                    where = "no frag in the hand";
                    phase = kDone;
                    break;
                }
                // The throw's moment of the arms' animation.
                player->PerformAction_ThrowGrenade(-1);
                player->EndAction_ThrowGrenade();
                seen.thrown = true;
                seen.thrownByPlayer = frag->GetThrower() == player;
                seen.fragsAfter = player->GetNumGrenades(frags);
                seen.fuse = frag->GetExplodeTime();
                seen.throwClock = world->GetWorldClock();
                seen.lastPlace = frag->GetPosition();
                phase = kFlying, phaseFrame = frame;
                break;
            }
            case kFlying:
                if (frag->IsUnspawned() || guard->m_health < seen.guardBefore)
                {
                    seen.exploded = true;
                    seen.explodeClock = world->GetWorldClock();
                    seen.guardAfter = guard->m_health;
                    seen.guardPlace = guard->GetPosition();
                    seen.guardVolume = korin::core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
                    guard->GetBoundingVolume(seen.guardVolume);
                    seen.damage = GameObject::AreaDamageAmount(seen.guardVolume, seen.guardPlace, seen.lastPlace,
                                                               frag->GetMeleeDamage(), grenade::BlastRadius);
                    phase = kDone;
                    platform::testing::postExit();
                    break;
                }
                seen.landed = seen.landed || frag->HasLanded();
                seen.highest = std::max(seen.highest, frag->GetPosition().Y);
                seen.lastPlace = frag->GetPosition();
                break;
            case kDone:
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
    ASSERT_TRUE(seen.thrown) << where;

    // One of the two frags is gone, thrown by the player.
    EXPECT_EQ(seen.fragsBefore, 2);
    EXPECT_EQ(seen.fragsAfter, 1);
    EXPECT_TRUE(seen.thrownByPlayer);

    // Over the wall, down on the floor, and off within its fuse.
    ASSERT_TRUE(seen.exploded) << where;
    EXPECT_GT(seen.highest, kWallTop);
    EXPECT_TRUE(seen.landed);
    EXPECT_GT(seen.lastPlace.Z, 1200.f) << "past the wall";
    // The player's grenade goes off on landing, its automat's blast a few ticks later; the
    // fuse (the flight's time at this distance) is its latest moment.
    EXPECT_LE(seen.explodeClock - seen.throwClock, seen.fuse + 300);

    // The guard's loss is the blast's damage for his distance, at least 1.
    EXPECT_GE(seen.damage, 1);
    EXPECT_NEAR(seen.guardBefore - seen.guardAfter, static_cast<float>(seen.damage), 2.f)
        << "guard at (" << seen.guardPlace.X << ", " << seen.guardPlace.Z << "), blast at (" << seen.lastPlace.X
        << ", " << seen.lastPlace.Y << ", " << seen.lastPlace.Z << ")";
}

} // namespace

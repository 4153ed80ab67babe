// A frag of the player in the running game, in this process on the sample folder that
// tools/mkapp writes: the player, standing in the gallery with the guard behind the low wall of
// "cover_gallery" locked by the HUD, presses the HUD's grenade button; the frag is the grenade
// selected from the start, so the arms' throw takes a frag into the hand and their animation's
// event throws it at him. The press throws at once, with the grenade auto-aim the settings hold
// from the first start: the throw area's ring, which belongs to aiming by hand, never shows.
// The frag arcs over the wall, lands, goes off (the player's grenade at once on landing, within
// its fuse), and the guard loses the blast's damage for his distance, (R − d) / R of it and at
// least 1; the player has one frag left; the blast leaves its fireball (an explosion object) where it went
// off. Before that, where the level starts, the grenade-switch button moves the selection on to
// the flash and, passing over the cannon's shell, back to the frag. (The guard is made to take
// damage, character flag 7/2, whatever his record gives.)
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Grenade.h"
#include "game/ui/HUDControl.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/GrenadeModel.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SoldierModel.h"

namespace
{

namespace grenade = tarn::test::grenade;

constexpr std::uint64_t kMostFrames = 2500;
// The game time of a frame: the tablet's 60 Hz.
constexpr std::uint32_t kFrameMs = 16;
constexpr std::uint64_t kPatience = 400;
// Where the player throws from: the gallery, 270 in front of the cover's middle.
const korin::core::vector3d<float> kThrowSpot(0.f, 10.f + tarn::test::soldier::HipHeight, 1000.f);
// The low wall's top (its cover is as high as the wall, 100, on the floor at 10).
constexpr float kWallTop = 110.f;

struct Seen
{
    int fragsBefore = -1, fragsAfter = -1;
    float guardBefore = -1.f, guardAfter = -1.f;
    bool thrown = false, thrownByPlayer = false, landed = false, exploded = false;
    // The button's throw: a frag in the hand while the throw action runs, before it flies.
    bool heldInThrow = false;
    // The grenade selected when the level starts, then after each press of the switch button;
    // the frag's and the flash's types (the constants are gone once the game has stopped).
    int selectedAtStart = -1;
    std::vector<int> switched;
    int fragType = -1, flashType = -1;
    bool fireball = false;
    // The grenade auto-aim setting as the level starts, and whether the throw area showed or
    // took touches at any time from the press to the blast.
    bool autoAimAtStart = false;
    bool throwAreaFound = false, throwAreaShown = false;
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
        kStartLevel,
        kSwitch,
        kPlace,
        kThrow,
        kRelease,
        kInHand,
        kFlying,
        kFireball,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    Seen seen;
    std::string where;
    Grenade* frag = nullptr;
    int switchTaps = 0;
    int presses = 0;

    // The game's time moves by the frames, so the run plays the same however busy the machine.
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            GameObjectList* list = world ? world->GetGameObjectList() : nullptr;
            Character* guard = list ? dynamic_cast<Character*>(list->GetGameObjectByName("guard")) : nullptr;
            if (phase > kStartLevel && phase < kDone && (!player || !guard))
            {
                where = "no player or guard in phase " + std::to_string(phase);
                phase = kDone;
            }
            if (phase > kStartLevel && phase < kDone && frame > phaseFrame + kPatience)
            {
                where = "phase " + std::to_string(phase) + " waited (action " + std::to_string(player->GetAction()) +
                        (player->GetHeldGrenade() ? ", a grenade in the hand" : "") + ", " +
                        std::to_string(player->GetNumGrenades(GetConstant(25, 2))) + " frags)";
                phase = kDone;
            }
            if (phase >= kRelease && phase < kDone && hud && hud->GetHUDEngine())
                if (HUDControl* area = hud->GetHUDEngine()->FindControlByName("grenadeThrow"))
                {
                    seen.throwAreaFound = true;
                    seen.throwAreaShown = seen.throwAreaShown || area->IsVisible() || area->IsActive();
                }
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing))
                {
                    seen.selectedAtStart = world->GetMainCharacter()->GetCurrentGrenadeId();
                    seen.fragType = GetConstant(25, 2);
                    seen.flashType = GetConstant(25, 1);
                    seen.autoAimAtStart = GameSettings::GetInstance()->IsAutoAimGrenade();
                    phase = kSwitch, phaseFrame = frame, taps.WaitUntil(frame + 30);
                }
                break;
            case kSwitch:
            {
                // Away from the guard: the switch button, pressed until the selection has gone
                // round to the frag again (a tap can be lost on a loaded machine, so a few more
                // are allowed).
                const int selected = player->GetCurrentGrenadeId();
                if (seen.switched.empty() ? selected != seen.selectedAtStart : selected != seen.switched.back())
                    seen.switched.push_back(selected);
                if (!seen.switched.empty() && selected == seen.selectedAtStart)
                    phase = kPlace, phaseFrame = frame;
                else if (switchTaps < 8)
                    ++switchTaps, taps.Tap({tarn::test::sample::GrenadeSwitchButtonX, tarn::test::sample::GrenadeSwitchButtonY}, frame);
                break;
            }
            case kPlace:
                // Into the gallery, facing the low wall and the guard behind it.
                player->SetPosition(kThrowSpot);
                player->InitRoom();
                player->InitFloor();
                if (FPArms* arms = player->GetFPArms())
                    arms->SnapThisToOwner();
                phase = kThrow, phaseFrame = frame, taps.WaitUntil(frame + 20);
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
                seen.fragsBefore = player->GetNumGrenades(GetConstant(25, 2));
                seen.guardBefore = guard->m_health;
                // The grenade button, held for two frames.
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, tarn::test::sample::GrenadeButtonX,
                                             tarn::test::sample::GrenadeButtonY);
                phase = kRelease, phaseFrame = frame;
                break;
            }
            case kRelease:
                if (frame < phaseFrame + 2)
                    break;
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, tarn::test::sample::GrenadeButtonX,
                                             tarn::test::sample::GrenadeButtonY);
                phase = kInHand, phaseFrame = frame;
                [[fallthrough]];
            case kInHand:
                if (!frag)
                {
                    frag = dynamic_cast<Grenade*>(player->GetHeldGrenade());
                    seen.heldInThrow = frag && player->IsPerformingAction_ThrowGrenade();
                    // A press that started nothing (on a loaded machine a touch can fall where
                    // the HUD does not take it) is made again, four times at most.
                    if (!frag && player->GetAction() == 0 && frame > phaseFrame + 60 && ++presses < 5)
                        phase = kThrow, phaseFrame = frame;
                    break;
                }
                // The arms' throw event lets it go.
                if (player->GetHeldGrenade() || frag->GetThrower() != player)
                    break;
                seen.thrown = true;
                seen.thrownByPlayer = true;
                seen.fragsAfter = player->GetNumGrenades(GetConstant(25, 2));
                seen.fuse = frag->GetExplodeTime();
                seen.throwClock = world->GetWorldClock();
                seen.lastPlace = frag->GetPosition();
                seen.highest = frag->GetPosition().Y;
                phase = kFlying, phaseFrame = frame;
                break;
            case kFlying:
                // Landing and going off may fall in one frame: the landing is read first.
                seen.landed = seen.landed || frag->HasLanded();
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
                    phase = kFireball, phaseFrame = frame;
                    break;
                }
                seen.highest = std::max(seen.highest, frag->GetPosition().Y);
                seen.lastPlace = frag->GetPosition();
                break;
            case kFireball:
                // The blast leaves its fireball, an explosion object, where the frag went off (it
                // rolls on a little after its blast).
                for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
                    if (object->GetMetatypeId() == GetConstant(38, 661) && !object->IsUnspawned() &&
                        object->GetPosition().getDistanceFrom(frag->GetPosition()) < static_cast<float>(grenade::Size))
                        seen.fireball = true;
                if (seen.fireball || frame > phaseFrame + 30)
                {
                    phase = kDone;
                    platform::testing::postExit();
                }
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

    // The frag is selected from the start, and the switch button goes from it to the flash and
    // straight back. One of the two frags is gone, taken into the hand by the button's throw
    // and thrown by the player.
    EXPECT_EQ(seen.selectedAtStart, seen.fragType);
    EXPECT_EQ(seen.switched, (std::vector<int>{seen.flashType, seen.fragType}));
    EXPECT_TRUE(seen.heldInThrow);
    EXPECT_TRUE(seen.autoAimAtStart);
    EXPECT_TRUE(seen.throwAreaFound);
    EXPECT_FALSE(seen.throwAreaShown);
    EXPECT_EQ(seen.fragsBefore, 2);
    EXPECT_EQ(seen.fragsAfter, 1);
    EXPECT_TRUE(seen.thrownByPlayer);

    // Over the wall, down on the floor, and off within its fuse.
    ASSERT_TRUE(seen.exploded) << where;
    EXPECT_GT(seen.highest, kWallTop);
    // Aimed at the guard (his position is his hips), the flight is timed to end there: the frag
    // lands first or goes off at its fuse beside him.
    EXPECT_TRUE(seen.landed || seen.explodeClock - seen.throwClock >= seen.fuse - 40)
        << seen.explodeClock - seen.throwClock << " of " << seen.fuse << " ms";
    EXPECT_GT(seen.lastPlace.Z, 1200.f) << "past the wall";
    // The player's grenade goes off on landing, its automat's blast a few ticks later; the
    // fuse (the flight's time at this distance) is its latest moment. The blast's four automat
    // steps take a frame each, and a loaded machine's frames are longer.
    EXPECT_LE(seen.explodeClock - seen.throwClock, seen.fuse + 600);

    EXPECT_TRUE(seen.fireball);

    // The guard's loss is the blast's damage for his distance, at least 1.
    EXPECT_GE(seen.damage, 1);
    EXPECT_NEAR(seen.guardBefore - seen.guardAfter, static_cast<float>(seen.damage), 2.f)
        << "guard at (" << seen.guardPlace.X << ", " << seen.guardPlace.Z << "), blast at (" << seen.lastPlace.X
        << ", " << seen.lastPlace.Y << ", " << seen.lastPlace.Z << ")";
}

} // namespace

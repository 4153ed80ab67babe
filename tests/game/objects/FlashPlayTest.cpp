// A flash grenade of the player in the running game, in this process on the sample folder that
// tools/mkapp writes: the guard stands in the open before the player's eyes, and a flash of the
// player's goes off in the air between them, in the player's view. The guard is blinded for the flash's time: his
// automat holds him in its blinded state and he fires no shot until he sees again. The player,
// who sees the flash go off, is blinded too: his view turns white.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/objects/Grenade.h"
#include "game/objects/Weapon.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/Picture.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/characters/SampleSoldier.h"

namespace
{

using korin::core::vector3d;

constexpr std::uint64_t kMostFrames = 3000;
constexpr std::uint32_t kFrameMs = 16;
constexpr std::uint64_t kPatience = 600;
// How far ahead of the player the guard stands, and where between them the flash goes off (at
// the height of the player's eyes, where he sees it).
constexpr float kGuardAhead = 400.f;
constexpr float kFlashAhead = 250.f;
// The flash's fuse: it goes off in the air, before it falls far.
constexpr int kFuseMs = 50;
// The centre of the screen, where the view is looked at.
constexpr int kViewX = 512, kViewY = 250, kViewHalf = 60;

struct Seen
{
    int flashDuration = -1;
    int guardBlindAtFlash = -1, playerBlindAtFlash = -1;
    // Frames the guard was blind, and of them those he spent in his blinded state.
    int blindFrames = 0, blindedStateFrames = 0;
    // Shots the guard fired while blind (his clip dropping).
    int shotsWhileBlind = 0;
    bool sawAgain = false;
    int framesSeeing = 0;
    std::string stateAfter;
    // Near-white pixels of the view's centre before the flash and while the player is blind.
    int whiteBefore = -1, whiteAfter = -1, centreArea = 0;
};

// The guard ahead of the player along the camera's look, on the floor, facing the player.
bool placeGuard(Character& guard, const Character& player, vector3d<float>& flashAt)
{
    CustomSceneManager* scene = player.GetWorld() ? player.GetWorld()->GetSceneManager() : nullptr;
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera)
        return false;
    vector3d<float> look = camera->getTarget() - camera->getAbsolutePosition();
    look.Y = 0.f;
    if (look.getLength() <= 0.f)
        return false;
    look.normalize();
    const vector3d<float> at = player.GetPosition() + look * kGuardAhead;
    guard.SetPosition(vector3d<float>(at.X, guard.GetPosition().Y, at.Z));
    guard.SetRotation(vector3d<float>(0.f, player.GetRotation().Y + 3.14159265f, 0.f));
    if (SceneRoom* room = scene->PickRoom(guard.GetPosition() + vector3d<float>(0.f, 50.f, 0.f)))
        guard.ChangeRoom(room);
    guard.InitFloor();
    guard.NeedsSync();
    flashAt = camera->getAbsolutePosition() + look * kFlashAhead;
    return true;
}

TEST(FlashPlayTest, APlayersFlashBlindsTheGuardForItsTimeAndWhitesOutThePlayersView)
{
    tarn::test::InProcessSample run{"tarn_flash_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kPlace,
        kThrow,
        kBlind,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    Seen seen;
    std::string where;
    Grenade* flash = nullptr;
    vector3d<float> flashAt;
    int lastClip = -1;

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard"));
            if (phase > kStartLevel && phase < kDone && (!player || !guard))
            {
                where = "no player or guard in phase " + std::to_string(phase);
                phase = kDone;
            }
            if (phase > kStartLevel && phase < kDone && frame > phaseFrame + kPatience)
            {
                where = "phase " + std::to_string(phase) + " waited";
                if (flash)
                    where += " (flash at " + std::to_string(flash->GetPosition().X) + "," +
                             std::to_string(flash->GetPosition().Y) + "," + std::to_string(flash->GetPosition().Z) +
                             " landed " + std::to_string(flash->HasLanded()) + " unspawned " +
                             std::to_string(flash->IsUnspawned()) + " guard at " + std::to_string(guard->GetPosition().X) +
                             "," + std::to_string(guard->GetPosition().Y) + "," + std::to_string(guard->GetPosition().Z) +
                             " player at " + std::to_string(player->GetPosition().X) + "," +
                             std::to_string(player->GetPosition().Y) + "," + std::to_string(player->GetPosition().Z) +
                             " blind " + std::to_string(guard->m_blindnessCounter) + "/" +
                             std::to_string(player->m_blindnessCounter) + " frames " + std::to_string(seen.blindFrames) +
                             " state " + tarn::test::soldierStateName(*guard) + ")";
                phase = kDone;
            }
            if (phase > kStartLevel && phase < kDone)
            {
                // Nobody dies here.
                player->m_health = static_cast<float>(player->GetMaxHealthPoints());
                guard->m_health = static_cast<float>(guard->GetMaxHealthPoints());
            }
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing))
                    phase = kPlace, phaseFrame = frame, taps.WaitUntil(frame + 20);
                break;
            case kPlace:
                if (!placeGuard(*guard, *player, flashAt))
                {
                    where = "no camera to place the guard by";
                    phase = kDone;
                    break;
                }
                if (frame > phaseFrame + 10)
                {
                    const tarn::test::Picture before = tarn::test::takePicture();
                    seen.whiteBefore = before.whiteIn(kViewX, kViewY, kViewHalf, kViewHalf);
                    phase = kThrow, phaseFrame = frame;
                }
                break;
            case kThrow:
            {
                // A flash of the player's, let go between them on a short fuse.
                flash = dynamic_cast<Grenade*>(world->GetAvailableGrenade(GetConstant(38, 791)));
                if (!flash)
                {
                    where = "no flash grenade in the pool";
                    phase = kDone;
                    break;
                }
                flash->SetPosition(flashAt);
                flash->Respawn();
                flash->SetPosition(flashAt);
                flash->Throw(player, vector3d<float>(0.f, 0.f, 0.f), kFuseMs);
                flash->Activate(player, true);
                const Weapon* gun = guard->GetCurrentWeapon();
                lastClip = gun ? gun->GetAmmo() : -1;
                phase = kBlind, phaseFrame = frame;
                break;
            }
            case kBlind:
            {
                const Weapon* gun = guard->GetCurrentWeapon();
                const int clip = gun ? gun->GetAmmo() : -1;
                if (guard->m_blindnessCounter > 0)
                {
                    if (seen.flashDuration < 0)
                    {
                        seen.flashDuration = guard->m_blindnessCounter;
                        seen.guardBlindAtFlash = guard->m_blindnessCounter;
                        seen.playerBlindAtFlash = player->m_blindnessCounter;
                    }
                    ++seen.blindFrames;
                    if (tarn::test::soldierStateName(*guard) == "blinded")
                        ++seen.blindedStateFrames;
                    if (clip >= 0 && lastClip >= 0 && clip < lastClip)
                        ++seen.shotsWhileBlind;
                    // A few frames into the flash, the player's view is white.
                    if (seen.blindFrames == 8)
                    {
                        const tarn::test::Picture after = tarn::test::takePicture();
                        seen.whiteAfter = after.whiteIn(kViewX, kViewY, kViewHalf, kViewHalf);
                        seen.centreArea = (2 * kViewHalf + 1) * (2 * kViewHalf + 1);
                    }
                }
                else if (seen.flashDuration >= 0)
                {
                    // The automat leaves its blinded state within a tick or two.
                    if (++seen.framesSeeing > 2)
                    {
                        seen.sawAgain = true;
                        seen.stateAfter = tarn::test::soldierStateName(*guard);
                        phase = kDone;
                    }
                    break;
                }
                lastClip = clip;
                break;
            }
            case kDone:
                break;
            }
            if (phase == kDone)
                platform::testing::postExit();
        });

    std::string printed;
    const int status = tarn::test::runGameToExit(run, printed);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(phase, kDone) << printed;
    ASSERT_TRUE(where.empty()) << where;

    // Blinded by the flash: the guard for the time of characters other than the player.
    ASSERT_GT(seen.flashDuration, 0) << "the guard was never blinded";
    EXPECT_GT(seen.playerBlindAtFlash, 0) << "the player was not blinded";
    // All the while he is blind, the guard stands in his blinded state (but for the tick it
    // takes him to enter it) and fires no shot.
    EXPECT_GE(seen.blindFrames, static_cast<int>(seen.flashDuration / kFrameMs) - 2);
    EXPECT_GE(seen.blindedStateFrames, seen.blindFrames - 2);
    EXPECT_EQ(seen.shotsWhileBlind, 0);
    EXPECT_TRUE(seen.sawAgain);
    EXPECT_NE(seen.stateAfter, "blinded");

    // The player's view turns white.
    EXPECT_LT(seen.whiteBefore, seen.centreArea / 4);
    EXPECT_GT(seen.whiteAfter, seen.centreArea * 3 / 4) << "white before " << seen.whiteBefore;
}

} // namespace

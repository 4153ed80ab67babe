// The player's weapons in the running game, in this process on the sample folder that
// tools/mkapp writes, driven through the HUD's buttons as a player's fingers drive them: the
// reload button refills the clip from the reserve once the arms' reload has played, the switch
// button changes rifle and pistol through the arms' switch, the sights button zooms through the
// rifle's sights camera and back, and the fire button held starts the shot, the arms and the
// weapon playing their shot animations until it is let go.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/FileManager.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/characters/SampleSoldier.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/WeaponModel.h"

namespace
{

namespace sample = tarn::test::sample;
namespace weapon = tarn::test::weapon;

constexpr std::uint64_t kMostFrames = 3000;
// A phase that has not seen what it waits for within this many frames gives up.
constexpr std::uint64_t kPatience = 400;
constexpr int kLowClip = 10;

struct Seen
{
    // Reload: the clip while the arms played the reload, then the clip and reserve after it.
    bool reloadPlayed = false;
    int clipDuringReload = -1, clipAfter = -1, reserveBefore = -1, reserveAfter = -1;
    // Switch: the arms' switch played; the weapon types after the first and the second press.
    bool switchPlayed = false;
    int firstSwitch = -1, secondSwitch = -1;
    // Sights: the sights camera in focus after the zoom, the field of view, the arms' camera
    // back after the second press.
    bool inSights = false, sightsCamera = false, back = false, leftAtOnce = false;
    float sightsFov = 0, eyesFov = 0;
    // Fire: the shot while held, the animations, the shot ended once let go.
    bool shooting = false, stopped = false;
    bool armsShot = false, weaponShot = false;
};

TEST(WeaponPlayTest, TheHudButtonsReloadSwitchAimAndFireThePlayersWeapons)
{
    tarn::test::InProcessSample run{"tarn_weapon_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kPlay,
        kNewGame,
        kStartLevel,
        kReloadTap,
        kReloading,
        kSwitchTap,
        kSwitching,
        kSwitchBackTap,
        kSwitchingBack,
        kSightsTap,
        kSights,
        kSightsOffTap,
        kSightsOff,
        kSightsAgain,
        kFireHold,
        kFiring,
        kFireReleased,
        kDone
    };
    Phase phase = kPlay;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    bool fireDown = false, lost = false;
    Seen seen;
    std::string where;

    auto tap = [&](std::pair<int, int> at, std::uint64_t frame)
    {
        taps.Tap(at, frame);
        taps.WaitUntil(frame + 4);
        phaseFrame = frame;
    };
    auto next = [&](Phase to, std::uint64_t frame)
    {
        phase = to;
        phaseFrame = frame;
    };

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            Weapon* held = player ? player->GetCurrentWeapon() : nullptr;
            if (phase > kStartLevel && phase < kDone && (!arms || !held))
            {
                lost = true;
                where = "no arms or weapon in phase " + std::to_string(phase);
                phase = kDone;
            }
            if (phase > kStartLevel && phase < kDone && frame > phaseFrame + kPatience)
            {
                where = "phase " + std::to_string(phase) + " waited";
                phase = kDone;
            }
            CustomSceneManager* scene = world ? world->GetSceneManager() : nullptr;
            switch (phase)
            {
            case kPlay:
            case kNewGame:
            case kStartLevel:
                if (taps.Reach(frame, playing))
                    next(kReloadTap, frame), taps.WaitUntil(frame + 30);
                break;
            case kReloadTap:
                // The shots themselves land later; the clip is emptied by hand.
                held->SetAmmo(kLowClip);

                seen.reserveBefore = player->GetAmmo(held->GetAmmoType());
                tap({sample::ReloadButtonX, sample::ReloadButtonY}, frame);
                phase = kReloading;
                break;
            case kReloading:
                if (tarn::test::playsAnimation(arms, "arms_reload_rifle_bdae"))
                {
                    seen.reloadPlayed = true;
                    seen.clipDuringReload = held->GetAmmo();
                }
                else if (seen.reloadPlayed && !player->IsPerformingAction_Reload())
                {
                    seen.clipAfter = held->GetAmmo();
                    seen.reserveAfter = player->GetAmmo(held->GetAmmoType());
                    next(kSwitchTap, frame);
                }
                break;
            case kSwitchTap:
                tap({sample::SwitchButtonX, sample::SwitchButtonY}, frame);
                phase = kSwitching;
                break;
            case kSwitching:
            case kSwitchingBack:
                if (tarn::test::playsAnimation(arms, "arms_switch_bdae"))
                    seen.switchPlayed = true;
                else if (seen.switchPlayed && !player->IsPerformingAction_SwitchWeapon())
                {
                    (phase == kSwitching ? seen.firstSwitch : seen.secondSwitch) = held->GetType();
                    next(phase == kSwitching ? kSwitchBackTap : kSightsTap, frame);
                    taps.WaitUntil(frame + 10);
                }
                break;
            case kSwitchBackTap:
                tap({sample::SwitchButtonX, sample::SwitchButtonY}, frame);
                phase = kSwitchingBack;
                break;
            case kSightsTap:
                seen.eyesFov = arms->GetCamera()->getFOV();
                tap({sample::SightsButtonX, sample::SightsButtonY}, frame);
                phase = kSights;
                break;
            case kSights:
                // The zoom takes 250 ms: the sights camera has the focus once it is done.
                if (player->IsInIronSight())
                {
                    seen.inSights = true;
                    seen.sightsCamera = scene && held->GetCamera() && scene->getFinalActiveCamera() == held->GetCamera();
                    seen.sightsFov = held->GetCamera()->getFOV();
                    if (frame > phaseFrame + 30)
                    {
                        // The rifle's sights, when TARN_SCREENSHOT asks: the doorway ahead, zoomed.
                        Screen::instance().writeScreenshot();
                        next(kSightsOffTap, frame);
                    }
                }
                break;
            case kSightsOffTap:
                tap({sample::SightsButtonX, sample::SightsButtonY}, frame);
                phase = kSightsOff;
                break;
            case kSightsOff:
                if (!player->IsInIronSight() && scene && scene->getFinalActiveCamera() == arms->GetCamera() &&
                    frame > phaseFrame + 30)
                {
                    seen.back = true;
                    player->EnterIronSight(250);
                    next(kSightsAgain, frame);
                }
                break;
            case kSightsAgain:
                // Leaving in 0 ms gives the arms' camera the view at once.
                if (player->IsInIronSight() && frame > phaseFrame + 30)
                {
                    player->ExitIronSight(0);
                    seen.leftAtOnce = scene && scene->getFinalActiveCamera() == arms->GetCamera() && !player->IsInIronSight();
                    next(kFireHold, frame);
                }
                break;
            case kFireHold:
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, sample::FireButtonX, sample::FireButtonY);
                fireDown = true;
                next(kFiring, frame);
                break;
            case kFiring:
                if (player->IsPerformingAction_Shoot())
                {
                    seen.shooting = true;
                    if (frame > phaseFrame + 10)
                    {
                        seen.armsShot = tarn::test::playsAnimation(arms, "arms_shoot_fp_rifle_bdae");
                        seen.weaponShot = tarn::test::playsAnimation(held, "soldier_rifle_shoot_fp_bdae") || tarn::test::playsAnimation(held, "rifle_shoot_fp_bdae");
                        platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::FireButtonX, sample::FireButtonY);
                        fireDown = false;
                        next(kFireReleased, frame);
                    }
                }
                break;
            case kFireReleased:
                if (!player->IsPerformingAction_Shoot() && !tarn::test::playsAnimation(arms, "arms_shoot_fp_rifle_bdae"))
                {
                    seen.stopped = true;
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
    EXPECT_FALSE(lost) << where;

    // Reload: nothing moves while the arms play it; then the clip is full and the reserve gave
    // what the clip lacked.
    EXPECT_TRUE(seen.reloadPlayed) << where;
    EXPECT_EQ(seen.clipDuringReload, kLowClip);
    EXPECT_EQ(seen.clipAfter, 30);
    EXPECT_EQ(seen.reserveAfter, seen.reserveBefore - (30 - kLowClip));

    // Switch: rifle to pistol and back, each through the arms' switch.
    EXPECT_TRUE(seen.switchPlayed) << where;
    EXPECT_EQ(seen.firstSwitch, weapon::TypeOf[weapon::Pistol]);
    EXPECT_EQ(seen.secondSwitch, weapon::TypeOf[weapon::Rifle]);

    // Sights: the rifle's own camera has the view, narrowed to the rifle's zoom, and the arms'
    // camera has it back after the second press.
    EXPECT_TRUE(seen.inSights) << where;
    EXPECT_TRUE(seen.sightsCamera);
    EXPECT_GT(seen.sightsFov, 0.f);
    EXPECT_LT(seen.sightsFov, seen.eyesFov);
    EXPECT_TRUE(seen.back) << where;
    EXPECT_TRUE(seen.leftAtOnce);

    // Fire: the shot runs while the button is held, the arms play the rifle's shot and the
    // rifle its own; letting go ends it.
    EXPECT_TRUE(seen.shooting) << where;
    EXPECT_TRUE(seen.armsShot);
    EXPECT_TRUE(seen.weaponShot);
    EXPECT_TRUE(seen.stopped) << where;
}

} // namespace

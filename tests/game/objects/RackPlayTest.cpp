// The hall's three-button rack in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it. The player, put beside
// the rack, sees its rifle, shotgun and launcher buttons on the HUD; a tap on the shotgun's
// takes the shotgun (its clip filled, the rest of the rack's shells into the reserve) and hangs
// the rifle back on the rack with its clip, the shotgun's button marked taken; a tap on the
// rifle's then swaps back, the shotgun returning to its button with what its clip held. Taken
// once more, the shotgun from the rack fires at the guard put before the player's eyes: its
// clip drops and a hit lands.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "game/app/Constants.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/ui/HUDControl.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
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

namespace weapon = tarn::test::weapon;

constexpr std::uint64_t kMostFrames = 3000;
// Frames a step may take: the swap is the player's automat's work in the frames after the tap,
// and the rack shows its buttons again 300 ms later.
constexpr std::uint64_t kStepFrames = 90;
// Frames the shotgun is given to settle in the hand, and to hit once the button is held.
constexpr std::uint64_t kSettleFrames = 40;
constexpr std::uint64_t kFireFrames = 240;
// How far ahead of the player the guard stands to be shot at.
constexpr float kGuardAhead = 300.f;

using tarn::test::objectByName;

// What the player and the rack hold at one moment.
struct Holding
{
    int weaponType = -1, clip = -1, reserve = -1;
    bool rifleUnlocked = false, shotgunUnlocked = false;
    int buttons[3] = {-1, -1, -1}, ammo[3] = {-1, -1, -1}, icons[3] = {-1, -1, -1};
};

Holding seen(Character& player, const WeaponRack& rack, const Hud& hud)
{
    Holding h;
    if (const Weapon* held = player.GetCurrentWeapon())
    {
        h.weaponType = held->GetType();
        h.clip = held->GetAmmo();
    }
    h.reserve = player.GetAmmo(0);
    h.rifleUnlocked = player.IsWeaponUnlocked(weapon::TypeOf[weapon::Rifle]);
    h.shotgunUnlocked = player.IsWeaponUnlocked(weapon::TypeOf[weapon::Shotgun]);
    for (int i = 0; i < 3; ++i)
    {
        h.buttons[i] = rack.GetButtonValue(i);
        h.ammo[i] = rack.GetButtonAmmo(i);
        h.icons[i] = hud.GetWeaponRackIcon(i);
    }
    return h;
}

TEST(RackPlayTest, TheHallRackSwapsTheRifleForTheShotgunAndBack)
{
    tarn::test::InProcessSample run{"tarn_rack"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kButtonsShown,
        kTakeShotgun,
        kShotgunInHand,
        kTakeRifle,
        kTakeShotgunAgain,
        kSettle,
        kFire,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    Holding start, shown, afterShotgun, afterRifle;
    // The taken mark (constant 71/22), read while the game runs.
    int taken = -1;
    std::ostringstream failure;
    // The shotgun's shots at the guard: its clip and the level's hits before and after.
    int clipBefore = -1, clipAfter = -1, hitsBefore = -1, hitsAfter = -1;
    bool fireDown = false;
    // Where the level starts the player, looking down the hall: the shots are fired from there.
    korin::core::vector3d<float> startPlace, startTurn;

    const int rifle = weapon::TypeOf[weapon::Rifle];
    const int shotgun = weapon::TypeOf[weapon::Shotgun];

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
                failure << "out of frames in phase " << phase;
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            auto* rack = dynamic_cast<WeaponRack*>(objectByName(world, "rack_hall"));
            const auto giveUp = [&](const char* what)
            {
                failure << what << " at frame " << frame;
                if (player && rack && hud)
                {
                    const Holding h = seen(*player, *rack, *hud);
                    failure << ": weapon " << h.weaponType << " clip " << h.clip << " icons " << h.icons[0] << ","
                            << h.icons[1] << "," << h.icons[2] << " buttons " << h.buttons[0] << "," << h.buttons[1]
                            << "," << h.buttons[2];
                    const auto p = player->GetPosition();
                    failure << " player at (" << p.X << "," << p.Z << ")";
                }
                phase = kDone;
            };
            // A tap on the centre of rack button n.
            const auto tapButton = [&](int n)
            {
                HUDEngine* engine = hud ? hud->GetHUDEngine() : nullptr;
                HUDControl* button = engine ? engine->FindControlByName(("Weapon" + std::to_string(n)).c_str()) : nullptr;
                if (!button)
                    return false;
                const HUDControl::Point at = button->GetAbsolutePosition();
                taps.Tap({static_cast<int>(at.X), static_cast<int>(at.Y)}, frame);
                return true;
            };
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
                    start = seen(*player, *rack, *hud);
                    startPlace = player->GetPosition();
                    startTurn = player->GetRotation();
                    taken = GetConstant(71, 22);
                    // Beside the rack, where its buttons show.
                    player->WarpToObject(rack, 0);
                    phaseFrame = frame;
                    phase = kButtonsShown;
                }
                break;
            case kButtonsShown:
                if (hud->GetWeaponRackIcon(1) == shotgun)
                {
                    shown = seen(*player, *rack, *hud);
                    if (!tapButton(1))
                        giveUp("no Weapon1 control");
                    else
                        phase = kTakeShotgun, phaseFrame = frame;
                }
                else if (frame > phaseFrame + kStepFrames)
                    giveUp("the rack's buttons did not show");
                break;
            case kTakeShotgun:
                // The swap done and the buttons shown again with what it left on them.
                if (player->GetCurrentWeapon() && player->GetCurrentWeapon()->GetType() == shotgun &&
                    hud->GetWeaponRackIcon(1) == shotgun + taken)
                {
                    afterShotgun = seen(*player, *rack, *hud);
                    if (!tapButton(0))
                        giveUp("no Weapon0 control");
                    else
                        phase = kTakeRifle, phaseFrame = frame;
                }
                else if (frame > phaseFrame + kStepFrames)
                    giveUp("no shotgun after the tap");
                break;
            case kTakeRifle:
                if (player->GetCurrentWeapon() && player->GetCurrentWeapon()->GetType() == rifle &&
                    hud->GetWeaponRackIcon(0) == rifle + taken)
                {
                    afterRifle = seen(*player, *rack, *hud);
                    // Once the rack shows its buttons again, the shotgun once more.
                    if (hud->GetWeaponRackIcon(1) == shotgun && tapButton(1))
                        phase = kTakeShotgunAgain, phaseFrame = frame;
                    else if (frame > phaseFrame + 2 * kStepFrames)
                        giveUp("the rack's buttons did not show again");
                }
                else if (frame > phaseFrame + kStepFrames)
                    giveUp("no rifle after the tap");
                break;
            case kTakeShotgunAgain:
                if (player->GetCurrentWeapon() && player->GetCurrentWeapon()->GetType() == shotgun)
                {
                    // Back where the level starts, the hall open before the player.
                    player->SetPosition(startPlace);
                    player->SetRotation(startTurn);
                    player->InitRoom();
                    player->InitFloor();
                    if (FPArms* arms = player->GetFPArms())
                        arms->SnapThisToOwner();
                    phase = kSettle, phaseFrame = frame;
                }
                else if (frame > phaseFrame + kStepFrames)
                    giveUp("no shotgun after the second tap");
                break;
            case kSettle:
            case kFire:
            {
                Character* guard = dynamic_cast<Character*>(objectByName(world, "guard"));
                if (!guard)
                {
                    giveUp("no guard");
                    break;
                }
                // The guard stands still before the player's eyes (the object walk passes over
                // it as already updated), and nobody dies here.
                player->m_health = static_cast<float>(player->GetMaxHealthPoints());
                guard->m_health = static_cast<float>(guard->GetMaxHealthPoints());
                guard->SetLastUpdateTime(std::numeric_limits<int>::max());
                tarn::test::placeAhead(*guard, *player, kGuardAhead);
                Weapon* held = player->GetCurrentWeapon();
                if (phase == kSettle)
                {
                    // Through the sights the shot goes to the screen's centre, where the guard is.
                    if (!player->IsInIronSight())
                        player->EnterIronSight(0);
                    if (frame > phaseFrame + kSettleFrames && held)
                    {
                        clipBefore = held->GetAmmo();
                        hitsBefore = world->GetLevelStats().m_hits;
                        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, tarn::test::sample::FireButtonX,
                                                     tarn::test::sample::FireButtonY);
                        fireDown = true;
                        phase = kFire, phaseFrame = frame;
                    }
                    break;
                }
                clipAfter = held ? held->GetAmmo() : -1;
                hitsAfter = world->GetLevelStats().m_hits;
                if (clipAfter < clipBefore && hitsAfter > hitsBefore)
                    phase = kDone;
                else if (frame > phaseFrame + kFireFrames)
                {
                    const auto g = guard->GetPosition();
                    failure << "guard at (" << g.X << "," << g.Y << "," << g.Z << ") seen "
                            << (player->GetVisibleEnemy(0) == guard) << " same room " << (guard->GetRoom() == player->GetRoom())
                            << " sights " << player->IsInIronSight() << " shots " << world->GetLevelStats().m_shotsFired
                            << "; ";
                    giveUp("the shotgun did not fire and hit");
                }
                break;
            }
            default:
                break;
            }
            if (phase == kDone)
            {
                if (fireDown)
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, tarn::test::sample::FireButtonX,
                                                 tarn::test::sample::FireButtonY);
                fireDown = false;
                platform::testing::postExit();
            }
        });

    std::string printed;
    const int status = tarn::test::runGameToExit(run, printed);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(failure.str(), "") << printed;

    ASSERT_GT(taken, shotgun);
    // At the start: the rifle in hand, the shotgun's slot locked; the rack as the level has it.
    EXPECT_EQ(start.weaponType, rifle);
    EXPECT_FALSE(start.shotgunUnlocked);
    EXPECT_EQ(shown.icons[0], rifle);
    EXPECT_EQ(shown.icons[2], weapon::TypeOf[weapon::Launcher]);
    EXPECT_EQ(shown.ammo[1], 16);

    // The shotgun taken: its clip full (8), the other 8 of the rack's 16 shells in the reserve;
    // the rifle's slot locked and the rifle back on its button with its clip; the shotgun's
    // button marked taken and emptied.
    EXPECT_EQ(afterShotgun.clip, 8);
    EXPECT_EQ(afterShotgun.reserve, shown.reserve + 8);
    EXPECT_TRUE(afterShotgun.shotgunUnlocked);
    EXPECT_FALSE(afterShotgun.rifleUnlocked);
    EXPECT_EQ(afterShotgun.buttons[0], rifle);
    EXPECT_EQ(afterShotgun.ammo[0], shown.clip);
    EXPECT_EQ(afterShotgun.buttons[1], shotgun + taken);
    EXPECT_EQ(afterShotgun.ammo[1], 0);

    // And back: the rifle's clip as it was left, the shotgun back on its button with its 8.
    EXPECT_EQ(afterRifle.clip, shown.clip);
    EXPECT_TRUE(afterRifle.rifleUnlocked);
    EXPECT_FALSE(afterRifle.shotgunUnlocked);
    EXPECT_EQ(afterRifle.buttons[0], rifle + taken);
    EXPECT_EQ(afterRifle.ammo[0], 0);
    EXPECT_EQ(afterRifle.buttons[1], shotgun);
    EXPECT_EQ(afterRifle.ammo[1], 8);
    EXPECT_EQ(afterRifle.icons[1], shotgun);

    // The shotgun from the rack fires: its clip drops, and a hit lands on the guard.
    EXPECT_LT(clipAfter, clipBefore);
    EXPECT_GT(hitsAfter, hitsBefore);
    EXPECT_EQ(printed.find("no resource"), std::string::npos);
}

} // namespace

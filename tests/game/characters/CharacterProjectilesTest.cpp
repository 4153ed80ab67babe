// A soldier's launcher and grenade aim over the corridor's hall: the soldier holding a rocket
// fires it from the world's pool at its shoot target, the rocket flies down the hall and hits
// (without a rocket in hand the shot spends the round and nothing flies); the player has a
// grenade aim point while the world's destination marker shows.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "tests/game/objects/ProjectileFixture.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

// A rocket launcher with one round, carried at the soldier's shoulder.
class Launcher : public Weapon
{
public:
    Launcher(World& world, GameObject* owner, const vector3d<float>& at) : Weapon(game::ClassWeapon, owner, world)
    {
        m_ammo = 1;
        m_position = at;
    }
    bool IsRocketLauncher() const override { return true; }
};

// A grenade marker of the world (shown and hidden by its flags).
class Marker : public ObjectDouble
{
public:
    explicit Marker(World& world) { m_world = &world; }
};

using LauncherTest = ProjectileTest;

TEST_F(LauncherTest, TheShotFiresTheHeldRocketWhichFliesAtTheTargetAndHits)
{
    lastFrame(0);
    CharacterDouble* enemy = soldier(game::SideEnemy, {0, 10, 100});
    CharacterDouble* target = soldier(game::SidePlayer, {0, 10, 700});
    enemy->m_shootTarget = target;
    Launcher* launcher = World.add(new Launcher(World, enemy, {0, 80, 120}));
    enemy->m_weaponSlotCount = 1;
    enemy->m_weapons = new GameObject*[1]{launcher};
    enemy->m_weaponAvailable = new int[1]{1};
    enemy->m_availableWeaponCount = 1;
    enemy->m_currentWeaponSlot = 0;
    ASSERT_EQ(enemy->GetCurrentWeapon(), launcher);

    // Empty-handed: the round is spent and nothing leaves.
    Rocket* one = rocket({0, 10, 0});
    one->Unspawn(false);
    Rocket* other = rocket({0, 10, 0});
    other->Unspawn(false);
    enemy->PerformAction_Shoot(-1);
    EXPECT_EQ(launcher->GetAmmo(), 0);
    EXPECT_EQ(one->GetThrower(), nullptr);
    EXPECT_EQ(other->GetThrower(), nullptr);

    launcher->SetAmmo(1);
    enemy->TakeRocket();
    ASSERT_TRUE(enemy->HasRocketInHand());
    enemy->PerformAction_Shoot(-1);
    EXPECT_EQ(launcher->GetAmmo(), 0);
    EXPECT_FALSE(enemy->HasRocketInHand()) << "the rocket left the hand";
    Rocket* flying = one->GetThrower() == enemy ? one : other;
    ASSERT_EQ(flying->GetThrower(), enemy);
    EXPECT_FALSE(flying->IsUnspawned());
    EXPECT_GT(flying->GetVelocity().Z, 0.f);
    EXPECT_NEAR(flying->GetVelocity().getLength(), static_cast<float>(grenade::RocketSpeed), 0.5f);
    const vector3d<float> start = flying->GetPosition();
    EXPECT_TRUE(flyUntil(flying, 33, 60, [flying] { return flying->HasHit(); }));
    EXPECT_GT(flying->GetPosition().Z - start.Z, 400.f) << "it flew down the hall before hitting";
}

TEST_F(LauncherTest, ARocketFromATurretSoundsUnlessTheWorldRidesItsRail)
{
    lastFrame(0);
    // The player on a turret whose gun is attached puts the world in rail mode; the gunner
    // who fires is another soldier.
    CharacterDouble* me = player({0, 10, 0});
    me->OnTurret = World.add(new Turret(game::ClassTurret, nullptr, World));
    CharacterDouble* gunner = soldier(game::SideEnemy, {0, 10, 100});
    gunner->m_onTurret = true;
    for (const bool rail : {false, true})
    {
        SCOPED_TRACE(rail ? "rail mode" : "no rail mode");
        me->GunAttached = rail;
        ASSERT_EQ(World.IsInRailMode(), rail);
        SoundDouble sounds;
        rocket({0, 10, 0})->Unspawn(false);
        rocket({0, 10, 0})->Unspawn(false);
        gunner->TakeRocket();
        ASSERT_TRUE(gunner->HasRocketInHand());
        gunner->ShootRocket();
        ASSERT_FALSE(gunner->HasRocketInHand());
        const auto played = std::count_if(sounds.Plays.begin(), sounds.Plays.end(),
                                          [](const SoundDouble::Played& p) { return p.id == 4709; });
        EXPECT_EQ(played, rail ? 0 : 1);
    }
}

TEST_F(LauncherTest, ThePlayerHasAGrenadeAimPointOnlyWhileTheMarkerShows)
{
    CharacterDouble* me = player({0, 10, 100});
    CharacterDouble* other = soldier(game::SidePlayer, {0, 10, 200});
    ObjectDouble* nearMarker = World.add(new Marker(World));
    nearMarker->Metatype = k::nearMarker;
    nearMarker->Unspawned = true;
    EXPECT_FALSE(me->HasGrenadeAimPoint()) << "no marker";
    World.ActivateGrenadeDest(true);
    ASSERT_EQ(World.GetGrenadeDest(), nearMarker);
    nearMarker->SetVisible(false);
    EXPECT_FALSE(me->HasGrenadeAimPoint()) << "a hidden marker";
    nearMarker->SetVisible(true);
    EXPECT_TRUE(me->HasGrenadeAimPoint());
    EXPECT_FALSE(other->HasGrenadeAimPoint()) << "the aim is the player's";
    World.ActivateGrenadeDest(false);
    EXPECT_FALSE(me->HasGrenadeAimPoint());
}

} // namespace
} // namespace test
} // namespace tarn

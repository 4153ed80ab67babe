// The soldier's close combat and turret use over doubles: the melee blow's front test and the
// kick, the melee kill the player's statistics count, the turret choices of the automat, getting
// on and off a turret with the player's exit point and the keep flag.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/Turret.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector3d;

// Fighter ORs this flag into whatever flags a test passes, so no test has to ask for it.
constexpr std::uint32_t k_takesDamage = static_cast<std::uint32_t>(game::characterFlag(2));
constexpr std::uint32_t k_main = static_cast<std::uint32_t>(game::MainCharacterFlag);

// A character built directly in code instead of from a level record: the constructor writes the
// fields the blows read. SetFlag is made public so that a test can switch object flags one at a
// time.
class Fighter : public Character
{
public:
    Fighter(World& world, std::uint32_t characterFlags, std::uint32_t team, const vector3d<float>& at, float yaw)
        : Character(game::ClassCharacter, nullptr, world)
    {
        m_characterFlags = m_initialCharacterFlags = characterFlags | k_takesDamage;
        m_teamMask = team;
        // Full health of 100 against a blow of 30 gives the numbers the tests expect: one hit
        // leaves 70, and a target lowered to 20 dies from one.
        m_maxHealth = 100;
        m_health = 100.f;
        m_meleeDamage = 30;
        m_position = at;
        m_rotation.Y = yaw;
    }
    using GameObject::SetFlag;
};

// Builds a turret from a small hand-filled record. It comes back as a raw pointer;
// MeleeTest::turret passes it on to the fixture's object list.
Turret* makeTurret(World& world, GameObject* owner, const vector3d<float>& at, float yaw)
{
    auto* turret = new Turret(game::ClassTurret, owner, world);
    Structs::Turret r;
    r.clipSize = 100;
    r.roundsPerMinute = 600;
    r.sideLimit = 60;
    r.pitchMin = 20;
    r.pitchMax = 30;
    turret->Load(r);
    turret->SetPosition(at);
    turret->SetRotation(vector3d<float>(0.f, yaw, 0.f));
    return turret;
}

class MeleeTest : public ObjectModelTest
{
protected:
    // Fighters are held by pointer, so the reference returned here stays valid when a later call
    // makes the vector grow. Tests rely on this, as they hold several fighters at once.
    Fighter& fighter(std::uint32_t flags, std::uint32_t team, const vector3d<float>& at, float yaw = 0.f)
    {
        Fighters.push_back(std::make_unique<Fighter>(*Level, flags, team, at, yaw));
        return *Fighters.back();
    }
    Turret& turret(GameObject* owner, const vector3d<float>& at, float yaw = 0.f)
    {
        Turret* t = makeTurret(*Level, owner, at, yaw);
        list().Add(t);
        return *t;
    }
    void TearDown() override
    {
        // The fighters were built on *Level, so they are destroyed before the base fixture takes
        // anything down.
        Fighters.clear();
        ObjectModelTest::TearDown();
    }
    std::vector<std::unique_ptr<Fighter>> Fighters;
};

TEST_F(MeleeTest, ABlowAtATargetBehindDoesNothingAndAKickHitsIt)
{
    // The attacker faces +z; the melee blow reaches 6/33 degrees either side.
    const struct
    {
        // Each row costs either nothing or exactly one blow, 100 − 30 = 70. The target at (100, 5)
        // lies about 87 degrees off the +z axis.
        vector3d<float> target;
        bool kick;
        float health;
    } cases[] = {
        {{0.f, 0.f, 100.f}, false, 70.f},  // in front: hit
        {{0.f, 0.f, -100.f}, false, 100.f}, // behind: nothing
        {{0.f, 0.f, -100.f}, true, 70.f},  // behind, kicked: hit
        {{100.f, 0.f, 5.f}, false, 100.f}, // beside: outside the front angle
    };
    for (const auto& c : cases)
    {
        Fighter& attacker = fighter(0, 1, {0.f, 0.f, 0.f});
        Fighter& target = fighter(0, 2, c.target);
        // The target is assigned by hand, so no search for enemies takes part. Pairs from earlier
        // rows are still standing at the same places and do not matter, because the blow goes to
        // this pointer.
        attacker.m_meleeTarget = &target;
        attacker.m_meleeCooldown = 0;
        // Holds in all four rows, also for the targets behind and beside: having an enemy in melee
        // says nothing about the angle, which is left to the blow itself.
        ASSERT_TRUE(attacker.HasEnemyInMelee());
        if (c.kick)
            attacker.PerformAction_Kick();
        else
            attacker.PerformAction_Melee();
        EXPECT_FLOAT_EQ(target.m_health, c.health) << c.target.X << "," << c.target.Z << (c.kick ? " kick" : "");
        EXPECT_EQ(attacker.m_meleeCooldown, GetConstant(6, 41)) << "every blow restarts the cooldown";
        if (c.health < 100.f)
        {
            EXPECT_EQ(target.m_lastAttacker, &attacker);
        }
    }
    // No target was assigned here, so the blow has to cope with having nobody to hit.
    Fighter& idle = fighter(0, 1, {0.f, 0.f, 0.f});
    idle.PerformAction_Melee();
    EXPECT_FALSE(idle.HasEnemyInMelee());
}

TEST_F(MeleeTest, ThePlayersMeleeKillCountsAndAKickKillOnlyCountsTheKill)
{
    for (const bool kick : {false, true})
    {
        // Both passes share one level, so the statistics start afresh each time. The magazine
        // count is then set to 3, which tells a blow that clears it (0) from a kick that leaves it
        // alone (3).
        Level->GetLevelStats() = LevelStats();
        Level->GetLevelStats().m_killsWithOneMagazine = 3;
        Fighter& player = fighter(k_main, 1, {0.f, 0.f, 0.f});
        Fighter& enemy = fighter(0, 2, {0.f, 0.f, 80.f});
        // Below the 30 of one blow, so the first hit kills.
        enemy.m_health = 20.f;
        player.m_meleeTarget = &enemy;
        kick ? player.PerformAction_Kick() : player.PerformAction_Melee();
        EXPECT_FALSE(enemy.IsAlive());
        EXPECT_EQ(Level->GetLevelStats().m_meleeKills, 1);
        EXPECT_EQ(Level->GetLevelStats().m_killsWithOneMagazine, kick ? 3 : 0);
    }
}

TEST_F(MeleeTest, TheExitPointIsTheMiddleOfTheTurretsCellOnItsOuterSide)
{
    const struct
    {
        // The cell is the integer part of the coordinate ÷ 100. Above cell 0 the exit lies 50
        // further out: 100 gives cell 1 and 150. In cell 0 both 30 and −30 give −50, because that
        // cell spans both sides of zero and counts as the negative one.
        float in, out;
    } cases[] = {{250.f, 250.f}, {-30.f, -50.f}, {-250.f, -250.f}, {30.f, -50.f}, {100.f, 150.f}, {0.f, -50.f}};
    for (const auto& c : cases)
    {
        // X and Z get the same input, so both axes are held to the same rule. The height is simply
        // raised by 100, from 20 to 120.
        const vector3d<float> exit = Character::ComputeTurretExitPosition({c.in, 20.f, c.in});
        EXPECT_FLOAT_EQ(exit.X, c.out) << c.in;
        EXPECT_FLOAT_EQ(exit.Z, c.out) << c.in;
        EXPECT_FLOAT_EQ(exit.Y, 120.f);
    }
}

TEST_F(MeleeTest, ThePlayerGetsOnATurretAndOffItKeepingItOnlyWhenAsked)
{
    Fighter& player = fighter(k_main, 1, {0.f, 0.f, 0.f});
    // Two turrets play different parts: this one is the player's own gun, which is moved onto
    // whichever turret is taken, while mount is the one standing in the level.
    Turret& gun = turret(&player, {0.f, 0.f, 0.f});
    player.m_turretGun = &gun;
    Turret& mount = turret(nullptr, {250.f, 10.f, -30.f}, 3.14159265f);
    // Flag 19/17 marks a turret as free to take; getting on must clear it.
    mount.SetFlags(mount.GetFlags() | GetConstant(19, 17));
    // A warm gun from another turret.
    gun.Shoot();
    gun.UpdateHeat(500);
    ASSERT_GT(gun.GetHeat(), 0.f);

    ASSERT_TRUE(player.StartAction_GrabTurret(&mount));
    EXPECT_EQ(player.GetAction(), 21);
    EXPECT_EQ(mount.GetUser(), &player);
    EXPECT_EQ(mount.GetFlags() & GetConstant(19, 17), 0) << "no longer free";
    EXPECT_EQ(gun.GetPosition(), mount.GetPosition());
    EXPECT_FLOAT_EQ(gun.GetRotation().Y, mount.GetRotation().Y);
    EXPECT_FLOAT_EQ(gun.GetHeat(), 0.f) << "a new turret's gun starts cold";
    // Worked out from the mount at (250, 10, −30): 250 is already the middle of its cell, 10 + 100
    // is 110, and −30 falls in cell 0 and gives −50.
    EXPECT_EQ(player.m_turretExitPosition, vector3d<float>(250.f, 110.f, -50.f));

    player.PerformAction_GrabTurret(0);
    EXPECT_EQ(player.GetTurret(), &gun);
    EXPECT_EQ(player.GetCurrentWeapon(), &gun);
    EXPECT_EQ(player.GetAction(), 0);
    player.EndAction_GrabTurret();
    EXPECT_EQ(player.GetPosition(), mount.GetPosition());

    // Keep: the character stays the turret's user and keeps it.
    player.m_leaveTurretRequest = true;
    // The second argument moves the player to the exit point, the third keeps the turret. The
    // leave request was raised just before, so that its clearing can be seen.
    ASSERT_TRUE(player.StartAction_ReleaseTurret(&mount, false, true));
    EXPECT_EQ(player.GetAction(), 22);
    EXPECT_FALSE(player.m_leaveTurretRequest);
    EXPECT_EQ(mount.GetUser(), &player);
    EXPECT_EQ(player.m_turretInUse, &mount);
    player.PerformAction_ReleaseTurret(0);
    // GetTurret and m_turretInUse are separate: after a release with keep the first is null while
    // the second still names the mount.
    EXPECT_EQ(player.GetTurret(), nullptr);

    // Without keep, moved back: the user is cleared and the turret remembered as released.
    gun.RotateTurret(vector3d<float>(0.1f, 0.2f, 0.f));
    // This second release works although GetTurret is already null, since the turret is passed in.
    // The gun was turned beforehand to show that releasing sets its rotation back to zero.
    ASSERT_TRUE(player.StartAction_ReleaseTurret(&mount, true, false));
    EXPECT_EQ(mount.GetUser(), nullptr);
    EXPECT_EQ(player.m_turretInUse, nullptr);
    EXPECT_EQ(player.m_releasedTurret, &mount);
    EXPECT_EQ(gun.GetTurretRotation(), vector3d<float>());
    EXPECT_FLOAT_EQ(player.GetPosition().X, 250.f);
    EXPECT_FLOAT_EQ(player.GetPosition().Z, -50.f);

    // Back on the turret it left: the gun keeps its heat.
    gun.Shoot();
    gun.UpdateHeat(500);
    const float heat = gun.GetHeat();
    player.EndAction();
    // The first grab of this mount cooled the gun to 0. This time m_releasedTurret names the same
    // mount, and the heat survives.
    ASSERT_TRUE(player.StartAction_GrabTurret(&mount));
    EXPECT_FLOAT_EQ(gun.GetHeat(), heat);
}

TEST_F(MeleeTest, AnotherCharacterSitsBehindTheTurretItGetsOn)
{
    Fighter& gunner = fighter(0, 2, {0.f, 0.f, 0.f});
    Turret& mount = turret(nullptr, {100.f, 0.f, 100.f}, 0.f);
    ASSERT_TRUE(gunner.StartAction_GrabTurret(&mount));
    EXPECT_NEAR(gunner.GetPosition().X, 100.f, 1e-4f);
    // The mount stands at z 100 and 100 − 105 = −5.
    EXPECT_NEAR(gunner.GetPosition().Z, -5.f, 1e-4f) << "105 behind a turret facing +z";
    EXPECT_EQ(gunner.m_turretExitPosition, vector3d<float>()) << "only the player has an exit point";
    // Without a turret gun there is nothing to get on.
    gunner.PerformAction_GrabTurret(0);
    // Starting the action succeeded without a gun, but the character still ends up with no current
    // turret.
    EXPECT_EQ(gunner.GetTurret(), nullptr);
}

TEST_F(MeleeTest, TheAutomatsTurretChoices)
{
    Fighter& gunner = fighter(0, 2, {0.f, 0.f, 0.f});
    Turret& mount = turret(nullptr, {0.f, 0.f, 500.f});
    Turret& gun = turret(&gunner, {0.f, 0.f, 0.f});
    // From here each check changes one condition, so a changed answer can be put down to that
    // condition alone.
    EXPECT_FALSE(gunner.CanGrabTurret()) << "no assigned turret";
    gunner.m_assignedTurret = &mount;
    EXPECT_FALSE(gunner.ShouldFindTurret()) << "no turret gun";
    gunner.m_turretGun = &gun;
    EXPECT_FALSE(gunner.ShouldFindTurret()) << "the turret is not free";
    mount.SetFlags(mount.GetFlags() | GetConstant(19, 17));
    EXPECT_TRUE(gunner.ShouldFindTurret());
    EXPECT_TRUE(gunner.CanGrabTurret()) << "without flag 19/25 at any distance";
    // The gunner is 500 from the mount at this point, beyond the limit; moving it to z 250 leaves
    // 250 between them.
    gunner.SetFlag(25, true);
    EXPECT_FALSE(gunner.CanGrabTurret()) << "with it only within 300";
    gunner.SetPosition(vector3d<float>(0.f, 0.f, 250.f));
    EXPECT_TRUE(gunner.CanGrabTurret());
    gunner.TargetTurret();
    EXPECT_EQ(gunner.GetTarget(), &mount);

    // A hit from the front keeps the turret; one from behind gives it up.
    Fighter& front = fighter(0, 1, {0.f, 0.f, 600.f});
    // Gunner and mount both face +z, so the attacker at z 600 is in front of both and the one at
    // −600 behind both.
    Fighter& back = fighter(0, 1, {0.f, 0.f, -600.f});
    gunner.m_wasHit = true;
    gunner.m_lastAttacker = &front;
    EXPECT_FALSE(gunner.ShouldReleaseTurret());
    EXPECT_EQ(gunner.m_assignedTurret, &mount);
    gunner.m_lastAttacker = &back;
    // More than a question: when the answer is yes, the call also drops the assigned turret.
    EXPECT_TRUE(gunner.ShouldReleaseTurret());
    EXPECT_EQ(gunner.m_assignedTurret, nullptr);
}

} // namespace
} // namespace test
} // namespace tarn

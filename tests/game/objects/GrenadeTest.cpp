// A grenade's flight through the corridor's hall: its fuse, who it may hit and when, landing on
// the floor and bouncing off a wall at half speed, coming to rest, the explosion test for the
// player's and an enemy's grenade, and who counts as in range of it.

#include <gtest/gtest.h>

#include "game/objects/TriggerZone.h"
#include "game/ui/Hud.h"
#include "tests/game/objects/ProjectileFixture.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

using GrenadeTest = ProjectileTest;

TEST_F(GrenadeTest, AThrowOfNoFuseTakesTheDefaultFuse)
{
    Grenade* g = grenade({0, 100, 400});
    const struct
    {
        int fuse, expected;
    } cases[] = {{0, grenade::FuseMs}, {-1, grenade::FuseMs}, {-700, grenade::FuseMs}, {1200, 1200}};
    for (const auto& c : cases)
    {
        g->Throw(nullptr, {0, 0, 0}, c.fuse);
        EXPECT_EQ(g->GetExplodeTime(), c.expected) << c.fuse;
        EXPECT_EQ(g->GetDefaultExplodeTime(), grenade::FuseMs);
    }
    // The second throw knows the grenade had a thrower before.
    CharacterDouble* thrower = soldier(game::SideEnemy, {0, 10, 100});
    g->Throw(thrower, {0, 0, 0}, 0);
    EXPECT_FALSE(g->WasRethrown());
    g->Throw(thrower, {0, 0, 0}, 0);
    EXPECT_TRUE(g->WasRethrown());
    EXPECT_EQ(g->GetThrower(), thrower);
}

TEST_F(GrenadeTest, AnEnemysGrenadeClearsItsCoverWhileThePlayersCollidesAtOnce)
{
    // Flat flights toward the hall's west wall (inner face x −390), 50 units a step: the second
    // step crosses the wall after 100 units of flight, below the enemy's 150 (24/14).
    CharacterDouble* enemy = soldier(game::SideEnemy, {200, 10, 300});
    CharacterDouble* me = player({200, 10, 500});
    for (CharacterDouble* thrower : {enemy, me})
    {
        Grenade* g = grenade({-330, 100, 400}, 793, 0);
        g->Throw(thrower, {-1000, 0, 0}, 0);
        g->Update(50);
        g->Update(50);
        if (thrower == enemy)
        {
            EXPECT_FALSE(g->HasBounced());
            EXPECT_NEAR(g->GetPosition().X, -430.f, 0.01f) << "the enemy's grenade passes the wall";
        }
        else
        {
            EXPECT_TRUE(g->HasBounced());
            EXPECT_NEAR(g->GetPosition().X, -390.f + grenade::Size / 2, 0.05f) << "one radius before the wall";
            EXPECT_NEAR(g->GetVelocity().X, 500.f, 0.05f);
        }
        EXPECT_FLOAT_EQ(g->GetTravelled(), 100.f);
    }
}

TEST_F(GrenadeTest, AFloorLandsTheGrenadeAndAWallBouncesItAtHalfSpeed)
{
    CharacterDouble* me = player({200, 10, 500});
    const struct
    {
        const char* what;
        vector3d<float> from, velocity, after;
        bool landed;
    } cases[] = {
        {"the floor", {0, 40, 400}, {0, -1000, 0}, {0, 500, 0}, true},
        {"the west wall", {-370, 100, 400}, {-1000, 0, 0}, {500, 0, 0}, false},
        {"the south wall, slanting", {100, 100, 30}, {600, 0, -800}, {300, 0, 400}, false},
    };
    for (const auto& c : cases)
    {
        Grenade* g = grenade(c.from, 793, 0);
        g->Throw(me, c.velocity, 0);
        ASSERT_TRUE(flyUntil(g, 20, 10, [g] { return g->HasBounced(); })) << c.what;
        EXPECT_EQ(g->HasLanded(), c.landed) << c.what;
        EXPECT_FALSE(g->IsAtRest()) << c.what;
        EXPECT_NEAR(g->GetVelocity().X, c.after.X, 0.05f) << c.what;
        EXPECT_NEAR(g->GetVelocity().Y, c.after.Y, 0.05f) << c.what;
        EXPECT_NEAR(g->GetVelocity().Z, c.after.Z, 0.05f) << c.what;
    }
}

TEST_F(GrenadeTest, BelowTheRestSpeedItStopsAndNoLongerMovesOrCollides)
{
    CharacterDouble* me = player({200, 10, 500});
    // 100 units a second into the wall leaves 50 after the bounce: below the rest speed 60.
    Grenade* g = grenade({-375, 100, 400}, 793, 0);
    g->Throw(me, {-100, 0, 0}, 0);
    ASSERT_TRUE(flyUntil(g, 20, 20, [g] { return g->HasBounced(); }));
    EXPECT_TRUE(g->IsAtRest());
    EXPECT_FLOAT_EQ(g->GetVelocity().getLength(), 0.f);
    EXPECT_FLOAT_EQ(g->GetSpin().getLength(), 0.f);
    const vector3d<float> rest = g->GetPosition();
    const float travelled = g->GetTravelled();
    for (int i = 0; i < 10; ++i)
        g->Update(50);
    EXPECT_EQ(g->GetPosition(), rest);
    EXPECT_FLOAT_EQ(g->GetTravelled(), travelled);
}

TEST_F(GrenadeTest, ThePlayersLandedGrenadeExplodesAtOnceAnEnemysAtItsFuse)
{
    CharacterDouble* enemy = soldier(game::SideEnemy, {200, 10, 300});
    CharacterDouble* me = player({200, 10, 600});
    for (CharacterDouble* thrower : {me, enemy})
    {
        // High enough for the enemy's grenade to clear its cover before the floor.
        Grenade* g = grenade({0, 300, 400}, 793, grenade::Gravity, 1000);
        g->Throw(thrower, {0, -500, 0}, 0);
        g->Activate(thrower, true);
        EXPECT_EQ(condition(*g, 248), 0) << "in the air";
        EXPECT_EQ(condition(*g, 44), 1000) << "56/44 yields the fuse";
        ASSERT_TRUE(flyUntil(g, 20, 40, [g] { return g->HasLanded(); }));
        const bool mine = thrower == me;
        EXPECT_EQ(condition(*g, 248), mine ? 1 : 0) << "landed";
        while (g->GetTimer() < 1000)
            g->Update(50);
        EXPECT_EQ(condition(*g, 248), 1) << "at the fuse";
    }
    // A grenade without thrower goes off at its fuse only while it is active.
    Grenade* dropped = grenade({0, 30, 400});
    dropped->Throw(nullptr, {0, 0, 0}, 100);
    dropped->Update(200);
    EXPECT_EQ(condition(*dropped, 248), 0);
    dropped->Activate(nullptr, true);
    dropped->Update(100);
    EXPECT_EQ(condition(*dropped, 248), 1);
}

TEST_F(GrenadeTest, InRangeMeansNearerToThePlayerThanTheWarningRange)
{
    CharacterDouble* me = player({0, 10, 100});
    const float range = static_cast<float>(GetConstant(24, 5));
    Grenade* near = grenade({0, 10, 100 + range - 1});
    Grenade* far = grenade({0, 10, 100 + range + 1});
    EXPECT_TRUE(near->IsInCharacterRange(me));
    EXPECT_FALSE(far->IsInCharacterRange(me));
    World.m_mainCharacter = nullptr;
    EXPECT_TRUE(near->IsInCharacterRange(me)) << "the character asked about stands in";
    EXPECT_FALSE(near->IsInCharacterRange(nullptr));
}

// The gameplay state of the world with a HUD of no controls.
class HudGameplay : public GameplayDouble
{
public:
    explicit HudGameplay(Hud& hud) { m_hud = &hud; }
    ~HudGameplay() override { m_hud = nullptr; }
};

TEST_F(GrenadeTest, ALandedGrenadeNearThePlayerIsReportedOnEveryUpdateUntilItRests)
{
    Hud hud;
    HudGameplay gameplay(hud);
    CharacterDouble* me = player({0, 10, 100});
    Grenade* g = grenade({0, 60, 150});
    g->Throw(nullptr, {0, -400, 0}, 0);
    ASSERT_TRUE(flyUntil(g, 20, 20, [g] { return g->HasLanded(); }));
    EXPECT_EQ(hud.GetGrenadesInProximityCount(), 0) << "reported from the update after landing";
    int reported = 0, updates = 0;
    while (!g->IsAtRest() && updates < 200)
    {
        g->Update(20);
        ++updates;
        if (hud.GetGrenadesInProximityCount() == 1)
            ++reported;
        // Taken off the HUD, the grenade is there again at the next update.
        hud.RemoveGrenadeInProximity(g);
    }
    ASSERT_TRUE(g->IsAtRest());
    EXPECT_GT(updates, 1) << "it bounced on before resting";
    EXPECT_EQ(reported, updates);
    for (int i = 0; i < 5; ++i)
        g->Update(20);
    EXPECT_EQ(hud.GetGrenadesInProximityCount(), 0) << "a grenade at rest is no longer reported";

    // On a turret the player is not warned; out of range neither.
    me->m_onTurret = true;
    Grenade* other = grenade({0, 60, 150});
    other->Throw(nullptr, {0, -400, 0}, 0);
    for (int i = 0; i < 20; ++i)
        other->Update(20);
    EXPECT_EQ(hud.GetGrenadesInProximityCount(), 0);
    me->m_onTurret = false;
    Grenade* far = grenade({0, 60, 100 + GetConstant(24, 5) + 100.f});
    far->Throw(nullptr, {0, -400, 0}, 0);
    for (int i = 0; i < 20; ++i)
        far->Update(20);
    EXPECT_EQ(hud.GetGrenadesInProximityCount(), 0);
}

TEST_F(GrenadeTest, TheMirrorAndTheProjection)
{
    const vector3d<float> n(0, 1, 0), v(3, -4, 5);
    EXPECT_EQ(GetReflexion(v, n), vector3d<float>(-3, -4, -5));
    EXPECT_EQ(GetProjection(v, n), vector3d<float>(0, -4, 0));
}

TEST_F(GrenadeTest, RespawnPutsItToRestWithoutThrower)
{
    CharacterDouble* me = player({200, 10, 500});
    Grenade* g = grenade({0, 100, 400});
    g->Throw(me, {0, 0, 100}, 0);
    g->Activate(me, true);
    g->Update(50);
    g->Respawn();
    EXPECT_TRUE(g->IsAtRest());
    EXPECT_FALSE(g->HasLanded());
    EXPECT_EQ(g->GetThrower(), nullptr);
    EXPECT_EQ(g->GetTimer(), 0);
    EXPECT_FALSE(g->IsActive());
}

// A lift the player rides: a trigger zone whose first box is its platform, with or without an
// explicit height of the level record.
class Lift : public TriggerZone
{
public:
    Lift(World& world, int height) : TriggerZone(game::ClassTriggerZone, nullptr, world)
    {
        m_zones[0] = korin::core::aabbox3d<float>(vector3d<float>(-100, 0, -100), vector3d<float>(100, 50, 100));
        m_zoneSizeY = height;
    }
};

class Rider : public Soldier
{
public:
    using Soldier::Soldier;
    void Ride(GameObject* object) { m_followObject = object; }
};

TEST_F(GrenadeTest, AZoneGivenAHeightCountsAGrenadeAboveItsTopAsOverThePlatform)
{
    const struct
    {
        int height;
        int explodes;
    } cases[] = {
        // Away from the platform seen from above, with no floor of a grid under it: it goes off.
        {-1, 1},
        // A zone with a height holds everything above its top: the grenade flies on.
        {50, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        Lift* lift = World.add(new Lift(World, c.height));
        Rider* me = World.add(new Rider(World, game::SidePlayer, {0, 60, 0}));
        me->m_characterFlags = static_cast<std::uint32_t>(GetConstant(7, 8));
        World.m_mainCharacter = me;
        me->Ride(lift);
        Grenade* g = grenade({300, 400, 300});
        g->Throw(me, {0, 0, 0}, 0);
        g->Activate(me, true);
        EXPECT_EQ(condition(*g, 248), c.explodes);
    }
}

} // namespace
} // namespace test
} // namespace tarn

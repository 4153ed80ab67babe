// A rocket's flight through the corridor's hall: the shooter's motion carried, homing that stops
// near the target, an enemy's rocket that clears its cover, the longest flight, and where a hit
// on room geometry leaves the rocket.

#include <gtest/gtest.h>

#include "tests/game/objects/ProjectileFixture.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

// A shooter whose motion of the last frame the test gives.
class MovingShooter : public CharacterDouble
{
public:
    MovingShooter(std::uint32_t side, const vector3d<float>& at, const vector3d<float>& delta) : CharacterDouble(side, at)
    {
        m_positionDelta = delta;
    }
};

using RocketTest = ProjectileTest;

// A plain object of the air strike's metatype, over the hall.
class AirStrike : public GameObject
{
public:
    AirStrike(World& world, const vector3d<float>& at) : GameObject(game::ClassGameObject, nullptr, world)
    {
        m_metatype = GetConstant(38, 1);
        m_position = at;
    }
};

TEST_F(RocketTest, AScriptedAirStrikesRocketsFallFromHighAboveAndHitTheFloor)
{
    Rocket* rockets[] = {rocket({0, 100, 400}, GetConstant(38, 516)), rocket({0, 100, 400}, GetConstant(38, 516))};
    for (Rocket* r : rockets)
        r->Unspawn(false);
    AirStrike* strike = World.add(new AirStrike(World, {0, 10, 400}));
    constexpr int radius = 200;
    // The script's instruction drops one rocket each time it runs.
    for (int i = 0; i < 2; ++i)
        strike->ProcessScriptInstruction(GetConstant(58, 80), radius);
    for (Rocket* r : rockets)
    {
        ASSERT_FALSE(r->IsUnspawned());
        EXPECT_EQ(r->GetThrower(), strike);
        EXPECT_FLOAT_EQ(r->GetPosition().Y, 2510.f);
        const vector3d<float> off = r->GetPosition() - strike->GetPosition();
        EXPECT_LE(off.X * off.X + off.Z * off.Z, static_cast<float>(radius * radius) + 1.f);
        EXPECT_EQ(r->GetVelocity(), vector3d<float>(0, -static_cast<float>(grenade::RocketSpeed), 0));
        // It falls into the hall and hits its floor: the automat reads the hit and explodes.
        ASSERT_TRUE(flyUntil(r, 20, 100, [r] { return r->HasHit(); })) << "at " << r->GetPosition().Y;
        EXPECT_EQ(condition(*r, 57), 1);
        EXPECT_NEAR(r->GetPosition().Y, 10.f + r->GetRadius(), 1.f);
    }
}

TEST_F(RocketTest, AMovingShootersVelocityIsCarriedOverAFrameOfTime)
{
    const float speed = static_cast<float>(grenade::RocketSpeed);
    const struct
    {
        int frameMs;
        float expectedX;
    } cases[] = {{50, 10.f * 1000.f / 50.f}, {0, 0.f}};
    for (const auto& c : cases)
    {
        lastFrame(c.frameMs);
        MovingShooter* shooter = World.add(new MovingShooter(game::SideEnemy, {0, 100, 100}, {10, 0, 0}));
        Rocket* r = rocket({0, 100, 100});
        r->Throw(shooter, {0, 0, 5});
        EXPECT_NEAR(r->GetVelocity().Z, speed, 0.01f) << c.frameMs;
        EXPECT_NEAR(r->GetVelocity().X, c.expectedX, 0.01f) << c.frameMs;
        EXPECT_EQ(r->GetThrower(), shooter);
    }
}

TEST_F(RocketTest, HomingStopsWithin75UnitsOfTheTarget)
{
    CharacterDouble* me = player({0, 10, 100});
    ObjectDouble* target = World.add(new ObjectDouble({0, 200, 700}));
    Rocket* r = rocket({0, 200, 300});
    r->SetTarget(target);
    r->Throw(me, {1, 0, 0});
    r->Update(10);
    EXPECT_EQ(r->GetTarget(), target) << "still far";
    EXPECT_NEAR(r->GetVelocity().X, 0.f, 0.01f) << "turned to the target";
    ASSERT_TRUE(flyUntil(r, 10, 40, [r] { return r->GetTarget() == nullptr; }));
    EXPECT_LE(r->GetPosition().getDistanceFromSQ(target->GetPosition()), Rocket::k_homingStopSQ);
    // Then straight on, the target moving away or not.
    const vector3d<float> straight = r->GetVelocity();
    target->SetPosition({300, 200, 700});
    r->Update(10);
    EXPECT_EQ(r->GetVelocity(), straight);
}

TEST_F(RocketTest, AnEnemysRocketHitsNothingUntilItClearsItsCover)
{
    // Toward the west wall (inner face x −390) at 100 units a step: the second step crosses it
    // after 200 units of flight, not beyond the enemy's 200 (53/0).
    lastFrame(0);
    CharacterDouble* enemy = soldier(game::SideEnemy, {0, 10, 100});
    CharacterDouble* me = player({0, 10, 500});
    for (CharacterDouble* shooter : {enemy, me})
    {
        Rocket* r = rocket({-250, 200, 400});
        r->Throw(shooter, {-1, 0, 0});
        r->Update(50);
        EXPECT_EQ(condition(*r, 57), 0) << "the first step hits nothing";
        r->Update(50);
        if (shooter == enemy)
        {
            EXPECT_EQ(condition(*r, 57), 0);
            EXPECT_NEAR(r->GetPosition().X, -450.f, 0.01f);
        }
        else
        {
            EXPECT_EQ(condition(*r, 57), 1);
            EXPECT_NEAR(r->GetPosition().X, -390.f + Rocket::k_radius, 0.05f) << "one radius before the wall";
            EXPECT_NEAR(r->GetPosition().Y, 200.f, 0.05f);
        }
    }
}

TEST_F(RocketTest, ARocketNeverFliesFartherThan10000Units)
{
    lastFrame(0);
    CharacterDouble* me = player({0, 10, 100});
    // Straight up out of the hall, open to the sky: nothing to hit.
    Rocket* r = rocket({0, 200, 400});
    r->Throw(me, {0, 1, 0});
    ASSERT_TRUE(flyUntil(r, 100, 60, [r] { return r->IsUnspawned(); }));
    EXPECT_GT(r->GetTravelled(), Rocket::k_maxTravel);
    EXPECT_LE(r->GetTravelled(), Rocket::k_maxTravel + 200.f);
    EXPECT_EQ(condition(*r, 57), 0);
}

TEST_F(RocketTest, WithoutShooterItStaysAndRespawnForgetsTheFlight)
{
    Rocket* r = rocket({0, 200, 400});
    r->Update(100);
    EXPECT_EQ(r->GetPosition(), vector3d<float>(0, 200, 400));
    lastFrame(0);
    CharacterDouble* me = player({0, 10, 100});
    r->Throw(me, {-1, 0, 0});
    ASSERT_TRUE(flyUntil(r, 50, 10, [r] { return r->HasHit(); }));
    r->Respawn();
    EXPECT_FALSE(r->HasHit());
    EXPECT_EQ(r->GetThrower(), nullptr);
    EXPECT_FLOAT_EQ(r->GetTravelled(), 0.f);
    EXPECT_FLOAT_EQ(r->GetRadius(), Rocket::k_radius);
}

} // namespace
} // namespace test
} // namespace tarn

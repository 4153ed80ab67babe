// A character's grenades and rockets over the corridor's hall: taking a grenade from the pool,
// the aimed throw and its reach, the throw whose flight would outlast the fuse, the counts after
// a handed-over grenade is thrown back, throws with nothing to aim along, and the rockets taken,
// fired and fired from a tank.

#include <gtest/gtest.h>

#include "game/app/GameSettings.h"
#include "tests/game/objects/ProjectileFixture.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

using CharacterGrenadesTest = ProjectileTest;

// A grenade marker of the world (shown and hidden by its flags).
class Marker : public ObjectDouble
{
public:
    explicit Marker(World& world) { m_world = &world; }
};

TEST_F(CharacterGrenadesTest, ASecondTakeKeepsTheFirstGrenadeAndAnEmptyPoolGivesNone)
{
    CharacterDouble* me = player({0, 10, 100});
    me->TakeGrenade(GetConstant(38, 793));
    EXPECT_EQ(me->GetHeldGrenade(), nullptr) << "no frag in the pool";

    Grenade* one = pooled(793);
    Grenade* other = pooled(793);
    me->TakeGrenade(GetConstant(38, 793));
    Grenade* first = me->GetHeldGrenade() == one ? one : other;
    Grenade* second = first == one ? other : one;
    EXPECT_EQ(me->GetHeldGrenade(), first);
    EXPECT_EQ(first->GetOwner(), me);
    EXPECT_FALSE(first->IsUnspawned());
    EXPECT_NE(first->GetFlags() & GetConstant(19, 6), 0) << "the player's grenade in the hand";
    me->TakeGrenade(GetConstant(38, 793));
    EXPECT_EQ(me->GetHeldGrenade(), first);
    EXPECT_TRUE(second->IsUnspawned());

    me->ReleaseGrenade();
    EXPECT_EQ(me->GetHeldGrenade(), nullptr);
    EXPECT_TRUE(first->IsUnspawned());
    EXPECT_EQ(first->GetFlags() & GetConstant(19, 6), 0);
}

TEST_F(CharacterGrenadesTest, ThePlayersThrowBeyondTheReachLandsAtTheReachAlongTheLine)
{
    CharacterDouble* me = player({0, 10, 100});
    giveGrenades(*me, 0, 0, 2);
    ObjectDouble* nearMarker = World.add(new Marker(World));
    nearMarker->Metatype = k::nearMarker;
    nearMarker->Unspawned = true;
    ObjectDouble* farMarker = World.add(new Marker(World));
    farMarker->Metatype = k::farMarker;
    farMarker->Unspawned = true;
    Grenade* g = pooled(793);

    // Aimed at a point 900 away along z, slightly to the side; the reach is 500. Aiming by the
    // marker: the grenade-lock option off.
    struct LockOff
    {
        GameSettings& settings = *GameSettings::GetInstance();
        const bool was = settings.IsAutoAimGrenade();
        LockOff()
        {
            if (was)
                settings.ToggleAutoAimGrenade();
        }
        ~LockOff()
        {
            if (settings.IsAutoAimGrenade() != was)
                settings.ToggleAutoAimGrenade();
        }
    } lockOff;
    World.ActivateGrenadeDest(true);
    ASSERT_EQ(World.GetGrenadeDest(), nearMarker);
    nearMarker->SetPosition({90, 10, 1000});
    nearMarker->SetVisible(true);
    ASSERT_TRUE(me->StartAction_ThrowGrenade(nullptr, GetConstant(25, 2)));
    EXPECT_EQ(me->GetHeldGrenade(), g);
    EXPECT_FALSE(me->IsGivenGrenade());
    me->PerformAction_ThrowGrenade(-1);
    EXPECT_EQ(World.GetGrenadeDest(), nullptr) << "the marker is put away";
    EXPECT_EQ(me->GetHeldGrenade(), nullptr);
    EXPECT_EQ(me->GetNumGrenades(GetConstant(25, 2)), 1);
    EXPECT_EQ(g->GetThrower(), me);
    EXPECT_TRUE(g->IsActive());
    EXPECT_EQ(g->GetExplodeTime(), grenade::FuseMs) << "no target: the default fuse";

    ASSERT_TRUE(flyUntil(g, 10, 400, [g] { return g->HasLanded(); }));
    const vector3d<float> along = vector3d<float>(90, 0, 900).normalize() * static_cast<float>(k_reach);
    EXPECT_NEAR(g->GetPosition().X, along.X, 6.f);
    EXPECT_NEAR(g->GetPosition().Z, 100.f + along.Z, 6.f);
    EXPECT_NEAR(g->GetPosition().Y, 10.f + grenade::Size / 2, 0.5f);
}

TEST_F(CharacterGrenadesTest, AFlightThatWouldOutlastTheFuseIsThrownFasterAndCarriesNoFuse)
{
    // A soldier throws at its target 600 away: 0.8 of the reach 500, so 400 horizontally, at
    // 250 + 400 × 0.1 = 290 units a second, 1.38 s, longer than a 1-second fuse.
    CharacterDouble* enemy = soldier(game::SideEnemy, {0, 10, 100});
    CharacterDouble* target = soldier(game::SidePlayer, {0, 10, 700});
    giveGrenades(*enemy, 0, 0, 1);
    enemy->m_shootTarget = target;
    const struct
    {
        int fuse;
        float speed;
        int explodeTime;
    } cases[] = {{1000, 400.f, 1000}, {3000, 290.f, 3000}};
    for (const auto& c : cases)
    {
        Grenade* g = pooled(793, c.fuse);
        enemy->StartAction_ThrowGrenade(nullptr, GetConstant(25, 2));
        ASSERT_EQ(enemy->GetHeldGrenade(), g) << c.fuse;
        enemy->PerformAction_ThrowGrenade(-1);
        EXPECT_NEAR(g->GetVelocity().Z, c.speed, 0.05f) << c.fuse;
        EXPECT_NEAR(g->GetVelocity().X, 0.f, 0.05f) << c.fuse;
        EXPECT_EQ(g->GetExplodeTime(), c.explodeTime) << c.fuse;
        EXPECT_EQ(target->GetIncomingGrenade(), g) << c.fuse;
        enemy->EndAction_ThrowGrenade();
        g->Unspawn(false);
    }
}

TEST_F(CharacterGrenadesTest, AHandedOverFragThrownBackCostsNothingAFlashOneOfItsType)
{
    CharacterDouble* me = player({0, 10, 100});
    const struct
    {
        int metatype, type, before, after;
    } cases[] = {
        {793, 2, 2, 2},
        {791, 1, 1, 0},
        // None of the type left: the count stays at nothing.
        {791, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        giveGrenades(*me, 0, c.type == 1 ? c.before : 0, c.type == 2 ? c.before : 0);
        Grenade* lying = grenade({0, 10, 300}, c.metatype);
        ASSERT_TRUE(me->StartAction_ThrowGrenade(lying, -1));
        EXPECT_TRUE(me->IsGivenGrenade());
        EXPECT_EQ(me->GetHeldGrenade(), lying);
        me->PerformAction_ThrowGrenade(-1);
        EXPECT_EQ(me->GetNumGrenades(GetConstant(25, c.type)), c.after) << c.metatype << " from " << c.before;
        EXPECT_EQ(lying->GetThrower(), me);
        EXPECT_EQ(lying->GetExplodeTime(), grenade::FuseMs) << "thrown back without a fuse of its own";
        me->EndAction_ThrowGrenade();
    }
}

TEST_F(CharacterGrenadesTest, AThrowAtTheOwnFeetGoesAlongTheView)
{
    // A soldier whose target stands on its spot: no horizontal reach to divide by.
    CharacterDouble* enemy = soldier(game::SideEnemy, {0, 10, 100});
    CharacterDouble* target = soldier(game::SidePlayer, {0.5f, 200, 100});
    enemy->m_shootTarget = target;
    giveGrenades(*enemy, 0, 0, 1);
    Grenade* g = pooled(793);
    enemy->StartAction_ThrowGrenade(nullptr, GetConstant(25, 2));
    enemy->PerformAction_ThrowGrenade(100);
    // Its direction (yaw 0, along +z) raised by 0.5, at the speed given.
    const vector3d<float> expected = vector3d<float>(0, 0.5f, 1).normalize() * 100.f;
    EXPECT_NEAR(g->GetVelocity().X, expected.X, 0.01f);
    EXPECT_NEAR(g->GetVelocity().Y, expected.Y, 0.01f);
    EXPECT_NEAR(g->GetVelocity().Z, expected.Z, 0.01f);
    EXPECT_EQ(g->GetExplodeTime(), grenade::FuseMs);
}

TEST_F(CharacterGrenadesTest, RocketsFromEmptyPoolsDoNothingAndAFiredRocketFliesAtTheTarget)
{
    lastFrame(0);
    CharacterDouble* enemy = soldier(game::SideEnemy, {0, 10, 100});
    CharacterDouble* target = soldier(game::SidePlayer, {0, 10, 700});
    enemy->m_shootTarget = target;
    enemy->TakeRocket();
    EXPECT_FALSE(enemy->HasRocketInHand());
    enemy->ShootRocket();
    enemy->FireTankRocket();
    EXPECT_FALSE(enemy->HasRocketInHand());
    // A rocket of the hand's own kind held while no flying one is free: it stays in the hand.
    Rocket* ownKind = rocket({0, 10, 0}, 1000);
    enemy->m_heldRocket = ownKind;
    enemy->ShootRocket();
    EXPECT_EQ(enemy->GetHeldRocket(), ownKind);
    EXPECT_EQ(ownKind->GetThrower(), nullptr);
    enemy->m_heldRocket = nullptr;

    // One rocket for the hand, one for the flight (the sample pools them by one metatype).
    Rocket* one = rocket({0, 10, 0});
    one->Unspawn(false);
    Rocket* other = rocket({0, 10, 0});
    other->Unspawn(false);
    enemy->TakeRocket();
    Rocket* inHand = static_cast<Rocket*>(enemy->GetHeldRocket());
    ASSERT_TRUE(inHand == one || inHand == other);
    Rocket* flying = inHand == one ? other : one;
    EXPECT_FALSE(inHand->IsUnspawned());
    enemy->ShootRocket();
    EXPECT_FALSE(enemy->HasRocketInHand());
    // The rocket of the hand goes back to the pool before the flying one is taken from it.
    if (inHand->GetThrower() == enemy)
        flying = inHand;
    EXPECT_EQ(flying->GetThrower(), enemy) << "a free rocket flies";
    EXPECT_TRUE(flying->IsActive());
    EXPECT_NEAR(flying->GetVelocity().X, 0.f, 1.f);
    EXPECT_GT(flying->GetVelocity().Z, 0.f);
    EXPECT_NEAR(flying->GetVelocity().getLength(), static_cast<float>(grenade::RocketSpeed), 0.5f);

    // The tank's rocket: taken and fired at once.
    Rocket* tank = rocket({0, 10, 0});
    tank->Unspawn(false);
    inHand->Unspawn(false);
    enemy->FireTankRocket();
    EXPECT_FALSE(enemy->HasRocketInHand());
    EXPECT_TRUE(inHand->GetThrower() == enemy || tank->GetThrower() == enemy);
}

} // namespace
} // namespace test
} // namespace tarn

// The shooting roll: the targets under the reticle, nearest first and at most five, and the
// part each bullet hits, for a point at the aim and for points thrown by a seeded generator.

#include <cmath>
#include <cstdlib>

#include "tests/game/ui/HudAimFixture.h"

using namespace tarn::test;

namespace {

class HudShootTest : public HudAimFixture
{
protected:
    // Lists every enemy as a screen target the way the frame's aim step does.
    void listTargets()
    {
        hud().RefreshScreenTargets();
        hud().PrepareShoot();
    }

    // The reticle's centre in viewport pixels.
    static constexpr float AimX = ReticleX * 2.f;
    static constexpr float AimY = ReticleY * 2.f;
};

} // namespace

TEST_F(HudShootTest, TheTargetsUnderTheReticleComeNearestFirstAndAtMostFive)
{
    // Six enemies cover the aim point at distances 60, 50, 40, 30, 20, 10; one stands aside.
    enemy(AimX + 300.f, AimY, 5.f);
    for (int i = 0; i < 6; ++i)
        enemy(AimX + 5.f * i, AimY, 60.f - 10.f * i);
    listTargets();

    ASSERT_EQ(hud().m_screenTargetCount, 7);
    ASSERT_EQ(hud().m_reticleTargetCount, 5);
    // The first five in screen-target order, sorted: the sixth (nearest of all) was cut.
    const float expected[] = {20.f, 30.f, 40.f, 50.f, 60.f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(hud().m_reticleTargets[i]->object->GetPosition().Z, expected[i]) << i;
}

TEST_F(HudShootTest, EveryAwarenessSlotIsListedWhereverItsEnemyStands)
{
    // One visible enemy, in the sixth slot of the player's awareness record.
    TestCharacter& seen = enemy(AimX, AimY, 40.f);
    Player.Visible = {nullptr, nullptr, nullptr, nullptr, nullptr, &seen};
    listTargets();
    ASSERT_EQ(hud().m_screenTargetCount, 1);
    EXPECT_EQ(hud().m_reticleTargets[0]->object, &seen);
}

TEST_F(HudShootTest, TheReticleRectangleSpreadsWithTheWeaponsCone)
{
    // A cone of 30 whole pixels: the reticle reaches 60 viewport pixels either side.
    Gun.m_coneRadius = 30.7f;
    TestCharacter& reached = enemy(AimX + 99.f, AimY, 50.f);
    enemy(AimX + 100.f, AimY, 50.f);
    listTargets();
    ASSERT_EQ(hud().m_reticleTargetCount, 1);
    EXPECT_EQ(hud().m_reticleTargets[0]->object, &reached);
}

TEST_F(HudShootTest, APointAtTheAimHitsThePartUnderIt)
{
    // The weapon has no spread: the bullet goes exactly to the aim point.
    const struct
    {
        const char* what;
        float dy;        // the enemy's centre below the aim point
        float distance;  // from the player
        bool chestValid;
        int part;        // −1: no hit
    } cases[] = {
        {"head within head-shot range", 70.f, 50.f, true, 0},
        {"head beyond head-shot range", 70.f, 150.f, true, 1},
        {"chest", 40.f, 50.f, true, 1},
        {"no chest rectangle", -40.f, 50.f, false, 1},
        {"legs", -40.f, 50.f, true, 2},
        {"between the body parts", -79.5f, 50.f, true, -1},
        {"out of the weapon's range", 40.f, 1500.f, true, -1},
    };
    for (const auto& c : cases)
    {
        Player.Visible.clear();
        TestCharacter& e = enemy(AimX, AimY + c.dy, c.distance);
        e.Chest.valid = c.chestValid;
        if (c.part < 0)
            e.Legs = TestCharacter::rectAround(AimX, AimY + c.dy + 40.f, 40.f, 30.f);
        listTargets();
        Hud::ShootResult results[5];
        const int n = hud().ShootRoll(results);
        if (c.part < 0)
        {
            EXPECT_EQ(n, 0) << c.what;
            continue;
        }
        ASSERT_EQ(n, 1) << c.what;
        EXPECT_EQ(results[0].target, &e) << c.what;
        EXPECT_EQ(results[0].part, c.part) << c.what;
        EXPECT_TRUE(e.CloseBulletsFrom.empty()) << c.what;
    }
    // A point inside the box that misses every part only passes close.
    EXPECT_EQ(Enemies[5]->CloseBulletsFrom, std::vector<Character*>{&Player});
    EXPECT_TRUE(Enemies[6]->CloseBulletsFrom.empty());
}

TEST_F(HudShootTest, OnePointHitsEveryOverlappingEnemyNearestFirst)
{
    TestCharacter& far = enemy(AimX, AimY - 40.f, 80.f);
    TestCharacter& near = enemy(AimX + 20.f, AimY + 40.f, 30.f);
    listTargets();
    Hud::ShootResult results[5];
    ASSERT_EQ(hud().ShootRoll(results), 2);
    EXPECT_EQ(results[0].target, &near);
    EXPECT_EQ(results[0].part, 1);
    EXPECT_EQ(results[1].target, &far);
    EXPECT_EQ(results[1].part, 2);
}

TEST_F(HudShootTest, ASeededGeneratorGivesFixedHitParts)
{
    // A wide cone: the point falls anywhere within 90% of 60 pixels of the aim; the enemy's
    // chest is the upper half of its box, its legs the lower half.
    Gun.m_coneRadius = 60.9f;
    TestCharacter& e = enemy(AimX, AimY, 50.f);
    e.HeadZone.valid = false;
    e.Box = korin::core::rect<float>(AimX - 80.f, AimY - 80.f, AimX + 80.f, AimY + 80.f);
    e.Chest = TestCharacter::rectAround(AimX, AimY - 40.f, 80.f, 40.f);
    e.Legs = TestCharacter::rectAround(AimX, AimY + 40.f, 80.f, 40.f);
    listTargets();

    int parts[2] = {0, 0};
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        // The point this seed throws: radius in whole percent of the cone's whole pixels, angle
        // in whole degrees.
        std::srand(seed);
        const float radius = static_cast<float>(std::rand() % 100) / 100.f * 60.f;
        const float angle = static_cast<float>(std::rand() % 360) * 0.017453292f;
        const float y = std::sin(angle) * radius + AimY;
        const int expected = y < AimY ? 1 : y > AimY ? 2 : 1;

        for (int twice = 0; twice < 2; ++twice)
        {
            std::srand(seed);
            Hud::ShootResult results[5];
            ASSERT_EQ(hud().ShootRoll(results), 1) << seed;
            EXPECT_EQ(results[0].part, expected) << seed;
        }
        ++parts[expected - 1];
    }
    // The seeds spread over both parts.
    EXPECT_GT(parts[0], 0);
    EXPECT_GT(parts[1], 0);
}

TEST_F(HudShootTest, ARenderTargetWithoutSizeRollsNothing)
{
    enemy(AimX, AimY, 50.f);
    listTargets();
    ASSERT_EQ(hud().m_reticleTargetCount, 1);
    Driver->onResize(korin::core::dimension2d<std::int32_t>(0, 0));
    Hud::ShootResult results[5];
    EXPECT_EQ(hud().ShootRoll(results), 0);
    hud().PrepareShoot();
    EXPECT_EQ(hud().m_reticleTargetCount, 0);
}

TEST_F(HudShootTest, TheOneResultVariantTakesTheFirstTargetContainingItsPoint)
{
    // The reticle's rectangle is a point without spread: the grid point is the aim point.
    TestCharacter& e = enemy(AimX, AimY + 40.f, 50.f);
    listTargets();
    const Hud::ShootResult hit = hud().ShootRoll();
    EXPECT_EQ(hit.target, &e);
    EXPECT_EQ(hit.part, 1);

    hud().ClearReticleTargets();
    const Hud::ShootResult none = hud().ShootRoll();
    EXPECT_EQ(none.target, nullptr);
    EXPECT_EQ(none.part, -1);
}

TEST_F(HudShootTest, ALevelLoadForgetsTheTargetsOfTheLastOne)
{
    enemy(AimX, AimY, 50.f);
    listTargets();
    ASSERT_EQ(hud().m_reticleTargetCount, 1);
    hud().LoadAfterWorld(TheWorld);
    EXPECT_EQ(hud().m_screenTargetCount, 0);
    EXPECT_EQ(hud().m_screenTargets[0].object, nullptr);
    // No shot rolls against a character of the last level.
    EXPECT_EQ(hud().m_reticleTargetCount, 0);
    Hud::ShootResult results[Hud::k_maxReticleTargets];
    EXPECT_EQ(hud().ShootRoll(results), 0);
}

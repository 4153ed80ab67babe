// Auto-aim and target locks: the detection zones by kind, keeping and dropping a lock, the
// choice between candidates, the reticle without auto-aim and the lock during a shot.

#include "tests/game/ui/HudAimFixture.h"

using namespace tarn::test;

namespace {

class HudAimTest : public HudAimFixture
{
protected:
    static constexpr float AimX = ReticleX * 2.f;
    static constexpr float AimY = ReticleY * 2.f;

    // Moves the reticle by (dx, dy) HUD pixels from the centre and runs the frame's aim step.
    void aimAt(float dx, float dy)
    {
        control("Reticle")->SetAbsolutePosition(HUDControl::Point(ReticleX + dx, ReticleY + dy));
        hud().UpdateAutoAim();
    }
};

} // namespace

TEST_F(HudAimTest, DetectionZonesAreEllipsesSizedByTheirKindsConstants)
{
    // A rectangle 100 × 50 viewport pixels centred on (150, 125).
    const korin::core::rect<float> area(100.f, 100.f, 200.f, 150.f);
    const struct
    {
        int kind;
        bool ironSight;
        int scale;
        float halfWidth, halfHeight;
    } cases[] = {
        {0, false, 100, 110.f, 65.f},  // (20 + 2 × 100) ÷ 2, (30 + 2 × 50) ÷ 2
        {0, false, 50, 60.f, 40.f},    // the zone scale halves the rectangle's share
        {0, true, 100, 77.f, 40.5f},   // the sights' constants
        {1, false, 100, 220.f, 125.f}, // keeping a lock: wider
        {1, true, 100, 154.f, 80.f},
        {2, false, 100, 150.f, 45.f},  // the minimum width wins
        {7, false, 100, 50.f, 25.f},   // any other kind: the rectangle's own ellipse
    };
    for (const auto& c : cases)
    {
        Player.IronSight = c.ironSight;
        auto inside = [&](float dx, float dy) {
            return hud().IsPointInHUDDetectionZone(area, korin::core::vector2d<float>(150.f + dx, 125.f + dy), c.kind,
                                                   c.scale);
        };
        EXPECT_TRUE(inside(c.halfWidth - 0.5f, 0.f)) << c.kind << " " << c.ironSight << " " << c.scale;
        EXPECT_FALSE(inside(c.halfWidth + 0.5f, 0.f)) << c.kind << " " << c.ironSight << " " << c.scale;
        EXPECT_TRUE(inside(0.f, -(c.halfHeight - 0.5f))) << c.kind << " " << c.ironSight << " " << c.scale;
        EXPECT_FALSE(inside(0.f, -(c.halfHeight + 0.5f))) << c.kind << " " << c.ironSight << " " << c.scale;
        // Inside both half-axes but outside the ellipse.
        EXPECT_FALSE(inside(c.halfWidth * 0.8f, -c.halfHeight * 0.8f)) << c.kind;
    }
    Player.IronSight = false;
    // A zone without width holds nothing, not even its centre; points off the viewport are
    // never inside.
    const korin::core::rect<float> line(150.f, 100.f, 150.f, 150.f);
    EXPECT_FALSE(hud().IsPointInHUDDetectionZone(line, korin::core::vector2d<float>(150.f, 125.f), 7, 100));
    EXPECT_FALSE(hud().IsPointInHUDDetectionZone(korin::core::rect<float>(-500.f, 0.f, 500.f, 200.f),
                                                 korin::core::vector2d<float>(-1.f, 100.f), 1, 100));
}

TEST_F(HudAimTest, ALockIsKeptInsideTheKeepingZoneAndDroppedWhenTheTargetGoes)
{
    // Around an enemy's 80 × 160 box the acquiring zone reaches 90 viewport pixels sideways,
    // the keeping zone 180 (HUD pixels: 45 and 90).
    const struct
    {
        const char* what;
        float dx;
        bool dies;
        bool hides;
        bool kept;
    } cases[] = {
        {"between the acquiring and keeping zones", 60.f, false, false, true},
        {"out of the keeping zone", 100.f, false, false, false},
        {"dead", 0.f, true, false, false},
        {"no longer seen", 0.f, false, true, false},
    };
    for (const auto& c : cases)
    {
        Player.Visible.clear();
        hud().ClearLockTarget();
        TestCharacter& e = enemy(AimX, AimY, 50.f);
        aimAt(0.f, 0.f);
        ASSERT_EQ(hud().m_lockTarget.object, &e) << c.what;
        EXPECT_EQ(Player.ShootTarget, &e) << c.what;
        EXPECT_TRUE(control("ReticleTarget")->IsActive()) << c.what;
        EXPECT_EQ(control("ReticleTarget")->GetAbsolutePosition(), HUDControl::Point(ReticleX, ReticleY)) << c.what;

        if (c.dies)
            e.m_health = 0.f;
        if (c.hides)
            Player.Visible.clear();
        aimAt(c.dx, 0.f);
        EXPECT_EQ(hud().HasLockTarget(), c.kept) << c.what;
        EXPECT_EQ(control("ReticleTarget")->IsActive(), c.kept) << c.what;
        EXPECT_EQ(control("ReticleReturn")->IsActive(), !c.kept) << c.what;
    }
}

TEST_F(HudAimTest, ANearerCandidateWinsATieOnlyWhenItsChestCoversTheFirst)
{
    // Both torsos lie 15 HUD pixels from the reticle; the second enemy stands nearer.
    TestCharacter& first = enemy(AimX - 30.f, AimY, 80.f);
    TestCharacter& second = enemy(AimX + 30.f, AimY, 40.f);
    aimAt(0.f, 0.f);
    EXPECT_EQ(hud().m_lockTarget.object, &first);

    hud().ClearLockTarget();
    second.Chest = TestCharacter::rectAround(AimX, AimY, 60.f, 40.f);
    aimAt(0.f, 0.f);
    EXPECT_EQ(hud().m_lockTarget.object, &second);
}

TEST_F(HudAimTest, TheHeadCountsOnlyWhileSteeringUpAndTheKneesOnlyWhileSteeringDown)
{
    // The torso lies 30 HUD pixels below the reticle, the head 5 above, the knees 2 beside.
    TestCharacter& e = enemy(AimX, AimY + 60.f, 50.f);
    e.Head = korin::core::vector3d<float>(AimX, AimY - 10.f, 1.f);
    e.HasKnees = true;
    e.Knees[0] = korin::core::vector3d<float>(AimX - 4.f, AimY, 1.f);
    e.Knees[1] = korin::core::vector3d<float>(AimX + 4.f, AimY, 1.f);
    const struct
    {
        bool up, down;
        int chosen;
    } cases[] = {{false, false, 0}, {true, false, 3}, {false, true, 1}};
    for (const auto& c : cases)
    {
        hud().ClearLockTarget();
        hud().m_lookUpSteering = c.up;
        hud().m_lookDownSteering = c.down;
        aimAt(0.f, 0.f);
        ASSERT_EQ(hud().m_lockTarget.object, &e);
        EXPECT_EQ(hud().m_lockTarget.pointCount, 4);
        EXPECT_EQ(hud().m_lockTarget.chosenPoint, c.chosen) << c.up << c.down;
    }
}

TEST_F(HudAimTest, WithoutAutoAimTheReticleArmsFollowTheReticleAndShowWhatIsUnderIt)
{
    Gun.m_autoAim = false;
    TestCharacter& e = enemy(AimX + 40.f, AimY, 50.f);
    Hud::LockTarget record;
    ASSERT_TRUE(hud().CreateLockTarget(&e, record));
    hud().SetLockTarget(record);
    aimAt(10.f, 5.f);
    EXPECT_FALSE(hud().HasLockTarget());
    EXPECT_FALSE(control("ReticleTarget")->IsActive());
    EXPECT_EQ(targetter()->GetAbsolutePosition(), HUDControl::Point(ReticleX + 10.f, ReticleY + 5.f));
    EXPECT_EQ(hud().m_objectUnderReticle, &e);
    EXPECT_TRUE(hud().m_reticleOverTarget);

    // A melee target holds the lock.
    hud().SetLockTarget(record);
    hud().SetMeleeTarget(&e);
    aimAt(10.f, 5.f);
    EXPECT_EQ(hud().m_lockTarget.object, &e);

    // Off the target (the arms arrive a frame after the reticle): nothing under the reticle
    // and the steering flags are cleared.
    hud().ClearLockTarget();
    aimAt(300.f, 200.f);
    EXPECT_EQ(hud().m_objectUnderReticle, &e);
    hud().m_lookUpSteering = true;
    aimAt(300.f, 200.f);
    EXPECT_EQ(hud().m_objectUnderReticle, nullptr);
    EXPECT_FALSE(hud().m_reticleOverTarget);
    EXPECT_FALSE(hud().m_lookUpSteering);
}

TEST_F(HudAimTest, TheTargettersFiringFlagFollowsTheTriggerOfTheFrame)
{
    auto* targetter = dynamic_cast<ReticleTargetter*>(control("ReticleTargetter"));
    ASSERT_NE(targetter, nullptr);
    EXPECT_FALSE(targetter->IsFiring());
    for (const bool pressed : {true, false, true})
    {
        hud().m_triggerPressedThisFrame = pressed;
        aimAt(0.f, 0.f);
        EXPECT_EQ(targetter->IsFiring(), pressed);
    }
    hud().m_triggerPressedThisFrame = false;
}

TEST_F(HudAimTest, DuringAShotTheLockAndItsMarkerStayPut)
{
    TestCharacter& e = enemy(AimX, AimY, 50.f);
    aimAt(0.f, 0.f);
    ASSERT_EQ(hud().m_lockTarget.object, &e);
    e.placeOnScreen(AimX + 30.f, AimY + 20.f, 50.f);
    Player.Shooting = true;
    aimAt(0.f, 0.f);
    EXPECT_EQ(hud().m_lockTarget.points[0], korin::core::vector2d<float>(AimX, AimY));
    EXPECT_EQ(control("ReticleTarget")->GetAbsolutePosition(), HUDControl::Point(ReticleX, ReticleY));

    Player.Shooting = false;
    aimAt(0.f, 0.f);
    EXPECT_EQ(control("ReticleTarget")->GetAbsolutePosition(), HUDControl::Point(ReticleX + 15.f, ReticleY + 10.f));
}

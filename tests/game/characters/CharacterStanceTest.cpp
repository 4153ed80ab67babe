// The soldier's stance, flinch and death types, the first-person knife and leg, and the bend of
// the upper body on the skinned soldier's "Bip01_Spine1" bone: toward a remote player's received
// arms pitch and toward the shoot target.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/core/korinMath.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/Weapon.h"
#include "tests/engine/collada/AnimationFixtures.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/SoldierModel.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::quaternion;
using korin::core::vector3d;
typedef vector3d<float> V3;

namespace {

constexpr float k_degToRad = korin::core::PI / 180.f;
// The bend's limits: the arms pitch −8 bends to 6/43, 7 to 6/36.
constexpr int k_bendLow = -30;
constexpr int k_bendHigh = 45;

std::string stanceConstants()
{
    ConstantsWriter constants;
    gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 43, k_bendLow);
    constants.set(6, 36, k_bendHigh);
    return constants.finish();
}

class Soldier : public Character
{
public:
    explicit Soldier(World& world, std::uint32_t characterFlags = 0) : Character(ClassCharacter, nullptr, world)
    {
        m_characterFlags = m_initialCharacterFlags = characterFlags;
        SetObjectFlags(static_cast<std::uint32_t>(objectFlag(23)));
    }
    Weapon* GetCurrentWeapon() const override { return Held; }
    void SetObjectFlags(std::uint32_t flags) { m_flags = m_initialFlags = flags; }
    // A copy of a remote match player whose last record carries the arms pitch.
    void ReceiveArmsPitch(int pitch)
    {
        SetObjectFlags(static_cast<std::uint32_t>(objectFlag(23) | objectFlag(18)));
        int size = 0;
        SyncStateGameObject* record = MP_CreateSyncState(size);
        record->bytes[5] = static_cast<std::uint8_t>(pitch & 0x0F);
    }
    bool StanceChanged() const { return m_stanceChanged; }
    Weapon* Held = nullptr;
};

// The standard rotation of a vector by a unit quaternion (x, y, z, w).
V3 rotate(const quaternion& q, const V3& v)
{
    const V3 u(q.X, q.Y, q.Z);
    const V3 t = u.crossProduct(v) * 2.f;
    return v + t * q.W + u.crossProduct(t);
}

class CharacterStanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = stanceConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<ModelWorld>();
    }
    void TearDown() override
    {
        Level.reset();
        FreeConstants();
    }
    std::unique_ptr<ModelWorld> Level;
};

TEST_F(CharacterStanceTest, StanceChangesOnlyWhenAllowedAndNotHeldByTheFlags)
{
    Soldier free(*Level);
    free.Crouch();
    EXPECT_TRUE(free.IsCrouched());
    EXPECT_TRUE(free.StanceChanged());
    free.m_stanceChanged = false;
    free.Stand();
    EXPECT_FALSE(free.IsCrouched());
    EXPECT_TRUE(free.StanceChanged());

    // Forbidden: neither way changes the stance or the stance-changed flag.
    Soldier held(*Level);
    held.SetCanChangeStance(0);
    held.Crouch();
    EXPECT_FALSE(held.IsCrouched());
    EXPECT_FALSE(held.StanceChanged());
    held.m_crouched = true;
    held.Stand();
    EXPECT_TRUE(held.IsCrouched());
    EXPECT_FALSE(held.StanceChanged());

    // 7/7 keeps the character standing, 7/4 keeps it crouched.
    Soldier standing(*Level, static_cast<std::uint32_t>(characterFlag(7)));
    standing.Crouch();
    EXPECT_FALSE(standing.IsCrouched());
    EXPECT_FALSE(standing.StanceChanged());
    Soldier crouching(*Level, static_cast<std::uint32_t>(characterFlag(4)));
    crouching.m_crouched = true;
    crouching.Stand();
    EXPECT_TRUE(crouching.IsCrouched());
    EXPECT_FALSE(crouching.StanceChanged());
}

TEST_F(CharacterStanceTest, TwoTogglesRestoreTheLeaveToChangeStance)
{
    struct Case
    {
        std::vector<int> modes;
        bool allowed;
    };
    const Case cases[] = {{{2}, false},    {{2, 2}, true},  {{0, 2, 2}, false},
                          {{0, 5}, true},  {{0, -1}, true}, {{1, 0}, false}};
    for (const Case& c : cases)
    {
        Soldier s(*Level);
        std::string trace;
        for (int mode : c.modes)
        {
            s.SetCanChangeStance(mode);
            trace += std::to_string(mode) + " ";
        }
        EXPECT_EQ(s.CanChangeStance(), c.allowed) << trace;
    }
}

TEST_F(CharacterStanceTest, StandingWinsOverCrouchingAtInitialisation)
{
    struct Case
    {
        std::int32_t flags;
        bool crouched;
    };
    const Case cases[] = {{characterFlag(7) | characterFlag(4), false},
                          {characterFlag(4), true},
                          {characterFlag(7), false},
                          {0, false}};
    for (const Case& c : cases)
    {
        Soldier s(*Level, static_cast<std::uint32_t>(c.flags));
        s.Initialize();
        EXPECT_EQ(s.IsCrouched(), c.crouched) << c.flags;
    }
}

TEST_F(CharacterStanceTest, TheFlinchIsOnlyRaisedAndNeverToMeleeOnATurret)
{
    struct Case
    {
        bool shootable;
        bool onTurret;
        std::vector<int> raises;
        int flinch;
    };
    const Case cases[] = {
        {true, false, {3, 1}, 3},  {true, false, {1, 3}, 3}, {true, false, {2, 4}, 4}, {true, true, {4}, 0},
        {true, true, {2, 4}, 2},   {true, true, {3}, 3},     {false, false, {3}, 0},
    };
    for (const Case& c : cases)
    {
        Soldier s(*Level);
        if (!c.shootable)
            s.SetObjectFlags(0);
        s.m_onTurret = c.onTurret;
        std::string trace;
        for (int type : c.raises)
        {
            s.SetFlinchType(type);
            trace += std::to_string(type) + " ";
        }
        EXPECT_EQ(s.GetFlinchType(), c.flinch) << trace << (c.onTurret ? "on a turret" : "");
    }

    // Each query names one type.
    for (int type = 0; type <= 4; ++type)
    {
        Soldier s(*Level);
        s.SetFlinchType(type);
        EXPECT_EQ(s.ShouldFlinch(), type > 0) << type;
        EXPECT_EQ(s.ShouldFlinchSmall(), type == 1) << type;
        EXPECT_EQ(s.ShouldFlinchMedium(), type == 2) << type;
        EXPECT_EQ(s.ShouldFlinchBig(), type == 3) << type;
        EXPECT_EQ(s.ShouldFlinchMelee(), type == 4) << type;
        s.StopFlinch();
        EXPECT_FALSE(s.ShouldFlinch()) << type;
    }

    Soldier dying(*Level);
    dying.SetDeathType(4);
    dying.SetDeathType(2);
    EXPECT_EQ(dying.m_deathType, 4);
    dying.StopDeath();
    EXPECT_EQ(dying.m_deathType, 0);
}

TEST_F(CharacterStanceTest, TheLegTakesTheWeaponsPlaceAndTheKnifeShowsWhenAsked)
{
    Soldier player(*Level, static_cast<std::uint32_t>(MainCharacterFlag));
    Thing knife(*Level), leg(*Level);
    player.m_knife = &knife;
    player.m_leg = &leg;
    // A weapon of the world, visible in the hands.
    auto weapon = std::make_unique<Weapon>(ClassWeapon, &player, *Level);
    weapon->SetVisible(true);
    player.Held = weapon.get();

    player.ShowLeg(true);
    EXPECT_TRUE(leg.IsVisible());
    EXPECT_FALSE(weapon->IsVisible());
    player.ShowLeg(false);
    EXPECT_FALSE(leg.IsVisible());
    EXPECT_TRUE(weapon->IsVisible());

    player.ShowKnife(true);
    EXPECT_TRUE(knife.IsVisible());
    player.ShowKnife(false);
    EXPECT_FALSE(knife.IsVisible());

    // Without the models nothing is there to show.
    Soldier bare(*Level);
    bare.ShowKnife(true);
    bare.ShowLeg(true);
}

// The skinned soldier posed by one of its animations, its spine bone given to the soldiers.
class UpperBodyTest : public CharacterStanceTest
{
protected:
    void SetUp() override
    {
        CharacterStanceTest::SetUp();
        const std::string name = soldier::soldierAnimations().front().name;
        Database = std::make_unique<korin::collada::CColladaDatabase>(
            loadBytes(Device, soldier::soldierPreview("", name), (name + ".bdae").c_str()), nullptr);
        Root = Database->constructScene(Device.getVideoDriver(), true);
        ASSERT_NE(Root, nullptr);
        Root->onAnimate(soldier::soldierAnimations().front().cycleMs / 3);
        Spine = Root->getSceneNodeFromName("Bip01_Spine1");
        ASSERT_NE(Spine, nullptr);
        Pose = Spine->getRotation();
    }
    void TearDown() override
    {
        if (Root)
            Root->drop();
        Database.reset();
        CharacterStanceTest::TearDown();
    }
    // A frame as the update runs it: the pose back, then the bend.
    static void frame(Character& s, int ms)
    {
        s.RestoreUpperBodyBeforeSwitchAnim();
        s.UpdateUpperBody(ms);
    }

    HeadlessDevice Device;
    std::unique_ptr<korin::collada::CColladaDatabase> Database;
    korin::collada::CRootSceneNode* Root = nullptr;
    korin::scene::ISceneNode* Spine = nullptr;
    quaternion Pose;
};

TEST_F(UpperBodyTest, ARemotePlayersArmsPitchBendsTheSpineBetweenTheTwoLimits)
{
    struct Case
    {
        int armsPitch;
        float degrees;
    };
    // From 6/43 at −8 to 6/36 at 7 in fifteen steps of 5°.
    const Case cases[] = {{-8, k_bendLow}, {7, k_bendHigh}, {0, 10.f}, {-2, 0.f}};
    for (const Case& c : cases)
    {
        Spine->setRotation(Pose);
        Soldier remote(*Level);
        remote.ReceiveArmsPitch(c.armsPitch);
        remote.m_upperSpineNode = Spine;
        const float wanted = c.degrees * k_degToRad;

        // One 33 ms frame closes a fifth of the gap.
        frame(remote, 33);
        EXPECT_NEAR(remote.m_upperBodyPitch, wanted * 0.2f * 33.f / 33.333f, 1e-4f) << c.armsPitch;
        for (int n = 0; n < 60; ++n)
            frame(remote, 33);
        EXPECT_NEAR(remote.m_upperBodyPitch, wanted, 1e-3f) << c.armsPitch;

        if (c.degrees == 0.f)
        {
            // Straight: the bone keeps the animation's pose.
            EXPECT_EQ(Spine->getRotation(), Pose);
            continue;
        }
        // The bend turns the animated pose: the pose first, then Euler (0, p/2, p/2).
        quaternion bend;
        bend.set(0.f, remote.m_upperBodyPitch * 0.5f, remote.m_upperBodyPitch * 0.5f);
        for (const V3& v : {V3(1.f, 0.f, 0.f), V3(0.f, 1.f, 0.f), V3(0.f, 0.f, 1.f)})
        {
            const V3 got = rotate(Spine->getRotation(), v);
            const V3 expected = rotate(bend, rotate(Pose, v));
            EXPECT_NEAR(got.X, expected.X, 1e-4f) << c.armsPitch;
            EXPECT_NEAR(got.Y, expected.Y, 1e-4f) << c.armsPitch;
            EXPECT_NEAR(got.Z, expected.Z, 1e-4f) << c.armsPitch;
        }
        // Before the animation advances, the pose comes back unbent.
        remote.RestoreUpperBodyBeforeSwitchAnim();
        EXPECT_EQ(Spine->getRotation(), Pose) << c.armsPitch;
    }
}

TEST_F(UpperBodyTest, OthersBendTowardTheirShootTargetAndStraightenWithoutOne)
{
    Soldier shooter(*Level);
    Soldier target(*Level);
    shooter.m_upperSpineNode = Spine;
    shooter.SetPosition(V3(100.f, 0.f, 50.f));
    // 300 up over a horizontal 400.
    target.SetPosition(V3(100.f + 240.f, 300.f, 50.f + 320.f));
    shooter.m_shootTarget = &target;

    // A long frame takes the whole way at once; a frame of 0 ms none of it.
    frame(shooter, 0);
    EXPECT_FLOAT_EQ(shooter.m_upperBodyPitch, 0.f);
    frame(shooter, 1000);
    EXPECT_NEAR(shooter.m_upperBodyPitch, std::atan2(300.f, 400.f), 1e-5f);
    EXPECT_NE(Spine->getRotation(), Pose);

    shooter.m_shootTarget = nullptr;
    frame(shooter, 1000);
    EXPECT_NEAR(shooter.m_upperBodyPitch, 0.f, 1e-6f);
    EXPECT_EQ(Spine->getRotation(), Pose);

    // Without the bone the pitch is left alone.
    Soldier flat(*Level);
    flat.m_shootTarget = &target;
    frame(flat, 1000);
    EXPECT_FLOAT_EQ(flat.m_upperBodyPitch, 0.f);
}

} // namespace

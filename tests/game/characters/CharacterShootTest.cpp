// One shot of a soldier over doubles: how far a roll goes through its victims (the penetration
// threshold against the remaining power), one damage call per victim however often a roll hits
// it, a full victim table, the shot in the player's back, a shooter without a target, the
// weapon skills, and the screen zones of head, chest and legs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <vector>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CNullDriver.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/objects/Weapon.h"
#include "game/world/AnimScript.h"
#include "game/world/CustomSceneManager.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/support/HeadlessDevice.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector2d;
using korin::core::vector3d;

// A weapon of fixed damage, threshold and family.
class Gun : public Weapon
{
public:
    Gun(World& world, int damage, float threshold) : Weapon(game::ClassWeapon, nullptr, world)
    {
        m_damage = {damage};
        m_mcDamage = damage;
        m_penetration = threshold;
        m_damageMultipliers = {1.f, 1.f, 1.f};
        m_traceCycle = 1000;
        m_ammo = 100;
    }
    bool IsSniper() const override { return Sniper; }
    void Recovers(float degreesPerSecond) { m_recoilRecovery = degreesPerSecond; }
    bool Sniper = false;
};

// A soldier whose hits, projection and bones the test sets; it records the damage it takes.
class Soldier : public Character
{
public:
    struct Hit
    {
        GameObject* source;
        float damage;
        int type;
    };

    Soldier(World& world, bool main, std::uint32_t team) : Character(game::ClassCharacter, nullptr, world)
    {
        m_characterFlags = main ? static_cast<std::uint32_t>(game::MainCharacterFlag) : 0u;
        m_teamMask = team;
        m_health = 100.f;
    }
    ~Soldier() override
    {
        m_bodyPartResistance = nullptr;
        for (korin::scene::ISceneNode* node : Bones)
            node->drop();
    }
    Weapon* GetCurrentWeapon() const override { return Gun; }
    bool DamageHealth(GameObject* source, float damage, int type) override
    {
        if (Record)
        {
            Hits.push_back({source, damage, type});
            return false;
        }
        return Character::DamageHealth(source, damage, type);
    }
    int RollScreenShot(Character** targets, int* parts) override
    {
        if (NextRoll >= Rolls.size())
            return 0;
        const auto& roll = Rolls[NextRoll++];
        for (std::size_t i = 0; i < roll.size(); ++i)
        {
            targets[i] = roll[i].first;
            parts[i] = roll[i].second;
        }
        return static_cast<int>(roll.size());
    }
    // The screen is the world's x and y; the last points projected are kept.
    void ProjectToScreen(const vector3d<float>* p, vector2d<float>* out, int n) const override
    {
        Projected.clear();
        for (int i = 0; i < n; ++i)
        {
            out[i] = vector2d<float>(p[i].X, p[i].Y);
            Projected.push_back(out[i]);
        }
    }
    korin::scene::ISceneNode* Bone(vector3d<float> at)
    {
        auto* node = new korin::scene::CEmptySceneNode();
        node->setPosition(at);
        node->updateAbsolutePosition(false);
        Bones.push_back(node);
        return node;
    }
    void Resist(float percent)
    {
        Resistance = {percent, percent, percent};
        m_bodyPartResistance = Resistance.data();
        m_bodyPartResistanceCount = 3;
    }
    void GiveBones(bool arms)
    {
        m_headNode = Bone({0.f, 170.f, 0.f});
        m_spineNode = Bone({0.f, 110.f, 0.f});
        m_rightFootNode = Bone({10.f, 0.f, 0.f});
        m_leftFootNode = Bone({-10.f, 0.f, 0.f});
        m_rightCalfNode = Bone({10.f, 50.f, 0.f});
        m_leftCalfNode = Bone({-10.f, 50.f, 0.f});
        if (arms)
        {
            m_rightUpperArmNode = Bone({20.f, 140.f, 0.f});
            m_leftUpperArmNode = Bone({-20.f, 140.f, 0.f});
        }
    }

    using Character::m_bleeds;
    using Character::m_meleeDamage;
    using Character::m_mpSkill;
    using Character::m_mpSkillLevel;
    using Character::m_rotation;
    using Character::m_shootTarget;
    Weapon* Gun = nullptr;
    bool Record = true;
    std::vector<std::vector<std::pair<Character*, int>>> Rolls;
    std::size_t NextRoll = 0;
    std::vector<Hit> Hits;
    std::vector<float> Resistance;
    std::vector<korin::scene::ISceneNode*> Bones;
    mutable std::vector<vector2d<float>> Projected;
};

class ShootTest : public ObjectModelTest
{
protected:
    Soldier& soldier(bool main = false, std::uint32_t team = 1)
    {
        Soldiers.push_back(std::make_unique<Soldier>(*Level, main, team));
        return *Soldiers.back();
    }
    Gun& gun(int damage, float threshold)
    {
        Guns.push_back(std::make_unique<Gun>(*Level, damage, threshold));
        return *Guns.back();
    }
    void TearDown() override
    {
        Soldiers.clear();
        Guns.clear();
        ObjectModelTest::TearDown();
    }
    std::vector<std::unique_ptr<Soldier>> Soldiers;
    std::vector<std::unique_ptr<Gun>> Guns;
};

TEST_F(ShootTest, ARollGoesThroughItsVictimsWhileThePowerReachesTheThreshold)
{
    // Every victim resists half of what reaches it; the gun does 40 per hit.
    const struct
    {
        float threshold;
        std::vector<int> roll;      // indices of the victims hit, in order
        std::vector<float> damage;  // what each victim takes, −1: no call
    } cases[] = {
        {1.5f, {0, 1}, {-1.f, -1.f, -1.f}},       // above 1.0: harmless
        {0.f, {0, 1, 2}, {40.f, 20.f, 10.f}},     // 0: through everyone
        {0.5f, {0, 1, 2}, {40.f, 20.f, -1.f}},    // 0.25 left after two is below 0.5
        {0.5f, {0, 0, 1}, {60.f, 20.f, -1.f}},    // the second hit on 0 adds and costs no power
    };
    for (const auto& c : cases)
    {
        Soldier& shooter = soldier(true);
        shooter.Gun = &gun(40, c.threshold);
        Soldier* victims[3] = {&soldier(), &soldier(), &soldier()};
        std::vector<std::pair<Character*, int>> roll;
        for (int i : c.roll)
            roll.emplace_back(victims[i], 1);
        shooter.Rolls = {roll};
        for (Soldier* v : victims)
            v->Resist(50.f);
        shooter.PerformAction_Shoot(-1);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " victim " << i);
            if (c.damage[i] < 0.f)
                EXPECT_TRUE(victims[i]->Hits.empty());
            else
            {
                ASSERT_EQ(victims[i]->Hits.size(), 1u) << "one call per victim";
                EXPECT_FLOAT_EQ(victims[i]->Hits[0].damage, c.damage[i]);
                EXPECT_EQ(victims[i]->Hits[0].source, &shooter);
            }
        }
    }
}

TEST_F(ShootTest, ThePlayersTraceCycleRestartsWithEachBurstAndNotWithinOne)
{
    Soldier& player = soldier(true);
    Gun& held = gun(40, 0.f);
    player.Gun = &held;
    ASSERT_TRUE(player.StartAction_Shoot());
    for (int i = 0; i < 3; ++i)
        held.Shoot();
    // Within the burst the cycle keeps counting.
    player.UpdateMainCharacterWeapon();
    EXPECT_EQ(held.GetShotCounter(), 2);
    EXPECT_FALSE(held.ShouldNextBulletTrace());
    // The burst over, the next one opens with a trace again.
    player.EndAction();
    player.UpdateMainCharacterWeapon();
    held.Shoot();
    EXPECT_EQ(held.GetShotCounter(), 0);
    EXPECT_TRUE(held.ShouldNextBulletTrace());
}

TEST_F(ShootTest, ASeventhVictimOfOneShotTakesNothing)
{
    Soldier& shooter = soldier(true);
    shooter.Gun = &gun(10, 0.f);
    std::vector<Soldier*> victims;
    for (int i = 0; i < 7; ++i)
        victims.push_back(&soldier());
    // Two rolls of a shotgun: five hits, then two more victims.
    struct Spread : Gun
    {
        using Gun::Gun;
        void Pellets(int n) { m_bulletsPerShot = n; }
    };
    auto spread = std::make_unique<Spread>(*Level, 10, 0.f);
    spread->Pellets(2);
    shooter.Gun = spread.get();
    shooter.Rolls = {{}, {}};
    for (int i = 0; i < 5; ++i)
        shooter.Rolls[0].emplace_back(victims[static_cast<std::size_t>(i)], 1);
    shooter.Rolls[1] = {{victims[5], 1}, {victims[6], 1}};
    shooter.PerformAction_Shoot(-1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(victims[static_cast<std::size_t>(i)]->Hits.size(), 1u) << i;
    EXPECT_TRUE(victims[6]->Hits.empty());
}

TEST_F(ShootTest, AnEnemyShootingThePlayerInTheBackDoesItsShareOnly)
{
    // Without a weapon every shot of a soldier at its enemy hits for the melee damage.
    for (const bool facing : {true, false})
    {
        Soldier& shooter = soldier(false, 1);
        shooter.Gun = nullptr;
        shooter.m_meleeDamage = 30;
        Soldier& player = soldier(true, 2);
        player.SetPosition(vector3d<float>(0.f, 0.f, 100.f));
        // Yaw 0 faces +z: away from the shooter at the origin; π faces it.
        player.m_rotation.Y = facing ? korin::core::PI : 0.f;
        shooter.m_shootTarget = &player;
        shooter.PerformAction_Shoot(-1);
        ASSERT_EQ(player.Hits.size(), 1u);
        EXPECT_FLOAT_EQ(player.Hits[0].damage, facing ? 30.f : 30.f * GetConstant(6, 1) / 100.f) << facing;
    }
}

TEST_F(ShootTest, AShooterWithoutATargetOrFacingAFriendHitsNobody)
{
    Soldier& shooter = soldier(false, 1);
    shooter.m_meleeDamage = 30;
    Soldier& friendly = soldier(false, 1);
    EXPECT_FALSE(shooter.IsTargetHit());
    shooter.PerformAction_Shoot(-1);
    shooter.m_shootTarget = &friendly;
    EXPECT_FALSE(shooter.IsTargetHit());
    shooter.PerformAction_Shoot(-1);
    EXPECT_TRUE(friendly.Hits.empty());
}

TEST_F(ShootTest, WeaponSkillsRaiseOnlyTheirOwnClass)
{
    Soldier& shooter = soldier(false);
    Gun& rifle = gun(40, 1.f);
    EXPECT_EQ(shooter.GetWeaponDamage(&rifle), 40);
    shooter.m_mpSkill = 12;
    shooter.m_mpSkillLevel = 3;
    EXPECT_EQ(shooter.GetWeaponDamage(&rifle), 40) << "a sniper skill on a rifle";
    EXPECT_EQ(shooter.GetWeaponDamage(nullptr), shooter.m_meleeDamage);
}

TEST_F(ShootTest, RecoilSettlesAtItsRateAndStopsAtZero)
{
    Soldier& player = soldier(true);
    player.Gun = &gun(10, 1.f);
    static_cast<Gun*>(player.Gun)->Recovers(90.f);
    // 100 ms at 90 degrees a second take back 0.157 rad: all of 0.1, and no more.
    player.m_recoilPitch = -0.1f;
    EXPECT_FLOAT_EQ(player.GetRecoilAttenuation(100).Y, 0.1f);
    EXPECT_FLOAT_EQ(player.m_recoilPitch, 0.f);
    player.m_recoilPitch = -0.5f;
    EXPECT_NEAR(player.GetRecoilAttenuation(100).Y, 0.15708f, 1e-5f);
    EXPECT_NEAR(player.m_recoilPitch, -0.5f + 0.15708f, 1e-5f);
    ASSERT_TRUE(player.StartAction_Shoot());
    EXPECT_EQ(player.GetRecoilAttenuation(100).Y, 0.f) << "nothing settles while shooting";
}

TEST_F(ShootTest, ScreenZonesNeedTheirBones)
{
    Soldier& shooter = soldier(true);
    Soldier& target = soldier(false, 2);
    GameObject::ScreenRect rect;
    target.GetChestScreenRect(rect);
    EXPECT_FALSE(rect.valid) << "no bones at all";
    target.GiveBones(false);
    target.GetChestScreenRect(rect);
    EXPECT_FALSE(rect.valid) << "no upper arms";
    target.GetLegsScreenRect(rect);
    ASSERT_TRUE(rect.valid);
    EXPECT_FLOAT_EQ(rect.x0, -10.f);
    EXPECT_FLOAT_EQ(rect.x1, 10.f);
    EXPECT_FLOAT_EQ(rect.y0, 0.f);
    EXPECT_FLOAT_EQ(rect.y1, 110.f);

    target.GiveBones(true);
    target.GetChestScreenRect(rect);
    ASSERT_TRUE(rect.valid);
    // The shoulders widened by 6/6 tenths; the head 10 along its bone is its top.
    const float widen = static_cast<float>(GetConstant(6, 6)) * 0.1f;
    EXPECT_FLOAT_EQ(rect.x0, -20.f - widen);
    EXPECT_FLOAT_EQ(rect.x1, 20.f + widen);
    EXPECT_FLOAT_EQ(rect.y0, 110.f);
    EXPECT_FLOAT_EQ(rect.y1, 170.f);

    // The head zone's radius is 6/5 tenths across the line of sight; the target's head point
    // lies 10 along x from its bone.
    const float radius = static_cast<float>(GetConstant(6, 5)) * 0.1f;
    shooter.SetPosition(vector3d<float>(10.f, 170.f, -500.f));
    const vector2d<float> head(10.f, 170.f);
    EXPECT_TRUE(shooter.CheckHeadShotHit(&target, head + vector2d<float>(0.f, radius * 0.99f)));
    EXPECT_FALSE(shooter.CheckHeadShotHit(&target, head + vector2d<float>(0.f, radius * 1.01f)));
    Soldier& headless = soldier(false, 2);
    EXPECT_FALSE(shooter.CheckHeadShotHit(&headless, vector2d<float>())) << "not human";
}

// The rectangles bound their screen points as a plain std::min / std::max walk over x and y
// does, bit for bit, where the order of the comparisons shows: a NaN first or later, zeros of
// both signs, ties.
TEST_F(ShootTest, ZoneRectanglesBoundTheirPointsAsAPlainWalkDoes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Soldier& target = soldier(false, 2);
    target.GiveBones(true);
    // Bones in GiveBones' order: head, spine, feet, calves, upper arms.
    const std::vector<std::vector<vector3d<float>>> cases = {{{0.f, 170.f, 0.f},
                                                              {nan, 110.f, 0.f},
                                                              {10.f, 0.f, 0.f},
                                                              {-10.f, 0.f, 0.f},
                                                              {10.f, 50.f, 0.f},
                                                              {-10.f, 50.f, 0.f},
                                                              {20.f, 140.f, 0.f},
                                                              {-20.f, 140.f, 0.f}},
                                                             {{0.f, nan, 0.f},
                                                              {0.f, 110.f, 0.f},
                                                              {10.f, nan, 0.f},
                                                              {-10.f, 0.f, 0.f},
                                                              {nan, 50.f, 0.f},
                                                              {-10.f, 50.f, 0.f},
                                                              {20.f, 140.f, 0.f},
                                                              {-20.f, 140.f, 0.f}},
                                                             {{-0.f, 0.f, 0.f},
                                                              {0.f, -0.f, 0.f},
                                                              {-0.f, 0.f, 0.f},
                                                              {0.f, -0.f, 0.f},
                                                              {-0.f, -0.f, 0.f},
                                                              {0.f, 0.f, 0.f},
                                                              {0.f, 0.f, 0.f},
                                                              {0.f, 0.f, 0.f}},
                                                             {{5.f, 5.f, 5.f},
                                                              {5.f, 5.f, 5.f},
                                                              {5.f, 5.f, 5.f},
                                                              {5.f, 5.f, 5.f},
                                                              {5.f, 5.f, 5.f},
                                                              {5.f, 5.f, 5.f},
                                                              {6.f, 5.f, 5.f},
                                                              {4.f, 5.f, 5.f}}};
    const auto plainBound = [](const std::vector<vector2d<float>>& points)
    {
        GameObject::ScreenRect r;
        r.x0 = r.x1 = points[0].X;
        r.y0 = r.y1 = points[0].Y;
        for (std::size_t i = 1; i < points.size(); ++i)
        {
            r.x0 = std::min(r.x0, points[i].X);
            r.y0 = std::min(r.y0, points[i].Y);
            r.x1 = std::max(r.x1, points[i].X);
            r.y1 = std::max(r.y1, points[i].Y);
        }
        return r;
    };
    const auto bits = [](const GameObject::ScreenRect& r)
    {
        std::uint32_t b[4];
        const float f[4] = {r.x0, r.y0, r.x1, r.y1};
        std::memcpy(b, f, sizeof b);
        return std::vector<std::uint32_t>(b, b + 4);
    };
    for (std::size_t c = 0; c < cases.size(); ++c)
    {
        for (std::size_t i = 0; i < target.Bones.size(); ++i)
        {
            target.Bones[i]->setPosition(cases[c][i]);
            target.Bones[i]->updateAbsolutePosition(false);
        }
        GameObject::ScreenRect rect;
        target.GetChestScreenRect(rect);
        ASSERT_EQ(target.Projected.size(), 6u);
        EXPECT_EQ(bits(rect), bits(plainBound(target.Projected))) << "chest, case " << c;
        target.GetLegsScreenRect(rect);
        ASSERT_EQ(target.Projected.size(), 5u);
        EXPECT_EQ(bits(rect), bits(plainBound(target.Projected))) << "legs, case " << c;
        EXPECT_TRUE(rect.valid);
    }
}

// The game's scene manager on the null driver, 1000 × 614 (halves that are no powers of two, so
// that the order of the products shows), with a camera at z = −600 looking down +z: the plane
// z = −600 is the camera's own, where the clip w is 0.
class NullSceneDevice : public HeadlessDevice
{
public:
    NullSceneDevice()
    {
        VideoDriver = korin::video::createNullDriver(this);
        VideoDriver->onResize(korin::core::dimension2d<std::int32_t>(1000, 614));
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
        auto* camera =
            new korin::scene::CCameraSceneNode(-1, vector3d<float>(0.f, 0.f, -600.f), vector3d<float>(0.f, 0.f, 0.f));
        SceneManager->getRootSceneNode()->addChild(camera);
        camera->drop();
        SceneManager->setActiveCamera(camera);
        camera->updateAbsolutePosition(false);
        camera->onRegisterSceneNode();
    }
    CustomSceneManager* Scene() const { return static_cast<CustomSceneManager*>(SceneManager); }
};

// A soldier that projects through the scene manager, as the game's do.
class Projecting : public Character
{
public:
    explicit Projecting(World& world) : Character(game::ClassCharacter, nullptr, world) {}
    using Character::ProjectToScreen;
};

// Bit for bit, except that any two NaNs match: which NaN comes out is the compiler's choice (one
// turns h − a·b into a multiply-add of −a, which flips the sign of a NaN).
::testing::AssertionResult sameBits(const vector2d<float>& a, const vector2d<float>& b)
{
    const auto same = [](float x, float y)
    { return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0; };
    if (same(a.X, b.X) && same(a.Y, b.Y))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(9) << "(" << a.X << ", " << a.Y << ") against (" << b.X
                                         << ", " << b.Y << ")";
}

TEST_F(ShootTest, ZonesProjectFourPointsAtATimeAsTheSceneProjectsEachPoint)
{
    NullSceneDevice device;
    CustomSceneManager* scene = device.Scene();
    Level->SetSceneManager(scene);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In view, off the screen's edges, behind the camera, on its plane (w exactly 0) and not a
    // number; odd values so that roundings show.
    const std::vector<vector3d<float>> points = {
        {0.f, 0.f, 0.f},     {13.7f, -41.3f, 250.1f}, {-3000.f, 2000.f, 10.f},
        {5.f, 7.f, -900.f},  {120.f, -35.f, -600.f},  {0.1f, 0.2f, -599.99f},
        {1e6f, -1e6f, 3e5f}, {nan, 0.f, 0.f},         {-77.7f, 311.1f, 4321.f}};
    float clip[4];
    scene->GetCameraViewProjection()->transformVect(clip, points[4]);
    ASSERT_EQ(clip[3], 0.f) << "a point on the camera's plane";
    scene->GetCameraViewProjection()->transformVect(clip, points[3]);
    ASSERT_LT(clip[3], 0.f) << "a point behind the camera";

    Projecting soldier(*Level);
    // Every count from one to all: whole runs of four and the points left over.
    for (std::size_t count = 1; count <= points.size(); ++count)
        for (std::size_t first = 0; first + count <= points.size(); ++first)
        {
            std::vector<vector2d<float>> screen(count + 1, vector2d<float>(7.f, 7.f));
            soldier.ProjectToScreen(points.data() + first, screen.data(), static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_TRUE(sameBits(screen[i], scene->GetScreenPosition(points[first + i])))
                    << "point " << first + i << " of " << count;
            EXPECT_TRUE(sameBits(screen[count], vector2d<float>(7.f, 7.f))) << "nothing past the last point";
        }

    Level->SetSceneManager(nullptr);
    vector2d<float> none[2];
    soldier.ProjectToScreen(points.data(), none, 2);
    EXPECT_TRUE(sameBits(none[1], vector2d<float>(-1.f, -1.f))) << "no scene";
}

// A blood splash of the world's pool, free until a soldier bleeds.
class Splash : public GameObject
{
public:
    explicit Splash(World& world) : GameObject(game::ClassGameObject, nullptr, world)
    {
        m_metatype = GetConstant(38, 203);
        Unspawn(true);
    }
};

// The fire event of a shooting animation: the shot's target bleeds from the head, above the
// torso's band (40 ± 20 over the feet).
TEST_F(ShootTest, TheFireEventBleedsItsTargetFromTheHead)
{
    NullSceneDevice device;
    Level->SetSceneManager(device.Scene());
    // The camera's view as a frame takes it: blood is shown only where it looks.
    device.Scene()->registerSceneNodes(nullptr);
    ASSERT_TRUE(GameSettings::GetInstance()->IsBlood());
    auto* splash = new Splash(*Level);
    Level->GetGameObjectList()->Add(splash);
    ASSERT_TRUE(splash->IsUnspawned());
    Soldier& target = soldier();
    target.GiveBones(false);
    target.m_bleeds = true;

    ASSERT_TRUE(device.Scene()->IsPositionInCameraFrustum(target.GetHeadPosition()));
    AnimScript::Character* events = target.GetAnimEvents();
    ASSERT_NE(events, nullptr);
    events->StartBlood(true);
    EXPECT_FALSE(splash->IsUnspawned());
    EXPECT_FLOAT_EQ(splash->GetPosition().Y, target.GetHeadPosition().Y);
    Level->SetSceneManager(nullptr);
}

} // namespace
} // namespace test
} // namespace tarn

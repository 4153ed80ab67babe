// The firearm made from its record and held by character doubles: the clip, the shot's flash,
// cone, traces and impacts, accuracy, damage and fall-off by distance, recoil, the hit history,
// pools, and the tuning stream between two weapons of the same type.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/objects/Weapon.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn
{
namespace test
{
namespace
{

using namespace game;
using korin::core::vector2d;
using korin::core::vector3d;

constexpr int k_messageWeaponSettings = 13;

void loadConstants()
{
    ConstantsWriter constants;
    gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    // The pooled metatypes are their own group-38 index.
    for (int n = 1300; n <= 1361; ++n)
        constants.set(38, n, n);
    constants.set(6, 38, 90);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
}

class Holder : public Character
{
public:
    explicit Holder(World& world) : Character(ClassCharacter, nullptr, world) {}
    bool IsMainCharacter() const override { return Main; }
    bool IsCrouched() const override { return Crouched; }
    bool IsInIronSight() const override { return Sights; }
    int GetAmmo(int) const override { return Stock; }
    GameObject* GetTarget() const override { return Target; }
    // A remote player of a match: synchronised from the network.
    void MakeRemote()
    {
        m_syncRecord = new SyncStateGameObject;
        SetFlags(GetFlags() | GetConstant(19, 18));
    }
    bool Main = false;
    bool Crouched = false;
    bool Sights = false;
    int Stock = 0;
    GameObject* Target = nullptr;
};

struct Rifle
{
    Structs::Weapon r;
    Rifle(int type = 0)
    {
        r.weaponType = type;
        r.clipSize = 30;
        r.roundsPerMinute = 600;
        r.traceCycle = 3;
        r.impactCycle = 2;
        r.rangeBands = {500, 1000, 2000, 4000};
        r.accuracyTable = {90, 60, 40, 20};
        r.damageTable = {40, 30, 20, 10};
        r.accuracyModifiers = {80, 50, 60, 99};
        r.mcDamage = 30;
        r.mcDamageFar = 15;
        r.mcFalloffStart = 1000;
        r.mcFalloffEnd = 3000;
        r.damageMultipliers = {3.f, 1.f, 0.75f};
        r.weaponRange = 5000;
        r.lockRange = 800;
        r.lockRangeIronSight = 1600;
        r.moveSlowdown = 20;
        r.turnSlowdown = 35;
        r.recoilSide = 50;
        r.recoilUpMin = 100;
        r.recoilUpMax = 200;
        r.ironSightRecoil = 50;
        r.ironSightZoom = 150;
        r.bulletsPerShot = 1;
        r.steadyTime = 500;
        r.traceValue = 4;
        r.traceLength = 300;
        // steady, rest, walk, run, max, per shot, per turn, recovery rate, rate
        r.coneCrouched = {10, 20, 30, 40, 60, 5, 10, 50, 100};
        r.coneStanding = {15, 25, 35, 45, 70, 6, 12, 50, 100};
        r.coneCrouchedAiming = {5, 10, 15, 20, 30, 3, 4, 50, 100};
        r.coneStandingAiming = {6, 12, 18, 24, 36, 3, 4, 50, 100};
    }
};

class WeaponTest : public ::testing::Test
{
protected:
    // The objects go before the table they read in their destructors.
    static void SetUpTestSuite() { loadConstants(); }
    static void TearDownTestSuite() { FreeConstants(); }

    Weapon& Make(Structs::Weapon& record, Holder* owner = nullptr)
    {
        weapons.push_back(std::make_unique<Weapon>(ClassWeapon, owner ? owner : &holder, world));
        weapons.back()->Load(record);
        return *weapons.back();
    }

    World world;
    Holder holder{world};
    Holder target{world};
    std::vector<std::unique_ptr<Weapon>> weapons;
};

TEST_F(WeaponTest, LoadTakesTheRecordAndTheHudReadsItsValues)
{
    Rifle rifle;
    Weapon& w = Make(rifle.r);
    EXPECT_EQ(w.GetAmmo(), 30);
    EXPECT_EQ(w.GetMaxAmmo(), 30);
    EXPECT_EQ(w.GetFireInterval(), 100);
    EXPECT_EQ(w.GetMaxRange(), 4000);
    EXPECT_FLOAT_EQ(w.GetConeRadius(), 25.f);
    EXPECT_FLOAT_EQ(w.GetShootingRange(), 5000.f);
    EXPECT_FLOAT_EQ(w.GetHeadShotRangeHip(), 800.f);
    EXPECT_FLOAT_EQ(w.GetHeadShotRangeIronSight(), 1600.f);
    EXPECT_FLOAT_EQ(w.GetMovementSlowdown(), 0.2f);
    EXPECT_FLOAT_EQ(w.GetAimSlowdown(), 0.35f);
    EXPECT_TRUE(w.IsAssault());
    EXPECT_FALSE(w.IsPistol());

    Rifle launcher(23);
    Weapon& rpg = Make(launcher.r);
    EXPECT_TRUE(rpg.IsRocketLauncher());
    EXPECT_EQ(rpg.GetAmmo(), 0);

    // Faults in the data: no rate, a cycle below 1, short cone lists, a type past the table.
    Rifle odd(40);
    odd.r.roundsPerMinute = 0;
    odd.r.traceCycle = 0;
    odd.r.coneStanding = {15, 25};
    Weapon& bad = Make(odd.r);
    EXPECT_EQ(bad.GetFireInterval(), 0);
    EXPECT_EQ(bad.GetTraceCycle(), 1);
    EXPECT_EQ(bad.GetConeTable(1)[1], 25);
    EXPECT_EQ(bad.GetConeTable(1)[8], 0);
    for (const bool family : {bad.IsAssault(), bad.IsPistol(), bad.IsSniper(), bad.IsHeavy(), bad.IsShotgun(),
                              bad.IsSubMachine(), bad.IsRPG()})
        EXPECT_FALSE(family);
    GameObjectPool pool;
    bad.CollectGameObjectPool(pool);
    EXPECT_TRUE(pool.IsEmpty());
}

TEST_F(WeaponTest, AReloadIsCompleteWhenTheClipIsFullOrTheStockEmpty)
{
    Rifle rifle;
    Weapon& w = Make(rifle.r);
    struct Case
    {
        int ammo, stock;
        bool complete;
    };
    // A negative stock is unlimited.
    const Case cases[] = {{30, 5, true}, {10, 0, true}, {10, 5, false}, {10, -1, false}, {0, 1, false}};
    for (const Case& c : cases)
    {
        w.SetAmmo(c.ammo);
        holder.Stock = c.stock;
        EXPECT_EQ(w.IsReloadComplete(), c.complete) << c.ammo << " " << c.stock;
    }

    // The player's overrides: kept fields stay, a cone list replaces every stance's table.
    const int cone[Weapon::k_coneValues] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Weapon::MCParameters p;
    p.damage = 50;
    p.moveSlowdownPercent = 40;
    p.cone = cone;
    w.OverrideMCParameters(p);
    holder.Main = true;
    EXPECT_EQ(w.GetDamage(), 50);
    EXPECT_FLOAT_EQ(w.GetMovementSlowdown(), 0.4f);
    EXPECT_FLOAT_EQ(w.GetMCDamageMultiplierAt(3000.f), 15.f / 50.f);
    for (int s = 0; s < Weapon::k_stances; ++s)
        EXPECT_EQ(w.GetConeTable(s)[8], 9);
}

TEST_F(WeaponTest, ShotsSpendTheClipFlashInNewQuartersAndKeepTheCycles)
{
    Rifle rifle;
    rifle.r.impactCycle = 0;
    Weapon& w = Make(rifle.r);
    w.ResetTraceCycle();
    std::vector<int> traced;
    int previousQuarter = w.GetMuzzleQuarter();
    for (int shot = 1; shot <= 30; ++shot)
    {
        w.Shoot();
        EXPECT_NE(w.GetMuzzleQuarter(), previousQuarter);
        previousQuarter = w.GetMuzzleQuarter();
        EXPECT_EQ(w.GetMuzzleFlashTime(), 33);
        EXPECT_LE(w.GetConeRadius(), 70.f);
        EXPECT_FALSE(w.ShouldNextBulletImpact());
        if (w.ShouldNextBulletTrace() && shot <= 9)
            traced.push_back(shot);
    }
    EXPECT_EQ(traced, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(w.GetAmmo(), 0);
    EXPECT_FLOAT_EQ(w.GetConeRadius(), 70.f);
    w.Turn(vector2d<float>(30.f, 40.f));
    EXPECT_FLOAT_EQ(w.GetConeRadius(), 70.f);

    // A remote player's weapon never runs dry here.
    Holder remote(world);
    remote.MakeRemote();
    Rifle other;
    other.r.clipSize = 1;
    Weapon& theirs = Make(other.r, &remote);
    theirs.Shoot();
    EXPECT_EQ(theirs.GetAmmo(), 1);

    Rifle impacts;
    Weapon& every2 = Make(impacts.r);
    every2.ResetTraceCycle();
    std::vector<bool> placed;
    for (int shot = 0; shot < 4; ++shot)
    {
        every2.Shoot();
        placed.push_back(every2.ShouldNextBulletImpact());
    }
    EXPECT_EQ(placed, (std::vector<bool>{true, false, true, false}));
}

// A weapon whose model gives it a muzzle node.
class Muzzled : public Weapon
{
public:
    static void Give(Weapon& weapon, korin::scene::ISceneNode* node)
    {
        korin::scene::ISceneNode* Weapon::*muzzle = &Muzzled::m_muzzle;
        weapon.*muzzle = node;
    }
};

TEST_F(WeaponTest, TheMuzzleFlashTurnsAndScalesTheNodeAndShowsForOneFrame)
{
    Rifle rifle;
    Weapon& w = Make(rifle.r);
    auto* muzzle = new korin::scene::CEmptySceneNode;
    muzzle->setPosition(vector3d<float>(1.f, 2.f, -70.f));
    Muzzled::Give(w, muzzle);
    for (int shot = 0; shot < 20; ++shot)
    {
        w.Shoot();
        // A roll about x by the quarter turn and at most 0.05 rad more.
        const korin::core::quaternion q = muzzle->getRotation();
        const float roll = 2.f * std::atan2(q.X, q.W);
        const float quarter = static_cast<float>(w.GetMuzzleQuarter()) * 1.5707964f;
        const float off = std::remainder(roll - quarter, 6.2831855f);
        EXPECT_LE(std::fabs(off), 0.0501f) << shot;
        EXPECT_GE(muzzle->getScale().X, 0.95f);
        EXPECT_LE(muzzle->getScale().X, 1.2f);
    }
    // A long frame still shows the flash once.
    w.Update(50);
    EXPECT_TRUE(muzzle->isVisible());
    EXPECT_EQ(w.GetMuzzleFlashTime(), 0);
    w.Update(16);
    EXPECT_FALSE(muzzle->isVisible());
    muzzle->updateAbsolutePosition(false);
    EXPECT_EQ(w.ComputeBulletOrigin(), vector3d<float>(1.f, 2.f, -70.f));
    // No trace manager in this world: nothing is drawn, nothing breaks.
    w.PlayBulletTrace(vector3d<float>(), vector3d<float>(0.f, 0.f, -100.f));
    Muzzled::Give(w, nullptr);
    muzzle->drop();
}

TEST_F(WeaponTest, TheConeMovesByItsRateWithoutOvershootingAndTheTurnWidensIt)
{
    Rifle rifle;
    Weapon& w = Make(rifle.r);
    // Standing still, not yet steady: towards the rest radius 25 at the rate of 100.
    w.Turn(vector2d<float>(1.f, 0.f));
    EXPECT_FLOAT_EQ(w.GetConeRadius(), 37.f);
    const float limit = 100.f / 33.333332f * 100.f * 0.01f;
    w.UpdateConeRadius(100);
    EXPECT_NEAR(w.GetConeRadius(), 37.f - limit, 1e-4f);
    w.UpdateConeRadius(1000);
    EXPECT_FLOAT_EQ(w.GetConeRadius(), 25.f);
    // Steady: towards 15 at the recovery rate 50 once at or below the rest radius.
    for (int i = 0; i < 6; ++i)
        w.Update(100);
    EXPECT_EQ(w.GetSteadyTimer(), 500);
    w.UpdateConeRadius(100);
    EXPECT_NEAR(w.GetConeRadius(), 25.f - limit * 0.5f, 1e-4f);
    w.UpdateConeRadius(100000);
    EXPECT_FLOAT_EQ(w.GetConeRadius(), 15.f);
    // The stance picks the table: crouched in the sights.
    holder.Crouched = holder.Sights = true;
    EXPECT_EQ(w.GetOwnerCharacterStance(), 2);
    for (int i = 0; i < 5; ++i)
        w.Shoot();
    EXPECT_FLOAT_EQ(w.GetConeRadius(), 30.f);
}

TEST_F(WeaponTest, AccuracyDamageAndFallOffFollowTheBands)
{
    Rifle rifle;
    Weapon& w = Make(rifle.r);
    struct Case
    {
        float d;
        float accuracy;
        int damage;
        float falloff;
    };
    const Case cases[] = {
        {0.f, 90.f, 40, 1.f},     {500.f, 90.f, 40, 1.f},   {750.f, 75.f, 40, 1.f},
        {999.f, 60.06f, 40, 1.f}, {1000.f, 60.f, 30, 1.f},  {2000.f, 40.f, 20, 0.75f},
        {3000.f, 30.f, 20, 0.5f}, {4000.f, 20.f, 10, 0.5f}, {9000.f, 0.f, 10, 0.5f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(w.GetBaseAccuracy(c.d), c.accuracy, 1e-3f) << c.d;
        EXPECT_EQ(w.GetDamageAt(c.d), c.damage) << c.d;
        EXPECT_FLOAT_EQ(w.GetMCDamageMultiplierAt(c.d), c.falloff) << c.d;
    }

    // Through the owner's target, with the stance modifiers; beyond the range it is the last band.
    holder.Target = &target;
    target.SetPosition(vector3d<float>(750.f, 0.f, 0.f));
    EXPECT_NEAR(w.GetAccuracy(), 75.f, 1e-3f);
    holder.Crouched = true;
    EXPECT_NEAR(w.GetAccuracy(), 75.f * 0.5f, 1e-3f);
    holder.Crouched = false;
    target.SetPosition(vector3d<float>(9000.f, 0.f, 0.f));
    EXPECT_NEAR(w.GetAccuracy(), 20.f, 1e-3f);
    EXPECT_EQ(w.GetDamage(), 10);
    holder.Main = holder.Sights = true;
    EXPECT_EQ(w.GetDamage(), 30);
    holder.Main = holder.Sights = false;

    // A soldier walking to its cover (its object target, beside it) shoots at its shoot target:
    // the shot's accuracy and damage go by the distance to the one it shoots at.
    Holder enemy{world};
    enemy.SetPosition(vector3d<float>(2000.f, 0.f, 0.f));
    target.SetPosition(vector3d<float>(10.f, 0.f, 0.f));
    holder.m_shootTarget = &enemy;
    EXPECT_NEAR(w.GetAccuracy(), 40.f, 1e-3f);
    EXPECT_EQ(w.GetDamage(), 20);
    holder.m_shootTarget = nullptr;
    EXPECT_NEAR(w.GetAccuracy(), 90.f, 1e-3f);

    // Equal bands, a negative fall-off start, no player damage, an end before the start, no table.
    Rifle odd;
    odd.r.rangeBands = {500, 500, 1000};
    odd.r.accuracyTable = {90, 70, 50};
    odd.r.damageTable.clear();
    odd.r.mcFalloffStart = 2000;
    odd.r.mcFalloffEnd = 1000;
    Weapon& o = Make(odd.r);
    EXPECT_FLOAT_EQ(o.GetBaseAccuracy(500.f), 90.f);
    EXPECT_EQ(o.GetDamageAt(600.f), 0);
    EXPECT_FLOAT_EQ(o.GetMCDamageMultiplierAt(2000.f), 1.f);
    EXPECT_FLOAT_EQ(o.GetMCDamageMultiplierAt(2001.f), 0.5f);
    Weapon::MCParameters p;
    p.falloffStart = -1;
    o.OverrideMCParameters(p);
    EXPECT_FLOAT_EQ(o.GetMCDamageMultiplierAt(99999.f), 1.f);
    p.falloffStart = 0;
    p.damage = 0;
    o.OverrideMCParameters(p);
    EXPECT_FLOAT_EQ(o.GetMCDamageMultiplierAt(500.f), 1.f);
}

TEST_F(WeaponTest, RecoilStaysWithinItsBounds)
{
    Rifle rifle;
    Weapon& w = Make(rifle.r);
    const float unit = 3.14159265f / 180.f * 0.01f;
    for (int i = 0; i < 200; ++i)
    {
        const vector2d<float> k = w.GetRecoil(false);
        EXPECT_LE(std::fabs(k.X), 50.f * unit + 1e-6f);
        EXPECT_LE(k.Y, -100.f * unit + 1e-6f);
        EXPECT_GT(k.Y, -200.f * unit - 1e-6f);
    }
    // Equal upward bounds and no side amplitude: a fixed kick.
    Rifle fixed;
    fixed.r.recoilCrouchedSide = 0;
    fixed.r.recoilCrouchedUpMin = 300;
    fixed.r.recoilCrouchedUpMax = 300;
    Weapon& f = Make(fixed.r);
    const vector2d<float> k = f.GetRecoil(true);
    EXPECT_EQ(k.X, 0.f);
    EXPECT_FLOAT_EQ(k.Y, -300.f * unit);
    // Reversed upward bounds and a negative side amplitude draw as the remainders of their
    // (negative) spans do: up from the lower bound by less than the gap, and to one side only.
    Rifle odd;
    odd.r.recoilCrouchedSide = -50;
    odd.r.recoilCrouchedUpMin = 300;
    odd.r.recoilCrouchedUpMax = 100;
    Weapon& o = Make(odd.r);
    bool varies = false;
    for (int i = 0; i < 200; ++i)
    {
        const vector2d<float> r = o.GetRecoil(true);
        EXPECT_GE(r.X, 50.f * unit - 1e-6f);
        EXPECT_LT(r.X, 150.f * unit - 1e-6f);
        EXPECT_LE(r.Y, -300.f * unit + 1e-6f);
        EXPECT_GT(r.Y, -500.f * unit - 1e-6f);
        varies = varies || r.Y < -301.f * unit;
    }
    EXPECT_TRUE(varies);
}

TEST_F(WeaponTest, AShotgunScattersSixTracesAroundThePointAhead)
{
    Rifle shotgun(14);
    Weapon& w = Make(shotgun.r);
    Rifle rifle;
    Weapon& one = Make(rifle.r);
    const vector3d<float> origin(10.f, 20.f, 30.f);
    const vector3d<float> direction(0.f, 0.f, 5000.f);
    vector3d<float> ends[6];
    ASSERT_EQ(one.GetTraceEnds(origin, direction, ends), 1);
    EXPECT_EQ(ends[0], origin + direction);
    ASSERT_EQ(w.GetTraceEnds(origin, direction, ends), 6);
    for (const vector3d<float>& end : ends)
    {
        const vector3d<float> off = end - (origin + vector3d<float>(0.f, 0.f, 300.f));
        EXPECT_LE(std::fabs(off.X), 25.f);
        EXPECT_LE(std::fabs(off.Y), 25.f);
        EXPECT_NEAR(off.Z, 0.f, 1e-3f);
    }
}

TEST_F(WeaponTest, TheHitHistoryKeepsTwoSecondsOfHits)
{
    HitHistory history;
    Rifle rifle;
    Weapon& w = Make(rifle.r);
    korin::os::Timer::setTime(10000);
    EXPECT_TRUE(history.AddHit(&w));
    korin::os::Timer::setTime(10500);
    EXPECT_TRUE(history.AddHit(&w));
    // No shoot animation: its length is 1 ms.
    EXPECT_FLOAT_EQ(history.GetTotalDeviation(), 10000.f + 1.f - 10500.f);
    korin::os::Timer::setTime(12001);
    history.update(0);
    EXPECT_EQ(history.GetHitCount(), 1);
    korin::os::Timer::setTime(12501);
    history.update(0);
    EXPECT_EQ(history.GetHitCount(), 0);
    EXPECT_FLOAT_EQ(history.GetTotalDeviation(), 0.f);
    for (int i = 0; i < HitHistory::k_size - 1; ++i)
        ASSERT_TRUE(history.AddHit(&w));
    EXPECT_FALSE(history.AddHit(&w));
    EXPECT_EQ(history.GetHitCount(), HitHistory::k_size - 1);
}

TEST_F(WeaponTest, ThePoolHoldsTheRackOfTheTypeAndTheGrenadeEffects)
{
    Rifle rifle(3);
    // The rockets' ammunition type: a weapon that fires it pools the rockets too.
    rifle.r.ammoType = GetConstant(1, 3);
    Weapon& w = Make(rifle.r);
    GameObjectPool pool;
    pool.Add(5, 1305);
    w.CollectGameObjectPool(pool);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < pool.GetLength(); ++i)
        pairs.emplace_back(pool.GetPair(i).metatype, pool.GetPair(i).count);
    EXPECT_EQ(pairs,
              (std::vector<std::pair<int, int>>{{1305, 5}, {1306, 4}, {1308, 4}, {1312, 4}, {1313, 2}, {1337, 2}}));
}

// ---- the tuning stream, framed as its message: the byte, then the weapon's type and fields.

std::string encode(const Weapon& w)
{
    std::vector<std::uint8_t> buffer(1024);
    BufferStream out(0, static_cast<int>(buffer.size()), buffer.data());
    DataStream stream(out, DataStream::LITTLE_ENDIAN_DATA);
    stream.WriteByte(k_messageWeaponSettings);
    w.EncodeWeaponSettings(stream);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(out.Tell()));
}

// The first weapon of the message's type takes the rest; false when none did.
bool decode(std::string bytes, const std::vector<Weapon*>& weapons)
{
    BufferStream in(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(in, DataStream::LITTLE_ENDIAN_DATA);
    if (bytes.size() < 5 || stream.ReadByte() != k_messageWeaponSettings)
        return false;
    const int type = stream.ReadInt();
    for (Weapon* w : weapons)
        if (w->GetWeaponId() == type)
            return w->DecodeWeaponSettings(stream);
    return false;
}

TEST_F(WeaponTest, TheTuningStreamCarriesEveryValueBitForBit)
{
    Rifle sent;
    sent.r.ironSightRecoil = 33;
    sent.r.recoilRecovery = 7;
    sent.r.headShotFlag = 1;
    sent.r.silenced = 1;
    Weapon& host = Make(sent.r);
    host.SetAmmo(17);
    const std::string bytes = encode(host);
    EXPECT_EQ(bytes.size(), 1u + 4u + 132u + 4u + 16u + 12u);

    Rifle other(5);
    Weapon& sniper = Make(other.r);
    Rifle mine;
    mine.r.ironSightRecoil = 90;
    mine.r.damageTable = {1, 2, 3, 4};
    mine.r.coneStanding = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    mine.r.traceCycle = 5;
    mine.r.rangeBands = {1, 2, 3, 4};
    Weapon& client = Make(mine.r);
    client.SetAmmo(2);
    ASSERT_TRUE(decode(bytes, {&sniper, &client}));
    EXPECT_EQ(encode(client), bytes);
    EXPECT_EQ(client.GetAmmo(), 17);
    // What the stream does not carry stays the receiver's.
    EXPECT_EQ(client.GetDamageAt(4000.f), 4);
    EXPECT_EQ(client.GetConeTable(1)[8], 9);
    EXPECT_EQ(client.GetTraceCycle(), 5);
    // The other type is untouched.
    EXPECT_EQ(sniper.GetAmmo(), 30);
}

TEST_F(WeaponTest, AReceiverWithAnotherBandCountStaysAligned)
{
    Rifle sent;
    sent.r.accuracyModifiers = {81, 52, 63};
    Weapon& host = Make(sent.r);
    const std::string bytes = encode(host);
    for (const std::vector<std::int32_t>& bands :
         {std::vector<std::int32_t>{}, std::vector<std::int32_t>{7}, std::vector<std::int32_t>{7, 8, 9, 10, 11, 12}})
    {
        Rifle mine;
        mine.r.rangeBands = bands;
        mine.r.accuracyModifiers = {1, 2, 3};
        Weapon& client = Make(mine.r);
        ASSERT_TRUE(decode(bytes, {&client}));
        const std::string back = encode(client);
        // The modifiers are the stream's last three ints.
        EXPECT_EQ(back.substr(back.size() - 12), bytes.substr(bytes.size() - 12)) << bands.size();
        EXPECT_EQ(client.GetBandCount(), static_cast<int>(bands.size()));
        // The maximum range is the stream's, whatever the bands kept.
        EXPECT_EQ(client.GetMaxRange(), 4000);
    }
}

TEST_F(WeaponTest, AShortOrImpossibleStreamChangesNothing)
{
    Rifle sent;
    sent.r.clipSize = 40;
    Weapon& host = Make(sent.r);
    const std::string bytes = encode(host);
    Rifle mine;
    Weapon& client = Make(mine.r);
    const std::string before = encode(client);
    for (std::size_t cut = 5; cut < bytes.size(); ++cut)
    {
        EXPECT_FALSE(decode(bytes.substr(0, cut), {&client})) << cut;
        ASSERT_EQ(encode(client), before) << cut;
    }
    // Field offsets past the byte and the type: fire interval 0, clip 8, ammunition 12,
    // iron-sight recoil 20, penetration 28, bullets per shot 128, band count 132.
    struct Bad
    {
        std::size_t at;
        std::uint32_t value;
    };
    const Bad bad[] = {{8, 0},           {12, 41},           {12, 0xFFFFFFFFu}, {128, 0}, {128, 65}, {20, 0x7FC00000u},
                       {0, 0xFFFFFFFFu}, {132, 0x80000000u}, {132, 5},          {28, 0}};
    for (const Bad& b : bad)
    {
        std::string changed = bytes;
        std::memcpy(&changed[5 + b.at], &b.value, 4);
        const bool accepted = decode(changed, {&client});
        if (b.at == 28)
        {
            // A penetration of 0 is a value a weapon holds.
            EXPECT_TRUE(accepted);
            continue;
        }
        EXPECT_FALSE(accepted) << b.at;
        EXPECT_EQ(encode(client), before) << b.at;
    }
}

} // namespace
} // namespace test
} // namespace tarn

namespace tarn {
namespace test {
namespace {

// Arms with their two cameras and up node, as their rig makes them.
class CameraArms : public FPArms
{
public:
    CameraArms()
    {
        m_camera = Eyes;
        m_weaponCamera = new CustomCameraSceneNode();
        m_upVectorNode = Up;
        Eyes->setPosition({0.f, 160.f, 0.f});
        Eyes->updateAbsolutePosition(false);
        Up->setPosition({0.f, 260.f, 0.f});
        Up->updateAbsolutePosition(false);
    }
    ~CameraArms() override
    {
        Eyes->drop();
        Up->drop();
    }
    CustomCameraSceneNode* Eyes = new CustomCameraSceneNode();
    korin::scene::CEmptySceneNode* Up = new korin::scene::CEmptySceneNode();
};

class ArmedHolder : public Holder
{
public:
    explicit ArmedHolder(World& world, FPArms* arms) : Holder(world)
    {
        Main = true;
        m_arms = arms;
    }
    ~ArmedHolder() override { m_arms = nullptr; }
};

TEST_F(WeaponTest, APlayerWeaponWithoutItsOwnCameraTakesTheArmsWeaponCamera)
{
    CameraArms arms;
    ArmedHolder player(world, &arms);
    Rifle rifle;
    Weapon& weapon = Make(rifle.r, &player);
    weapon.Initialize();
    ASSERT_EQ(weapon.GetCamera(), arms.GetWeaponCamera());
    EXPECT_TRUE(weapon.IsUsingFPArmWeaponCamera());
    // After the camera is placed: up toward the arms' up node, aimed 100 ahead of their eyes.
    weapon.UpdateAfterProcessedCamera();
    EXPECT_NEAR(weapon.GetCamera()->getTarget().Z, -100.f, 1e-3f);
    EXPECT_NEAR(weapon.GetCamera()->getTarget().Y, 160.f, 1e-3f);
    EXPECT_GT(weapon.GetCamera()->getUpVector().Y, 0.f);

    // Another holder's weapon, or the player's without arms, has none.
    Holder soldier(world);
    Weapon& other = Make(rifle.r, &soldier);
    other.Initialize();
    EXPECT_EQ(other.GetCamera(), nullptr);
    EXPECT_FALSE(other.IsUsingFPArmWeaponCamera());
}

} // namespace
} // namespace test
} // namespace tarn

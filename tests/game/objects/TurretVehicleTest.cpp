// The mounted gun and the scripted vehicle over a world without a scene: the gun's limits, its
// lag behind a turning mount, heat and cooling, the base's spin; the vehicle's steering, speed,
// springs, explosions and engine pitch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Constants.h"
#include "game/objects/Turret.h"
#include "game/objects/Vehicle.h"
#include "game/sound/SoundManager.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector3d;

// Drives Turret and Vehicle through fixed millisecond steps and checks their getters after each
// step, so the results depend on the dt values passed in rather than on real time. The fixture
// builds the game constants first, then a ModelWorld, then a recording sound manager installed as
// the global instance. Turret tests take their gun from gun(), and those that need other heat
// times call Start again before it. Vehicle tests build a local Truck over the same world, set its
// exposed members directly and call one update method at a time, so steering, physics, lean,
// explosions and sound are each tested apart.
constexpr float k_pi = 3.14159265358979f;
// Radians per degree: the records loaded below hold whole degrees, while the getters answer in
// radians.
constexpr float k_deg = k_pi / 180.f;
// Used twice and must agree: loadConstants stores it as constant 38/661, and Explosion takes it as
// its metatype.
constexpr int k_explosionMetatype = 661;

// The heat table of a test: cooldown delay, cooling time, pause before cooling, firing window,
// heating time (69/0 to 69/4).
struct HeatTimes
{
    int delay = 1000, cool = 2000, pause = 500, window = 200, heat = 1000;
};

// Builds a complete constants table in memory and loads it. The game's own values go in first and
// the test's values are set after them, so the test's are the last written for their group and
// index.
void loadConstants(const HeatTimes& times)
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 49, model::k_liftTolerance);
    constants.set(6, 50, model::k_stepHeight);
    constants.set(38, 661, k_explosionMetatype);
    // The index is the position in group 69, so this pairing has to keep the order described at
    // HeatTimes: 0 is the delay, 4 the heating time.
    for (const auto& [index, value] : std::initializer_list<std::pair<int, int>>{
             {0, times.delay}, {1, times.cool}, {2, times.pause}, {3, times.window}, {4, times.heat}})
        constants.set(69, index, value);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
}

// Stands in for the real sound manager: it plays nothing and keeps the ids in call order, so a
// test can compare both which sounds were asked for and how often.
class CountingSound : public SoundManager
{
public:
    int PlayEx(int id, const korin::core::vector3d<float>*, bool, float, float, int, bool, void*, int) override
    {
        played.push_back(id);
        return 0;
    }
    std::vector<int> played;
};

class TurretVehicleTest : public ::testing::Test
{
protected:
    void SetUp() override { Start(HeatTimes()); }
    // Rebuilds constants, world and sound; SetUp runs it with the default times, and a test may
    // run it again with its own. Call it before gun(): it destroys Level, over which the Player
    // and the Turret are built, and does not reset those two.
    void Start(const HeatTimes& times)
    {
        Level.reset();
        FreeConstants();
        loadConstants(times);
        Level = std::make_unique<ModelWorld>();
        Sound = std::make_unique<CountingSound>();
        // The global is a plain pointer to an object owned by Sound, so it has to be set again
        // each time Sound is replaced.
        SoundManager::s_instance = Sound.get();
    }
    void TearDown() override
    {
        // Cleared first, because Sound is destroyed with the fixture and the global would
        // otherwise outlive it. The rest goes in reverse order of building: the gun holds a
        // pointer to its user, and both were made over Level.
        SoundManager::s_instance = nullptr;
        Gun.reset();
        User.reset();
        Level.reset();
        FreeConstants();
    }
    // The player's gun: 60° each side, 20° down, 30° up, 100 rounds.
    Turret& gun(int follow = 100, int damping = 300, int friction = 0)
    {
        // Made before the gun, which is given a pointer to it. User keeps the ownership, so it has
        // to live as long as the gun.
        User = std::make_unique<Player>(*Level);
        Gun = std::make_unique<Turret>(game::ClassTurret, User.get(), *Level);
        Structs::Turret r;
        r.clipSize = 100;
        r.roundsPerMinute = 600;
        r.sideLimit = 60;
        // Both pitch limits are given as positive degrees. The lower one counts downwards, so 20
        // and 30 allow pitches from -20° to 30°.
        r.pitchMin = 20;
        r.pitchMax = 30;
        r.follow = follow;
        r.damping = damping;
        r.friction = friction;
        Gun->Load(r);
        Gun->Initialize();
        return *Gun;
    }

    std::unique_ptr<ModelWorld> Level;
    std::unique_ptr<CountingSound> Sound;
    std::unique_ptr<Player> User;
    std::unique_ptr<Turret> Gun;
};

// The steps are relative and share one gun, so their order matters. The last one shows that the
// clamped angle is what is kept: yaw goes 0.2, then 1.2 cut to 1.047, then -3.953 cut to -1.047,
// then -1.047 + 0.3 = -0.747. Keeping the uncut sum would give another result.
TEST_F(TurretVehicleTest, PitchAndYawNeverLeaveTheirLimits)
{
    Turret& t = gun();
    EXPECT_TRUE(t.IsWeaponTurret());
    EXPECT_FLOAT_EQ(t.GetMaxTotalSideRotation(), 60.f * k_deg);
    const struct
    {
        float pitch, yaw;
        float wantPitch, wantYaw;
    } steps[] = {
        {0.1f, 0.2f, 0.1f, 0.2f},
        {1.f, 1.f, 30.f * k_deg, 60.f * k_deg},   // clamped at the top and the side
        {-3.f, -5.f, -20.f * k_deg, -60.f * k_deg}, // clamped at the bottom and the other side
        {0.05f, 0.3f, -20.f * k_deg + 0.05f, -60.f * k_deg + 0.3f},
    };
    for (const auto& s : steps)
    {
        t.RotateTurret(vector3d<float>(s.pitch, s.yaw, 0.f));
        EXPECT_NEAR(t.GetTurretRotation().X, s.wantPitch, 1e-5f);
        EXPECT_NEAR(t.GetTurretRotation().Y, s.wantYaw, 1e-5f);
    }
    t.ResetTurretRotation();
    EXPECT_EQ(t.GetTurretRotation(), vector3d<float>());
}

TEST_F(TurretVehicleTest, TheGunLagsBehindItsMountAndSettlesBackWhenTheMountStops)
{
    Turret& t = gun();
    // Created on the heap because nodes are reference counted: the drop() at the end gives back
    // the reference that new gave, and the node must not be deleted directly.
    auto* node = new korin::scene::CEmptySceneNode;
    korin::scene::CEmptySceneNode& mount = *node;
    mount.updateAbsolutePosition(true);
    t.AttachToNode(&mount);
    t.Update(33); // the first update only records the mount
    EXPECT_FLOAT_EQ(t.GetTurretRotation().Y, 0.f);
    korin::core::quaternion turn;
    turn.set(0.f, 0.3f, 0.f);
    mount.setRotation(turn);
    // The absolute transform is brought up to date before the gun's update, so that the new
    // rotation is there for it to follow.
    mount.updateAbsolutePosition(true);
    t.Update(33);
    const float lag = t.GetTurretRotation().Y;
    // Of the 0.3 rad turn more than 0.2 must remain after one 33 ms update. The magnitude is
    // compared, since the sign depends on the direction of the turn.
    EXPECT_GT(std::fabs(lag), 0.2f) << "the gun stays behind a sudden turn of the mount";
    float previous = std::fabs(lag);
    for (int i = 0; i < 200; ++i)
    {
        t.Update(33);
        const float now = std::fabs(t.GetTurretRotation().Y);
        // The lag may only shrink: a swing back past the centre that grew again would fail here.
        // The 1e-6 leaves room for float rounding.
        EXPECT_LE(now, previous + 1e-6f) << "update " << i;
        EXPECT_LE(now, t.GetMaxTotalSideRotation());
        previous = now;
    }
    EXPECT_LT(previous, 0.01f) << "the lag has damped away";
    node->drop();
}

TEST_F(TurretVehicleTest, HoldingFireHeatsTheGunUntilItLocksAndItCoolsAfterThePause)
{
    Turret& t = gun();
    EXPECT_EQ(t.GetAmmo(), 100);
    // Firing every 100 ms: heat rises by dt / 69/4 on each update.
    int updates = 0;
    // With 1000 ms of heating time each 100 ms update adds 0.1, so ten updates reach 1. The bound
    // of 50 ends the loop if the heat never gets there.
    while (t.GetHeat() < 1.f && updates < 50)
    {
        t.Shoot();
        // The clip is a view of the heat: at heat 0.3 about 70 rounds show. The cast truncates, so
        // the expected value is computed by the same float expression rather than written as a
        // whole number.
        EXPECT_EQ(t.GetAmmo(), static_cast<int>((1.f - t.GetHeat()) * 100.f)) << "firing spends nothing";
        t.Update(100);
        ++updates;
        if (t.GetHeat() < 1.f)
        {
            EXPECT_NEAR(t.GetHeat(), 0.1f * static_cast<float>(updates), 1e-4f);
        }
    }
    EXPECT_EQ(updates, 10);
    EXPECT_EQ(t.GetAmmo(), 0) << "an overheated gun shows an empty clip";
    EXPECT_TRUE(Level->GetLevelStats().m_trophyFlags[4]);
    // The sound plays on every update until the firing window (200 ms) has passed since the
    // last shot.
    Sound->played.clear();
    // One 100 ms update has already followed the last shot, so these four end 150, 200, 250 and
    // 300 ms after it. Two of them sound, and the count of elapsed time below starts at 300.
    t.Update(50);
    t.Update(50);
    t.Update(50);
    t.Update(50);
    EXPECT_EQ(Sound->played, (std::vector<int>{Turret::k_overheatSound, Turret::k_overheatSound}));
    // Cooling waits 69/0 + 69/1 (3000 ms) since the last shot.
    int since = 300;
    while (t.GetHeat() >= 1.f && since < 5000)
    {
        t.Update(100);
        since += 100;
    }
    // The default delay of 1000 and cooling time of 2000 make 3000 ms. The upper bound allows one
    // more 100 ms step.
    EXPECT_GE(since, 3000);
    EXPECT_LE(since, 3100);
    for (int i = 0; i < 30; ++i)
        t.Update(100);
    EXPECT_FLOAT_EQ(t.GetHeat(), 0.f);
    EXPECT_EQ(t.GetAmmo(), 100);
}

TEST_F(TurretVehicleTest, CoolingEndsOnceTheClipShowsFull)
{
    // Frame times whose cooling steps leave a float residue of about 3e-8: too little to take a
    // round off the clip, which shows full, and the gun cools no further.
    HeatTimes times;
    // Slower heating: 100 / 4000 = 0.025 per update, so about 40 updates fill the heat and the
    // limit of 60 is enough.
    times.heat = 4000;
    Start(times);
    Turret& t = gun();
    for (int i = 0; i < 60 && t.GetHeat() < 1.f; ++i)
    {
        t.Shoot();
        t.Update(100);
    }
    ASSERT_FLOAT_EQ(t.GetHeat(), 1.f);
    // Waits out the lock. 60 updates of 100 ms are 6000 ms, twice the 3000 ms the gun needs before
    // it cools.
    for (int i = 0; i < 60 && t.GetHeat() >= 1.f; ++i)
        t.Update(100);
    ASSERT_LT(t.GetHeat(), 1.f);
    // The 10 ms and 18 ms frame times are chosen together to produce the rounding residue. Other
    // steps may end on exactly 0, and the check for a residue above 0 would then fail.
    for (int i = 0; i < 55; ++i)
        t.Update(10);
    for (int i = 0; i < 200 && t.GetAmmo() < 100; ++i)
        t.Update(18);
    ASSERT_EQ(t.GetAmmo(), 100);
    // A residue near 3e-8 is lost when subtracted from 1 in float, so (1 - heat) * 100 still
    // truncates to 100. A residue of 0.001 would show 99 rounds.
    const float residue = t.GetHeat();
    EXPECT_GT(residue, 0.f);
    EXPECT_LT(residue, 0.01f);
    for (int i = 0; i < 20; ++i)
        t.Update(18);
    // Compared exactly, not with a tolerance, because even one more cooling step would change the
    // value.
    EXPECT_EQ(t.GetHeat(), residue);
    EXPECT_EQ(t.GetAmmo(), 100);
}

// With a heating or cooling time of 0, dt divided by that time has no finite result, so the heat
// has to go straight to 1 or 0.
TEST_F(TurretVehicleTest, HeatTimesOfZeroMoveTheHeatToItsLimitAtOnce)
{
    HeatTimes zero;
    zero.heat = 0;
    zero.cool = 0;
    zero.delay = 0;
    zero.pause = 0;
    Start(zero);
    Turret& t = gun();
    t.Shoot();
    t.Update(33);
    EXPECT_FLOAT_EQ(t.GetHeat(), 1.f);
    EXPECT_EQ(t.GetAmmo(), 0);
    // The firing window keeps its default of 200 ms, so a single update of 250 ms already passes
    // it.
    for (int i = 0; i < 10 && t.GetHeat() > 0.f; ++i)
        t.Update(250);
    EXPECT_FLOAT_EQ(t.GetHeat(), 0.f);
    // A NaN would also end the loop above, since NaN > 0 is false, so the finite value is checked
    // on its own.
    EXPECT_TRUE(std::isfinite(t.GetHeat()));
}

TEST_F(TurretVehicleTest, ReturnTwiceTurnsTheBaseAFullTurnATenthOfTheGapPerFrame)
{
    Turret& t = gun();
    t.Return();
    t.Return();
    // Each Return adds half a turn to the target, and the sum is not wrapped: two calls give 2π,
    // not 0.
    EXPECT_FLOAT_EQ(t.GetTargetBaseSpin(), 2.f * k_pi);
    t.Update(33);
    // The tenth is meant for a frame of 33.33 ms and is scaled by dt: 33 ms closes 0.099 of the
    // gap, about 0.622 of 6.283 rad.
    EXPECT_NEAR(t.GetBaseSpin(), 2.f * k_pi * 0.1f * 33.f / 33.333332f, 1e-4f);
    for (int i = 0; i < 300; ++i)
        t.Update(33);
    EXPECT_NEAR(t.GetBaseSpin(), 2.f * k_pi, 1e-3f);
    EXPECT_NEAR(t.GetTurretRotationY(), t.GetRotation().Y + t.GetTurretRotation().Y + t.GetBaseSpin(), 1e-6f);
}

// ---- the vehicle

class Truck : public Vehicle
{
public:
    // Angles are in degrees and the speed in hundredths: maxSpeed 200 is read back as 2. Passing
    // false for springs leaves the spring fields at their defaults, which gives a vehicle without
    // a body to lean.
    explicit Truck(World& world, bool springs = true) : Vehicle(game::ClassVehicle, nullptr, world)
    {
        Structs::Vehicle r;
        r.maxSpeed = 200;
        r.acceleration = 100;
        r.maxSteer = 20;
        r.steerRate = 30;
        r.steerReturnRate = 60;
        r.arrivalDistance = 50;
        r.hitPitchImpulse = 2;
        r.hitRollImpulse = 3;
        r.engineSound = 4730;
        if (springs)
        {
            r.pitchSpringAngle = r.rollSpringAngle = 10;
            r.pitchSpringStiffness = r.rollSpringStiffness = 50;
            r.pitchSpringDamping = r.rollSpringDamping = 300;
        }
        Load(r);
    }
    using Vehicle::m_bodyNode;
    using Vehicle::m_driving;
    using Vehicle::m_hasSprings;
    using Vehicle::m_speed;
    using Vehicle::m_steer;
    using Vehicle::m_throttle;
    using Vehicle::UpdateBodyLean;
    using Vehicle::UpdateExplosions;
};

// The three phases share one truck, so each starts from the steer the last one left. At 50 ms an
// update may move 1.5° away from centre and 3° back towards it, so even the swing from 10° to -20°
// fits well within its 40 updates.
TEST_F(TurretVehicleTest, TheSteerTurnsAtItsRatesWithinItsLimitWithoutOvershooting)
{
    Truck truck(*Level);
    EXPECT_FLOAT_EQ(truck.GetSteerLimit(), 20.f * k_deg);
    // The path point 10° to the left, then far to the right, then straight ahead.
    const struct
    {
        float pointYaw;
        int updates;
        float want;
    } phases[] = {
        {10.f * k_deg, 20, 10.f * k_deg},
        {-80.f * k_deg, 40, -20.f * k_deg},
        {0.f, 40, 0.f},
    };
    for (const auto& p : phases)
    {
        // Places the point 1000 units away at the given yaw, with +Z ahead and a positive yaw
        // towards -X. That is well outside the arrival distance of 50.
        truck.m_pathPoint = vector3d<float>(-std::sin(p.pointYaw) * 1000.f, 0.f, std::cos(p.pointYaw) * 1000.f);
        for (int i = 0; i < p.updates; ++i)
        {
            const float before = truck.GetSteer();
            truck.UpdateDrivingAI(50);
            const float step = std::fabs(truck.GetSteer() - before);
            // A steer whose size shrinks is returning and may use the faster rate of 60° a second;
            // otherwise 30° applies.
            const bool returning = (before > 0.f && truck.GetSteer() < before) || (before < 0.f && truck.GetSteer() > before);
            EXPECT_LE(step, (returning ? 60.f : 30.f) * k_deg * 0.05f + 1e-5f);
            EXPECT_LE(std::fabs(truck.GetSteer()), truck.GetSteerLimit() + 1e-6f);
            // Never past the wanted angle (within the limit).
            const float wanted = std::clamp(p.pointYaw, -truck.GetSteerLimit(), truck.GetSteerLimit());
            EXPECT_LE((truck.GetSteer() - wanted) * (before - wanted), 1e-9f + (before - wanted) * (before - wanted));
        }
        EXPECT_NEAR(truck.GetSteer(), p.want, 1e-4f);
    }
}

TEST_F(TurretVehicleTest, TopSpeedHoldsAndBrakingStopsWithoutReversing)
{
    Truck truck(*Level);
    truck.m_throttle = Vehicle::k_throttleDrive;
    for (int i = 0; i < 40; ++i)
        truck.UpdatePhysics(100);
    EXPECT_FLOAT_EQ(truck.GetSpeed(), 2.f);
    truck.UpdatePhysics(100);
    EXPECT_FLOAT_EQ(truck.GetSpeed(), 2.f) << "full throttle at top speed holds it";
    truck.StopAndExplode();
    // The brake is applied by the driving step, not read straight after StopAndExplode, so
    // UpdateDrivingAI has to run before the throttle is checked.
    truck.UpdateDrivingAI(100);
    EXPECT_FLOAT_EQ(truck.GetThrottle(), Vehicle::k_throttleBrake);
    for (int i = 0; i < 10; ++i)
    {
        truck.UpdatePhysics(100);
        EXPECT_GE(truck.GetSpeed(), 0.f);
    }
    EXPECT_FLOAT_EQ(truck.GetSpeed(), 0.f);
    const float heading = truck.GetRotation().Y;
    // An update of no time must leave the heading alone. A NaN from a division by dt would fail
    // the comparison too.
    truck.UpdatePhysics(0);
    EXPECT_FLOAT_EQ(truck.GetRotation().Y, heading);
}

TEST_F(TurretVehicleTest, HitsFromBehindPitchAndFromTheSideRollTheBody)
{
    Truck still(*Level, false);
    EXPECT_FALSE(still.m_hasSprings);
    EXPECT_EQ(still.GetBodyNode(), nullptr) << "without spring angles there is no body to lean";

    Player shooter(*Level, "shooter");
    const struct
    {
        // The truck stands at the origin facing +Z, so -500 on Z is behind it and 500 on X is at
        // its side.
        vector3d<float> from;
        bool pitches, rolls;
    } hits[] = {{{0.f, 0.f, -500.f}, true, false}, {{500.f, 0.f, 0.f}, false, true}};
    for (const auto& h : hits)
    {
        Truck truck(*Level);
        auto* node = new korin::scene::CEmptySceneNode;
        korin::scene::CEmptySceneNode& body = *node;
        // The world has no scene, so the body node is supplied by hand for the lean to act on.
        truck.m_bodyNode = &body;
        truck.SetFlags(truck.GetFlags() | GetConstant(19, 23));
        truck.SetFlinchType(1);
        // The flag and the flinch type are set by hand in place of a real hit. This stops the test
        // if they did not arm it, since the spring checks below would then mean nothing.
        ASSERT_TRUE(truck.ShouldFlinch());
        truck.m_lastAttacker = &shooter;
        shooter.SetPosition(h.from);
        truck.UpdateBodyLean(33, truck.GetRotation().Y);
        EXPECT_FALSE(truck.ShouldFlinch()) << "the hit is taken";
        // Compared with exactly 0: a hit along one axis must give the other spring no velocity at
        // all.
        EXPECT_EQ(truck.GetPitchSpring().velocity != 0.f, h.pitches);
        EXPECT_EQ(truck.GetRollSpring().velocity != 0.f, h.rolls);
        EXPECT_NE(body.getRotation(), korin::core::quaternion());
        // A tick of no time changes no spring target.
        const float pitchTarget = truck.GetPitchSpring().target;
        // The speed jumps to 2 while dt is 0, so a rate taken as change over time would divide by
        // zero. The target must hold and the position stay finite.
        truck.m_speed = 2.f;
        truck.UpdateBodyLean(0, truck.GetRotation().Y);
        EXPECT_FLOAT_EQ(truck.GetPitchSpring().target, pitchTarget);
        EXPECT_TRUE(std::isfinite(truck.GetPitchSpring().position));
        // Detached before the drop, because the truck is destroyed only at the end of the loop
        // body and must not be left pointing at a released node.
        truck.m_bodyNode = nullptr;
        node->drop();
    }
}

class Explosion : public Thing
{
public:
    explicit Explosion(World& world) : Thing(world, "explosion") { m_metatype = k_explosionMetatype; }
};

TEST_F(TurretVehicleTest, AnExplodingVehicleTakesOneFreeExplosionEvery400Ms)
{
    Truck truck(*Level);
    std::vector<GameObject*> pool;
    for (int i = 0; i < 2; ++i)
    {
        auto* explosion = new Explosion(*Level);
        Level->GetGameObjectManager()->Add(explosion);
        explosion->SetFlags(0);
        // Both start unspawned, which is what makes them free for the vehicle to take.
        explosion->Unspawn(false);
        pool.push_back(explosion);
    }
    truck.StopAndExplode();
    EXPECT_FALSE(truck.IsSoundOn());
    int respawned = 0;
    std::vector<int> times;
    for (int t = 0; t <= 1500; t += 100)
    {
        Level->SetClock(t, t - 100);
        truck.UpdateExplosions(100);
        int now = 0;
        for (GameObject* o : pool)
        {
            if (!o->IsUnspawned())
            {
                ++now;
                // Without this the explosion could count as idle and be taken again, and the count
                // of spawned ones would not show it.
                o->SetLastUpdateTime(t); // in use: not idle
            }
        }
        // Notes the time once per rise, whatever its size. Taking both explosions in one tick
        // would give a single entry and fail against the expected two.
        if (now > respawned)
            times.push_back(t);
        respawned = now;
    }
    EXPECT_EQ(times, (std::vector<int>{0, 400})) << "one at once, the next 400 ms later, then none is free";
}

TEST_F(TurretVehicleTest, TheEnginePitchFollowsTheSpeedWithinItsRangeAndRate)
{
    // Without a sound engine the engine sound never plays, so it is started again (at pitch 1)
    // whenever the 100 ms sound timer wraps; between those starts the pitch moves by 0.001 a ms.
    Truck truck(*Level);
    truck.m_driving = true;
    truck.m_speed = 2.f;
    float previous = truck.GetEnginePitch();
    for (int i = 0; i < 40; ++i)
    {
        truck.UpdateSound(50);
        const float now = truck.GetEnginePitch();
        EXPECT_GE(now, 1.f);
        EXPECT_LE(now, 2.f);
        // Even updates fall between two starts of the sound and show the plain rate, 50 ms * 0.001
        // = 0.05. On odd ones the 100 ms timer wraps, so no step is expected there.
        if (i % 2 == 0)
        {
            EXPECT_NEAR(now, previous + 0.05f, 1e-5f) << "update " << i;
        }
        previous = now;
    }
    // 1000 ms allows a change of 1, the whole range from 1 to 2, so one update is enough. The 3000
    // ms that follow would allow 3 and show that the pitch is capped.
    truck.UpdateSound(1000);
    EXPECT_FLOAT_EQ(truck.GetEnginePitch(), 2.f) << "top speed: the highest pitch, never above";
    truck.UpdateSound(3000);
    EXPECT_FLOAT_EQ(truck.GetEnginePitch(), 2.f);
    // 0.3 rad is about 17°, still within the 20° steer limit. The 40 updates below make 2000 ms,
    // enough to cross the range twice.
    truck.m_steer = 0.3f; // a hard turn lowers the target below the range: the lowest pitch
    previous = truck.GetEnginePitch();
    for (int i = 0; i < 40; ++i)
    {
        truck.UpdateSound(50);
        // Lower by at most 0.05, or started again at 1.
        EXPECT_TRUE(truck.GetEnginePitch() >= previous - 0.05f - 1e-5f || truck.GetEnginePitch() == 1.f);
        EXPECT_GE(truck.GetEnginePitch(), 1.f);
        previous = truck.GetEnginePitch();
    }
    EXPECT_FLOAT_EQ(truck.GetEnginePitch(), 1.f);
    truck.StopSound();
    EXPECT_FALSE(truck.IsSoundOn());
}

TEST_F(TurretVehicleTest, TheObjectiveIsReachedWithinTheArrivalDistance)
{
    Truck truck(*Level);
    // The truck is at the origin, so z is the distance itself. The middle case fixes the edge:
    // exactly 50 counts as reached.
    for (const auto& [z, reached] : {std::pair{40.f, true}, std::pair{50.f, true}, std::pair{60.f, false}})
    {
        truck.m_objectivePosition = vector3d<float>(0.f, 0.f, z);
        EXPECT_EQ(truck.IsObjectiveReached(), reached) << z;
    }
}

} // namespace
} // namespace test
} // namespace tarn

// The soldier's script instructions: which instruction an identifier runs (the character's
// own in their fixed order, then the level object's), what the instructions change in the
// character, and the cases that must hold whatever the data: raising health is not clamped,
// turning at 0 °/s with nothing to face only stops the turn, stepping aside always leaves the
// walk type even when no goal is found, a move toward an enemy stops short of him.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/Structs.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

using V3 = korin::core::vector3d<float>;

constexpr float k_pi = 3.14159265358979f;

// The constants the instructions read beyond the sample's; `same` gives indices of group 58
// the value of another index (later index, earlier index).
std::string scriptConstants(const std::vector<std::pair<int, int>>& same = {}, int warpMs = 0)
{
    // The game's own values are written first and the special ones after them, so that the warp
    // time and the shared identifiers have the last word. With the pair {342, 222}, for instance,
    // index 342 of group 58 ends up holding the identifier of 222, and one value then names two
    // instructions.
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(33, 5, warpMs);
    for (const auto& [later, earlier] : same)
        constants.set(58, later, game::instructionId(earlier));
    return constants.finish();
}

// A soldier whose object fields the test may set.
class Soldier : public Character
{
public:
    // The health of 100 gives the tests a known start: the one about unknown identifiers expects
    // to find exactly this value afterwards.
    explicit Soldier(World& world) : Character(game::ClassCharacter, nullptr, world) { m_health = 100.f; }
    // Both the current and the previous position are set, so a placed soldier carries no
    // displacement over from where it stood before.
    void Place(const V3& p, float yaw = 0.f)
    {
        m_position = p;
        m_previousPosition = p;
        m_rotation.Y = yaw;
    }
    // Writes the floor record by hand as a floor hit, since these tests have no floor geometry for
    // the soldier to find. The row for 278 reads this height back.
    void SetFloorHeight(float y)
    {
        m_floor.position.Y = y;
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.distance = 1.f;
    }
    V3& Position() { return m_position; }
    V3& Rotation() { return m_rotation; }
    std::uint32_t ObjectFlags() const { return m_flags; }
};

// A side arm with a base animation.
class SideArm : public Thing
{
public:
    using Thing::Thing;
    // The name is held in an array from new[], with room for the terminator, because the next call
    // releases it with delete[]. The length is not limited here, which lets a test pass a name far
    // longer than an animation name would be.
    void SetBaseAnim(const std::string& name)
    {
        delete[] m_baseAnim;
        m_baseAnim = new char[name.size() + 1];
        std::memcpy(m_baseAnim, name.c_str(), name.size() + 1);
    }
};

// Instructions are found through globally loaded constants, so each test gets its own set and a
// world built on top of it. Soldiers and things refer to that world and must be local to the test
// body: they are then gone before TearDown destroys it.
class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override { load({}); }
    void TearDown() override
    {
        Level.reset();
        FreeConstants();
    }
    // Replaces constants and world together. The order matters: the old world goes before the
    // constants it was built with are freed, and the new one is made only once the new constants
    // are in place. A test may call this again midway, provided that no object of the old world is
    // still alive.
    void load(const std::vector<std::pair<int, int>>& same, int warpMs = 0)
    {
        Level.reset();
        FreeConstants();
        const std::string bytes = scriptConstants(same, warpMs);
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Level = std::make_unique<ModelWorld>();
    }
    // The tests name instructions by their index in group 58, while the soldier compares
    // identifiers, so the index is first turned into the value that the loaded constants hold for
    // it.
    static void run(Character& soldier, int index, int arg) { soldier.ProcessScriptInstruction(GetConstant(58, index), arg); }

    std::unique_ptr<ModelWorld> Level;
};

// Each row: an instruction, its argument, what stands before it, and what must hold after it.
struct Row
{
    const char* what;
    int index;
    int arg;
    // Sets up the state on a fresh soldier and thing, chosen so that an instruction that did
    // nothing, or the wrong thing, would be noticed by the check in `after` wherever the default
    // state would hide it.
    std::function<void(Soldier&, Thing&)> before;
    std::function<void(Soldier&, Thing&)> after;
};

TEST_F(ScriptTest, EachIdentifierRunsItsInstruction)
{
    // The two times differ on purpose: the row for 132 expects 1234 as the death time, so an
    // instruction that took the other one, 1200, would fail.
    Level->SetClock(1234, 1200);
    // One of the lambdas below uses this flag without capturing it. That compiles only while it is
    // a const integer initialised by a constant expression, so characterFlag has to stay
    // constexpr.
    const auto flag71 = static_cast<std::uint32_t>(game::characterFlag(1));
    // The flag rows mix bits that are set with bits that are not. Adding 0b101 to 0b010 gives
    // 0b111, and removing 0b011 from 0b111 leaves 0b100, so an instruction that overwrote the
    // flags instead of combining them would fail.
    const std::vector<Row> rows = {
        {"222 adds character flags", 222, 0b101, [](Soldier& s, Thing&) { s.m_characterFlags = 0b010; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_characterFlags, 0b111u); }},
        {"342 removes character flags", 342, 0b011, [](Soldier& s, Thing&) { s.m_characterFlags = 0b111; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_characterFlags, 0b100u); }},
        {"42 sets flag 7/1", 42, 5, [](Soldier&, Thing&) {},
         [flag71](Soldier& s, Thing&) { EXPECT_EQ(s.m_characterFlags & flag71, flag71); }},
        {"42 clears flag 7/1", 42, 0, [](Soldier& s, Thing&) { s.m_characterFlags = flag71 | 1u; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_characterFlags, 1u); }},
        {"49 forgets the alarm", 49, 0, [](Soldier& s, Thing& t) { s.m_alarm = &t; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_alarm, nullptr); }},
        {"50 forgets the sound", 50, 0, [](Soldier& s, Thing&) { s.m_heardSound = true; },
         [](Soldier& s, Thing&) { EXPECT_FALSE(s.m_heardSound); }},
        {"51 forgets the grenade", 51, 0, [](Soldier& s, Thing& t) { s.m_incomingGrenade = &t; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_incomingGrenade, nullptr); }},
        {"52 forgets lost and shoot targets", 52, 0,
         [](Soldier& s, Thing& t) {
             s.m_lostTarget = &t;
             // The thing is no character, so the soldier serves as its own shoot target. The check
             // needs only a pointer that is not null beforehand.
             s.m_shootTarget = &s;
         },
         [](Soldier& s, Thing&) {
             EXPECT_EQ(s.m_lostTarget, nullptr);
             EXPECT_EQ(s.m_shootTarget, nullptr);
         }},
        {"99 stops facing cover", 99, 0, [](Soldier& s, Thing&) { s.m_faceCover = true; },
         [](Soldier& s, Thing&) { EXPECT_FALSE(s.m_faceCover); }},
        {"100 drops the command", 100, 0, [](Soldier& s, Thing&) { s.m_activeCommand = 3; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_activeCommand, -1); }},
        {"193 drops the command", 193, 0, [](Soldier& s, Thing&) { s.m_activeCommand = 3; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_activeCommand, -1); }},
        {"104 takes the alarm's yaw", 104, 0,
         [](Soldier& s, Thing& t) {
             t.SetRotation(V3(0.f, 0.7f, 0.f));
             s.m_alarm = &t;
         },
         [](Soldier& s, Thing&) { EXPECT_FLOAT_EQ(s.Rotation().Y, 0.7f); }},
        {"107 looks at the shoot target", 107, 0,
         [](Soldier& s, Thing&) {
             s.m_shootTarget = &s;
             // The yaw starts at 1 rather than 0, since a direction of zero length could easily
             // turn into a yaw of 0 and go unnoticed.
             s.Rotation().Y = 1.f;
         },
         // On its own spot: the yaw stays.
         [](Soldier& s, Thing&) { EXPECT_FLOAT_EQ(s.Rotation().Y, 1.f); }},
        {"108 turns toward the target", 108, 90, [](Soldier& s, Thing& t) { s.SetTarget(&t); },
         [](Soldier& s, Thing& t) {
             // The argument is in degrees per second and the field in radians per millisecond: 90
             // becomes 0.09 degrees, or about 0.00157 radians, per millisecond.
             EXPECT_FLOAT_EQ(s.m_turnSpeed, 90.f / 1000.f * k_pi / 180.f);
             EXPECT_EQ(s.m_turnTarget, &t);
         }},
        {"108 at 0 faces the target at once", 108, 0,
         [](Soldier& s, Thing& t) {
             // A yaw of 0 looks along +z and the yaw falls toward +x, so a thing at x = 100 seen
             // from the origin lies at -pi/2. The other facing checks in these tests use the same
             // direction.
             t.SetPosition(V3(100.f, 0.f, 0.f));
             s.SetTarget(&t);
         },
         [](Soldier& s, Thing&) {
             EXPECT_FLOAT_EQ(s.Rotation().Y, -k_pi / 2.f);
             // The turn is complete at once, so no turn target remains, unlike the case of 105
             // with nothing to face, where the old one stays.
             EXPECT_EQ(s.m_turnTarget, nullptr);
         }},
        {"115 auto-shoots", 115, 1, [](Soldier&, Thing&) {}, [](Soldier& s, Thing&) { EXPECT_TRUE(s.m_autoShoot); }},
        {"132 counts the death time", 132, 0, [](Soldier&, Thing&) {},
         [](Soldier& s, Thing&) { EXPECT_EQ(s.GetDeathTime(), 1234); }},
        {"138 lowers to 0 and drops the command", 138, 0,
         [](Soldier& s, Thing&) {
             s.Position().Y = 40.f;
             s.m_activeCommand = 2;
         },
         [](Soldier& s, Thing&) {
             EXPECT_EQ(s.Position().Y, 0.f);
             EXPECT_EQ(s.m_activeCommand, -1);
         }},
        {"140 with 1 disables melee", 140, 1, [](Soldier&, Thing&) {},
         [](Soldier& s, Thing&) { EXPECT_FALSE(s.m_meleeEnabled); }},
        {"196 stops advancing", 196, 1, [](Soldier& s, Thing&) { s.m_advanceTimer = 5; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_advanceTimer, -1); }},
        {"196 keeps a timer below the limit", 196, 0,
         [](Soldier& s, Thing&) {
             // With argument 0 the timer is compared with the limit: 5 is below 10, so the advance
             // goes on. The row above passes 1 and the timer is stopped.
             s.m_advanceTimer = 5;
             s.m_advanceLimit = 10;
         },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_advanceTimer, 5); }},
        {"219 sets the awareness level", 219, 2, [](Soldier&, Thing&) {},
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_awarenessLevel, 2); }},
        {"228 sets the jump type", 228, 7, [](Soldier&, Thing&) {}, [](Soldier& s, Thing&) { EXPECT_EQ(s.m_jumpType, 7); }},
        {"230 sets the speed factor", 230, 50, [](Soldier&, Thing&) {},
         [](Soldier& s, Thing&) { EXPECT_FLOAT_EQ(s.m_speedFactor, 0.5f); }},
        {"237 makes itself the target's user", 237, 0, [](Soldier& s, Thing& t) { s.SetTarget(&t); },
         [](Soldier& s, Thing& t) { EXPECT_EQ(t.GetUser(), &s); }},
        {"239 follows no object that is no character", 239, 0, [](Soldier& s, Thing& t) { s.SetTarget(&t); },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_followTarget, nullptr); }},
        {"278 starts jumping down, heights truncated", 278, 0,
         [](Soldier& s, Thing&) {
             // Both fractions lie above one half: truncation gives 12 and 3 where rounding would
             // give 13 and 4.
             s.Position().Y = 12.7f;
             s.SetFloorHeight(3.9f);
         },
         [](Soldier& s, Thing&) {
             EXPECT_TRUE(s.m_jumpingDown);
             EXPECT_EQ(s.m_jumpStartHeight, 12);
             EXPECT_EQ(s.m_jumpStartFloorHeight, 3);
         }},
        {"283 starts a stopped advance", 283, 0, [](Soldier& s, Thing&) { s.m_advanceTimer = -1; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_advanceTimer, 0); }},
        {"283 keeps a running advance", 283, 0, [](Soldier& s, Thing&) { s.m_advanceTimer = 7; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_advanceTimer, 7); }},
        {"289 stops the flinch", 289, 0, [](Soldier& s, Thing&) { s.m_flinchType = 3; },
         [](Soldier& s, Thing&) { EXPECT_EQ(s.m_flinchType, 0); }},
        {"300 targets the alarm and faces it", 300, 0,
         [](Soldier& s, Thing& t) {
             t.SetPosition(V3(100.f, 0.f, 0.f));
             s.m_alarm = &t;
             // Set only so that the check can see it cleared: the alarm takes over as the target
             // and the soldier no longer has anyone to shoot at.
             s.m_shootTarget = &s;
         },
         [](Soldier& s, Thing& t) {
             EXPECT_EQ(s.GetTarget(), &t);
             EXPECT_EQ(s.m_shootTarget, nullptr);
             EXPECT_FLOAT_EQ(s.Rotation().Y, -k_pi / 2.f);
         }},
        {"303 walks toward the detected enemy", 303, 0, [](Soldier& s, Thing&) { s.m_detectedEnemy = &s; },
         [](Soldier& s, Thing&) {
             EXPECT_EQ(s.GetMovementType(), GetConstant(39, 3));
             EXPECT_EQ(s.GetTarget(), &s);
         }},
        {"354 forces running", 354, 2, [](Soldier&, Thing&) {}, [](Soldier& s, Thing&) { EXPECT_TRUE(s.m_forceRun); }},
        {"263 with a metatype outside the file spawns nothing", 263, 9999, [](Soldier&, Thing&) {},
         [](Soldier& s, Thing& t) { EXPECT_EQ(s.GetTarget(), nullptr) << t.GetName(); }},
        {"226 is no character instruction: the object sets its flags", 226, 1 << 3, [](Soldier&, Thing&) {},
         [](Soldier& s, Thing&) { EXPECT_EQ(s.ObjectFlags() & (1u << 3), 1u << 3); }},
        {"125 is no character instruction: the object hides", 125, 0, [](Soldier& s, Thing&) { s.SetVisible(true); },
         [](Soldier& s, Thing&) { EXPECT_FALSE(s.IsVisible()); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new soldier and thing for each row keep what one instruction changed out of the next;
        // only the world and its clock are shared.
        Soldier soldier(*Level);
        Thing thing(*Level, "thing");
        row.before(soldier, thing);
        run(soldier, row.index, row.arg);
        row.after(soldier, thing);
    }
}

TEST_F(ScriptTest, AnIdentifierOfNoInstructionChangesNothing)
{
    Soldier soldier(*Level);
    soldier.m_characterFlags = 5;
    // Neither number is the value of an instruction in the loaded constants, so the soldier finds
    // no match among its own instructions or the object's, and both calls must leave the fields as
    // they were.
    soldier.ProcessScriptInstruction(100000, 3);
    soldier.ProcessScriptInstruction(-7, 3);
    EXPECT_EQ(soldier.m_characterFlags, 5u);
    EXPECT_EQ(soldier.m_health, 100.f);
}

// When the data gives two indices one value, the one earlier in the fixed order runs; the
// character's instructions come before the object's.
TEST_F(ScriptTest, TheEarlierIndexWinsASharedValue)
{
    struct Case
    {
        // Earlier means earlier in the order in which the soldier tests the identifiers, not the
        // smaller number: 227 comes before 225, 354 before 140 and 108 before 105.
        int earlier;
        int later;
        int arg;
        std::function<void(Soldier&)> before;
        std::function<void(Soldier&)> after;
    };
    // Each start state is one from which the two instructions would leave different results. In
    // the first case, adding bit 0 to 0b1 keeps 0b1, while 342 would remove it and leave 0.
    const std::vector<Case> cases = {
        {222, 342, 0b1, [](Soldier& s) { s.m_characterFlags = 0b1; },
         [](Soldier& s) { EXPECT_EQ(s.m_characterFlags, 0b1u); }},
        {227, 225, 80,
         [](Soldier& s) {
             // The argument 80 lies above the maximum of 60, so the expected result also shows
             // that 227 applies no limit.
             s.m_health = 50.f;
             s.m_maxHealth = 60;
         },
         [](Soldier& s) { EXPECT_EQ(s.m_health, 80.f); }},
        {354, 140, 1, [](Soldier& s) { s.m_meleeEnabled = true; },
         [](Soldier& s) {
             EXPECT_TRUE(s.m_forceRun);
             // 140 with argument 1 would switch melee off, so its staying on shows that the second
             // instruction did not run as well.
             EXPECT_TRUE(s.m_meleeEnabled);
         }},
        {108, 105, 0,
         [](Soldier& s) {
             s.m_detectedEnemy = nullptr;
             s.m_heardSound = true;
             s.m_heardSoundPosition = V3(0.f, 0.f, 100.f);
             s.Rotation().Y = 1.f;
         },
         // 108 at 0 without a target keeps the yaw; 105 would face the sound (yaw 0).
         [](Soldier& s) { EXPECT_FLOAT_EQ(s.Rotation().Y, 1.f); }},
        {222, 226, 1 << 3, [](Soldier&) {},
         [](Soldier& s) {
             // Both instructions would set bit 3, but in different fields: 222 in the character's
             // flags, 226 in the object's. The bit must appear in the first and be missing from
             // the second.
             EXPECT_EQ(s.m_characterFlags, 1u << 3);
             EXPECT_EQ(s.ObjectFlags() & (1u << 3), 0u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.earlier << " before " << c.later);
        // This rebuilds the world, so it must come before the soldier is made; the soldier of the
        // previous case has already left its scope by then.
        load({{c.later, c.earlier}});
        Soldier soldier(*Level);
        c.before(soldier);
        soldier.ProcessScriptInstruction(game::instructionId(c.earlier), c.arg);
        c.after(soldier);
    }
}

TEST_F(ScriptTest, SettingHealthAboveItRaisesItWithoutClamp)
{
    Soldier soldier(*Level);
    soldier.m_maxHealth = 100;
    soldier.m_health = 40.f;
    run(soldier, 227, 250);
    EXPECT_EQ(soldier.m_health, 250.f);
    // Health now equals the argument, so there is nothing to raise and a second run must not add
    // to it.
    run(soldier, 227, 250);
    EXPECT_EQ(soldier.m_health, 250.f);
}

TEST_F(ScriptTest, TurningAtZeroWithNothingToFaceOnlyStopsTheTurn)
{
    Soldier soldier(*Level);
    Thing other(*Level, "other");
    soldier.Rotation().Y = 0.4f;
    // A turn already under way, toward an object that 105 did not choose: only its speed may go to
    // 0, while the yaw and the turn target must survive.
    soldier.m_turnSpeed = 0.3f;
    soldier.m_turnTarget = &other;
    run(soldier, 105, 0);
    EXPECT_EQ(soldier.m_turnSpeed, 0.f);
    EXPECT_EQ(soldier.Rotation().Y, 0.4f);
    EXPECT_EQ(soldier.m_turnTarget, &other);

    // A heard sound is faced at once.
    soldier.m_heardSound = true;
    soldier.m_heardSoundPosition = V3(100.f, 0.f, 0.f);
    run(soldier, 105, 0);
    EXPECT_FLOAT_EQ(soldier.Rotation().Y, -k_pi / 2.f);
}

TEST_F(ScriptTest, SteppingAsideAlwaysLeavesTheRunType)
{
    // No floors and no grids: the goal search finds nothing.
    for (const bool grenade : {false, true})
    {
        SCOPED_TRACE(grenade ? "with a grenade" : "without a grenade");
        Soldier soldier(*Level);
        Thing frag(*Level, "frag");
        // Away from the origin, so that a goal left at (0, 0) would be about 707 away and fail
        // both distance checks below.
        soldier.Place(V3(500.f, 0.f, 500.f));
        soldier.SetMovementType(GetConstant(39, 4));
        if (grenade)
            soldier.m_incomingGrenade = &frag;
        run(soldier, 208, 0);
        EXPECT_EQ(soldier.GetMovementType(), GetConstant(39, 2));
        // The goal is beside the soldier: 200 to one side, or within 50 behind a grenade.
        const V3 goal = soldier.m_objectivePosition;
        const float dx = goal.X - 500.f;
        const float dz = goal.Z - 500.f;
        // Measured on the ground plane only. The bound with a grenade is the diagonal of 50 by 20,
        // about 53.9, so the goal may lie slightly more than 50 away.
        const float distance = std::sqrt(dx * dx + dz * dz);
        if (grenade)
            EXPECT_LE(distance, std::sqrt(50.f * 50.f + 20.f * 20.f) + 0.01f);
        else
            EXPECT_NEAR(distance, 200.f, 0.01f);
    }
}

TEST_F(ScriptTest, MovingTowardAReferenceHeadsForItsSpot)
{
    // The soldier at the origin, the reference 1000 (or 300) away along x: the goal is the
    // reference's own position, an enemy's as an ally's, whatever the advance distance.
    struct Case
    {
        const char* what;
        std::uint32_t otherTeam;
        int advanceDistance;
        float at;
    };
    // The advance distance of 400 is tried with the enemy beyond it at 1000 and inside it at 300,
    // then with no distance at all; the goal must be the same spot in relation to the other
    // soldier each time.
    for (const Case& c : {Case{"enemy", 2u, 400, 1000.f}, Case{"enemy within reach", 2u, 400, 300.f},
                          Case{"enemy, no distance", 2u, 0, 1000.f}, Case{"ally", 1u, 400, 1000.f}})
    {
        SCOPED_TRACE(c.what);
        Soldier soldier(*Level);
        Soldier other(*Level);
        soldier.Place(V3(0.f, 0.f, 0.f));
        other.Place(V3(c.at, 0.f, 0.f));
        // Masks 1 and 2 share no bit and make the two enemies; masks 1 and 1 make them allies.
        soldier.m_teamMask = 1u;
        other.m_teamMask = c.otherTeam;
        // The field holds the square, so 400 is stored as 160000.
        soldier.m_advanceDistanceSquared = c.advanceDistance * c.advanceDistance;
        soldier.m_shootTarget = &other;
        run(soldier, 209, 0);
        EXPECT_NEAR(soldier.m_objectivePosition.X, c.at, 0.01f);
        EXPECT_NEAR(soldier.m_objectivePosition.Z, 0.f, 0.01f);
        // The other soldier was declared later and is destroyed first, so the pointer is cleared
        // while he still exists.
        soldier.m_shootTarget = nullptr;
    }
}

TEST_F(ScriptTest, FallingOverTheLedgeWithAWarpOfZeroJumps)
{
    Soldier soldier(*Level);
    soldier.Place(V3(0.f, 0.f, 0.f), 0.3f);
    // The warp time is 0 by the fixture's default, so the soldier must stand on the edge right
    // after the call. The target lies further along +x and lower; only the horizontal direction
    // counts for the yaw, which goes from 0.3 to -pi/2.
    soldier.m_fallEdgePosition = V3(40.f, 0.f, 0.f);
    soldier.m_fallTargetPosition = V3(100.f, -50.f, 0.f);
    run(soldier, 106, 0);
    EXPECT_EQ(soldier.GetPosition(), V3(40.f, 0.f, 0.f));
    EXPECT_FLOAT_EQ(soldier.GetRotation().Y, -k_pi / 2.f);
}

TEST_F(ScriptTest, TheSideArmWithANameTooLongForItsAnimationPlaysNone)
{
    Soldier soldier(*Level);
    SideArm pistol(*Level, "pistol");
    // With 400 characters no animation name can be built from it. The arm must still be shown,
    // just without an animation, whose id then stays -1.
    pistol.SetBaseAnim(std::string(400, 'a'));
    // Hidden first, so that its being visible later can only come from 122; 188 then hides it
    // again.
    pistol.SetVisible(false);
    soldier.m_sideArm = &pistol;
    run(soldier, 122, 0);
    EXPECT_TRUE(pistol.IsVisible());
    EXPECT_EQ(pistol.GetStateAnimId(), -1);
    run(soldier, 188, 0);
    EXPECT_FALSE(pistol.IsVisible());
}

} // namespace
} // namespace test
} // namespace tarn

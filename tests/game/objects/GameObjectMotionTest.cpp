// The object's frame update without a scene: timed warps, blending toward the network state,
// sliding along tile borders; and its effects: the six-byte network record, area damage,
// flashes, sounds, the look-ahead test and the screen rectangle of projected corners.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/korinMath.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/objects/CoverZone.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/LevelStats.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::aabbox3d;
using korin::core::vector2d;
using korin::core::vector3d;

namespace {

constexpr float k_pi = korin::core::PI;
constexpr float k_deg = k_pi / 180.f;
// Arms pitch bounds of the record, degrees.
constexpr int k_pitchLow = -60;
constexpr int k_pitchHigh = 70;
// AnEnemysFlashSparesItsOwnTeam has this value in its expected distance as a height: sqrt(100 *
// 100 + 10 * 10). Changing it here without changing the 10 written out there breaks that test.
constexpr int k_flashRaise = 10;

// Builds the constants as a byte string for LoadConstants. The shared game constants are written
// first, then the values these tests rely on, then whatever `more` adds, so a derived fixture can
// extend the set without repeating it. `stepHearing` is a parameter because the step sound test
// needs several values of it.
std::string motionConstants(int stepHearing, const std::function<void(ConstantsWriter&)>& more = {})
{
    ConstantsWriter constants;
    tarn::test::game::gameConstants(
        [&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 43, k_pitchLow);
    constants.set(6, 36, k_pitchHigh);
    constants.set(6, 37, stepHearing);
    constants.set(24, 6, k_flashRaise);
    constants.set(24, 8, 4000);
    constants.set(24, 9, 3000);
    // Each of these four constants holds the single bit numbered by its own index: index 2 holds
    // 4, index 5 holds 32.
    constants.set(31, 2, 1 << 2);
    constants.set(31, 3, 1 << 3);
    constants.set(31, 4, 1 << 4);
    constants.set(31, 5, 1 << 5);
    if (more)
        more(constants);
    return constants.finish();
}

// An object whose motion, record and hand-overs the tests set and watch.
class Mover : public GameObject
{
public:
    Mover(World& world, int classId = ClassGameObject) : GameObject(classId, nullptr, world) {}
    // Replaces the whole flag word rather than adding to it, and keeps the initial flags equal to
    // the current ones. A test that needs several flags has to pass them together in one call.
    void SetFlagBits(std::uint32_t flags) { m_flags = m_initialFlags = flags; }
    // Sets the previous position along with the current one, so placing an object does not look
    // like a movement from where it stood before.
    void Place(const vector3d<float>& p) { m_position = m_previousPosition = p; }
    void Turn(float yaw) { m_rotation.Y = yaw; }
    void SetFloor(int kind, int index)
    {
        // Starts from a fresh result so nothing of an earlier floor remains. Of the kinds the
        // tests pass, k_hitFloor alone gets a distance of zero or more; a room or no hit keeps -1.
        m_floor = PhysicalMap::CollisionResult();
        m_floor.type = kind;
        m_floor.index = index;
        m_floor.distance = kind == PhysicalMap::k_hitFloor ? 10.f : -1.f;
    }
    void SetThrower(GameObject* thrower) { m_thrower = thrower; }
    GameObject* GetThrower() const override { return m_thrower; }
    // Refuses every step that crosses a z tile border of `tile`.
    int RefuseZCrossing = 0;
    std::vector<vector3d<float>> Tried;
    bool MoveFromAnimationMotion(const vector3d<float>& step, int dt) override
    {
        // Recorded before the refusal below, so Tried holds refused steps as well as accepted
        // ones. The slide test reads the first attempt and the shortened retry from it.
        Tried.push_back(step);
        if (RefuseZCrossing > 0)
        {
            // The tile of a z is its quotient by the tile size, cut to a whole number. With tiles
            // of 100, going from 95 to 105 changes the quotient from 0 to 1 and is refused, while
            // 95 to 98 stays at 0 and goes on to the real movement. A change in x is not looked
            // at, so a refusal here means a z border and nothing else.
            const float t = static_cast<float>(RefuseZCrossing);
            const float z = m_position.Z, e = z + step.Z;
            if (std::trunc(z / t) != std::trunc(e / t))
                return false;
        }
        return GameObject::MoveFromAnimationMotion(step, dt);
    }
    using GameObject::MoveFromAnimationMotion;
    using GameObject::TryMotionStep;

    struct Hand
    {
        GameObject* who;
        int amount;
    };
    std::vector<Hand> Damaged, Flashed;

protected:
    bool HandDamage(GameObject& character, int amount) override
    {
        // The damage ends here: the base method is not called, so the character is left unharmed
        // and the test sees the exact amount that the range calculation handed over.
        Damaged.push_back({&character, amount});
        return false;
    }
    void HandFlash(GameObject& character, int duration) override
    {
        // Unlike the damage above, the flash is passed on after it is noted, because the flash
        // test also checks the blindness counter that the character ends up with.
        Flashed.push_back({&character, duration});
        GameObject::HandFlash(character, duration);
    }

private:
    GameObject* m_thrower = nullptr;
};

// A human soldier of a side, with arms whose pitch the tests set.
class Soldier : public Character
{
public:
    // Builds a character that can be flashed, with a box 20 wide, 60 high and 20 deep around its
    // position. Half of that height, 30, is what the area damage test's numbers build on. `main`
    // sets the main character flag on the soldier itself; it does not make the world return it
    // from GetMainCharacter, which needs MotionWorld::Main.
    Soldier(World& world, std::uint32_t team, bool main = false) : Character(ClassCharacter, nullptr, world)
    {
        m_teamMask = team;
        m_canBeFlashed = true;
        if (main)
            m_characterFlags = static_cast<std::uint32_t>(MainCharacterFlag);
        m_flags = m_initialFlags = static_cast<std::uint32_t>(objectFlag(23));
        m_localBox.Set(vector3d<float>(-10, -30, -10), vector3d<float>(10, 30, 10));
    }
    bool IsHuman() const override { return true; }
    // Inside this class the name Arms is the pointer member below, not the class of that name that
    // follows. The soldier does not own the arms; a test that sets the pointer keeps both objects
    // alive side by side.
    FPArms* GetFPArms() const override { return Arms; }
    int GetActiveCommand() const override { return Command; }
    void Place(const vector3d<float>& p) { m_position = p; }
    // Overwrites flag 23 from the constructor too. A soldier turned into a network-driven copy by
    // this call has flag 18 and no other.
    void SetFlagBits(std::uint32_t flags) { m_flags = m_initialFlags = flags; }
    void SetFloor(float y)
    {
        m_floor = PhysicalMap::CollisionResult();
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.position = vector3d<float>(0, y, 0);
        m_floor.distance = 10.f;
    }
    using GameObject::KeepsPreviousFloor;
    using GameObject::MoveFromAnimationMotion;
    using GameObject::TryMotionStep;
    FPArms* Arms = nullptr;
    int Command = -1;
};

// First-person arms whose pitch, kill cam time and camera focus are set directly, so the tests
// need no animation or camera to reach those states. The owner is optional, since arms without one
// are a case of their own in the floor test.
class Arms : public FPArms
{
public:
    explicit Arms(World& world, GameObject* owner = nullptr) : FPArms(ClassFPArms, owner, world) {}
    void Pitch(float radians) { m_rotation.X = radians; }
    void KillCam(int ms) { m_killCamTimeLeft = ms; }
    void Place(const vector3d<float>& p) { m_position = p; }
    bool HasCameraFocus() const override { return Focus; }
    using GameObject::KeepsPreviousFloor;
    bool Focus = false;
};

// A world in which the tests decide who is present, who the main character is and whether a line
// of sight is free. It holds plain pointers and owns none of the characters, so a test fills Crowd
// and Main with objects from its own scope.
class MotionWorld : public ModelWorld
{
public:
    Character* const* GetAllCharacters(int& count) const override
    {
        count = static_cast<int>(Crowd.size());
        return Crowd.empty() ? nullptr : Crowd.data();
    }
    PhysicalMap::CollisionResult CollideRay(GameObject*, const vector3d<float>&, const vector3d<float>&,
                                            const IterationCondition*) override
    {
        // The ray's ends are ignored: one switch decides for all rays at once. A result left as
        // constructed means nothing was hit, and a distance of 1 is enough to count as an
        // obstacle.
        PhysicalMap::CollisionResult result;
        if (Blocked)
            result.distance = 1.f;
        return result;
    }
    Character* GetMainCharacter() const override { return Main; }
    std::vector<Character*> Crowd;
    Character* Main = nullptr;
    bool Blocked = false;
};

// Stands in for the sound manager and notes each play and stop instead of making a sound. The
// position is kept only as present or absent, since the pointer may not outlive the call. PlayEx
// returns 1 so the caller sees a sound that started.
class RecordingSounds : public SoundManager
{
public:
    struct Play
    {
        int id;
        bool positioned;
        bool loop;
        float gain;
        bool far;
    };
    int PlayEx(int id, const vector3d<float>* pos, bool loop, float gain, float, int, bool far, void*, int) override
    {
        Plays.push_back({id, pos != nullptr, loop, gain, far});
        return 1;
    }
    void Stop(int id, int) override { Stopped.push_back(id); }
    std::vector<Play> Plays;
    std::vector<int> Stopped;
};

class ObjectMotionTest : public ::testing::Test
{
protected:
    void SetUp() override { load(5); }
    void TearDown() override
    {
        // A test's sound recorder is a local object and is already destroyed when this runs.
        // Clearing the pointer first keeps the world's teardown, and the next test, from reaching
        // it, also when a failed ASSERT left the test early.
        SoundManager::s_instance = nullptr;
        Level.reset();
        FreeConstants();
    }
    // Rebuilds constants and world together. The old world goes before the constants it was made
    // under are freed, and the new world is made after the new constants are loaded. Objects built
    // on the old world must be gone before this is called again, because they hold a reference to
    // it.
    void load(int stepHearing)
    {
        Level.reset();
        FreeConstants();
        const std::string constants = motionConstants(stepHearing);
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<MotionWorld>();
    }
    // A network-driven object with its own record.
    std::unique_ptr<Mover> remote(float blend)
    {
        auto object = std::make_unique<Mover>(*Level);
        // Flag 18 makes the object network-driven, and the record created below is the other half:
        // without either of them a received state is ignored. `blend` is the share of the
        // remaining way covered per update, with 1 meaning that a received position is taken at
        // once.
        object->SetFlagBits(static_cast<std::uint32_t>(objectFlag(18)));
        int size = 0;
        object->MP_CreateSyncState(size);
        object->SetSyncBlend(blend);
        return object;
    }
    static SyncStateGameObject recordAt(int x, int z)
    {
        SyncStateGameObject record;
        // Going through an unsigned 16-bit value keeps the two's complement pattern, low byte
        // first. For x = -999 that is 0xFC19, stored as 0x19 and then 0xFC.
        const auto ux = static_cast<std::uint16_t>(x), uz = static_cast<std::uint16_t>(z);
        record.bytes[0] = ux & 0xFF;
        record.bytes[1] = ux >> 8;
        record.bytes[2] = uz & 0xFF;
        record.bytes[3] = uz >> 8;
        return record;
    }
    std::unique_ptr<MotionWorld> Level;
};

} // namespace

// ---- warps

TEST_F(ObjectMotionTest, AWarpTurnsTheShortWayAndEndsExactlyOnItsGoal)
{
    Mover object(*Level);
    // From 170 to -170 degrees the short way is 20 degrees up through 180, not 340 down. After 250
    // of 1000 ms a quarter is done: 170 + 5 = 175, and the position is a quarter of (100, 0, -40).
    // After 750 ms the yaw is 185, compared as an angle difference because it may be stored as
    // -175.
    object.Turn(170 * k_deg);
    object.StartWarp(vector3d<float>(100, 0, -40), vector3d<float>(0, -170 * k_deg, 0), 1000);
    object.UpdateWarpTo(250);
    EXPECT_NEAR(object.GetRotation().Y, 175 * k_deg, 1e-4f);
    EXPECT_NEAR(object.GetPosition().X, 25.f, 1e-4f);
    EXPECT_NEAR(object.GetPosition().Z, -10.f, 1e-4f);
    object.Update(500);
    EXPECT_NEAR(GetAngleDeltaRad(object.GetRotation().Y, 185 * k_deg), 0.f, 1e-4f);
    object.Update(250);
    // Compared exactly, not within a tolerance: the last step takes over the goal's own values, so
    // no rounding from the interpolation remains. An elapsed time of -1 then marks that no warp is
    // running. Update advances the warp just as the direct UpdateWarpTo call does.
    EXPECT_EQ(object.GetRotation().Y, -170 * k_deg);
    EXPECT_EQ(object.GetPosition(), vector3d<float>(100, 0, -40));
    EXPECT_EQ(object.GetWarpElapsed(), -1);
}

TEST_F(ObjectMotionTest, AWarpWithoutLengthJumps)
{
    // Zero and negative lengths take the same path: the goal is set inside StartWarp, with no
    // update needed, and no warp is left running. This also keeps a duration of 0 from being used
    // as a divisor.
    for (const int duration : {0, -20})
    {
        Mover object(*Level);
        object.StartWarp(vector3d<float>(7, 8, 9), vector3d<float>(0, 1, 0), duration);
        EXPECT_EQ(object.GetPosition(), vector3d<float>(7, 8, 9)) << duration;
        EXPECT_EQ(object.GetRotation().Y, 1.f) << duration;
        EXPECT_EQ(object.GetWarpElapsed(), -1) << duration;
    }
}

// ---- network blending and the record

TEST_F(ObjectMotionTest, ABlendingRemoteObjectMovesPartWayEachUpdate)
{
    auto object = remote(0.5f);
    // Receiving a state 100 away only sets the goal, so x is still 0. Each update then covers half
    // of what is left: 0 to 50, then 50 to 75. State bit 9 ends this, and the object stays at 75
    // though the goal is still 100.
    object->MP_SyncStateFrom(recordAt(100, 0));
    EXPECT_EQ(object->GetPosition().X, 0.f);
    object->Update(33);
    EXPECT_FLOAT_EQ(object->GetPosition().X, 50.f);
    object->Update(33);
    EXPECT_FLOAT_EQ(object->GetPosition().X, 75.f);
    // Locally driven, it stops blending.
    object->SetStateBits(stateBit(9));
    object->Update(33);
    EXPECT_FLOAT_EQ(object->GetPosition().X, 75.f);
}

TEST_F(ObjectMotionTest, AReceivedPositionFarOffIsTakenAtOnce)
{
    const struct
    {
        int x;
        float blend;
        float expected;
    } cases[] = {{999, 0.5f, 0.f}, {1001, 0.5f, 1001.f}, {999, 1.f, 999.f}, {-999, 0.25f, 0.f}};
    for (const auto& c : cases)
    {
        auto object = remote(c.blend);
        object->MP_SyncStateFrom(recordAt(c.x, 0));
        EXPECT_EQ(object->GetPosition().X, c.expected) << c.x << " blend " << c.blend;
    }
    // An object that is not network-driven, or has no record, ignores it.
    Mover plain(*Level);
    plain.MP_SyncStateFrom(recordAt(2000, 2000));
    EXPECT_EQ(plain.GetPosition(), vector3d<float>());
}

TEST_F(ObjectMotionTest, TheRecordCarriesPositionYawAndFloor)
{
    const struct
    {
        float x, z, yaw;
        int floorKind, floorIndex;
        std::int16_t x16, z16;
        std::int8_t yaw8;
        int floorRead;
        // Positions are cut toward zero and kept to 16 bits: -12.7 becomes -12, and 40000 wraps to
        // 40000 - 65536 = -25536. Yaw is one signed byte, 255 steps to a turn, read back at the
        // middle of its step: 127 gives 127.5 * 2 pi / 255 = pi, and 0 gives half a step instead
        // of 0. A yaw of -pi is written like +pi, as 127.
        float yawRead;
    } cases[] = {
        {0, 0, k_pi, PhysicalMap::k_hitFloor, 3, 0, 0, 127, 3, k_pi},
        {0, 0, -k_pi + 1e-3f, PhysicalMap::k_hitNone, 0, 0, 0, -127, -1, -k_pi + 2 * k_pi / 255},
        {40000.f, -12.7f, 0, PhysicalMap::k_hitRoom, 2, -25536, -12, 0, -1, 0.5f * 2 * k_pi / 255},
        {-1.9f, 32767.f, -k_pi, PhysicalMap::k_hitFloor, 7, -1, 32767, 127, 7, k_pi},
        // A floor the nibble cannot hold is unknown, never another floor.
        {5, 5, 0, PhysicalMap::k_hitFloor, 9, 5, 5, 0, -1, 0.5f * 2 * k_pi / 255},
    };
    for (const auto& c : cases)
    {
        // The sender has a record but not flag 18, which is enough to let it write without state
        // bit 9. Its height of 55 is given on purpose: the record has no room for y, so the
        // receiver's y stays 0.
        Mover sender(*Level);
        int size = 0;
        sender.MP_CreateSyncState(size);
        EXPECT_EQ(size, 6);
        sender.Place(vector3d<float>(c.x, 55, c.z));
        sender.Turn(c.yaw);
        sender.SetFloor(c.floorKind, c.floorIndex);
        SyncStateGameObject record;
        // The last byte is shared: the floor index is in the high nibble and the arms pitch in the
        // low one. Starting the low nibble at 5 shows that writing the floor leaves its neighbour
        // alone. A signed nibble reaches 7 at most, which is why index 9 reads back as -1.
        record.bytes[5] = 0x05;
        sender.MP_SyncStateTo(record);
        const auto* b = record.bytes;
        EXPECT_EQ(static_cast<std::int16_t>(b[0] | b[1] << 8), c.x16) << c.x;
        EXPECT_EQ(static_cast<std::int16_t>(b[2] | b[3] << 8), c.z16) << c.z;
        EXPECT_EQ(static_cast<std::int8_t>(b[4]), c.yaw8) << c.yaw;
        EXPECT_EQ(GameObject::GetSyncFloorIndex(record), c.floorRead) << c.floorIndex;
        // No arms: the pitch nibble is left as it was.
        EXPECT_EQ(GameObject::GetSyncArmsPitch(record), 5);

        auto receiver = remote(1.f);
        receiver->MP_SyncStateFrom(record);
        EXPECT_EQ(receiver->GetPosition().X, static_cast<float>(c.x16));
        EXPECT_EQ(receiver->GetPosition().Y, 0.f);
        EXPECT_NEAR(receiver->GetRotation().Y, c.yawRead, 1e-5f) << c.yaw;
    }
}

TEST_F(ObjectMotionTest, OnlyALocallyDrivenObjectWritesItsRecord)
{
    SyncStateGameObject untouched;
    // A marker that the position written later cannot produce, since x = 10 gives a low byte of
    // 10. If the first byte is still 0xAB, nothing was written.
    untouched.bytes[0] = 0xAB;
    // Network-driven without state 9: nothing written.
    auto object = remote(1.f);
    object->Place(vector3d<float>(10, 0, 10));
    SyncStateGameObject record = untouched;
    object->MP_SyncStateTo(record);
    EXPECT_EQ(record.bytes[0], 0xAB);
    object->SetStateBits(stateBit(9));
    object->MP_SyncStateTo(record);
    EXPECT_EQ(record.bytes[0], 10);
    // Without a record of its own and without state 9: nothing either.
    Mover plain(*Level);
    record = untouched;
    plain.MP_SyncStateTo(record);
    EXPECT_EQ(record.bytes[0], 0xAB);
}

TEST_F(ObjectMotionTest, TheArmsPitchFillsTheLowNibbleBetweenItsBounds)
{
    Soldier player(*Level, SidePlayer, true);
    Arms arms(*Level);
    player.Arms = &arms;
    int size = 0;
    player.MP_CreateSyncState(size);
    const struct
    {
        float degrees;
        int expected;
    } cases[] = {{k_pitchLow, -8}, {k_pitchHigh, 7}, {-90, -8}, {89, 7}, {5, 0}};
    for (const auto& c : cases)
    {
        arms.Pitch(c.degrees * k_deg);
        SyncStateGameObject record;
        player.MP_SyncStateTo(record);
        EXPECT_EQ(GameObject::GetSyncArmsPitch(record), c.expected) << c.degrees;
    }
}

// ---- root motion's slide along tile borders

TEST_F(ObjectMotionTest, ABlockedStepCrossingOnlyAZBorderStopsTwoUnitsShort)
{
    PathFindingGrid grid(nullptr, 100, Level.get());
    PathFindingGrid* grids[] = {&grid};
    PathFinding paths(1, grids, 40, Level.get());
    Level->Paths = &paths;
    const int tile = paths.GetTileSize();
    ASSERT_EQ(tile, 100);
    Mover object(*Level);
    object.RefuseZCrossing = tile;
    // z is 95 and the step asks for 10, which would end at 105 beyond the border at 100. The first
    // try is refused; the second shortens z to 100 - 2 - 95 = 3 and keeps x whole. x moves once,
    // from 1 to 1.5, because the refused try moved nothing. The motion still counts as blocked
    // although the object advanced.
    object.Place(vector3d<float>(1, 0, static_cast<float>(tile) - 5));
    object.TryMotionStep(vector3d<float>(0.5f, 0, 10), 33);
    EXPECT_TRUE(object.IsMotionBlocked());
    ASSERT_EQ(object.Tried.size(), 2u);
    EXPECT_FLOAT_EQ(object.Tried[1].Z, 3.f);
    EXPECT_FLOAT_EQ(object.GetPosition().Z, static_cast<float>(tile) - 2);
    EXPECT_FLOAT_EQ(object.GetPosition().X, 1.5f);
    // The search object is local to the test, while the world lives on until TearDown. The pointer
    // is cleared so that the world is not left holding a destroyed search.
    Level->Paths = nullptr;
}

// The player's steps on a grid of 100-unit tiles whose column x 300 to 400 and row z 300 to 400
// are closed. A step that stays inside its tile passes, up to the border; one that crosses into
// a closed tile is cut back to 2 short of the border it crosses, keeping the rest of the step:
// along a wall at a slant he slides.
TEST_F(ObjectMotionTest, ThePlayersStepComesUpToAClosedBorderAndSlidesAlongIt)
{
    Finder paths(oneGrid(PathGridRecord::fromMap({"...#.", "...#.", "...#.", "#####", "...#."}, 100, 50, 50)));
    Level->Paths = paths.Search.get();
    const struct
    {
        const char* what;
        vector3d<float> from, step, to;
        bool blocked;
    } rows[] = {
        {"inside its tile, up to the border", {290, 0, 250}, {9.5f, 0, 0}, {299.5f, 0, 250}, false},
        {"over a closed border, stopped 2 short", {290, 0, 250}, {20, 0, 0}, {298, 0, 250}, true},
        {"over a closed z border only: the tile-edge slide", {150, 0, 290}, {5, 0, 20}, {155, 0, 298}, true},
        {"at a slant into a wall, along it", {290, 0, 150}, {20, 0, 15}, {298, 0, 165}, true},
        {"into a closed corner, stopped short of both", {290, 0, 290}, {20, 0, 20}, {298, 0, 298}, true},
        {"away from the wall", {298, 0, 250}, {-20, 0, 5}, {278, 0, 255}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new player for each row, so neither a position nor a blocked mark from the row before
        // can carry over. The main flag makes him the player, and the floor is given by hand
        // because this world has no shapes to find one on.
        Soldier player(*Level, SidePlayer, true);
        player.SetFloor(0.f);
        player.Place(row.from);
        player.TryMotionStep(row.step, 33);
        EXPECT_NEAR(player.GetPosition().X, row.to.X, 1e-3f);
        EXPECT_NEAR(player.GetPosition().Z, row.to.Z, 1e-3f);
        EXPECT_EQ(player.IsMotionBlocked(), row.blocked);
    }
    Level->Paths = nullptr;
}

// ---- floors kept and left

TEST_F(ObjectMotionTest, ACutSceneOrAJumpDownTakesACharacterAndItsArmsOffTheirFloor)
{
    const int armsJump = GetConstant(34, 4);
    const struct
    {
        bool cutscene, jumping;
        int jumpType, killCam;
        bool characterKeeps, armsKeep;
    } cases[] = {
        {false, false, -1, 0, true, true},
        {true, false, -1, 0, false, false},
        // The arms leave their floor only for the jump they follow themselves.
        {false, true, armsJump, 0, false, false},
        {false, true, armsJump + 1, 0, false, true},
        // While the kill cam shows the victim, the arms stay where they are.
        {true, true, armsJump, 500, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "cut scene " << c.cutscene << " jumping " << c.jumping << " kind "
                                          << c.jumpType << " kill cam " << c.killCam);
        Soldier player(*Level, SidePlayer, true);
        Arms arms(*Level, &player);
        player.m_inCutscene = c.cutscene;
        player.m_jumpingDown = c.jumping;
        player.m_jumpType = c.jumpType;
        arms.KillCam(c.killCam);
        EXPECT_EQ(player.KeepsPreviousFloor(), c.characterKeeps);
        EXPECT_EQ(arms.KeepsPreviousFloor(), c.armsKeep);
    }
    // Arms without an owner, and plain objects, keep theirs.
    Arms alone(*Level);
    EXPECT_TRUE(alone.KeepsPreviousFloor());
}

TEST_F(ObjectMotionTest, ARemotePlayerJumpingDownKeepsTheFloorItLeft)
{
    for (const bool jumping : {false, true})
    {
        SCOPED_TRACE(jumping ? "jumping down" : "standing");
        Soldier copy(*Level, SideEnemy);
        copy.SetFlagBits(static_cast<std::uint32_t>(objectFlag(18)));
        int size = 0;
        copy.MP_CreateSyncState(size);
        copy.m_jumpingDown = jumping;
        copy.SetFloor(120.f);
        // Nothing lies under it in this world: a fresh look finds no floor.
        copy.UpdateFloor(false);
        EXPECT_EQ(copy.GetFloor().IsHit(), jumping);
    }
}

// ---- the arms leaving cover

TEST_F(ObjectMotionTest, TheArmsLeaveCoverSquareToTheZone)
{
    const struct
    {
        vector3d<float> step;
        float yaw;
        vector3d<float> expected;
    } cases[] = {
        {{3, 1, 10}, 0.f, {0, 1, 10}},
        {{10, 0, 3}, 0.f, {10, 0, 0}},
        // A quarter turn: forward becomes sideways.
        {{0, 0, 10}, k_pi / 2, {-10, 0, 0}},
        {{0, -2, 10}, -k_pi / 2, {10, -2, 0}},
    };
    for (const auto& c : cases)
    {
        const vector3d<float> got = GameObject::CoverExitStep(c.step, c.yaw);
        EXPECT_NEAR(got.X, c.expected.X, 1e-4f) << c.yaw;
        EXPECT_NEAR(got.Y, c.expected.Y, 1e-4f) << c.yaw;
        EXPECT_NEAR(got.Z, c.expected.Z, 1e-4f) << c.yaw;
    }

    Soldier player(*Level, SidePlayer, true);
    Arms arms(*Level, &player);
    player.m_coverExitYawDifference = k_pi / 2;
    // The command is what switches the arms to the squared cover step. With a quarter turn the
    // step of 10 along z goes to -x: 100 becomes 90 and z stays. The second call starts from there
    // and moves z from 100 to 110.
    player.Command = GetConstant(8, 1);
    arms.Place(vector3d<float>(100, 50, 100));
    EXPECT_TRUE(arms.MoveFromAnimationMotion(vector3d<float>(0, 0, 10), 33));
    EXPECT_NEAR(arms.GetPosition().X, 90.f, 1e-4f);
    EXPECT_NEAR(arms.GetPosition().Z, 100.f, 1e-4f);
    // Under any other command the arms move by the step as it is.
    player.Command = GetConstant(8, 2);
    EXPECT_TRUE(arms.MoveFromAnimationMotion(vector3d<float>(0, 0, 10), 33));
    EXPECT_NEAR(arms.GetPosition().X, 90.f, 1e-4f);
    EXPECT_NEAR(arms.GetPosition().Z, 110.f, 1e-4f);
}

// ---- the player pushed out of cover

namespace cover
{
constexpr int FacingDegrees = 30;
constexpr int ProbeAhead = 60;
constexpr int StepHeight = 40;
// The view's pitch limits crouched behind cover, degrees.
constexpr int LookDown = -5;
constexpr int LookUp = 10;
} // namespace cover

// A square cover zone of the player's side, 200 on a side.
class Cover : public CoverZone
{
public:
    Cover(World& world, const vector3d<float>& at, float yaw, int kind) : CoverZone(ClassCoverZone, nullptr, world)
    {
        m_position = at;
        m_rotation.Y = yaw;
        m_scale = vector3d<float>(2, 1, 2);
        m_side = SidePlayer;
        m_coverKind = kind;
    }
    void StandOn(const PhysicalMap::CollisionResult& floor) { m_floor = floor; }
};

class CoverPushTest : public ObjectMotionTest
{
protected:
    // Replaces the base SetUp instead of calling it, since the cover constants have to be part of
    // the set before it is loaded. The order is that of load(): world away, constants freed,
    // constants loaded, world made. The inherited TearDown releases both.
    void SetUp() override
    {
        Level.reset();
        FreeConstants();
        const std::string constants = motionConstants(5,
                                                      [](ConstantsWriter& c)
                                                      {
                                                          c.set(6, 10, cover::FacingDegrees);
                                                          c.set(6, 11, cover::ProbeAhead);
                                                          c.set(6, 50, cover::StepHeight);
                                                          c.set(6, 8, cover::LookDown);
                                                          c.set(6, 7, cover::LookUp);
                                                      });
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<MotionWorld>();
    }
};

// The player stands in a cover zone behind a low wall (tiles with a floor that nobody may walk
// on) and pushes the stick ahead and a little aside, into the wall. The first frame's step is
// refused and slides up to the wall; on the next, the slide along it is refused too, and the
// player's cover move state says whether it may climb over the cover (1) or only presses
// against it (3). The HUD then reads that state: crouched behind cover the view may look only a
// little up, and a push over the cover that the stick no longer holds is let go.
TEST_F(CoverPushTest, ThePlayerPressedAgainstItsCoverPushesOutOfIt)
{
    PathGridRecord ground = PathGridRecord::fromMap({".....", ".....", ".....", ".....", "....."}, 100, 50, 50);
    const struct
    {
        const char* what;
        float yaw;
        int kind;
        int state;
        bool letGo;
    } rows[] = {
        {"facing +z over a cover the player may leave forward", 0.f, CoverExitForward, 1, true},
        {"facing -x the same", k_pi / 2, CoverExitForward, 1, true},
        {"a plain cover only", 0.f, CoverPlain, 3, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The wall: row 3 (z 300 to 400) ahead of a zone facing +z, column 1 (x 100 to 200)
        // ahead of one facing -x.
        PathGridRecord grid = ground;
        for (int i = 0; i < 5; ++i)
        {
            PathTileFields wall;
            // The tile keeps its floor and is closed to walking, which makes it an obstacle to the
            // step without making it a hole.
            wall.obstruction = 1;
            if (row.yaw == 0.f)
                grid.set(i, 3, wall);
            else
                grid.set(1, i, wall);
        }
        Finder paths(oneGrid(grid), cover::StepHeight);
        Level->Paths = paths.Search.get();

        Soldier player(*Level, SidePlayer, true);
        Arms arms(*Level, &player);
        arms.Focus = true;
        player.Arms = &arms;
        player.SetFloor(0.f);
        player.SetRotation(vector3d<float>(0, row.yaw, 0));
        Level->Main = &player;
        Cover zone(*Level, vector3d<float>(250, 0, 250), row.yaw, row.kind);
        zone.Initialize();
        zone.StandOn(player.GetFloor());
        // 35 short of the wall.
        player.Place(row.yaw == 0.f ? vector3d<float>(250, 0, 265) : vector3d<float>(235, 0, 250));
        zone.Update(33);
        // These are preconditions rather than the subject of the test: unless the zone's update
        // has taken the player in and he faces the right way, the cover state checked later would
        // mean nothing.
        ASSERT_TRUE(player.IsInCoverSpot());
        ASSERT_EQ(player.GetCoverZone(), &zone);
        ASSERT_TRUE(player.IsFacingCoverZone());

        // Steps of 50 ahead and 10 aside: the player's frame moves it (the object's update
        // takes the last frame's motion as its velocity), then its root motion. This world has
        // no floor shapes of its own: the floor under the player is given again.
        player.Move(vector3d<float>(0.2f, 0, 1));
        // Movement is speed times time, so the frame length is worked out backward to give a step
        // of about 50 whatever the soldier's speed is. Frame 0 starts 35 short of the wall, would
        // end 15 inside it and stops 2 short. Frame 1 starts there, and no useful slide remains.
        const int dt = static_cast<int>(std::lround(50.f / player.GetMovementSpeed()));
        for (int frame = 0; frame < 2; ++frame)
        {
            // Named through GameObject so that the base frame runs without the character's own
            // update. The order matters: this call turns the requested move into velocity, and the
            // motion step after it uses that velocity.
            player.GameObject::Update(dt);
            player.SetFloor(0.f);
            player.MoveFromAnimationMotion(dt);
            EXPECT_TRUE(player.IsMotionBlocked()) << frame;
        }
        EXPECT_EQ(player.m_coverState, row.state);

        Hud hud;
        hud.AttachCharacter(&player);
        player.Crouch();
        ASSERT_TRUE(player.IsCrouched());
        hud.m_cameraGain = 1.f;
        hud.m_rotation = player.GetRotation();
        hud.m_cameraInputY = -1.f;
        hud.UpdateCameraMovement(33, false);
        // Looking up is stopped at the crouched limit of 10 degrees, and the result lands in the
        // arms, not in the HUD. The pitch is compared with the limit itself, so the input has to
        // be large enough to reach it within one 33 ms update.
        EXPECT_NEAR(arms.m_pitch, cover::LookUp * k_deg, 1e-5f);
        // The stick at rest.
        hud.UpdateMovementControls(33);
        // With the stick at rest, state 1 falls back to 0, while state 3, merely pressing against
        // the cover, is left as it is.
        EXPECT_EQ(player.m_coverState, row.letGo ? 0 : row.state);
        Level->Main = nullptr;
        Level->Paths = nullptr;
    }
}

// ---- area damage

TEST_F(ObjectMotionTest, AreaDamageFallsWithDistanceAndNeverRoundsToNothing)
{
    // The box is 60 high, and the reach is half of that, 30, plus the range. Damage falls off
    // linearly: at 15 it is 100 * (1 - 15 / 30) = 50, and with a range of 10 at 35 it is 100 * (1
    // - 35 / 40) = 12.5, cut to 12. At 29 a damage of 1 would be cut to 0 and is raised to 1. A
    // range of -30 makes the reach 0 and must give 0 without dividing by it.
    const aabbox3d<float> tall(vector3d<float>(-10, 0, -10), vector3d<float>(10, 60, 10));
    const struct
    {
        float distance;
        int damage, range, expected;
    } cases[] = {
        {15, 100, 0, 50}, {0, 100, 0, 100}, {29, 1, 0, 1}, {30, 100, 0, 0},
        {35, 100, 10, 12}, {15, -100, 0, 0}, {0, 100, -30, 0}, {0, 100, -40, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameObject::AreaDamageAmount(tall, vector3d<float>(c.distance, 0, 0), vector3d<float>(), c.damage,
                                               c.range),
                  c.expected)
            << c.distance << " " << c.damage << " " << c.range;
}

TEST_F(ObjectMotionTest, AreaDamageIsHandedToTheCharactersInReach)
{
    Soldier near(*Level, SideEnemy), far(*Level, SideEnemy), gone(*Level, SideEnemy);
    near.Place(vector3d<float>(15, 0, 0));
    far.Place(vector3d<float>(200, 0, 0));
    // State bit 8 takes a character out of the count whatever its distance. Of the other two, 15
    // is inside the reach of 30 and halves 80 to 40, while 200 is far outside it.
    gone.SetStateBits(stateBit(8));
    Level->Crowd = {&near, &far, &gone};
    Mover bomb(*Level);
    bomb.DamageCharactersInRange(80, 0);
    ASSERT_EQ(bomb.Damaged.size(), 1u);
    EXPECT_EQ(bomb.Damaged[0].who, &near);
    EXPECT_EQ(bomb.Damaged[0].amount, 40);
    // A network-driven object deals none.
    auto copy = remote(1.f);
    copy->DamageCharactersInRange(80, 0);
    EXPECT_TRUE(copy->Damaged.empty());
}

// ---- flashes

TEST_F(ObjectMotionTest, AnEnemysFlashSparesItsOwnTeam)
{
    Soldier thrower(*Level, SideEnemy), mate(*Level, SideEnemy), ally(*Level, SidePlayer);
    // Both stand 100 away on opposite sides, so distance cannot explain why one is flashed and the
    // other is not; only the thrower's team can. With the raise of 10 the distance is about 100.5,
    // leaving roughly 0.8 of the full time at a radius of 500.
    mate.Place(vector3d<float>(0, 0, 100));
    ally.Place(vector3d<float>(0, 0, -100));
    Level->Crowd = {&mate, &ally};
    Mover flash(*Level, ClassGrenade);
    flash.SetThrower(&thrower);
    flash.FlashCharactersInRange(500);
    ASSERT_EQ(flash.Flashed.size(), 1u);
    EXPECT_EQ(flash.Flashed[0].who, &ally);
    EXPECT_NEAR(flash.Flashed[0].amount, (1.f - std::sqrt(100.f * 100 + 10 * 10) / 500) * 6500, 1.f);
    EXPECT_TRUE(ally.GetFlags() & objectFlag(11));
    // The flash reaches the character itself: it is blind for the flash's time.
    EXPECT_EQ(ally.m_blindnessCounter, flash.Flashed[0].amount);
    EXPECT_EQ(mate.m_blindnessCounter, 0);

    // Without a thrower nobody is spared; a blocked view, or one out of the radius, spares all.
    Mover plain(*Level);
    plain.FlashCharactersInRange(500);
    EXPECT_EQ(plain.Flashed.size(), 2u);
    plain.Flashed.clear();
    plain.FlashCharactersInRange(90);
    EXPECT_TRUE(plain.Flashed.empty());
    Level->Blocked = true;
    plain.FlashCharactersInRange(500);
    EXPECT_TRUE(plain.Flashed.empty());
}

// ---- sounds

TEST_F(ObjectMotionTest, StoppingASoundForgetsTheLoopOnlyForThatSound)
{
    RecordingSounds sounds;
    SoundManager::s_instance = &sounds;
    Mover object(*Level);
    object.PlaySound(11, true, true, 0, 1.f);
    EXPECT_EQ(object.GetLoopingSound(), 11);
    // A sound that does not loop leaves the remembered loop alone, both when it starts and when it
    // stops. Were it otherwise, a short effect would make the object lose track of the loop it
    // still has to stop later.
    object.PlaySound(12, false, false, 0, 1.f);
    EXPECT_EQ(object.GetLoopingSound(), 11);
    object.StopSound(12, 0);
    EXPECT_EQ(object.GetLoopingSound(), 11);
    object.StopSound(11, 100);
    EXPECT_EQ(object.GetLoopingSound(), -1);
    EXPECT_EQ(sounds.Stopped, (std::vector<int>{12, 11}));
    ASSERT_EQ(sounds.Plays.size(), 2u);
    EXPECT_TRUE(sounds.Plays[0].positioned);
    EXPECT_TRUE(sounds.Plays[0].far);

    // Unpositioned with flag 14; nothing at all while the world skips.
    object.SetFlagBits(static_cast<std::uint32_t>(objectFlag(14)));
    object.PlaySound(13, false, true, 0, 1.f);
    EXPECT_FALSE(sounds.Plays.back().positioned);
    EXPECT_FALSE(sounds.Plays.back().far);
    Level->SetSkipping(true);
    object.PlaySound(14, true, false, 0, 1.f);
    // The three plays are 11, 12 and 13. The skipped call neither reaches the manager nor sets the
    // looping sound, so the object does not believe in a loop that was not started.
    EXPECT_EQ(sounds.Plays.size(), 3u);
    EXPECT_EQ(object.GetLoopingSound(), -1);
    Level->SetSkipping(false);
}

TEST_F(ObjectMotionTest, ARemoteStepIsHeardByDistance)
{
    const struct
    {
        int hearing;
        float distance, gain;
    } cases[] = {{5, 0, 1.f}, {5, 250, 0.5f}, {5, 900, 0.f}, {0, 10, 0.f}, {-3, 10, 0.f}};
    for (const auto& c : cases)
    {
        load(c.hearing);
        RecordingSounds sounds;
        SoundManager::s_instance = &sounds;
        Soldier player(*Level, SidePlayer, true);
        Level->Main = &player;
        auto copy = remote(1.f);
        copy->Place(vector3d<float>(c.distance, 0, 0));
        copy->PlayStepSound();
        ASSERT_EQ(sounds.Plays.size(), 1u) << c.hearing;
        EXPECT_GE(sounds.Plays[0].id, 4758);
        EXPECT_LE(sounds.Plays[0].id, 4761);
        EXPECT_NEAR(sounds.Plays[0].gain, c.gain, 1e-5f) << c.hearing << " " << c.distance;
        // The recorder ends with this pass of the loop, so the pointer to it is cleared before the
        // next load() builds a new world.
        SoundManager::s_instance = nullptr;
    }
}

// ---- heading and screen

TEST_F(ObjectMotionTest, AnObjectIsInFrontWithinTheAngleOfTheHeading)
{
    Mover self(*Level), other(*Level);
    const struct
    {
        float yaw;
        vector3d<float> at;
        float angle;
        bool expected;
    } cases[] = {
        {0, {0, 0, 100}, 0.1f, true},   {0, {0, 0, -100}, 3.f, false}, {k_pi / 2, {-100, 0, 0}, 0.1f, true},
        {0, {101, 0, 100}, k_pi / 4, false}, {0, {99, 0, 100}, k_pi / 4, true},
    };
    for (const auto& c : cases)
    {
        self.Turn(c.yaw);
        other.Place(c.at);
        EXPECT_EQ(self.IsObjInFront(&other, c.angle), c.expected) << c.yaw << " " << c.at.X << "," << c.at.Z;
    }
    // 7 is more than a full turn, so the angle cannot be what refuses this; the null object itself
    // is.
    EXPECT_FALSE(self.IsObjInFront(nullptr, 7.f));
}

TEST_F(ObjectMotionTest, AScreenRectangleNeedsTwoProjectedCorners)
{
    // Each side of the rectangle comes from a different point or axis: left 10 from the second,
    // top 20 from the third, right 50 from the first, bottom 90 from the second. Taking one
    // point's pair as a corner would fail here.
    const vector2d<float> points[] = {{50, 40}, {10, 90}, {30, 20}};
    EXPECT_FALSE(GameObject::BoundScreenPoints(points, 0).valid);
    EXPECT_FALSE(GameObject::BoundScreenPoints(points, 1).valid);
    const GameObject::ScreenRect rect = GameObject::BoundScreenPoints(points, 3);
    EXPECT_TRUE(rect.valid);
    EXPECT_EQ(rect.x0, 10.f);
    EXPECT_EQ(rect.y0, 20.f);
    EXPECT_EQ(rect.x1, 50.f);
    EXPECT_EQ(rect.y1, 90.f);
    // Without a scene nothing projects.
    Mover object(*Level);
    EXPECT_FALSE(object.CalculateScreenBoundingBox().valid);
}

// ---- statistics

TEST_F(ObjectMotionTest, AGrenadesKillCountsForThePlayerWhoThrewIt)
{
    Soldier player(*Level, SidePlayer, true), enemy(*Level, SideEnemy), blinded(*Level, SideEnemy);
    blinded.m_blindnessCounter = 300;
    LevelStats& stats = Level->GetLevelStats();
    // Starts above zero so that the reset to 0 by the grenade's kill can be seen. The victim's
    // blindness, not the weapon, decides the flash count: the same grenade raises it for the
    // blinded enemy and not for the other.
    stats.m_killsWithOneMagazine = 4;

    Mover grenade(*Level, ClassGrenade);
    // The kill reaches the player through the thrower. Level->Main stays null in this test, so the
    // player is recognised by the main flag on the soldier and not by asking the world.
    grenade.SetThrower(&player);
    grenade.IncKills(&enemy, false, true);
    EXPECT_EQ(stats.m_kills, 1);
    EXPECT_EQ(stats.m_killsWithOneMagazine, 0);
    EXPECT_EQ(stats.m_flashKills, 0);
    grenade.IncKills(&blinded, false, false);
    EXPECT_EQ(stats.m_kills, 2);
    EXPECT_EQ(stats.m_flashKills, 1);

    // Someone else's kill, or a grenade without a thrower, counts nothing for the player.
    Mover stray(*Level, ClassGrenade);
    stray.IncKills(&enemy, false, false);
    enemy.IncKills(&player, true, false);
    EXPECT_EQ(stats.m_kills, 2);
}

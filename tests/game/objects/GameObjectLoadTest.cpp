// Loading a level object from its record and initialising it: the transform and box, the
// strings it takes over, the texture variant, the pools its 3D object is shared from, and the
// dope file of its animations.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/objects/Structs.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::vector3d;
// Feeds hand-filled records to level objects and checks what the objects hold afterwards. The
// usual path is to fill a Structs::GameObjectBasic, pass it to Load and ask the object's getters;
// Load empties the record of its strings, so a record serves one object. Initialize is a separate
// step, tested on objects built without a record. 3D objects are shared through pools that the
// level keeps by mesh, which is why the pool cases each use a mesh number of their own.
typedef vector3d<float> V3;

namespace {

// Load takes the pointer itself and leaves null in the record, so each string field needs a heap
// copy of its own, not a literal or a pointer shared by two fields.
char* text(const char* value)
{
    char* copy = new char[std::strlen(value) + 1];
    std::strcpy(copy, value);
    return copy;
}

// Scale is in percent and rotation in whole degrees, so 100 loads as 1.0 and a yaw of 90 as half
// of pi. The position is the same for every caller.
void fill(Structs::GameObjectBasic& record, int sx, int sy, int sz, int yaw)
{
    record.scale = {sx, sy, sz};
    record.rotation = {0, yaw, 0};
    record.position = {10, 20, 30};
}

} // namespace

TEST_F(ObjectModelTest, LoadTakesTheRecordOverWithItsScaleStoredXZY)
{
    Structs::GameObjectBasic record;
    fill(record, 100, 200, 50, 0);
    record.metatype = 3;
    record.name = text("Crate_1");
    record.animPrefix = text("Crate_");
    record.baseAnim = text("Idle");
    record.targetName = text("truck");
    record.motionNode = text("Bip01");
    record.flags = static_cast<std::int32_t>(flag(21) | flag(27));
    record.zoneSizeX = 300;
    // The three zone sizes are a positive, a negative and a zero value, to show that they are
    // taken over without clamping.
    record.zoneSizeY = -1;
    record.zoneSizeZ = 0;
    record.loopTargets = 1;
    record.conditionValue = 7;
    record.lodDistances = {100.f, 200.f};
    Thing crate(*Level);
    crate.Load(record);

    // The record's second number is the scale along Z and its third the one along Y: 100, 200, 50
    // percent become X 1, Y 0.5, Z 2.
    EXPECT_EQ(crate.GetScale(), V3(1.f, 0.5f, 2.f));
    EXPECT_EQ(crate.GetPosition(), V3(10.f, 20.f, 30.f));
    EXPECT_EQ(crate.GetInitialPosition(), crate.GetPosition());
    EXPECT_EQ(crate.GetMetatypeId(), 3);
    EXPECT_STREQ(crate.GetName(), "Crate_1");
    // The animation prefix and the base animation are turned to lower case, while the name, the
    // target name and the motion node keep their spelling.
    EXPECT_STREQ(crate.GetAnimPrefix(), "crate_");
    EXPECT_STREQ(crate.GetBaseAnim(), "idle");
    EXPECT_STREQ(crate.GetInitialTargetName(), "truck");
    EXPECT_STREQ(crate.GetMotionNodeName(), "Bip01");
    // The strings changed owner.
    EXPECT_EQ(record.name, nullptr);
    EXPECT_EQ(record.animPrefix, nullptr);
    EXPECT_EQ(record.targetName, nullptr);
    EXPECT_TRUE(record.lodDistances.empty());
    // Obstruction is cleared from the flags at load; the initial flags keep it, so that the
    // object obstructs once it is initialised.
    EXPECT_EQ(crate.GetFlags(), static_cast<int>(flag(27)));
    EXPECT_EQ(crate.GetInitialFlags(), flag(21) | flag(27));
    EXPECT_EQ(crate.GetZoneSizeX(), 300);
    EXPECT_EQ(crate.GetZoneSizeY(), -1);
    EXPECT_EQ(crate.GetZoneSizeZ(), 0);
    EXPECT_TRUE(crate.GetLoopTargets());
    EXPECT_EQ(crate.GetConditionValue(), 7);
    EXPECT_EQ(crate.GetTriggers(), 0u);
    // Without a mesh the box is 100 units scaled.
    EXPECT_EQ(crate.GetLocalBox().Min(), V3(-50.f, -25.f, -100.f));
    EXPECT_EQ(crate.GetLocalBox().Max(), V3(50.f, 25.f, 100.f));
}

// With equal scales the box is a cube, so a quarter turn must map it onto itself. The bounds are
// compared with a tolerance because the sine and cosine of the turn are not exact in floating
// point.
TEST_F(ObjectModelTest, AQuarterTurnGivesTheBoxOfNoTurn)
{
    Structs::GameObjectBasic flat;
    fill(flat, 100, 100, 100, 0);
    Structs::GameObjectBasic turned;
    fill(turned, 100, 100, 100, 90);
    Thing a(*Level);
    Thing b(*Level);
    a.Load(flat);
    b.Load(turned);
    EXPECT_NEAR(b.GetRotation().Y, 3.14159265f / 2.f, 1e-6f);
    EXPECT_EQ(b.GetInitialRotation(), b.GetRotation());
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b.GetLocalBox().v[i], a.GetLocalBox().v[i], 1e-3f) << i;

    // A turn of 45° widens a rectangle to its diagonal extent.
    Structs::GameObjectBasic diagonal;
    fill(diagonal, 200, 100, 100, 45);
    Thing c(*Level);
    c.Load(diagonal);
    // The scale gives half extents of 100 along X and 50 along Z. Turned by 45°, both reach (100 +
    // 50) × 0.7071, about 106.07. Entries 3 and 5 of v are the upper bounds along X and Z.
    EXPECT_NEAR(c.GetLocalBox().v[3], 150.f * 0.70710678f, 1e-2f);
    EXPECT_NEAR(c.GetLocalBox().v[5], 150.f * 0.70710678f, 1e-2f);
}

// A stored -1 draws a variant from 0 to 1 and -2 one from 0 to 3, while the 5 at the end is kept
// as it is.
TEST_F(ObjectModelTest, RandomTextureVariantsStayInTheirRange)
{
    std::srand(11);
    bool seen[4] = {};
    for (int i = 0; i < 64; ++i)
    {
        for (const int stored : {-1, -2})
        {
            Structs::GameObjectBasic record;
            record.textureVariant = stored;
            Thing object(*Level);
            object.Load(record);
            const int variant = object.GetTextureVariant();
            EXPECT_GE(variant, 0);
            EXPECT_LE(variant, stored == -1 ? 1 : 3);
            // Only the wider range is recorded: the draws for -1 would fill the first two entries
            // by themselves and hide a gap in it.
            if (stored == -2)
                seen[variant] = true;
        }
    }
    // Given an even draw, 64 tries miss a particular one of the four values with a chance of about
    // 0.75^64, or one in a hundred million; the fixed seed keeps the outcome the same on each run.
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    Structs::GameObjectBasic fixed;
    fixed.textureVariant = 5;
    Thing object(*Level);
    object.Load(fixed);
    EXPECT_EQ(object.GetTextureVariant(), 5);
}

TEST_F(ObjectModelTest, ThePlayersWeaponsAreDrawnInTheOverlayPass)
{
    Player player(*Level);
    // Both the class and the owner count: the third row is a weapon without an owner, the fourth
    // an object of the player's that is neither weapon nor turret, and neither gets flag 6.
    const struct
    {
        int classId;
        GameObject* owner;
        bool overlay;
    } cases[] = {
        {ClassWeapon, &player, true}, {ClassTurret, &player, true}, {ClassWeapon, nullptr, false},
        {ClassGameObject, &player, false},
    };
    for (const auto& c : cases)
    {
        Structs::GameObjectBasic record;
        Thing object(*Level, nullptr, c.classId, c.owner);
        object.Load(record);
        EXPECT_EQ((object.GetFlags() & static_cast<int>(flag(6))) != 0, c.overlay) << c.classId;
        // The initial flags need the bit as well, because initialising an object works from them.
        EXPECT_EQ((object.GetInitialFlags() & flag(6)) != 0, c.overlay) << c.classId;
    }
}

TEST_F(ObjectModelTest, InitialisingSetsFlagsTimesAndTheTarget)
{
    Thing* truck = new Thing(*Level, "truck");
    // The target is looked up by name during Initialize, so the truck has to be in the list before
    // that.
    list().Add(truck);
    Thing spawned(*Level, "spawned");
    spawned.SetInitialFlags(flag(27));
    // The current flags are cleared so that the visibility seen afterwards can only come from the
    // initial flags.
    spawned.SetFlags(0);
    spawned.SetInitialTargetName("truck");
    // Leaves a trigger pending, which initialising must drop.
    spawned.Trigger(nullptr, 3, nullptr);
    // The two clock values differ so that the test can tell them apart: the spawn and update times
    // have to take the first, 700.
    Level->SetClock(700, 650);
    spawned.Initialize();
    EXPECT_TRUE(spawned.IsInitialized());
    EXPECT_TRUE(spawned.IsVisible());
    EXPECT_EQ(spawned.GetTarget(), truck);
    EXPECT_EQ(spawned.GetTriggers(), 0u);
    EXPECT_EQ(spawned.GetSpawnTime(), 700);
    EXPECT_EQ(spawned.GetLastUpdateTime(), 700);
    EXPECT_TRUE(spawned.IsInNeedOfSync());

    Thing pooled(*Level, "pooled");
    // An object still marked as unspawned gets 1 for both times, although the clock stands at 700.
    pooled.SetStateBits(static_cast<int>(state(8)));
    pooled.Initialize();
    EXPECT_EQ(pooled.GetSpawnTime(), 1);
    EXPECT_EQ(pooled.GetLastUpdateTime(), 1);
}

// Weapons and objects of the weapon-like metatype share up to 5 instances, a weapon of the
// player's has 1, and an ordinary object shares up to 8. The player's first-person arms use no
// pool at all.
TEST_F(ObjectModelTest, SharedPoolSizesFollowTheKindOfObject)
{
    Player player(*Level);
    const struct
    {
        int classId;
        int metatype;
        GameObject* owner;
        int mesh;
        std::size_t pooled;
    } cases[] = {
        {ClassWeapon, 1, nullptr, 9001, 5},
        {ClassGameObject, model::k_weaponLikeMetatype, nullptr, 9002, 5},
        {ClassWeapon, 1, &player, 9003, 1},
        {ClassGameObject, 3, nullptr, 9004, 8},
        {ClassFPArms, 0, &player, 9005, 0},
    };
    for (const auto& c : cases)
    {
        // Each object made adds an instance until the pool has its size.
        std::vector<std::unique_ptr<Thing>> objects;
        // Twelve objects exceed the largest pool of 8, so each pool reaches its limit and the
        // later objects have to share.
        for (int i = 0; i < 12; ++i)
        {
            Structs::GameObjectBasic record;
            record.metatype = c.metatype;
            record.mesh = c.mesh;
            objects.push_back(std::make_unique<Thing>(*Level, nullptr, c.classId, c.owner));
            objects.back()->Load(record);
            // Every object gets a 3D object: a shared one, or its own.
            ASSERT_NE(objects.back()->GetSceneObject(), nullptr) << c.classId;
            // State bit 7 marks an object whose 3D object is its own, which here is the case just
            // when the pool size is 0.
            EXPECT_EQ((objects.back()->GetState() & state(7)) != 0, c.pooled == 0) << c.classId;
        }
        const auto pool = Level->GetGraphicalPool().find(c.mesh);
        // A mesh that was never pooled has no entry in the map, which counts as size 0.
        const std::size_t size = pool == Level->GetGraphicalPool().end() ? 0 : pool->second.size();
        EXPECT_EQ(size, c.pooled) << c.classId << "/" << c.metatype;
        Level->ClearAll3DObjectsUsers();
    }
}

// The name is the folder just before "animations" in lower case, then "_animations", then "_fp" if
// an fp folder occurs before or after it, then "_dope". So "data/fp/arms/animations/reload_bdae"
// gives "arms_animations_fp_dope". Without an "animations" folder, or with none in front of it,
// there is no name.
TEST(GameObjectDopeFileTest, TheDopeFileIsNamedAfterTheFolderOfTheAnimations)
{
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"data/chars/Soldier/animations/walk_bdae", "soldier_animations_dope"},
        {"data/fp/arms/animations/reload_bdae", "arms_animations_fp_dope"},
        {"Truck/animations/fp/x_bdae", "truck_animations_fp_dope"},
        {"data/chars/soldier/walk_bdae", nullptr},
        {"animations/walk_bdae", nullptr},
    };
    for (const auto& c : cases)
    {
        char name[64];
        const bool found = GameObject::GetDopeFileName(c.path, name, sizeof(name));
        EXPECT_EQ(found, c.name != nullptr) << c.path;
        // The expectation above does not end the test, so the null name of a failing row must be
        // kept away from the string comparison.
        if (found && c.name)
        {
            EXPECT_STREQ(name, c.name) << c.path;
        }
    }
    // "soldier_animations_dope" takes 24 bytes with its terminator; a buffer that is too small is
    // answered with false.
    char small[8];
    EXPECT_FALSE(GameObject::GetDopeFileName("a/soldier/animations/x", small, sizeof(small)));
}

TEST_F(ObjectModelTest, AnObjectIsDrawnWithA3DObjectAndNoPendingSynchronisation)
{
    Thing bare(*Level);
    EXPECT_FALSE(bare.ShouldRender());

    Structs::GameObjectBasic record;
    record.mesh = 9100;
    Thing drawn(*Level);
    drawn.Load(record);
    // Has to stop the test here: without a 3D object the next check would pass for the wrong
    // reason.
    ASSERT_NE(drawn.GetSceneObject(), nullptr);
    drawn.NeedsSync();
    EXPECT_FALSE(drawn.ShouldRender());
    // State bit 5 is the pending synchronisation that NeedsSync has set; clearing it by hand
    // stands for a finished one.
    drawn.ClearStateBits(static_cast<int>(state(5)));
    EXPECT_TRUE(drawn.ShouldRender());
    // Registration is remembered in state bit 10, and it holds only for the 3D object the object
    // has at that moment.
    drawn.OnRegisteredForRendering();
    EXPECT_TRUE(drawn.GetState() & state(10));
    // A new 3D object is not registered yet.
    drawn.On3dObjectChanged();
    EXPECT_FALSE(drawn.GetState() & state(10));
}

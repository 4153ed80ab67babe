// The level object itself: its fresh state, triggers, identity, unspawning and respawning, and
// the target names and lists of objects, states and scripts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/objects/IterationCondition.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/support/VirtualSlot.h"

using namespace tarn::test;
using namespace tarn::test::game;

// Checks a level object through its public calls: set something up, call one operation, then read
// back flags, state bits, times or targets. Objects made with `add` can be found by name in the
// level's list, while those built on the stack are used directly, and `SetClock` supplies the
// current and previous frame times that spawning and updating compare against. `TargetNameTest`
// extends the same fixture with a fixed set of named objects and follows one object's target list
// and cursor across successive lookups, so the order of calls inside those tests matters. The last
// test needs no level: it compares the positions of the virtual functions with a table.
TEST_F(ObjectModelTest, AFreshObjectHasTheModelsInitialValues)
{
    Thing fresh(*Level);
    EXPECT_EQ(fresh.GetMetatypeId(), -1);
    EXPECT_EQ(fresh.GetWarpElapsed(), -1);
    EXPECT_EQ(fresh.GetStateAnimId(), -1);
    EXPECT_EQ(fresh.GetBaseAnimId(), -1);
    EXPECT_EQ(fresh.GetAnimSpeed(), 1.f);
    EXPECT_EQ(fresh.GetMotionScale(), 1.f);
    EXPECT_EQ(fresh.GetSyncBlend(), 1.f);
    EXPECT_TRUE(fresh.UsesMeshBox());
    EXPECT_EQ(fresh.GetState(), state(3));
    // A negative distance cannot come from a measurement, so -1 together with `k_hitNone` reads as
    // no floor found yet, where 0 would mean standing right on one.
    EXPECT_EQ(fresh.GetFloor().distance, -1.f);
    EXPECT_EQ(fresh.GetFloor().type, PhysicalMap::k_hitNone);
    EXPECT_EQ(fresh.GetZoneSizeX(), -1);
    EXPECT_EQ(fresh.GetObstruction().grid, -1);
    EXPECT_FALSE(fresh.GetObstruction().marked);
    EXPECT_EQ(fresh.GetWorld(), Level.get());
}

// `Trigger` stores the user, the triggerer and one bit for the id. `Triggered` hands out that bit
// and clears it in the same call, so a reader that asks twice sees the event once.
TEST_F(ObjectModelTest, TriggerBitsAreReadOnceAndOutOfRangeIdsOnlyTouchTheUser)
{
    Thing door(*Level, "door");
    Thing user(*Level, "user");
    Thing other(*Level, "other");
    door.Trigger(&user, 5, &other);
    EXPECT_EQ(door.GetUser(), &user);
    EXPECT_EQ(door.GetTriggerer(), &other);
    EXPECT_TRUE(door.Triggered(5));
    EXPECT_FALSE(door.Triggered(5));

    // Ids 0 and 31 are the two ends of the valid range. `TriggeredAny` takes the whole set at
    // once, which is why both single reads after it come back false.
    door.Trigger(nullptr, 0, nullptr);
    door.Trigger(nullptr, 31, nullptr);
    // A null triggerer leaves the last one.
    EXPECT_EQ(door.GetTriggerer(), &other);
    EXPECT_TRUE(door.TriggeredAny());
    EXPECT_FALSE(door.TriggeredAny());
    EXPECT_FALSE(door.Triggered(0));
    EXPECT_FALSE(door.Triggered(31));

    // 32 is the first id past the top bit and -1 lies below the bottom one. Shifting a 32-bit
    // value by either is undefined in C++, so the id has to be checked before a bit is formed. The
    // user is stored regardless of that check.
    for (const int id : {32, 40, -1})
    {
        door.Trigger(&other, id, nullptr);
        // Zero is a meaningful result here because `TriggeredAny` emptied the bits just before the
        // loop; a stray bit from a wrapped id, such as 32 landing on bit 0, would show.
        EXPECT_EQ(door.GetTriggers(), 0u) << id;
        EXPECT_EQ(door.GetUser(), &other) << id;
        EXPECT_FALSE(door.Triggered(id)) << id;
    }
}

TEST_F(ObjectModelTest, ClassesDecideWhatAnObjectIs)
{
    // Vehicles count as characters, and pickable objects as trigger zones. The two weapon racks
    // differ: `ClassWeaponRack2` is a zone and `ClassWeaponRack` is not, so neither can stand in
    // for the other.
    const struct
    {
        int classId;
        bool character;
        bool triggerZone;
    } cases[] = {
        {ClassGameObject, false, false}, {ClassCharacter, true, false},     {ClassVehicle, true, false},
        {ClassTriggerZone, false, true}, {ClassPickableObject, false, true}, {ClassWeaponRack2, false, true},
        {ClassWeaponRack, false, false}, {ClassWeapon, false, false},
    };
    for (const auto& c : cases)
    {
        // The C++ type is the same in every row and just the class id changes, so the answers must
        // come from the id.
        Thing object(*Level, "x", c.classId);
        EXPECT_EQ(object.IsCharacter(), c.character) << c.classId;
        EXPECT_EQ(object.IsTriggerZone(), c.triggerZone) << c.classId;
    }
}

// The draw falls back to the single target while the list is empty, and gives null when there is
// neither. Once a list has been copied in, the draw comes from its entries.
TEST_F(ObjectModelTest, TheRandomTargetIsTheSingleTargetWithoutAList)
{
    Thing object(*Level, "object");
    Thing target(*Level, "target");
    EXPECT_EQ(object.GetRandomTarget(), nullptr);
    object.SetTarget(&target);
    EXPECT_EQ(object.GetRandomTarget(), &target);

    GameObject* list[] = {&object, &target};
    object.CopyTargetList(list, 2);
    // The draw is random, so the loop checks membership over twenty draws and does not demand that
    // both entries turn up.
    for (int i = 0; i < 20; ++i)
    {
        GameObject* drawn = object.GetRandomTarget();
        EXPECT_TRUE(drawn == &object || drawn == &target);
    }
}

TEST_F(ObjectModelTest, ARespawnableObjectRespawnsAtItsNextUpdateUnlessASpawnPointOwnsIt)
{
    Thing* spawner = add("spawner", ClassSpawnPoint);
    Thing* free = add("free");
    Thing* owned = add("owned", ClassGameObject, spawner);
    // The first value is the current time, which a respawn records as the spawn time; the second
    // is the time of the previous frame.
    Level->SetClock(500, 450);
    for (Thing* thing : {free, owned})
    {
        // With `flag(1)` among the initial flags, `Unspawn` merely leaves a mark in `state(4)`,
        // and the next `Update` acts on it. The truck in the next test has `flag(0)` in its place
        // and is taken out at once.
        thing->SetInitialFlags(flag(1) | flag(27));
        thing->NeedsUnspawn();
        thing->Unspawn(false);
        // Only marked: still spawned, flags and owner kept.
        EXPECT_FALSE(thing->IsUnspawned());
        // `Unspawn` has answered the request made by `NeedsUnspawn`, so the request is withdrawn
        // even though the object is still there.
        EXPECT_FALSE(thing->IsInNeedOfUnspawn());
        EXPECT_TRUE(thing->GetState() & state(4));
        EXPECT_TRUE(thing->IsVisible());
        thing->Update(16);
    }
    // The update carried out the respawn: the mark is gone and the spawn time is the clock's 500.
    EXPECT_FALSE(free->GetState() & state(4));
    EXPECT_EQ(free->GetSpawnTime(), 500);
    EXPECT_EQ(owned->GetOwner(), spawner);
    // An object owned by a spawn point keeps its mark through the update and its spawn time stays
    // 0, as the return is not the object's own to decide.
    EXPECT_TRUE(owned->GetState() & state(4));
    EXPECT_EQ(owned->GetSpawnTime(), 0);
}

// Ownership, not targeting, decides what goes along: the crate and the loose object are both in
// the truck's target list, but the truck owns just the crate.
TEST_F(ObjectModelTest, UnspawningTakesTheOwnedObjectsAlongAndKeepsTheNetworkRecord)
{
    Thing* truck = add("truck");
    Thing* crate = add("crate", ClassGameObject, truck);
    Thing* loose = add("loose");
    truck->SetInitialFlags(flag(0) | flag(27));
    crate->SetInitialFlags(flag(27));
    int size = 0;
    // The record is made before the unspawn so that its pointer can be compared afterwards. The
    // size comes back through the reference argument.
    SyncStateGameObject* record = truck->MP_CreateSyncState(size);
    EXPECT_EQ(size, 6);
    GameObject* targets[] = {loose, crate};
    truck->CopyTargetList(targets, 2);

    truck->Unspawn(false);
    EXPECT_TRUE(truck->IsUnspawned());
    // The current flags are wiped while the initial ones survive, and `Respawn` copies those back
    // further down.
    EXPECT_EQ(truck->GetFlags(), 0);
    EXPECT_EQ(truck->GetTargetCount(), 0);
    EXPECT_EQ(truck->GetSyncRecord(), record);
    EXPECT_TRUE(crate->IsUnspawned());
    // The link to the owner is cut too, so the crate no longer points at the truck.
    EXPECT_EQ(crate->GetOwner(), nullptr);
    EXPECT_FALSE(loose->IsUnspawned());

    Level->SetClock(900, 880);
    truck->Respawn();
    EXPECT_FALSE(truck->IsUnspawned());
    EXPECT_EQ(truck->GetFlags(), static_cast<int>(flag(0) | flag(27)));
    EXPECT_EQ(truck->GetSpawnTime(), 900);
    // Respawning stamps the last update with the current time, 900, and not with the previous
    // frame's 880. The life time is then 900 - 900 = 0.
    EXPECT_EQ(truck->GetLastUpdateTime(), 900);
    EXPECT_EQ(truck->GetLifeTime(), 0);
    EXPECT_TRUE(truck->IsInNeedOfSync());
}

// The respawn of an owner runs through what it owns, whether those objects are still spawned, like
// `a`, or already out, like `b`.
TEST_F(ObjectModelTest, RespawnMovesAndRespawnsWhatItOwnsUnspawnedOrNot)
{
    Thing* group = add("group");
    Thing* a = add("a", ClassGameObject, group);
    Thing* b = add("b", ClassGameObject, group);
    b->SetInitialFlags(0);
    // `state(8)` is the bit that makes `IsUnspawned` true, set by hand so that `b` is out without
    // `Unspawn` cutting its owner link.
    b->SetStateBits(static_cast<int>(state(8)));
    group->SetPosition(korin::core::vector3d<float>(10.f, 20.f, 30.f));
    group->Respawn();
    for (Thing* thing : {a, b})
    {
        // The owned objects land exactly on the owner's position; no offset from it is kept.
        EXPECT_EQ(thing->GetPosition(), korin::core::vector3d<float>(10.f, 20.f, 30.f));
        EXPECT_FALSE(thing->IsUnspawned());
        // The new place also becomes the initial position, so it replaces whatever start the
        // object had before.
        EXPECT_EQ(thing->GetInitialPosition(), thing->GetPosition());
    }
}

TEST_F(ObjectModelTest, ActivatingChangesTheFlagAndTheUser)
{
    Thing lamp(*Level, "lamp");
    Thing user(*Level, "user");
    lamp.Activate(&user, true);
    EXPECT_TRUE(lamp.IsActive());
    EXPECT_TRUE(lamp.IsInNeedOfSync());
    EXPECT_EQ(lamp.GetUser(), &user);
    // Switching off takes no user, so null has to be accepted here.
    lamp.Activate(nullptr, false);
    EXPECT_FALSE(lamp.IsActive());

    // A target named "user" follows the user.
    lamp.SetInitialTargetName("user");
    // The initial target name is set first because `SetUser` is the call that acts on it and
    // passes the new user on to the target.
    lamp.SetUser(&user);
    EXPECT_EQ(lamp.GetTarget(), &user);
}

// Elapsed time is the current time minus the last update: 1000 - 960 = 40. Being updated last
// frame is judged against the previous frame's time, 960, so 959 already fails.
TEST_F(ObjectModelTest, TimesFollowTheWorldClock)
{
    Thing object(*Level, "object");
    Level->SetClock(1000, 960);
    object.SetLastUpdateTime(960);
    EXPECT_EQ(object.GetTimeSinceLastUpdate(), 40);
    EXPECT_TRUE(object.WasUpdatedLastFrame());
    object.SetLastUpdateTime(959);
    EXPECT_FALSE(object.WasUpdatedLastFrame());
    // The object was never respawned, so its spawn time is still 0 and its life time equals the
    // clock.
    EXPECT_EQ(object.GetLifeTime(), 1000);
}

TEST_F(ObjectModelTest, DirectionAndSizeComeFromYawAndScale)
{
    Thing object(*Level, "object");
    object.SetRotation(korin::core::vector3d<float>(0.f, 3.14159265f / 2.f, 0.f));
    // At yaw 0 an object faces +z and a quarter turn takes it to -x. Code that assumes +x for a
    // positive yaw would turn things the wrong way.
    EXPECT_NEAR(object.GetDirection().X, -1.f, 1e-6f);
    EXPECT_NEAR(object.GetDirection().Z, 0.f, 1e-6f);
    object.SetLocalBox(korin::core::vector3d<float>(-1.f, 0.f, -2.f), korin::core::vector3d<float>(1.f, 4.f, 2.f));
    object.SetScale(korin::core::vector3d<float>(2.f, 0.5f, 1.f));
    // Size is the box's extent times the scale on each axis: (2, 4, 4) times (2, 0.5, 1) gives (4,
    // 2, 4).
    EXPECT_EQ(object.GetSize(), korin::core::vector3d<float>(4.f, 2.f, 4.f));

    // A uniform scale is the same factor on every axis, for the 3D object's next synchronisation.
    object.SetUniformScale(1.5f);
    EXPECT_EQ(object.GetScale(), korin::core::vector3d<float>(1.5f, 1.5f, 1.5f));
    EXPECT_TRUE(object.IsInNeedOfSync());
    object.SetScale(korin::core::vector3d<float>(2.f, 0.5f, 1.f));

    // Looking straight along +x with no slope leaves no pitch or roll.
    object.SetDirection(korin::core::vector3d<float>(1.f, 0.f, 0.f), 0.f);
    EXPECT_NEAR(object.GetRotation().X, 0.f, 1e-6f);
    EXPECT_NEAR(object.GetRotation().Z, 0.f, 1e-6f);
    // Along +z, the slope goes into the pitch.
    object.SetDirection(korin::core::vector3d<float>(0.f, 1.f, 1.f), 0.f);
    // The pitch is the angle of the rise over the run, here 1 over 1, so a quarter of pi. The
    // vector passed in need not have unit length.
    EXPECT_NEAR(object.GetRotation().X, 3.14159265f / 4.f, 1e-5f);
    EXPECT_NEAR(object.GetRotation().Z, 0.f, 1e-5f);
}

// The waiting name matches as a prefix without regard to case, so "GUARD" accepts "guard_2". A
// later character that does not match leaves the target alone, and deletion compares the object
// itself, so losing a stranger changes nothing.
TEST_F(ObjectModelTest, ACharacterBecomesTheTargetOfAnObjectWaitingForItsName)
{
    Thing* turret = add("turret");
    turret->SetInitialTargetName("GUARD");
    Thing* guard = add("guard_2", ClassCharacter);
    turret->OnCharacterSpawned(guard);
    EXPECT_EQ(turret->GetTarget(), guard);

    Thing* other = add("other", ClassCharacter);
    turret->OnCharacterSpawned(other);
    EXPECT_EQ(turret->GetTarget(), guard);

    // A deleted target goes.
    turret->OnObjectDeleted(other);
    EXPECT_EQ(turret->GetTarget(), guard);
    turret->OnObjectDeleted(guard);
    EXPECT_EQ(turret->GetTarget(), nullptr);
}

TEST_F(ObjectModelTest, AnObjectThatObstructsCharactersIsInEachSpawnedCharactersWay)
{
    Thing* crate = add("crate");
    crate->SetObstructsCharacters(true);
    Thing* plain = add("plain");
    Thing* aimed = add("aimed");
    aimed->SetObstructsCharacters(true);
    // A real `Player` is needed because the list of obstructors is a member of the character,
    // which a `Thing` lacks. It is handed to the level's list and not deleted here.
    auto* soldier = new Player(*Level, "soldier");
    list().Add(soldier);
    aimed->SetTarget(soldier);

    for (Thing* object : {crate, plain, aimed})
        object->OnCharacterSpawned(soldier);
    // Only the crate: the plain object does not obstruct, and an object never obstructs its
    // own target.
    ASSERT_EQ(soldier->m_localObstructorCount, 1);
    EXPECT_EQ(soldier->m_localObstructors[0], crate);
    // Spawned again, the character keeps one entry for it.
    crate->OnCharacterSpawned(soldier);
    EXPECT_EQ(soldier->m_localObstructorCount, 1);
    // An object that only claims the character class is no character: nothing to add to.
    Thing* impostor = add("impostor", ClassCharacter);
    // The class id alone must not lead to a cast: a `Thing` has no obstructor array, and writing
    // to one would run into memory that is not its own.
    crate->OnCharacterSpawned(impostor);

    // A deleted obstructor leaves the character's way.
    soldier->ForgetObject(crate);
    EXPECT_EQ(soldier->m_localObstructorCount, 0);
}

TEST_F(ObjectModelTest, TheMainCharacterAndWhatItOwnsAreKnown)
{
    auto* player = new Player(*Level);
    list().Add(player);
    // The chain has two links, scope to rifle to player, so the question must climb through the
    // owners and not stop at the first.
    Thing* rifle = add("rifle", ClassWeapon, player);
    Thing* scope = add("scope", ClassGameObject, rifle);
    Thing* crate = add("crate");
    EXPECT_TRUE(player->IsMainCharacter());
    EXPECT_TRUE(player->IsAPlayerCharacter());
    EXPECT_TRUE(scope->IsOrIsOwnedByMainCharacter());
    EXPECT_FALSE(crate->IsOrIsOwnedByMainCharacter());
    // Being owned by the main character does not make the rifle one.
    EXPECT_FALSE(rifle->IsMainCharacter());
}

// ---- target names

class TargetNameTest : public ObjectModelTest
{
protected:
    // The base set-up comes first because `add` needs the level it builds. The names hold traps on
    // purpose: "Crate_a" and "crate_b" differ in case, and "node1" and "node03" leave index 0
    // unfilled.
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Self = add("self_object");
        for (const char* name : {"wp_0", "wp_1", "wp_2", "Crate_a", "crate_b", "node1", "node03"})
            add(name);
    }
    // Looks an object up by its name in the level, giving the tests the pointer they expect
    // without keeping one for each object.
    GameObject* named(const char* name) const { return list().GetGameObjectByName(name); }

    Thing* Self = nullptr;
};

// The cursor runs 0, 1, 2 and then rests at 3, one past the end, where "next" keeps giving null.
// From there "previous" steps back to entry 2.
TEST_F(TargetNameTest, NextWalksTheListAndStopsAtItsEndWithoutLooping)
{
    EXPECT_EQ(Self->GetTargetByName("wp_%d"), named("wp_0"));
    EXPECT_EQ(Self->GetTargetCount(), 3);
    EXPECT_EQ(Self->GetTargetByName("next"), named("wp_1"));
    EXPECT_EQ(Self->GetTargetByName("next"), named("wp_2"));
    EXPECT_EQ(Self->GetTargetByName("next"), nullptr);
    EXPECT_EQ(Self->GetTargetByName("next"), nullptr);
    EXPECT_EQ(Self->GetTargetCursor(), 3);
    EXPECT_EQ(Self->GetTargetByName("previous"), named("wp_2"));
    EXPECT_EQ(Self->GetTargetByName("first"), named("wp_0"));
    // Going backwards from the first entry wraps to the last even though looping is off; the
    // switch governs the forward direction, as the end of this test shows.
    EXPECT_EQ(Self->GetTargetByName("previous"), named("wp_2"));
    EXPECT_EQ(Self->GetTargetByName("last"), named("wp_2"));

    Self->SetLoopTargets(true);
    EXPECT_EQ(Self->GetTargetByName("next"), named("wp_0"));
}

TEST_F(TargetNameTest, APatternNeedsItsIndexZeroAndKeepsAValidListAndCursor)
{
    // "node%d" has no object "node0": an empty list, though "node1" exists.
    EXPECT_EQ(Self->GetTargetByName("node%d"), nullptr);
    EXPECT_EQ(Self->GetTargetCount(), 0);

    EXPECT_EQ(Self->GetTargetByName("wp_%d"), named("wp_0"));
    // Moves the cursor to 1, so the repeated pattern below can show that the list was not rebuilt,
    // which would have brought back "wp_0".
    Self->GetTargetByName("next");
    // The same pattern again keeps the list and answers the entry at the cursor.
    EXPECT_EQ(Self->GetTargetByName("wp_%d"), named("wp_1"));
    // Zero-padded widths are patterns too.
    EXPECT_EQ(Self->GetTargetByName("node%02d"), nullptr);
    // The same pattern failed a moment ago, yet it is searched again once the object exists: an
    // empty list is not kept as a valid answer.
    add("node00");
    EXPECT_EQ(Self->GetTargetByName("node%02d"), named("node00"));
    // The run ends at the missing "node01". Neither "node1" nor "node03" is reached.
    EXPECT_EQ(Self->GetTargetCount(), 1);
}

TEST_F(TargetNameTest, EveryIntegerConversionMakesAPattern)
{
    for (const char* name : {"h_0", "h_1", "h_2", "h_3", "h_4", "h_5", "h_6", "h_7", "h_8", "h_9", "h_a", "h_b", "o_10",
                             "o_11", "H_A", "H_B"})
        add(name);
    // A null `first` stands for a pattern that finds nothing and leaves an empty list.
    struct Case
    {
        const char* pattern;
        const char* first;
        int count;
    };
    // The list runs over consecutive indices, each formatted as its conversion writes it.
    for (const Case& c : {Case{"h_%d", "h_0", 10}, Case{"h_%i", "h_0", 10}, Case{"h_%u", "h_0", 10},
                          Case{"h_%x", "h_0", 12}, Case{"h_%X", "h_0", 10}, Case{"h_%o", "h_0", 8},
                          Case{"wp_%u", "wp_0", 3}, Case{"node%02x", nullptr, 0}, Case{"H_%X", nullptr, 0}})
    {
        // Counts follow from the first missing name. "h_%d" stops at "h_10" after ten, "h_%x" goes
        // on through "h_a" and "h_b" to twelve, and "h_%o" writes eight as "10" and stops after
        // eight. Names from a pattern are matched with their case, so "h_%X" asks for "h_A" and
        // finds neither "h_a" nor "H_A".
        EXPECT_EQ(Self->GetTargetByName(c.pattern), c.first ? named(c.first) : nullptr) << c.pattern;
        EXPECT_EQ(Self->GetTargetCount(), c.count) << c.pattern;
    }
    EXPECT_EQ(Self->GetTargetByName("h_%x"), named("h_0"));
    // Index 11 is written as "b" in hexadecimal, so the entry's position is the number itself.
    EXPECT_EQ(Self->GetTargetEntry(11), named("h_b"));
    // "o_%o" stops at "o_0"; with it, octal 8 and 9 are "o_10" and "o_11".
    for (const char* name : {"o_0", "o_1", "o_2", "o_3", "o_4", "o_5", "o_6", "o_7"})
        add(name);
    EXPECT_EQ(Self->GetTargetByName("o_%o"), named("o_0"));
    EXPECT_EQ(Self->GetTargetCount(), 10);
    EXPECT_EQ(Self->GetTargetEntry(9), named("o_11"));
    add("H_0");
    EXPECT_EQ(Self->GetTargetByName("H_%X"), named("H_0"));
    // "H_0" is found but "H_1" is not, so the existing "H_A" and "H_B" are never asked for.
    EXPECT_EQ(Self->GetTargetCount(), 1);
}

TEST_F(TargetNameTest, ANameWithAnythingButOneIntegerConversionIsAPlainPrefix)
{
    // Level data never reaches a format string: these names only match by prefix.
    add("odd%s_name");
    // Two conversions, a length modifier or a conversion that is not for an int all rule a pattern
    // out. The text, percent sign included, is then compared as it stands, and no object's name
    // begins with "wp_%".
    for (const char* name : {"odd%s", "wp_%d%d", "wp_%n", "wp_%f", "wp_%ld", "wp_%c"})
    {
        GameObject* found = Self->GetTargetByName(name);
        if (std::string(name) == "odd%s")
            EXPECT_EQ(found, named("odd%s_name"));
        else
            EXPECT_EQ(found, nullptr) << name;
    }
}

TEST_F(TargetNameTest, WildcardsGatherEveryObjectOfAPrefixIgnoringCase)
{
    // A wildcard list takes in unspawned objects as well, unlike the plain prefix lookup, which
    // draws among spawned ones.
    GameObject* unspawned = named("crate_b");
    unspawned->SetStateBits(static_cast<int>(state(8)));
    EXPECT_EQ(Self->GetTargetByName("CRATE*"), named("Crate_a"));
    ASSERT_EQ(Self->GetTargetCount(), 2);
    EXPECT_EQ(Self->GetTargetEntry(1), unspawned);
    EXPECT_EQ(Self->GetTargetByName("none*"), nullptr);
    // A wildcard without a match replaces the old list with an empty one, so stale entries cannot
    // be walked afterwards.
    EXPECT_EQ(Self->GetTargetCount(), 0);
}

TEST_F(TargetNameTest, KeywordsAndZeroNames)
{
    Thing* owner = add("boss");
    Thing owned(*Level, "owned", ClassGameObject, owner);
    Thing* user = add("user_object");
    owned.SetUser(user);
    EXPECT_EQ(owned.GetTargetByName("owner"), owner);
    EXPECT_EQ(owned.GetTargetByName("user"), user);
    EXPECT_EQ(owned.GetTargetByName("self"), &owned);
    EXPECT_EQ(owned.GetTargetByName("triggerer"), nullptr);
    EXPECT_EQ(owned.GetTargetByName(""), nullptr);
    EXPECT_EQ(owned.GetTargetByName(nullptr), nullptr);
    // Keywords are exact: "Self" is a name prefix.
    EXPECT_EQ(owned.GetTargetByName("Self"), named("self_object"));

    // Fills the list first, so that the count of 0 after the zero name shows it was emptied.
    EXPECT_NE(owned.GetTargetByName("wp_*"), nullptr);
    EXPECT_EQ(owned.GetTargetByName("0"), nullptr);
    EXPECT_EQ(owned.GetTargetCount(), 0);
    EXPECT_NE(owned.GetTargetByName("wp_*"), nullptr);
    // A leading zero is enough; what follows it is not looked at.
    EXPECT_EQ(owned.GetTargetByName("0anything"), nullptr);
    EXPECT_EQ(owned.GetTargetCount(), 0);

    // "fromtarget" draws from the target's list; "initial" reads the level's name, and one
    // that names itself designates nothing.
    Self->GetTargetByName("wp_*");
    owned.SetTarget(Self);
    GameObject* drawn = owned.GetTargetByName("fromtarget");
    EXPECT_TRUE(drawn == named("wp_0") || drawn == named("wp_1") || drawn == named("wp_2"));
    owned.SetInitialTargetName("boss");
    EXPECT_EQ(owned.GetTargetByName("initial"), owner);
    // Resolving this name would lead back to itself without end, so it has to be cut off.
    owned.SetInitialTargetName("initial");
    EXPECT_EQ(owned.GetTargetByName("initial"), nullptr);

    // Any other name is a random spawned object of that prefix.
    EXPECT_EQ(owned.GetTargetByName("BOSS"), owner);
}

TEST_F(TargetNameTest, CopyingAListTargetsItsFirstEntryAndNothingEmptiesIt)
{
    // The entries are deliberately not in name order: the copy keeps the order it is given, and
    // its first entry becomes the target.
    GameObject* entries[] = {named("wp_2"), named("wp_0")};
    Self->CopyTargetList(entries, 2);
    EXPECT_EQ(Self->GetTarget(), named("wp_2"));
    EXPECT_EQ(Self->GetTargetCount(), 2);
    EXPECT_EQ(Self->GetTargetCursor(), 0);
    // A count of 0 empties the list even though the array pointer is valid.
    Self->CopyTargetList(entries, 0);
    EXPECT_EQ(Self->GetTargetCount(), 0);
    EXPECT_EQ(Self->GetTargetByName("first"), nullptr);

    Self->SetTargetByName("wp_1");
    EXPECT_EQ(Self->GetTarget(), named("wp_1"));
    // An empty name leaves the target as it was, although `GetTargetByName` answers null for the
    // same name.
    Self->SetTargetByName("");
    EXPECT_EQ(Self->GetTarget(), named("wp_1"));
}

// Pairs a member's name with its slot number. It does not work for overloaded members, whose
// address is ambiguous without a cast.
#define TARN_OBJECT_SLOT(name) {#name, tarn::test::virtualSlot(&GameObject::name)}

// The object's table of virtual operations is fixed: the automat's seven callbacks, the two
// destructors, then the object's own operations, which every class of level object extends
// behind the last one. Anything else virtual comes after them.
TEST(GameObjectSlots, TheObjectsOperationsKeepTheirFixedOrder)
{
    // How a pointer to a virtual member encodes its slot depends on the compiler's ABI, so the
    // test steps aside where that encoding is not understood.
    if (!tarn::test::VirtualSlotsReadable)
        GTEST_SKIP() << "this compiler's pointers to members are not read here";
    using ScreenRectOf = GameObject::ScreenRect (GameObject::*)() const;
    // A row's position is the slot expected of it, so a row added in the middle shifts the demand
    // on those after it. C++ gives no address for a destructor, hence the two numbers written by
    // hand; they hold the places 7 and 8 so that `IsRocketLauncher` is checked against 9.
    const std::pair<const char*, long> order[] = {
        TARN_OBJECT_SLOT(SA_CreateStateData),
        TARN_OBJECT_SLOT(SA_CreateState),
        TARN_OBJECT_SLOT(SA_RecycleState),
        TARN_OBJECT_SLOT(SA_CheckCondition),
        TARN_OBJECT_SLOT(SA_OnFocusGain),
        TARN_OBJECT_SLOT(SA_OnUpdate),
        TARN_OBJECT_SLOT(SA_OnFocusLost),
        {"destructor", 7},
        {"deleting destructor", 8},
        TARN_OBJECT_SLOT(IsRocketLauncher),
        TARN_OBJECT_SLOT(IsWeaponTurret),
        TARN_OBJECT_SLOT(Load),
        TARN_OBJECT_SLOT(PreloadBaseAnimations),
        TARN_OBJECT_SLOT(Initialize),
        TARN_OBJECT_SLOT(CollectGameObjectPool),
        TARN_OBJECT_SLOT(ResolveStateAnims),
        TARN_OBJECT_SLOT(GetDependencies),
        TARN_OBJECT_SLOT(Activate),
        TARN_OBJECT_SLOT(OnObjectCreated),
        TARN_OBJECT_SLOT(OnCharacterSpawned),
        TARN_OBJECT_SLOT(OnObjectDeleted),
        TARN_OBJECT_SLOT(SetTarget),
        TARN_OBJECT_SLOT(Trigger),
        TARN_OBJECT_SLOT(GetBoundingVolume),
        TARN_OBJECT_SLOT(GetObstructBox),
        TARN_OBJECT_SLOT(SetPosition),
        TARN_OBJECT_SLOT(SetRotation),
        TARN_OBJECT_SLOT(SetScale),
        TARN_OBJECT_SLOT(SetDirection),
        TARN_OBJECT_SLOT(GetBaseAnim),
        TARN_OBJECT_SLOT(GetBaseAnimId),
        TARN_OBJECT_SLOT(Update),
        TARN_OBJECT_SLOT(Synchronize3dObject),
        TARN_OBJECT_SLOT(On3dObjectChanged),
        TARN_OBJECT_SLOT(UpdateWarpTo),
        TARN_OBJECT_SLOT(ProcessScriptInstruction),
        TARN_OBJECT_SLOT(PreDelete),
        TARN_OBJECT_SLOT(Unspawn),
        TARN_OBJECT_SLOT(Respawn),
        TARN_OBJECT_SLOT(AttachToNode),
        {"CalculateScreenBoundingBox", tarn::test::virtualSlot(static_cast<ScreenRectOf>(&GameObject::CalculateScreenBoundingBox))},
        TARN_OBJECT_SLOT(WarpToObject),
        TARN_OBJECT_SLOT(MP_CreateSyncState),
        TARN_OBJECT_SLOT(MP_SyncStateTo),
        TARN_OBJECT_SLOT(MP_SyncStateFrom),
    };
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(order[i].second, static_cast<long>(i)) << order[i].first;

    // What the model does not list sits behind its operations.
    const long last = order[std::size(order) - 1].second;
    EXPECT_GT(tarn::test::virtualSlot(&GameObject::ForgetObject), last);
    EXPECT_GT(tarn::test::virtualSlot(&GameObject::GetClassId), last);
    EXPECT_GT(tarn::test::virtualSlot(&GameObject::SA_FieldConditions), last);
    EXPECT_GT(tarn::test::virtualSlot(&GameObject::SA_QuietWhileNull), last);
    using RectOf = bool (GameObject::*)(korin::core::rect<float>&);
    // The overload that takes a rectangle shares its name with a listed operation, so the cast
    // picks it out. It must lie behind the last listed slot.
    EXPECT_GT(tarn::test::virtualSlot(static_cast<RectOf>(&GameObject::CalculateScreenBoundingBox)), last);
}

// The mission's objective tree: reading the resource (and refusing damaged ones whole), the
// kinds of objectives, lists and their restrictions, markers, protected characters, the
// mission's end and the checkpoint positions.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "tests/game/world/MissionFixture.h"
#include "tests/support/ToolRun.h"

namespace tarn {
namespace test {
namespace {

// Runs the objective tree through a test engine whose world is a map of names to objects. Each
// test describes a tree with the writer, turns it into bytes, loads those, then changes the state
// of the named objects and calls Update, which is where the tree normally notices the change.
// Names are looked up at load, so objects have to be registered before it, or be picked up later
// by ReInit, a checkpoint reset or a spawn. The later tests feed broken bytes to the loader and
// run the level tool on files holding the same format.
class ObjectivesTest : public MissionTest
{
protected:
    // Loads the bytes into the engine from memory.
    bool load(const std::string& bytes)
    {
        // The stream reads through a pointer into this member, so the bytes stay in place after
        // the caller's string is gone.
        Bytes = bytes;
        BufferStream buffer(0, static_cast<int>(Bytes.size()), Bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        return Engine.LoadObjectives(stream, OBJECTIVES_RESOURCE);
    }
    bool load(const ObjectiveData& root) { return load(ObjectivesWriter::tree(root)); }

    // A plain objective that completes when its target is triggered.
    ObjectiveData trigger(const std::string& target, int text = -1) const
    {
        // The text id is what later tests use to tell which leaf is current; -1 is passed when a
        // test does not care.
        return Writer.plain(KIND_TRIGGER, target, text);
    }
    // The map keeps the plain address of a test's local object, so the engine must not be updated
    // once that object has left its scope. A second object with the same name takes over the
    // entry.
    void name(NamedObject& object) { Engine.Objects[object.Name] = &object; }
    void name(NamedCharacter& character) { Engine.Objects[character.Name] = &character; }
    // The cast is unchecked: call this only after a tree whose root is a list has loaded. A plain
    // root or a refused load would make it invalid.
    ObjectiveList& root() const { return *static_cast<ObjectiveList*>(Engine.GetRoot()); }

    TestEngine Engine;
    std::string Bytes;
};

TEST_F(ObjectivesTest, AResourceOfTheIndexGivesTheHudItsRecordsAndTargetsByName)
{
    NamedObject gallery("gallery"), vault("vault");
    name(gallery);
    name(vault);
    // Every field gets its own value, so two fields read in the wrong order cannot pass unnoticed.
    ObjectiveData first = trigger("gallery", 201);
    first.titleText = 200;
    first.completedText = 199;
    first.sound = 4800;
    first.icon = 12;
    first.iconFrame = 3;
    first.flag = 1;
    ObjectiveData second = trigger("vault", 202);
    second.flag = 2; // only 1 means true
    // The third target, "nowhere", is never registered. It shows that an unknown name does not
    // stop the load.
    installResources(ObjectivesWriter::tree(Writer.list({first, second, trigger("nowhere")})));

    ASSERT_TRUE(Engine.LoadObjectives(OBJECTIVES_RESOURCE));
    // A fresh load already counts as a switch, so the first objective is announced without an
    // update.
    EXPECT_TRUE(Engine.HasCurrentObjectiveChanged());
    EXPECT_EQ(Engine.GetObjectiveCount(), 3);
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), 0);
    Objective* current = Engine.GetCurrentObjective();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current, Engine.GetObjective(0));
    EXPECT_EQ(current->m_titleId, 200);
    EXPECT_EQ(current->m_textId, 201);
    EXPECT_EQ(current->m_completedId, 199);
    EXPECT_EQ(current->m_soundId, 4800);
    EXPECT_EQ(current->m_iconSprite, 12);
    EXPECT_EQ(current->m_iconAnim, 3);
    EXPECT_TRUE(current->m_hasProgressBar);
    EXPECT_EQ(current->m_target, &gallery);
    EXPECT_EQ(current->GetKind(), KIND_TRIGGER);
    EXPECT_FALSE(Engine.GetObjective(1)->m_hasProgressBar);
    EXPECT_EQ(Engine.GetObjective(1)->m_target, &vault);
    // A name of no object leaves the target null; ids past the list give nothing.
    EXPECT_EQ(Engine.GetObjective(2)->m_target, nullptr);
    // The list has ids 0 to 2, so 3 is the first one past its end.
    EXPECT_EQ(Engine.GetObjective(3), nullptr);
    EXPECT_EQ(Engine.GetObjective(-2), nullptr);

    // A missing resource gives no objectives.
    TestEngine none;
    EXPECT_FALSE(none.LoadObjectives(99));
    EXPECT_EQ(none.GetRoot(), nullptr);
}

TEST_F(ObjectivesTest, ASinglePlainObjectiveHasNoCurrentId)
{
    NamedObject door("door");
    name(door);
    ASSERT_TRUE(load(trigger("door")));
    // An id is an index into a root list. Here the root is itself the objective, so there is no
    // index and the id is -1, while the count is still 1.
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), -1);
    EXPECT_EQ(Engine.GetObjectiveCount(), 1);
    EXPECT_EQ(Engine.GetCurrentObjective(), Engine.GetRoot());
    // With a plain root the id is not checked against a range: even 4 gives the root.
    EXPECT_EQ(Engine.GetObjective(4), Engine.GetRoot());

    door.Triggered = true;
    Engine.Update(16);
    EXPECT_EQ(Engine.GetRoot()->GetState(), Objective::k_complete);
    EXPECT_EQ(Engine.Completed, 1);
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), -1);
}

TEST_F(ObjectivesTest, KillAndTriggerObjectivesCompleteByTheirTargetsOnly)
{
    // Each row picks which of two objects named "target" is registered. The health value matters
    // only when `character` is true.
    struct Case
    {
        const char* what;
        int kind;
        bool character;
        float health;
        bool triggered;
        bool completes;
    };
    // The rows that must not complete carry the other kind's condition: the living kill target is
    // triggered, and the untriggered character has health 0. A kind that looked at the wrong
    // property would complete there.
    const Case cases[] = {
        {"kill: health 0", KIND_KILL, true, 0.f, false, true},
        {"kill: health below 0", KIND_KILL, true, -5.f, false, true},
        {"kill: alive", KIND_KILL, true, 1.f, true, false},
        {"kill: not a character", KIND_KILL, false, 0.f, true, false},
        {"trigger: triggered", KIND_TRIGGER, false, 0.f, true, true},
        {"trigger: character triggered", KIND_TRIGGER, true, 50.f, true, true},
        {"trigger: not triggered", KIND_TRIGGER, true, 0.f, false, false},
        {"reach: never by itself", KIND_REACH, true, 0.f, true, false},
    };
    for (const Case& c : cases)
    {
        // A new engine for each row keeps a completed state from carrying over to the next one.
        TestEngine engine;
        NamedObject object("target");
        NamedCharacter character("target", c.health);
        object.Triggered = character.Triggered = c.triggered;
        // The two pointers have different types, so one is cast to the common base to let the
        // conditional yield a single type.
        engine.Objects["target"] = c.character ? static_cast<GameObject*>(&character) : &object;
        // The stream is built by hand because load() fills the fixture's engine, not this local
        // one.
        Bytes = ObjectivesWriter::tree(Writer.plain(c.kind, "target"));
        BufferStream buffer(0, static_cast<int>(Bytes.size()), Bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        ASSERT_TRUE(engine.LoadObjectives(stream)) << c.what;
        engine.Update(16);
        EXPECT_EQ(engine.GetRoot()->GetState() == Objective::k_complete, c.completes) << c.what;
    }

    // Without a target nothing completes.
    ASSERT_TRUE(load(Writer.plain(KIND_KILL, "nobody")));
    Engine.Update(16);
    EXPECT_EQ(Engine.GetRoot()->GetState(), Objective::k_running);
}

TEST_F(ObjectivesTest, ARestrictionThatCompletesFailsTheListEvenWhenItsChildCompletesToo)
{
    NamedCharacter enemy("enemy"), hostage("hostage");
    name(enemy);
    name(hostage);
    // "exit" is not registered, so the second child can never complete. Only the enemy and the
    // hostage decide this test.
    ASSERT_TRUE(load(Writer.list({Writer.plain(KIND_KILL, "enemy"), trigger("exit")},
                                 {Writer.plain(KIND_KILL, "hostage")})));
    EXPECT_EQ(root().GetRestrictionCount(), 1);
    // With both characters alive, neither the child nor the restriction completes. This shows that
    // the failure below comes from the deaths.
    Engine.Update(16);
    EXPECT_EQ(root().GetState(), Objective::k_running);

    // Both die before the same update, so the result depends on the order inside it: restrictions
    // are looked at before the current child.
    enemy.m_health = 0.f;
    hostage.m_health = 0.f;
    Engine.Update(16);
    EXPECT_EQ(root().GetState(), Objective::k_failed);
    // The current child was not even looked at.
    EXPECT_EQ(root().GetChild(0)->GetState(), Objective::k_running);
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), 0);
    EXPECT_EQ(Engine.Failed, 1);
    // A further update of a failed root must not report the failure again, so the counter stays at
    // 1.
    Engine.Update(16);
    EXPECT_EQ(Engine.Failed, 1);
    EXPECT_EQ(Engine.Completed, 0);

    // A failed child fails the list: a nested list whose restriction breaks.
    TestEngine nested;
    // The guard is dead from the start, so the first update completes the inner restriction. That
    // fails the inner list, and the failure passes up to the outer one.
    NamedCharacter guard("guard", 0.f);
    nested.Objects["guard"] = &guard;
    Bytes = ObjectivesWriter::tree(Writer.list({Writer.list({trigger("x")}, {Writer.plain(KIND_KILL, "guard")}),
                                                trigger("y")}));
    BufferStream buffer(0, static_cast<int>(Bytes.size()), Bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    ASSERT_TRUE(nested.LoadObjectives(stream));
    nested.Update(16);
    EXPECT_EQ(nested.GetRoot()->GetState(), Objective::k_failed);
    EXPECT_EQ(nested.Failed, 1);
}

TEST_F(ObjectivesTest, CompletingTheLastChildCompletesTheRootAndReportsTheMissionOnce)
{
    NamedObject a("a"), b("b"), c("c");
    name(a);
    name(b);
    name(c);
    // The first child is a list of its own: its end moves the root on in the same update.
    ASSERT_TRUE(load(Writer.list({Writer.list({trigger("a", 1), trigger("b", 2)}), trigger("c", 3)})));
    // Only the root's direct children are counted: the nested list is one and "c" the other,
    // although the tree has three leaves.
    EXPECT_EQ(Engine.GetObjectiveCount(), 2);
    // The current objective is found by going down through the nested list to its running leaf,
    // not by stopping at the list.
    EXPECT_EQ(Engine.GetCurrentObjective()->m_textId, 1);
    // This update clears the change that the load reported, so the next one seen must come from
    // "a".
    Engine.Update(16);
    EXPECT_FALSE(Engine.HasCurrentObjectiveChanged());

    a.Triggered = true;
    Engine.Update(16);
    EXPECT_TRUE(Engine.HasCurrentObjectiveChanged());
    // The switch time restarts at 0 in the update that switches. The next update adds its own 20
    // ms, giving 20.
    EXPECT_EQ(Engine.GetLastObjectiveSwitchTime(), 0);
    EXPECT_EQ(Engine.GetCurrentObjective()->m_textId, 2);
    // The leaf has changed but the id has not, because the nested list is still child 0 of the
    // root.
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), 0);
    Engine.Update(20);
    EXPECT_FALSE(Engine.HasCurrentObjectiveChanged());
    EXPECT_EQ(Engine.GetLastObjectiveSwitchTime(), 20);

    // Finishing "b" ends the nested list, and the root moves to child 1 in the same update.
    b.Triggered = true;
    Engine.Update(16);
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), 1);
    EXPECT_EQ(Engine.GetCurrentObjective()->m_textId, 3);
    EXPECT_EQ(Engine.Completed, 0);

    c.Triggered = true;
    Engine.Update(16);
    EXPECT_EQ(root().GetState(), Objective::k_complete);
    EXPECT_EQ(Engine.Completed, 1);
    // The root stays complete, so more updates must leave the mission reported once.
    for (int i = 0; i < 3; ++i)
        Engine.Update(16);
    EXPECT_EQ(Engine.Completed, 1);
    EXPECT_EQ(Engine.Failed, 0);
}

TEST_F(ObjectivesTest, AnObjectiveCompletedOutsideTheUpdateStillSwitchesTheHud)
{
    // The objective pointer completes the current leaf after the world's update.
    ASSERT_TRUE(load(Writer.list({Writer.plain(KIND_REACH, "", 1), Writer.plain(KIND_REACH, "", 2)})));
    // Clears the change reported by the load, so that the flag below can only come from the
    // completion.
    Engine.Update(16);
    // A reach objective never completes in an update, which leaves this call as the only way to
    // finish it.
    Engine.GetCurrentObjective()->OnObjectiveComplete();
    EXPECT_TRUE(Engine.HasCurrentObjectiveChanged());
    // The next frame's update moves the list on; the frame after, the HUD switches to it.
    Engine.Update(16);
    EXPECT_EQ(Engine.GetCurrentObjective()->m_textId, 2);
    EXPECT_TRUE(Engine.HasCurrentObjectiveChanged());
}

TEST_F(ObjectivesTest, MarkersStayHiddenUntilTheirObjectiveIsActive)
{
    NamedObject a("a"), b("b"), first("first"), second1("second1"), second2("second2");
    for (NamedObject* o : {&a, &b, &first, &second1, &second2})
        name(*o);
    ObjectiveData one = trigger("a");
    // "missing" names no object. Its slot stays null, and the marker beside it must still be
    // shown.
    one.markers = {"first", "missing"};
    ObjectiveData two = trigger("b");
    two.markers = {"second1", "second2"};
    ASSERT_TRUE(load(Writer.list({one, two})));
    EXPECT_TRUE(first.Visible && first.Active);
    EXPECT_FALSE(second1.Visible || second1.Active || second2.Visible || second2.Active);
    EXPECT_EQ(Engine.GetObjective(0)->GetMarker(1), nullptr);

    // One update both hides the finished objective's marker and shows the two of the next.
    a.Triggered = true;
    Engine.Update(16);
    EXPECT_FALSE(first.Visible || first.Active);
    EXPECT_TRUE(second1.Visible && second1.Active && second2.Visible && second2.Active);

    // Resolving the names again after a checkpoint reload keeps the current markers shown.
    Engine.ReInit();
    EXPECT_FALSE(first.Visible);
    EXPECT_TRUE(second1.Visible && second1.Active);
}

TEST_F(ObjectivesTest, AProtectedCharacterSpawnedLaterIsPickedUpByItsName)
{
    ObjectiveData guard = trigger("door");
    guard.protectedName = "hostage";
    guard.icon = 4;
    // The copy differs only in its icon value, so any difference in how the two treat spawns comes
    // from that.
    ObjectiveData quiet = guard;
    quiet.icon = 0;
    ASSERT_TRUE(load(Writer.list({guard, quiet})));
    Objective* current = Engine.GetCurrentObjective();
    EXPECT_EQ(current->GetProtectedObject(), nullptr);

    // None of these is registered, so the spawn call is the only way they can reach the objective.
    // "hostage2" begins with the wanted name, which shows that the whole name must match.
    NamedCharacter stranger("hostage2"), hostage("hostage"), twin("hostage");
    Engine.OnCharacterSpawned(&stranger);
    Engine.OnCharacterSpawned(nullptr);
    EXPECT_EQ(current->GetProtectedObject(), nullptr);
    Engine.OnCharacterSpawned(&hostage);
    EXPECT_EQ(current->GetProtectedObject(), &hostage);
    // A known protected object is kept.
    Engine.OnCharacterSpawned(&twin);
    EXPECT_EQ(current->GetProtectedObject(), &hostage);

    // An objective whose icon value is 0 does not watch spawns.
    Engine.GetCurrentObjective()->OnObjectiveComplete();
    Engine.Update(16);
    Objective* next = Engine.GetCurrentObjective();
    // Makes sure the list has moved on; otherwise the check below would look at the first
    // objective, which already has its hostage.
    ASSERT_NE(next, current);
    Engine.OnCharacterSpawned(&hostage);
    EXPECT_EQ(next->GetProtectedObject(), nullptr);

    // Activation looks the protected name up in the world again.
    name(hostage);
    // Child 1 is already current, yet the reset activates it again, and that brings the new
    // lookup.
    Engine.ResetToCheckPoint(1);
    EXPECT_EQ(next->GetProtectedObject(), &hostage);
}

TEST_F(ObjectivesTest, ACheckpointMakesItsChildCurrentAndRestartsTheLaterOnes)
{
    NamedObject t0("t0"), t1("t1"), t2("t2"), t3("t3"), m1("m1");
    for (NamedObject* o : {&t0, &t1, &t2, &t3, &m1})
        name(*o);
    // The text ids 10 to 13 number the leaves in order, so the current leaf can be read from its
    // text even inside the nested list.
    ObjectiveData second = Writer.list({trigger("t1", 11), trigger("t2", 12)});
    ObjectiveData third = trigger("t3", 13);
    third.markers = {"m1"};
    ASSERT_TRUE(load(Writer.list({trigger("t0", 10), second, third}, {Writer.plain(KIND_KILL, "victim")})));
    NamedCharacter victim("victim");
    name(victim);
    // The victim was registered after the load, so the restriction has no target until the names
    // are resolved again here.
    Engine.ReInit();
    // Three steps for three leaves: "t0" moves the root to child 1, "t1" moves the nested list to
    // its second leaf, and "t2" ends that list and moves the root to child 2.
    for (NamedObject* o : {&t0, &t1, &t2})
    {
        o->Triggered = true;
        Engine.Update(16);
    }
    ASSERT_EQ(Engine.GetCurrentObjectiveId(), 2);

    Engine.ResetToCheckPoint(1);
    EXPECT_TRUE(Engine.HasCurrentObjectiveChanged());
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), 1);
    // Children before the checkpoint count as done; the checkpoint's own child runs again.
    EXPECT_EQ(root().GetChild(0)->GetState(), Objective::k_complete);
    EXPECT_EQ(root().GetChild(1)->GetState(), Objective::k_running);
    // The nested list starts again at its first child.
    EXPECT_EQ(Engine.GetCurrentObjective()->m_textId, 11);
    EXPECT_EQ(static_cast<ObjectiveList*>(root().GetChild(1))->GetChild(0)->GetState(), Objective::k_running);

    // The same position again is no change.
    Engine.Update(16);
    Engine.ResetToCheckPoint(1);
    EXPECT_FALSE(Engine.HasCurrentObjectiveChanged());

    // A mission failed by its restriction runs again from the checkpoint.
    victim.m_health = 0.f;
    Engine.Update(16);
    ASSERT_EQ(root().GetState(), Objective::k_failed);
    // The victim has to live again before the next update, or the restriction would fail the list
    // at once.
    victim.m_health = 100.f;
    Engine.ResetToCheckPoint(2);
    EXPECT_EQ(root().GetState(), Objective::k_running);
    EXPECT_TRUE(m1.Visible && m1.Active);
    Engine.Update(16);
    EXPECT_EQ(root().GetState(), Objective::k_running);
    // "t3" has not been triggered until now, so the last child is still open and its completion
    // ends the mission.
    t3.Triggered = true;
    Engine.Update(16);
    EXPECT_EQ(root().GetState(), Objective::k_complete);
    // Both ends were reported: the failure before the reset and the completion after it.
    EXPECT_EQ(Engine.Failed, 1);
    EXPECT_EQ(Engine.Completed, 1);

    // An index outside the root list restarts at objective 0.
    for (int index : {3, -1, 1000})
    {
        Engine.ResetToCheckPoint(index);
        EXPECT_EQ(Engine.GetCurrentObjectiveId(), 0) << index;
        EXPECT_EQ(root().GetChild(2)->GetState(), Objective::k_running) << index;
        EXPECT_EQ(Engine.GetCurrentObjective()->m_textId, 10) << index;
    }
}

// ---------------------------------------------------------------------------------------
// Damaged resources

std::string withInt(std::string bytes, int value)
{
    // Writes the low byte first, as the little-endian stream reads it: 1000000 (0x0F4240) becomes
    // 40 42 0F 00. The shift works on an unsigned value so that -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// `depth` lists, each holding the next, the innermost holding one plain objective.
ObjectiveData nestedLists(const ObjectivesWriter& writer, int depth)
{
    // Depth 0 returns this plain objective alone, and each round wraps one more list around it:
    // depth 2 gives a list in a list.
    ObjectiveData node = writer.plain();
    for (int i = 0; i < depth; ++i)
        node = writer.list({node});
    return node;
}

TEST_F(ObjectivesTest, ADamagedResourceIsRefusedWholeWithOneLogLine)
{
    const ObjectiveData plain = Writer.plain(KIND_REACH, "x");
    ObjectiveData other = plain;
    other.type = TYPE_OTHER;
    ObjectiveData sixMarkers = plain;
    sixMarkers.markers.assign(6, "m");
    ObjectiveData fiveMarkers = plain;
    fiveMarkers.markers.assign(5, "m");
    // Holds the list's own record without the two counts that follow it, children first and
    // restrictions second. The last cases append these with withInt, which copies the string, so
    // every case starts from the same bytes.
    const std::string listRecord = ObjectivesWriter::record(Writer.list({}));

    struct Case
    {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // Each limit is tested on both sides: 5 markers load and 6 do not, and likewise 50 and 51
    // children, 32 and 33 restrictions, and 32 and 33 nested lists.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"a root of another type", ObjectivesWriter::tree(other), false},
        {"a child of another type", ObjectivesWriter::tree(Writer.list({plain, other})), false},
        {"a restriction of another type", ObjectivesWriter::tree(Writer.list({plain}, {other})), false},
        {"six markers", ObjectivesWriter::tree(sixMarkers), false},
        {"five markers", ObjectivesWriter::tree(Writer.list({fiveMarkers})), true},
        {"51 children", ObjectivesWriter::tree(Writer.list(std::vector<ObjectiveData>(51, plain))), false},
        {"50 children", ObjectivesWriter::tree(Writer.list(std::vector<ObjectiveData>(50, plain))), true},
        {"33 restrictions", ObjectivesWriter::tree(Writer.list({plain}, std::vector<ObjectiveData>(33, plain))), false},
        {"32 restrictions", ObjectivesWriter::tree(Writer.list({plain}, std::vector<ObjectiveData>(32, plain))), true},
        {"33 nested lists", ObjectivesWriter::tree(nestedLists(Writer, 33)), false},
        {"32 nested lists", ObjectivesWriter::tree(nestedLists(Writer, 32)), true},
        {"a child count of a million", withInt(listRecord, 1000000), false},
        {"a negative child count", withInt(listRecord, -1), false},
        {"no restriction count", withInt(listRecord, 0), false},
        {"an empty list", withInt(withInt(listRecord, 0), 0), true},
    };
    for (const Case& c : cases)
    {
        TestEngine engine;
        Bytes = c.bytes;
        BufferStream buffer(0, static_cast<int>(Bytes.size()), Bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        // The capture has to start before the load, because the refusal is logged while loading.
        testing::internal::CaptureStdout();
        // The id 7 is passed only so that it can be found again in the log line.
        EXPECT_EQ(engine.LoadObjectives(stream, 7), c.loads) << c.what;
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(engine.GetRoot() != nullptr, c.loads) << c.what;
        if (!c.loads)
        {
            EXPECT_EQ(engine.GetObjectiveCount(), 0) << c.what;
            EXPECT_EQ(engine.GetCurrentObjective(), nullptr) << c.what;
            EXPECT_NE(log.find("objectives resource 7 refused"), std::string::npos) << c.what << ": " << log;
            // Counting line ends shows that a refusal deep in a tree is not logged again at each
            // level above it.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
        }
    }

    // Every cut of a whole tree is refused, and a string length past the end as well.
    ObjectiveData marked = trigger("target");
    marked.markers = {"m"};
    marked.protectedName = "p";
    const std::string whole = ObjectivesWriter::tree(Writer.list({marked, plain}, {plain}));
    // Tries every shorter length, from no bytes to one byte less than the tree. The whole tree
    // loads further down, so the refusals come from the cut alone.
    for (std::size_t size = 0; size < whole.size(); ++size)
    {
        TestEngine engine;
        Bytes = whole.substr(0, size);
        BufferStream buffer(0, static_cast<int>(Bytes.size()), Bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(engine.LoadObjectives(stream)) << size;
        testing::internal::GetCapturedStdout();
    }
    // A refused load also drops what an earlier load held.
    ASSERT_TRUE(load(whole));
    testing::internal::CaptureStdout();
    // The fixture's engine holds a loaded tree at this point. A refusal has to leave it empty, not
    // with the old tree or part of the new one.
    EXPECT_FALSE(load(whole.substr(0, 30)));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Engine.GetRoot(), nullptr);
    EXPECT_EQ(Engine.GetCurrentObjectiveId(), -1);
}

// ---------------------------------------------------------------------------------------
// The level tool's dump

ToolRun runLevel(const std::string& arguments) { return runTool(TARN_LEVEL, arguments); }

TEST_F(ObjectivesTest, TheLevelToolPrintsATreeAndRefusesADamagedOne)
{
    // The tool reads types 0 and 1, as the sample folder's constants have them.
    const ObjectivesWriter sample(0, 1);
    // The tree has two children and a restriction, so the dump has to label both groups and number
    // each from 0.
    ObjectiveData gallery = sample.plain(1, "gallery", 101);
    gallery.markers = {"m1"};
    const std::string tree = ObjectivesWriter::tree(sample.list({gallery, sample.plain(5, "vault", 102)},
                                                                {sample.plain(0, "hostage")}));
    put("objectives.bin", tree);
    // Losing the last 3 bytes leaves a file that begins correctly and only runs out at its end.
    put("cut.bin", tree.substr(0, tree.size() - 3));

    // The quotes keep a folder path with blanks together as one argument.
    const ToolRun good = runLevel("dump objectives '" + (Folder / "objectives.bin") + "'");
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find("root list:"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("  child 0 objective: kind 1, text 101"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("target \"gallery\", protected \"\", markers \"m1\""), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("  child 1 objective: kind 5, text 102"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("  restriction 0 objective: kind 0"), std::string::npos) << good.out;

    const ToolRun cut = runLevel("dump objectives '" + (Folder / "cut.bin") + "'");
    // The damaged file must show in the exit status as well as in the message, so that scripts can
    // notice it.
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("not an objectives resource"), std::string::npos) << cut.out;
}

} // namespace
} // namespace test
} // namespace tarn

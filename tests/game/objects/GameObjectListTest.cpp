// The object list: linking, filtered walks that skip unspawned objects, bounded fills and the
// name lookups.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "game/objects/IterationCondition.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;

// Checks how objects are linked into a list and found again. The first test builds a list of its
// own and follows the next and previous links by hand; the others fill the fixture's list with
// add() and query it through list(). Walks, fills and lookups follow the order of adding, so the
// expected first match is the object added earliest. A null condition lets every spawned object
// through.
TEST_F(ObjectModelTest, LinkingKeepsFirstAndLastRight)
{
    GameObjectList own;
    auto* only = new Thing(*Level, "only");
    own.Add(only);
    EXPECT_EQ(own.GetFirstObject(), only);
    EXPECT_EQ(own.GetLastObject(), only);
    // Removing the sole object has to clear both ends of the list and the object's own links,
    // since the same object is linked in again below.
    own.Remove(only);
    EXPECT_EQ(own.GetFirstObject(), nullptr);
    EXPECT_EQ(own.GetLastObject(), nullptr);
    EXPECT_EQ(only->GetNext(), nullptr);
    EXPECT_EQ(only->GetPrev(), nullptr);

    auto* a = new Thing(*Level, "a");
    auto* b = new Thing(*Level, "b");
    own.Add(a);
    // Inserting behind the last object has to move the end of the list; the insertion of b between
    // two objects must leave it alone.
    own.InsertAfter(only, a);
    EXPECT_EQ(own.GetLastObject(), only);
    own.InsertAfter(b, a);
    EXPECT_EQ(a->GetNext(), b);
    EXPECT_EQ(b->GetNext(), only);
    EXPECT_EQ(only->GetPrev(), b);
    EXPECT_EQ(own.GetLastObject(), only);
    own.Remove(b);
    EXPECT_EQ(a->GetNext(), only);
    EXPECT_EQ(only->GetPrev(), a);
    // Neither neighbour points at b any more, so it can be deleted.
    delete b;
}

TEST_F(ObjectModelTest, FillListCountsWithoutAnArrayAndReportsACutList)
{
    for (const char* name : {"a", "b", "c"})
        add(name);
    GameObject* out[2] = {};
    // Starts at -1 so that the 0 expected below can only have been written by FillList.
    int count = -1;
    // Maximum 0: false at the first object, nothing counted.
    EXPECT_FALSE(list().FillList(nullptr, 0, out, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(list().FillList(nullptr, 10, nullptr, count));
    EXPECT_EQ(count, 3);
    // Three objects for two slots: the result is false, the count stops at 2 and the array holds
    // the first two in list order.
    EXPECT_FALSE(list().FillList(nullptr, 2, out, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out[0], list().GetGameObjectByName("a"));
    EXPECT_EQ(out[1], list().GetGameObjectByName("b"));
}

TEST_F(ObjectModelTest, WalksSkipUnspawnedObjectsUnlessAsked)
{
    Thing* a = add("a");
    Thing* b = add("b");
    Thing* c = add("c");
    // State bit 8 marks an object as unspawned; with a and b marked, only c is left for a plain
    // walk.
    b->SetStateBits(static_cast<int>(state(8)));
    a->SetStateBits(static_cast<int>(state(8)));
    EXPECT_EQ(list().GetFirst(nullptr), c);
    EXPECT_EQ(list().GetFirst(nullptr, true), a);
    EXPECT_EQ(list().GetNext(nullptr, a, true), b);
    // The walk may start from an unspawned object: from a it passes over b and ends at c.
    EXPECT_EQ(list().GetNext(nullptr, a), c);
    EXPECT_EQ(list().GetGameObjectByName("b"), nullptr);
    const IterationConditionName named("b");
    EXPECT_EQ(list().GetFirst(&named, true), b);
}

TEST_F(ObjectModelTest, PrefixesMatchInAnyCaseAndTheRandomPickStaysAmongThem)
{
    Thing* upper = add("GUARD_1");
    Thing* mixed = add("Guard_2");
    // Shorter than the prefix asked for, so it must not match.
    add("gua");
    add("sentry");
    EXPECT_EQ(list().GetGameObjectByPrefix("guard"), upper);
    EXPECT_EQ(list().GetGameObjectByPrefix("nobody"), nullptr);
    std::set<GameObject*> drawn;
    // A fixed seed makes the draws repeatable; 40 of them leave practically no chance that one of
    // the two guards is never picked.
    std::srand(7);
    for (int i = 0; i < 40; ++i)
        drawn.insert(list().GetRandomGameObjectByPrefix("gUaRd"));
    EXPECT_EQ(drawn, (std::set<GameObject*>{upper, mixed}));
    EXPECT_EQ(list().GetRandomGameObjectByPrefix("nobody"), nullptr);
}

TEST_F(ObjectModelTest, EmptyAndAcceptsEverythingEmptyOrRejectsEverything)
{
    Thing* a = add("a");
    const IterationConditionAnd all;
    const IterationConditionOr any;
    EXPECT_TRUE(all.IsRespected(*a));
    EXPECT_FALSE(any.IsRespected(*a));
    int count = 0;
    // The result is true because nothing was cut off: finding no object is not a failure.
    EXPECT_TRUE(list().FillList(&any, 5, nullptr, count));
    EXPECT_EQ(count, 0);
}

/*
 * Exercises SIDedCollection, a table that files values under both a name and a small numeric id,
 * through two instantiations: counted pointers with the default traits, and plain structs with
 * custom traits and a removal hook. Each test builds its own collection and checks return values
 * together with the state left behind, so later expectations depend on the ids and holes made by
 * earlier calls. The static live-object count is the one piece of state shared between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SIDedCollection.h"

namespace {

// A counted value like a texture: handed out through intrusive pointers, so it starts at 0.
class Item : public korin::IReferenceCounted
{
public:
    // The first ItemPtr raises the count from 0 to 1, so an item held by the collection alone has
    // a count of 1.
    explicit Item(int tag) : korin::IReferenceCounted(0), Tag(tag) { ++Alive; }
    ~Item() override { --Alive; }
    int Tag;
    static int Alive;
};
int Item::Alive = 0;

typedef boost::intrusive_ptr<Item> ItemPtr;

struct SItemProperties
{
    // A default other than the 5 written by the rename test, so a reset record can be told from a
    // kept one.
    SItemProperties() : Format(39) {}
    int Format;
};

typedef korin::core::detail::SIDedCollection<ItemPtr, unsigned short, SItemProperties> Items;

// Returned where no id exists: failed lookups, refused insertions, and getMaxID() of a collection
// that has had no entries.
const unsigned short Absent = 0xFFFF;

// Returns a new[] copy with room for the terminator. The caller hands ownership to the collection
// by passing true as the last argument of insert or rename.
char* ownedText(const char* text)
{
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

} // namespace

TEST(IDedCollection, InsertRemoveAndReuseTheLowestFreeId)
{
    Items items;
    EXPECT_EQ(items.getMaxID(), Absent);
    EXPECT_EQ(items.insert("a", ItemPtr(new Item(0)), false), 0);
    EXPECT_EQ(items.insert("b", ItemPtr(new Item(1)), false), 1);
    EXPECT_EQ(items.insert("c", ItemPtr(new Item(2)), false), 2);
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(items.getNextId(), 3);

    EXPECT_TRUE(items.remove(1));
    EXPECT_EQ(items.getNextId(), 1);
    EXPECT_FALSE(items.get(1));
    EXPECT_EQ(items.getId("b"), Absent);
    EXPECT_FALSE(items.remove(1)); // already free

    // The hole at 1 is filled before the table grows; with 0, 1 and 2 taken again, the next id is
    // 3.
    EXPECT_EQ(items.insert("d", ItemPtr(new Item(3)), false), 1);
    EXPECT_EQ(items.getNextId(), 3);
    EXPECT_EQ(items.insert("e", ItemPtr(new Item(4)), false), 3);
    EXPECT_EQ(items.get(1)->Tag, 3);
    EXPECT_EQ(items.getId("d"), 1);
    EXPECT_STREQ(items.getName(3), "e");
    EXPECT_EQ(items.size(), 4);
}

TEST(IDedCollection, LookupsOfAbsentNamesAndIds)
{
    Items items;
    items.insert("wall", ItemPtr(new Item(7)), false);
    EXPECT_EQ(items.getId("Wall"), Absent);
    EXPECT_EQ(items.getId(""), Absent);
    EXPECT_EQ(items.getId(nullptr), Absent);
    // With one entry at id 0, 1 lies just past the table's end and 200 far beyond it.
    const unsigned short ids[] = {Absent, 1, 200};
    for (unsigned short id : ids)
    {
        EXPECT_FALSE(items.get(id)) << id;
        EXPECT_EQ(items.getName(id), nullptr) << id;
        // Forcing overrides only the in-use test; an id without an entry still fails.
        EXPECT_FALSE(items.remove(id, true)) << id;
        EXPECT_FALSE(items.rename(id, "other", false)) << id;
    }
    EXPECT_EQ(items.get(0)->Tag, 7);
}

TEST(IDedCollection, RemovalIsRefusedWhileAnotherHolderExists)
{
    Items items;
    ItemPtr heldByMaterial(new Item(1));
    // The collection's copy raises the count to 2, which is what makes the plain remove refuse.
    const unsigned short id = items.insert("held", heldByMaterial, false);
    EXPECT_FALSE(items.remove(id));
    EXPECT_EQ(items.get(id), heldByMaterial);
    // A forced removal drops only the collection's reference, so the item lives on with a count of
    // 1.
    EXPECT_TRUE(items.remove(id, true));
    EXPECT_FALSE(items.get(id));
    EXPECT_EQ(heldByMaterial->getReferenceCount(), 1);
}

TEST(IDedCollection, TableShortensOnlyBehindTheLastOccupiedEntry)
{
    Items items;
    const char* names[] = {"n0", "n1", "n2", "n3", "n4"};
    for (int i = 0; i < 5; ++i)
        items.insert(names[i], ItemPtr(new Item(i)), false);
    EXPECT_EQ(items.getMaxID(), 4);

    EXPECT_TRUE(items.remove(4));
    EXPECT_EQ(items.getMaxID(), 3);
    EXPECT_EQ(items.getNextId(), 4);

    // Entry 0 becomes a hole at the front; ids are positions in the table, so the entries behind
    // it must not move.
    EXPECT_TRUE(items.remove(0));
    EXPECT_EQ(items.getMaxID(), 3);
    EXPECT_EQ(items.getNextId(), 0);

    // Freeing a hole and then the last entry cuts both.
    EXPECT_TRUE(items.remove(2));
    // Entry 2 is already a hole, so the cut runs back to entry 1 and the highest id falls from 3
    // to 1.
    EXPECT_TRUE(items.remove(3));
    EXPECT_EQ(items.getMaxID(), 1);
    EXPECT_EQ(items.getNextId(), 0);

    // The last entry of all keeps the table's length.
    EXPECT_TRUE(items.remove(1));
    EXPECT_EQ(items.size(), 0);
    // getMaxID() tells the table's length, not whether anything is in it; use size() to test for
    // emptiness.
    EXPECT_EQ(items.getMaxID(), 1);
    EXPECT_FALSE(items.get(1));
    EXPECT_EQ(items.insert("again", ItemPtr(new Item(9)), false), 0);
    EXPECT_EQ(items.getNextId(), 1);
}

TEST(IDedCollection, RemoveUnusedTakesOnlyEntriesHeldByTheCollectionAlone)
{
    // Alive is shared by the whole process, so the checks compare with its value at the start.
    const int before = Item::Alive;
    {
        // The inner block destroys both the collection and keep before the final count is taken.
        Items items;
        ItemPtr keep(new Item(1));
        items.insert("a", ItemPtr(new Item(0)), false);
        items.insert("b", keep, false);
        items.insert("c", ItemPtr(new Item(2)), false);
        items.insert("d", ItemPtr(new Item(3)), false);
        // a, c and d go; b has a count of 2 and stays at id 1, so the table is cut behind it.
        EXPECT_EQ(items.removeUnused(), 3u);
        EXPECT_EQ(items.size(), 1);
        EXPECT_EQ(items.getId("b"), 1);
        EXPECT_EQ(items.getMaxID(), 1);
        EXPECT_EQ(Item::Alive, before + 1);
        EXPECT_EQ(items.removeAll(true), 1u);
        EXPECT_EQ(keep->getReferenceCount(), 1);
    }
    EXPECT_EQ(Item::Alive, before);
}

TEST(IDedCollection, RenameKeepsTheIdAndResetsTheProperties)
{
    Items items;
    const unsigned short a = items.insert("a", ItemPtr(new Item(0)), false);
    const unsigned short b = items.insert("b", ItemPtr(new Item(1)), false);
    items.getProperties(a).Format = 5;

    // A name already in use refuses the rename before anything changes: both ids and the edited
    // Format survive.
    EXPECT_FALSE(items.rename(a, "b", false));
    EXPECT_EQ(items.getId("a"), a);
    EXPECT_EQ(items.getId("b"), b);
    EXPECT_EQ(items.getProperties(a).Format, 5);

    EXPECT_TRUE(items.rename(a, ownedText("z"), true));
    EXPECT_EQ(items.getId("a"), Absent);
    EXPECT_EQ(items.getId("z"), a);
    EXPECT_EQ(items.getProperties(a).Format, 39);

    // Iteration is in name order and gives name, properties and id.
    std::vector<std::pair<std::string, unsigned short>> seen;
    // Name order differs from id order here: "b" with id 1 comes before "z" with id 0.
    for (Items::const_id_iterator it = items.idBegin(); it != items.idEnd(); ++it)
        seen.push_back(std::make_pair(std::string(it->first.Text), it->second.Id));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, unsigned short>>{{"b", b}, {"z", a}}));
}

TEST(IDedCollection, OwnedNamesAreFreedWithTheirEntries)
{
    // Leak detection checks that every owned text goes: by removal, by rename and at destruction.
    Items items;
    const unsigned short a = items.insert(ownedText("first"), ItemPtr(new Item(0)), true);
    items.insert(ownedText("second"), ItemPtr(new Item(1)), true);
    items.insert(ownedText("third"), ItemPtr(new Item(2)), true);
    EXPECT_TRUE(items.remove(a));
    EXPECT_TRUE(items.rename(items.getId("second"), ownedText("renamed"), true));
    // A duplicate or null name adds nothing; an owned text is released at once.
    EXPECT_EQ(items.insert(ownedText("third"), ItemPtr(new Item(3)), true), Absent);
    EXPECT_EQ(items.insert(nullptr, ItemPtr(new Item(4)), false), Absent);
    // Three entries less the removed one; the rename and the two refused insertions leave the
    // number alone.
    EXPECT_EQ(items.size(), 2);
}

namespace {

// A value that is not a pointer, with the in-use test on its property record, as the global
// shader parameters have it; the removal hook clears a side table like a renderer slot table.
struct SParam
{
    // A null Name marks the empty value; Size -1 lets the test recognise it when get() returns it.
    SParam() : Name(nullptr), Size(-1) {}
    SParam(const char* name, int size) : Name(name), Size(size) {}
    const char* Name;
    int Size;
};

struct SUseCount
{
    SUseCount() : Uses(1) {}
    int Uses;
};

struct SParamTraits
{
    static const SParam& empty()
    {
        // A function-local static outlives every call, so the returned reference stays valid.
        static const SParam none;
        return none;
    }
    static bool isEmpty(const SParam& value) { return value.Name == nullptr; }
    // The value is ignored: a count of 1 means unused, and any other number, 0 included, means in
    // use.
    static bool isInUse(const SParam&, const SUseCount& uses) { return uses.Uses != 1; }
};

class Params : public korin::core::detail::SIDedCollection<SParam, unsigned short, SUseCount, SParamTraits>
{
public:
    std::vector<unsigned short> Removed;

protected:
    // Records ids in the order of removal, so the test can see which entries went through the
    // hook.
    void onRemove(unsigned short id, SParam&, SUseCount&) override { Removed.push_back(id); }
};

} // namespace

TEST(IDedCollection, ValueTraitsAndRemovalHookOfAnOwner)
{
    Params params;
    const unsigned short light = params.insert("light", SParam("light", 4), false);
    const unsigned short fog = params.insert("fog", SParam("fog", 1), false);
    // Makes fog count as in use, so the unforced removeAll() takes light alone and returns 1.
    params.getProperties(fog).Uses = 2;

    EXPECT_EQ(params.get(Absent).Size, -1);
    EXPECT_EQ(params.removeAll(), 1u);
    EXPECT_EQ(params.Removed, (std::vector<unsigned short>{light}));
    EXPECT_EQ(params.get(light).Size, -1);
    EXPECT_EQ(params.get(fog).Size, 1);
    // Forcing skips the in-use test but not the hook, so fog's id is appended after light's.
    EXPECT_TRUE(params.remove(fog, true));
    EXPECT_EQ(params.Removed, (std::vector<unsigned short>{light, fog}));
}

// Arrays, hash tables, counted and weak pointers, checked casts.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_object_interface.h"
#include "src/libs/reel/src/base/cast_to.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "tests/src/libs/reel/ReelTestSupport.h"

namespace {

using tarn::test::ReelAllocatorTest;
using ReelContainers = ReelAllocatorTest;

// Counts its live instances, to show what the containers construct and destroy.
struct Tracked
{
    static int live;
    int value;
    Tracked(int v = 0) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

TEST_F(ReelContainers, ArraysGrowByHalfAndShrinkWithoutLosingTheirBuffer)
{
    {
        reel::array<Tracked> a;
        a.resize(10);
        EXPECT_EQ(a.capacity(), 15);
        EXPECT_EQ(Tracked::live, 10);
        a.resize(4);
        EXPECT_EQ(Tracked::live, 4);
        EXPECT_EQ(a.capacity(), 15);

        reel::array<Tracked> full;
        full.reserve(4);
        for (int i = 0; i < 4; ++i)
            full.push_back(Tracked(i));
        full.push_back(Tracked(4));
        EXPECT_EQ(full.capacity(), 7);
        full.remove(1);
        ASSERT_EQ(full.size(), 4);
        EXPECT_EQ(full[0].value, 0);
        EXPECT_EQ(full[1].value, 2);
        EXPECT_EQ(full[3].value, 4);
        // Pushing an element of the array itself while it grows.
        full.push_back(full[0]);
        full.push_back(full[0]);
        full.push_back(full[3]);
        EXPECT_EQ(full[6].value, 4);

        reel::array<Tracked> copy(full);
        EXPECT_EQ(copy.size(), 7);
        copy.release_buffer();
        EXPECT_EQ(copy.capacity(), 0);
        EXPECT_EQ(copy.data(), nullptr);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(ReelContainers, AnArrayOverAUsersBufferNeverGrowsIntoMemoryItDoesNotOwn)
{
    int storage[4] = {};
    {
        reel::array<int> a(storage, 3);
        EXPECT_TRUE(a.push_back(1));
        EXPECT_TRUE(a.push_back(2));
        EXPECT_TRUE(a.push_back(3));
        EXPECT_FALSE(a.push_back(4));
        EXPECT_FALSE(a.resize(4));
        EXPECT_EQ(a.size(), 3);
        EXPECT_EQ(storage[3], 0);
        a.reserve(100);
        a.release_buffer();
        EXPECT_EQ(a.data(), storage);
        EXPECT_EQ(a.capacity(), 3);
        EXPECT_EQ(a.size(), 0);
    }
    EXPECT_EQ(storage[0], 1);
    EXPECT_TRUE(Log.Contains("buffer not owned"));
}

// A functor that sends every key to the same home slot, or gives -1.
template<int Value>
struct ConstantHash
{
    std::uint32_t operator()(const int&) const { return static_cast<std::uint32_t>(Value); }
};
// The key itself: home slot = key & mask.
struct IdentityHash
{
    std::uint32_t operator()(const int& key) const { return static_cast<std::uint32_t>(key); }
};

TEST_F(ReelContainers, AnUnfilledResizeKeepsTheElementsAndTakesAnExactBlock)
{
    reel::array<int> a;
    for (int i = 0; i < 3; ++i)
        a.push_back(i + 1);
    // Growth beyond the buffer: the elements there are kept, the block is exactly the size.
    ASSERT_TRUE(a.resize_unfilled(1000));
    EXPECT_EQ(a.size(), 1000);
    EXPECT_EQ(a.capacity(), 1000);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    a[999] = 7;
    // Within the buffer, and shrinking: the buffer stays.
    const int* buffer = a.data();
    ASSERT_TRUE(a.resize_unfilled(10));
    ASSERT_TRUE(a.resize_unfilled(500));
    EXPECT_EQ(a.data(), buffer);
    EXPECT_EQ(a[1], 2);

    int storage[4] = {};
    reel::array<int> fixed(storage, 4);
    EXPECT_TRUE(fixed.resize_unfilled(4));
    EXPECT_FALSE(fixed.resize_unfilled(5));
    EXPECT_EQ(fixed.size(), 4);
    EXPECT_EQ(fixed.data(), storage);
    EXPECT_TRUE(Log.Contains("buffer not owned"));
}

TEST_F(ReelContainers, ClearingForARefillKeepsOnlyBuffersFromTheHost)
{
    // 4 ints lie in a slab, 1000 come from the host.
    reel::array<int> small;
    small.resize(4);
    small.clear_for_refill();
    EXPECT_EQ(small.data(), nullptr);
    reel::array<int> large;
    large.resize(1000);
    const int* buffer = large.data();
    large.clear_for_refill();
    EXPECT_EQ(large.size(), 0);
    EXPECT_EQ(large.data(), buffer);
    EXPECT_EQ(large.capacity(), 1500);

    reel::hash<int, int> few;
    few.add(1, 1);
    few.clear_for_refill();
    EXPECT_EQ(few.capacity(), 0);
    // A table with marked heads and chains, emptied and filled again.
    {
        reel::hash<int, Tracked, IdentityHash> many;
        for (int i = 0; i < 200; ++i)
            many.add(i * 256, Tracked(i));
        for (int i = 0; i < 200; i += 3)
            many.remove(i * 256);
        // The head of slot 0's chain goes too: its slot stays marked, linking the chain.
        if (many.slot(0).hash_value != -1)
            many.remove(many.slot(0).first);
        ASSERT_EQ(many.slot(0).hash_value, -1);
        const int capacity = many.capacity();
        many.clear_for_refill();
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_EQ(many.size(), 0);
        EXPECT_EQ(many.capacity(), capacity);
        EXPECT_TRUE(many.begin() == many.end());
        for (int i = 0; i < 200; ++i)
            EXPECT_FALSE(many.get(i * 256, nullptr)) << i;
        for (int i = 0; i < 100; ++i)
            many.add(i * 256 + 1, Tracked(i));
        for (int i = 0; i < 100; ++i)
        {
            Tracked value;
            EXPECT_TRUE(many.get(i * 256 + 1, &value)) << i;
            EXPECT_EQ(value.value, i);
        }
        EXPECT_EQ(many.capacity(), capacity);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(ReelContainers, HashesDoubleOnceTwoThirdsAreUsed)
{
    reel::hash<int, int> h;
    EXPECT_EQ(h.capacity(), 0);
    for (int i = 0; i < 6; ++i)
        h.add(i, i * 10);
    EXPECT_EQ(h.capacity(), 8);
    h.add(6, 60);
    EXPECT_EQ(h.capacity(), 16);
    for (int i = 7; i < 11; ++i)
        h.add(i, i * 10);
    EXPECT_EQ(h.capacity(), 16);
    h.add(11, 110);
    EXPECT_EQ(h.capacity(), 32);
    for (int i = 0; i < 12; ++i)
    {
        int value = -1;
        EXPECT_TRUE(h.get(i, &value));
        EXPECT_EQ(value, i * 10);
    }
    EXPECT_TRUE(h.get(3, nullptr));
    EXPECT_FALSE(h.get(99, nullptr));
    h.set(3, 33);
    h.set(99, 990);
    EXPECT_EQ(h.size(), 13);
    int sum = 0;
    for (const auto& e : h)
        sum += e.second;
    EXPECT_EQ(sum, 660 - 30 + 33 + 990);

    h.set_raw_capacity(32);
    EXPECT_EQ(h.capacity(), 32);
    h.set_raw_capacity(0);
    EXPECT_EQ(h.capacity(), 0);
    EXPECT_EQ(h.size(), 0);
    h.set_raw_capacity(3);
    EXPECT_EQ(h.capacity(), 4);
    h.set_raw_capacity(5);
    EXPECT_EQ(h.capacity(), 8);
    h.set_raw_capacity(9);
    EXPECT_EQ(h.capacity(), 16);
}

TEST_F(ReelContainers, RemovedChainHeadsKeepTheirFollowersReachable)
{
    {
        reel::hash<int, Tracked, ConstantHash<5>> h;
        h.add(1, Tracked(1));
        h.add(2, Tracked(2));
        h.add(3, Tracked(3));
        h.remove(h.slot(5).first);
        // The head slot is now a marked head: skipped, but its chain is still there.
        EXPECT_EQ(h.size(), 2);
        EXPECT_EQ(h.slot(5).hash_value, -1);
        int seen = 0;
        for (const auto& e : h)
            seen += e.first;
        EXPECT_EQ(seen, 1 + 2);
        h.add(4, Tracked(4));
        for (int key : {1, 2, 4})
            EXPECT_TRUE(h.get(key, nullptr)) << key;
        EXPECT_FALSE(h.get(3, nullptr));
        EXPECT_EQ(Tracked::live, 3);
        h.remove(4);
        h.remove(1);
        h.remove(2);
        EXPECT_EQ(h.size(), 0);
    }
    EXPECT_EQ(Tracked::live, 0);

    // A key whose functor gives -1 is stored as -32769 and found again.
    reel::hash<int, int, ConstantHash<-1>> minus;
    minus.add(7, 70);
    EXPECT_EQ(minus.slot(minus.find_index(7)).hash_value, -32769);
    EXPECT_TRUE(minus.get(7, nullptr));
}

TEST_F(ReelContainers, AFollowerInAnotherKeysHomeSlotMovesOut)
{
    reel::hash<int, int, IdentityHash> h;
    h.add(1, 10);
    // Same home: the new key heads the chain and the old head follows in the next free slot.
    h.add(9, 90);
    EXPECT_EQ(h.find_index(9), 1);
    EXPECT_EQ(h.find_index(1), 2);
    // Slot 2 is the home of 2: the follower moves on and its chain is relinked.
    h.add(2, 20);
    EXPECT_EQ(h.find_index(2), 2);
    EXPECT_EQ(h.find_index(1), 3);
    EXPECT_EQ(h.slot(1).next_in_chain, 3);
    for (int key : {1, 9, 2})
        EXPECT_TRUE(h.get(key, nullptr)) << key;
    h.remove(1);
    EXPECT_TRUE(h.get(9, nullptr));
}

TEST_F(ReelContainers, FindOrAddAndRemovalBySlotActAsTheirKeyedForms)
{
    // All keys in one chain, so that a removal by slot has a head and followers to relink.
    reel::hash<int, int, ConstantHash<3>> h;
    bool added = false;
    for (int key = 1; key <= 5; ++key)
    {
        const int index = h.find_or_add(key, key * 10, &added);
        EXPECT_TRUE(added) << key;
        ASSERT_GE(index, 0);
        EXPECT_EQ(h.slot(index).first, key);
    }
    const int index = h.find_or_add(3, 99, &added);
    EXPECT_FALSE(added);
    EXPECT_EQ(h.slot(index).second, 30);
    EXPECT_EQ(h.size(), 5);
    // The head, a follower and the last of the chain go by their slots.
    for (int key : {5, 3, 1})
        h.remove_at(h.find_index(key));
    EXPECT_EQ(h.size(), 2);
    for (int key : {2, 4})
        EXPECT_TRUE(h.get(key, nullptr)) << key;
    for (int key : {1, 3, 5})
        EXPECT_FALSE(h.get(key, nullptr)) << key;
    EXPECT_GE(h.find_or_add(5, 50, &added), 0);
    EXPECT_TRUE(added);
    EXPECT_TRUE(h.get(5, nullptr));
}

TEST_F(ReelContainers, ManyRemovalsNeverLeaveTheTableWithoutRoom)
{
    // Keys that share a home slot, removed head first, leave marked heads behind; whatever the
    // pattern, adding must find room.
    reel::hash<int, int, IdentityHash> h;
    for (int round = 0; round < 50; ++round)
    {
        for (int home = 0; home < 8; ++home)
        {
            h.add(home + 8 * round, 1);
            h.add(home + 8 * round + 64, 2);
        }
        for (int home = 0; home < 8; ++home)
            h.remove(home + 8 * round);
        for (int home = 0; home < 8; ++home)
            h.remove(home + 8 * round + 64);
    }
    EXPECT_EQ(h.size(), 0);
    h.add(3, 1);
    h.add(11, 2);
    EXPECT_TRUE(h.get(11, nullptr));
}

// The table as a plain transcription of its rules, with the free slot found by stepping one
// slot at a time from the home slot: the table must put every entry where this puts it.
class SteppingTable
{
public:
    struct Slot
    {
        int next = -2, hash = 0, key = 0;
    };
    std::vector<Slot> slots;
    int count = 0;

    void add(int key)
    {
        if (slots.empty())
            rehash(8);
        else if (count * 3 > static_cast<int>(slots.size()) * 2)
            rehash(static_cast<int>(slots.size()) * 2);
        place(key, key == -1 ? -32769 : key);
    }
    void remove(int key)
    {
        const int i = find(key);
        if (i < 0)
            return;
        const int mask = static_cast<int>(slots.size()) - 1;
        const int home = slots[i].hash & mask;
        if (home == i)
        {
            if (slots[i].next == -1)
                slots[i] = Slot{};
            else
                slots[i].hash = -1;
        }
        else
        {
            int previous = home;
            while (slots[previous].next != i)
                previous = slots[previous].next;
            slots[previous].next = slots[i].next;
            slots[i] = Slot{};
        }
        --count;
    }

private:
    int find(int key) const
    {
        const int mask = static_cast<int>(slots.size()) - 1;
        const int home = key & mask;
        if (slots[home].next == -2 || (slots[home].hash != -1 && (slots[home].hash & mask) != home))
            return -1;
        for (int i = home;; i = slots[i].next)
        {
            if (slots[i].hash == key && slots[i].key == key)
                return i;
            if (slots[i].next < 0)
                return -1;
        }
    }
    void rehash(int capacity)
    {
        std::vector<Slot> old;
        old.swap(slots);
        slots.resize(static_cast<std::size_t>(capacity));
        count = 0;
        for (const Slot& e : old)
            if (e.next != -2 && e.hash != -1)
                place(e.key, e.hash);
    }
    void place(int key, int hash)
    {
        const int mask = static_cast<int>(slots.size()) - 1;
        const int home = hash & mask;
        Slot& natural = slots[static_cast<std::size_t>(home)];
        if (natural.next == -2 || natural.hash == -1)
        {
            if (natural.next == -2)
                natural.next = -1;
            natural.hash = hash;
            natural.key = key;
            ++count;
            return;
        }
        int blank = (home + 1) & mask;
        while (blank != home && slots[static_cast<std::size_t>(blank)].next != -2)
            blank = (blank + 1) & mask;
        if (blank == home)
        {
            rehash(mask * 2 + 2);
            place(key, hash);
            return;
        }
        ++count;
        slots[static_cast<std::size_t>(blank)] = natural;
        const int occupant_home = natural.hash & mask;
        if (occupant_home == home)
            natural.next = blank;
        else
        {
            int previous = occupant_home;
            while (slots[previous].next != home)
                previous = slots[previous].next;
            slots[previous].next = blank;
            natural.next = -1;
        }
        natural.hash = hash;
        natural.key = key;
    }
};

TEST_F(ReelContainers, EntriesSitWhereTheLinearStepPutsThem)
{
    // Runs of repeated keys, keys whose home slots fall inside those runs, removals of heads and
    // followers, and growth through several sizes, compared slot by slot after every step.
    reel::hash<int, int, IdentityHash> table;
    SteppingTable model;
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % range);
    };
    for (int step = 0; step < 6000; ++step)
    {
        const int choice = next(10);
        int key = 0;
        if (choice < 4)
            key = 7; // the same key again: one long run
        else if (choice < 8)
            key = next(600);
        else
            key = next(600) | 0x40000; // homes that wrap past the end of a small block
        if (choice == 9 || (choice == 5 && step % 3 == 0))
        {
            table.remove(key);
            model.remove(key);
        }
        else
        {
            table.add(key, key);
            model.add(key);
        }
        ASSERT_EQ(static_cast<int>(model.slots.size()), table.capacity()) << step;
        ASSERT_EQ(model.count, table.size()) << step;
        int differs = -1;
        for (int i = 0; i < table.capacity() && differs < 0; ++i)
        {
            const auto& e = table.slot(i);
            const auto& m = model.slots[static_cast<std::size_t>(i)];
            if (m.next != e.next_in_chain || (m.next != -2 && m.hash != e.hash_value) ||
                (m.next != -2 && m.hash != -1 && m.key != e.first))
                differs = i;
        }
        ASSERT_EQ(-1, differs) << "step " << step;
    }
    EXPECT_GT(table.capacity(), 1024);
}

TEST_F(ReelContainers, StringKeysCompareByTheirOwnRules)
{
    reel::hash<reel::zu_stringi, int> names;
    names.add(reel::zu_stringi("onEnterFrame"), 1);
    EXPECT_TRUE(names.get(reel::zu_stringi("ONENTERFRAME"), nullptr));
    names.set(reel::zu_stringi("onenterframe"), 2);
    EXPECT_EQ(names.size(), 1);

    reel::hash<reel::zu_string, int> exact;
    exact.add(reel::zu_string("Label"), 1);
    EXPECT_FALSE(exact.get(reel::zu_string("label"), nullptr));
    EXPECT_TRUE(exact.get(reel::zu_string("Label"), nullptr));

    const reel::zu_stringi interned("_Root");
    const reel::zu_stringi asked("_root");
    reel::hash<reel::stringi_pointer, int> labels;
    labels.add(reel::stringi_pointer(&interned), 4);
    int frame = 0;
    EXPECT_TRUE(labels.get(reel::stringi_pointer(&asked), &frame));
    EXPECT_EQ(frame, 4);

    // Pointers as keys, over the bytes of the pointer.
    reel::hash<const void*, int> pointers;
    pointers.add(&interned, 1);
    EXPECT_TRUE(pointers.get(&interned, nullptr));
    EXPECT_FALSE(pointers.get(&asked, nullptr));
}

struct Counted : reel::ref_counted
{
    static int destroyed;
    ~Counted() override { ++destroyed; }
};
int Counted::destroyed = 0;

// A second base first, so that the counted part does not start the block.
struct Other
{
    virtual ~Other() = default;
    char padding[24] = {};
};
struct Mixed : Other, reel::ref_counted
{
};

TEST_F(ReelContainers, CountedObjectsDieWithTheirLastReference)
{
    Counted::destroyed = 0;
    Counted* object = new (swf::MEMHINT_DEFAULT) Counted;
    EXPECT_EQ(object->get_ref_count(), 0);
    {
        reel::smart_ptr<Counted> a(object);
        reel::smart_ptr<Counted> b = a;
        EXPECT_EQ(object->get_ref_count(), 2);
        b = object;
        EXPECT_EQ(object->get_ref_count(), 2);
        b = nullptr;
        EXPECT_EQ(object->get_ref_count(), 1);
        auto& self = a; // through a reference: the self-assignment is what is tested
        a = self;
        EXPECT_EQ(object->get_ref_count(), 1);
    }
    EXPECT_EQ(Counted::destroyed, 1);

    reel::smart_ptr<Mixed> mixed(new (swf::MEMHINT_DEFAULT) Mixed);
    mixed = nullptr;
}

TEST_F(ReelContainers, AWeakPointerToADeadObjectReadsNull)
{
    reel::weak_ptr<Counted> weak;
    reel::weak_ptr<Counted> other;
    {
        reel::smart_ptr<Counted> strong(new (swf::MEMHINT_DEFAULT) Counted);
        weak = strong.get_ptr();
        other = weak;
        EXPECT_EQ(weak.get_ptr(), strong.get_ptr());
        EXPECT_EQ(strong->get_weak_proxy()->get_ref_count(), 3);
    }
    EXPECT_EQ(weak.get_ptr(), nullptr);
    // The proxy lives until the last weak pointer lets it go (the allocator check at the end of
    // the test sees it freed).
    EXPECT_EQ(other.get_ptr(), nullptr);

    reel::smart_ptr<Counted> living(new (swf::MEMHINT_DEFAULT) Counted);
    reel::weak_ptr<Counted> before(living.get_ptr());
    living->detach_weak_proxy();
    EXPECT_EQ(before.get_ptr(), nullptr);
    reel::weak_ptr<Counted> after(living.get_ptr());
    EXPECT_EQ(after.get_ptr(), living.get_ptr());
    after = nullptr;
    EXPECT_EQ(after.get_ptr(), nullptr);
}

struct Clip : reel::as_object_interface
{
    bool is(int code) const override { return code == 0 || code == 1 || code == 2; }
};

} // namespace

namespace reel {
template<>
struct cast_type_code<Clip>
{
    static constexpr int code = 2;
};
} // namespace reel

namespace {

TEST_F(ReelContainers, CastsFollowTheObjectsTypeTest)
{
    reel::smart_ptr<Clip> clip(new (swf::MEMHINT_DEFAULT) Clip);
    reel::as_object_interface* object = clip.get_ptr();
    EXPECT_EQ(reel::cast_to<Clip>(object), clip.get_ptr());
    reel::smart_ptr<reel::as_object_interface> plain(new (swf::MEMHINT_DEFAULT) reel::as_object_interface);
    EXPECT_EQ(reel::cast_to<Clip>(plain.get_ptr()), nullptr);
    EXPECT_EQ(reel::cast_to<Clip>(static_cast<reel::as_object_interface*>(nullptr)), nullptr);
    EXPECT_EQ(reel::cast_type_code<reel::sprite_instance>::code, 2);
    EXPECT_EQ(reel::cast_type_code<reel::as_mcloader>::code, 36);
}

} // namespace

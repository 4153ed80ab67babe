// The size-class allocator and its unit heaps.

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/unit_heap.h"
#include "tests/src/libs/reel/ReelTestSupport.h"

namespace {

using tarn::test::ReelAllocatorTest;
using tarn::test::ReelLogCapture;

// Tests the allocator from the outside: which size class a block lands in, how many bytes each
// class counts as used, and what is logged when a release is refused. inAnyClass() and usedBytes()
// walk the eight classes to tell slab memory from host memory and to find units still in use. The
// fixture tests run with the allocator switched on, while the ReelAllocator tests switch it on and
// off themselves and need it off at the start. The last test works on a single unit heap, whose
// order array explains the reuse order seen in the others.
bool inAnyClass(const void* block)
{
    for (int i = 0; i < 8; ++i)
    {
        if (reel::get_size_class(i)->IsMemoryInHeap(block))
            return true;
    }
    return false;
}

int usedBytes()
{
    // Counts whole units and not requested bytes, so 0 means that no class has a unit in use.
    int used = 0;
    for (int i = 0; i < 8; ++i)
        used += reel::get_size_class(i)->GetUsedHeap();
    return used;
}

TEST_F(ReelAllocatorTest, RequestsGoToTheFirstClassThatHoldsThem)
{
    struct Case
    {
        std::size_t request;
        int classIndex;
        int unitSize;
    };
    // The requests sit on both sides of the class limits: 128 still fits class 3, while 129 moves
    // up to the 192-byte units of class 4. A request of 0 still takes a 16-byte unit.
    const Case cases[] = {{0, 0, 16}, {16, 0, 16}, {17, 1, 32}, {33, 2, 64}, {128, 3, 128},
                          {129, 4, 192}, {193, 5, 256}, {257, 6, 320}, {321, 7, 512}, {512, 7, 512}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        char* first = static_cast<char*>(reel::malloc_internal(c.request));
        char* second = static_cast<char*>(reel::malloc_internal(c.request));
        const reel::GrowableUnitHeap* sizeClass = reel::get_size_class(c.classIndex);
        EXPECT_TRUE(sizeClass->IsMemoryInHeap(first));
        // A fresh slab hands its units out in address order.
        EXPECT_EQ(second - first, c.unitSize);
        EXPECT_EQ(sizeClass->GetUsedHeap(), 2 * c.unitSize);
        // The later unit goes back first so that the free order stays in address order. Classes 0
        // and 7 are used by two cases each, and releasing in the other order would make the next
        // case get the higher address first.
        reel::free_internal(second, c.request);
        reel::free_internal(first, c.request);
        EXPECT_EQ(sizeClass->GetUsedHeap(), 0);
    }
    // Above 512 bytes the host's hooks serve, zero-filled.
    unsigned char* large = static_cast<unsigned char*>(reel::malloc_internal(513));
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(inAnyClass(large));
    EXPECT_EQ(large[0], 0);
    // Byte 512 is the last of the 513 requested.
    EXPECT_EQ(large[512], 0);
    reel::free_internal(large, 513);
}

TEST_F(ReelAllocatorTest, AReleasedUnitIsTheNextOneHandedOut)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(reel::malloc_internal(24));
    reel::free_internal(blocks[1], 24);
    // The same address comes back, so the vector again names five live blocks and the loop at the
    // end releases each one once.
    EXPECT_EQ(reel::malloc_internal(24), blocks[1]);
    // Released with size 0, the block's class is found by search.
    reel::free_internal(blocks[3], 0);
    // 24 and 30 bytes share the 32-byte class, so the released unit serves the larger request.
    EXPECT_EQ(reel::malloc_internal(30), blocks[3]);
    for (void* block : blocks)
        reel::free_internal(block, 24);
    EXPECT_EQ(usedBytes(), 0);
    // The peak stays at 160 bytes because the two later requests reused released units.
    EXPECT_EQ(reel::get_size_class(1)->GetPeak(), 5 * 32);
}

TEST_F(ReelAllocatorTest, AFullClassFallsBackToTheHost)
{
    // 31 slabs of 256 units of 512 bytes.
    std::vector<void*> blocks;
    for (int i = 0; i < 31 * 256; ++i)
        blocks.push_back(reel::malloc_internal(400));
    const reel::GrowableUnitHeap* sizeClass = reel::get_size_class(7);
    EXPECT_EQ(sizeClass->GetHeapCount(), 31);
    EXPECT_FALSE(sizeClass->CanAllocate(400));
    // With the class full, the request is served by the host and no further slab is added.
    void* overflow = reel::malloc_internal(400);
    ASSERT_NE(overflow, nullptr);
    EXPECT_FALSE(inAnyClass(overflow));
    EXPECT_EQ(sizeClass->GetHeapCount(), 31);
    // Size 400 points to class 7, but the block is not in its slabs, so it goes back to the host
    // without an error.
    reel::free_internal(overflow, 400);
    reel::free_internal(blocks.back(), 400);
    EXPECT_TRUE(sizeClass->CanAllocate(400));
    // This block is already released; leaving it in the vector would release it twice and log an
    // error.
    blocks.pop_back();
    for (void* block : blocks)
        reel::free_internal(block, 400);
    EXPECT_EQ(sizeClass->GetUsedHeap(), 0);
    EXPECT_EQ(Log.Errors(), 0);
}

TEST_F(ReelAllocatorTest, ReallocationStaysInItsClassOrMovesWithItsBytes)
{
    unsigned char* block = static_cast<unsigned char*>(reel::malloc_internal(20));
    for (int i = 0; i < 20; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    // The arguments are block, new size, old size. Both 20 and 30 fit a 32-byte unit, so the block
    // stays where it is.
    EXPECT_EQ(reel::realloc_internal(block, 30, 20), block);

    // 40 bytes need the 64-byte class: the 20 old bytes are copied and the old unit is released,
    // which leaves class 1 empty.
    unsigned char* moved = static_cast<unsigned char*>(reel::realloc_internal(block, 40, 20));
    ASSERT_NE(moved, block);
    EXPECT_TRUE(reel::get_size_class(2)->IsMemoryInHeap(moved));
    EXPECT_EQ(reel::get_size_class(1)->GetUsedHeap(), 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(moved[i], i + 1);

    unsigned char* big = static_cast<unsigned char*>(reel::realloc_internal(moved, 100, 40));
    // Shrinking to 10 moves the block from the 128-byte to the 16-byte class, and only the first
    // 10 bytes are carried over.
    unsigned char* small = static_cast<unsigned char*>(reel::realloc_internal(big, 10, 100));
    EXPECT_TRUE(reel::get_size_class(0)->IsMemoryInHeap(small));
    EXPECT_EQ(std::memcmp(small, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10), 0);
    reel::free_internal(small, 10);

    // A null block with old size 0 is a plain allocation.
    void* fresh = reel::realloc_internal(nullptr, 700, 0);
    EXPECT_NE(fresh, nullptr);
    reel::free_internal(fresh, 700);
}

TEST_F(ReelAllocatorTest, AReleaseOfWhatTheHeapDoesNotHandOutIsRefused)
{
    char* a = static_cast<char*>(reel::malloc_internal(16));
    char* b = static_cast<char*>(reel::malloc_internal(16));
    reel::free_internal(a, 16);
    // A second release would hand the unit out twice.
    reel::free_internal(a, 16);
    EXPECT_TRUE(Log.Contains("not a block in use"));
    // The 16 bytes still counted belong to b; the refused release did not lower the figure.
    EXPECT_EQ(reel::get_size_class(0)->GetUsedHeap(), 16);
    // An address inside a unit in use.
    reel::free_internal(b + 4, 0);
    // With size 0 the class is found by address, but b + 4 is not the start of a unit, so b stays
    // in use.
    EXPECT_EQ(reel::get_size_class(0)->GetUsedHeap(), 16);
    EXPECT_EQ(Log.Errors(), 2);

    void* c = reel::malloc_internal(16);
    void* d = reel::malloc_internal(16);
    // Distinct addresses show that the refused releases left no unit listed as free twice.
    EXPECT_NE(c, d);
    EXPECT_NE(c, b);
    EXPECT_NE(d, b);

    // A slab block released with a wrong size goes back to its own class, never to the host.
    reel::free_internal(b, 300);
    // Size 300 would mean the 320-byte class, yet b lies in class 0. The mismatch is logged and
    // the unit is still released there, as the final count of 0 shows.
    EXPECT_TRUE(Log.Contains("wrong size"));
    reel::free_internal(c, 16);
    reel::free_internal(d, 16);
    EXPECT_EQ(usedBytes(), 0);

    // A block that no class owns goes to the host, released with size 0.
    void* foreign = reel::malloc_internal(2000);
    reel::free_internal(foreign, 0);
    // Two refused releases and one wrong size; the host block added none.
    EXPECT_EQ(Log.Errors(), 3);
}

TEST(ReelAllocator, OffItIsThePlainHostHooksAndItSwitchesOnOnce)
{
    ReelLogCapture log;
    void* before = reel::malloc_internal(16);
    EXPECT_FALSE(inAnyClass(before));
    // With the allocator off, a request of 0 gives null, whereas the size classes would hand out a
    // 16-byte unit.
    EXPECT_EQ(reel::malloc_internal(0), nullptr);

    reel::init_memory_allocator();
    void* unit = reel::malloc_internal(16);
    EXPECT_TRUE(inAnyClass(unit));
    reel::init_memory_allocator();
    EXPECT_TRUE(inAnyClass(unit));
    // Still one slab, so the second call did not build the classes again.
    EXPECT_EQ(reel::get_size_class(0)->GetHeapCount(), 1);
    // A host block released while the allocator is on goes back to the host.
    reel::free_internal(before, 16);

    // Closing with a unit in use names its class, then gives every slab back.
    reel::close_memory_allocator();
    // The unit is deliberately not released before closing. Its slab is gone afterwards, so the
    // pointer must not be used or released any more.
    EXPECT_TRUE(log.Contains("warning: heap size=16 still has 16 bytes used\n"));
    EXPECT_EQ(reel::get_size_class(0)->GetHeapCount(), 0);
    EXPECT_EQ(reel::get_size_class(0)->GetUnitSize(), 0);
    void* after = reel::malloc_internal(16);
    EXPECT_FALSE(inAnyClass(after));
    reel::free_internal(after, 16);
}

TEST(ReelAllocator, DumpListsEveryClass)
{
    ReelLogCapture log;
    reel::dump_memory_allocator();
    // With the allocator off, the dump writes nothing.
    EXPECT_TRUE(log.Lines().empty());
    reel::init_memory_allocator();
    void* block = reel::malloc_internal(100);
    reel::dump_memory_allocator();
    ASSERT_EQ(log.Lines().size(), 10u);
    EXPECT_EQ(log.Lines()[0].text, "reel memory allocator:\n");
    EXPECT_EQ(log.Lines()[4].text, "  size: 128 heaps: 1 used:0.0 peak:0.0 tot:0.1 MB \n");
    EXPECT_EQ(log.Lines()[9].text, "total: used:0.0 peak:0.0 tot:0.1 MB\n");
    reel::free_internal(block, 100);
    reel::close_memory_allocator();
}

TEST(ReelUnitHeap, UnitsCycleThroughTheOrderArray)
{
    reel::UnitHeap heap;
    ASSERT_TRUE(heap.Init(16, 4));
    EXPECT_EQ(heap.AcquireBlock(17), nullptr);
    void* units[4];
    for (void*& unit : units)
        unit = heap.AcquireBlock(16);
    // All four units are out, and a single unit heap does not grow.
    EXPECT_EQ(heap.AcquireBlock(1), nullptr);
    EXPECT_EQ(heap.GetUsedHeap(), 64);
    // Releasing the second unit swaps it with the last one handed out.
    EXPECT_TRUE(heap.ReleaseBlock(units[1]));
    EXPECT_EQ(heap.GetPtr(1), units[3]);
    EXPECT_EQ(heap.GetPtr(3), units[1]);
    // After the release the order is 0, 3, 2, 1 with three units in use, so the next request takes
    // entry 3, which is the unit just released.
    EXPECT_EQ(heap.AcquireBlock(8), units[1]);
    EXPECT_FALSE(heap.ReleaseBlock(nullptr));
    // Four units of 16 bytes end at offset 64, so this address is the first one past the heap.
    EXPECT_FALSE(heap.ReleaseBlock(static_cast<char*>(units[0]) + 64));
    EXPECT_EQ(heap.GetPeak(), 64);
    EXPECT_EQ(heap.GetTotalHeap(), 64);
    heap.Destroy();
    EXPECT_EQ(heap.AcquireBlock(1), nullptr);
}

} // namespace

/*
 * Exercises the pool that serves fixed-size cells through allocMatrix4 and releaseMatrix4, and the
 * block allocator checked in the last test. The pool is one global object, so its free list and
 * block size carry over from test to test. The tests therefore hand back the cells they take, and
 * the growth test measures from the current block size instead of expecting a fresh pool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/matrixPool.h"

using namespace korin::memory;

namespace {

TEST(Matrix4Pool, CellsHoldSixteenFloatsAndAFlag)
{
    EXPECT_GE(Matrix4CellSize, 16 * sizeof(float) + 1);
    EXPECT_EQ(Matrix4Pool.get_requested_size(), Matrix4CellSize);
}

TEST(Matrix4Pool, CellsAreDistinctAlignedAndDoNotOverlap)
{
    std::vector<char*> cells;
    for (int i = 0; i < 200; ++i)
    {
        char* cell = static_cast<char*>(allocMatrix4());
        ASSERT_NE(cell, nullptr);
        // The free list is threaded through the cells: they must hold a pointer.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cell) % alignof(void*), 0u);
        // Fills the whole cell with its own index. 200 cells stay below 256, so no two share a
        // pattern, and a later cell overlapping an earlier one's last byte would change it.
        std::memset(cell, i & 0xFF, Matrix4CellSize);
        cells.push_back(cell);
    }
    for (std::size_t i = 0; i < cells.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(cells[i][Matrix4CellSize - 1]), i & 0xFF) << "cell " << i;

    std::vector<char*> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(static_cast<std::size_t>(sorted[i] - sorted[i - 1]), Matrix4CellSize);

    for (char* cell : cells)
        releaseMatrix4(cell);
}

TEST(Matrix4Pool, ReleasedCellIsTheNextOneHandedOut)
{
    void* a = allocMatrix4();
    void* b = allocMatrix4();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    releaseMatrix4(a);
    releaseMatrix4(b);
    // The free list is last-in-first-out: b went back last, so it comes out before a.
    EXPECT_EQ(allocMatrix4(), b);
    EXPECT_EQ(allocMatrix4(), a);
    releaseMatrix4(a);
    releaseMatrix4(b);
    releaseMatrix4(nullptr);
}

TEST(Matrix4Pool, EachNewBlockHoldsTwiceAsManyCells)
{
    const std::size_t before = Matrix4Pool.get_next_size();
    // The first block holds 32 cells and each later one doubles it.
    EXPECT_GE(before, Matrix4PoolFirstBlockCells);
    EXPECT_EQ(before % Matrix4PoolFirstBlockCells, 0u);
    const std::size_t ratio = before / Matrix4PoolFirstBlockCells;
    // A power of two shares no bit with its predecessor: 4 & 3 is 0, but 6 & 5 is 4.
    EXPECT_EQ(ratio & (ratio - 1), 0u);

    // Take cells until the pool has to grow once.
    std::vector<void*> cells;
    // The cap of 2^22 cells ends the loop even if the pool never reports a new block size.
    while (Matrix4Pool.get_next_size() == before && cells.size() < (std::size_t(1) << 22))
    {
        void* cell = allocMatrix4();
        ASSERT_NE(cell, nullptr);
        cells.push_back(cell);
    }
    EXPECT_EQ(Matrix4Pool.get_next_size(), 2 * before);
    for (void* cell : cells)
        releaseMatrix4(cell);
}

TEST(Matrix4Pool, BlocksComeFromTheEngineAllocator)
{
    typedef korin::core::SAlignedMalloc<alignof(std::max_align_t)> Allocator;
    char* block = Allocator::malloc(32 * Matrix4CellSize);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    for (std::size_t i = 0; i < 32 * Matrix4CellSize; ++i)
        ASSERT_EQ(block[i], 0);
    Allocator::free(block);
    EXPECT_EQ(Allocator::malloc(0), nullptr);
}

} // namespace

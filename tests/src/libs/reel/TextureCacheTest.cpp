// The texture atlas: cell geometry, rounding, best-fit allocation with its subdivision, eviction
// of the oldest filled region, and reset.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/texture_cache.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

using reel::texture_cache;

class TextureCacheTest : public tarn::test::ReelAllocatorTest
{
protected:
    // The free regions as (cell index, width x height in cells).
    static std::vector<std::pair<int, std::pair<int, int>>> Free(const texture_cache& c)
    {
        std::vector<std::pair<int, std::pair<int, int>>> out;
        for (int i = 0; i < c.m_available_regions.size(); ++i)
        {
            const texture_cache::region* r = c.m_available_regions[i];
            out.push_back({static_cast<int>(r - c.m_regions.data()), {r->m_width, r->m_height}});
        }
        return out;
    }
    // Makes the free list hold regions of the sizes, in order, carved out of cells far apart.
    static void SetFree(texture_cache& c, const std::vector<std::pair<int, int>>& sizes)
    {
        c.m_available_regions.resize(0);
        int cell = 0;
        for (const auto& [w, h] : sizes)
        {
            c.m_regions[cell].m_width = w;
            c.m_regions[cell].m_height = h;
            c.m_available_regions.push_back(&c.m_regions[cell]);
            cell += 8 * c.get_cells_per_row();
        }
    }
    tarn::test::InstalledRenderHandler Installed;
};

TEST_F(TextureCacheTest, RoundingToCells)
{
    const int cases[][2] = {{0, 16}, {-5, 16}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
    for (const auto& c : cases)
    {
        int w = c[0], h = c[0];
        texture_cache::get_region_size_requirement(w, h);
        EXPECT_EQ(c[1], w) << c[0];
        EXPECT_EQ(c[1], h) << c[0];
    }
}

TEST_F(TextureCacheTest, FreshAtlasSplitsItsOneRegion)
{
    texture_cache c(1024, 512, 4);
    ASSERT_TRUE(c.m_bitmap);
    EXPECT_EQ(64, c.get_cells_per_row());
    EXPECT_EQ(32, c.get_cells_per_column());
    ASSERT_EQ(1u, Free(c).size());
    EXPECT_EQ(std::make_pair(64, 32), Free(c)[0].second);
    EXPECT_EQ(c.m_timestamp, c.m_reset_timestamp);

    int w = 20, h = 20;
    texture_cache::get_region_size_requirement(w, h);
    texture_cache::region* r = c.find_available_region(w, h);
    ASSERT_TRUE(r);
    EXPECT_EQ(&c.m_regions[0], r);
    EXPECT_EQ(2, r->m_width);
    EXPECT_EQ(2, r->m_height);
    const std::vector<std::pair<int, std::pair<int, int>>> expected = {{2, {62, 2}}, {128, {64, 30}}};
    EXPECT_EQ(expected, Free(c));

    // One cell from the strip on the right: it lies at pixel (32, 0).
    texture_cache::region* one = c.find_available_region(16, 16);
    ASSERT_TRUE(one);
    EXPECT_EQ(32, c.get_region_x(one));
    EXPECT_EQ(0, c.get_region_y(one));
    // Larger than the atlas: nothing.
    EXPECT_EQ(nullptr, c.find_available_region(2048, 16));

    // The consistency walk visits every free and every used region, asking the bitmap for its
    // size at each, and changes nothing.
    struct SizeCounter : tarn::test::RecordedBitmap
    {
        SizeCounter() : RecordedBitmap("rgba", 1024, 512, {}) {}
        int get_width() const override { return ++asked, width; }
        mutable int asked = 0;
    };
    SizeCounter* counter = new (swf::MEMHINT_DEFAULT) SizeCounter();
    c.m_bitmap = counter;
    texture_cache::key k;
    k.m_words[0] = 1;
    c.m_used_regions.set(k, r);
    const auto before = Free(c);
    c.verify_integrity();
    EXPECT_EQ(static_cast<int>(before.size()) + 1, counter->asked);
    EXPECT_EQ(before, Free(c));
    EXPECT_EQ(1, c.m_used_regions.size());
    c.verify_integrity(r);
    EXPECT_EQ(static_cast<int>(before.size()) + 2, counter->asked);
}

TEST_F(TextureCacheTest, BestFitPrefersNarrowerThenLower)
{
    texture_cache c(256, 256, 4);
    struct Case
    {
        std::vector<std::pair<int, int>> free;
        int w, h;
        std::pair<int, int> taken;
    } cases[] = {
        {{{4, 2}, {8, 1}}, 1, 1, {8, 1}},
        {{{4, 8}, {8, 2}, {4, 2}}, 2, 2, {4, 2}},
        {{{1, 1}, {2, 1}}, 2, 2, {0, 0}},
    };
    for (const Case& k : cases)
    {
        SetFree(c, k.free);
        const int before = c.m_available_regions.size();
        texture_cache::region* r = c.find_available_region(k.w * 16, k.h * 16);
        if (k.taken.first == 0)
        {
            EXPECT_EQ(nullptr, r);
            EXPECT_EQ(before, c.m_available_regions.size());
            continue;
        }
        ASSERT_TRUE(r);
        // The region taken is recognised by its cell: the free list was laid out 8 rows apart.
        const int index = static_cast<int>(r - c.m_regions.data()) / (8 * c.get_cells_per_row());
        EXPECT_EQ(k.taken, k.free[index]);
        EXPECT_EQ(k.w, r->m_width);
        EXPECT_EQ(k.h, r->m_height);
    }
}

TEST_F(TextureCacheTest, EvictsTheOldestLargeEnoughRegion)
{
    texture_cache c(256, 256, 4);
    EXPECT_EQ(nullptr, c.find_used_region(16, 16));
    const std::uint64_t stamps[] = {5, 3, 3};
    std::vector<texture_cache::region*> used;
    for (int i = 0; i < 3; ++i)
    {
        texture_cache::region* r = c.find_available_region(32, 16);
        ASSERT_TRUE(r);
        r->m_timestamp = stamps[i];
        texture_cache::key k;
        k.m_words[1] = static_cast<std::uint32_t>(i);
        c.m_used_regions.add(k, r);
        used.push_back(r);
    }
    // The first of the two stamped 3 in table order.
    texture_cache::region* first3 = nullptr;
    for (auto it = c.m_used_regions.begin(); it != c.m_used_regions.end(); ++it)
        if (!first3 && it->second->m_timestamp == 3)
            first3 = it->second;
    c.m_timestamp = 42;
    texture_cache::region* evicted = c.find_used_region(16, 16);
    EXPECT_EQ(first3, evicted);
    ASSERT_TRUE(evicted);
    EXPECT_EQ(1, evicted->m_width);
    EXPECT_EQ(2, c.m_used_regions.size());
    EXPECT_EQ(42u, c.m_reset_timestamp);
    // Too large for any used region.
    EXPECT_EQ(nullptr, c.find_used_region(64, 16));

    c.reset();
    EXPECT_EQ(0, c.m_used_regions.size());
    ASSERT_EQ(1u, Free(c).size());
    EXPECT_EQ(43u, c.m_reset_timestamp);
}

} // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <boost/functional/hash.hpp>

#include "engine/video/triangleClustering.h"

using namespace korin;

namespace {

STriangleRecord at(std::uint32_t n, float x, float y, float z)
{
    return STriangleRecord(n, core::aabbox3d<float>(x - 0.5f, y - 0.5f, z - 0.5f, x + 0.5f, y + 0.5f, z + 0.5f));
}

std::uint32_t keyOf(const char* text) { return static_cast<std::uint32_t>(boost::hash<std::string>()(text)); }

} // namespace

TEST(TriangleClustering, GridCellsAreNamedByTheirTruncatedIndices)
{
    // Truncation toward zero puts both sides of 0 into cell 0; the texts carry no separator,
    // so (1, 23, 4) and (12, 3, 4) share the text 1234.
    std::vector<STriangleRecord> records = {at(0, 5, 5, 5), at(1, -5, 5, 5), at(2, 15, 5, 5), at(3, 15, 235, 45),
                                            at(4, 125, 35, 45)};
    TClusterMap map;
    video::spatialGridClustering(map, records, core::vector3d<float>(10, 10, 10));
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[keyOf("000")], (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(map[keyOf("100")], (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(map[keyOf("1234")], (std::vector<std::uint32_t>{3, 4}));

    // A zero cell size puts every triangle into cell 0 on that axis instead of dividing by it.
    TClusterMap flat;
    video::spatialGridClustering(flat, {at(0, 5, 5, 5), at(1, 5, 5, 500)}, core::vector3d<float>(10, 10, 0));
    EXPECT_EQ(flat.size(), 1u);
}

TEST(TriangleClustering, KdTreeMakesSeedsWithTheirNearestNeighbours)
{
    // Ten records on a line: b = 10 / 6 = 1, depth 1, k = 2; clusters 3, 3, 3 and 1.
    std::vector<STriangleRecord> records;
    core::aabbox3d<float> bounds(0, 0, 0, 9, 0, 0);
    for (std::uint32_t i = 0; i < 10; ++i)
        records.push_back(at(i, static_cast<float>(i), 0, 0));
    bounds.reset(records[0].second);
    for (const auto& r : records)
        bounds.addInternalBox(r.second);
    TClusterMap map;
    video::kdTreeClustering(map, records, 6, bounds);
    ASSERT_EQ(map.size(), 4u);
    std::vector<std::size_t> sizes;
    std::vector<bool> seen(10, false);
    for (const auto& entry : map)
    {
        sizes.push_back(entry.second.size());
        for (std::uint32_t t : entry.second)
        {
            EXPECT_FALSE(seen[t]) << "triangle " << t << " in two clusters";
            seen[t] = true;
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 3, 1}));
    // Records 0 and 9 are equally far from the centre: the one on the Less side comes first,
    // and its neighbours follow farthest first.
    EXPECT_EQ(map[0], (std::vector<std::uint32_t>{0, 2, 1}));

    // Two records of one number in different cells are two records: each is taken.
    TClusterMap shared;
    video::kdTreeClustering(shared, {at(0, 0, 0, 0), at(1, 5, 0, 0), at(0, 10, 0, 0)}, 1,
                            core::aabbox3d<float>(-0.5f, -0.5f, -0.5f, 10.5f, 0.5f, 0.5f));
    EXPECT_EQ(shared, (TClusterMap{{0, {0}}, {1, {0}}, {2, {1}}}));

    TClusterMap none;
    video::kdTreeClustering(none, {}, 6, bounds);
    video::kdTreeClustering(none, records, 0, bounds);
    EXPECT_TRUE(none.empty());
}

TEST(TriangleClustering, KdTreeSendsRecordsOnTheSplitToTheGreaterSide)
{
    core::CKdTree<STriangleRecord> tree(core::aabbox3d<float>(0, 0, 0, 10, 10, 10), 1);
    tree.add(at(0, 5, 1, 1));
    tree.add(at(1, 4.9f, 1, 1));
    ASSERT_NE(tree.Root.GreaterEqual, nullptr);
    ASSERT_NE(tree.Root.Less, nullptr);
    EXPECT_EQ(tree.Root.GreaterEqual->Elements.size(), 1u);
    EXPECT_EQ(tree.Root.GreaterEqual->Elements[0].first, 0u);
    EXPECT_EQ(tree.Root.GreaterEqual->Axis, 1);
    tree.removeElemInternal(at(0, 5, 1, 1), &tree.Root);
    EXPECT_EQ(tree.ElementCount, 1u);
}

TEST(TriangleClustering, DistributeMeansFillsCellsInOrder)
{
    std::vector<core::vector3d<float>> means;
    unsigned remaining = 3;
    video::distributeMeans(2, core::aabbox3d<float>(0, 0, 0, 4, 4, 4), means, 0, remaining);
    ASSERT_EQ(means.size(), 3u);
    EXPECT_EQ(remaining, 0u);
    const float lo[3][2] = {{0, 0}, {0, 2}, {2, 0}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE(means[i].X, lo[i][0]);
        EXPECT_LE(means[i].X, lo[i][0] + 2);
        EXPECT_GE(means[i].Y, lo[i][1]);
        EXPECT_LE(means[i].Y, lo[i][1] + 2);
        EXPECT_GE(means[i].Z, 0.f);
        EXPECT_LE(means[i].Z, 4.f);
    }
    unsigned zero = 0;
    video::distributeMeans(5, core::aabbox3d<float>(0, 0, 0, 4, 4, 4), means, 0, zero);
    EXPECT_EQ(means.size(), 3u);
}

TEST(TriangleClustering, KMeansSeparatesGroupsAndListsEveryRecordOnce)
{
    std::srand(7);
    std::vector<STriangleRecord> records;
    core::aabbox3d<float> bounds(0, 0, 0, 0, 0, 0);
    for (std::uint32_t i = 0; i < 40; ++i)
    {
        const float base = (i % 2) ? 100.f : 0.f;
        records.push_back(at(i, base + static_cast<float>(i % 5), 0, 0));
        bounds.addInternalBox(records.back().second);
    }
    TClusterMap one;
    video::kMeansClustering(one, records, 1, bounds);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 40u);
    EXPECT_EQ(one[0][5], 5u);

    TClusterMap two;
    video::kMeansClustering(two, records, 2, bounds);
    std::size_t total = 0;
    for (const auto& entry : two)
    {
        EXPECT_LT(entry.first, 2u);
        total += entry.second.size();
        for (std::uint32_t t : entry.second)
            EXPECT_EQ(t % 2, entry.second.front() % 2) << "the far groups are mixed";
    }
    EXPECT_EQ(total, 40u);

    TClusterMap few;
    video::kMeansClustering(few, {at(0, 0, 0, 0)}, 5, bounds);
    EXPECT_EQ(few.size(), 1u);
}

TEST(TriangleClustering, KdTreeSeedsAreTheFarthestRemainingRecordsInTreeOrder)
{
    // Records on a small integer grid, so that many lie equally far from the centre: the
    // clusters must be those of taking each seed with the tree's own farthest-record search,
    // nearest search and removal. Ids far apart from one another are tracked another way than
    // ids about as many as the records, so both kinds are compared, and so are ids that repeat:
    // records of one number in different cells, and records met twice (every tenth). More per
    // cluster than records makes a tree of the root alone.
    for (std::uint32_t idStep : {1u, 7919u, 0u})
        for (unsigned perCluster : {3u, 7u, 40u, 900u})
        {
            std::vector<STriangleRecord> records;
            core::aabbox3d<float> bounds(0, 0, 0, 0, 0, 0);
            std::uint32_t seed = 99;
            for (std::uint32_t i = 0; i < 600; ++i)
            {
                seed = seed * 1103515245u + 12345u;
                records.push_back(at(idStep ? i * idStep : i % 97, static_cast<float>((seed >> 8) % 9),
                                     static_cast<float>((seed >> 12) % 9), static_cast<float>((seed >> 16) % 3)));
                if (idStep == 0 && i % 10 == 0)
                    records.push_back(records.back());
                bounds.addInternalBox(records.back().second);
            }
            TClusterMap fast;
            video::kdTreeClustering(fast, records, perCluster, bounds);

            TClusterMap walked;
            unsigned depth = 0;
            for (std::size_t b = records.size() / perCluster; b; b >>= 1)
                ++depth;
            core::CKdTree<STriangleRecord> tree(bounds, depth);
            for (const STriangleRecord& r : records)
                tree.add(r);
            std::vector<STriangleRecord> found;
            for (std::uint32_t key = 0; tree.ElementCount; ++key)
            {
                const STriangleRecord* farthest = nullptr;
                float distance = -1.f;
                tree.findFarthestElemInternal(farthest, distance, &tree.Root);
                const STriangleRecord first = *farthest;
                tree.removeElemInternal(first, &tree.Root);
                found.clear();
                tree.findKNearest(perCluster / 3, first, found);
                walked[key].push_back(first.first);
                for (const STriangleRecord& r : found)
                {
                    tree.removeElemInternal(r, &tree.Root);
                    walked[key].push_back(r.first);
                }
            }
            EXPECT_EQ(fast, walked) << "per cluster " << perCluster << ", id step " << idStep;
        }
}

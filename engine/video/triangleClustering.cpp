#include "engine/video/triangleClustering.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include <boost/functional/hash.hpp>

namespace korin {
namespace video {

namespace {

// A cell index: the quotient truncated toward zero. A zero cell size, and a quotient that is
// not a number or lies outside the integer range, give the cell 0 on that axis instead of an
// undefined conversion.
int cellIndex(float value, float size)
{
    if (size == 0.f)
        return 0;
    const float q = value / size;
    if (!(q > -2147483520.f && q < 2147483520.f))
        return 0;
    return static_cast<int>(q);
}

unsigned significantBits(unsigned v)
{
    unsigned bits = 0;
    while (v)
    {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// The exponent of the smallest power of two at or above v (0 for 0 and 1).
unsigned ceilLog2(unsigned v)
{
    unsigned e = 0;
    while ((1ull << e) < v)
        ++e;
    return e;
}

constexpr int MaxIterationsPerPass = 10000;

float randomUnit() { return static_cast<float>(std::rand() & 0x7FFF) / 32767.f; }

// A seed candidate of the kd-tree clustering: the sort moves keys of eight bytes, and the
// records stay where they were listed.
struct SCandidate
{
    float Distance;
    std::uint32_t Order;
};

// Falling distance, then rising order. The orders are listed rising, so a stable sort on the
// distance alone gives that: four byte-wide counting passes over the distances' bits, which
// order as the numbers do for distances of zero or more. Anything else (a distance that is not
// a number, or below zero) goes through the comparison sort.
void sortFarthestFirst(std::vector<SCandidate>& candidates)
{
    const auto byDistance = [](const SCandidate& a, const SCandidate& b) {
        return a.Distance > b.Distance || (a.Distance == b.Distance && a.Order < b.Order);
    };
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (!(candidates[i].Distance >= 0.f) || candidates[i].Order != i)
        {
            std::sort(candidates.begin(), candidates.end(), byDistance);
            return;
        }
    // The key rises as the distance falls (a zero of either sign is the same distance).
    const auto key = [](const SCandidate& c) {
        std::uint32_t bits = 0;
        if (c.Distance != 0.f)
            std::memcpy(&bits, &c.Distance, sizeof(bits));
        return ~bits;
    };
    std::vector<SCandidate> other(candidates.size());
    for (int shift = 0; shift < 32; shift += 8)
    {
        std::size_t counts[257] = {};
        for (const SCandidate& c : candidates)
            ++counts[((key(c) >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        for (const SCandidate& c : candidates)
            other[counts[(key(c) >> shift) & 0xFF]++] = c;
        candidates.swap(other);
    }
}

} // namespace

void spatialGridClustering(TClusterMap& map, const std::vector<STriangleRecord>& records,
                           const core::vector3d<float>& cellSize)
{
    std::string text;
    char digits[40];
    for (const STriangleRecord& r : records)
    {
        const core::vector3d<float> c = r.second.getCenter();
        std::snprintf(digits, sizeof(digits), "%d%d%d", cellIndex(c.X, cellSize.X), cellIndex(c.Y, cellSize.Y),
                      cellIndex(c.Z, cellSize.Z));
        text.assign(digits);
        const std::uint32_t key = static_cast<std::uint32_t>(boost::hash<std::string>()(text));
        map[key].push_back(r.first);
    }
}

void kdTreeClustering(TClusterMap& map, const std::vector<STriangleRecord>& records, unsigned perCluster,
                      const core::aabbox3d<float>& bounds)
{
    if (perCluster == 0 || records.empty())
        return;
    const unsigned b = static_cast<unsigned>(records.size() / perCluster);
    core::CKdTree<STriangleRecord> tree(bounds, significantBits(b));
    for (const STriangleRecord& r : records)
        tree.add(r);
    const unsigned k = perCluster / 3;

    // The seed of each cluster is the remaining record farthest from the centre of the bounds,
    // the first met in the tree's depth-first order among equals. Removing records keeps the
    // others' order, so one list of every record by falling distance, then by that order, gives
    // the seeds in turn without walking the tree for each.
    std::vector<SCandidate> candidates;
    std::vector<STriangleRecord> listed;
    candidates.reserve(records.size());
    listed.reserve(records.size());
    std::vector<const core::CKdTree<STriangleRecord>::SKdNode*> stack(1, &tree.Root);
    while (!stack.empty())
    {
        const core::CKdTree<STriangleRecord>::SKdNode* node = stack.back();
        stack.pop_back();
        if (node->Less || node->GreaterEqual)
        {
            if (node->GreaterEqual)
                stack.push_back(node->GreaterEqual);
            if (node->Less)
                stack.push_back(node->Less);
            continue;
        }
        for (const STriangleRecord& r : node->Elements)
        {
            candidates.push_back({distanceKdTree(r, bounds), static_cast<std::uint32_t>(listed.size())});
            listed.push_back(r);
        }
    }
    sortFarthestFirst(candidates);
    // Records taken so far, by id: a flag per id when the ids are about as many as the records
    // (the usual triangle indices), a hash set otherwise.
    std::uint32_t largestId = 0;
    for (const STriangleRecord& r : records)
        largestId = std::max(largestId, r.first);
    const bool flags = largestId / 4 < records.size();
    std::vector<bool> removedFlags(flags ? std::size_t(largestId) + 1 : 0);
    std::unordered_set<std::uint32_t> removedSet;
    const auto isRemoved = [&](std::uint32_t id) { return flags ? bool(removedFlags[id]) : removedSet.count(id) != 0; };
    const auto markRemoved = [&](std::uint32_t id) {
        if (flags)
            removedFlags[id] = true;
        else
            removedSet.insert(id);
    };
    std::size_t next = 0;

    std::uint32_t key = 0;
    std::vector<STriangleRecord> found;
    std::vector<const core::CKdTree<STriangleRecord>::SKdNode*> leaves;
    // With a flag per id, the records found leave each leaf in one pass: the ids found in the
    // leaf get the leaf's mark, and the leaf loses every record whose id has it, as removing
    // them one by one would (a repeated id included).
    std::vector<std::uint32_t> leafMark(flags ? std::size_t(largestId) + 1 : 0, 0);
    std::uint32_t mark = 0;
    std::vector<bool> done;
    while (tree.ElementCount != 0)
    {
        while (next < candidates.size() && isRemoved(listed[candidates[next].Order].first))
            ++next;
        if (next == candidates.size())
            break;
        const STriangleRecord seed = listed[candidates[next].Order];
        markRemoved(seed.first);
        tree.removeElemInternal(seed, &tree.Root);
        found.clear();
        leaves.clear();
        tree.findKNearest(k, seed, found, &leaves);
        std::vector<std::uint32_t>& list = map[key];
        list.push_back(seed.first);
        for (const STriangleRecord& r : found)
        {
            markRemoved(r.first);
            list.push_back(r.first);
        }
        if (!flags)
        {
            for (const STriangleRecord& r : found)
                tree.removeElemInternal(r, &tree.Root);
            ++key;
            continue;
        }
        done.assign(found.size(), false);
        for (std::size_t i = 0; i < found.size(); ++i)
        {
            if (done[i])
                continue;
            const auto* leaf = leaves[i];
            ++mark;
            for (std::size_t j = i; j < found.size(); ++j)
                if (leaves[j] == leaf)
                {
                    leafMark[found[j].first] = mark;
                    done[j] = true;
                }
            std::vector<STriangleRecord>& e = const_cast<core::CKdTree<STriangleRecord>::SKdNode*>(leaf)->Elements;
            const std::size_t before = e.size();
            std::size_t out = 0;
            for (std::size_t j = 0; j < before; ++j)
                if (leafMark[e[j].first] != mark)
                    e[out++] = e[j];
            e.resize(out);
            tree.ElementCount -= static_cast<unsigned>(before - out);
        }
        ++key;
    }
}

void distributeMeans(unsigned depth, const core::aabbox3d<float>& box, std::vector<core::vector3d<float>>& means,
                     unsigned axis, unsigned& remaining)
{
    if (remaining == 0)
        return;
    if (depth > 0)
    {
        auto on = [axis](core::vector3d<float>& v) -> float& { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; };
        core::aabbox3d<float> lower = box, upper = box;
        const float m = (on(lower.MinEdge) + on(lower.MaxEdge)) * 0.5f;
        on(lower.MaxEdge) = m;
        on(upper.MinEdge) = m;
        distributeMeans(depth - 1, lower, means, (axis + 1) % 3, remaining);
        distributeMeans(depth - 1, upper, means, (axis + 1) % 3, remaining);
        return;
    }
    const float x = randomUnit();
    const float y = randomUnit();
    const float z = randomUnit();
    means.emplace_back(box.MinEdge.X + x * (box.MaxEdge.X - box.MinEdge.X),
                       box.MinEdge.Y + y * (box.MaxEdge.Y - box.MinEdge.Y),
                       box.MinEdge.Z + z * (box.MaxEdge.Z - box.MinEdge.Z));
    --remaining;
}

void kMeansClustering(TClusterMap& map, const std::vector<STriangleRecord>& records, unsigned clusterCount,
                      const core::aabbox3d<float>& bounds)
{
    unsigned K = 1;
    while (K < clusterCount)
        K *= 2;
    const std::size_t n = records.size();
    // Fewer records than clusters: every record is a cluster of its own.
    if (n < K)
    {
        for (std::size_t i = 0; i < n; ++i)
            map[static_cast<std::uint32_t>(i)].push_back(static_cast<std::uint32_t>(i));
        return;
    }
    const std::size_t s = n / K;

    std::vector<core::vector3d<float>> means;
    unsigned all = 0xFFFFFFFFu;
    distributeMeans(ceilLog2(K), bounds, means, 0, all);
    std::vector<core::vector3d<float>> previous = means;

    struct SCluster
    {
        std::uint32_t Count;
        core::aabbox3d<float> Box;
    };
    std::vector<SCluster> clusters(K);
    std::vector<std::uint32_t> assignment(n, 0);

    auto iterate = [&]() -> double {
        for (SCluster& c : clusters)
        {
            c.Count = 0;
            c.Box = core::aabbox3d<float>(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            const core::vector3d<float> c = records[i].second.getCenter();
            std::uint32_t best = 0;
            float bestDistance = FLT_MAX;
            for (unsigned j = 0; j < K; ++j)
            {
                const float d = means[j].getDistanceFromSQ(c);
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = j;
                }
            }
            assignment[i] = best;
            SCluster& cluster = clusters[best];
            ++cluster.Count;
            cluster.Box.addInternalBox(records[i].second);
        }
        std::vector<core::vector3d<float>> sums(K, core::vector3d<float>(0, 0, 0));
        for (std::size_t i = 0; i < n; ++i)
            sums[assignment[i]] += records[i].second.getCenter();
        for (unsigned j = 0; j < K; ++j)
        {
            // A cluster that received no record keeps its mean: it stays a point that takes
            // part in the next search and adds no movement.
            if (clusters[j].Count)
            {
                const float inverse = 1.f / static_cast<float>(clusters[j].Count);
                means[j] = sums[j] * inverse;
            }
        }
        double movement = 0.0;
        for (unsigned j = 0; j < K && movement <= 0.01; ++j)
            movement += static_cast<double>(means[j].getDistanceFromSQ(previous[j]));
        previous = means;
        return movement;
    };

    for (int pass = 0; pass < 5; ++pass)
    {
        // Each pass runs until the means settle; the bound only guards against rounding that
        // keeps two states alternating.
        for (int i = 0; i < MaxIterationsPerPass && iterate() > 0.01; ++i)
        {
        }
        if (pass == 4)
            break;
        std::vector<core::vector3d<float>> seeds;
        for (unsigned j = 0; j < K; ++j)
        {
            unsigned r = static_cast<unsigned>(clusters[j].Count / s);
            if (r > 0)
                distributeMeans(ceilLog2(r), clusters[j].Box, seeds, 0, r);
        }
        if (seeds.size() < K)
        {
            unsigned m = static_cast<unsigned>(K - seeds.size());
            distributeMeans(ceilLog2(m), bounds, seeds, 0, m);
        }
        means = seeds;
        previous = means;
    }
    for (std::size_t i = 0; i < n; ++i)
        map[assignment[i]].push_back(static_cast<std::uint32_t>(i));
}

} // namespace video
} // namespace korin

#include "engine/video/triangleClustering.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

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

namespace {

// The kd-tree of the clustering laid out flat: the same cells, cut at the same places and
// created only where a record goes, with the records of every leaf side by side in one array
// in the tree's depth-first order, each with its centre worked out once. The searches then
// read 16 bytes a record from consecutive memory instead of recomputing the centre from the
// box of a record in a vector per leaf.
struct SFlatNode
{
    float Split = 0.f;
    // [0] the GreaterEqual side, [1] the Less side; -1 where no record went.
    std::int32_t Child[2] = {-1, -1};
    std::uint32_t Leaf = 0;
    unsigned Axis = 0;
};

// A record in the flat tree: its centre and its slot, one per distinct id.
struct SFlatRecord
{
    float X, Y, Z;
    std::uint32_t Slot;
};

struct SFlatLeaf
{
    std::uint32_t Begin;
    std::uint32_t Count;
};

// Same float operations as vector3d's getDistanceFromSQ (the query minus the record, then
// x * x + y * y + z * z), so the distances, and with them every tie, are the tree's own.
inline float distanceSQ(const core::vector3d<float>& q, const SFlatRecord& r)
{
    const float dx = q.X - r.X;
    const float dy = q.Y - r.Y;
    const float dz = q.Z - r.Z;
    return dx * dx + dy * dy + dz * dz;
}

inline float axisOf(const core::vector3d<float>& v, unsigned axis) { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; }

class CFlatKdTree
{
public:
    // A candidate of the nearest search: the heap operations are those of CKdTree::findKNearest
    // on the same distances, so the same records come out in the same order.
    struct SDistance
    {
        float Distance;
        std::uint32_t Position;
        bool operator<(const SDistance& o) const { return Distance < o.Distance; }
    };

    std::vector<SFlatNode> Nodes;
    std::vector<SFlatLeaf> Leaves;
    std::vector<SFlatRecord> Records;
    // The leaf of every position in Records (records stay within their leaf's range).
    std::vector<std::uint32_t> LeafOf;
    std::size_t ElementCount = 0;

    // Places the records (centres given) in the cells CKdTree's add would put them in; the
    // leaves are numbered, and their records laid out, in depth-first order, Less first, each
    // leaf keeping the records in the order they were given.
    void build(const core::aabbox3d<float>& bounds, unsigned maxDepth,
               const std::vector<core::vector3d<float>>& centres, const std::vector<std::uint32_t>& slots)
    {
        Nodes.clear();
        Nodes.emplace_back();
        Nodes[0].Split = bounds.getCenter().X;
        // Each node's cell, [0] the lower corner and [1] the upper, for the splits of the
        // children it makes.
        struct SCell
        {
            float Corner[2][3];
        };
        std::vector<SCell> cells(1, SCell{{{bounds.MinEdge.X, bounds.MinEdge.Y, bounds.MinEdge.Z},
                                           {bounds.MaxEdge.X, bounds.MaxEdge.Y, bounds.MaxEdge.Z}}});
        // All records go down one level at a time: the records are independent of one another,
        // where one record's way down is a chain of loads each waiting for the one before.
        // The side taken is an index rather than a branch, being as good as random. Which
        // node a child is in the array changes nothing: only the cells and the depth-first
        // order below count.
        std::vector<std::uint32_t> nodeOf(centres.size(), 0);
        for (unsigned depth = maxDepth; depth; --depth)
            for (std::size_t i = 0; i < centres.size(); ++i)
            {
                const std::uint32_t node = nodeOf[i];
                const unsigned axis = Nodes[node].Axis;
                const float split = Nodes[node].Split;
                const unsigned less = axisOf(centres[i], axis) < split ? 1 : 0;
                std::int32_t child = Nodes[node].Child[less];
                if (child < 0)
                {
                    child = static_cast<std::int32_t>(Nodes.size());
                    SCell cell = cells[node];
                    cell.Corner[less][axis] = split;
                    SFlatNode created;
                    created.Axis = (axis + 1) % 3;
                    created.Split = (cell.Corner[0][created.Axis] + cell.Corner[1][created.Axis]) / 2.f;
                    Nodes.push_back(created);
                    cells.push_back(cell);
                    Nodes[node].Child[less] = child;
                }
                nodeOf[i] = static_cast<std::uint32_t>(child);
            }
        // Number the leaves depth-first, Less first.
        Leaves.clear();
        std::vector<std::uint32_t> stack(1, 0);
        while (!stack.empty())
        {
            const std::uint32_t node = stack.back();
            stack.pop_back();
            SFlatNode& n = Nodes[node];
            if (n.Child[0] >= 0 || n.Child[1] >= 0)
            {
                if (n.Child[0] >= 0)
                    stack.push_back(static_cast<std::uint32_t>(n.Child[0]));
                if (n.Child[1] >= 0)
                    stack.push_back(static_cast<std::uint32_t>(n.Child[1]));
                continue;
            }
            n.Leaf = static_cast<std::uint32_t>(Leaves.size());
            Leaves.push_back({0, 0});
        }
        for (std::uint32_t node : nodeOf)
            ++Leaves[Nodes[node].Leaf].Count;
        std::uint32_t begin = 0;
        for (SFlatLeaf& leaf : Leaves)
        {
            leaf.Begin = begin;
            begin += leaf.Count;
            leaf.Count = 0;
        }
        Records.resize(centres.size());
        LeafOf.resize(centres.size());
        for (std::size_t i = 0; i < centres.size(); ++i)
        {
            const std::uint32_t leafIndex = Nodes[nodeOf[i]].Leaf;
            SFlatLeaf& leaf = Leaves[leafIndex];
            const std::uint32_t at = leaf.Begin + leaf.Count++;
            Records[at] = {centres[i].X, centres[i].Y, centres[i].Z, slots[i]};
            LeafOf[at] = leafIndex;
        }
        ElementCount = centres.size();
    }

    // The leaf loses every record whose slot has `mark` in `marks`, the others keeping their order.
    void removeMarked(std::uint32_t leafIndex, const std::vector<std::uint32_t>& marks, std::uint32_t mark)
    {
        SFlatLeaf& leaf = Leaves[leafIndex];
        SFlatRecord* e = Records.data() + leaf.Begin;
        std::uint32_t out = 0;
        for (std::uint32_t j = 0; j < leaf.Count; ++j)
            if (marks[e[j].Slot] != mark)
                e[out++] = e[j];
        ElementCount -= leaf.Count - out;
        leaf.Count = out;
    }

    // Up to k positions nearest to `centre`, the farthest first.
    void findKNearest(unsigned k, const core::vector3d<float>& centre, std::vector<std::uint32_t>& out)
    {
        Queue.clear();
        unsigned remaining = k;
        float largest = 0.f;
        search(remaining, centre, 0, largest);
        while (!Queue.empty())
        {
            out.push_back(Queue.front().Position);
            std::pop_heap(Queue.begin(), Queue.end());
            Queue.pop_back();
        }
    }

private:
    std::vector<SDistance> Queue;

    // CKdTree::findKNearestElemsInternal step for step.
    void search(unsigned& remaining, const core::vector3d<float>& centre, std::uint32_t nodeIndex, float& largest)
    {
        const SFlatNode& node = Nodes[nodeIndex];
        if (node.Child[0] >= 0 || node.Child[1] >= 0)
        {
            const float d = axisOf(centre, node.Axis);
            const unsigned less = d < node.Split ? 1 : 0;
            const std::int32_t nearChild = node.Child[less];
            const std::int32_t farChild = node.Child[1 - less];
            if (nearChild >= 0)
                search(remaining, centre, static_cast<std::uint32_t>(nearChild), largest);
            const float plane = (d - node.Split) * (d - node.Split);
            if (farChild >= 0 && (remaining != 0 || largest > plane))
                search(remaining, centre, static_cast<std::uint32_t>(farChild), largest);
            return;
        }
        const SFlatLeaf& leaf = Leaves[node.Leaf];
        const SFlatRecord* e = Records.data() + leaf.Begin;
        std::uint32_t j = 0;
        for (; j < leaf.Count && remaining > 0; ++j)
        {
            const float s = distanceSQ(centre, e[j]);
            Queue.push_back({s, leaf.Begin + j});
            std::push_heap(Queue.begin(), Queue.end());
            largest = std::max(largest, s);
            --remaining;
        }
        if (Queue.empty())
            return;
        for (; j < leaf.Count; ++j)
        {
            const float s = distanceSQ(centre, e[j]);
            if (s < Queue.front().Distance)
            {
                std::pop_heap(Queue.begin(), Queue.end());
                Queue.pop_back();
                largest = Queue.empty() ? 0.f : Queue.front().Distance;
                Queue.push_back({s, leaf.Begin + j});
                std::push_heap(Queue.begin(), Queue.end());
                largest = std::max(largest, s);
            }
        }
    }
};

} // namespace

void kdTreeClustering(TClusterMap& map, const std::vector<STriangleRecord>& records, unsigned perCluster,
                      const core::aabbox3d<float>& bounds)
{
    if (perCluster == 0 || records.empty())
        return;
    const unsigned b = static_cast<unsigned>(records.size() / perCluster);
    const unsigned k = perCluster / 3;

    // Records taken so far go by slot. Removing a record takes every record of its number out
    // of its own cell, and only there: a slot is a number within one cell, so that a record of
    // the same number in another cell stays until it is taken in its turn. The slot is the
    // number itself when the numbers are about as many as the records and each is met once (the
    // usual triangle indices), else a number given in order.
    std::uint32_t largestId = 0;
    for (const STriangleRecord& r : records)
        largestId = std::max(largestId, r.first);
    bool idIsSlot = largestId / 4 < records.size();
    if (idIsSlot)
    {
        std::vector<unsigned char> met(std::size_t(largestId) + 1, 0);
        for (const STriangleRecord& r : records)
        {
            if (met[r.first])
            {
                idIsSlot = false;
                break;
            }
            met[r.first] = 1;
        }
    }
    // Until the cells are known, each record stands for itself (its place in the input).
    std::vector<std::uint32_t> slots(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        slots[i] = idIsSlot ? records[i].first : static_cast<std::uint32_t>(i);

    std::vector<core::vector3d<float>> centres(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        centres[i] = records[i].second.getCenter();
    CFlatKdTree tree;
    tree.build(bounds, significantBits(b), centres, slots);

    std::vector<std::uint32_t> slotIds;
    if (!idIsSlot)
    {
        std::unordered_map<std::uint64_t, std::uint32_t> slotOf;
        slotOf.reserve(records.size());
        for (std::size_t p = 0; p < tree.Records.size(); ++p)
        {
            const std::uint32_t id = records[tree.Records[p].Slot].first;
            const std::uint64_t inCell = std::uint64_t(id) << 32 | tree.LeafOf[p];
            const auto inserted = slotOf.emplace(inCell, static_cast<std::uint32_t>(slotIds.size()));
            if (inserted.second)
                slotIds.push_back(id);
            tree.Records[p].Slot = inserted.first->second;
        }
    }
    const std::size_t slotCount = idIsSlot ? std::size_t(largestId) + 1 : slotIds.size();
    const auto idOf = [&](std::uint32_t slot) { return idIsSlot ? slot : slotIds[slot]; };

    // The seed of each cluster is the remaining record farthest from the centre of the bounds,
    // the first met in the tree's depth-first order among equals. Removing records keeps the
    // others' order, so one list of every record by falling distance, then by that order, gives
    // the seeds in turn without walking the tree for each. The list keeps each record's place
    // as it was before any removal.
    const std::vector<SFlatRecord> listed = tree.Records;
    const std::vector<std::uint32_t> listedLeaf = tree.LeafOf;
    const core::vector3d<float> middle = bounds.getCenter();
    std::vector<SCandidate> candidates(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
    {
        const core::vector3d<float> c(listed[i].X, listed[i].Y, listed[i].Z);
        candidates[i] = {c.getDistanceFromSQ(middle), static_cast<std::uint32_t>(i)};
    }
    sortFarthestFirst(candidates);

    std::vector<unsigned char> removed(slotCount, 0);
    // The records found leave each leaf in one pass: the slots found in the leaf get the
    // leaf's mark, and the leaf loses every record whose slot has it, as removing them one by
    // one would (a number met twice in the leaf included).
    std::vector<std::uint32_t> leafMark(slotCount, 0);
    std::uint32_t mark = 0;
    std::size_t next = 0;
    std::uint32_t key = 0;
    std::vector<std::uint32_t> found;
    std::vector<bool> done;
    while (tree.ElementCount != 0)
    {
        while (next < candidates.size() && removed[listed[candidates[next].Order].Slot])
            ++next;
        if (next == candidates.size())
            break;
        const std::uint32_t at = candidates[next].Order;
        const SFlatRecord seed = listed[at];
        removed[seed.Slot] = 1;
        leafMark[seed.Slot] = ++mark;
        tree.removeMarked(listedLeaf[at], leafMark, mark);
        found.clear();
        tree.findKNearest(k, core::vector3d<float>(seed.X, seed.Y, seed.Z), found);
        std::vector<std::uint32_t>& list = map[key];
        list.push_back(idOf(seed.Slot));
        for (std::uint32_t p : found)
        {
            const std::uint32_t slot = tree.Records[p].Slot;
            removed[slot] = 1;
            list.push_back(idOf(slot));
        }
        done.assign(found.size(), false);
        for (std::size_t i = 0; i < found.size(); ++i)
        {
            if (done[i])
                continue;
            const std::uint32_t leaf = tree.LeafOf[found[i]];
            ++mark;
            for (std::size_t j = i; j < found.size(); ++j)
                if (tree.LeafOf[found[j]] == leaf)
                {
                    leafMark[tree.Records[found[j]].Slot] = mark;
                    done[j] = true;
                }
            tree.removeMarked(leaf, leafMark, mark);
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

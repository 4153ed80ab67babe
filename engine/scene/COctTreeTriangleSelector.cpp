#include "engine/scene/COctTreeTriangleSelector.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/os.h"
#include "engine/scene/IMesh.h"

namespace korin {
namespace scene {

namespace {

using Triangle = core::triangle3d<float>;

// Far deeper than halving a level's extent down to the point-box stop ever needs.
constexpr std::int32_t MaxDepth = 64;

bool boxesOverlap(const core::aabbox3d<float>& a, const core::aabbox3d<float>& b)
{
    return a.MaxEdge.X >= b.MinEdge.X && a.MinEdge.X <= b.MaxEdge.X && a.MaxEdge.Y >= b.MinEdge.Y &&
           a.MinEdge.Y <= b.MaxEdge.Y && a.MaxEdge.Z >= b.MinEdge.Z && a.MinEdge.Z <= b.MaxEdge.Z;
}

bool isPointBox(const core::aabbox3d<float>& box)
{
    const float e = core::ROUNDING_ERROR_32;
    return core::equals(box.MaxEdge.X, box.MinEdge.X, e) && core::equals(box.MaxEdge.Y, box.MinEdge.Y, e) &&
           core::equals(box.MaxEdge.Z, box.MinEdge.Z, e);
}

} // namespace

COctTreeTriangleSelector::COctTreeTriangleSelector(const IMesh* mesh, const ISceneNode* node,
                                                   std::int32_t splitThreshold, bool worldSpace)
    : CTriangleSelector(boost::intrusive_ptr<const IMesh>(mesh), node, worldSpace), NodeCount(0),
      SplitThreshold(splitThreshold), BuildDepth(0)
{
    if (Triangles.empty())
        return;
    // The tree order indexes the list in 32 bits.
    if (Triangles.size() > UINT32_MAX)
        return;

    const std::uint32_t start = os::Timer::getRealTime();
    const std::uint32_t count = static_cast<std::uint32_t>(Triangles.size());
    // The mesh's triangle at each place of the tree order, found by the build.
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    // About one node for every ten triangles with the game's threshold: the array rarely grows.
    Nodes.reserve(count / 8 + 1);
    Nodes.emplace_back();
    std::vector<std::uint8_t> target(count);
    {
        std::vector<std::uint32_t> scratch(count);
        constructOctTree(0, 0, count, order.data(), target.data(), scratch.data());
    }
    TreePosition.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        TreePosition[order[i]] = i;
    // The list is put into tree order where it lies, one cycle of the order at a time (`target`
    // marks the places done), rather than copied into a second list as large.
    std::uint8_t* const done = target.data();
    std::fill(done, done + count, std::uint8_t(0));
    for (std::uint32_t start = 0; start < count; ++start)
    {
        if (done[start])
            continue;
        const Triangle first = Triangles[start];
        std::uint32_t at = start;
        for (std::uint32_t from = order[at]; from != start; from = order[at])
        {
            Triangles[at] = Triangles[from];
            done[at] = 1;
            at = from;
        }
        Triangles[at] = first;
        done[at] = 1;
    }
    const std::uint32_t end = os::Timer::getRealTime();
    os::Printer::logf(ELL_INFORMATION, "Needed %ums to create OctTreeTriangleSelector.(%d nodes, %u polys)",
                      end - start, NodeCount, static_cast<unsigned>(Triangles.size()));
}

COctTreeTriangleSelector::~COctTreeTriangleSelector() = default;

const COctTreeTriangleSelector::SOctTreeNode* COctTreeTriangleSelector::getChild(const SOctTreeNode& node,
                                                                                 int k) const
{
    if (k < 0 || k > 7 || !(node.ChildMask & (1u << k)))
        return nullptr;
    // The present children before k come first.
    const unsigned before = static_cast<unsigned>(__builtin_popcount(node.ChildMask & ((1u << k) - 1)));
    return &Nodes[node.FirstChild + before];
}

void COctTreeTriangleSelector::constructOctTree(std::uint32_t index, std::uint32_t begin, std::uint32_t end,
                                                std::uint32_t* order, std::uint8_t* target, std::uint32_t* scratch)
{
    ++NodeCount;

    core::aabbox3d<float> box(Triangles[order[begin]].pointA);
    for (std::uint32_t i = begin; i < end; ++i)
    {
        const Triangle& t = Triangles[order[i]];
        box.addInternalPoint(t.pointA);
        box.addInternalPoint(t.pointB);
        box.addInternalPoint(t.pointC);
    }
    // The array may move while the subtree is built: the node is written through its index.
    Nodes[index].Box = box;
    Nodes[index].FirstTriangle = begin;
    Nodes[index].TriangleCount = end - begin;

    // Triangles that all coincide cannot be told apart by splitting.
    if (isPointBox(box))
        return;
    if (static_cast<std::int64_t>(end - begin) <= SplitThreshold)
        return;
    // Far from the origin a box one float step wide has its centre on a face, and a child could
    // then take every triangle of its parent again: the depth is bounded.
    if (BuildDepth >= MaxDepth)
        return;

    const core::vector3d<float> centre = box.getCenter();
    core::vector3d<float> corners[8];
    box.getEdges(corners);
    core::aabbox3d<float> childBoxes[8];
    for (int k = 0; k < 8; ++k)
    {
        childBoxes[k] = core::aabbox3d<float>(centre);
        childBoxes[k].addInternalPoint(corners[k]);
    }

    // Each triangle goes to the first child whose box holds it (8: none, it stays). Sorting the
    // run by that, stably, keeps the node's own triangles first and every group in list order.
    // Child k takes, on each axis, one of two spans: the first child's (bit clear) or the last
    // one's (bit set: 4 for x, 1 for y, 2 for z). The first child holding a triangle is then the
    // first span that holds it on each axis, found with three span tests instead of up to eight
    // box tests.
    const core::aabbox3d<float>& low = childBoxes[0];
    const core::aabbox3d<float>& high = childBoxes[7];
    std::uint32_t counts[9] = {};
    for (std::uint32_t i = begin; i < end; ++i)
    {
        const Triangle& t = Triangles[order[i]];
        const auto span = [](float from, float to, float a, float b, float c)
        { return a >= from && a <= to && b >= from && b <= to && c >= from && c <= to; };
        const auto side = [&](float lowFrom, float lowTo, float highFrom, float highTo, float a, float b, float c) {
            return span(lowFrom, lowTo, a, b, c) ? 0 : span(highFrom, highTo, a, b, c) ? 1 : -1;
        };
        const int x =
            side(low.MinEdge.X, low.MaxEdge.X, high.MinEdge.X, high.MaxEdge.X, t.pointA.X, t.pointB.X, t.pointC.X);
        const int y =
            side(low.MinEdge.Y, low.MaxEdge.Y, high.MinEdge.Y, high.MaxEdge.Y, t.pointA.Y, t.pointB.Y, t.pointC.Y);
        const int z =
            side(low.MinEdge.Z, low.MaxEdge.Z, high.MinEdge.Z, high.MaxEdge.Z, t.pointA.Z, t.pointB.Z, t.pointC.Z);
        const std::uint8_t k = x < 0 || y < 0 || z < 0 ? 8 : static_cast<std::uint8_t>(4 * x + 2 * z + y);
        target[i] = k;
        ++counts[k];
    }
    if (counts[8] == end - begin)
        return;
    std::uint32_t next[9];
    next[8] = begin;
    std::uint32_t position = begin + counts[8];
    for (int k = 0; k < 8; ++k)
    {
        next[k] = position;
        position += counts[k];
    }
    for (std::uint32_t i = begin; i < end; ++i)
        scratch[next[target[i]]++] = order[i];
    for (std::uint32_t i = begin; i < end; ++i)
        order[i] = scratch[i];

    std::uint8_t mask = 0;
    for (int k = 0; k < 8; ++k)
        if (counts[k])
            mask = static_cast<std::uint8_t>(mask | (1u << k));
    const std::uint32_t firstChild = static_cast<std::uint32_t>(Nodes.size());
    Nodes[index].TriangleCount = counts[8];
    Nodes[index].FirstChild = firstChild;
    Nodes[index].ChildMask = mask;
    Nodes.resize(Nodes.size() + static_cast<std::size_t>(__builtin_popcount(mask)));

    std::uint32_t child = firstChild;
    std::uint32_t childBegin = begin + counts[8];
    for (int k = 0; k < 8; ++k)
    {
        if (!counts[k])
            continue;
        ++BuildDepth;
        constructOctTree(child++, childBegin, childBegin + counts[k], order, target, scratch);
        --BuildDepth;
        childBegin += counts[k];
    }
}

void COctTreeTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                            std::int32_t& outCount, const core::CMatrix4<float>* transform) const
{
    getTrianglesInOrder(triangles, maxCount, outCount, transform, TreePosition.empty() ? nullptr : TreePosition.data());
}

void COctTreeTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                            std::int32_t& outCount, const core::aabbox3d<float>& box,
                                            const core::CMatrix4<float>* transform) const
{
    setupBoxQuery(triangles, maxCount, box, transform);
    if (const SOctTreeNode* root = getRoot())
        getTrianglesFromOctTreeBox(root);
    outCount = QueryCount;
}

void COctTreeTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                            std::int32_t& outCount, const core::line3d<float>& line,
                                            const core::CMatrix4<float>* transform) const
{
    setupLineQuery(triangles, maxCount, line, transform);
    if (const SOctTreeNode* root = getRoot())
        getTrianglesFromOctTreeLine(root);
    outCount = QueryCount;
}

void COctTreeTriangleSelector::getTrianglesFromOctTreeBox(const SOctTreeNode* node) const
{
    if (isQueryFull() || !boxesOverlap(QueryBox, node->Box))
        return;
    const Triangle* own = Triangles.data() + node->FirstTriangle;
    for (std::uint32_t i = 0; i < node->TriangleCount; ++i)
    {
        if (isQueryFull())
            return;
        const Triangle& t = own[i];
        if (!isOutsideQueryBox(t))
            writeTriangle(t);
    }
    const SOctTreeNode* child = Nodes.data() + node->FirstChild;
    for (unsigned mask = node->ChildMask; mask; mask &= mask - 1)
        getTrianglesFromOctTreeBox(child++);
}

void COctTreeTriangleSelector::getTrianglesFromOctTreeLine(const SOctTreeNode* node) const
{
    if (isQueryFull() || !boxesOverlap(QueryBox, node->Box))
        return;
    float enter;
    float leave;
    if (!node->Box.intersectsWithSegment(QueryLine, enter, leave))
        return;
    const Triangle* own = Triangles.data() + node->FirstTriangle;
    for (std::uint32_t i = 0; i < node->TriangleCount; ++i)
    {
        if (isQueryFull())
            return;
        const Triangle& t = own[i];
        if (!isOutsideQueryBox(t) && isHitByQueryLine(t))
            writeTriangle(t);
    }
    const SOctTreeNode* child = Nodes.data() + node->FirstChild;
    for (unsigned mask = node->ChildMask; mask; mask &= mask - 1)
        getTrianglesFromOctTreeLine(child++);
}

} // namespace scene
} // namespace korin

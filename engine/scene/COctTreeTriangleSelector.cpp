#include "engine/scene/COctTreeTriangleSelector.h"

#include <new>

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

bool isInside(const core::aabbox3d<float>& box, const Triangle& t)
{
    return box.isPointInside(t.pointA) && box.isPointInside(t.pointB) && box.isPointInside(t.pointC);
}

bool isPointBox(const core::aabbox3d<float>& box)
{
    const float e = core::ROUNDING_ERROR_32;
    return core::equals(box.MaxEdge.X, box.MinEdge.X, e) && core::equals(box.MaxEdge.Y, box.MinEdge.Y, e) &&
           core::equals(box.MaxEdge.Z, box.MinEdge.Z, e);
}

} // namespace

COctTreeTriangleSelector::SOctTreeNode::SOctTreeNode() : Children{}, Box(-1, -1, -1, 1, 1, 1) {}

COctTreeTriangleSelector::SOctTreeNode::~SOctTreeNode()
{
    for (SOctTreeNode* child : Children)
        delete child;
}

COctTreeTriangleSelector::COctTreeTriangleSelector(const IMesh* mesh, const ISceneNode* node,
                                                   std::int32_t splitThreshold, bool worldSpace)
    : CTriangleSelector(boost::intrusive_ptr<const IMesh>(mesh), node, worldSpace), Root(nullptr), NodeCount(0),
      SplitThreshold(splitThreshold), BuildDepth(0)
{
    if (Triangles.empty())
        return;

    const std::uint32_t start = os::Timer::getRealTime();
    Root = new (std::nothrow) SOctTreeNode();
    if (!Root)
        return;
    Root->Triangles = Triangles;
    constructOctTree(Root);
    const std::uint32_t end = os::Timer::getRealTime();
    os::Printer::logf(ELL_INFORMATION, "Needed %ums to create OctTreeTriangleSelector.(%d nodes, %u polys)",
                      end - start, NodeCount, static_cast<unsigned>(Triangles.size()));
}

COctTreeTriangleSelector::~COctTreeTriangleSelector() { delete Root; }

void COctTreeTriangleSelector::constructOctTree(SOctTreeNode* node)
{
    ++NodeCount;

    node->Box.reset(node->Triangles[0].pointA);
    for (const Triangle& t : node->Triangles)
    {
        node->Box.addInternalPoint(t.pointA);
        node->Box.addInternalPoint(t.pointB);
        node->Box.addInternalPoint(t.pointC);
    }

    // Triangles that all coincide cannot be told apart by splitting.
    if (isPointBox(node->Box))
        return;
    if (static_cast<std::int64_t>(node->Triangles.size()) <= SplitThreshold)
        return;
    // Far from the origin a box one float step wide has its centre on a face, and a child could
    // then take every triangle of its parent again: the depth is bounded.
    if (BuildDepth >= MaxDepth)
        return;

    const core::vector3d<float> centre = node->Box.getCenter();
    core::vector3d<float> corners[8];
    node->Box.getEdges(corners);

    for (int k = 0; k < 8; ++k)
    {
        core::aabbox3d<float> childBox(centre);
        childBox.addInternalPoint(corners[k]);

        SOctTreeNode* child = new (std::nothrow) SOctTreeNode();
        if (!child)
            return;
        // Keep the order of what stays while moving what fits into the child.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < node->Triangles.size(); ++i)
        {
            const Triangle& t = node->Triangles[i];
            if (isInside(childBox, t))
                child->Triangles.push_back(t);
            else
                node->Triangles[kept++] = t;
        }
        node->Triangles.resize(kept);

        if (child->Triangles.empty())
        {
            delete child;
            continue;
        }
        node->Children[k] = child;
        ++BuildDepth;
        constructOctTree(child);
        --BuildDepth;
    }
}

void COctTreeTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                            std::int32_t& outCount, const core::aabbox3d<float>& box,
                                            const core::CMatrix4<float>* transform) const
{
    setupBoxQuery(triangles, maxCount, box, transform);
    if (Root)
        getTrianglesFromOctTreeBox(Root);
    outCount = QueryCount;
}

void COctTreeTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                            std::int32_t& outCount, const core::line3d<float>& line,
                                            const core::CMatrix4<float>* transform) const
{
    setupLineQuery(triangles, maxCount, line, transform);
    if (Root)
        getTrianglesFromOctTreeLine(Root);
    outCount = QueryCount;
}

void COctTreeTriangleSelector::getTrianglesFromOctTreeBox(const SOctTreeNode* node) const
{
    if (isQueryFull() || !boxesOverlap(QueryBox, node->Box))
        return;
    for (const Triangle& t : node->Triangles)
    {
        if (isQueryFull())
            return;
        if (!isOutsideQueryBox(t))
            writeTriangle(t);
    }
    for (const SOctTreeNode* child : node->Children)
        if (child)
            getTrianglesFromOctTreeBox(child);
}

void COctTreeTriangleSelector::getTrianglesFromOctTreeLine(const SOctTreeNode* node) const
{
    if (isQueryFull() || !boxesOverlap(QueryBox, node->Box))
        return;
    float enter;
    float leave;
    if (!node->Box.intersectsWithSegment(QueryLine, enter, leave))
        return;
    for (const Triangle& t : node->Triangles)
    {
        if (isQueryFull())
            return;
        if (!isOutsideQueryBox(t) && isHitByQueryLine(t))
            writeTriangle(t);
    }
    for (const SOctTreeNode* child : node->Children)
        if (child)
            getTrianglesFromOctTreeLine(child);
}

} // namespace scene
} // namespace korin

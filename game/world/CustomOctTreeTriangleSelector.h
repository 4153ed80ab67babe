#pragma once
// Ray queries against a room's compiled geometry: an oct-tree over the triangles of the
// batch segments of one segment group. Triangles are kept as 4-byte identifiers (triangle
// number within its segment, segment position in the group) and decoded from the batch's
// vertex and index data when tested, so the room keeps no second copy of its geometry.

#include <cstdint>
#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ITriangleSelector.h"

namespace korin::scene {
class CBatchMesh;
}
struct BatchSegmentGroup;

class CustomOctTreeTriangleSelector : public korin::scene::ITriangleSelector
{
public:
    // A node splits when it holds more than this many triangles.
    static constexpr std::size_t k_leafTriangles = 16;

    struct TriangleId
    {
        // Left unset, so that the tree's array of ids is not cleared before the build writes
        // every id in it.
        TriangleId() {}
        TriangleId(std::uint16_t triangle, std::uint16_t segment) : triangle(triangle), segment(segment) {}
        std::uint16_t triangle;
        std::uint16_t segment;
    };

    // The nodes lie in one array in depth-first order (a node, then its children's subtrees in
    // corner order), and their triangles in one array of ids: each node's own triangles are one
    // range of it, and the nodes of its subtree follow it up to subtreeEnd.
    struct SOctTreeNode
    {
        korin::core::aabbox3d<float> box{-1, -1, -1, 1, 1, 1};
        std::uint32_t firstTriangle = 0;
        std::uint32_t triangleCount = 0;
        std::uint32_t subtreeEnd = 0;
    };

    // Empty without a mesh or without triangles in the group's segments. Triangles past
    // 65,535 in one segment, segments past 65,535 in the group and triangles whose indices
    // leave their batch's data are left out (log line).
    CustomOctTreeTriangleSelector(const korin::scene::CBatchMesh* mesh, const BatchSegmentGroup* group);
    ~CustomOctTreeTriangleSelector() override;

    std::int32_t getTriangleCount() const override { return m_triangleCount; }
    // Room collision asks only for the nearest hit: these answer nothing.
    void getTriangles(korin::core::triangle3d<float>*, std::int32_t, std::int32_t&,
                      const korin::core::CMatrix4<float>*) const override
    {
    }
    void getTriangles(korin::core::triangle3d<float>*, std::int32_t, std::int32_t&, const korin::core::aabbox3d<float>&,
                      const korin::core::CMatrix4<float>*) const override
    {
    }
    void getTriangles(korin::core::triangle3d<float>*, std::int32_t, std::int32_t&, const korin::core::line3d<float>&,
                      const korin::core::CMatrix4<float>*) const override
    {
    }
    // The hit nearest to the line's start, strictly inside the segment.
    virtual bool getOneTriangle(const korin::core::line3d<float>& line, korin::core::vector3d<float>& hit,
                                korin::core::triangle3d<float>& triangle);

    int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }
    // Null for an empty selector.
    const SOctTreeNode* GetRoot() const { return m_nodes.empty() ? nullptr : m_nodes.data(); }
    const std::vector<SOctTreeNode>& GetNodes() const { return m_nodes; }
    const std::vector<TriangleId>& GetTriangleIds() const { return m_triangles; }
    // The corners of a stored triangle (first corner from the third index).
    void derefTriangle(korin::core::triangle3d<float>& out, const TriangleId& id);

private:
    // What one segment decodes from.
    struct SSegmentSource
    {
        std::uint32_t firstIndex = 0;
        std::uint32_t step = 0;
        const std::uint8_t* positions = nullptr;
        std::uint32_t stride = 0;
        // 6 float, 2 short, 0 byte … (the engine's value types); quantised ones are scaled.
        int valueType = 0;
        bool quantised = false;
        korin::core::vector3d<float> scale{1, 1, 1};
        korin::core::vector3d<float> offset{0, 0, 0};
        const std::uint16_t* indices = nullptr;
        std::uint32_t vertexLimit = 0;
        // Vertices below this one have four floats from their position inside the buffer.
        std::uint32_t wideLimit = 0;
        // The bytes of the buffer before the first vertex's position.
        std::uint32_t positionByte = 0;
        std::uint32_t indexLimit = 0;
    };

    bool sourceOf(std::uint32_t ordinal, SSegmentSource& source, std::uint32_t& triangles) const;
    korin::core::vector3d<float> position(const SSegmentSource& source, std::uint32_t vertex) const;
    // The corners of vertices i2, i1 and i0 as three blocks of x, y, z and a zero; kept out of
    // the decoding loop, which reads plain positions in place.
    [[gnu::noinline]] void cornersOf(const SSegmentSource& source, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2,
                                     float* out) const;
    // A triangle of the tree being built, decoded once: the box of its corners (coordinates
    // that are not numbers left out) and the sum of its corners (the centroid's numerator).
    // These stay where they were decoded; the build moves only SCentroid.
    struct SBuildTriangle
    {
        korin::core::vector3d<float> lo;
        korin::core::vector3d<float> hi;
        korin::core::vector3d<float> sum;
        TriangleId id;
    };
    // What the build sorts: a triangle's centroid, computed once, and its SBuildTriangle.
    struct SCentroid
    {
        float x, y, z;
        std::uint32_t triangle;
    };
    // A node's box and corner sum as its parent gathers them while sorting its triangles.
    struct SGathered
    {
        korin::core::aabbox3d<float> box;
        korin::core::vector3d<float> sum;
    };
    // Kept from one construction to the next: the centroids move between the two arrays, a
    // node's range from one into the other when it splits; ranges and counts are scratch (the
    // counts all zero between uses).
    struct SBuild
    {
        std::vector<SBuildTriangle> triangles;
        // The triangles of the tree being built: the first `count` of `triangles`.
        std::size_t count = 0;
        std::vector<SCentroid> centroids[2];
        std::vector<std::uint8_t> ranges;
        std::uint32_t counts[4][64] = {};
    };
    // Decodes the group's triangles into build.triangles and build.centroids[0] (build.count of
    // them); the root's box and corner sum.
    SGathered collectTriangles(SBuild& build, std::size_t segments) const;
    // Builds the node over the held centroids of build.centroids[side] from begin on, whose
    // box and corner sum are given, and its subtree. With idsWritten, the ids of those
    // triangles are already in m_triangles in that order (the parent wrote them as it gathered).
    // divides is mayDivide's answer for the node.
    void constructOctTree(SBuild& build, int side, std::size_t begin, std::size_t held, const SGathered& gathered,
                          bool idsWritten, bool divides);
    // False when the node keeps all it holds: its box is a point (within 1e-6 on every axis),
    // it holds no more than a leaf's worth, or mayMakeChild says no child can be made.
    static bool mayDivide(const SCentroid* centroids, std::size_t held, const SGathered& gathered);
    // False when no child can be made: along some axis neither range a child's box spans
    // (from box's low or high corner to mean) holds more than a leaf's worth of the
    // centroids. Counted only for small nodes; larger ones answer true.
    static bool mayMakeChild(const SCentroid* centroids, std::size_t held, const korin::core::aabbox3d<float>& box,
                                 const korin::core::vector3d<float>& mean);
    // A box gathered from the triangles' corner boxes keeps the coordinates of the first
    // triangle's first corner that are not numbers (read again from the batch).
    void keepFirstCornerNaN(korin::core::aabbox3d<float>& box, const SBuildTriangle& first);
    void setupLine();
    void getTrianglesFromOctTree();
    // Tests the triangles against m_line, keeping the nearest hit.
    void testTriangles(const TriangleId* ids, std::uint32_t count);

    std::vector<SOctTreeNode> m_nodes;
    std::vector<TriangleId> m_triangles;
    const korin::scene::CBatchMesh* m_mesh;
    const BatchSegmentGroup* m_group;

    korin::core::line3d<float> m_line;
    korin::core::aabbox3d<float> m_lineBox;
    korin::core::vector3d<float> m_lineVector;
    float m_lineLengthSQ;
    float m_bestSQ;
    bool m_found;
    korin::core::vector3d<float>* m_outHit;
    korin::core::triangle3d<float>* m_outTriangle;

    std::int32_t m_cachedSegment;
    SSegmentSource m_cache;

    int m_triangleCount;
};

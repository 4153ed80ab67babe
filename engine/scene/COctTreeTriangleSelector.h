#pragma once
// A triangle selector for large static geometry (level floors and rooms): besides the flat list
// of its base, the triangles are sorted once into an oct-tree of boxes, and box and line queries
// descend only into the nodes the query can touch. They return the same set of triangles as the
// flat search, in tree order: a node's own triangles, then its children in corner order, depth
// first.
//
// The tree keeps each triangle once: the base list itself is sorted into tree order, a node's own
// triangles are a run of it, followed by its subtree's, and the all-triangles query reads the list
// back in the mesh's order through the tree position of each mesh triangle. Every node lies in
// one array, a node's children next to one another in corner order. A room or floor is loaded
// with a few blocks sized up front instead of a growing copy of its triangles at every level of
// the tree, and a node's triangles lie side by side for the queries.

#include <cstdint>
#include <vector>

#include "engine/scene/CTriangleSelector.h"

namespace korin {
namespace scene {

class COctTreeTriangleSelector : public CTriangleSelector
{
public:
    struct SOctTreeNode
    {
        // The bounds of every triangle given to the node, its children's included.
        core::aabbox3d<float> Box = core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
        // The triangles that fit in no child's box: TriangleCount entries of the list from
        // FirstTriangle, in the mesh's order. The node's subtree follows them.
        std::uint32_t FirstTriangle = 0;
        std::uint32_t TriangleCount = 0;
        // Bit k: child k, the part of the box between its centre and corner k, holds triangles.
        // The children present lie in the node array from FirstChild on, in corner order.
        std::uint32_t FirstChild = 0;
        std::uint8_t ChildMask = 0;
    };

    // The caller holds the mesh during construction; the selector keeps no reference to it.
    // A node holding more than splitThreshold triangles is split.
    COctTreeTriangleSelector(const IMesh* mesh, const ISceneNode* node, std::int32_t splitThreshold,
                             bool worldSpace);
    ~COctTreeTriangleSelector() override;

    // Every triangle in the mesh's order, as the flat selector answers.
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::CMatrix4<float>* transform) const override;
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::aabbox3d<float>& box, const core::CMatrix4<float>* transform) const override;
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::line3d<float>& line, const core::CMatrix4<float>* transform) const override;

    // Null when the list is empty.
    const SOctTreeNode* getRoot() const { return Nodes.empty() ? nullptr : Nodes.data(); }
    std::int32_t getNodeCount() const { return NodeCount; }
    // Child k of a node of this tree; null where that part of its box holds no triangle.
    const SOctTreeNode* getChild(const SOctTreeNode& node, int k) const;
    // Own triangle i (below TriangleCount) of a node of this tree.
    const core::triangle3d<float>& getNodeTriangle(const SOctTreeNode& node, std::uint32_t i) const
    {
        return Triangles[node.FirstTriangle + i];
    }

protected:
    // Splits node `index`, whose subtree's triangles are the entries [begin, end) of `order`
    // (list positions, at least one), recursively, sorting them into tree order. `target` and
    // `scratch` have the list's size.
    void constructOctTree(std::uint32_t index, std::uint32_t begin, std::uint32_t end, std::uint32_t* order,
                          std::uint8_t* target, std::uint32_t* scratch);
    // The searches read the query state of the base and stop once the output is full.
    void getTrianglesFromOctTreeBox(const SOctTreeNode* node) const;
    void getTrianglesFromOctTreeLine(const SOctTreeNode* node) const;

    // Entry i: where the mesh's triangle i lies in the list.
    std::vector<std::uint32_t, core::SAllocator<std::uint32_t>> TreePosition;
    // The root first.
    std::vector<SOctTreeNode, core::SAllocator<SOctTreeNode>> Nodes;
    std::int32_t NodeCount;
    std::int32_t SplitThreshold;

private:
    // Depth of the node constructOctTree works on.
    std::int32_t BuildDepth;
};

} // namespace scene
} // namespace korin

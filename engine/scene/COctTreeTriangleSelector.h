#pragma once
// A triangle selector for large static geometry (level floors and rooms): besides the flat list
// of its base, copies of the triangles are sorted once into an oct-tree of boxes, and box and
// line queries descend only into the nodes the query can touch. They return the same set of
// triangles as the flat search, in tree order: a node's own triangles, then its children in
// corner order, depth first.

#include "engine/scene/CTriangleSelector.h"

namespace korin {
namespace scene {

class COctTreeTriangleSelector : public CTriangleSelector
{
public:
    struct SOctTreeNode
    {
        SOctTreeNode();
        ~SOctTreeNode();
        SOctTreeNode(const SOctTreeNode&) = delete;
        SOctTreeNode& operator=(const SOctTreeNode&) = delete;

        // The triangles that fit in no child's box.
        TriangleList Triangles;
        // Child k covers the part of the box between its centre and corner k; null where that
        // part holds no triangle.
        SOctTreeNode* Children[8];
        // The bounds of every triangle given to the node, its children's included.
        core::aabbox3d<float> Box;
    };

    // The caller holds the mesh during construction; the selector keeps no reference to it.
    // A node holding more than splitThreshold triangles is split.
    COctTreeTriangleSelector(const IMesh* mesh, const ISceneNode* node, std::int32_t splitThreshold,
                             bool worldSpace);
    ~COctTreeTriangleSelector() override;

    using CTriangleSelector::getTriangles;
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::aabbox3d<float>& box, const core::CMatrix4<float>* transform) const override;
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::line3d<float>& line, const core::CMatrix4<float>* transform) const override;

    const SOctTreeNode* getRoot() const { return Root; }
    std::int32_t getNodeCount() const { return NodeCount; }

protected:
    // Splits a node with at least one triangle, recursively.
    void constructOctTree(SOctTreeNode* node);
    // The searches read the query state of the base and stop once the output is full.
    void getTrianglesFromOctTreeBox(const SOctTreeNode* node) const;
    void getTrianglesFromOctTreeLine(const SOctTreeNode* node) const;

    SOctTreeNode* Root;
    std::int32_t NodeCount;
    std::int32_t SplitThreshold;

private:
    // Depth of the node constructOctTree works on.
    std::int32_t BuildDepth;
};

} // namespace scene
} // namespace korin

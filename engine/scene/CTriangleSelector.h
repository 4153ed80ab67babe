#pragma once
// The plain triangle selector: a flat list of triangles read once from a mesh, tested one by
// one on every query. The list is in world space when the selector was built that way, else in
// the node's local space, and queries then bring the box or segment into that space and the
// triangles back out through the node's transformation.
//
// Box and line queries keep their inputs and their output cursor in the selector (the query
// state), so that the oct-tree selector's recursive search needs no arguments beyond the node.
// One selector therefore serves one box or line query at a time.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/scene/ITriangleSelector.h"

namespace korin {
namespace scene {

class IMesh;
class ISceneNode;

class CTriangleSelector : public ITriangleSelector
{
public:
    typedef std::vector<core::triangle3d<float>, core::SAllocator<core::triangle3d<float>>> TriangleList;

    // Reads the triangle lists of every buffer of the mesh. The node is not referenced: it must
    // outlive every query. With worldSpace the triangles are moved by the node's absolute
    // transformation now, and later moves of the node are not followed.
    CTriangleSelector(const boost::intrusive_ptr<const IMesh>& mesh, const ISceneNode* node, bool worldSpace);
    // An empty selector.
    CTriangleSelector(const ISceneNode* node, bool worldSpace);
    // An empty selector as well: the box is not turned into triangles.
    CTriangleSelector(const core::aabbox3d<float>& box, const ISceneNode* node, bool worldSpace);
    ~CTriangleSelector() override;

    std::int32_t getTriangleCount() const override;
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::CMatrix4<float>* transform) const override;
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::aabbox3d<float>& box, const core::CMatrix4<float>* transform) const override;
    void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                      const core::line3d<float>& line, const core::CMatrix4<float>* transform) const override;

    // The list as the box and line queries walk it: the mesh's order here; the oct-tree selector
    // keeps it in its tree order (its all-triangles query still answers in the mesh's order).
    const TriangleList& getTriangleList() const { return Triangles; }

    // All three points strictly beyond one face of the box: the cheap rejection every query
    // runs before its exact test.
    static bool isOutsideBox(const core::aabbox3d<float>& box, const core::triangle3d<float>& triangle);

protected:
    // The matrix triangles are written through: transform (or identity), applied after the
    // node's transformation when the list is in local space.
    void buildOutputMatrix(const core::CMatrix4<float>* transform, core::CMatrix4<float>& out) const;
    // Output, capacity, count and output matrix; the box brought into the list's space.
    void setupBoxQuery(core::triangle3d<float>* triangles, std::int32_t maxCount, const core::aabbox3d<float>& box,
                       const core::CMatrix4<float>* transform) const;
    // The same for a segment, with its length, direction and box.
    void setupLineQuery(core::triangle3d<float>* triangles, std::int32_t maxCount, const core::line3d<float>& line,
                        const core::CMatrix4<float>* transform) const;
    // Whether the node's absolute transformation applies to queries (list in local space).
    bool usesNodeTransform() const;

    // The all-triangles query over the list read in the order of `order` (list positions; null:
    // the list's own order).
    void getTrianglesInOrder(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                             const core::CMatrix4<float>* transform, const std::uint32_t* order) const;

    bool isOutsideQueryBox(const core::triangle3d<float>& triangle) const { return isOutsideBox(QueryBox, triangle); }
    // The query segment crosses the triangle strictly between its ends.
    bool isHitByQueryLine(const core::triangle3d<float>& triangle) const;
    // Writes the triangle through the query matrix unless the output is full; the capacity is
    // checked before the write, so a capacity of 0 or less writes nothing.
    void writeTriangle(const core::triangle3d<float>& triangle) const;
    bool isQueryFull() const { return QueryCount >= QueryCapacity; }

    const ISceneNode* Node;
    TriangleList Triangles;
    bool WorldSpace;

    // The state of the current box or line query, in the list's space.
    mutable core::line3d<float> QueryLine;
    mutable float QueryLineLengthSq;
    mutable core::vector3d<float> QueryDirection;
    mutable core::aabbox3d<float> QueryBox;
    mutable core::CMatrix4<float> QueryTransform;
    mutable core::triangle3d<float>* QueryOutput;
    mutable std::int32_t QueryCapacity;
    mutable std::int32_t QueryCount;

private:
    void initQueryState();
    void addMeshTriangles(const IMesh& mesh);
};

} // namespace scene
} // namespace korin

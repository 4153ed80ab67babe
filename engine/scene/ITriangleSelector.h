#pragma once
// The collision geometry of a node: its triangles handed out whole, those that may touch a box,
// or those a segment crosses, written into the caller's array in world space and then through
// an optional extra matrix. The collision manager, the collision-response animator and the
// game's own selectors meet through this interface.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/triangle3d.h"

namespace korin {
namespace scene {

// Counter 1 at construction; released with drop.
class ITriangleSelector : public virtual IReferenceCounted
{
public:
    virtual std::int32_t getTriangleCount() const = 0;
    // Every triangle, up to maxCount of them.
    virtual void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                              const core::CMatrix4<float>* transform) const = 0;
    // The triangles that may touch the box (world space); the test is conservative.
    virtual void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                              const core::aabbox3d<float>& box, const core::CMatrix4<float>* transform) const = 0;
    // The triangles the segment (world space) crosses strictly between its ends.
    virtual void getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                              const core::line3d<float>& line, const core::CMatrix4<float>* transform) const = 0;
};

} // namespace scene
} // namespace korin

#pragma once
// The view volume of a camera: its position, six planes with normals pointing out of the
// volume, the box around it and the camera's matrices.

#include "engine/core/aabbox3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

namespace korin {
namespace scene {

struct SViewFrustum
{
    enum VFPLANES
    {
        VF_FAR_PLANE = 0,
        VF_NEAR_PLANE,
        VF_LEFT_PLANE,
        VF_RIGHT_PLANE,
        VF_BOTTOM_PLANE,
        VF_TOP_PLANE,
        VF_PLANE_COUNT
    };

    enum E_TRANSFORMATION_STATE_FRUSTUM
    {
        ETS_VIEW = 0,
        ETS_WORLD,
        ETS_PROJECTION,
        ETS_VIEW_PROJECTION,
        ETS_VIEW_INVERSE,
        ETS_RESERVED,
        ETS_COUNT_FRUSTUM
    };

    const core::aabbox3d<float>& getBoundingBox() const { return BoundingBox; }

    // False when the box lies beside the frustum's box, or wholly outside one of the planes.
    bool intersects(const core::aabbox3d<float>& box) const { return intersectsPlanes(box, AllPlanes, 6); }
    // The same with only the left, right and far planes.
    bool intersects3(const core::aabbox3d<float>& box) const { return intersectsPlanes(box, ThreePlanes, 3); }

    // Whether the box overlaps the frustum's box (touching counts).
    bool overlapsBoundingBox(const core::aabbox3d<float>& box) const
    {
        return !(box.MinEdge.X > BoundingBox.MaxEdge.X || box.MinEdge.Y > BoundingBox.MaxEdge.Y ||
                 box.MinEdge.Z > BoundingBox.MaxEdge.Z || box.MaxEdge.X < BoundingBox.MinEdge.X ||
                 box.MaxEdge.Y < BoundingBox.MinEdge.Y || box.MaxEdge.Z < BoundingBox.MinEdge.Z);
    }

    core::vector3d<float> cameraPosition = core::vector3d<float>(0, 0, 0);
    core::plane3d<float> planes[VF_PLANE_COUNT];
    core::aabbox3d<float> BoundingBox = core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
    core::CMatrix4<float> Matrices[ETS_COUNT_FRUSTUM];

private:
    static constexpr int AllPlanes[6] = {VF_FAR_PLANE,  VF_NEAR_PLANE,   VF_LEFT_PLANE,
                                         VF_RIGHT_PLANE, VF_BOTTOM_PLANE, VF_TOP_PLANE};
    static constexpr int ThreePlanes[3] = {VF_LEFT_PLANE, VF_RIGHT_PLANE, VF_FAR_PLANE};

    bool intersectsPlanes(const core::aabbox3d<float>& box, const int* which, int count) const
    {
        if (!overlapsBoundingBox(box))
            return false;
        for (int k = 0; k < count; ++k)
        {
            const core::plane3d<float>& p = planes[which[k]];
            // The corner farthest inside the plane.
            const core::vector3d<float> corner(p.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X,
                                               p.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y,
                                               p.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z);
            if (p.Normal.dotProduct(corner) + p.D > 0)
                return false;
        }
        return true;
    }
};

} // namespace scene
} // namespace korin

#pragma once
// The scene's geometric questions: picking nodes by their boxes, projecting between screen and
// world, the nearest triangle along a segment and ellipsoid collision with sliding.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/line3d.h"
#include "engine/core/position2d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"

namespace korin {
namespace scene {

class ICameraSceneNode;
class ISceneNode;
class ITriangleSelector;

// Counter 1 at construction; released with drop.
class ISceneCollisionManager : public virtual IReferenceCounted
{
public:
    // The nearest triangle the segment crosses; the outputs are written only on success.
    virtual bool getCollisionPoint(const core::line3d<float>& ray, ITriangleSelector* selector,
                                   core::vector3d<float>& outPoint, core::triangle3d<float>& outTriangle) = 0;
    // Where an ellipsoid of the radii gets moving by velocity and then by gravity, sliding
    // along what it meets. outFalling tells whether the gravity pass met nothing.
    virtual core::vector3d<float> getCollisionResultPosition(ITriangleSelector* selector,
                                                             const core::vector3d<float>& position,
                                                             const core::vector3d<float>& radius,
                                                             const core::vector3d<float>& velocity,
                                                             core::triangle3d<float>& outTriangle, bool& outFalling,
                                                             float slidingSpeed,
                                                             const core::vector3d<float>& gravity) = 0;
    // The world segment from the camera through the screen point to the far plane; a null
    // camera is the active one.
    virtual core::line3d<float> getRayFromScreenCoordinates(core::position2d<std::int32_t> pos,
                                                           ICameraSceneNode* camera) = 0;
    // The pixel of the current render target onto which the world point projects.
    virtual core::position2d<std::int32_t> getScreenCoordinatesFrom3DPosition(core::vector3d<float> pos,
                                                                               ICameraSceneNode* camera) = 0;
    virtual ISceneNode* getSceneNodeFromScreenCoordinatesBB(core::position2d<std::int32_t> pos, std::int32_t idMask,
                                                            bool skipDebugObjects) = 0;
    // A null root is the scene's root.
    virtual ISceneNode* getSceneNodeFromRayBB(core::line3d<float> ray, std::int32_t idMask, bool skipDebugObjects,
                                              ISceneNode* root) = 0;
    virtual ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, std::int32_t idMask,
                                                 bool skipDebugObjects) = 0;
};

} // namespace scene
} // namespace korin

#pragma once
// The scene manager's collision manager. Picking judges nodes by their bounding boxes only;
// geometry questions narrow the selector's triangles with one box query into a scratch array
// that is reused across calls and only grows. Ellipsoid collision works in ellipsoid space
// (world divided by the radii), where the ellipsoid is a unit sphere swept along its motion.

#include <cstdint>
#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/core/korinMemory.h"
#include "engine/core/matrix4.h"
#include "engine/scene/ISceneCollisionManager.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace scene {

class CSceneManager;

class CSceneCollisionManager : public ISceneCollisionManager
{
public:
    // The state of one ellipsoid collision, carried through both of its passes.
    struct SCollisionData
    {
        core::vector3d<float> radius;
        // The displacement and the start of the current pass, world units.
        core::vector3d<float> worldVelocity;
        core::vector3d<float> worldPosition;
        // The current step, ellipsoid space.
        core::vector3d<float> velocity;
        core::vector3d<float> direction;
        core::vector3d<float> basePoint;
        bool hitFound = false;
        float nearestDistance = 0;
        core::vector3d<float> hitPoint;
        core::triangle3d<float> hitTriangle;
        // Hits recorded in the current pass.
        std::int32_t hitCount = 0;
        float slidingSpeed = 0;
        ITriangleSelector* selector = nullptr;
    };

    // Grabs the driver when there is one; the scene manager is not referenced.
    CSceneCollisionManager(CSceneManager* sceneManager, video::IVideoDriver* driver);

    bool getCollisionPoint(const core::line3d<float>& ray, ITriangleSelector* selector,
                           core::vector3d<float>& outPoint, core::triangle3d<float>& outTriangle) override;
    core::vector3d<float> getCollisionResultPosition(ITriangleSelector* selector, const core::vector3d<float>& position,
                                                     const core::vector3d<float>& radius,
                                                     const core::vector3d<float>& velocity,
                                                     core::triangle3d<float>& outTriangle, bool& outFalling,
                                                     float slidingSpeed, const core::vector3d<float>& gravity) override;
    core::line3d<float> getRayFromScreenCoordinates(core::position2d<std::int32_t> pos,
                                                   ICameraSceneNode* camera) override;
    core::position2d<std::int32_t> getScreenCoordinatesFrom3DPosition(core::vector3d<float> pos,
                                                                       ICameraSceneNode* camera) override;
    ISceneNode* getSceneNodeFromScreenCoordinatesBB(core::position2d<std::int32_t> pos, std::int32_t idMask,
                                                    bool skipDebugObjects) override;
    ISceneNode* getSceneNodeFromRayBB(core::line3d<float> ray, std::int32_t idMask, bool skipDebugObjects,
                                      ISceneNode* root) override;
    ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, std::int32_t idMask,
                                         bool skipDebugObjects) override;

    // The smallest root of a·x² + b·x + c strictly between 0 and maxRoot.
    static bool getLowestRoot(float a, float b, float c, float maxRoot, float* root);

protected:
    ~CSceneCollisionManager() override;

    core::vector3d<float> collideEllipsoidWithWorld(ITriangleSelector* selector, const core::vector3d<float>& position,
                                                    const core::vector3d<float>& radius,
                                                    const core::vector3d<float>& velocity, float slidingSpeed,
                                                    const core::vector3d<float>& gravity,
                                                    core::triangle3d<float>& outTriangle, bool& outFalling);
    // One slide step, and the following ones up to depth 5.
    core::vector3d<float> collideWithWorld(std::int32_t depth, SCollisionData& data, core::vector3d<float> position,
                                           core::vector3d<float> velocity);
    // The unit sphere at basePoint swept along velocity against one triangle, ellipsoid space.
    void testTriangleIntersection(SCollisionData* data, const core::triangle3d<float>& triangle);
    void getPickedNodeBB(ISceneNode* root, const core::line3d<float>& ray, std::int32_t idMask, bool skipDebugObjects,
                         float& bestDistance, ISceneNode*& bestNode);

private:
    // Width and height of the current render target's viewport; false without one.
    bool getViewportSize(std::int32_t& width, std::int32_t& height) const;
    // Fills the scratch array with the selector's triangles that may touch the box.
    std::int32_t queryBox(ITriangleSelector* selector, const core::aabbox3d<float>& box,
                          const core::CMatrix4<float>* transform);

    CSceneManager* SceneManager;
    video::IVideoDriver* Driver;
    std::vector<core::triangle3d<float>, core::SAllocator<core::triangle3d<float>>> ScratchTriangles;
};

} // namespace scene
} // namespace korin

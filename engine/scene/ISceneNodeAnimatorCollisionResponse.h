#pragma once
// Lets a node behave like a body in a triangle world: an ellipsoid around it slides through the
// selector's triangles under gravity.

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class ITriangleSelector;

class ISceneNodeAnimatorCollisionResponse : public ISceneNodeAnimator
{
public:
    virtual bool isFalling() const = 0;
    virtual void setEllipsoidRadius(const core::vector3d<float>& radius) = 0;
    virtual core::vector3d<float> getEllipsoidRadius() const = 0;
    // Units per ms², no conversion.
    virtual void setGravity(const core::vector3d<float>& gravity) = 0;
    virtual core::vector3d<float> getGravity() const = 0;
    virtual void setEllipsoidTranslation(const core::vector3d<float>& translation) = 0;
    virtual core::vector3d<float> getEllipsoidTranslation() const = 0;
    virtual void setWorld(ITriangleSelector* world) = 0;
    virtual ITriangleSelector* getWorld() const = 0;
    virtual void setSlidingSpeed(float speed) = 0;
    virtual float getSlidingSpeed() const = 0;
};

} // namespace scene
} // namespace korin

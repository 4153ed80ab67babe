#pragma once
// An orbiting camera animator: rotates, zooms and pans around the camera's target while
// pointer buttons are held.

#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class ISceneNodeAnimatorCameraMaya : public ISceneNodeAnimator
{
public:
    // The translate speed.
    virtual float getMoveSpeed() const = 0;
    virtual void setMoveSpeed(float speed) = 0;
    virtual float getRotateSpeed() const = 0;
    virtual void setRotateSpeed(float speed) = 0;
    virtual float getZoomSpeed() const = 0;
    virtual void setZoomSpeed(float speed) = 0;
};

} // namespace scene
} // namespace korin

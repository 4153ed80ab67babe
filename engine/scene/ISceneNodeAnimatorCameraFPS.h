#pragma once
// A first-person camera animator: looks around with the cursor (or the last touch point) and
// moves with keys.

#include <cstdint>

#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {

// One entry of a key map: a camera action and the key code that triggers it.
struct SKeyMap
{
    std::int32_t Action;
    std::int32_t KeyCode;
};

namespace scene {

class ISceneNodeAnimatorCameraFPS : public ISceneNodeAnimator
{
public:
    // Units per millisecond.
    virtual float getMoveSpeed() const = 0;
    virtual void setMoveSpeed(float speed) = 0;
    virtual float getRotateSpeed() const = 0;
    virtual void setRotateSpeed(float speed) = 0;
    virtual void setKeyMap(const SKeyMap* map, std::uint32_t count) = 0;
    virtual void setVerticalMovement(bool allow) = 0;
};

} // namespace scene
} // namespace korin

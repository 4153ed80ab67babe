#pragma once
// Moves its node on a circle around a centre, as a function of the clock.

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class CSceneNodeAnimatorFlyCircle : public ISceneNodeAnimator
{
public:
    // The speed is in radians per millisecond; the direction is the normal of the circle's plane.
    CSceneNodeAnimatorFlyCircle(std::uint32_t startTime, const core::vector3d<float>& centre, float radius,
                                float speed, const core::vector3d<float>& direction);

    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_CIRCLE; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Also restarts the angle at time 0 of the clock; a zero direction becomes (0, 1, 0).
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void init();

    core::vector3d<float> Center;
    core::vector3d<float> Direction;
    core::vector3d<float> VecU, VecV;
    float Radius;
    float Speed;
    std::uint32_t StartTime;
};

} // namespace scene
} // namespace korin

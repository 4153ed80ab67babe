#pragma once
// Moves its node along a closed cubic Hermite spline through its points.

#include <vector>

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class CSceneNodeAnimatorFollowSpline : public ISceneNodeAnimator
{
public:
    // The speed is in points per second.
    CSceneNodeAnimatorFollowSpline(std::uint32_t startTime, const std::vector<core::vector3d<float>>& points,
                                   float speed = 1.f, float tightness = 0.5f);

    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FOLLOW_SPLINE; }
    // Points are named "Point" and one character whose code is the point's number (1 to 255).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    const std::vector<core::vector3d<float>>& getPoints() const { return Points; }

private:
    std::vector<core::vector3d<float>> Points;
    float Speed;
    float Tightness;
    std::uint32_t StartTime;
};

} // namespace scene
} // namespace korin

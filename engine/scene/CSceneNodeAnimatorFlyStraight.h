#pragma once
// Moves its node along a segment in a given time, once or in a loop.

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class CSceneNodeAnimatorFlyStraight : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorFlyStraight(const core::vector3d<float>& start, const core::vector3d<float>& end,
                                  std::uint32_t timeForWay, bool loop, std::uint32_t startTime);

    // A time for way of 0 leaves the node at the end.
    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_STRAIGHT; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void recalculateImidiateValues();

    core::vector3d<float> Start, End, Vector;
    float WayLength = 0;
    float TimeFactor = 0;
    std::uint32_t StartTime;
    std::uint32_t TimeForWay;
    bool Loop;
};

} // namespace scene
} // namespace korin

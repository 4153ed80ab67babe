#pragma once
// Turns its node a little more every frame.

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class CSceneNodeAnimatorRotation : public ISceneNodeAnimator
{
public:
    // The rotation is added, component by component, to the node's rotation per 10 ms.
    CSceneNodeAnimatorRotation(std::uint32_t startTime, const core::quaternion& rotation);

    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_ROTATION; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    core::quaternion Rotation;
    std::uint32_t StartTime;
};

} // namespace scene
} // namespace korin

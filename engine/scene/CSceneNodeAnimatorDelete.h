#pragma once
// Queues its node for deletion once a time has passed (never in the editor).

#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class CSceneManager;

class CSceneNodeAnimatorDelete : public ISceneNodeAnimator
{
public:
    // The scene manager is not held.
    CSceneNodeAnimatorDelete(CSceneManager* manager, std::uint32_t finishTime);

    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_DELETION; }

private:
    std::uint32_t FinishTime;
    CSceneManager* SceneManager;
};

} // namespace scene
} // namespace korin

#pragma once
// A camera taken from a Collada scene; it may look at a target node.

#include "engine/scene/CCameraSceneNode.h"

namespace korin {
namespace collada {

class CCameraSceneNode : public scene::CCameraSceneNode
{
public:
    CCameraSceneNode() = default;

    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_CAMERA; }
    scene::ISceneNode* getTargetNode() override { return TargetNode; }
    const scene::ISceneNode* getTargetNode() const override { return TargetNode; }

protected:
    ~CCameraSceneNode() override = default;

    // The node the camera looks at, or null (not owned).
    scene::ISceneNode* TargetNode = nullptr;
};

} // namespace collada
} // namespace korin

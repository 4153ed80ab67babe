#pragma once
// A camera taken from a Collada scene; it may look at a target node.

#include "engine/scene/ICameraSceneNode.h"

namespace korin {
namespace collada {

class CCameraSceneNode : public scene::ICameraSceneNode
{
public:
    CCameraSceneNode() = default;

    scene::ISceneNode* getTargetNode() override { return TargetNode; }
    const scene::ISceneNode* getTargetNode() const override { return TargetNode; }

protected:
    ~CCameraSceneNode() override = default;

    // The node the camera looks at, or null (not owned).
    scene::ISceneNode* TargetNode = nullptr;
};

} // namespace collada
} // namespace korin

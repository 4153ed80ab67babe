#pragma once
// The transform node a Collada scene uses for billboards: it draws nothing, but each time its
// absolute position is updated it turns a chosen axis of its subtree towards the active camera,
// freely or about an up axis only, as its node record's billboard block says. The turn goes
// between the parent's translation and the parent's rotation and scale.

#include "engine/collada/CColladaSceneNodes.h"

namespace korin {
namespace collada {

class CBillboardSceneNode : public CSceneNode
{
public:
    // Made only by the Collada factory, from a node record that has a billboard block.
    using CSceneNode::CSceneNode;

    // Rebuilds the absolute transformation from the parent, the camera and the record on every
    // call. Without a scene manager it is left as it was; without a parent or an active camera
    // the ordinary scene-node rule applies.
    void updateAbsolutePosition(bool recurse) override;

protected:
    ~CBillboardSceneNode() override = default;
};

} // namespace collada
} // namespace korin

#pragma once
// A camera of the scene graph. A camera follows no target unless its kind says otherwise.

#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

class ICameraSceneNode : public ISceneNode
{
public:
    ~ICameraSceneNode() override = default;

    // The node the camera looks at; a plain camera has none.
    virtual ISceneNode* getTargetNode() { return nullptr; }
    virtual const ISceneNode* getTargetNode() const { return nullptr; }

    // Whether the camera projects orthogonally rather than in perspective.
    bool isOrthogonal() const { return IsOrthogonal; }

protected:
    bool IsOrthogonal = false;
};

} // namespace scene
} // namespace korin

#pragma once
// A node that draws nothing: it only groups and transforms its children.

#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

class CEmptySceneNode : public ISceneNode
{
public:
    // Box (−1, −1, −1)–(1, 1, 1), culling off.
    explicit CEmptySceneNode(std::int32_t id = -1);

    void render(void* renderData) override { (void)renderData; }
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_EMPTY; }
    ISceneNode* clone() override;

protected:
    ~CEmptySceneNode() override = default;

    core::aabbox3d<float> Box;
};

} // namespace scene
} // namespace korin

#pragma once
// A node that draws nothing and keeps an explicit relative matrix the user can edit. Setting
// the matrix places the node by its position, rotation and scale; editing the kept copy in
// place changes only the copy.

#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

class IDummyTransformationSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    virtual core::CMatrix4<float>& getRelativeTransformationMatrix() = 0;
    virtual void setRelativeTransformationMatrix(const core::CMatrix4<float>& matrix) = 0;

protected:
    ~IDummyTransformationSceneNode() override = default;
};

class CDummyTransformationSceneNode : public IDummyTransformationSceneNode
{
public:
    // Identity matrix, box (−1, −1, −1)–(1, 1, 1), culling off.
    explicit CDummyTransformationSceneNode(std::int32_t id = -1);

    void render(void* renderData) override { (void)renderData; }
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_DUMMY_TRANSFORMATION; }
    ISceneNode* clone() override;

    core::CMatrix4<float>& getRelativeTransformationMatrix() override { return RelativeTransformationMatrix; }
    void setRelativeTransformationMatrix(const core::CMatrix4<float>& matrix) override;

protected:
    ~CDummyTransformationSceneNode() override = default;

    core::CMatrix4<float> RelativeTransformationMatrix;
    core::aabbox3d<float> Box;
};

} // namespace scene
} // namespace korin

/*
 * Builds, clones and places two kinds of node that draw nothing, one of which also keeps a matrix
 * of its own.
 */
#include "engine/scene/CEmptySceneNode.h"

#include "engine/scene/CDummyTransformationSceneNode.h"

namespace korin {
namespace scene {

CEmptySceneNode::CEmptySceneNode(std::int32_t id) : ISceneNode(id), Box(-1, -1, -1, 1, 1, 1)
{
    setAutomaticCulling(EAC_OFF);
}

ISceneNode* CEmptySceneNode::clone()
{
    CEmptySceneNode* node = new CEmptySceneNode(ID);
    node->cloneMembers(this);
    node->Box = Box;
    return node;
}

CDummyTransformationSceneNode::CDummyTransformationSceneNode(std::int32_t id)
    : IDummyTransformationSceneNode(id), Box(-1, -1, -1, 1, 1, 1)
{
    setAutomaticCulling(EAC_OFF);
}

ISceneNode* CDummyTransformationSceneNode::clone()
{
    // cloneMembers is called for the state of the base class; the box and the matrix belong to
    // this class and are copied by hand.
    CDummyTransformationSceneNode* node = new CDummyTransformationSceneNode(ID);
    node->cloneMembers(this);
    node->Box = Box;
    node->RelativeTransformationMatrix = RelativeTransformationMatrix;
    return node;
}

void CDummyTransformationSceneNode::setRelativeTransformationMatrix(const core::CMatrix4<float>& matrix)
{
    RelativeTransformationMatrix = matrix;
    // Elements 12 to 14 are the translation: 5, 0, 2 there put the node at (5, 0, 2). Shear cannot
    // be expressed by the three setters and stays only in the kept matrix.
    setPosition(core::vector3d<float>(matrix[12], matrix[13], matrix[14]));
    setRotation(getRotationOfMatrix(matrix));
    setScale(matrix.getScale());
}

} // namespace scene
} // namespace korin

#pragma once
// Factories that create scene nodes and animators by type code or type name.

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace scene {

class ISceneNode;

// Counter 1 at construction; released with drop.
class ISceneNodeFactory : public virtual IReferenceCounted
{
public:
    // A node of the type added to `parent` (the parent then holds it), or null when the factory
    // does not make it. Without a parent the caller receives the creation reference.
    virtual ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) = 0;
    virtual ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent) = 0;
    virtual unsigned int getCreatableSceneNodeTypeCount() const = 0;
    // ESNT_UNKNOWN when the index is out of range.
    virtual E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned int index) const = 0;
    // Null when the index is out of range.
    virtual const char* getCreateableSceneNodeTypeName(unsigned int index) const = 0;
    // Null when the factory does not make nodes of the type.
    virtual const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const = 0;
};

// Counter 1 at construction; released with drop.
class ISceneNodeAnimatorFactory : public virtual IReferenceCounted
{
public:
    // The creation reference goes to the caller; a target also holds the animator.
    virtual ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type, ISceneNode* target) = 0;
    virtual ISceneNodeAnimator* createSceneNodeAnimator(const char* typeName, ISceneNode* target) = 0;
    virtual unsigned int getCreatableSceneNodeAnimatorTypeCount() const = 0;
    // ESNAT_UNKNOWN when the index is out of range.
    virtual E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(unsigned int index) const = 0;
    // Null when the index is out of range.
    virtual const char* getCreateableSceneNodeAnimatorTypeName(unsigned int index) const = 0;
    // Null when the factory does not make animators of the type.
    virtual const char* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const = 0;
};

} // namespace scene
} // namespace korin

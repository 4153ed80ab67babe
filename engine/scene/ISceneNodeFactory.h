#pragma once
// Factories that create scene nodes and animators by type name.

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
    // A node of the named type added to `parent`, or null when the factory does not make it.
    virtual ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent) = 0;
    // Null when the factory does not make nodes of the type.
    virtual const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const = 0;
};

// Counter 1 at construction; released with drop.
class ISceneNodeAnimatorFactory : public virtual IReferenceCounted
{
public:
    // Null when the factory does not make animators of the type.
    virtual const char* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const = 0;
};

} // namespace scene
} // namespace korin

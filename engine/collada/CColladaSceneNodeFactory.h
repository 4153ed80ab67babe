#pragma once
// Lets scene files hold scenes built from resource files: the type name "colladaRoot" stands
// for a Collada root node. The node made here holds no file; reading its saved attributes
// builds the scene of the file its "Source" attribute names under it. An application that
// loads such scene files registers this factory with its scene manager.

#include "engine/collada/CColladaFactory.h"
#include "engine/scene/ISceneNodeFactory.h"

namespace korin {
namespace collada {

class CColladaSceneNodeFactory : public scene::ISceneNodeFactory
{
public:
    // The roots it makes build through `factory` (the default one when null); not held.
    explicit CColladaSceneNodeFactory(CColladaFactory* factory = nullptr);

    scene::ISceneNode* addSceneNode(scene::E_SCENE_NODE_TYPE type, scene::ISceneNode* parent) override;
    scene::ISceneNode* addSceneNode(const char* typeName, scene::ISceneNode* parent) override;
    unsigned int getCreatableSceneNodeTypeCount() const override { return 1; }
    scene::E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned int index) const override;
    const char* getCreateableSceneNodeTypeName(unsigned int index) const override;
    const char* getCreateableSceneNodeTypeName(scene::E_SCENE_NODE_TYPE type) const override;

private:
    CColladaFactory* Factory;
};

} // namespace collada
} // namespace korin

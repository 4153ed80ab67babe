/*
 * Makes empty Collada root nodes on request, by type or by the name "colladaRoot". The call by
 * name passes on to the call by type, and the query methods report the same pair of type and name,
 * so a further type would have to be added to all of them alike. Other types, names and indices
 * give null or ESNT_UNKNOWN.
 */
#include "engine/collada/CColladaSceneNodeFactory.h"

#include <cstring>

#include "engine/collada/CColladaSceneNodes.h"

namespace korin {
namespace collada {

namespace {
const char* const RootTypeName = "colladaRoot";
}

CColladaSceneNodeFactory::CColladaSceneNodeFactory(CColladaFactory* factory)
    : Factory(factory ? factory : CColladaDatabase::DefaultFactory)
{
}

scene::ISceneNode* CColladaSceneNodeFactory::addSceneNode(scene::E_SCENE_NODE_TYPE type, scene::ISceneNode* parent)
{
    if (type != scene::ESNT_COLLADA_ROOT)
        return nullptr;
    scene::ISceneNode* node = new CRootSceneNode(CColladaDatabase(static_cast<CResFile*>(nullptr), Factory));
    if (parent)
    {
        parent->addChild(node);
        // The parent holds the node now, so the caller gets a borrowed pointer; without a parent
        // the caller owns the creation reference.
        node->drop();
    }
    return node;
}

scene::ISceneNode* CColladaSceneNodeFactory::addSceneNode(const char* typeName, scene::ISceneNode* parent)
{
    return typeName && std::strcmp(typeName, RootTypeName) == 0 ? addSceneNode(scene::ESNT_COLLADA_ROOT, parent)
                                                                 : nullptr;
}

scene::E_SCENE_NODE_TYPE CColladaSceneNodeFactory::getCreateableSceneNodeType(unsigned int index) const
{
    return index == 0 ? scene::ESNT_COLLADA_ROOT : scene::ESNT_UNKNOWN;
}

const char* CColladaSceneNodeFactory::getCreateableSceneNodeTypeName(unsigned int index) const
{
    return index == 0 ? RootTypeName : nullptr;
}

const char* CColladaSceneNodeFactory::getCreateableSceneNodeTypeName(scene::E_SCENE_NODE_TYPE type) const
{
    return type == scene::ESNT_COLLADA_ROOT ? RootTypeName : nullptr;
}

} // namespace collada
} // namespace korin

#pragma once
// The Collada particle-system node. Particle systems belong to the engine's effects, which are
// not built: no node of this kind is made from files yet, and its particle system registers
// no parameter. Animators reach a node's parameters by name through getParameter.

#include "engine/collada/CColladaSceneNodes.h"

namespace korin {
namespace collada {

class CParticleSystemSceneNode : public scene::CEmptySceneNode, public collada::IObject
{
public:
    CParticleSystemSceneNode(const CColladaDatabase& database, const char* uid) : collada::IObject(database, uid) {}

    const char* getUID() const override { return UID; }
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_PARTICLE_SYSTEM; }
    // The storage of the named parameter of its particle system; null: the node has none.
    virtual void* getParameter(const char* name)
    {
        (void)name;
        return nullptr;
    }

protected:
    ~CParticleSystemSceneNode() override = default;
};

} // namespace collada
} // namespace korin

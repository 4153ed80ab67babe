#pragma once
// The interface of nodes that show a static mesh, and the one test of whether a material
// draws blended, which decides the pass its geometry goes to.

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/IMesh.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

// True when the first pass of the material's current technique blends (null: false).
bool isMaterialTransparent(const video::CMaterial* material);

class IMeshSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    virtual void setMesh(const boost::intrusive_ptr<IMesh>& mesh) = 0;
    virtual boost::intrusive_ptr<IMesh> getMesh() const = 0;

    // Marks (or unmarks) this node as a shadow caster, then passes the call down.
    void setNodeHierarchyAsShadowCaster(bool caster) override
    {
        setFlags(EF_SHADOW_CASTER, caster);
        ISceneNode::setNodeHierarchyAsShadowCaster(caster);
    }

protected:
    ~IMeshSceneNode() override = default;
};

} // namespace scene
} // namespace korin

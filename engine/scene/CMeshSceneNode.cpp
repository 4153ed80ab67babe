/*
 * Sorts a mesh's buffers into blended and opaque by their materials and draws them in the matching
 * render passes. Registration looks through the materials and queues the node once for each pass
 * it needs; the scene manager's current pass then tells render which of the buffers to draw. Both
 * steps use the same transparency test, so a buffer is drawn in the pass it caused the node to
 * join. Serialization stores the mesh by its cache name, and reading that name back loads the mesh
 * again.
 */
#include "engine/scene/CMeshSceneNode.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMeshCache.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace scene {

namespace {
// Lives for the whole program because getBoundingBox returns a reference, which must stay valid
// when there is no mesh.
const core::aabbox3d<float> ZeroBox(0, 0, 0, 0, 0, 0);
}

// Judges the whole material by the blend state of the first pass of its current technique; later
// passes are not looked at. A material that cannot be judged counts as opaque.
bool isMaterialTransparent(const video::CMaterial* material)
{
    if (!material || !material->getMaterialRenderer())
        return false;
    const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
    const std::uint8_t t = material->getTechnique();
    // getPass is reached only with a technique the renderer has and that holds at least one pass,
    // since pass 0 is read below.
    if (t >= renderer.getTechniqueCount() || !renderer.getTechnique(t).passCount)
        return false;
    return renderer.getPass(t, 0).renderState.getBlendEnable();
}

// Draws buffer i of `mesh` with material i of `materials` (its technique and the attribute
// map's entry for the technique's first pass).
void drawMeshBuffer(video::IVideoDriver* driver, IMesh& materials, std::uint32_t i,
                    const boost::intrusive_ptr<CMeshBuffer>& buffer, const boost::intrusive_ptr<video::CMaterial>& material)
{
    // 0xFF stands for no technique, and no attribute map entry is looked up for it.
    const std::uint8_t technique = material ? material->getTechnique() : 0xFF;
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = materials.getMaterialVertexAttributeMap(i);
    // The entry points to what the map hands out, so the local `map` reference is held until
    // setMaterial has returned.
    const boost::intrusive_ptr<video::CVertexAttributeMap>* entry =
        map && material && technique != 0xFF ? &map->get(technique, 0) : nullptr;
    driver->setMaterial(material, technique, entry);
    if (buffer)
        driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream(), buffer->getDriverBindingSlot(), buffer);
}

CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, std::int32_t id,
                               const core::vector3d<float>& position, const core::quaternion& rotation,
                               const core::vector3d<float>& scale)
    : IMeshSceneNode(id, position, rotation, scale), Mesh(mesh), RenderCount(0)
{
    setAutomaticCulling(EAC_FRUSTUM_BOX);
}

bool CMeshSceneNode::onRegisterSceneNode()
{
    if (!Mesh)
        return true;
    RenderCount = 0;
    bool solid = false, transparent = false;
    // The scan stops once both kinds are found, as further buffers could not add another
    // registration.
    for (std::uint32_t i = 0, n = Mesh->getMeshBufferCount(); i < n && !(solid && transparent); ++i)
    {
        // A buffer without a material has nothing to be drawn with.
        const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        if (!material)
            continue;
        if (isMaterialTransparent(material.get()))
            transparent = true;
        else
            solid = true;
    }
    if (SceneManager)
    {
        if (solid)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SOLID, nullptr,
                                                   CSceneManager::NodeRenderingLayer);
        if (transparent)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT, nullptr,
                                                   CSceneManager::NodeRenderingLayer);
        // Does not depend on the two flags above. In this pass render takes the opaque branch, so
        // blended buffers are left out unless the scene is compiling.
        if (Flags & EF_SHADOW_CASTER)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SHADOW_CASTER, nullptr,
                                                   CSceneManager::NodeRenderingLayer);
    }
    return true;
}

void CMeshSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    // Any pass other than the transparent one, the shadow-caster pass included, counts as opaque
    // here.
    const bool transparentPass = SceneManager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    ++RenderCount;
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    for (std::uint32_t i = 0; i < Mesh->getMeshBufferCount(); ++i)
    {
        const boost::intrusive_ptr<CMeshBuffer> buffer = Mesh->getMeshBuffer(i);
        if (!buffer)
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        if (!material)
            continue;
        // Outside compiling, the two flags must agree: in the solid pass transparentPass is false,
        // so a blended material (true) is skipped and an opaque one (false) is drawn.
        if (SceneManager->isCompiling() || transparentPass == isMaterialTransparent(material.get()))
            drawMeshBuffer(driver, *Mesh, i, buffer, material);
    }
}

const core::aabbox3d<float>& CMeshSceneNode::getBoundingBox() const { return Mesh ? Mesh->getBoundingBox() : ZeroBox; }

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(std::uint32_t index) const
{
    // Materials are numbered like the mesh buffers, so the buffer count bounds the index; an index
    // past it gives null.
    return Mesh && index < Mesh->getMeshBufferCount() ? Mesh->getMaterial(index) : nullptr;
}

std::uint32_t CMeshSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

ISceneNode* CMeshSceneNode::clone()
{
    if (!Mesh)
        return nullptr;
    // The new node gets a clone of the mesh, not a share in this one. The constructor takes the id
    // and the local transformation, and cloneMembers takes over the rest from this node.
    CMeshSceneNode* node = new CMeshSceneNode(Mesh->clone(), ID, Position, Rotation, Scale);
    node->cloneMembers(this);
    return node;
}

void CMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    // Without a scene manager, a mesh cache or a mesh there is no name, and an empty string is
    // written. deserializeAttributes ignores an empty name, so reading it back keeps the mesh the
    // node has.
    const char* name = SceneManager && SceneManager->getMeshCache() && Mesh
                           ? SceneManager->getMeshCache()->getMeshFilename(Mesh.get())
                           : nullptr;
    out->addString("Mesh", name ? name : "");
}

void CMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (in && SceneManager)
    {
        const char* current = SceneManager->getMeshCache() && Mesh
                                  ? SceneManager->getMeshCache()->getMeshFilename(Mesh.get())
                                  : nullptr;
        const core::stringc name = in->getString("Mesh");
        // An unchanged name skips the load. A current mesh without a cache name compares as empty,
        // so any non-empty name is then loaded. The mesh is replaced only after both lookups
        // succeed.
        if (!name.empty() && name != (current ? current : ""))
            if (boost::intrusive_ptr<IAnimatedMesh> animated = SceneManager->getMesh(name.c_str()))
                if (boost::intrusive_ptr<IMesh> mesh = animated->getMesh(0, 255, -1, -1))
                    setMesh(mesh);
    }
    ISceneNode::deserializeAttributes(in, options);
}

} // namespace scene
} // namespace korin

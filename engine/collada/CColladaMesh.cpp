/*
 * Builds drawable meshes from geometry records and draws them through a scene node. The node
 * registers each usable buffer under its index plus one, and render turns that number back into
 * the index. Render then has the mesh prepare the buffer, sets material and attribute map, draws,
 * and gives back any lent storage. Preparation has to precede the draw and release has to follow
 * it. IMesh supplies defaults for meshes that need no preparation, while deforming meshes override
 * them.
 */
#include "engine/collada/CColladaMesh.h"

#include "engine/core/matrix4.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace collada {

// ---- mesh base ----

std::uint32_t IMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP, video::IVideoDriver*, std::uint32_t)
{
    // Refused means that no storage was lent. The node still registers and draws such a buffer,
    // using what it already holds.
    return video::EDAR_REFUSED;
}

void IMesh::releaseProcessBuffer(video::IVideoDriver*, std::uint32_t) {}

void IMesh::init(video::IVideoDriver*, bool) {}

void IMesh::setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& matrix)
{
    if (driver)
        driver->setTransform(video::ETS_WORLD, matrix);
}

// ---- static mesh ----

CMesh::CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const SGeometry& geometry,
             const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig, bool shareBuffers)
    : IMesh(database, geometry.Id ? geometry.Id.get() : ""), Box(-1, -1, -1, 1, 1, 1)
{
    // A record without a mesh leaves no buffers and the box from -1 to 1 set in the initialiser
    // list.
    SMesh* mesh = geometry.Mesh.get();
    if (!mesh)
        return;
    const std::int32_t groups = mesh->Groups.size();
    // The size is signed, so a negative count is turned into 0 instead of a huge unsigned
    // reservation.
    Buffers.Buffers.reserve(groups > 0 ? static_cast<std::size_t>(groups) : 0);
    for (std::int32_t i = 0; i < groups; ++i)
    {
        SMeshBuffer& group = mesh->Groups[i];
        boost::intrusive_ptr<scene::CMeshBuffer> buffer;
        // Reuses the buffer an earlier mesh left in the record. The slot is not typed as a mesh
        // buffer, so nothing but CMeshBuffer objects may be stored there.
        if (shareBuffers)
            buffer = static_cast<scene::CMeshBuffer*>(group.SharedMeshBuffer.get());
        if (!buffer)
        {
            buffer = new scene::CMeshBuffer(driver, *mesh, static_cast<std::uint32_t>(i), vertexConfig, indexConfig);
            // A buffer made without a driver has no driver buffers under it: it is not shared, so
            // that a later mesh made with a driver gets working ones.
            if (shareBuffers && driver)
            {
                // The record's slot holds a reference of its own, dropped with the file.
                buffer->grab();
                group.SharedMeshBuffer.reset(buffer.get());
            }
        }
        // One entry per group, in order, so buffer i is polygon group i. Material and map start
        // out null, and the node does not register the buffer until setMaterial supplies a
        // material.
        Buffers.Buffers.push_back(CMeshBufferList::SBuffer{buffer, nullptr, nullptr});
    }
    // Six floats: the minimum corner, then the maximum.
    const float* b = mesh->BoundingBox;
    Box = core::aabbox3d<float>(b[0], b[1], b[2], b[3], b[4], b[5]);
}

// ReadyFlags is not copied either, so the copy starts with no buffer marked ready.
CMesh::CMesh(const CMesh& other) : IMesh(other.Database), Buffers(other.Buffers), Box(other.Box) {}

boost::intrusive_ptr<scene::IMesh> CMesh::clone() const { return new CMesh(*this); }

// ---- mesh node ----

CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, SNode* record, std::int32_t id,
                               const core::vector3d<float>& position, const core::quaternion& rotation,
                               const core::vector3d<float>& scale)
    : scene::IMeshSceneNode(id, position, rotation, scale), Record(record), Mesh(mesh)
{
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

bool CMeshSceneNode::onRegisterSceneNode()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return true;
    for (std::uint32_t b = 0, n = Mesh->getMeshBufferCount(); b < n; ++b)
    {
        if (!Mesh->getMeshBuffer(b))
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(b);
        // Preparation is asked for before the material is tested, so a mesh sees the registration
        // step even for a buffer that is then left out.
        const std::uint32_t result = Mesh->onPrepareBufferForRendering(EPBS_REGISTRATION, driver, b);
        if (result == 5)
        {
            // The returned box is not used here; the call is made for whatever a mesh's override
            // does when asked for it.
            Mesh->getBoundingBox();
            continue;
        }
        // A buffer without a material has no pass and nothing to be drawn with.
        if ((result != video::EDAR_OK && result != video::EDAR_REFUSED) || !material)
            continue;
        const scene::E_SCENE_NODE_RENDER_PASS pass =
            scene::isMaterialTransparent(material.get()) ? scene::ESNRP_TRANSPARENT : scene::ESNRP_SOLID;
        // Shifted by one so that buffer 0 travels as 1 and a null pointer stays free to mean "no
        // buffer". Render and getRenderVertexCount subtract the one again.
        void* data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(b) + 1);
        SceneManager->registerNodeForRendering(this, material, data, pass, nullptr, 0x7FFFFFFF);
        // A shadow caster is registered a second time with the same data, so render can run twice
        // for one buffer, preparing it each time unless it is ready.
        if (Flags & EF_SHADOW_CASTER)
            SceneManager->registerNodeForRendering(this, material, data, scene::ESNRP_SHADOW_CASTER, nullptr,
                                                   0x7FFFFFFF);
    }
    return true;
}

void CMeshSceneNode::onAnimate(std::uint32_t timeMs)
{
    // A hidden node returns before the mesh is reached, so its animation does not advance while it
    // is invisible.
    if (!isVisible())
        return;
    scene::IMeshSceneNode::onAnimate(timeMs);
    if (Mesh)
        Mesh->onAnimate(timeMs);
}

void CMeshSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    // Set before the data is tested, because a call with 0 is made for the transformation alone.
    Mesh->setTransform(driver, AbsoluteTransformation);
    const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(renderData);
    if (data == 0)
        return;
    const std::uint32_t i = static_cast<std::uint32_t>(data - 1);
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = Mesh->getMeshBuffer(i);
    if (!buffer)
        return;
    // A ready buffer skips preparation and counts as refused, so nothing is released for it
    // afterwards. Preparation must come before setMaterial, since hardware skinning writes the
    // joints into the material during this call.
    const std::uint32_t result =
        Mesh->isReady(i) ? static_cast<std::uint32_t>(video::EDAR_REFUSED) : Mesh->onPrepareBufferForRendering(EPBS_RENDERING, driver, i);
    const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = Mesh->getMaterialVertexAttributeMap(i);
    const std::uint8_t technique = material ? material->getTechnique() : 0xFF;
    // Points at an entry inside the map, which the local reference keeps alive through the draw.
    // It stays null without a material or map, or when the technique is 0xFF.
    const boost::intrusive_ptr<video::CVertexAttributeMap>* entry =
        material && map && technique != 0xFF ? &map->get(technique, 0) : nullptr;
    driver->setMaterial(material, technique, entry);
    driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream(), buffer->getDriverBindingSlot(), buffer);
    // Lent storage goes back only after the draw that reads it.
    if (result & video::EDAR_OK)
        Mesh->releaseProcessBuffer(driver, i);
}

std::uint32_t CMeshSceneNode::getRenderVertexCount(void* renderData) const
{
    const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(renderData);
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer =
        Mesh && data ? Mesh->getMeshBuffer(static_cast<std::uint32_t>(data - 1)) : nullptr;
    return buffer && buffer->getVertexStreams() ? buffer->getVertexStreams()->getVertexCount() : 0;
}

const core::aabbox3d<float>& CMeshSceneNode::getBoundingBox() const
{
    // The function returns a reference, so the empty box for a node without a mesh has to outlive
    // the call.
    static const core::aabbox3d<float> Zero(0, 0, 0, 0, 0, 0);
    return Mesh ? Mesh->getBoundingBox() : Zero;
}

const char* CMeshSceneNode::getUID() const
{
    // A record takes precedence even when it has no id: the result is then an empty string, not
    // the mesh's id.
    if (Record)
        return Record->Id ? Record->Id.get() : "";
    return Mesh ? Mesh->getId() : "";
}

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(std::uint32_t index) const
{
    return Mesh ? Mesh->getMaterial(index) : nullptr;
}

// One material slot per buffer, so getMaterial may still return null for an index below this
// count.
std::uint32_t CMeshSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

} // namespace collada
} // namespace korin

/*
 * Deforms the buffers of a source mesh by the joints of a skin and prepares them for drawing. The
 * constructor builds the source, which may itself be a skin, and the list of techniques; init, or
 * a later refresh, picks one technique per buffer from its material and initialises it. In a
 * frame, onAnimate only marks the shared cache dirty, onPrepareBufferForRendering prepares the
 * source and then runs the buffer's technique, and releaseProcessBuffer gives back what was lent.
 * The skinning switch and the ready state of buffer 0 together decide which world matrix is used.
 */
#include "engine/collada/CSkinnedMesh.h"

#include "engine/collada/CColladaHardwareSkinTechnique.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace collada {

namespace {

constexpr std::uint32_t PositionNormal = video::EVAM_POSITION | video::EVAM_NORMAL;
// The low 16 dirty flags of the cache, raised together when the joints may have moved.
constexpr std::uint32_t AnimatedBits = 0xFFFFu;
// Skins built on skins: a deeper chain is taken for a loop and refused.
constexpr int MaxSourceDepth = 16;
// Counts the constructors now building their source. The outermost skin sees 0 and the 16th sees
// 15; a 17th sees 16 and is refused, which ends a loop of skins.
int skinsInConstruction = 0; // main thread only

const char* text(const Text& t) { return t ? t.get() : ""; }

SSkin* skinOf(SController& controller)
{
    return controller.Kind == ECT_SKIN ? static_cast<SSkin*>(controller.Data.get()) : nullptr;
}

} // namespace

// ---- shared by the skinned meshes ----

core::CMatrix4<float> ISkinnedMesh::getTransform(const core::CMatrix4<float>& m) const
{
    // Vertices already skinned into world space would be moved twice by a further matrix. Buffer 0
    // stands for all buffers here.
    if (SkinningEnabled || isReady(0) || !Skin)
        return core::CMatrix4<float>();
    // Identity times the bind shape is the bind shape, so it is copied without multiplying.
    if (m.getDefinitelyIdentityMatrix())
    {
        core::CMatrix4<float> copy;
        for (int k = 0; k < 16; ++k)
            copy[k] = Skin->BindShapeMatrix[k];
        return copy;
    }
    return detail::multiplyAffine(m.pointer(), Skin->BindShapeMatrix);
}

void ISkinnedMesh::setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& m)
{
    if (driver)
        driver->setTransform(video::ETS_WORLD, getTransform(m));
}

void ISkinnedMesh::getJointIds(std::vector<const char*>& out) const
{
    if (!Skin || !Skin->Joints)
        return;
    // Empty ids are left out, so positions in the output need not match joint indices.
    for (std::uint32_t j = 0; j < Skin->JointCount; ++j)
        if (const char* id = Skin->Joints[j].get(); id && id[0])
            out.push_back(id);
}

void ISkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t i)
{
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = getMeshBuffer(i);
    if (!driver || !buffer)
        return;
    const bool wasDisabled = !SkinningEnabled;
    if (wasDisabled)
        setIsSkinningEnabled(true);
    // Both streams are released unless the shader of the technique's first pass narrows this: one
    // that reads positions but no normals leaves the position bit alone.
    std::uint32_t mask = PositionNormal;
    const boost::intrusive_ptr<video::CMaterial> material = getMaterial(i);
    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    const std::uint8_t t = material ? material->getTechnique() : 0xFF;
    if (renderer && t < renderer->getTechniqueCount() && renderer->getTechnique(t).passCount)
    {
        const video::IShader* shader = renderer->getPass(t, 0).shader.get();
        if (shader)
            mask = shader->getVertexAttributeMask() & PositionNormal;
    }
    driver->releaseProcessBuffer(video::EPBT_SCRATCH, buffer->getVertexStreams(),
                                 buffer->getPrimitiveStream().getVertexStart(), mask, nullptr);
    // Must come before skinning is switched off again: CSkinnedMesh::setIsSkinningEnabled points
    // the proxies back at the source's streams only while buffer 0 is not ready.
    setReady(i, false);
    if (wasDisabled)
        setIsSkinningEnabled(false);
}

// ---- the skinned mesh ----

CSkinnedMesh::CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, SController& controller,
                           CRootSceneNode* root)
    : ISkinnedMesh(database, text(controller.Id), skinOf(controller))
{
    // A controller that is not a skin stops here and leaves a mesh without source, buffers or
    // techniques, which the methods below test for.
    if (!Skin)
        return;
    if (skinsInConstruction >= MaxSourceDepth)
    {
        os::Printer::logf(ELL_ERROR, "skin %s refused: its source leads back to it", UID);
        Skin = nullptr;
        return;
    }
    // Skips the leading # of the URL, so "#body" is looked up as "body".
    const char* source = Skin->SourceUrl && Skin->SourceUrl.get()[0] ? Skin->SourceUrl.get() + 1 : "";
    ++skinsInConstruction;
    // A geometry is tried first, then a controller. If that controller is a skin, this constructor
    // runs again inside the call, which is why the counter is raised around both.
    Source = Database.constructGeometry(driver, source);
    if (!Source)
        Source = Database.constructController(driver, source, root);
    --skinsInConstruction;
    if (!Source)
    {
        os::Printer::logf(ELL_ERROR, "skin %s: source \"%s\" not found, the mesh stays empty", UID, source);
        Skin = nullptr;
        return;
    }
    Box = Source->getBoundingBox();
    Buffers.resize(Source->getMeshBufferCount());
    // Asked in this order; the software technique takes whatever the others refuse.
    Techniques.push_back(std::make_unique<detail::CColladaHardwareTextureSkinTechnique>(*Skin, Cache));
    Techniques.push_back(std::make_unique<detail::CColladaHardwareMatrixSkinTechnique>(*Skin, Cache));
    Techniques.push_back(std::make_unique<detail::CColladaHardwareQuatSkinTechnique>(*Skin, Cache));
    Techniques.push_back(std::make_unique<detail::CColladaSoftwareSkinTechnique>(*Skin, Cache));
}

CSkinnedMesh::~CSkinnedMesh()
{
    // The buffers hold plain pointers into Techniques, so these are cleared first. Emptying the
    // list here also destroys the techniques while Cache, Source and Buffers still exist; declared
    // after Techniques, those members would otherwise go before it.
    for (SSkinBuffer& b : Buffers)
        b.CurrentTechnique = nullptr;
    while (!Techniques.empty())
        Techniques.pop_back();
}

void CSkinnedMesh::attach(scene::ISceneNode* node)
{
    Node = node;
    for (const auto& technique : Techniques)
        technique->attach(node);
    // The joints now come from another tree, so everything cached is stale, their addresses
    // included.
    Cache.DirtyFlags = 0xFFFFFFFFu;
}

scene::CMeshBuffer* CSkinnedMesh::sourceBuffer(std::uint32_t i) const
{
    return Source ? Source->getMeshBuffer(i).get() : nullptr;
}

void CSkinnedMesh::setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                               const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Buffers.size())
        return;
    Buffers[i].Material = material;
    Buffers[i].MaterialVertexAttributeMap = map;
    // Both indices are reset to force a new choice and a new init. If only this one were, a new
    // material with the same technique index, say 0, would find InitialisedIndex equal to it and
    // refresh would skip init.
    Buffers[i].VerifiedIndex = 0xFF;
    Buffers[i].InitialisedIndex = 0xFF;
    Source->setMaterial(i, material, map);
}

const core::aabbox3d<float>& CSkinnedMesh::getBoundingBox() const
{
    // Computed on demand while the flag is set. The first technique is asked, whichever ones the
    // buffers use. A mesh that got no source keeps its initial box from -1 to 1.
    if ((Cache.DirtyFlags & ESCD_BOUNDING_BOX) && !Techniques.empty())
        const_cast<CSkinnedMesh*>(this)->Box = Techniques.front()->computeBoundingBox();
    return Box;
}

bool CSkinnedMesh::reverify(std::uint32_t i)
{
    if (i >= Buffers.size() || Techniques.empty())
        return false;
    SSkinBuffer& b = Buffers[i];
    const std::uint8_t t = b.Material ? b.Material->getTechnique() : 0;
    if (t == b.VerifiedIndex && b.CurrentTechnique)
        return true;
    b.VerifiedIndex = t;
    const video::CMaterialRenderer* renderer = b.Material ? b.Material->getMaterialRenderer().get() : nullptr;
    // The last technique, the software one, is the fallback; it stays when there is no material or
    // renderer, or when the index is out of range. Otherwise the first technique that accepts the
    // material's technique wins. Only the choice is made here, init is left to the callers.
    b.CurrentTechnique = Techniques.back().get();
    if (renderer && t < renderer->getTechniqueCount())
        for (const auto& technique : Techniques)
            if (technique->checkAvailability(renderer->getTechnique(t)))
            {
                b.CurrentTechnique = technique.get();
                break;
            }
    return true;
}

void CSkinnedMesh::refresh(std::uint32_t i)
{
    if (!reverify(i))
        return;
    SSkinBuffer& b = Buffers[i];
    // Initialises only after the choice was made anew, so calling this for every draw costs
    // little.
    if (b.InitialisedIndex == b.VerifiedIndex)
        return;
    // The renderer's driver, as the material is drawn by it.
    const video::CMaterialRenderer* renderer = b.Material ? b.Material->getMaterialRenderer().get() : nullptr;
    video::IVideoDriver* driver = renderer ? renderer->getDriver() : nullptr;
    setReady(i, b.CurrentTechnique->init(b, sourceBuffer(i), driver, Keep));
    b.InitialisedIndex = b.VerifiedIndex;
}

void CSkinnedMesh::init(video::IVideoDriver* driver, bool keepProcessBuffers)
{
    if (!Source)
        return;
    // A deforming source keeps its results in buffers of its own.
    Source->init(driver, false);
    // Remembered for refresh, which may initialise a buffer again later.
    Keep = keepProcessBuffers;
    for (std::uint32_t i = 0; i < Buffers.size(); ++i)
    {
        if (!reverify(i))
            continue;
        SSkinBuffer& b = Buffers[i];
        // Unlike refresh, this initialises a buffer even if its technique is unchanged, so the
        // driver and flag given now take effect.
        setReady(i, b.CurrentTechnique->init(b, sourceBuffer(i), driver, Keep));
        b.InitialisedIndex = b.VerifiedIndex;
    }
}

void CSkinnedMesh::updateTechnique(std::uint32_t i) { refresh(i); }

void CSkinnedMesh::skin(std::uint32_t i)
{
    refresh(i);
    if (i < Buffers.size() && Buffers[i].CurrentTechnique)
        Buffers[i].CurrentTechnique->skin(Buffers[i], sourceBuffer(i));
}

bool CSkinnedMesh::needOutputBuffer()
{
    bool need = false;
    // There is no early exit, so every buffer has its technique chosen by the end.
    for (std::uint32_t i = 0; i < Buffers.size(); ++i)
        if (reverify(i) && Buffers[i].CurrentTechnique->needOutputBuffer())
            need = true;
    return need;
}

std::uint32_t CSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                                        std::uint32_t i)
{
    if (!Source || i >= Buffers.size())
        return video::EDAR_NOTHING;
    // The source goes first because the technique works on its buffer. InnerRelease is a single
    // flag for all buffers, so a buffer must be released before the next one is prepared.
    const std::uint32_t r = Source->onPrepareBufferForRendering(step, driver, i);
    // The source filled storage lent for this draw: it gives it back after the draw.
    InnerRelease = step == EPBS_RENDERING && (r & video::EDAR_OK);
    SSkinBuffer& b = Buffers[i];
    if (!SkinningEnabled)
    {
        // With skinning off, a proxy that still has a process buffer needs nothing more; otherwise
        // the source's answer stands.
        const video::CDriverBinding* binding = b.ProxyBuffer ? b.ProxyBuffer->getDriverBinding() : nullptr;
        return binding && binding->ProcessBuffer ? std::uint32_t(video::EDAR_NOTHING) : r;
    }
    refresh(i);
    if (!b.CurrentTechnique)
        return r;
    return b.CurrentTechnique->onPrepareBufferForRendering(step, driver, b, sourceBuffer(i));
}

void CSkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t i)
{
    if (InnerRelease)
    {
        if (Source)
            Source->releaseProcessBuffer(driver, i);
        InnerRelease = false;
    }
    if (SkinningEnabled)
        ISkinnedMesh::releaseProcessBuffer(driver, i);
}

void CSkinnedMesh::setIsSkinningEnabled(bool on)
{
    // Results left from before the switch may be out of date, so they are computed again.
    if (!SkinningEnabled && on)
        Cache.DirtyFlags |= AnimatedBits;
    // Until buffer 0 is ready, proxies whose technique writes its output to a buffer follow the
    // switch. Turning skinning on detaches their positions and normals from the source, so the
    // output does not share its streams; turning it off attaches the source's streams again, so
    // the undeformed vertices are drawn.
    if (!isReady(0))
        for (std::uint32_t i = 0; i < Buffers.size(); ++i)
        {
            SSkinBuffer& b = Buffers[i];
            scene::CMeshBuffer* source = sourceBuffer(i);
            if (!b.ProxyBuffer || !source || !reverify(i) || !b.CurrentTechnique->needOutputBuffer())
                continue;
            video::CVertexStreams& proxy = *b.ProxyBuffer->getVertexStreams();
            if (on)
            {
                proxy.setStreamBuffer(video::EVA_POSITION, nullptr);
                if (proxy.getAttributeMask() & video::EVAM_NORMAL)
                    proxy.setStreamBuffer(video::EVA_NORMAL, nullptr);
            }
            else
                proxy.setStreams(*source->getVertexStreams(), PositionNormal, 0, false);
        }
    SkinningEnabled = on;
}

void CSkinnedMesh::onAnimate(std::uint32_t timeMs)
{
    // The source may be a skin too and has to learn of the new time. Nothing is deformed here; the
    // raised flags leave that to the next use.
    if (Source)
        Source->onAnimate(timeMs);
    Cache.DirtyFlags |= AnimatedBits;
}

void CSkinnedMesh::setJointPointersDirty()
{
    // Everything computed from the joints goes with them.
    Cache.DirtyFlags |= ESCD_JOINT_POINTERS | AnimatedBits;
}

// ---- its scene node ----

CSkinnedMeshSceneNode::CSkinnedMeshSceneNode(const boost::intrusive_ptr<ISkinnedMesh>& mesh, SNode* record,
                                             std::int32_t id, const core::vector3d<float>& position,
                                             const core::quaternion& rotation, const core::vector3d<float>& scale)
    : CMeshSceneNode(mesh, record, id, position, rotation, scale)
{
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

const core::CMatrix4<float>& CSkinnedMeshSceneNode::getAbsoluteTransformation() const
{
    static const core::CMatrix4<float> Identity;
    const ISkinnedMesh& mesh = skinnedMesh();
    if (mesh.isSkinningEnabled() || mesh.isReady(0))
        return Identity;
    // With pure translations, a node at (5,0,0) and a bind shape of (0,1,0) give (5,1,0). The
    // result is a reference to one cached matrix, which the next call may overwrite.
    TransformationCache = mesh.getTransform(AbsoluteTransformation);
    return TransformationCache;
}

} // namespace collada
} // namespace korin

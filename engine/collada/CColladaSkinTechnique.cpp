/*
 * Gives a skinned mesh's buffers their proxies and deforms them on the CPU. A proxy is wired from
 * the source's streams plus the influence streams, then the driver is asked for storage, and only
 * after that are vertices written into it. Skinning first brings the shared cache up to date:
 * joint pointers, then the matrices built from them. Dirty flags in that cache decide what is
 * recomputed, so work done through one technique is not repeated by another on the same skin until
 * a flag is set again.
 */
#include "engine/collada/CColladaSkinTechnique.h"

#include "engine/collada/SColladaRecords.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace collada {
namespace detail {

namespace {

constexpr std::uint32_t PositionNormal = video::EVAM_POSITION | video::EVAM_NORMAL;
// Added to the source's own mask when a proxy is allocated, so these streams exist even where the
// source lacks them.
constexpr std::uint32_t ProxyExtra = video::EVAM_COLOR0 | video::EVAM_SKIN_WEIGHTS | video::EVAM_SKIN_INDICES;

} // namespace

// Ids are gathered in joint order, because the joint bytes of the influence records index the same
// order later. lookUpJoints clears the flag, not this method. With no node attached the pointers
// come out null and the flag is cleared all the same, so a node attached afterwards is searched
// only once the flag is set again.
void IColladaSkinTechnique::preparePtrCache()
{
    if (!(Cache.DirtyFlags & ESCD_JOINT_POINTERS))
        return;
    std::vector<const char*> ids(Skin.JointCount, nullptr);
    for (std::uint32_t j = 0; Skin.Joints && j < Skin.JointCount; ++j)
        ids[j] = Skin.Joints[j].get();
    lookUpJoints(Node, ids, Cache);
}

// Works from the joints' current transforms through the cached pointers and does not need the
// skinning matrices. If no joint was found, the box comes back inverted, its minimum above its
// maximum.
core::aabbox3d<float> IColladaSkinTechnique::computeBoundingBox()
{
    preparePtrCache();
    // Only whether the count is zero matters: present boxes are one per joint.
    const float* boxes = Skin.JointBoxCount != 0 ? Skin.JointBoxes.get() : nullptr;
    const core::aabbox3d<float> box = computeJointBoundingBox(Cache.JointTransformations, boxes);
    // The cache does not receive the box here, so the caller has to keep the returned value once
    // the flag is down.
    Cache.DirtyFlags &= ~static_cast<std::uint32_t>(ESCD_BOUNDING_BOX);
    return box;
}

// The first call allocates the proxy with a layout taken from that source; later calls keep the
// proxy and only rewire its streams. Null is returned for a source without streams or when the
// allocation fails.
boost::intrusive_ptr<scene::CMeshBuffer> IColladaSkinTechnique::initProxyBuffer(scene::CMeshBuffer* source,
    SSkinBuffer& b, video::IVideoDriver* driver)
{
    if (!source || !source->getVertexStreams())
        return nullptr;
    const video::CVertexStreams& from = *source->getVertexStreams();
    if (!b.ProxyBuffer)
    {
        boost::intrusive_ptr<video::CVertexStreams> streams =
            video::CVertexStreams::allocate(from.getTexCoordCount(), from.getAttributeMask() | ProxyExtra);
        if (!streams)
            return nullptr;
        b.ProxyBuffer = new scene::CMeshBuffer(streams, source->getPrimitiveStream(), 1);
        // The stream's distance from the first one is its index, and it is noted once because the
        // layout stays fixed after allocation.
        const video::SVertexStream* indices = streams->getStream(video::EVA_SKIN_INDICES);
        b.SkinIndicesStream = static_cast<std::uint8_t>(indices - streams->begin());
    }
    video::CVertexStreams& proxy = *b.ProxyBuffer->getVertexStreams();

    // Quantised texture coordinates keep their scale and offset.
    for (std::uint8_t i = 0; i < from.getTexCoordCount() && i < proxy.getTexCoordCount() && i < 13; ++i)
    {
        // Set 0 uses bit 8 and set 12 uses 8 << 12 = 0x8000, the highest bit of a 16-bit flag;
        // this is why the loop stops at 13 sets. Scale and offset of set i sit in entry i + 1.
        const std::uint16_t flag = static_cast<std::uint16_t>(8u << i);
        const bool quantised = from.getFlags() & flag;
        proxy.setFlag(static_cast<video::CVertexStreams::E_FLAGS>(flag), quantised);
        if (quantised)
            proxy.getScaleOffsets()[i + 1] = from.getScaleOffsets()[i + 1];
    }

    // A source that gives no vertex count is measured by the end of the vertex range its
    // primitives use.
    const std::uint32_t vertexCount = from.getVertexCount() ? from.getVertexCount()
                                                            : source->getPrimitiveStream().getVertexEnd();
    proxy.setVertexCount(vertexCount);
    // The influence attributes are left out of this mask because they come from the skin's own
    // buffer, set further down.
    proxy.setStreams(from, ~static_cast<std::uint32_t>(video::EVAM_SKIN_WEIGHTS | video::EVAM_SKIN_INDICES), 0,
                     true);

    // The influence buffer wraps the file's records in place; it grows for a larger buffer.
    const std::uint32_t n = Skin.WeightsPerVertex;
    // A record is four joint bytes followed by n float weights: with n = 3 it takes 16 bytes, so
    // 1000 vertices need 16000. The product is formed in 64 bits so that it cannot wrap before it
    // is compared with the 32-bit limit.
    const std::uint32_t recordBytes = 4 * (n + 1);
    const std::uint64_t needed = std::uint64_t(vertexCount) * recordBytes;
    video::IBuffer* held = Skin.InfluenceBuffer.get();
    if (driver && Skin.Influences && needed <= 0xFFFFFFFFu && (!held || held->getSize() < needed))
    {
        boost::intrusive_ptr<video::IBuffer> grown = driver->createBuffer(
            video::EBT_VERTEX, video::EBU_CPU_ONLY, static_cast<std::uint32_t>(needed), Skin.Influences.get(), false);
        if (grown)
        {
            // Takes over the reference the skin record held, without adding one, and drops it at
            // the end of this block. The record gets its own reference on the new buffer before
            // the reset, so the buffer outlives the local pointer.
            boost::intrusive_ptr<video::IBuffer> previous(held, false);
            intrusive_ptr_add_ref(grown.get());
            Skin.InfluenceBuffer.reset(grown.get());
            held = grown.get();
        }
    }
    boost::intrusive_ptr<video::IBuffer> influences(held);
    // Both influence streams run over one buffer with the same stride, indices at byte 0 and
    // weights at byte 4. skinStreams compares this stride with its own, and skinLoop walks the
    // same layout, so the three must change together.
    proxy.setStream(video::EVA_SKIN_INDICES, video::SVertexStream(influences, 0, video::EVA_SKIN_INDICES,
                                                                  video::EVAVT_UBYTE, 4,
                                                                  static_cast<std::uint16_t>(recordBytes)));
    proxy.setStream(video::EVA_SKIN_WEIGHTS,
                    video::SVertexStream(influences, 4, video::EVA_SKIN_WEIGHTS, video::EVAVT_FLOAT,
                                         static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(recordBytes)));
    return b.ProxyBuffer;
}

// The matrices' flag is tested first, so dirty joint pointers alone trigger nothing here. The
// pointers must be refreshed before the product, which takes its joint count from them.
void IColladaSkinTechnique::prepareSkinningMatrices()
{
    if (!(Cache.DirtyFlags & ESCD_SKINNING_MATRICES))
        return;
    preparePtrCache();
    static const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* inverseBinds = Skin.InverseBindMatrices.get();
    if (inverseBinds)
        computeSkinningMatrices(Cache.JointTransformations, inverseBinds, Skin.BindShapeMatrix,
                                Cache.SkinningMatrices, Cache.NullJointLogged);
    else
    {
        // computeSkinningMatrices reads 16 floats for each joint, so a skin without inverse binds
        // needs one identity per joint. The result is then joint × bind shape.
        std::vector<float> identities(16 * Cache.JointTransformations.size());
        for (std::size_t j = 0; j < Cache.JointTransformations.size(); ++j)
            std::copy(Identity, Identity + 16, identities.begin() + 16 * j);
        computeSkinningMatrices(Cache.JointTransformations, identities.data(), Skin.BindShapeMatrix,
                                Cache.SkinningMatrices, Cache.NullJointLogged);
    }
    Cache.DirtyFlags &= ~static_cast<std::uint32_t>(ESCD_SKINNING_MATRICES);
}

void CColladaSoftwareSkinTechnique::prepareCache() { prepareSkinningMatrices(); }

// Starts from what the proxy has and narrows it by the first pass of the material's current
// technique. With position and normal present and a shader that reads position and colour, only
// position remains. Without a renderer, a valid technique index, a pass or a shader, nothing is
// narrowed.
std::uint32_t CColladaSoftwareSkinTechnique::skinnedAttributes(const SSkinBuffer& b) const
{
    const std::uint32_t present =
        b.ProxyBuffer ? b.ProxyBuffer->getVertexStreams()->getAttributeMask() & PositionNormal : 0;
    const video::CMaterial* material = b.Material.get();
    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    const std::uint8_t t = material ? material->getTechnique() : 0xFF;
    if (!renderer || t >= renderer->getTechniqueCount() || !renderer->getTechnique(t).passCount)
        return present;
    // What the pass's shader reads of the two (none: nothing to skin for it).
    const video::IShader* shader = renderer->getPass(t, 0).shader.get();
    return shader ? shader->getVertexAttributeMask() & present : present;
}

bool CColladaSoftwareSkinTechnique::init(SSkinBuffer& b, scene::CMeshBuffer* source, video::IVideoDriver* driver,
                                         bool keep)
{
    const boost::intrusive_ptr<scene::CMeshBuffer> proxy = initProxyBuffer(source, b, driver);
    if (!proxy)
        return false;
    video::CVertexStreams& streams = *proxy->getVertexStreams();
    // initProxyBuffer has just pointed these streams at the source's data. They are replaced by
    // plain three-float streams without a buffer, so the deformed vertices cannot land in the
    // source and the driver can supply the storage.
    streams.setStream(video::EVA_POSITION,
                      video::SVertexStream(nullptr, 0, video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0));
    if (streams.getAttributeMask() & video::EVAM_NORMAL)
        streams.setStream(video::EVA_NORMAL,
                          video::SVertexStream(nullptr, 0, video::EVA_NORMAL, video::EVAVT_FLOAT, 3, 0));
    // No storage is requested in this case; onPrepareBufferForRendering asks for it when the
    // buffer is prepared.
    if (keep || !driver)
        return false;
    const video::CPrimitiveStream& primitives = proxy->getPrimitiveStream();
    driver->getProcessBuffer(video::EPBT_BINDING, primitives.getVertexStart(), primitives.getVertexEnd(),
                             skinnedAttributes(b), proxy->getVertexStreams(), proxy->getDriverBindingSlot(), true);
    return true;
}

std::uint32_t CColladaSoftwareSkinTechnique::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                                         video::IVideoDriver* driver, SSkinBuffer& b,
                                                                         scene::CMeshBuffer* source)
{
    if (!driver || !b.ProxyBuffer)
        return video::EDAR_NOTHING;
    // Registration asks for storage of the binding kind, any other step for scratch storage.
    const video::E_PROCESS_BUFFER_TYPE type =
        step == EPBS_REGISTRATION ? video::EPBT_BINDING : video::EPBT_SCRATCH;
    scene::CMeshBuffer& proxy = *b.ProxyBuffer;
    const video::CPrimitiveStream& primitives = proxy.getPrimitiveStream();
    const std::uint32_t r =
        driver->getProcessBuffer(type, primitives.getVertexStart(), primitives.getVertexEnd(), skinnedAttributes(b),
                                 proxy.getVertexStreams(), proxy.getDriverBindingSlot(), false);
    // Vertices are written only after the driver has reported success, since skin writes through
    // the streams that were passed to it. The driver's flags go back to the caller unchanged.
    if (r & video::EDAR_OK)
        skin(b, source);
    return r;
}

// The cache is refreshed before the buffers are checked, so it ends up current even when there is
// nothing to write. The vertex range comes from the source's primitives; vertices outside it are
// left alone.
void CColladaSoftwareSkinTechnique::skin(SSkinBuffer& b, scene::CMeshBuffer* source)
{
    prepareCache();
    if (!b.ProxyBuffer || !source || !source->getVertexStreams())
        return;
    const video::CPrimitiveStream& primitives = source->getPrimitiveStream();
    skinStreams(*source->getVertexStreams(), *b.ProxyBuffer->getVertexStreams(), primitives.getVertexStart(),
                primitives.getVertexEnd(), Skin.WeightsPerVertex, Cache.SkinningMatrices);
}

} // namespace detail
} // namespace collada
} // namespace korin

/*
 * Skins meshes on the GPU: the joints go into the parameters of a buffer's material, and the
 * vertex shader does the deforming. A static check first tells whether a technique's shaders can
 * take part, then init builds the proxy buffer. At each draw, onPrepareBufferForRendering calls
 * skin, which refreshes the joint data, finds the renderer's parameter ids and writes the values
 * into the material. The joint data sits in Cache, whose dirty flags let several buffers of one
 * skin share a single conversion. The three techniques differ in the form they convert the
 * skinning matrices to and in the parameters they look up.
 */
#include "engine/collada/CColladaHardwareSkinTechnique.h"

#include <cstring>

#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace collada {
namespace detail {

namespace {

// Both bits must be present: weights without indices, or the reverse, cannot tell a shader which
// joints move a vertex.
constexpr std::uint32_t SkinStreams = video::EVAM_SKIN_WEIGHTS | video::EVAM_SKIN_INDICES;
// The id fields of the hardware data structs start out at this same value, so a parameter that was
// not found compares equal to None and is skipped when values are set.
constexpr std::uint16_t None = 0xFFFF;

// What every hardware check shares: the passes together read both influence streams, and the
// first pass's shader has the technique's parameters (decided by `has`).
template <class THas>
bool checkTechnique(const video::STechnique& technique, THas has)
{
    if (!technique.passCount || !technique.passes)
        return false;
    // The mask is gathered over the whole technique, so one pass may read the weights and another
    // the indices. A pass without a shader adds nothing.
    std::uint32_t mask = 0;
    for (std::uint8_t p = 0; p < technique.passCount; ++p)
        if (const video::IShader* shader = technique.passes[p].shader.get())
            mask |= shader->getVertexAttributeMask();
    // Only pass 0 is asked for the parameters, so a technique whose first pass has no shader is
    // refused even if later passes would qualify.
    const video::IShader* first = technique.passes[0].shader.get();
    if (!first || !has(*first))
        return false;
    // Comparing with the full mask rather than testing for non-zero is what demands both streams.
    return (mask & SkinStreams) == SkinStreams;
}

bool hasParameter(const video::IShader& shader, video::E_SHADER_PARAMETER_TYPE type)
{
    return shader.getParameterID(type, video::ESS_VERTEX, 0) != video::IShader::NoParameter;
}

// The sub-id of a shader or renderer parameter, 255 for none.
std::uint8_t subIdOf(const video::SShaderParameterDef* def) { return def ? def->auxIndex : 255; }

// Null when the buffer has no material or the material has no renderer; hardwareData passes that
// null on and skin then sets nothing.
video::CMaterialRenderer* rendererOf(const SSkinBuffer& b)
{
    return b.Material ? b.Material->getMaterialRenderer().get() : nullptr;
}

} // namespace

// ---- shared ----

template <class TData>
void CColladaHardwareSkinTechniqueBase<TData>::makeInfluencesStatic() const
{
    video::IBuffer* influences = Skin.InfluenceBuffer.get();
    // The usage is compared first, so repeated calls from accept and init change the buffer once
    // at most while it stays static.
    if (influences && influences->getUsage() != video::EBU_STATIC)
        influences->setUsage(video::EBU_STATIC);
}

// Passes the answer through unchanged. The side effect matters: asking checkAvailability about a
// suitable technique already switches the skin's influence buffer to static, whereas
// checkAvailabilityStatic leaves it alone.
template <class TData>
bool CColladaHardwareSkinTechniqueBase<TData>::accept(bool accepted) const
{
    if (accepted)
        makeInfluencesStatic();
    return accepted;
}

// Returns false even when the proxy was built. Success shows only in the influence buffer having
// been made static.
template <class TData>
bool CColladaHardwareSkinTechniqueBase<TData>::init(SSkinBuffer& b, scene::CMeshBuffer* source,
                                                    video::IVideoDriver* driver, bool)
{
    if (initProxyBuffer(source, b, driver))
        makeInfluencesStatic();
    return false;
}

template <class TData>
std::uint32_t CColladaHardwareSkinTechniqueBase<TData>::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                                                    video::IVideoDriver*,
                                                                                    SSkinBuffer& b,
                                                                                    scene::CMeshBuffer* source)
{
    // The work waits for the rendering step because the values live in the material, which has to
    // hold this skin's joints when the draw reads it.
    if (step == EPBS_RENDERING)
        skin(b, source);
    // Nothing to fill: the proxy is drawn as it is.
    return video::EDAR_REFUSED;
}

// The ids are kept by renderer id, so buffers whose materials use the same renderer share one
// entry. The returned pointer stays valid when later renderers are added, since std::map does not
// move its elements on insertion.
template <class TData>
const TData* CColladaHardwareSkinTechniqueBase<TData>::hardwareData(const SSkinBuffer& b)
{
    const video::CMaterialRenderer* renderer = rendererOf(b);
    if (!renderer)
        return nullptr;
    auto found = Data.find(renderer->getID());
    if (found == Data.end())
    {
        // The entry is stored even if lookUp found nothing, so a renderer lacking the parameters
        // is not searched again at the next draw.
        TData entry;
        entry.lookUp(*renderer);
        found = Data.emplace(renderer->getID(), entry).first;
    }
    return &found->second;
}

// The mask follows from the skin's weights per vertex, so it is the same for each buffer of the
// skin.
template <class TData>
void CColladaHardwareSkinTechniqueBase<TData>::setWeightMask(video::CMaterial& material, std::uint16_t id) const
{
    if (id != None)
        material.setParameter(id, 0, weightMaskOf(Skin.WeightsPerVertex));
}

void SMatrixHardwareData::lookUp(const video::CMaterialRenderer& renderer)
{
    BoneMatrices = renderer.getParameterID(video::ESPT_BONE_MATRICES, 0);
    WeightMask = renderer.getParameterID(video::ESPT_WEIGHT_MASK, 0);
}

void SQuatHardwareData::lookUp(const video::CMaterialRenderer& renderer)
{
    const std::uint16_t p = renderer.getParameterID(video::ESPT_BONE_QUATERNIONS, 0);
    // The second search starts just past the first hit, or it would return the same parameter
    // again. It is skipped when there was no first hit, as None + 1 is no place to start from.
    const std::uint16_t q = p == None ? None : renderer.getParameterID(video::ESPT_BONE_QUATERNIONS, p + 1);
    for (const std::uint16_t id : {p, q})
    {
        // The slot comes from the sub-id, not from the order of discovery. If p is 7 with sub-id 1
        // and q is 9 with sub-id 0, BoneQuaternions becomes {9, 7}. A missing parameter gives 255,
        // which the test below drops along with any sub-id above 1.
        const std::uint8_t sub = id == None ? 255 : subIdOf(renderer.getParameterDef(id));
        if (sub < 2)
            BoneQuaternions[sub] = id;
    }
    WeightMask = renderer.getParameterID(video::ESPT_WEIGHT_MASK, 0);
}

void STextureHardwareData::lookUp(const video::CMaterialRenderer& renderer)
{
    BoneTexture = renderer.getParameterID(video::ESPT_BONE_TEXTURE, 0);
    BoneTextureParams = renderer.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS, 0);
    WeightMask = renderer.getParameterID(video::ESPT_WEIGHT_MASK, 0);
}

// The template's members are defined in this source file, so they must be instantiated here for
// the three data types; a new data type needs a line of its own or its users will not link.
template class CColladaHardwareSkinTechniqueBase<SMatrixHardwareData>;
template class CColladaHardwareSkinTechniqueBase<SQuatHardwareData>;
template class CColladaHardwareSkinTechniqueBase<STextureHardwareData>;

// ---- matrices ----

bool CColladaHardwareMatrixSkinTechnique::checkAvailabilityStatic(const video::STechnique& technique)
{
    return checkTechnique(technique,
                          [](const video::IShader& shader) { return hasParameter(shader, video::ESPT_BONE_MATRICES); });
}

void CColladaHardwareMatrixSkinTechnique::skin(SSkinBuffer& b, scene::CMeshBuffer*)
{
    // The matrices are refreshed before the ids are looked up, so the cache is current even if
    // this buffer turns out to have no material.
    prepareCache();
    const SMatrixHardwareData* ids = hardwareData(b);
    if (!ids)
        return;
    // Non-null ids imply that b.Material is set, because hardwareData reached the renderer through
    // it.
    video::CMaterial& material = *b.Material;
    // Elements past the parameter's array are refused by the material.
    if (ids->BoneMatrices != None)
        for (std::size_t j = 0; j < Cache.SkinningMatrices.size(); ++j)
            material.setParameter(ids->BoneMatrices, static_cast<unsigned>(j), Cache.SkinningMatrices[j]);
    setWeightMask(material, ids->WeightMask);
}

// ---- dual quaternions ----

bool CColladaHardwareQuatSkinTechnique::checkAvailabilityStatic(const video::STechnique& technique)
{
    return checkTechnique(technique, [](const video::IShader& shader) {
        const std::uint16_t p = shader.getParameterID(video::ESPT_BONE_QUATERNIONS, video::ESS_VERTEX, 0);
        if (p == video::IShader::NoParameter)
            return false;
        const std::uint16_t q =
            shader.getParameterID(video::ESPT_BONE_QUATERNIONS, video::ESS_VERTEX, static_cast<std::uint16_t>(p + 1));
        if (q == video::IShader::NoParameter)
            return false;
        const video::SShaderParameterDef* defs = shader.getParameterDefs(video::ESS_VERTEX);
        const std::uint8_t a = defs[p].auxIndex;
        const std::uint8_t c = defs[q].auxIndex;
        // The order of the two is free but they must be exactly 0 and 1: sub-ids 1 and 0 pass, 0
        // and 2 fail, and 0 and 0 fail because one half would have no parameter.
        return a != c && a < 2 && c < 2;
    });
}

void CColladaHardwareQuatSkinTechnique::prepareCache()
{
    // The first buffer drawn after a change pays for the conversion; later ones return here until
    // the flag is set again.
    if (!(Cache.DirtyFlags & ESCD_DUAL_QUATERNIONS))
        return;
    // The same skinning matrices the other techniques use, each turned rigid.
    prepareSkinningMatrices();
    Cache.DualQuaternions.resize(Cache.SkinningMatrices.size());
    for (std::size_t j = 0; j < Cache.SkinningMatrices.size(); ++j)
        Cache.DualQuaternions[j] = dualQuaternionOf(Cache.SkinningMatrices[j]);
    // Only this technique's bit is cleared, so other forms of the joints kept in the same cache
    // still know that they are out of date.
    Cache.DirtyFlags &= ~static_cast<std::uint32_t>(ESCD_DUAL_QUATERNIONS);
}

void CColladaHardwareQuatSkinTechnique::skin(SSkinBuffer& b, scene::CMeshBuffer*)
{
    prepareCache();
    const SQuatHardwareData* ids = hardwareData(b);
    if (!ids)
        return;
    video::CMaterial& material = *b.Material;
    for (std::size_t j = 0; j < Cache.DualQuaternions.size(); ++j)
    {
        const core::dual_quaternion& q = Cache.DualQuaternions[j];
        const unsigned element = static_cast<unsigned>(j);
        // The halves are tested separately, so a renderer offering just one of them still receives
        // it.
        if (ids->BoneQuaternions[0] != None)
            material.setParameter(ids->BoneQuaternions[0], element,
                                  core::vector4d<float>(q.Real.X, q.Real.Y, q.Real.Z, q.Real.W));
        if (ids->BoneQuaternions[1] != None)
            material.setParameter(ids->BoneQuaternions[1], element,
                                  core::vector4d<float>(q.Dual.X, q.Dual.Y, q.Dual.Z, q.Dual.W));
    }
    setWeightMask(material, ids->WeightMask);
}

// ---- bone texture ----

bool CColladaHardwareTextureSkinTechnique::checkAvailabilityStatic(const video::STechnique& technique)
{
    return checkTechnique(technique, [](const video::IShader& shader) {
        return hasParameter(shader, video::ESPT_BONE_TEXTURE) && hasParameter(shader, video::ESPT_BONE_TEXTURE_PARAMS);
    });
}

bool CColladaHardwareTextureSkinTechnique::init(SSkinBuffer& b, scene::CMeshBuffer* source,
                                                video::IVideoDriver* driver, bool keep)
{
    // prepareCache gets no driver of its own and relies on this pointer to create the texture. A
    // null argument keeps the driver from an earlier call.
    if (driver)
        Driver = driver;
    return CColladaHardwareSkinTechniqueBase::init(b, source, driver, keep);
}

void CColladaHardwareTextureSkinTechnique::dropTexture()
{
    if (!Cache.BoneTexture)
        return;
    video::ITexture* texture = Cache.BoneTexture.get();
    video::CTextureManager* textures = Driver ? Driver->getTextureManager() : nullptr;
    // The manager names a second "TextureSkin" apart, so the texture is removed as the object
    // this skin holds, never by its name, which may be another skin's.
    if (textures && textures->removeTexture(Cache.BoneTexture))
        textures->clearPlaceHolder(video::ETT_2D, texture);
    // Reset whether or not the manager removed the texture: prepareCache takes an empty slot as
    // the sign to create a wider one.
    Cache.BoneTexture.reset();
}

void CColladaHardwareTextureSkinTechnique::prepareCache()
{
    if (!(Cache.DirtyFlags & ESCD_BONE_TEXTURE))
        return;
    prepareSkinningMatrices();
    // A matrix has 16 floats and an RGBA texel holds four, hence four texels per joint: 30 joints
    // need 120 texels. The 64-bit product keeps the size tests below from wrapping.
    const std::uint64_t texels = std::uint64_t(Cache.SkinningMatrices.size()) * 4;
    // A texture that is wide enough is kept, even when the skin needs fewer texels than it has.
    if (Cache.BoneTexture && Cache.BoneTexture->getWidth() < texels)
        dropTexture();
    if (!Cache.BoneTexture && Driver && Driver->getTextureManager())
    {
        const std::uint32_t width = boneTextureWidth(static_cast<std::uint32_t>(Cache.SkinningMatrices.size()),
                                                     Driver->queryFeature(video::EVDF_TEXTURE_NON_POWER_OF_TWO));
        // One level: joints are read texel by texel.
        const video::SScopedDriverOption noMipmaps(Driver, video::EVDO_TEXTURE_UPLOAD, false);
        Cache.BoneTexture = Driver->getTextureManager()->addTexture(
            core::dimension2d<int>(static_cast<int>(width), 1), "TextureSkin", video::EPF_RGBA32F, false);
        if (Cache.BoneTexture)
        {
            // Nearest filtering is required because neighbouring texels are separate parts of a
            // matrix, or belong to different joints; blending them would give a meaningless
            // transformation.
            if (Cache.BoneTexture->getMinFilter() != video::ETFT_NEAREST)
                Cache.BoneTexture->setMinFilter(video::ETFT_NEAREST);
            if (Cache.BoneTexture->getMagFilter() != video::ETFT_NEAREST)
                Cache.BoneTexture->setMagFilter(video::ETFT_NEAREST);
            // Taken from the texture actually made, not from the width asked for. A width of 128
            // gives 0.0078125, the step between two texels in texture coordinates.
            InverseTextureWidth = 1.0f / static_cast<float>(Cache.BoneTexture->getWidth());
        }
    }
    video::ITexture* texture = Cache.BoneTexture.get();
    // A driver without float textures hands out another format: its texels cannot hold the
    // matrices, and nothing is written that would run past them.
    if (texture && (texture->getPixelFormat() != video::EPF_RGBA32F || texture->getLevelSize(0) < texels * 16))
    {
        if (!FormatLogged)
            os::Printer::log("bone texture: the driver has no float textures, the joints are not written",
                             ELL_ERROR);
        // Logged once per technique object, as this branch can be reached again each time the
        // joints change. Only the local pointer is cleared; the cache keeps the texture, so it is
        // not created anew at each update.
        FormatLogged = true;
        texture = nullptr;
    }
    if (texture)
    {
        void* texelData = texture->map(video::EBMA_WRITE);
        // Mapping can fail, and unmap is called only for a mapping that succeeded.
        if (texelData)
        {
            writeBoneTexels(static_cast<float*>(texelData), Cache.SkinningMatrices);
            texture->unmap();
        }
    }
    // Cleared even if nothing was written, so a refused format or a failed mapping is not tried
    // again until the joints are next marked dirty.
    Cache.DirtyFlags &= ~static_cast<std::uint32_t>(ESCD_BONE_TEXTURE);
}

void CColladaHardwareTextureSkinTechnique::skin(SSkinBuffer& b, scene::CMeshBuffer*)
{
    // Must come first: it may replace Cache.BoneTexture and InverseTextureWidth, and the two have
    // to reach the shader as a matching pair.
    prepareCache();
    const STextureHardwareData* ids = hardwareData(b);
    if (!ids)
        return;
    video::CMaterial& material = *b.Material;
    if (ids->BoneTexture != None)
        material.setParameter(ids->BoneTexture, 0, Cache.BoneTexture);
    if (ids->BoneTextureParams != None)
        material.setParameter(ids->BoneTextureParams, 0, InverseTextureWidth);
    setWeightMask(material, ids->WeightMask);
}

} // namespace detail
} // namespace collada
} // namespace korin

/*
 * Gathers geometry drawn with differing textures matrices and transforms into one vertex layout
 * and one shared material, for whatever shader the baker is given. The layout step walks the
 * shader's attributes and rewrites the attribute map to match the streams it sets up. The first
 * request for a batch material builds a renderer with one technique and one pass around the
 * shader; later requests reuse it and overwrite its render state and parameters. The compatibility
 * test compares against that same batch material, so it answers false until one has been built.
 * The batch material and renderer id are mutable, so even const calls change state that is shared
 * by whoever holds the returned material.
 */
#include "engine/video/CGenericBaker.h"

#include <cstring>

#include "engine/core/stringUtil.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/batchUtilities.h"

namespace korin
{
namespace video
{

namespace
{

// The first pass of technique t of the material's renderer; null when there is none.
const SRenderPass* firstPass(const CMaterial& material, std::uint8_t technique)
{
    const CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    // The technique is checked against the count before it is looked up, and the pass count before
    // pass 0 is fetched, so neither lookup is made with an index out of range.
    if (!renderer || technique >= renderer->getTechniqueCount() || renderer->getTechnique(technique).passCount == 0)
        return nullptr;
    return &renderer->getPass(technique, 0);
}

// Brings the hash words of technique t up to date where they are out of date (techniques
// from 8 on have no bit and are always recomputed).
void refreshHash(CMaterial& material, std::uint8_t technique)
{
    // The bound check comes first so that the shift only sees techniques 0 to 7; technique 3, for
    // example, tests the bit of value 8.
    if (technique >= 8 || (material.getHashDirty() & (1u << technique)))
        material.updateHashCode(technique);
}

} // namespace

// NoRenderer marks the batch renderer as not yet built; it cannot be built here because the driver
// and its renderer manager are only reached through a source material.
CGenericBaker::CGenericBaker(const IShader* shader)
    : Shader(shader), VertexAttributeMap(new CVertexAttributeMap()), BatchRendererId(NoRenderer)
{
}

CGenericBaker::~CGenericBaker() = default;

void CGenericBaker::configureAppendBuffer(scene::CAppendMeshBuffer* appendBuffer) const
{
    if (!appendBuffer)
        return;
    // The reset comes before the streams are configured, so each call describes the whole layout
    // from scratch.
    appendBuffer->reset();
    if (!Shader)
    {
        // Without a shader there are no attributes to lay out: the stride becomes 0 and the
        // attribute map keeps what it had.
        appendBuffer->adjustStride(0);
        return;
    }

    // Starts from the current map, so attributes the shader does not read keep their entries when
    // the whole map is replaced below.
    std::uint8_t entries[EVA_COUNT];
    for (unsigned a = 0; a < EVA_COUNT; ++a)
        entries[a] = VertexAttributeMap ? VertexAttributeMap->get(a) : CVertexAttributeMap::None;

    // Running byte offset of the next stream; streams are packed in the shader's order without
    // gaps. A shader reading position, normal, first colour and first texture coordinate gets
    // offsets 0, 12, 24 and 28 and a stride of 36.
    std::uint32_t offset = 0;
    const SShaderVertexAttributeDef* defs = Shader->getVertexAttributeDefs();
    for (std::uint32_t i = 0; i < Shader->getVertexAttributeCount(); ++i)
    {
        // An attribute number outside the table would write past the end of the entries, so it is
        // skipped and takes no room in the vertex.
        const unsigned a = defs[i].attribute;
        if (a >= EVA_COUNT)
            continue;
        // The append buffer's streams are addressed by attribute number.
        entries[a] = static_cast<std::uint8_t>(a);
        if (a == EVA_POSITION || a == EVA_NORMAL || a == EVA_TANGENT || a == EVA_BINORMAL)
        {
            appendBuffer->configureStream(static_cast<std::uint8_t>(a), static_cast<std::int32_t>(offset), EVAVT_FLOAT,
                                          3);
            offset += 12;
        }
        else if (a == EVA_COLOR0 || a == EVA_COLOR1)
        {
            appendBuffer->configureStream(static_cast<std::uint8_t>(a), static_cast<std::int32_t>(offset), EVAVT_UBYTE,
                                          4);
            offset += 4;
        }
        else if (a >= EVA_TEXCOORD0 && a <= EVA_TEXCOORD15)
        {
            appendBuffer->configureStream(static_cast<std::uint8_t>(a), static_cast<std::int32_t>(offset), EVAVT_FLOAT,
                                          2);
            offset += 8;
        }
        // The skin attributes get no stream: batches are not skinned.
    }
    // Assigns into the existing map object instead of replacing it, so holders of the pointer from
    // getVertexAttributeMap see the new entries.
    if (VertexAttributeMap)
        *VertexAttributeMap = CVertexAttributeMap(entries);
    appendBuffer->adjustStride(static_cast<std::uint16_t>(offset));
}

bool CGenericBaker::isCompatible(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique) const
{
    // With no batch material there is nothing to compare with, so getBatchMaterial has to succeed
    // once before this can answer true.
    if (!material || !BatchMaterial)
        return false;
    const CMaterialRenderer* batchRenderer = BatchMaterial->getMaterialRenderer().get();
    const CMaterialRenderer* renderer = material->getMaterialRenderer().get();
    if (!batchRenderer || !renderer || batchRenderer->getTechniqueCount() == 0 ||
        technique >= renderer->getTechniqueCount())
        return false;
    // Both hashes must be current before they are compared; a stale one could reject a matching
    // material. The batch renderer has a single technique, hence index 0.
    refreshHash(*BatchMaterial, 0);
    refreshHash(*material, technique);
    // A differing hash rejects cheaply. An equal hash is no proof of equality, so the passes and
    // parameters are still compared below.
    if (BatchMaterial->getHashCode(0) != material->getHashCode(technique))
        return false;
    // Equal pass counts are required before the loop, which uses one index for the passes of both
    // renderers.
    const std::uint8_t passCount = batchRenderer->getTechnique(0).passCount;
    if (passCount != renderer->getTechnique(technique).passCount)
        return false;
    for (std::uint8_t p = 0; p < passCount; ++p)
    {
        // Shaders match by identity, not by content, and render states byte for byte; one
        // difference in one pass is enough to refuse.
        const SRenderPass& a = batchRenderer->getPass(0, p);
        const SRenderPass& b = renderer->getPass(technique, p);
        if (a.shader != b.shader ||
            std::memcmp(&a.renderState, &b.renderState, sizeof(detail::renderpass::SRenderState)) != 0)
            return false;
    }
    return BatchMaterial->areParametersEqual(0, passCount, *material, technique);
}

boost::intrusive_ptr<CMaterial> CGenericBaker::getBatchMaterial(const boost::intrusive_ptr<CMaterial>& material,
                                                                std::uint8_t technique) const
{
    if (!material)
        return nullptr;
    const CMaterialRenderer* sourceRenderer = material->getMaterialRenderer().get();
    // The first pass of the source technique supplies the render state, and it alone stands for
    // the technique: its later passes are not carried into the batch renderer.
    const SRenderPass* sourcePass = firstPass(*material, technique);
    if (!sourceRenderer || !sourcePass)
        return nullptr;

    // Both are tested because the id is stored before the material instance is made: if that last
    // step fails, the id is set but the material is still null.
    if (BatchRendererId == NoRenderer || !BatchMaterial)
    {
        IVideoDriver* driver = sourceRenderer->getDriver();
        CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
        if (!manager || !Shader)
            return nullptr;
        // The random name is only needed to find the new renderer's id again through getId;
        // afterwards the baker works with the id and the material.
        const core::stringc name = core::randomString(20);
        manager->beginMaterialRenderer(name.c_str(), true);
        manager->beginTechnique("ZeTechnique", true);
        // The pass combines the baker's own shader with the source's render state, so the batch
        // draws with the same state as the geometry it replaces.
        manager->addRenderPass(boost::intrusive_ptr<const IShader>(Shader), sourcePass->renderState);
        // The light count is taken from pass 0 of the source technique, the same pass that gave
        // the render state.
        manager->endTechnique(true, static_cast<std::uint8_t>(sourceRenderer->getBindedLightCount(technique, 0)));
        manager->endMaterialRenderer();

        const std::uint16_t id = manager->getId(name.c_str());
        if (id == NoRenderer)
            return nullptr;
        const boost::intrusive_ptr<CMaterialRenderer>& batchRenderer = manager->get(id);
        if (!batchRenderer)
            return nullptr;
        // Parameters are set to identity on the renderer before the material instance is requested
        // from it; the ones the shader binds are then overwritten by initParameters.
        batchRenderer->initParametersToIdentity();
        BatchRendererId = id;
        BatchMaterial = manager->getMaterialInstance(id, false);
        if (!BatchMaterial)
            return nullptr;
    }
    else
    {
        // The renderer already exists, so only its render state is brought in line with the
        // source, and written only when the bytes differ. Since one renderer serves all batches of
        // this baker, the change also reaches batch materials returned earlier, which are this
        // same object.
        CMaterialRenderer* batchRenderer = BatchMaterial->getMaterialRenderer().get();
        if (batchRenderer && batchRenderer->getTechniqueCount() && batchRenderer->getTechnique(0).passCount &&
            std::memcmp(&batchRenderer->getPass(0, 0).renderState, &sourcePass->renderState,
                        sizeof(detail::renderpass::SRenderState)) != 0)
            batchRenderer->setRenderState(0, 0, sourcePass->renderState);
    }

    // Runs on both paths, so a reused batch material takes the parameter values of the latest
    // source material.
    initParameters(material, technique);
    return BatchMaterial;
}

void CGenericBaker::initParameters(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique) const
{
    if (!material || !BatchMaterial)
        return;
    const CMaterialRenderer* batchRenderer = BatchMaterial->getMaterialRenderer().get();
    const CMaterialRenderer* sourceRenderer = material->getMaterialRenderer().get();
    const SRenderPass* sourcePass = firstPass(*material, technique);
    if (!batchRenderer || !sourceRenderer || !sourcePass || batchRenderer->getTechniqueCount() == 0 ||
        batchRenderer->getTechnique(0).passCount == 0)
        return;
    const SRenderPass& batchPass = batchRenderer->getPass(0, 0);
    if (!batchPass.shader || !batchPass.parameterIndices || !sourcePass->shader || !sourcePass->parameterIndices)
        return;

    // One binding per bindable uniform of each pass's shader; walk no further than either list.
    std::uint32_t count = getBindableParameterCount(batchPass.shader.get());
    // Taking the smaller count keeps k inside both index lists: with 5 bindings in the batch pass
    // and 3 in the source pass, only the first 3 are copied. Entries are paired by position, not
    // by name.
    const std::uint32_t sourceCount = getBindableParameterCount(sourcePass->shader.get());
    if (sourceCount < count)
        count = sourceCount;

    const boost::intrusive_ptr<const CMaterial> source(material);
    for (std::uint32_t k = 0; k < count; ++k)
    {
        // The two indices may differ for the same k, since each renderer numbers its own
        // parameters. An index beyond a renderer's own parameters does not name a value in its
        // material and is left alone.
        const std::uint16_t b = batchPass.parameterIndices[k];
        const std::uint16_t s = sourcePass->parameterIndices[k];
        if (b >= batchRenderer->getParameterCount())
            continue;
        // Texture matrices must be caught before the copy: with the source's matrix in place, the
        // already transformed coordinates would be transformed a second time when the batch is
        // drawn.
        const SShaderParameterDef* def = batchRenderer->getParameterDefInternal(b);
        if (def && def->type == ESPT_TEXTURE_MATRIX)
        {
            // Baking applies the texture matrices to the coordinates.
            BatchMaterial->setParameter(b, 0, core::CMatrix4<float>());
            continue;
        }
        if (s < sourceRenderer->getParameterCount())
            core::copyParameter(BatchMaterial, b, source, s);
    }
}

void CGenericBaker::bake(const boost::intrusive_ptr<const CVertexStreams>& srcStreams,
                         const CPrimitiveStream& srcPrimitives, const CMaterial* srcMaterial, std::uint8_t srcTechnique,
                         const std::uint8_t* srcAttributeMap, const boost::intrusive_ptr<CVertexStreams>& dstStreams,
                         CPrimitiveStream& dstPrimitives, const boost::intrusive_ptr<CMaterial>& /*dstMaterial*/,
                         const std::uint8_t* dstAttributeMap, IVideoDriver* driver, std::uint32_t vertexStart,
                         std::uint32_t vertexEnd, std::uint32_t firstPrimitive, std::uint32_t primitiveCount,
                         std::uint32_t dstVertexOffset, std::uint32_t dstPrimitiveOffset,
                         std::uint32_t attributeMask) const
{
    if (!srcStreams || !dstStreams || !srcMaterial)
        return;
    // Indices are shifted by the distance the vertices move. The unsigned difference may wrap, and
    // the cast turns it into a negative shift: with vertexStart 100 and dstVertexOffset 40 it is
    // -60, so index 105 becomes 45, where that vertex is written.
    core::overridePrimitiveStream(srcPrimitives, firstPrimitive, firstPrimitive + primitiveCount, dstPrimitives,
                                  dstPrimitiveOffset, static_cast<std::int32_t>(dstVertexOffset - vertexStart));
    // Uses the same vertexStart and dstVertexOffset as the index shift above; the two calls must
    // agree or the primitives would point at the wrong vertices. The texture matrices come from
    // the source material, because the batch material holds identities.
    core::overrideVertexStreams<true, true, true>(srcAttributeMap, *srcStreams, vertexStart, vertexEnd, dstAttributeMap,
                                                  *dstStreams, *srcMaterial, srcTechnique, driver, dstVertexOffset,
                                                  attributeMask);
}

} // namespace video
} // namespace korin

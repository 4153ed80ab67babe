/*
 * Turns geometry gathered during a scene compile into the batches of a batch node's mesh. The
 * segment callback opens a batch at its first segment and records each segment in the mesh; the
 * end-of-batch callback then copies the gathered buffers and stores them with a cloned material
 * under that batch's number. The two share the segment callback's batch index, where -1 means that
 * no batch is open. Finalizing comes last: it builds a renderer and material instance for each
 * stored batch and hands geometry and material to the mesh.
 */
#include "engine/scene/sceneCompile.h"

#include <cstring>
#include <new>

#include "engine/core/stringUtil.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/batchUtilities.h"

namespace korin {
namespace scene {

// Works on the batch node's own mesh and ignores the mesh and pointer passed in. Without a mesh or
// a primitive stream it returns before a batch is opened.
void SDefaultSegmentCompileCallback::operator()(CBatchMesh*, void*, const SCompileInfo& info)
{
    CBatchMesh* mesh = BatchNode ? BatchNode->getBatchMesh().get() : nullptr;
    if (!mesh || !info.PrimitiveStream)
        return;
    // Opened on demand, so a buffer that receives no segment creates no batch. Later segments join
    // the same batch until the end-of-batch callback resets the index.
    if (BatchIndex == -1)
        BatchIndex = static_cast<std::int32_t>(mesh->addBatch());
    ISceneNode* node = SceneManager ? SceneManager->getCurrentRenderedNode() : nullptr;
    const video::CPrimitiveStream& primitives = *info.PrimitiveStream;
    // The index count is three per primitive, as for a triangle list: 20 primitives give 60. A
    // segment compiled outside any node gets rendering layer 0.
    const std::uint32_t segment = mesh->addSegment(
        static_cast<std::uint16_t>(primitives.getVertexEnd() - primitives.getVertexStart()),
        3 * primitives.getPrimitiveCount(), static_cast<std::int16_t>(node ? node->getRenderingLayer() : 0));
    // Geometry rewritten after the compile keeps its source, so that its batched copy can be
    // refreshed.
    if (info.SourceMeshBuffer && info.SourceMeshBuffer->getDynamicContent() && node)
        mesh->getSegment(segment)->setSourceBuffer(info.SourceMeshBuffer.get(),
                                                   const_cast<core::aabbox3d<float>*>(&node->getBoundingBox()));
    if (UserCallback)
    {
        // The info arrives const, so the scene manager is filled in on a copy. The user callback
        // receives the segment number packed into the pointer argument and must cast it back, not
        // dereference it.
        SCompileInfo copy = info;
        copy.SceneManager = SceneManager;
        (*UserCallback)(mesh, reinterpret_cast<void*>(static_cast<std::uintptr_t>(segment)), copy);
    }
}

void SDefaultEndOfBatchCallback::operator()(const CAppendMeshBuffer& buffer,
                                            const boost::intrusive_ptr<video::CMaterial>& material)
{
    // The index is taken and reset before any early return, so the next buffer starts a new batch
    // even if this one is given up.
    const std::int32_t batch = SegmentCallback ? SegmentCallback->BatchIndex : -1;
    if (SegmentCallback)
        SegmentCallback->BatchIndex = -1;
    // No segment opened a batch for this buffer, or there is nothing to make it with.
    if (batch < 0 || !Driver || !buffer.VertexStride || !buffer.IndexSize || !buffer.VertexBuffer ||
        !buffer.IndexBuffer)
        return;
    const std::uint32_t vertexBytes = buffer.VertexBytesUsed, indexBytes = buffer.IndexBytesUsed;
    // One extra byte keeps the size above zero for an empty buffer. These blocks are handed to the
    // new buffers below and filled through mapping.
    std::uint8_t* vertexData = new (std::nothrow) std::uint8_t[vertexBytes + 1];
    std::uint8_t* indexData = new (std::nothrow) std::uint8_t[indexBytes + 1];
    if (!vertexData || !indexData)
    {
        // Either allocation may have succeeded alone; deleting the null one has no effect.
        delete[] vertexData;
        delete[] indexData;
        return;
    }
    boost::intrusive_ptr<video::IBuffer> vertices =
        Driver->createBuffer(video::EBT_VERTEX, BufferUsage, vertexBytes, vertexData, true);
    boost::intrusive_ptr<video::IBuffer> indices =
        Driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, indexBytes, indexData, true);
    if (!vertices || !indices)
        return;
    // Copies when both buffers can be mapped and the source is large enough. Each side is unmapped
    // just if its own map succeeded, so a one-sided failure leaves no buffer mapped.
    auto copyInto = [](const boost::intrusive_ptr<video::IBuffer>& from, const boost::intrusive_ptr<video::IBuffer>& to,
                       std::uint32_t bytes) {
        const void* source = from->map(video::EBRMA_READ);
        void* destination = to->map(video::EBMA_WRITE);
        if (source && destination && bytes <= from->getSize())
            std::memcpy(destination, source, bytes);
        if (destination)
            to->unmap();
        if (source)
            from->unmap();
    };
    copyInto(buffer.VertexBuffer, vertices, vertexBytes);
    copyInto(buffer.IndexBuffer, indices, indexBytes);

    boost::intrusive_ptr<video::CVertexStreams> streams = buffer.allocateConfiguredVertexStreams(vertices);
    if (!streams)
        return;
    SBatchConfig config;
    // Counts follow from the bytes used: 600 index bytes of size 2 give 300 indices, and 3200
    // vertex bytes with a stride of 32 give a vertex range of 0 to 100.
    config.MeshBuffer = new CMeshBuffer(streams, video::CPrimitiveStream(indices, video::EIT_16BIT, 0,
                                                                         indexBytes / buffer.IndexSize, 0,
                                                                         vertexBytes / buffer.VertexStride,
                                                                         video::EPT_TRIANGLES));
    if (material)
    {
        // The batch keeps a clone under a random name, which finalize() later reads the parameters
        // from.
        config.Material = material->clone(core::randomString(14).c_str());
        const video::CMaterialRenderer* renderer = material->getMaterialRenderer().get();
        const std::uint8_t technique = material->getTechnique();
        // The technique index and its pass count are checked first, because pass 0 is read right
        // after.
        if (renderer && technique < renderer->getTechniqueCount() && renderer->getTechnique(technique).passCount)
            config.PassRenderState = renderer->getPass(technique, 0).renderState;
    }
    // Stored by batch number; finalize() uses the key to address the batch in the mesh.
    Configs[static_cast<std::uint32_t>(batch)] = config;
}

// Each stored batch reaches setBuffer() once, with a null material if any step of making one
// fails, so geometry is not lost along with its material. Needs the driver's renderer manager and
// the batch mesh, and does nothing without either.
void SDefaultEndOfBatchCallback::finalize()
{
    video::CMaterialRendererManager* manager = Driver ? Driver->getMaterialRendererManager() : nullptr;
    CBatchMesh* mesh = BatchNode ? BatchNode->getBatchMesh().get() : nullptr;
    if (!manager || !mesh)
        return;
    for (auto& entry : Configs)
    {
        SBatchConfig& config = entry.second;
        const video::CMaterialRenderer* renderer = config.Material ? config.Material->getMaterialRenderer().get() : nullptr;
        // The fallback value is never used to look up a technique, since a missing material also
        // means a null renderer, which the next test catches first.
        const std::uint8_t technique = config.Material ? config.Material->getTechnique() : 0xFF;
        if (!renderer || technique >= renderer->getTechniqueCount() || !renderer->getTechnique(technique).passCount)
        {
            // A batch without a usable material keeps its geometry and no material.
            mesh->setBuffer(entry.first, config.MeshBuffer, nullptr);
            continue;
        }
        const boost::intrusive_ptr<const video::IShader> shader = renderer->getPass(technique, 0).shader;
        // A random name that an existing renderer already has is drawn again, so that no
        // renderer is ever replaced by a batch's.
        bool begun = false;
        core::stringc name;
        // The number of attempts is bounded, so repeated name clashes or refusals end in a batch
        // without a material instead of an endless loop.
        for (int attempt = 0; attempt < NameAttempts && !begun; ++attempt)
        {
            name = core::randomString(20);
            begun = manager->getId(name.c_str()) == video::CMaterialRendererManager::NoRenderer &&
                    manager->beginMaterialRenderer(name.c_str(), true);
        }
        if (!begun)
        {
            mesh->setBuffer(entry.first, config.MeshBuffer, nullptr);
            continue;
        }
        // The new renderer gets one technique with one pass, taken from pass 0 of the source's
        // current technique. The calls depend on their order: the pass goes into the open
        // technique, which is closed before the renderer is.
        manager->beginTechnique("ZeTechnique", true);
        manager->addRenderPass(shader, config.PassRenderState, &config.MaterialRenderState);
        manager->endTechnique(true, static_cast<std::uint8_t>(renderer->getBindedLightCount(technique, 0)));
        // A renderer that could not be registered leaves the batch without a material.
        const std::uint16_t id = manager->endMaterialRenderer();
        boost::intrusive_ptr<video::CMaterial> instance;
        if (boost::intrusive_ptr<video::CMaterialRenderer> made = manager->get(id))
        {
            // Identity values are set before the instance is requested, and the source material's
            // parameters are copied in last so that they take precedence.
            made->initParametersToIdentity();
            instance = manager->getMaterialInstance(id, false);
            if (instance)
                core::copyMaterialParameters(instance, config.Material);
        }
        mesh->setBuffer(entry.first, config.MeshBuffer, instance);
    }
}

} // namespace scene
} // namespace korin

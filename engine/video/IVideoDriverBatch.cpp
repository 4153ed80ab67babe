// Dynamic batching: while batching is on, small draws of triangles are baked by the current
// shader's batch baker into one of two append buffers and drawn together, with one batch
// material, when the batch is flushed.

#include "engine/video/IVideoDriver.h"

#include <algorithm>

#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShader.h"
#include "engine/video/batchUtilities.h"

namespace korin {
namespace video {

std::uint8_t IVideoDriver::DefaultAttribMap[24];

namespace {

constexpr std::uint32_t AllAttributes = 0xFFFFFFFFu;

bool techniqueBit(std::uint8_t mask, std::uint8_t technique) { return technique < 8 && ((mask >> technique) & 1u); }

} // namespace

void IVideoDriver::setBatchingMaterial(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique,
                                       const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    // The same source material, unchanged, with the current technique continues the batch.
    // While a batch material is current that technique is 0, so a material drawn with another
    // technique asks the baker again. The technique must also be the one the batch was started
    // with: a batch of the material's technique 1 continued for its technique 0 would bake and
    // draw the draws that follow with technique 1.
    const bool continues = material && material.get() == SourceMaterial &&
                           !techniqueBit(material->getParametersDirty(), material->getTechnique()) &&
                           technique == CurrentTechnique && technique == SourceTechnique;

    const bool hadBaker = static_cast<bool>(BatchBaker);
    bool accepted = false;
    if (!hadBaker)
        resetBatchMaterial(material, technique);
    else if (!continues)
    {
        if (BatchBaker->isCompatible(material, technique))
            accepted = true;
        else
        {
            flush();
            resetBatchMaterial(material, technique);
        }
    }
    if (hadBaker && (continues || accepted) && (DriverFlags & EVDFL_CONFIGURE_APPEND_BUFFER) && AppendBuffer)
        BatchBaker->configureAppendBuffer(AppendBuffer);

    if (!continues)
    {
        if (SourceMaterialCopy)
        {
            CMaterial::releaseProcessBufferHeap(SourceMaterialCopy);
            SourceMaterialCopy = nullptr;
        }
        SourceMaterial = nullptr;
        SourceTechnique = 0xFF;
        if (material)
        {
            SourceMaterialCopy = material->cloneHeap();
            SourceMaterial = material.get();
            SourceTechnique = technique;
            if (techniqueBit(material->getParametersDirty(), technique))
            {
                material->clearParametersDirty(technique);
                const CMaterialRenderer* renderer = material->getMaterialRenderer().get();
                const std::uint8_t active = material->getTechnique();
                if (techniqueBit(material->getHashDirty(), technique) && renderer &&
                    active < renderer->getTechniqueCount() && renderer->getTechnique(active).passCount == 1)
                    material->updateParametersHashCode(technique);
            }
        }
    }

    DriverFlags &= ~std::uint32_t(EVDFL_CONFIGURE_APPEND_BUFFER);
    CurrentAttributeMap = attributeMap;
    if (BatchMaterial)
        makeCurrent(BatchMaterial.get(), 0);
    else
    {
        CurrentMaterial = nullptr;
        CurrentTechnique = 0xFF;
    }
}

void IVideoDriver::resetBatchMaterial(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique)
{
    BatchBaker.reset();
    BatchMaterial.reset();
    if (!material)
        return;

    // The baker belongs to the shader of the technique's first pass; a material without one
    // cannot be batched.
    const CMaterialRenderer* renderer = material->getMaterialRenderer().get();
    if (!renderer || technique >= renderer->getTechniqueCount() || renderer->getTechnique(technique).passCount == 0)
        return;
    const IShader* shader = renderer->getPass(technique, 0).shader.get();
    if (!shader)
        return;
    if (!shader->getBatchBaker())
        shader->initBatchBaker(shader->getHashValue());
    BatchBaker = shader->getBatchBaker();
    if (!BatchBaker)
        return;

    BatchMaterial = BatchBaker->getBatchMaterial(material, technique);
    if (AppendBuffer)
        BatchBaker->configureAppendBuffer(AppendBuffer);
}

bool IVideoDriver::drawUnbatched(const boost::intrusive_ptr<const CVertexStreams>& streams,
                                 const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    const bool keepBatch = (Options & EVDO_BATCHING_KEEP_ON_UNBATCHABLE) != 0;
    if (!keepBatch)
    {
        drawPendingBatch();
        if (DriverFlags & EVDFL_CONFIGURE_APPEND_BUFFER)
        {
            DriverFlags &= ~std::uint32_t(EVDFL_CONFIGURE_APPEND_BUFFER);
            if (BatchBaker && AppendBuffer)
                BatchBaker->configureAppendBuffer(AppendBuffer);
        }
    }
    makeCurrent(SourceMaterialCopy, SourceTechnique);
    drawImpl(streams, primitives, binding);
    if (keepBatch)
        makeCurrent(BatchMaterial.get(), 0);
    return true;
}

bool IVideoDriver::appendBatch(const boost::intrusive_ptr<const CVertexStreams>& streams,
                               const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    const std::uint32_t vertexStart = primitives.getVertexStart();
    const std::uint32_t vertexEnd = primitives.getVertexEnd();
    const std::uint32_t n = vertexEnd > vertexStart ? vertexEnd - vertexStart : 0;
    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    // A backward vertex range is never baked; it goes to the device path as it is.
    const bool batchable = vertexEnd >= vertexStart && n <= MaxBatchVertexCount && type >= EPT_TRIANGLE_STRIP &&
                           type < EPT_COUNT &&
                           (primitives.getIndexType() == EIT_16BIT || !primitives.getIndexBuffer());
    // A material made current while batching was off (batching turned on after it, as 2D mode
    // does) has no batch state: without one the draw would find no baker and no source material
    // and vanish, or go out with the source material of an earlier batch. It is taken up as
    // setMaterial would have with batching on.
    if (!BatchBaker && CurrentMaterial && CurrentMaterial != SourceMaterialCopy &&
        CurrentMaterial != BatchMaterial.get())
    {
        const boost::intrusive_ptr<CMaterial> material(CurrentMaterial);
        const std::uint8_t technique = CurrentTechnique;
        const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap = CurrentAttributeMap;
        releaseBatchState();
        setBatchingMaterial(material, technique, attributeMap);
    }

    // Without a baker, a batch material, a source material or an append buffer there is
    // nothing to bake with.
    if (!batchable || !BatchBaker || !BatchMaterial || !SourceMaterialCopy || !AppendBuffer || !streams)
        return drawUnbatched(streams, primitives, binding);

    // The buffer that a flush moved to is laid out for this batch before anything goes in.
    if (DriverFlags & EVDFL_CONFIGURE_APPEND_BUFFER)
    {
        DriverFlags &= ~std::uint32_t(EVDFL_CONFIGURE_APPEND_BUFFER);
        BatchBaker->configureAppendBuffer(AppendBuffer);
    }
    const std::uint32_t p = primitives.getPrimitiveCount();
    // Room for exactly the triangles the baker writes: a draw without indices is baked from
    // its vertex range, and a quad becomes two triangles.
    const std::uint32_t triangles = core::getBakedTriangleCount(primitives, 0, p);
    const std::uint64_t indexCount = 3ull * triangles;
    if (!AppendBuffer->hasRoom(n, indexCount))
    {
        drawPendingBatch();
        if (DriverFlags & EVDFL_CONFIGURE_APPEND_BUFFER)
        {
            DriverFlags &= ~std::uint32_t(EVDFL_CONFIGURE_APPEND_BUFFER);
            BatchBaker->configureAppendBuffer(AppendBuffer);
        }
        // A draw that does not fit even an empty append buffer is never written past it: it
        // goes out on its own (the batch was just flushed).
        if (!AppendBuffer->hasRoom(n, indexCount))
            return drawUnbatched(streams, primitives, binding);
    }

    scene::CAppendMeshBuffer& a = *AppendBuffer;
    if (!a.MappedVertices)
    {
        void* vertices = a.VertexBuffer ? a.VertexBuffer->map(EBMA_WRITE_CPU) : nullptr;
        void* indices = vertices && a.IndexBuffer ? a.IndexBuffer->map(EBMA_WRITE_CPU) : nullptr;
        if (!indices)
        {
            if (vertices)
                a.VertexBuffer->unmap();
            return drawUnbatched(streams, primitives, binding);
        }
        a.MappedVertices = vertices;
        a.MappedIndices = indices;
    }

    const std::uint8_t* sourceMap = nullptr;
    if (CurrentAttributeMap && *CurrentAttributeMap)
        sourceMap = (*CurrentAttributeMap)->getEntries();
    else
    {
        std::fill(DefaultAttribMap, DefaultAttribMap + 24, std::uint8_t(255));
        std::uint8_t k = 0;
        for (const SVertexStream* s = streams->begin(); s != streams->end(); ++s, ++k)
            if (s->Attribute < 24)
                DefaultAttribMap[s->Attribute] = k;
        sourceMap = DefaultAttribMap;
    }

    const std::uint32_t usedVertices = a.getUsedVertexCount();
    const std::uint32_t usedTriangles = a.getUsedIndexCount() / 3;
    const boost::intrusive_ptr<CVertexAttributeMap>& bakerMap = BatchBaker->getVertexAttributeMap();
    BatchBaker->bake(streams, primitives, SourceMaterialCopy, SourceTechnique, sourceMap, a.getVertexStreams(),
                     a.getPrimitiveStream(), BatchMaterial, bakerMap ? bakerMap->getEntries() : nullptr, this,
                     vertexStart, vertexEnd, 0, p, usedVertices, usedTriangles, AllAttributes);

    const std::uint64_t vertexBytes =
        std::uint64_t(a.VertexStride) * ((n % scene::CAppendMeshBuffer::MaxVertices) +
                                         (usedVertices % scene::CAppendMeshBuffer::MaxVertices));
    const std::uint64_t indexBytes = std::uint64_t(a.IndexSize) * 3 * (std::uint64_t(triangles) + usedTriangles);
    a.VertexBytesUsed = static_cast<std::uint32_t>(std::max<std::uint64_t>(a.VertexBytesUsed, vertexBytes));
    a.IndexBytesUsed = static_cast<std::uint32_t>(std::max<std::uint64_t>(a.IndexBytesUsed, indexBytes));
    // Until the batch is drawn the counts carry the byte totals.
    if (a.getVertexStreams())
        a.getVertexStreams()->setVertexCount(a.VertexBytesUsed);
    a.getPrimitiveStream().setIndexCount(a.IndexBytesUsed);
    a.getPrimitiveStream().setVertexStart(0);
    return true;
}

bool IVideoDriver::drawPendingBatch()
{
    if (!AppendBuffer)
        return true;
    scene::CAppendMeshBuffer& a = *AppendBuffer;
    if (a.MappedVertices)
    {
        a.VertexBuffer->unmap();
        a.IndexBuffer->unmap();
        a.MappedVertices = nullptr;
        a.MappedIndices = nullptr;
    }
    const std::uint32_t v = a.getUsedVertexCount();
    const std::uint32_t i = a.getUsedIndexCount();
    if (!v || !i)
        return true;

    CPrimitiveStream& primitives = a.getPrimitiveStream();
    primitives.setIndexCount(i);
    primitives.setVertexStart(0);
    primitives.setVertexEnd(v);
    primitives.setIndexType(EIT_16BIT);
    if (a.getVertexStreams())
        a.getVertexStreams()->setVertexCount(v);
    // Nothing is pending any more: a flush that the commit below causes (a render-state
    // change) finds the buffer empty instead of drawing it a second time.
    a.clear();

    // The baked vertices are already in world space.
    const core::CMatrix4<float> world = getTransform(ETS_WORLD);
    const bool worldChanged = !world.getDefinitelyIdentityMatrix();
    if (worldChanged)
        setTransform(ETS_WORLD, core::CMatrix4<float>());

    const boost::intrusive_ptr<CVertexAttributeMap>* savedMap = CurrentAttributeMap;
    if (BatchBaker)
        CurrentAttributeMap = &BatchBaker->getVertexAttributeMap();
    // The batch is drawn with the batch material, whatever an unbatched draw left committed.
    if (BatchMaterial)
        makeCurrent(BatchMaterial.get(), 0);
    const boost::intrusive_ptr<const CVertexStreams> streams(a.getVertexStreams());
    drawImpl(streams, primitives, nullptr);
    CurrentAttributeMap = savedMap;
    if (worldChanged)
        setTransform(ETS_WORLD, world);

    const std::uint32_t count = static_cast<std::uint32_t>(AppendBuffers.size());
    const std::uint32_t next = count ? (AppendBufferIndex + 1) % count : 0;
    scene::CAppendMeshBuffer* following = count ? AppendBuffers[next].get() : AppendBuffer;
    // A buffer laid out differently must be configured before the next append.
    if (following->ConfiguredStreams != a.ConfiguredStreams || following->VertexStride != a.VertexStride)
        DriverFlags |= EVDFL_CONFIGURE_APPEND_BUFFER;
    AppendBufferIndex = next;
    AppendBuffer = following;
    return true;
}

void IVideoDriver::flush() { drawPendingBatch(); }

} // namespace video
} // namespace korin

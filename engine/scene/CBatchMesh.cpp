/*
 * Holds merged geometry as batches, each a run of segment records kept in one byte array at a
 * fixed stride. Building appends: addBatch opens a batch, addSegment gives a piece its vertex and
 * index range behind the previous one, and setBuffer attaches buffer and material. sort then
 * regroups batches, slots and buffer data and rewrites SegmentInfos, so an id stays valid while
 * its slot may move. updateSegmentContent re-bakes one segment in place, and getBoundingBox
 * refreshes the bounds lazily. Because the records are raw bytes, the boxes they own are freed by
 * hand through releaseBoundingBox.
 */
#include "engine/scene/CBatchMesh.h"

#include <algorithm>
#include <cstring>

#include "engine/core/os.h"
#include "engine/core/stringUtil.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/batchUtilities.h"

namespace korin {
namespace scene {

namespace {

// Slots lie back to back, so the stride must be a multiple of the record's alignment or later
// records would start misaligned. With an alignment of 8, a stride of 66 becomes (66 + 7) / 8 * 8
// = 72.
std::uint32_t alignedStride(std::uint32_t stride)
{
    const std::uint32_t minimum = CBatchMesh::SegmentRecordSize;
    const std::uint32_t a = static_cast<std::uint32_t>(alignof(CBatchMesh::SSegment));
    stride = std::max(stride, minimum);
    return (stride + a - 1) / a * a;
}

// Blending in the first pass of the material's current technique.
bool isBlended(const video::CMaterial* material) { return isMaterialTransparent(material); }

} // namespace

// ---- Segments --------------------------------------------------------------------------------

void CBatchMesh::SSegment::clone(const SSegment& other)
{
    // Has to precede the assignment, which overwrites the pointer and the ownership flag and would
    // leak an owned box. For the same reason `other` must be a different segment.
    releaseBoundingBox();
    *this = other;
    // After the assignment both records claim the same box; the duplicate ensures that each frees
    // its own. A box that is not owned stays shared.
    if (other.OwnsBoundingBox && other.BoundingBox)
        BoundingBox = new core::aabbox3d<float>(*other.BoundingBox);
}

void CBatchMesh::SSegment::releaseBoundingBox()
{
    if (OwnsBoundingBox)
        delete BoundingBox;
    // Clearing flag and pointer together makes a second call harmless.
    OwnsBoundingBox = 0;
    BoundingBox = nullptr;
}

void CBatchMesh::SSegment::setSourceBuffer(const CMeshBuffer* source, core::aabbox3d<float>* box)
{
    if (source)
    {
        // Passing the box already held keeps it and its ownership flag. A different box is taken
        // as not owned, so the caller must keep it alive as long as the segment uses it.
        if (box != BoundingBox)
        {
            releaseBoundingBox();
            BoundingBox = box;
        }
        SourceBuffer = source;
        return;
    }
    if (BoundingBox)
    {
        releaseBoundingBox();
        SourceBuffer = nullptr;
    }
}

// ---- Construction ----------------------------------------------------------------------------

CBatchMesh::CBatchMesh(std::uint32_t segmentStride, std::uint32_t storedExtraSize)
    : SegmentStride(alignedStride(segmentStride)),
      StoredSegmentStride(StoredSegmentRecordSize +
                          (storedExtraSize != NoStoredExtraSize
                               ? storedExtraSize
                               : std::max(segmentStride, SegmentRecordSize) - SegmentRecordSize))
{
}

CBatchMesh::~CBatchMesh()
{
    Batches.clear();
    // The slots are plain bytes to the vector, so no destructor runs for them; owned boxes have to
    // be freed explicitly.
    releaseSegments();
}

void CBatchMesh::releaseSegments()
{
    const std::uint32_t slots = static_cast<std::uint32_t>(Segments.size() / SegmentStride);
    for (std::uint32_t s = 0; s < slots; ++s)
        getSlot(s)->releaseBoundingBox();
    Segments.clear();
}

// Zeroed bytes give a new slot no box and no ownership, so releasing it is harmless. Growing may
// move the array, which invalidates pointers obtained from getSlot; shrinking does not free owned
// boxes in the dropped slots.
void CBatchMesh::resizeSlots(std::uint32_t count) { Segments.resize(std::size_t(count) * SegmentStride, 0); }

boost::intrusive_ptr<IMesh> CBatchMesh::clone() const { return nullptr; }

boost::intrusive_ptr<CMeshBuffer> CBatchMesh::getMeshBuffer(std::uint32_t i) const
{
    return i < Batches.size() ? Batches[i].MeshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CBatchMesh::getMaterial(std::uint32_t i) const
{
    return i < Batches.size() ? Batches[i].Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CBatchMesh::getMaterialVertexAttributeMap(std::uint32_t i) const
{
    return i < Batches.size() ? Batches[i].MaterialVertexAttributeMap : nullptr;
}

// Stores the material as passed, whereas setBuffer stores a clone.
void CBatchMesh::setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (i >= Batches.size())
        return;
    Batches[i].Material = material;
    Batches[i].MaterialVertexAttributeMap = attributeMap;
}

// Goes from the id to its table entry, from there to the batch, and from the batch's FirstSegment
// to the slot. The pointer holds only until the slot array grows or sort rearranges it.
CBatchMesh::SSegment* CBatchMesh::getSegment(std::uint32_t id)
{
    if (id >= SegmentInfos.size())
        return nullptr;
    const SSegmentInfo& info = SegmentInfos[id];
    if (info.Batch >= Batches.size())
        return nullptr;
    // Added in 64 bits so that a large IndexInBatch cannot wrap round and pass the range check.
    const std::uint64_t slot = std::uint64_t(Batches[info.Batch].FirstSegment) + info.IndexInBatch;
    if (slot >= Segments.size() / SegmentStride)
        return nullptr;
    return getSlot(static_cast<std::uint32_t>(slot));
}

const CBatchMesh::SSegment* CBatchMesh::getSegment(std::uint32_t id) const
{
    return const_cast<CBatchMesh*>(this)->getSegment(id);
}

void CBatchMesh::getIndexRange(std::uint32_t& first, std::uint32_t& end, std::uint32_t segment) const
{
    const SSegment* s = getSegment(segment);
    first = s ? s->IndexStart : 0;
    end = s ? s->IndexEnd : 0;
}

// ---- Building --------------------------------------------------------------------------------

std::uint32_t CBatchMesh::addBatch()
{
    // There is one table entry per slot, so the table's size is the next free slot. The batch
    // starts empty, with FirstSegment and EndSegment both there.
    Batches.emplace_back(static_cast<std::uint32_t>(SegmentInfos.size()));
    return static_cast<std::uint32_t>(Batches.size() - 1);
}

// Ranges count from the start of the batch's buffer and follow each other without gaps. After a
// segment of 100 vertices and 300 indices, one of 50 and 60 gets vertices 100 to 150 and indices
// 300 to 360. Vertex ends are kept in 16 bits, so a batch must not pass 65535 vertices.
std::uint32_t CBatchMesh::addSegment(std::uint16_t vertexCount, std::uint32_t indexCount, std::int16_t renderingLayer)
{
    if (Batches.empty())
        addBatch();
    // The slots of a batch must be contiguous, so only the batch that ends the slot array can
    // grow. Finish a batch before calling sort, which may bring another one to the back.
    SBatch& batch = Batches.back();
    const std::uint32_t id = static_cast<std::uint32_t>(Segments.size() / SegmentStride);

    SSegment record{};
    if (batch.EndSegment > batch.FirstSegment)
    {
        const SSegment* last = getSlot(batch.EndSegment - 1);
        record.IndexStart = last->IndexEnd;
        record.VertexStart = last->VertexEnd;
    }
    // Points at this mesh's own table, so the record is tied to the mesh object's address.
    record.SegmentInfos = &SegmentInfos;
    record.Id = id;
    // The reserve ends remember the room given at build time; updateSegmentContent changes only
    // the current ends.
    record.IndexEnd = record.IndexReserveEnd = record.IndexStart + indexCount;
    record.Visible = 1;
    record.RenderingLayer = renderingLayer;
    record.VertexEnd = record.VertexReserveEnd = static_cast<std::uint16_t>(record.VertexStart + vertexCount);

    // Pushed before EndSegment is raised, so the old segment count is the new segment's index
    // within the batch.
    SegmentInfos.push_back({static_cast<std::uint32_t>(Batches.size() - 1), batch.getSegmentCount()});
    ++batch.EndSegment;
    // The record was built on the stack because this may reallocate the array and leave `last`
    // dangling. Extra bytes behind the record stay zero.
    resizeSlots(id + 1);
    std::memcpy(getSlot(id), &record, sizeof(record));
    return id;
}

void CBatchMesh::setBuffer(std::uint32_t batch, const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                           const boost::intrusive_ptr<video::CMaterial>& material)
{
    if (batch >= Batches.size())
        return;
    SBatch& b = Batches[batch];
    b.MeshBuffer = meshBuffer;
    b.Material = material ? material->clone(core::randomString(14).c_str()) : nullptr;
    // The map links the renderer's inputs to this buffer's streams. Without a material or renderer
    // it is null, and updateSegmentContent then leaves the batch's segments alone.
    b.MaterialVertexAttributeMap =
        material && material->getMaterialRenderer()
            ? video::CMaterialVertexAttributeMap::allocate(material->getMaterialRenderer(),
                                                           meshBuffer ? meshBuffer->getVertexStreams().get() : nullptr)
            : nullptr;
}

// Runs the baker of the source material's first pass over the whole source and writes the result
// at the segment's start, then adjusts the segment's ends. If a material, renderer, buffer,
// shader, baker or attribute table is absent, it returns before changing the segment.
void CBatchMesh::updateSegmentContent(std::uint32_t segmentId, const CMeshBuffer* source, std::uint32_t attributeMask,
                                      bool flag, const boost::intrusive_ptr<video::CMaterial>& material,
                                      const video::CMaterialVertexAttributeMap* attributeMap,
                                      video::IVideoDriver* driver)
{
    (void)flag;
    if (!attributeMask)
        return;
    SSegment* segment = getSegment(segmentId);
    if (!segment || !source || !material || !material->getMaterialRenderer())
        return;
    // No range check is needed here: getSegment has already verified both the id and its batch
    // number.
    SBatch& batch = Batches[SegmentInfos[segmentId].Batch];
    if (!batch.MeshBuffer || !batch.Material || !batch.Material->getMaterialRenderer())
        return;
    const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
    const std::uint8_t technique = material->getTechnique();
    if (technique >= renderer.getTechniqueCount() || !renderer.getTechnique(technique).passCount)
        return;
    const video::IShader* shader = renderer.getPass(technique, 0).shader.get();
    if (!shader)
        return;
    // The baker is created on first use and then found on the shader by later calls.
    if (!shader->getBatchBaker())
        shader->initBatchBaker(shader->getHashValue());
    const boost::intrusive_ptr<video::IBatchBaker> baker = shader->getBatchBaker();
    if (!baker)
        return;

    const video::CPrimitiveStream& primitives = source->getPrimitiveStream();
    const std::uint16_t first = static_cast<std::uint16_t>(primitives.getVertexStart());
    const std::uint16_t end = static_cast<std::uint16_t>(primitives.getVertexEnd());
    const std::uint8_t* sourceTable = nullptr;
    if (attributeMap && attributeMap->get(technique, 0))
        sourceTable = attributeMap->get(technique, 0)->getEntries();
    const std::uint8_t batchTechnique = batch.Material->getTechnique();
    const std::uint8_t* batchTable = nullptr;
    if (batch.MaterialVertexAttributeMap && batchTechnique < batch.Material->getMaterialRenderer()->getTechniqueCount() &&
        batch.MaterialVertexAttributeMap->get(batchTechnique, 0))
        batchTable = batch.MaterialVertexAttributeMap->get(batchTechnique, 0)->getEntries();
    // Baking reads through the source's table and writes through the batch's, so both are
    // required.
    if (!sourceTable || !batchTable)
        return;
    // Triangle lists are assumed: the destination is given as a primitive number, so IndexStart
    // 300 becomes primitive 100.
    baker->bake(source->getVertexStreams(), primitives, material.get(), technique, sourceTable,
                batch.MeshBuffer->getVertexStreams(), batch.MeshBuffer->getPrimitiveStream(), batch.Material,
                batchTable, driver, first, end, 0, primitives.getPrimitiveCount(), segment->VertexStart,
                segment->IndexStart / 3, attributeMask);
    // The starts stay put, so neighbouring segments are not disturbed. A source with vertices 20
    // to 60 and 10 triangles, baked into a segment at vertex 100 and index 300, ends at vertex 140
    // and index 330.
    segment->VertexEnd = static_cast<std::uint16_t>(segment->VertexStart + (end - first));
    segment->IndexEnd = segment->IndexStart + 3 * primitives.getPrimitiveCount();
}

// ---- Sorting ---------------------------------------------------------------------------------

std::uint32_t CBatchMesh::sortBatches(video::IVideoDriver* driver, std::vector<std::uint32_t>& order)
{
    (void)driver;
    const std::uint32_t n = static_cast<std::uint32_t>(Batches.size());
    order.resize(n);
    for (std::uint32_t k = 0; k < n; ++k)
        order[k] = k;
    // Batches before j are known to be solid and those from i on blended; the ones between are
    // untested. For blended, solid, solid the first swap exchanges positions 0 and 2, giving an
    // order of 2, 1, 0 and a result of 2. Former order is not preserved.
    std::uint32_t i = n, j = 0;
    while (j < i)
    {
        if (isBlended(Batches[j].Material.get()))
        {
            --i;
            // Only the batch entries move; their slots stay where they are. SegmentInfos still
            // names the old batch positions until sort rewrites it, so a direct caller has to
            // translate them through `order`.
            std::swap(Batches[j], Batches[i]);
            // j does not advance, because the batch just swapped in has not been tested.
            std::swap(order[j], order[i]);
        }
        else
            ++j;
    }
    return i;
}

std::uint32_t CBatchMesh::sort(video::IVideoDriver* driver)
{
    // Counted afresh below, so sort can be called repeatedly.
    DynamicBatchCount = 0;
    StaticBoundingBoxDirty = true;
    std::vector<std::uint32_t> order;
    const std::uint32_t solid = sortBatches(driver, order);

    std::vector<std::uint8_t> slotScratch(SegmentStride);
    std::uint32_t staticTotal = 0;
    for (std::uint32_t b = 0; b < Batches.size(); ++b)
    {
        SBatch& batch = Batches[b];
        const std::uint32_t n = batch.getSegmentCount();
        std::uint32_t statics = 0;
        for (std::uint32_t k = 0; k < n; ++k)
            if (!getSlot(batch.FirstSegment + k)->SourceBuffer)
                ++statics;
        batch.StaticSegmentCount = statics;
        staticTotal += statics;

        // A batch with only one kind of segment is already in order and keeps its data as it is.
        if (statics && statics < n)
        {
            // Static slots first, dynamic ones last, each group in its former order.
            std::vector<std::uint8_t> reordered(std::size_t(n) * SegmentStride);
            std::uint32_t place = 0;
            // The first pass collects static slots, the second dynamic ones: static A, dynamic B,
            // static C become A, C, B.
            for (int pass = 0; pass < 2; ++pass)
                for (std::uint32_t k = 0; k < n; ++k)
                {
                    const SSegment* s = getSlot(batch.FirstSegment + k);
                    if ((s->SourceBuffer != nullptr) == (pass == 1))
                        std::memcpy(reordered.data() + std::size_t(place++) * SegmentStride, s, SegmentStride);
                }
            // Whole slots move, extra data included. Overwriting the old bytes leaves one record
            // per owned box, so ownership passes along without a copy.
            std::memcpy(getSlot(batch.FirstSegment), reordered.data(), reordered.size());

            // Repack the data by the segments' current sizes, static data first.
            CMeshBuffer* buffer = batch.MeshBuffer.get();
            const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : nullptr;
            const video::SVertexStream* first = streams && streams->getStreamCount() ? streams->begin() : nullptr;
            const boost::intrusive_ptr<video::IBuffer> vertexBuffer = first ? first->Buffer : nullptr;
            const boost::intrusive_ptr<video::IBuffer> indexBuffer =
                buffer ? buffer->getPrimitiveStream().getIndexBuffer() : nullptr;
            const std::uint32_t stride = first ? first->Stride : 0;
            const std::uint32_t indexOffset = buffer ? buffer->getPrimitiveStream().getOffset() : 0;
            // The needs are the highest ends in use and tell whether the present ranges lie inside
            // the buffers; the totals are the packed sizes. 64 bits keep the products below from
            // overflowing.
            std::uint64_t vertexNeed = 0, indexNeed = 0, vertexTotal = 0, indexTotal = 0;
            for (std::uint32_t k = 0; k < n; ++k)
            {
                const SSegment* s = getSlot(batch.FirstSegment + k);
                vertexNeed = std::max<std::uint64_t>(vertexNeed, s->VertexEnd);
                indexNeed = std::max<std::uint64_t>(indexNeed, s->IndexEnd);
                vertexTotal += s->VertexEnd > s->VertexStart ? s->VertexEnd - s->VertexStart : 0;
                indexTotal += s->IndexEnd > s->IndexStart ? s->IndexEnd - s->IndexStart : 0;
            }
            // The index offset is in bytes and each index takes two. With 150 vertices of 32 bytes
            // the vertex buffer needs 4800 bytes; with offset 600 and 360 indices the index buffer
            // needs 1320. The vertex total is capped so that the new positions fit the records'
            // 16-bit fields.
            const bool fits = vertexBuffer && indexBuffer && stride &&
                              vertexNeed * stride <= vertexBuffer->getSize() &&
                              indexOffset + indexNeed * 2 <= indexBuffer->getSize() && vertexTotal <= 0xFFFF;
            std::uint8_t* vertices = fits ? static_cast<std::uint8_t*>(vertexBuffer->map(video::EBMA_READ_WRITE_CPU)) : nullptr;
            // Mapped only once the vertex buffer is, so a failure here leaves just that one to
            // unmap.
            std::uint8_t* indexBytes =
                vertices ? static_cast<std::uint8_t*>(indexBuffer->map(video::EBMA_READ_WRITE_CPU)) : nullptr;
            // The slots are already reordered at this point, but each record still names its own
            // data, which has not moved.
            if (!indexBytes)
            {
                if (vertices)
                    vertexBuffer->unmap();
                os::Printer::log("Batch left unpacked: its buffers do not hold its segments", ELL_ERROR);
            }
            else
            {
                std::uint16_t* indices = reinterpret_cast<std::uint16_t*>(indexBytes + indexOffset);
                // Packing goes through separate arrays because a segment's new place may cover
                // data of another that has not been read yet.
                std::vector<std::uint8_t> newVertices(static_cast<std::size_t>(vertexTotal) * stride);
                std::vector<std::uint16_t> newIndices(static_cast<std::size_t>(indexTotal));
                std::uint32_t v = 0, i = 0;
                for (std::uint32_t k = 0; k < n; ++k)
                {
                    SSegment* s = getSlot(batch.FirstSegment + k);
                    const std::uint32_t vc = s->VertexEnd > s->VertexStart ? s->VertexEnd - s->VertexStart : 0;
                    const std::uint32_t ic = s->IndexEnd > s->IndexStart ? s->IndexEnd - s->IndexStart : 0;
                    std::memcpy(newVertices.data() + std::size_t(v) * stride, vertices + std::size_t(s->VertexStart) * stride,
                                std::size_t(vc) * stride);
                    // Indices count from the start of the batch's buffer, so they move with their
                    // vertices. The 16-bit wrap handles moves towards zero: from vertex 100 to 40
                    // the delta is 65476, and index 105 becomes 65581 - 65536 = 45.
                    const std::uint16_t delta = static_cast<std::uint16_t>(v - s->VertexStart);
                    for (std::uint32_t q = 0; q < ic; ++q)
                        newIndices[i + q] = static_cast<std::uint16_t>(indices[s->IndexStart + q] + delta);
                    const std::uint16_t vertexShift = static_cast<std::uint16_t>(v - s->VertexStart);
                    s->VertexStart = static_cast<std::uint16_t>(s->VertexStart + vertexShift);
                    s->VertexEnd = static_cast<std::uint16_t>(s->VertexEnd + vertexShift);
                    s->VertexReserveEnd = static_cast<std::uint16_t>(s->VertexReserveEnd + vertexShift);
                    // Wraps in the same way in 32 bits when the segment moves to a lower index.
                    const std::uint32_t indexShift = i - s->IndexStart;
                    s->IndexStart += indexShift;
                    s->IndexEnd += indexShift;
                    s->IndexReserveEnd += indexShift;
                    v += vc;
                    i += ic;
                }
                // As long as segment ranges do not overlap, the packed sizes cannot exceed the
                // needs checked in `fits`, so both copies stay within the buffers.
                std::memcpy(vertices, newVertices.data(), newVertices.size());
                std::memcpy(indices, newIndices.data(), newIndices.size() * 2);
                indexBuffer->unmap();
                vertexBuffer->unmap();
            }
        }
        // An empty batch counts as dynamic too; 0 < 0 alone would miss it.
        if (statics < n || n == 0)
        {
            ++DynamicBatchCount;
            if (batch.MeshBuffer)
                batch.MeshBuffer->setDynamicContent(CMeshBuffer::EDC_DYNAMIC);
        }
        for (std::uint32_t k = 0; k < n; ++k)
        {
            SSegment* s = getSlot(batch.FirstSegment + k);
            // Ids are fixed at creation, so the table is rewritten through them with the new batch
            // position and slot index.
            if (s->Id < SegmentInfos.size())
                SegmentInfos[s->Id] = {b, k};
            if (s->SourceBuffer)
                if (video::CDriverBinding* binding = s->SourceBuffer->getDriverBinding())
                {
                    // Lets a dynamic source find its segment again; clear undoes this.
                    binding->BatchMesh = this;
                    binding->BatchSegmentId = s->Id;
                }
        }
    }

    // Sized in full before pointers into it are handed out, since growth would move the boxes.
    // Pointers left from an earlier sort are not owned and are simply replaced below. The boxes
    // hold default values until initStaticSegmentBoundingBoxes fills them.
    StaticSegmentBoxes.assign(staticTotal, core::aabbox3d<float>());
    std::uint32_t next = 0;
    const std::uint32_t slots = static_cast<std::uint32_t>(Segments.size() / SegmentStride);
    for (std::uint32_t k = 0; k < slots; ++k)
    {
        SSegment* s = getSlot(k);
        if (s->SourceBuffer || next >= staticTotal)
            continue;
        // An owned box must be freed before the pointer is replaced; this also clears the
        // ownership flag, so the array element is never deleted.
        s->releaseBoundingBox();
        s->BoundingBox = &StaticSegmentBoxes[next++];
    }
    return solid;
}

// ---- Boxes -----------------------------------------------------------------------------------

core::aabbox3d<float> CBatchMesh::computeVertexBox(const SBatch& batch, std::uint32_t first, std::uint32_t end) const
{
    core::aabbox3d<float> box;
    if (batch.MeshBuffer && batch.MeshBuffer->getVertexStreams())
        batch.MeshBuffer->getVertexStreams()->computeBoundingBox(first, end, box);
    return box;
}

void CBatchMesh::initStaticSegmentBoundingBoxes()
{
    // Depends on StaticSegmentCount and on static slots coming first, both of which sort
    // establishes.
    for (const SBatch& batch : Batches)
        for (std::uint32_t k = 0; k < batch.StaticSegmentCount && k < batch.getSegmentCount(); ++k)
        {
            SSegment* s = getSlot(batch.FirstSegment + k);
            const core::aabbox3d<float> box = computeVertexBox(batch, s->VertexStart, s->VertexEnd);
            if (s->BoundingBox)
                *s->BoundingBox = box;
            else
            {
                s->BoundingBox = new core::aabbox3d<float>(box);
                s->OwnsBoundingBox = 1;
            }
        }
}

// The static part is recomputed from vertices only when dirty; the dynamic part is merged from the
// segments' own boxes on each call.
void CBatchMesh::updateBoundingBox() const
{
    if (StaticBoundingBoxDirty)
    {
        // The first box replaces the default one instead of merging with it, because the default
        // box's own extent would otherwise enter the result.
        bool any = false;
        core::aabbox3d<float> box;
        for (const SBatch& batch : Batches)
            for (std::uint32_t k = 0; k < batch.StaticSegmentCount && k < batch.getSegmentCount(); ++k)
            {
                const SSegment* s = getSlot(batch.FirstSegment + k);
                const core::aabbox3d<float> part = computeVertexBox(batch, s->VertexStart, s->VertexEnd);
                if (any)
                    box.addInternalBox(part);
                else
                    box = part;
                any = true;
            }
        StaticBoundingBox = any ? box : core::aabbox3d<float>();
        BoundingBox = StaticBoundingBox;
        StaticBoundingBoxDirty = false;
        BoundingBoxTick = os::Timer::TickCount;
    }
    if (DynamicBatchCount)
    {
        bool any = DynamicBatchCount < Batches.size();
        // Starting again from the static box lets the bounds shrink when a dynamic segment moves
        // back; merging into the previous result could only enlarge them.
        if (any)
            BoundingBox = StaticBoundingBox;
        for (const SBatch& batch : Batches)
            for (std::uint32_t k = batch.StaticSegmentCount; k < batch.getSegmentCount(); ++k)
            {
                const SSegment* s = getSlot(batch.FirstSegment + k);
                if (!s->BoundingBox)
                    continue;
                if (any)
                    BoundingBox.addInternalBox(*s->BoundingBox);
                else
                    BoundingBox = *s->BoundingBox;
                any = true;
            }
        BoundingBoxTick = os::Timer::TickCount;
    }
}

const core::aabbox3d<float>& CBatchMesh::getBoundingBox() const
{
    // Dynamic boxes change without notice to the mesh, hence the comparison with the tick. A
    // change made after the refresh shows up in the next tick.
    if (StaticBoundingBoxDirty || (DynamicBatchCount && BoundingBoxTick != os::Timer::TickCount))
        updateBoundingBox();
    return BoundingBox;
}

// The given box lasts until the next refresh: with a dirty static box that is the next query, with
// dynamic batches the first query in a later tick.
void CBatchMesh::setBoundingBox(const core::aabbox3d<float>& box)
{
    BoundingBox = box;
    BoundingBoxTick = os::Timer::TickCount;
}

// ---- Upkeep ----------------------------------------------------------------------------------

void CBatchMesh::strip()
{
    Batches.shrink_to_fit();
    SegmentInfos.shrink_to_fit();
    // May reallocate, so pointers to slots must be fetched again afterwards.
    Segments.shrink_to_fit();
}

void CBatchMesh::clear()
{
    // Bindings are reset first, while the slots still name their sources. SourceBuffer is a raw
    // pointer, so each source still set must be alive here.
    const std::uint32_t slots = static_cast<std::uint32_t>(Segments.size() / SegmentStride);
    for (std::uint32_t k = 0; k < slots; ++k)
    {
        const SSegment* s = getSlot(k);
        // A source may since have been bound to another mesh; such a binding is left as it is.
        if (s->SourceBuffer)
            if (video::CDriverBinding* binding = s->SourceBuffer->getDriverBinding())
                if (binding->BatchMesh == this)
                {
                    binding->BatchMesh = nullptr;
                    // No segment has this id, so getSegment answers null for it.
                    binding->BatchSegmentId = 0xFFFFFFFFu;
                }
    }
    Batches.clear();
    releaseSegments();
    SegmentInfos.clear();
}

// Relies on the static counts set by sort. Where quantising yields no buffer, the batch keeps its
// present one.
void CBatchMesh::quantizeComponents(bool flagA, bool flagB, video::IVideoDriver* driver)
{
    for (SBatch& batch : Batches)
        if (batch.MeshBuffer && batch.StaticSegmentCount == batch.getSegmentCount())
            if (boost::intrusive_ptr<CMeshBuffer> quantized = core::createQuantizedBuffer(batch.MeshBuffer, flagA, flagB, driver))
                batch.MeshBuffer = quantized;
}

// Returns a number of passes, not bytes, cut to 16 bits.
std::uint16_t getNbVertexAttributeMapsDataSize(const video::CMaterialVertexAttributeMap* map)
{
    if (!map || !map->getMaterialRenderer())
        return 0;
    return static_cast<std::uint16_t>(map->getMaterialRenderer()->getTotalPassCount());
}

} // namespace scene
} // namespace korin

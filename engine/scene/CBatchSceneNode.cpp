/*
 * Draws a batch mesh by culling its segments and copying the indices of those that pass into one
 * index stream per batch. setup() or postCompile() must first size the per-batch records, with
 * solid batches ahead of transparent ones. onRegisterSceneNode() fills the shared VisibleList and
 * queues draws whose batch and segment are packed into the renderData pointer, which render()
 * unpacks. Solid batches draw straight from the list, their indices optionally cached between
 * frames. Transparent segments are queued singly and gathered again at draw time into runs of one
 * batch.
 */
#include "engine/scene/CBatchSceneNode.h"

#include <algorithm>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

// Used where a mesh or a segment has no box. getBoundingBox() returns a reference, so this has to
// outlive the call.
const core::aabbox3d<float> DefaultBox;

// The literal of a segment culling mode is the one whose index is the mode's value; a value with
// no literal there (8) is written as none and reads back as -1.
const char* const SegmentCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere", "frustum_box_3", nullptr};

// True when the plane keeps the box: the corner nearest to its inside is not in front of it.
bool planeKeeps(const core::plane3d<float>& plane, const core::aabbox3d<float>& box)
{
    // Picks the corner lowest along the normal, which points out of the frustum. For normal
    // (1,0,0) and D = -10, a box from x = 8 to 12 gives 8 - 10 = -2 and is kept; one from 11 to 14
    // gives 1 and is dropped.
    const core::vector3d<float> p(plane.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X,
                                  plane.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y,
                                  plane.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z);
    return plane.Normal.dotProduct(p) + plane.D <= 0;
}

std::uintptr_t dataOf(void* renderData) { return reinterpret_cast<std::uintptr_t>(renderData); }
void* renderDataOf(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

} // namespace

// Starts with an empty mesh of its own. The other constructors take the mesh they are given, which
// may be null, and leave the node's culling mode alone.
CBatchSceneNode::CBatchSceneNode(std::int32_t id) : IMeshSceneNode(id), Mesh(new CBatchMesh())
{
    setAutomaticCulling(EAC_FRUSTUM_BOX);
}

CBatchSceneNode::CBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<CBatchMesh>& mesh)
    : IMeshSceneNode(id), Mesh(mesh)
{
}

CBatchSceneNode::CBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<CBatchMesh>& mesh,
                                 CSceneManager* sceneManager)
    : IMeshSceneNode(id), Mesh(mesh)
{
    setSceneManager(sceneManager);
}

CBatchSceneNode::CBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<CBatchMesh>& mesh,
                                 bool registerSolidBatchesOnce)
    : IMeshSceneNode(id), Mesh(mesh), RegisterSolidBatchesOnce(registerSolidBatchesOnce)
{
}

CBatchSceneNode::~CBatchSceneNode() { setVisibleIndexCache(false); }

const core::aabbox3d<float>& CBatchSceneNode::getBoundingBox() const
{
    return Mesh ? Mesh->getBoundingBox() : DefaultBox;
}

boost::intrusive_ptr<video::CMaterial> CBatchSceneNode::getMaterial(std::uint32_t index) const
{
    return Mesh ? Mesh->getMaterial(index) : nullptr;
}

// ---- Setup -----------------------------------------------------------------------------------

void CBatchSceneNode::setup(bool skipPostCompile, video::IVideoDriver* driver)
{
    if (!Mesh)
        return;
    // Sorting comes first, since it settles the batch order by which all later records are
    // indexed. It returns the number of solid batches, which is also the index of the first
    // transparent one.
    SolidBatchCount = CurrentTransparentBatch = Mesh->sort(driver);
    Mesh->updateBoundingBox();
    Mesh->initStaticSegmentBoundingBoxes();
    Mesh->init();
    if (!skipPostCompile)
        postCompile();
}

// Has to run again whenever the mesh's batches or segment counts change. On a new node where it
// has not run there are no records, so nothing is listed or drawn.
void CBatchSceneNode::postCompile()
{
    const std::uint32_t n = Mesh ? Mesh->getBatchCount() : 0;
    // Reached when the node has not sorted the mesh itself. The first transparent batch is taken
    // as the border, so the mesh must already have its solid batches in front; with no transparent
    // batch the border is n.
    if (SolidBatchCount == Undetermined)
    {
        SolidBatchCount = n;
        for (std::uint32_t b = 0; b < n; ++b)
            if (isMaterialTransparent(Mesh->getBatch(b).Material.get()))
            {
                SolidBatchCount = b;
                break;
            }
        CurrentTransparentBatch = SolidBatchCount;
    }
    VisibleRecords.assign(n, SVisibleSegments());
    std::uint32_t start = 0;
    for (std::uint32_t b = 0; b < n; ++b)
    {
        // Each batch owns a stretch of VisibleList as long as its segment count: counts of 3, 5
        // and 2 give starts 0, 3 and 8 in a list of 10.
        VisibleRecords[b].ListStart = start;
        start += Mesh->getBatch(b).getSegmentCount();
    }
    VisibleList.assign(start, nullptr);
    MaxSolidIndexCount = MaxTransparentIndexCount = 0;
    for (std::uint32_t b = 0; b < n; ++b)
    {
        const CMeshBuffer* buffer = Mesh->getBatch(b).MeshBuffer.get();
        const std::uint32_t count = buffer ? buffer->getPrimitiveStream().getIndexCount() : 0;
        // The largest batch of each group sets the size of the scratch indices, which one batch at
        // a time uses.
        std::uint32_t& maximum = b < SolidBatchCount ? MaxSolidIndexCount : MaxTransparentIndexCount;
        maximum = std::max(maximum, count);
    }
    // The records were just replaced and their dirty flags with them, so the cache has to be laid
    // out and marked anew.
    invalidateVisibleIndexCache(Undetermined);
}

// ---- Visible lists ---------------------------------------------------------------------------

std::uint32_t CBatchSceneNode::clearVisibleSegments()
{
    // Just the counts go back to zero. Tick, LastCount and Dirty have to survive, because the next
    // listing is compared with them to find out whether the visible set has changed.
    for (SVisibleSegments& r : VisibleRecords)
        r.Count = 0;
    return static_cast<std::uint32_t>(VisibleRecords.size());
}

bool CBatchSceneNode::addVisibleSegment(CBatchMesh::SSegment* segment)
{
    // A segment is listed at most once per tick, however often it is offered.
    const std::uint32_t tick = os::Timer::TickCount;
    if (!segment || segment->LastVisibleTick == tick || !isSegmentVisible(segment))
        return false;
    const std::uint32_t b = batchOf(segment);
    if (b >= VisibleRecords.size())
        return false;
    SVisibleSegments& r = VisibleRecords[b];
    // A batch never lists more segments than it has.
    if (r.Count >= Mesh->getBatch(b).getSegmentCount())
        return false;
    // A segment last listed at another tick than its batch was not in the previous set: with the
    // batch at tick 10 and the segment at 8, it has newly appeared. Segments that vanish show up
    // later as a changed count. The comparison must come before LastVisibleTick is overwritten.
    if (r.Tick != segment->LastVisibleTick)
        r.Dirty |= DirtyVisibleSet;
    segment->LastVisibleTick = tick;
    VisibleList[r.ListStart + r.Count++] = segment;
    return true;
}

// Tests three planes in place of all of them, so a box above or below the view may still be
// listed. That costs some drawing but loses no visible segment.
void CBatchSceneNode::addVisibleSegments(std::uint32_t batch, const SViewFrustum& frustum)
{
    const CBatchMesh::SBatch& b = Mesh->getBatch(batch);
    for (std::uint32_t k = b.FirstSegment; k < b.EndSegment; ++k)
    {
        CBatchMesh::SSegment* s = Mesh->getSlot(k);
        const core::aabbox3d<float>& box = s->BoundingBox ? *s->BoundingBox : DefaultBox;
        if (planeKeeps(frustum.planes[SViewFrustum::VF_LEFT_PLANE], box) &&
            planeKeeps(frustum.planes[SViewFrustum::VF_RIGHT_PLANE], box) &&
            planeKeeps(frustum.planes[SViewFrustum::VF_FAR_PLANE], box))
            addVisibleSegment(s);
    }
}

// Closes the listing of the batches from first up to but not including end and returns how many
// segments they list. It must follow the listing, since addVisibleSegment() compares with the
// previous Tick.
std::uint32_t CBatchSceneNode::updateInfo(std::uint32_t first, std::uint32_t end)
{
    std::uint32_t total = 0;
    end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(VisibleRecords.size()));
    for (std::uint32_t b = first; b < end; ++b)
    {
        SVisibleSegments& r = VisibleRecords[b];
        if (!r.Count)
            continue;
        r.Tick = os::Timer::TickCount;
        if (r.LastCount != r.Count)
            r.Dirty |= DirtyVisibleSet;
        total += r.Count;
    }
    return total;
}

bool CBatchSceneNode::onRegisterSceneNode()
{
    if (!isVisible() || !Mesh)
        return true;
    preRegisterSceneNode();
    // Cleared before the culling test, so that a culled node keeps no segments from an earlier
    // frame.
    const std::uint32_t n = clearVisibleSegments();
    if (SceneManager && SceneManager->isCulled(this))
        return true;

    E_CULLING_TYPE mode = EAC_OFF;
    const SViewFrustum* frustum = nullptr;
    const bool switchOn = SceneManager && SceneManager->isSegmentCullingEnabled();
    if (switchOn)
    {
        // Off while the lists are built and on again afterwards. A return added between the two
        // calls would leave it off for the nodes that follow.
        SceneManager->setSegmentCullingEnabled(false);
        ICameraSceneNode* camera = SceneManager->getActiveCamera();
        frustum = camera ? camera->getViewFrustum() : nullptr;
        // The mode is set only with a frustum at hand, so the tests below may use the pointer
        // unchecked. Without a camera or frustum it stays EAC_OFF, and each segment goes on to
        // addVisibleSegment().
        if (frustum)
            mode = SegmentCulling;
    }

    for (std::uint32_t b = 0; b < n; ++b)
    {
        const CBatchMesh::SBatch& batch = Mesh->getBatch(b);
        if (mode == EAC_FRUSTUM_BOX_3)
        {
            addVisibleSegments(b, *frustum);
            continue;
        }
        for (std::uint32_t k = batch.FirstSegment; k < batch.EndSegment; ++k)
        {
            CBatchMesh::SSegment* s = Mesh->getSlot(k);
            const core::aabbox3d<float>& box = s->BoundingBox ? *s->BoundingBox : DefaultBox;
            bool keep = true;
            if (mode == EAC_BOX)
                keep = frustum->getBoundingBox().MinEdge.X <= box.MaxEdge.X &&
                       frustum->getBoundingBox().MinEdge.Y <= box.MaxEdge.Y &&
                       frustum->getBoundingBox().MinEdge.Z <= box.MaxEdge.Z &&
                       box.MinEdge.X <= frustum->getBoundingBox().MaxEdge.X &&
                       box.MinEdge.Y <= frustum->getBoundingBox().MaxEdge.Y &&
                       box.MinEdge.Z <= frustum->getBoundingBox().MaxEdge.Z;
            else if (mode == EAC_FRUSTUM_BOX)
                for (int p = 0; p < SViewFrustum::VF_PLANE_COUNT && keep; ++p)
                    keep = planeKeeps(frustum->planes[p], box);
            // Without the index cache every segment is listed too: the draw copies its
            // indices from the list.
            if (keep)
                addVisibleSegment(s);
        }
    }
    if (switchOn)
        SceneManager->setSegmentCullingEnabled(true);

    const std::uint32_t solid = std::min<std::uint32_t>(SolidBatchCount, n);
    if (RegisterSolidBatchesOnce)
    {
        // One call stands for all solid batches: renderData 0 and no material. updateInfo() is
        // placed first in the condition because its record updates are needed even without a scene
        // manager.
        if (updateInfo(0, solid) != 0 && SceneManager)
            SceneManager->registerNodeForRendering(this, nullptr, renderDataOf(0), ESNRP_AUTOMATIC, nullptr,
                                                   CSceneManager::NodeRenderingLayer);
    }
    else
        registerSolidBatches();
    registerTransparentBatches();
    return true;
}

void CBatchSceneNode::registerSolidBatches()
{
    const std::uint32_t solid = std::min<std::uint32_t>(SolidBatchCount, static_cast<std::uint32_t>(VisibleRecords.size()));
    // One pass: a level's batch has hundreds of solid batches of which a frame lists a few,
    // and registering never touches the records.
    const std::uint32_t tick = os::Timer::TickCount;
    SVisibleSegments* records = VisibleRecords.data();
    for (std::uint32_t b = 0; b < solid; ++b)
    {
        SVisibleSegments& r = records[b];
        // The batch number is shifted by one because 0 already means all solid batches: batch 4 is
        // passed as 5. Such values have to stay at or below 0xFFFF, where render() expects solid
        // batches.
        if (r.Count && SceneManager)
            SceneManager->registerNodeForRendering(this, Mesh->getBatch(b).Material, renderDataOf(b + 1), ESNRP_SOLID,
                                                   nullptr, CSceneManager::NodeRenderingLayer);
        r.Tick = tick;
        // LastCount dates from the last draw, so a difference means that segments came or went
        // since. The flag is only ever added here and stays set until the indices are rewritten.
        r.Dirty |= r.LastCount != r.Count ? DirtyVisibleSet : 0;
    }
}

void CBatchSceneNode::registerTransparentBatches()
{
    const std::uint32_t n = static_cast<std::uint32_t>(VisibleRecords.size());
    for (std::uint32_t b = std::min(SolidBatchCount, n); b < n; ++b)
    {
        SVisibleSegments& r = VisibleRecords[b];
        const CBatchMesh::SBatch& batch = Mesh->getBatch(b);
        // Each segment is queued alone with its own centre and layer, so the scene manager can
        // place it among the transparent parts of other nodes.
        for (std::uint32_t i = 0; i < r.Count && SceneManager; ++i)
        {
            CBatchMesh::SSegment* s = VisibleList[r.ListStart + i];
            core::aabbox3d<float> box;
            if (s->BoundingBox)
                box = *s->BoundingBox;
            else if (batch.MeshBuffer && batch.MeshBuffer->getVertexStreams())
                batch.MeshBuffer->getVertexStreams()->computeBoundingBox(s->VertexStart, s->VertexEnd, box);
            const core::vector3d<float> centre = box.getCenter();
            // The position within the batch is looked up by id, because render() finds the slot
            // again as FirstSegment plus this index.
            const std::uint32_t indexInBatch = (*s->SegmentInfos)[s->Id].IndexInBatch;
            // Batch in the low 16 bits, index plus one above them: batch 3, index 5 gives 0x60003.
            // The plus one keeps index 0 above 0xFFFF, apart from the solid values. Batch numbers
            // therefore have to fit in 16 bits.
            SceneManager->registerNodeForRendering(this, batch.Material,
                                                   renderDataOf(b | (std::uintptr_t(indexInBatch + 1) << 16)),
                                                   ESNRP_TRANSPARENT, &centre, s->RenderingLayer);
        }
        // The queue now holds all that is needed, so the batch's stretch of the list is emptied
        // for renderTransparentSegment() to refill in drawing order.
        r.Count = 0;
        r.Tick = os::Timer::TickCount;
    }
}

// ---- Drawing ---------------------------------------------------------------------------------

void CBatchSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !Mesh)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    // The option is switched off for this node's own draws and restored at the end if it was on,
    // so the branches below must not return early.
    const bool batching = (driver->getOptions() & video::EVDO_BATCHING) != 0;
    if (batching)
        driver->setOption(video::EVDO_BATCHING, false);

    const std::uintptr_t value = dataOf(renderData);
    const std::uint32_t n = Mesh->getBatchCount();
    if (value == 0)
    {
        for (std::uint32_t b = 0; b < std::min(SolidBatchCount, n); ++b)
            renderSolidBatch(driver, b);
    }
    else if (value <= 0xFFFF)
    {
        if (value - 1 < n)
            renderSolidBatch(driver, static_cast<std::uint32_t>(value - 1));
    }
    else
    {
        // Undoes the packing: 0x60003 gives batch 3 and 6 - 1 = index 5. Both are checked against
        // the mesh, which may have changed since the node was queued.
        const std::uint32_t b = static_cast<std::uint32_t>(value & 0xFFFF);
        const std::uint32_t index = static_cast<std::uint32_t>((value >> 16) - 1);
        if (b < n && index < Mesh->getBatch(b).getSegmentCount())
            renderTransparentSegment(driver, Mesh->getSlot(Mesh->getBatch(b).FirstSegment + index));
    }

    if (batching)
        driver->setOption(video::EVDO_BATCHING, true);
}

void CBatchSceneNode::drawBatch(video::IVideoDriver* driver, std::uint32_t batch,
                                const boost::intrusive_ptr<video::IBuffer>& indices, std::uint32_t count)
{
    const CBatchMesh::SBatch& b = Mesh->getBatch(batch);
    if (!b.MeshBuffer || !count)
        return;
    const video::CPrimitiveStream& source = b.MeshBuffer->getPrimitiveStream();
    // The copied indices keep their values, so the source's vertex range and primitive type still
    // hold; only the index range becomes 0 to count.
    const video::CPrimitiveStream primitives(indices, source.getIndexType(), 0, count, source.getVertexStart(),
                                             source.getVertexEnd(), source.getPrimitiveType());
    const std::uint8_t technique = b.Material ? b.Material->getTechnique() : 0xFF;
    // The map of the technique's first pass is used. Without a material, a technique or maps, the
    // driver gets a null pointer.
    const boost::intrusive_ptr<video::CVertexAttributeMap>* map =
        b.Material && b.MaterialVertexAttributeMap && technique != 0xFF ? &b.MaterialVertexAttributeMap->get(technique, 0)
                                                                       : nullptr;
    driver->setMaterial(b.Material, technique, map);
    driver->draw(b.MeshBuffer->getVertexStreams(), primitives, nullptr, nullptr);
}

void CBatchSceneNode::renderSolidBatch(video::IVideoDriver* driver, std::uint32_t batch)
{
    if (batch >= VisibleRecords.size())
        return;
    SVisibleSegments& r = VisibleRecords[batch];
    if (!r.Count)
    {
        // The next listing is then compared with zero, so segments that come back count as a
        // change.
        r.LastCount = 0;
        return;
    }
    const CBatchMesh::SBatch& b = Mesh->getBatch(batch);
    if (!b.MeshBuffer)
        return;
    std::uint32_t count = 0;
    boost::intrusive_ptr<video::IBuffer> indices;
    // With the cache each solid batch has its own stretch of indices, rewritten when its visible
    // set changes. Without it one scratch array is refilled for every batch drawn.
    if (HasVisibleIndexCache && batch < IndexCache.size())
    {
        SIndexCacheEntry& entry = IndexCache[batch];
        // Every entry is marked dirty while the data is missing, so each is filled before use.
        // The entries lie end to end: the last one's end is the size of them all.
        if (IndexCacheData.empty())
            IndexCacheData.assign(
                std::max<std::size_t>(std::size_t(IndexCache.back().Offset) + IndexCache.back().Capacity, 1), 0);
        // Each index takes 2 bytes. An unchanged batch is drawn from indices written at an earlier
        // draw, which works only while the buffer uses this stretch of memory as its storage.
        indices = driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, entry.Capacity * 2,
                                       IndexCacheData.data() + entry.Offset, false);
        if (indices && (r.Dirty & DirtyVisibleSet))
            entry.IndexCount = updateIndices(batch, indices.get(), b.MeshBuffer->getPrimitiveStream().getIndexBuffer().get());
        count = entry.IndexCount;
    }
    else
    {
        ScratchIndices.resize(std::max<std::size_t>(MaxSolidIndexCount, 1));
        indices = driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, MaxSolidIndexCount * 2,
                                       ScratchIndices.data(), false);
        if (indices)
            count = updateIndices(batch, indices.get(), b.MeshBuffer->getPrimitiveStream().getIndexBuffer().get());
    }
    if (indices)
        drawBatch(driver, batch, indices, count);
    // Recorded at the draw and not at registration, so a change stays noticeable until the batch
    // is really drawn.
    r.LastCount = r.Count;
}

// Joins the index ranges of the batch's listed segments in list order and returns the number of
// indices written. Indices are handled as 16-bit values, and a missing buffer gives 0.
std::uint32_t CBatchSceneNode::updateIndices(std::uint32_t batch, video::IBuffer* destination,
                                             const video::IBuffer* source)
{
    if (batch >= VisibleRecords.size() || !destination || !source)
        return 0;
    SVisibleSegments& r = VisibleRecords[batch];
    std::uint16_t* out = static_cast<std::uint16_t*>(destination->map(video::EBMA_WRITE_GPU));
    const std::uint16_t* in = static_cast<const std::uint16_t*>(source->map(video::EBRMA_READ_CPU));
    std::uint32_t written = 0;
    if (out && in)
    {
        const std::uint32_t room = destination->getSize() / 2;
        const std::uint32_t available = source->getSize() / 2;
        for (std::uint32_t i = 0; i < r.Count; ++i)
        {
            const CBatchMesh::SSegment* s = VisibleList[r.ListStart + i];
            // Ranges are clamped to the source and to the room left: a segment from 90 to 150 in a
            // source of 120 indices copies 30. Since count never exceeds room - written, that
            // difference cannot wrap.
            const std::uint32_t first = std::min(s->IndexStart, available);
            const std::uint32_t end = std::min(std::max(s->IndexEnd, first), available);
            const std::uint32_t count = std::min(end - first, room - written);
            std::memcpy(out + written, in + first, std::size_t(count) * 2);
            written += count;
        }
    }
    // Each buffer is unmapped on its own test, as one may have been mapped when the other failed.
    if (in)
        source->unmap();
    if (out)
        destination->unmap();
    r.Dirty &= ~DirtyVisibleSet;
    return written;
}

void CBatchSceneNode::renderTransparentSegment(video::IVideoDriver* driver, CBatchMesh::SSegment* segment)
{
    const std::uint32_t b = batchOf(segment);
    if (b >= VisibleRecords.size())
        return;
    SVisibleSegments& r = VisibleRecords[b];
    // An empty count means that a new run starts, so the previous batch is drawn first. At most
    // one transparent batch thus holds segments at a time, which keeps the queue's order: batches
    // 3, 3, 4, 3 become three draws, of two, one and one segments.
    if (!r.Count)
    {
        flushTransparentBatch(driver);
        CurrentTransparentBatch = b;
    }
    // Keeps the run inside the batch's stretch of VisibleList.
    if (r.Count < Mesh->getBatch(b).getSegmentCount())
    {
        if (r.Tick != segment->LastVisibleTick)
            r.Dirty |= DirtyVisibleSet;
        segment->LastVisibleTick = os::Timer::TickCount;
        VisibleList[r.ListStart + r.Count++] = segment;
    }
    // When another node is next, or none, the run has to be drawn now; waiting would put it behind
    // that node's drawing or lose it.
    if (!SceneManager || SceneManager->getNextRenderedNode() != this)
        flushTransparentBatch(driver);
}

void CBatchSceneNode::flushTransparentBatch(video::IVideoDriver* driver)
{
    // Nothing gathered means nothing to do, so callers may flush without checking first.
    if (CurrentTransparentBatch >= VisibleRecords.size() || !VisibleRecords[CurrentTransparentBatch].Count || !driver)
        return;
    const std::uint32_t b = CurrentTransparentBatch;
    const CBatchMesh::SBatch& batch = Mesh->getBatch(b);
    ScratchIndices.resize(std::max<std::size_t>(MaxTransparentIndexCount, 1));
    const std::uint32_t size = MaxTransparentIndexCount * 2;
    // The scratch array is shared with the solid batches, and resizing can move it. The buffer is
    // therefore given the current pointer at each flush.
    if (TransparentIndexBuffer)
        TransparentIndexBuffer->reset(size, ScratchIndices.data(), false);
    else
        TransparentIndexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, size, ScratchIndices.data(), false);
    if (TransparentIndexBuffer && batch.MeshBuffer)
    {
        const std::uint32_t count =
            updateIndices(b, TransparentIndexBuffer.get(), batch.MeshBuffer->getPrimitiveStream().getIndexBuffer().get());
        drawBatch(driver, b, TransparentIndexBuffer, count);
    }
    // Emptied even when nothing could be drawn, so that the batch's next segment starts a fresh
    // run.
    VisibleRecords[b].Count = 0;
}

// With a batch number, just that batch is marked for rewriting. Undetermined lays out the whole
// cache again, as is needed when the batches or their index counts have changed.
void CBatchSceneNode::invalidateVisibleIndexCache(std::uint32_t batch)
{
    if (!HasVisibleIndexCache)
        return;
    if (batch != Undetermined)
    {
        if (batch < VisibleRecords.size())
            VisibleRecords[batch].Dirty |= DirtyVisibleSet;
        return;
    }
    const std::uint32_t solid = std::min<std::uint32_t>(SolidBatchCount, static_cast<std::uint32_t>(VisibleRecords.size()));
    if (!solid)
        return;
    IndexCache.assign(solid, SIndexCacheEntry());
    std::size_t offset = 0;
    for (std::uint32_t b = 0; b < solid; ++b)
    {
        const CMeshBuffer* buffer = Mesh->getBatch(b).MeshBuffer.get();
        IndexCache[b].Capacity = buffer ? buffer->getPrimitiveStream().getIndexCount() : 0;
        // Offsets count indices, not bytes: capacities of 300, 120 and 60 give offsets 0, 300 and
        // 420 and a total of 480.
        IndexCache[b].Offset = static_cast<std::uint32_t>(offset);
        offset += IndexCache[b].Capacity;
        VisibleRecords[b].Dirty |= DirtyVisibleSet;
    }
    // The indices themselves wait for the first draw: a node that is never drawn (a compile's
    // throw-away node, an instance never seen) does not fill memory the size of its batches.
    IndexCacheData.clear();
}

void CBatchSceneNode::setVisibleIndexCache(bool on)
{
    if (on == HasVisibleIndexCache)
        return;
    // Set before the layout, since invalidateVisibleIndexCache() returns at once while the flag is
    // off. Before postCompile() there are no records to lay out; postCompile() then does it.
    HasVisibleIndexCache = on;
    if (on)
    {
        if (Mesh && Mesh->getBatchCount())
            invalidateVisibleIndexCache(Undetermined);
    }
    else
    {
        IndexCache.clear();
        IndexCacheData.clear();
    }
}

void CBatchSceneNode::renderBatchBBoxes(video::IVideoDriver* driver, std::uint32_t batch)
{
    if (!driver || batch >= VisibleRecords.size())
        return;
    if (video::CMaterialRendererManager* manager = driver->getMaterialRendererManager())
    {
        // The built-in renderer is created the first time it is needed and found again afterwards.
        std::uint16_t id = manager->getBuiltInRenderer(video::EMT_UNLIT_NON_TEXTURED);
        if (id == video::CMaterialRendererManager::NoRenderer)
            id = manager->createMaterialRenderer(video::EMT_UNLIT_NON_TEXTURED);
        const boost::intrusive_ptr<video::CMaterial> material = manager->getMaterialInstance(id, false);
        driver->setMaterial(material, material ? material->getTechnique() : 0xFF, nullptr);
    }
    // Shows the segments listed at the moment of the call. A transparent batch has none after
    // registration, except while one of its runs is being gathered.
    const SVisibleSegments& r = VisibleRecords[batch];
    for (std::uint32_t i = 0; i < r.Count; ++i)
        if (const CBatchMesh::SSegment* s = VisibleList[r.ListStart + i])
            if (s->BoundingBox)
                driver->draw3DBox(*s->BoundingBox, video::SColor(0xFF00FF00));
}

// ---- Attributes ------------------------------------------------------------------------------

void CBatchSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addEnum("SegmentAutomaticCulling", static_cast<int>(SegmentCulling), SegmentCullingNames);
    out->addBool("RegisterSolidBatchesOnce", RegisterSolidBatchesOnce, false);
    out->addBool("HasVisibleIndexCache", HasVisibleIndexCache, false);
    // This and the next two values are derived by postCompile() or the sort, so
    // deserializeAttributes() does not read them back.
    out->addInt("Max index count (solid)", static_cast<int>(MaxSolidIndexCount), true);
    out->addInt("Max index count (transparent)", static_cast<int>(MaxTransparentIndexCount), true);
    out->addInt("Solid batch count", static_cast<int>(SolidBatchCount), true);
}

void CBatchSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    // An unknown name comes back as -1, which no test in onRegisterSceneNode() matches, so
    // segments are then listed without culling.
    SegmentCulling = static_cast<E_CULLING_TYPE>(in->getEnum("SegmentAutomaticCulling", SegmentCullingNames));
    RegisterSolidBatchesOnce = in->getBool("RegisterSolidBatchesOnce");
    // Goes through the setter so that the cache is laid out or released along with the flag.
    setVisibleIndexCache(in->getBool("HasVisibleIndexCache"));
}

} // namespace scene
} // namespace korin

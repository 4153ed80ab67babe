#include "engine/scene/CBatchSceneNode.h"

#include "engine/core/os.h"
#include "engine/scene/CMeshBuffer.h"

namespace korin {
namespace scene {

CBatchSceneNode::CBatchSceneNode(const boost::intrusive_ptr<CBatchMesh>& mesh) : Mesh(mesh) { layOutSlots(); }

CBatchSceneNode::CBatchSceneNode(std::int32_t id) : ISceneNode(id), Mesh(new CBatchMesh(), false) { layOutSlots(); }

void CBatchSceneNode::setup(bool skipPostCompile, video::IVideoDriver* driver)
{
    layOutSlots();
    Box.reset(0.f, 0.f, 0.f);
    bool first = true;
    for (std::uint32_t b = 0; Mesh && b < Mesh->getBatchCount(); ++b)
    {
        const CMeshBuffer* buffer = Mesh->getBatchBuffer(b).Buffer.get();
        if (!buffer || !buffer->getVertexStreams())
            continue;
        core::aabbox3d<float> box(0, 0, 0, 0, 0, 0);
        buffer->getVertexStreams()->computeBoundingBox(buffer->getPrimitiveStream().getVertexStart(),
                                                       buffer->getPrimitiveStream().getVertexEnd(), box);
        if (first)
            Box = box;
        else
            Box.addInternalBox(box);
        first = false;
    }
    Flags |= EF_BOX_DIRTY;
    if (!skipPostCompile)
        postCompile(driver);
}

void CBatchSceneNode::layOutSlots()
{
    Batches.clear();
    BatchEnds.clear();
    VisibleSegments.clear();
    SegmentTicks.clear();
    if (!Mesh)
        return;
    const std::uint32_t segmentCount = Mesh->getSegmentCount();
    Batches.resize(Mesh->getBatchCount());
    BatchEnds.assign(Batches.size(), 0);
    for (std::uint32_t s = 0; s < segmentCount; ++s)
        ++BatchEnds[Mesh->getSegment(s)->Batch];
    std::uint32_t offset = 0;
    for (std::size_t b = 0; b < Batches.size(); ++b)
    {
        Batches[b].Offset = offset;
        offset += BatchEnds[b];
        BatchEnds[b] = offset;
    }
    VisibleSegments.assign(segmentCount, 0);
    SegmentTicks.assign(segmentCount, NoTick);
}

bool CBatchSceneNode::isSegmentVisible(std::uint32_t segment) const
{
    const CBatchMesh::SSegment* s = Mesh ? Mesh->getSegment(segment) : nullptr;
    return s && s->Visible;
}

bool CBatchSceneNode::addVisibleSegment(std::uint32_t segment)
{
    // Segments the mesh gained after the node laid its slots out have no slot.
    if (segment >= SegmentTicks.size())
        return false;
    const std::uint32_t tick = os::Timer::TickCount;
    if (SegmentTicks[segment] == tick || !isSegmentVisible(segment))
        return false;
    const std::uint32_t batch = Mesh->getSegment(segment)->Batch;
    if (batch >= Batches.size())
        return false;
    SBatchEntry& entry = Batches[batch];
    // The frame's lists are emptied by the draw; until then a batch never takes more segments
    // than it has slots.
    const std::uint64_t slot = std::uint64_t(entry.Offset) + entry.VisibleCount;
    if (slot >= BatchEnds[batch])
        return false;
    if (entry.Tick != SegmentTicks[segment])
        entry.Flags |= SBatchEntry::EF_VISIBLE_SET_CHANGED;
    SegmentTicks[segment] = tick;
    VisibleSegments[slot] = segment;
    ++entry.VisibleCount;
    return true;
}

} // namespace scene
} // namespace korin

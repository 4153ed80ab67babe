#include "engine/scene/CBatchMesh.h"

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"

#include <utility>

namespace korin {
namespace scene {

CBatchMesh::SSegment::SSegment(SSegment&& other) noexcept
    : Batch(other.Batch), FirstIndex(other.FirstIndex), LastIndex(other.LastIndex), SourceBuffer(other.SourceBuffer),
      Box(other.Box), OwnsBox(other.OwnsBox), Visible(other.Visible), VertexCount(other.VertexCount),
      IndexCount(other.IndexCount), Layer(other.Layer)
{
    other.Box = nullptr;
    other.OwnsBox = false;
}

CBatchMesh::SSegment& CBatchMesh::SSegment::operator=(SSegment&& other) noexcept
{
    if (this != &other)
    {
        if (OwnsBox)
            delete Box;
        Batch = other.Batch;
        FirstIndex = other.FirstIndex;
        LastIndex = other.LastIndex;
        SourceBuffer = other.SourceBuffer;
        Box = other.Box;
        OwnsBox = other.OwnsBox;
        Visible = other.Visible;
        VertexCount = other.VertexCount;
        IndexCount = other.IndexCount;
        Layer = other.Layer;
        other.Box = nullptr;
        other.OwnsBox = false;
    }
    return *this;
}

CBatchMesh::SSegment::~SSegment()
{
    if (OwnsBox)
        delete Box;
}

void CBatchMesh::SSegment::setSourceBuffer(CMeshBuffer* buffer, core::aabbox3d<float>* box)
{
    if (buffer)
    {
        if (box != Box)
        {
            if (OwnsBox)
                delete Box;
            OwnsBox = false;
            Box = box;
        }
        SourceBuffer = buffer;
        return;
    }
    if (OwnsBox)
        delete Box;
    OwnsBox = false;
    Box = nullptr;
    SourceBuffer = nullptr;
}

std::uint32_t CBatchMesh::addSegment(std::uint32_t batch, std::uint32_t firstIndex, std::uint32_t lastIndex)
{
    if (batch > BatchCount || Segments.size() >= InvalidSegment)
        return InvalidSegment;
    Segments.emplace_back(batch, firstIndex, lastIndex);
    if (batch == BatchCount)
        ++BatchCount;
    return static_cast<std::uint32_t>(Segments.size() - 1);
}

CBatchMesh::CBatchMesh() : IReferenceCounted(1) {}

std::uint32_t CBatchMesh::addBatch()
{
    ++BatchCount;
    return BatchCount - 1;
}

std::uint32_t CBatchMesh::addSegment(std::uint16_t vertexCount, std::uint32_t indexCount, std::int16_t layer)
{
    if (Segments.size() >= InvalidSegment)
        return InvalidSegment;
    if (BatchCount == 0)
        addBatch();
    const std::uint32_t batch = BatchCount - 1;
    if (BatchIndexCounts.size() < BatchCount)
        BatchIndexCounts.resize(BatchCount, 0);
    const std::uint32_t first = BatchIndexCounts[batch];
    BatchIndexCounts[batch] += indexCount;
    Segments.emplace_back(batch, first, indexCount ? first + indexCount - 1 : first);
    SSegment& segment = Segments.back();
    segment.VertexCount = vertexCount;
    segment.IndexCount = indexCount;
    segment.Layer = layer;
    return static_cast<std::uint32_t>(Segments.size() - 1);
}

void CBatchMesh::setBuffer(std::uint32_t batch, const boost::intrusive_ptr<CMeshBuffer>& buffer,
                           const boost::intrusive_ptr<video::CMaterial>& material)
{
    if (batch >= BatchCount)
        return;
    if (BatchBuffers.size() < BatchCount)
        BatchBuffers.resize(BatchCount);
    BatchBuffers[batch].Buffer = buffer;
    BatchBuffers[batch].Material = material;
}

const CBatchMesh::SBatchBuffer& CBatchMesh::getBatchBuffer(std::uint32_t batch) const
{
    static const SBatchBuffer none;
    return batch < BatchBuffers.size() ? BatchBuffers[batch] : none;
}

bool CBatchMesh::getIndexRange(std::uint32_t& first, std::uint32_t& last, std::uint32_t segment) const
{
    const SSegment* s = getSegment(segment);
    first = s ? s->FirstIndex : 0;
    last = s ? s->LastIndex : 0;
    return s != nullptr;
}

} // namespace scene
} // namespace korin

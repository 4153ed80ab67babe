#include "engine/scene/CBatchMesh.h"

#include <utility>

namespace korin {
namespace scene {

CBatchMesh::SSegment::SSegment(SSegment&& other) noexcept
    : Batch(other.Batch), FirstIndex(other.FirstIndex), LastIndex(other.LastIndex), SourceBuffer(other.SourceBuffer),
      Box(other.Box), OwnsBox(other.OwnsBox), Visible(other.Visible)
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

bool CBatchMesh::getIndexRange(std::uint32_t& first, std::uint32_t& last, std::uint32_t segment) const
{
    const SSegment* s = getSegment(segment);
    first = s ? s->FirstIndex : 0;
    last = s ? s->LastIndex : 0;
    return s != nullptr;
}

} // namespace scene
} // namespace korin

#pragma once
// A batch mesh: static geometry compiled into batches, each made of segments. A segment is
// the index range of one source mesh buffer inside its batch, with the box that bounds it;
// the segment table gives the batch of every segment.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"

namespace korin {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io

namespace scene {


class CBatchMesh : public IReferenceCounted
{
public:
    struct SSegment
    {
        SSegment() = default;
        SSegment(std::uint32_t batch, std::uint32_t firstIndex, std::uint32_t lastIndex)
            : Batch(batch), FirstIndex(firstIndex), LastIndex(lastIndex)
        {
        }
        // An owned box goes with the segment: moving hands it over, copying is not possible.
        SSegment(const SSegment&) = delete;
        SSegment& operator=(const SSegment&) = delete;
        SSegment(SSegment&& other) noexcept;
        SSegment& operator=(SSegment&& other) noexcept;
        ~SSegment();

        // With a buffer: a different box replaces the current one (freed first when the
        // segment owns it); the new box is not owned. Without a buffer the segment lets go of
        // both, freeing an owned box.
        void setSourceBuffer(CMeshBuffer* buffer, core::aabbox3d<float>* box);

        // The batch the segment lies in.
        std::uint32_t Batch = 0;
        std::uint32_t FirstIndex = 0;
        std::uint32_t LastIndex = 0;
        // The mesh buffer the segment's geometry came from (not owned).
        CMeshBuffer* SourceBuffer = nullptr;
        // The segment's bounds; freed with the segment when OwnsBox is set.
        core::aabbox3d<float>* Box = nullptr;
        bool OwnsBox = false;
        // Whether the segment may be drawn at all.
        bool Visible = true;
        // What a compile recorded of the draw call the segment was made of.
        std::uint16_t VertexCount = 0;
        std::uint32_t IndexCount = 0;
        std::int16_t Layer = 0;
    };

    // The merged geometry of one batch and the material it is drawn with.
    struct SBatchBuffer
    {
        boost::intrusive_ptr<CMeshBuffer> Buffer;
        boost::intrusive_ptr<video::CMaterial> Material;
    };

    static constexpr std::uint32_t InvalidSegment = 0xFFFFFFFFu;

    CBatchMesh();

    // Appends a segment of `batch` covering indices first to last and returns its number.
    // Batches are numbered densely: a segment joins an existing batch or opens the next one;
    // any other batch number is refused with InvalidSegment.
    std::uint32_t addSegment(std::uint32_t batch, std::uint32_t firstIndex, std::uint32_t lastIndex);

    // Opens the next batch and returns its number.
    std::uint32_t addBatch();
    // Appends a segment of one compiled draw call to the last batch opened (opening one when
    // there is none); it covers the batch's next `indexCount` indices. Returns its number.
    std::uint32_t addSegment(std::uint16_t vertexCount, std::uint32_t indexCount, std::int16_t layer);
    // Gives a batch its merged buffer and material; nothing for a batch not opened.
    void setBuffer(std::uint32_t batch, const boost::intrusive_ptr<CMeshBuffer>& buffer,
                   const boost::intrusive_ptr<video::CMaterial>& material);
    // Null parts for a batch without a buffer.
    const SBatchBuffer& getBatchBuffer(std::uint32_t batch) const;

    std::uint32_t getSegmentCount() const { return static_cast<std::uint32_t>(Segments.size()); }
    // One more than the highest batch any segment lies in.
    std::uint32_t getBatchCount() const { return BatchCount; }
    // Null for a number outside the table.
    SSegment* getSegment(std::uint32_t segment) { return segment < Segments.size() ? &Segments[segment] : nullptr; }
    const SSegment* getSegment(std::uint32_t segment) const
    {
        return segment < Segments.size() ? &Segments[segment] : nullptr;
    }

    // The segment's first and last index; false, with both 0, for a number outside the table.
    bool getIndexRange(std::uint32_t& first, std::uint32_t& last, std::uint32_t segment) const;

    // Called once the batches are built; a plain batch mesh has nothing more to set up.
    virtual void init() {}
    // Reads and writes what a kind of batch mesh keeps per segment beyond the geometry; a
    // plain batch mesh keeps nothing, so nothing is read or written.
    virtual void loadSegmentExtraData(io::IReadFile* in, std::uint32_t segment)
    {
        (void)in;
        (void)segment;
    }
    virtual void saveSegmentExtraData(io::IWriteFile* out, std::uint32_t segment) const
    {
        (void)out;
        (void)segment;
    }

protected:
    ~CBatchMesh() override = default;

private:
    std::vector<SSegment> Segments;
    std::uint32_t BatchCount = 0;
    std::vector<SBatchBuffer> BatchBuffers;
    // Per batch, the indices its segments cover so far.
    std::vector<std::uint32_t> BatchIndexCounts;
};

// A batch mesh whose segments carry extra data of type T (for instance the scene node each
// segment was taken from). The extra data stays in memory only: it is neither read nor written
// with the mesh.
template <class T>
class CBatchMeshExt : public CBatchMesh
{
public:
    void loadSegmentExtraData(io::IReadFile* in, std::uint32_t segment) override
    {
        (void)in;
        (void)segment;
    }
    void saveSegmentExtraData(io::IWriteFile* out, std::uint32_t segment) const override
    {
        (void)out;
        (void)segment;
    }

protected:
    ~CBatchMeshExt() override = default;
};

} // namespace scene
} // namespace korin

#pragma once
// A batch mesh: a level's static geometry merged into few large mesh buffers. Each merged
// buffer with its material is a batch; inside a batch the geometry of one source mesh buffer
// keeps its identity as a segment, a contiguous range of the batch's vertices and indices with
// a bounding box. Static segments come first in their batch; segments whose source is still
// alive (dynamic segments) follow. A batch is drawn in one call with the indices of its
// visible segments (CBatchSceneNode).

#include <cstdint>
#include <type_traits>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/IMesh.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

namespace korin {
namespace io {
class IFileSystem;
class IReadFile;
class IWriteFile;
} // namespace io
namespace collada {
class CColladaFactory;
class CRootSceneNode;
} // namespace collada
namespace os {
enum E_ENDIAN
{
    EEN_LITTLE = 0,
    EEN_BIG = 1,
    EEN_NATIVE = 2
};
} // namespace os
namespace video {
class IVideoDriver;
}

namespace scene {

class ISceneNode;

class CBatchMesh : public IMesh
{
public:
    struct SSegmentInfo
    {
        std::uint32_t Batch = 0;
        // The slot of the segment counted from its batch's FirstSegment.
        std::uint32_t IndexInBatch = 0;
    };

    // The record at the start of every segment slot. Slots are moved as raw bytes (sort), so
    // the record holds plain values; whether its box is owned is kept in OwnsBoundingBox and
    // handled by the mesh.
    struct SSegment
    {
        // Copies every field; an owned box of `other` is duplicated, not shared.
        void clone(const SSegment& other);
        // With a source the segment becomes dynamic and takes `box` (an owned box different
        // from it is freed first). Without a source a segment with a box lets go of both,
        // freeing an owned box.
        void setSourceBuffer(const CMeshBuffer* source, core::aabbox3d<float>* box);
        // Frees an owned box; the segment is left without one.
        void releaseBoundingBox();
        // The 49-byte archive record (without a box the default box is written).
        bool save(io::IWriteFile* file, bool byteSwap) const;
        // Reads the record; the segment gets a new owned box. False for a short read.
        bool load(io::IReadFile* file, bool byteSwap);

        std::vector<SSegmentInfo>* SegmentInfos;
        std::uint32_t Id;
        const CMeshBuffer* SourceBuffer;
        core::aabbox3d<float>* BoundingBox;
        std::uint32_t IndexStart;
        std::uint32_t IndexEnd;
        std::uint32_t IndexReserveEnd;
        std::uint32_t LastVisibleTick;
        std::uint8_t Visible;
        std::uint8_t OwnsBoundingBox;
        std::int16_t RenderingLayer;
        std::uint16_t VertexStart;
        std::uint16_t VertexEnd;
        std::uint16_t VertexReserveEnd;
    };

    struct SBatch
    {
        SBatch() = default;
        explicit SBatch(std::uint32_t first) : FirstSegment(first), EndSegment(first) {}

        std::uint32_t getSegmentCount() const { return EndSegment - FirstSegment; }

        boost::intrusive_ptr<CMeshBuffer> MeshBuffer;
        boost::intrusive_ptr<video::CMaterial> Material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> MaterialVertexAttributeMap;
        std::uint32_t FirstSegment = 0;
        std::uint32_t EndSegment = 0;
        std::uint32_t StaticSegmentCount = 0;
    };

    // The smallest slot: the record alone.
    static constexpr std::uint32_t SegmentRecordSize = static_cast<std::uint32_t>(sizeof(SSegment));
    // The record as the cache archive's header counts it: its 32-bit layout, whose pointers
    // take four bytes each. The header holds the stride in those terms, so an archive written
    // here has the same bytes as one written by the tablet.
    static constexpr std::uint32_t StoredSegmentRecordSize = 44;
    static constexpr std::uint32_t NoStoredExtraSize = 0xFFFFFFFFu;

    // An empty mesh whose slots hold the record and segmentStride minus the record's size of
    // extra data for a subclass (a stride below the record's size gives no extra data). The
    // stride stored in a cache archive is storedExtraSize bytes more than the stored record;
    // by default the extra data counts as many bytes there as in memory.
    explicit CBatchMesh(std::uint32_t segmentStride = SegmentRecordSize, std::uint32_t storedExtraSize = NoStoredExtraSize);
    ~CBatchMesh() override;

    // Batch meshes are not cloned: null.
    boost::intrusive_ptr<IMesh> clone() const override;
    std::uint32_t getMeshBufferCount() const override { return static_cast<std::uint32_t>(Batches.size()); }
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(std::uint32_t i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(std::uint32_t i) const override;
    void setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // Refreshed when the static box is dirty, and at most once per timer tick while dynamic
    // segments exist.
    const core::aabbox3d<float>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<float>& box) override;

    // Writes the mesh as a cache archive (a zip of stored members) in the byte order asked
    // for (EEN_BIG: big-endian; the others little-endian). A segment without a box is written
    // with the default box. False when a member cannot be written. The driver and flag have
    // no effect.
    virtual bool save(io::IWriteFile* file, video::IVideoDriver* driver, os::E_ENDIAN endian, bool flag,
                      bool writeStreamingInfo) const;
    // Reads a cache archive into this empty mesh; the batch materials come from its
    // "materials.bdae" member (batches get none when the archive has no such member). Every
    // member, count and id is checked: a bad archive is logged, leaves the mesh empty and
    // answers false. The file system is not used.
    virtual bool load(io::IReadFile* file, video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                      collada::CRootSceneNode* rootSceneNode, collada::CColladaFactory* colladaFactory);

    // The segment's IndexStart and IndexEnd; both 0 for an id the mesh does not have.
    virtual void getIndexRange(std::uint32_t& first, std::uint32_t& end, std::uint32_t segment) const;
    // Run at the end of the owning node's setup; nothing here.
    virtual void init() {}
    // Write and read a segment's extra data in the cache archive; nothing for this class.
    virtual bool saveSegmentExtraData(const std::uint8_t* extra, io::IWriteFile* file, bool byteSwap) const
    {
        (void)extra, (void)file, (void)byteSwap;
        return true;
    }
    virtual bool loadSegmentExtraData(std::uint8_t* extra, io::IReadFile* file, bool byteSwap)
    {
        (void)extra, (void)file, (void)byteSwap;
        return true;
    }

    // Building: addBatch, one addSegment per piece baked into it, then setBuffer.
    std::uint32_t addBatch();
    // A segment at the end of the last batch (one is opened when there is none).
    std::uint32_t addSegment(std::uint16_t vertexCount, std::uint32_t indexCount, std::int16_t renderingLayer);
    // The batch's buffer, a clone of `material` under a random name, and the material's
    // attribute maps for the buffer's streams. Nothing for a batch the mesh does not have.
    void setBuffer(std::uint32_t batch, const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                   const boost::intrusive_ptr<video::CMaterial>& material);
    // Re-fills a segment from another mesh buffer within its reserved room (the caller
    // guarantees the fit). Nothing for attributeMask 0 or an id the mesh does not have.
    void updateSegmentContent(std::uint32_t segmentId, const CMeshBuffer* source, std::uint32_t attributeMask,
                              bool flag, const boost::intrusive_ptr<video::CMaterial>& material,
                              const video::CMaterialVertexAttributeMap* attributeMap, video::IVideoDriver* driver);
    // Solid batches first, dynamic segments last in their batch (repacked), the segment table
    // and the static boxes brought up to date. Returns the solid batch count.
    std::uint32_t sort(video::IVideoDriver* driver);
    // Partitions the batches into solid then blended ones; `order` receives the old index of
    // each new position. Returns the solid batch count.
    std::uint32_t sortBatches(video::IVideoDriver* driver, std::vector<std::uint32_t>& order);
    void updateBoundingBox() const;
    // Every static segment's box computed from its vertices (an owned box when it had none).
    void initStaticSegmentBoundingBoxes();
    // Gives the arrays exactly their size as capacity.
    void strip();
    // Forgets batches and segments (and the bindings of dynamic sources).
    void clear();
    // Quantises the buffers of batches without dynamic segments.
    void quantizeComponents(bool flagA, bool flagB, video::IVideoDriver* driver);

    std::uint32_t getBatchCount() const { return static_cast<std::uint32_t>(Batches.size()); }
    std::uint32_t getSegmentCount() const { return static_cast<std::uint32_t>(SegmentInfos.size()); }
    std::uint32_t getSegmentStride() const { return SegmentStride; }
    // The stride written into a cache archive's header.
    std::uint32_t getStoredSegmentStride() const { return StoredSegmentStride; }
    SBatch& getBatch(std::uint32_t b) { return Batches[b]; }
    const SBatch& getBatch(std::uint32_t b) const { return Batches[b]; }
    // The record in a slot; slots of batch b run from its FirstSegment to its EndSegment.
    SSegment* getSlot(std::uint32_t slot) { return reinterpret_cast<SSegment*>(Segments.data() + std::size_t(slot) * SegmentStride); }
    const SSegment* getSlot(std::uint32_t slot) const
    {
        return reinterpret_cast<const SSegment*>(Segments.data() + std::size_t(slot) * SegmentStride);
    }
    // The segment of an id, through its table entry; null for an id the mesh does not have.
    SSegment* getSegment(std::uint32_t id);
    const SSegment* getSegment(std::uint32_t id) const;
    const SSegmentInfo& getSegmentInfo(std::uint32_t id) const { return SegmentInfos[id]; }
    std::uint32_t getDynamicBatchCount() const { return DynamicBatchCount; }
    const core::aabbox3d<float>& getStaticBoundingBox() const { return StaticBoundingBox; }

    // The extra bytes behind the record of a slot.
    std::uint8_t* getExtraData(SSegment* segment) { return reinterpret_cast<std::uint8_t*>(segment) + SegmentRecordSize; }

protected:
    // Frees every owned box and empties the slots.
    void releaseSegments();
    // The box of vertices [first, end) of a batch's buffer; the default box without one.
    core::aabbox3d<float> computeVertexBox(const SBatch& batch, std::uint32_t first, std::uint32_t end) const;
    // The slot array sized for a count of slots (new bytes zeroed).
    void resizeSlots(std::uint32_t count);

    std::vector<std::uint8_t> Segments;
    std::vector<SSegmentInfo> SegmentInfos;
    std::vector<SBatch> Batches;
    std::vector<core::aabbox3d<float>> StaticSegmentBoxes;
    mutable core::aabbox3d<float> StaticBoundingBox;
    mutable core::aabbox3d<float> BoundingBox;
    std::uint32_t DynamicBatchCount = 0;
    mutable std::uint32_t BoundingBoxTick = 0xFFFFFFFFu;
    std::uint32_t SegmentStride;
    std::uint32_t StoredSegmentStride;
    mutable bool StaticBoundingBoxDirty = true;
};

// The number of per-pass attribute maps of the map's renderer (0 without a map).
std::uint16_t getNbVertexAttributeMapsDataSize(const video::CMaterialVertexAttributeMap* map);

// A batch mesh whose segments carry a T each in their slot's extra data (for instance the
// scene node the segment came from). The extra data stays in memory: it is neither written to
// nor read from a cache archive.
template <class T> class CBatchMeshExt : public CBatchMesh
{
public:
    // A pointer counts four bytes in the stored stride, as in the 32-bit layout.
    CBatchMeshExt()
        : CBatchMesh(SegmentRecordSize + static_cast<std::uint32_t>(sizeof(T)),
                     std::is_pointer_v<T> ? 4u : static_cast<std::uint32_t>(sizeof(T)))
    {
    }
    T& getExtra(SSegment* segment) { return *reinterpret_cast<T*>(getExtraData(segment)); }

protected:
    ~CBatchMeshExt() override = default;
};

} // namespace scene
} // namespace korin

#pragma once
// A scene node that draws a batch mesh. Every frame it collects per batch the segments that
// are visible (their own flag and a per-segment frustum test), registers the solid batches and
// the visible transparent segments with the scene manager, and draws each solid batch in one
// call with an index list made of its visible segments. A solid batch's list is cached and
// rebuilt only when its visible set changes; runs of transparent segments of one batch that the
// scene manager draws one after the other become one draw.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/CBatchMesh.h"
#include "engine/scene/IMeshSceneNode.h"

namespace korin {
namespace video {
class IBuffer;
class IVideoDriver;
} // namespace video
namespace scene {

struct SViewFrustum;

class CBatchSceneNode : public IMeshSceneNode
{
public:
    static constexpr E_SCENE_NODE_TYPE Type = ESNT_BATCH;
    static constexpr std::uint32_t Undetermined = 0xFFFFFFFFu;
    // Bit 0 of a batch's Dirty word: its visible set changed since its cache was built.
    static constexpr std::uint32_t DirtyVisibleSet = 0x1;

    struct SVisibleSegments
    {
        std::uint32_t Count = 0;
        std::uint32_t LastCount = 0;
        std::uint32_t Tick = 0;
        std::uint32_t Dirty = 1;
        std::uint32_t ListStart = 0;
    };

    struct SIndexCacheEntry
    {
        std::uint32_t IndexCount = 0;
        std::uint32_t Capacity = 0;
        std::uint32_t Offset = 0;
    };

    // With a new, empty batch mesh; the node's own culling is the frustum box.
    explicit CBatchSceneNode(std::int32_t id);
    CBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<CBatchMesh>& mesh);
    CBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<CBatchMesh>& mesh, CSceneManager* sceneManager);
    CBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<CBatchMesh>& mesh, bool registerSolidBatchesOnce);

    // IMeshSceneNode: the mesh is fixed.
    void setMesh(const boost::intrusive_ptr<IMesh>& mesh) override { (void)mesh; }
    boost::intrusive_ptr<IMesh> getMesh() const override { return Mesh; }
    const boost::intrusive_ptr<CBatchMesh>& getBatchMesh() const { return Mesh; }

    const core::aabbox3d<float>& getBoundingBox() const override;
    // The mesh's box as it is: the node draws its mesh untransformed for culling.
    const core::aabbox3d<float>& getTransformedBoundingBox() const override { return getBoundingBox(); }
    std::uint32_t getMaterialCount() const override { return Mesh ? Mesh->getMeshBufferCount() : 0; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    E_SCENE_NODE_TYPE getType() const override { return Type; }

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // After a compile or a load: sorts the mesh, computes its boxes, runs its init and, unless
    // skipped, postCompile.
    virtual void setup(bool skipPostCompile, video::IVideoDriver* driver);
    // The solid range, the visible lists, the index maxima and the index cache.
    virtual void postCompile();
    // Run at the start of onRegisterSceneNode; nothing here.
    virtual void preRegisterSceneNode() {}
    virtual bool isSegmentVisible(const CBatchMesh::SSegment* segment) const { return segment->Visible != 0; }
    // Copies the indices of the batch's listed segments into `destination`; returns their
    // count (never more than the destination holds).
    virtual std::uint32_t updateIndices(std::uint32_t batch, video::IBuffer* destination, const video::IBuffer* source);

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;

    std::uint32_t clearVisibleSegments();
    bool addVisibleSegment(CBatchMesh::SSegment* segment);
    // The segments of the batch that the frustum's left, right and far planes keep.
    void addVisibleSegments(std::uint32_t batch, const SViewFrustum& frustum);
    std::uint32_t updateInfo(std::uint32_t first, std::uint32_t end);
    void registerSolidBatches();
    void registerTransparentBatches();
    void renderSolidBatch(video::IVideoDriver* driver, std::uint32_t batch);
    void renderTransparentSegment(video::IVideoDriver* driver, CBatchMesh::SSegment* segment);
    void flushTransparentBatch(video::IVideoDriver* driver);
    void invalidateVisibleIndexCache(std::uint32_t batch);
    void setVisibleIndexCache(bool on);
    void renderBatchBBoxes(video::IVideoDriver* driver, std::uint32_t batch);

    E_CULLING_TYPE getSegmentCulling() const { return SegmentCulling; }
    void setSegmentCulling(E_CULLING_TYPE culling) { SegmentCulling = culling; }
    std::uint32_t getSolidBatchCount() const { return SolidBatchCount; }
    std::uint32_t getMaxSolidIndexCount() const { return MaxSolidIndexCount; }
    std::uint32_t getMaxTransparentIndexCount() const { return MaxTransparentIndexCount; }
    bool hasVisibleIndexCache() const { return HasVisibleIndexCache; }
    // Null for a batch the lists do not have.
    const SVisibleSegments* getVisibleSegments(std::uint32_t batch) const
    {
        return batch < VisibleRecords.size() ? &VisibleRecords[batch] : nullptr;
    }
    // The batch's listed segments this frame.
    CBatchMesh::SSegment* const* getVisibleList(std::uint32_t batch) const
    {
        return VisibleList.data() + VisibleRecords[batch].ListStart;
    }
    const SIndexCacheEntry* getIndexCacheEntry(std::uint32_t batch) const
    {
        return batch < IndexCache.size() ? &IndexCache[batch] : nullptr;
    }

protected:
    ~CBatchSceneNode() override;

    // Draws a batch with `count` indices from `indices`.
    void drawBatch(video::IVideoDriver* driver, std::uint32_t batch, const boost::intrusive_ptr<video::IBuffer>& indices,
                   std::uint32_t count);
    std::uint32_t batchOf(const CBatchMesh::SSegment* segment) const { return (*segment->SegmentInfos)[segment->Id].Batch; }

    boost::intrusive_ptr<CBatchMesh> Mesh;
    E_CULLING_TYPE SegmentCulling = EAC_FRUSTUM_BOX;
    std::uint32_t MaxSolidIndexCount = 0;
    std::uint32_t MaxTransparentIndexCount = 0;
    std::uint32_t SolidBatchCount = Undetermined;
    bool RegisterSolidBatchesOnce = true;
    boost::intrusive_ptr<video::IBuffer> TransparentIndexBuffer;
    bool HasVisibleIndexCache = true;
    std::vector<SIndexCacheEntry> IndexCache;
    // Empty until the first draw after the entries are laid out; then as long as they all.
    std::vector<std::uint16_t> IndexCacheData;
    std::vector<SVisibleSegments> VisibleRecords;
    std::vector<CBatchMesh::SSegment*> VisibleList;
    std::uint32_t CurrentTransparentBatch = Undetermined;
    // Scratch index memory of draws without the cache and of transparent runs.
    std::vector<std::uint16_t> ScratchIndices;
};

} // namespace scene
} // namespace korin

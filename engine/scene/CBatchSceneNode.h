#pragma once
// A scene node that draws a batch mesh. Each frame the segments found visible are collected
// per batch, so that a batch whose visible set did not change can be drawn as it was.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/CBatchMesh.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace scene {

class CBatchSceneNode : public ISceneNode
{
public:
    // The node type: the characters b, a, s, n, b in the low byte.
    static constexpr E_SCENE_NODE_TYPE Type = ESNT_BATCH;

    // What the node keeps per batch of its mesh.
    struct SBatchEntry
    {
        enum E_FLAGS : std::uint32_t
        {
            // The batch's visible set differs from the one it was last drawn with.
            EF_VISIBLE_SET_CHANGED = 0x1
        };

        // Segments added to the batch's visible list this frame.
        std::uint32_t VisibleCount = 0;
        // The tick of the visible set the batch was last drawn with.
        std::uint32_t Tick = 0;
        std::uint32_t Flags = 0;
        // Where the batch's slots start in the node's visible-segment array.
        std::uint32_t Offset = 0;
    };

    // Lays out one slot per segment of the mesh, the slots of a batch together. A null mesh
    // gives a node without segments.
    explicit CBatchSceneNode(const boost::intrusive_ptr<CBatchMesh>& mesh);
    // A node with the id and a new, empty batch mesh, as scene compilation makes it.
    explicit CBatchSceneNode(std::int32_t id);

    // After a compile filled the mesh: lays the segment slots out again and takes the box of
    // the batches' buffers; unless `skipPostCompile`, then runs postCompile. The batches keep
    // their compile order.
    void setup(bool skipPostCompile, video::IVideoDriver* driver);
    // What a kind of batch node does once its mesh is compiled; nothing here.
    virtual void postCompile(video::IVideoDriver* driver) { (void)driver; }

    E_SCENE_NODE_TYPE getType() const override { return Type; }
    // The batches are drawn by the batch driver's bakers, which come with scene compilation:
    // the node draws nothing of its own yet.
    void render(void* renderData) override { (void)renderData; }
    // The box of the batches' buffers as setup computed it; a zero box before.
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    // Batch nodes register their segments as they are found visible, not beforehand.
    virtual void preRegisterSceneNode() {}

    // The segment's own visible flag; false for a segment the mesh does not have.
    virtual bool isSegmentVisible(std::uint32_t segment) const;
    // Appends the segment to its batch's visible list for the current engine tick. False when
    // it was already added during this tick, is not visible, or its batch's slots are full.
    bool addVisibleSegment(std::uint32_t segment);

    const boost::intrusive_ptr<CBatchMesh>& getMesh() const { return Mesh; }
    std::uint32_t getBatchCount() const { return static_cast<std::uint32_t>(Batches.size()); }
    // Null for a batch the mesh does not have.
    SBatchEntry* getBatchEntry(std::uint32_t batch) { return batch < Batches.size() ? &Batches[batch] : nullptr; }
    const SBatchEntry* getBatchEntry(std::uint32_t batch) const
    {
        return batch < Batches.size() ? &Batches[batch] : nullptr;
    }
    // The visible-segment array: the batch's visible list starts at its entry's offset.
    const std::uint32_t* getVisibleSegments() const { return VisibleSegments.data(); }

protected:
    ~CBatchSceneNode() override = default;

private:
    // One slot per segment, the slots of a batch together.
    void layOutSlots();

    // A tick no segment was added in yet.
    static constexpr std::uint32_t NoTick = 0xFFFFFFFFu;

    boost::intrusive_ptr<CBatchMesh> Mesh;
    std::vector<SBatchEntry> Batches;
    // Per batch, one past its last slot.
    std::vector<std::uint32_t> BatchEnds;
    std::vector<std::uint32_t> VisibleSegments;
    // Per segment, the engine tick it was last added in.
    std::vector<std::uint32_t> SegmentTicks;
    core::aabbox3d<float> Box = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
};

} // namespace scene
} // namespace korin

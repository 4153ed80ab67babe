// Batch meshes and batch scene nodes: segment ranges and boxes, and the per-batch lists of the
// segments found visible in one engine tick.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/os.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CBatchSceneNode.h"

using namespace korin;
using namespace korin::scene;

namespace {

typedef core::aabbox3d<float> Box;

// Segments are only ever compared by address here, so any distinct addresses will do.
CMeshBuffer* bufferAt(std::uint64_t& cell) { return reinterpret_cast<CMeshBuffer*>(&cell); }

boost::intrusive_ptr<CBatchMesh> meshOf(const std::vector<std::uint32_t>& batches)
{
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh(), false);
    std::uint32_t index = 0;
    for (std::uint32_t batch : batches)
    {
        EXPECT_NE(mesh->addSegment(batch, index, index + 2), CBatchMesh::InvalidSegment);
        index += 3;
    }
    return mesh;
}

// Runs the engine tick counter at a chosen value and puts it back afterwards.
class TickScope
{
public:
    explicit TickScope(unsigned tick) : Saved(os::Timer::TickCount) { os::Timer::TickCount = tick; }
    ~TickScope() { os::Timer::TickCount = Saved; }

private:
    unsigned Saved;
};

std::vector<std::uint32_t> visibleList(const CBatchSceneNode& node, std::uint32_t batch)
{
    const CBatchSceneNode::SBatchEntry* entry = node.getBatchEntry(batch);
    const std::uint32_t* slots = node.getVisibleSegments();
    return std::vector<std::uint32_t>(slots + entry->Offset, slots + entry->Offset + entry->VisibleCount);
}

} // namespace

TEST(BatchMesh, SegmentsKnowTheirIndexRangeAndBatchesAreNumberedDensely)
{
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh(), false);
    EXPECT_EQ(mesh->addSegment(0u, 0u, 5u), 0u);
    EXPECT_EQ(mesh->addSegment(1u, 6u, 11u), 1u);
    EXPECT_EQ(mesh->addSegment(0u, 12u, 20u), 2u);
    EXPECT_EQ(mesh->addSegment(3u, 0u, 1u), CBatchMesh::InvalidSegment) << "batch 2 does not exist yet";
    EXPECT_EQ(mesh->getSegmentCount(), 3u);
    EXPECT_EQ(mesh->getBatchCount(), 2u);

    std::uint32_t first = 99, last = 99;
    EXPECT_TRUE(mesh->getIndexRange(first, last, 2));
    EXPECT_EQ(first, 12u);
    EXPECT_EQ(last, 20u);
    EXPECT_FALSE(mesh->getIndexRange(first, last, 3));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);

    // A plain mesh keeps nothing beyond its geometry.
    mesh->init();
    mesh->saveSegmentExtraData(nullptr, 0);
    mesh->loadSegmentExtraData(nullptr, 0);
    boost::intrusive_ptr<CBatchMesh> ext(new CBatchMeshExt<void*>(), false);
    ext->saveSegmentExtraData(nullptr, 0);
    ext->loadSegmentExtraData(nullptr, 0);
    EXPECT_EQ(ext->getSegmentCount(), 0u);
}

TEST(BatchMesh, SetSourceBufferFreesOnlyOwnedBoxes)
{
    std::uint64_t cells[2] = {};
    Box given(0, 0, 0, 1, 1, 1), other(1, 1, 1, 2, 2, 2);
    CBatchMesh::SSegment s(0, 0, 2);

    // An owned box is freed when a different one comes; the new one is not owned.
    s.Box = new Box(-1, -1, -1, 0, 0, 0);
    s.OwnsBox = true;
    s.setSourceBuffer(bufferAt(cells[0]), &given);
    EXPECT_EQ(s.Box, &given);
    EXPECT_FALSE(s.OwnsBox);
    EXPECT_EQ(s.SourceBuffer, bufferAt(cells[0]));

    // The same box again: only the buffer changes, and an owned box stays owned.
    Box* owned = new Box(3, 3, 3, 4, 4, 4);
    s.Box = owned;
    s.OwnsBox = true;
    s.setSourceBuffer(bufferAt(cells[1]), owned);
    EXPECT_EQ(s.Box, owned);
    EXPECT_TRUE(s.OwnsBox);
    EXPECT_EQ(s.SourceBuffer, bufferAt(cells[1]));

    // No buffer: the owned box is freed and both become null.
    s.setSourceBuffer(nullptr, &other);
    EXPECT_EQ(s.Box, nullptr);
    EXPECT_FALSE(s.OwnsBox);
    EXPECT_EQ(s.SourceBuffer, nullptr);

    // A box that is not owned is never freed (the sanitiser would see a stack object freed).
    s.setSourceBuffer(bufferAt(cells[0]), &given);
    s.setSourceBuffer(bufferAt(cells[0]), &other);
    s.setSourceBuffer(nullptr, nullptr);
    EXPECT_EQ(s.Box, nullptr);

    // An owned box goes with the segment when it is moved, and is freed with it.
    s.Box = new Box();
    s.OwnsBox = true;
    CBatchMesh::SSegment moved(std::move(s));
    EXPECT_TRUE(moved.OwnsBox);
    EXPECT_EQ(s.Box, nullptr);
}

TEST(BatchSceneNode, TypeAndVisibility)
{
    boost::intrusive_ptr<CBatchSceneNode> node(new CBatchSceneNode(meshOf({0, 0, 1})), false);
    EXPECT_EQ(node->getType(), 0x6E736162);
    node->preRegisterSceneNode();
    EXPECT_TRUE(node->isSegmentVisible(0));
    node->getMesh()->getSegment(0)->Visible = false;
    EXPECT_FALSE(node->isSegmentVisible(0));
    EXPECT_FALSE(node->isSegmentVisible(3)) << "a segment the mesh does not have";

    boost::intrusive_ptr<CBatchSceneNode> empty(new CBatchSceneNode(nullptr), false);
    EXPECT_EQ(empty->getBatchCount(), 0u);
    EXPECT_FALSE(empty->addVisibleSegment(0));
}

TEST(BatchSceneNode, AddVisibleSegmentFillsTheBatchListOncePerTick)
{
    // Segments 0, 2 and 4 in batch 0 (slots 0-2), 1 and 3 in batch 1 (slots 3-4).
    boost::intrusive_ptr<CBatchSceneNode> node(new CBatchSceneNode(meshOf({0, 1, 0, 1, 0})), false);
    ASSERT_EQ(node->getBatchCount(), 2u);
    EXPECT_EQ(node->getBatchEntry(0)->Offset, 0u);
    EXPECT_EQ(node->getBatchEntry(1)->Offset, 3u);

    {
        TickScope tick(7);
        EXPECT_TRUE(node->addVisibleSegment(4));
        EXPECT_FALSE(node->addVisibleSegment(4)) << "twice in one tick";
        EXPECT_TRUE(node->addVisibleSegment(3));
        EXPECT_TRUE(node->addVisibleSegment(0));
        node->getMesh()->getSegment(2)->Visible = false;
        EXPECT_FALSE(node->addVisibleSegment(2));
        EXPECT_FALSE(node->addVisibleSegment(5)) << "a segment the mesh does not have";
    }
    EXPECT_EQ(visibleList(*node, 0), (std::vector<std::uint32_t>{4, 0}));
    EXPECT_EQ(visibleList(*node, 1), (std::vector<std::uint32_t>{3}));
    // Segments that were not in the batch's last drawn set mark it changed.
    EXPECT_EQ(node->getBatchEntry(0)->Flags & CBatchSceneNode::SBatchEntry::EF_VISIBLE_SET_CHANGED, 1u);
    EXPECT_EQ(node->getBatchEntry(1)->Flags & CBatchSceneNode::SBatchEntry::EF_VISIBLE_SET_CHANGED, 1u);

    // The draw empties the lists and records the tick it drew; the same segment in the next
    // tick finds its batch's recorded tick equal to its own and changes nothing.
    for (std::uint32_t b = 0; b < 2; ++b)
    {
        CBatchSceneNode::SBatchEntry* entry = node->getBatchEntry(b);
        entry->VisibleCount = 0;
        entry->Flags = 0;
        entry->Tick = 7;
    }
    {
        TickScope tick(8);
        EXPECT_TRUE(node->addVisibleSegment(3));
        EXPECT_EQ(node->getBatchEntry(1)->Flags, 0u);
        EXPECT_TRUE(node->addVisibleSegment(1)) << "not drawn at tick 7";
        EXPECT_EQ(node->getBatchEntry(1)->Flags, 1u);
        EXPECT_EQ(visibleList(*node, 1), (std::vector<std::uint32_t>{3, 1}));
    }
}

TEST(BatchSceneNode, ABatchNeverTakesMoreSegmentsThanItHasSlots)
{
    boost::intrusive_ptr<CBatchSceneNode> node(new CBatchSceneNode(meshOf({0, 0, 1})), false);
    // Ticks go by without a draw emptying the lists.
    for (unsigned t = 1; t <= 3; ++t)
    {
        TickScope tick(t);
        EXPECT_EQ(node->addVisibleSegment(0), t <= 2) << t;
        EXPECT_EQ(node->addVisibleSegment(2), t == 1) << t;
    }
    EXPECT_EQ(node->getBatchEntry(0)->VisibleCount, 2u);
    EXPECT_EQ(node->getBatchEntry(1)->VisibleCount, 1u);
    EXPECT_EQ(visibleList(*node, 1), (std::vector<std::uint32_t>{2}));
}

// Batch meshes and batch scene nodes on the recording null driver: building, sorting with
// dynamic segments, boxes, the per-frame visible lists with their index cache, the draws, and
// the node's attributes.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CBatchSceneNode.h"
#include "tests/engine/scene/BatchTestSupport.h"

using namespace scene_test;

namespace {

// Copies getIndexCount() entries from the very start of the index buffer, so it suits 16-bit
// indices in a primitive stream that begins at offset 0, as positionBuffer builds them.
std::vector<std::uint16_t> indicesOf(const CMeshBuffer& buffer)
{
    const video::IBuffer& b = *buffer.getPrimitiveStream().getIndexBuffer();
    const std::uint16_t* p = static_cast<const std::uint16_t*>(b.getData());
    return std::vector<std::uint16_t>(p, p + buffer.getPrimitiveStream().getIndexCount());
}

// Takes the first vertex stream as tightly packed positions of three floats: vertex 6 is read at
// float 18. A stream with any other stride would give wrong values.
float vertexX(const CMeshBuffer& buffer, std::uint32_t v)
{
    return static_cast<const float*>(buffer.getVertexStreams()->begin()->Buffer->getData())[3 * v];
}

class BatchMeshTest : public SceneManagerTest
{
protected:
    // Batches of one-triangle segments with the given materials.
    Ptr<CBatchMesh> meshOf(const std::vector<std::pair<std::uint32_t, Ptr<video::CMaterialRenderer>>>& batches)
    {
        Ptr<CBatchMesh> mesh = new CBatchMesh();
        float offset = 0;
        for (const auto& b : batches)
        {
            const std::uint32_t index = mesh->addBatch();
            // Three vertices and three indices per segment is the layout trianglesBuffer fills, so
            // the ranges recorded here match the buffer set below. The ids run on from batch to
            // batch: counts {2, 3} give ids 0 and 1, then 2 to 4.
            for (std::uint32_t k = 0; k < b.first; ++k)
                mesh->addSegment(3, 3, static_cast<std::int16_t>(k));
            mesh->setBuffer(index, trianglesBuffer(Driver, b.first, offset), material(b.second));
            // Starts batch n at x = 1000n, so that a vertex read back tells where it came from:
            // 1010 is the second triangle of the second batch.
            offset += 1000.f;
        }
        return mesh;
    }

    // The returned pointer is borrowed: after drop() the scene root holds the node, so it must not
    // be dropped again by the test.
    CBatchSceneNode* nodeOf(const Ptr<CBatchMesh>& mesh, bool once = false)
    {
        CBatchSceneNode* n = new CBatchSceneNode(-1, mesh, once);
        Root->addChild(n);
        n->drop();
        n->setup(false, Driver);
        return n;
    }
};

// Counts the index lists it rebuilds.
class CountingBatchNode : public CBatchSceneNode
{
public:
    using CBatchSceneNode::CBatchSceneNode;
    // Counts the call and passes it on unchanged, so the node draws like a plain one while a test
    // can tell a rebuilt list from a reused one.
    std::uint32_t updateIndices(std::uint32_t batch, video::IBuffer* destination, const video::IBuffer* source) override
    {
        ++Updates;
        return CBatchSceneNode::updateIndices(batch, destination, source);
    }
    int Updates = 0;
};

} // namespace

TEST_F(BatchMeshTest, SegmentsFollowEachOtherInTheirBatch)
{
    Ptr<CBatchMesh> mesh = new CBatchMesh();
    EXPECT_EQ(mesh->addSegment(4, 6, 7), 0u) << "a batch is opened for the first segment";
    EXPECT_EQ(mesh->addSegment(3, 3, 0), 1u);
    EXPECT_EQ(mesh->addBatch(), 1u);
    // Ids count over the whole mesh while ranges count within a batch: this segment has id 2 but
    // is number 0 of batch 1.
    EXPECT_EQ(mesh->addSegment(5, 9, 0), 2u);
    const CBatchMesh::SSegment& second = *mesh->getSegment(1);
    // Segment 0 took 4 vertices and 6 indices, so segment 1 runs over indices 6 to 9 and vertices
    // 4 to 7, with the end not included.
    EXPECT_EQ(second.IndexStart, 6u);
    EXPECT_EQ(second.IndexEnd, 9u);
    EXPECT_EQ(second.VertexStart, 4u);
    EXPECT_EQ(second.VertexReserveEnd, 7u);
    EXPECT_EQ(mesh->getSegment(0)->RenderingLayer, 7);
    EXPECT_EQ(mesh->getSegment(2)->IndexStart, 0u) << "a new batch starts at 0";
    EXPECT_EQ(mesh->getSegmentInfo(2).Batch, 1u);
    EXPECT_EQ(mesh->getSegmentInfo(2).IndexInBatch, 0u);
    EXPECT_EQ(mesh->getBatch(1).FirstSegment, 2u);
    EXPECT_EQ(mesh->getSegment(3), nullptr);
    // Both begin with a value that is neither expected result, so the call has to write them.
    std::uint32_t first = 1, end = 1;
    mesh->getIndexRange(first, end, 1);
    EXPECT_EQ(first, 6u);
    EXPECT_EQ(end, 9u);

    EXPECT_FALSE(mesh->clone());
    mesh->setMaterial(2, material(Opaque), nullptr);
    EXPECT_FALSE(mesh->getMaterial(1)) << "an index past the batches changes nothing";

    // A wider slot carries extra data after the record.
    Ptr<CBatchMeshExt<ISceneNode*>> ext = new CBatchMeshExt<ISceneNode*>();
    // The stride may exceed the sum of the two sizes, for example through alignment, hence a lower
    // bound and not equality.
    EXPECT_GE(ext->getSegmentStride(), CBatchMesh::SegmentRecordSize + sizeof(void*));
    ext->getExtra(ext->getSlot(ext->addSegment(3, 3, 0))) = Root;
    // The extra data must survive another segment being added. The slot is looked up again
    // afterwards instead of being kept across the call.
    ext->addSegment(3, 3, 0);
    EXPECT_EQ(ext->getExtra(ext->getSlot(0)), Root);
}

TEST_F(BatchMeshTest, SegmentBoxesAreOwnedClonedAndHandedToDynamicSources)
{
    CBatchMesh::SSegment s{};
    s.BoundingBox = new core::aabbox3d<float>(0, 0, 0, 1, 1, 1);
    s.OwnsBoundingBox = 1;
    CBatchMesh::SSegment copy{};
    copy.clone(s);
    ASSERT_NE(copy.BoundingBox, s.BoundingBox) << "an owned box is duplicated";
    EXPECT_EQ(*copy.BoundingBox, *s.BoundingBox);
    EXPECT_TRUE(copy.OwnsBoundingBox);

    Ptr<CMeshBuffer> source = new CMeshBuffer();
    core::aabbox3d<float> nodeBox(2, 2, 2, 3, 3, 3);
    // The source's box replaces the segment's own one and is borrowed. The flag has to go off
    // here, since nodeBox lives on the stack and must not be freed by the segment.
    copy.setSourceBuffer(source.get(), &nodeBox);
    EXPECT_EQ(copy.BoundingBox, &nodeBox);
    EXPECT_FALSE(copy.OwnsBoundingBox);
    copy.setSourceBuffer(nullptr, nullptr);
    EXPECT_EQ(copy.BoundingBox, nullptr);
    EXPECT_EQ(copy.SourceBuffer, nullptr);
    // The clone was left with no box, so s holds the last owned one and it is released by hand.
    s.releaseBoundingBox();
}

TEST_F(BatchMeshTest, SortMovesDynamicSegmentsLastRepacksTheirDataAndPutsBlendedBatchesLast)
{
    // Ids by batch: 0 and 1 are blended, 2 to 4 form the mixed batch, 5 stands alone, and the last
    // batch has no segments.
    Ptr<CBatchMesh> mesh = meshOf({{2, Blended}, {3, Opaque}, {1, Opaque}, {0, Opaque}});
    // In the second batch the first segment's source is alive.
    Ptr<CMeshBuffer> source = new CMeshBuffer();
    core::aabbox3d<float> nodeBox(5, 5, 5, 6, 6, 6);
    mesh->getSegment(2)->setSourceBuffer(source.get(), &nodeBox);
    mesh->getSegment(5)->setSourceBuffer(source.get(), &nodeBox);

    // The result is the number of solid batches, which is also the index of the first blended one:
    // three opaque batches fill 0 to 2 and the blended one lands at 3.
    const std::uint32_t solid = mesh->sort(Driver);
    EXPECT_EQ(solid, 3u);
    EXPECT_TRUE(isMaterialTransparent(mesh->getBatch(3).Material.get())) << "the blended batch goes last";
    // The solid batch of three: statics 3 and 4 move to the front with their data.
    std::uint32_t b = mesh->getSegmentInfo(2).Batch;
    // Sorting reorders the batches, so an index from before the sort may name another batch; the
    // segment's id still leads to the right one.
    const CBatchMesh::SBatch& mixed = mesh->getBatch(b);
    EXPECT_EQ(mixed.StaticSegmentCount, 2u);
    EXPECT_EQ(mesh->getSegmentInfo(3).IndexInBatch, 0u);
    EXPECT_EQ(mesh->getSegmentInfo(4).IndexInBatch, 1u);
    EXPECT_EQ(mesh->getSegmentInfo(2).IndexInBatch, 2u);
    // getSlot() goes by position and getSegment() by id. Position 2 of this batch now holds the
    // segment with id 2, which was at position 0 before.
    EXPECT_EQ(mesh->getSlot(mixed.FirstSegment + 2)->Id, 2u);
    EXPECT_EQ(mesh->getSegment(3)->VertexStart, 0u);
    EXPECT_EQ(mesh->getSegment(2)->VertexStart, 6u);
    EXPECT_EQ(mesh->getSegment(2)->IndexStart, 6u);
    EXPECT_EQ(mesh->getSegment(2)->IndexReserveEnd, 9u);
    // The indices are rewritten along with the vertices: segment 3 had 3, 4, 5 and now has 0, 1,
    // 2. Had the index blocks been moved unchanged, the list would begin with 3.
    EXPECT_EQ(indicesOf(*mixed.MeshBuffer), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(vertexX(*mixed.MeshBuffer, 0), 1010.f) << "segment 3's vertices now come first";
    EXPECT_EQ(vertexX(*mixed.MeshBuffer, 6), 1000.f);
    EXPECT_EQ(mixed.MeshBuffer->getDynamicContent(), CMeshBuffer::EDC_DYNAMIC);

    // Dynamic: the mixed batch, the all-dynamic one and the empty one.
    EXPECT_EQ(mesh->getDynamicBatchCount(), 3u);
    const CBatchMesh::SBatch& single = mesh->getBatch(mesh->getSegmentInfo(5).Batch);
    EXPECT_EQ(single.StaticSegmentCount, 0u);
    EXPECT_EQ(mesh->getBatch(3).MeshBuffer->getDynamicContent(), CMeshBuffer::EDC_STATIC)
        << "a batch of static segments is left as it was";
    // Static segments do have boxes after the sort but do not own them, so they must not free
    // them. Segments 2 and 5 are left out because their box is nodeBox.
    for (std::uint32_t id : {0u, 1u, 3u, 4u})
        EXPECT_TRUE(mesh->getSegment(id)->BoundingBox && !mesh->getSegment(id)->OwnsBoundingBox);
}

TEST_F(BatchMeshTest, BoxesComeFromStaticVerticesAndFollowDynamicBoxesOncePerTick)
{
    Ptr<CBatchMesh> mesh = meshOf({{2, Opaque}});
    mesh->sort(Driver);
    mesh->initStaticSegmentBoundingBoxes();
    // Segment 1 is the triangle with k = 1, so it spans x from 10 to 11 and y from 0 to 1, and is
    // flat in z.
    EXPECT_EQ(*mesh->getSegment(1)->BoundingBox, core::aabbox3d<float>(10, 0, 0, 11, 1, 0));
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 11, 1, 0));

    Ptr<CBatchMesh> dynamic = meshOf({{1, Opaque}, {1, Opaque}});
    Ptr<CMeshBuffer> source = new CMeshBuffer();
    core::aabbox3d<float> nodeBox(50, 0, 0, 51, 1, 1);
    dynamic->getSegment(1)->setSourceBuffer(source.get(), &nodeBox);
    dynamic->sort(Driver);
    // Segment 1's own vertices lie at x = 1000 to 1001, yet the box ends at 51: for a dynamic
    // segment the source's box counts, not the vertices in the batch.
    EXPECT_EQ(dynamic->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 51, 1, 1));
    // The mesh holds a pointer to this box and is not told of the change; it finds the new edge
    // when it next reads the box, which takes a new tick.
    nodeBox.MaxEdge.X = 70;
    EXPECT_EQ(dynamic->getBoundingBox().MaxEdge.X, 51.f) << "followed at most once per tick";
    ++os::Timer::TickCount;
    EXPECT_EQ(dynamic->getBoundingBox().MaxEdge.X, 70.f);
}

TEST_F(BatchMeshTest, SolidBatchesDrawFromTheirCacheUntilTheVisibleSetChanges)
{
    Ptr<CBatchMesh> mesh = meshOf({{3, Opaque}});
    CountingBatchNode* node = new CountingBatchNode(-1, mesh, false);
    Root->addChild(node);
    node->drop();
    node->setup(false, Driver);
    // Forgets what setup recorded, so that the draw counts below are those of the frames. The list
    // of draws then grows from frame to frame, and the third frame is entry 2.
    Driver->clear();

    ++os::Timer::TickCount;
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u) << "three segments, one draw";
    EXPECT_EQ(Driver->Draws[0].Indices.size(), 9u);
    EXPECT_EQ(node->Updates, 1);
    ++os::Timer::TickCount;
    Manager->drawAll();
    EXPECT_EQ(node->Updates, 1) << "the same set is drawn from the cache";
    EXPECT_EQ(Driver->Draws.size(), 2u);

    // A segment that disappears rebuilds the list; one that is not visible is never listed.
    mesh->getSegment(1)->Visible = 0;
    ++os::Timer::TickCount;
    Manager->drawAll();
    EXPECT_EQ(node->Updates, 2);
    ASSERT_EQ(Driver->Draws.size(), 3u);
    // Segment 1's indices 3, 4, 5 are left out while the others keep their values, because the
    // vertices stay where they are.
    EXPECT_EQ(Driver->Draws[2].Indices, (std::vector<std::uint32_t>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(node->getVisibleSegments(0)->Count, 2u);
}

TEST_F(BatchMeshTest, RenderDataSelectsSolidBatchesAndTransparentSegments)
{
    Ptr<CBatchMesh> mesh = meshOf({{1, Opaque}, {1, Opaque}, {2, Opaque}, {2, Blended}});
    CBatchSceneNode* node = nodeOf(mesh);
    ASSERT_EQ(node->getSolidBatchCount(), 3u);
    ++os::Timer::TickCount;
    Manager->registerSceneNodes();
    Driver->clear();
    // The render data is a number passed as a pointer. With a zero upper half, the value is the
    // solid batch's index plus one, so 3 means batch 2.
    node->render(reinterpret_cast<void*>(std::uintptr_t(3)));
    ASSERT_EQ(Driver->Draws.size(), 1u) << "render data 3 draws solid batch 2";
    // Two segments of three indices each; the other solid batches have one segment, so the count
    // alone tells batch 2 from them.
    EXPECT_EQ(Driver->Draws[0].Indices.size(), 6u);
    EXPECT_EQ(Driver->Draws[0].Streams, mesh->getBatch(2).MeshBuffer->getVertexStreams());

    Driver->clear();
    // A nonzero upper half selects a single segment: 2 there means segment 1, again plus one,
    // while the lower half 3 is the batch index as it stands.
    node->render(reinterpret_cast<void*>(std::uintptr_t(0x00020003)));
    ASSERT_EQ(Driver->Draws.size(), 1u) << "segment 1 of the transparent batch 3";
    EXPECT_EQ(Driver->Draws[0].Indices, (std::vector<std::uint32_t>{3, 4, 5}));
}

TEST_F(BatchMeshTest, TransparentSegmentsOfOneBatchDrawnInARowBecomeOneDraw)
{
    Ptr<CBatchMesh> mesh = meshOf({{2, Blended}, {1, Blended}});
    CBatchSceneNode* node = nodeOf(mesh);
    EXPECT_EQ(node->getSolidBatchCount(), 0u);
    Driver->clear();
    ++os::Timer::TickCount;
    Manager->drawAll();
    // Three transparent registrations; the sorted order decides the runs.
    std::size_t indices = 0;
    for (const auto& draw : Driver->Draws)
        indices += draw.Indices.size();
    // Three segments of three indices each must all be drawn, however they are grouped. Two draws
    // result when the pair is adjacent in the sorted order, three when the other batch's segment
    // falls between them.
    EXPECT_EQ(indices, 9u);
    EXPECT_LE(Driver->Draws.size(), 3u);
    EXPECT_GE(Driver->Draws.size(), 2u);

    // Called directly: two segments of one batch in a row, then one of another batch.
    Driver->clear();
    // The batches may have changed places during setup, so the one with two segments is found by
    // its count.
    const std::uint32_t pair = mesh->getBatch(0).getSegmentCount() == 2 ? 0 : 1;
    const std::uint32_t segment0 = mesh->getBatch(pair).FirstSegment;
    node->clearVisibleSegments();
    ++os::Timer::TickCount;
    Manager->setSceneNodeRenderPass(ESNRP_TRANSPARENT);
    node->renderTransparentSegment(Driver, mesh->getSlot(segment0));
    node->renderTransparentSegment(Driver, mesh->getSlot(segment0 + 1));
    EXPECT_EQ(Driver->Draws.size(), 2u) << "nothing tells it the next node, so each segment flushes";
}

TEST_F(BatchMeshTest, RegisteringOnceForAllSolidBatchesRegistersNothingWhenNothingIsVisible)
{
    Ptr<CBatchMesh> mesh = meshOf({{2, Opaque}, {1, Opaque}});
    CBatchSceneNode* node = nodeOf(mesh, true);
    Driver->clear();
    ++os::Timer::TickCount;
    Manager->drawAll();
    EXPECT_EQ(Driver->Draws.size(), 2u) << "one registration, every solid batch drawn";

    // Ids 0 to 2 are all the segments of both batches, so no solid batch has anything left to
    // draw.
    for (std::uint32_t id = 0; id < 3; ++id)
        mesh->getSegment(id)->Visible = 0;
    ++os::Timer::TickCount;
    Driver->clear();
    Manager->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(node->getVisibleSegments(0)->Count, 0u);
}

TEST_F(BatchMeshTest, SegmentCullingKeepsWhatTheCameraSees)
{
    // Segments at x = 0, 10, 20 ... ; the camera at x = 0 looks along +z: far segments drop.
    Ptr<CBatchMesh> mesh = meshOf({{6, Opaque}});
    CBatchSceneNode* node = nodeOf(mesh);
    for (std::uint32_t id = 0; id < 6; ++id)
    {
        // Only the boxes move to z = 5, in front of the camera; the vertices stay at z = 0.
        // Culling goes by the boxes, so this is enough to steer it.
        core::aabbox3d<float>& box = *mesh->getSegment(id)->BoundingBox;
        box.MinEdge.Z = box.MaxEdge.Z = 5.f;
    }
    ICameraSceneNode* camera = activeCamera(core::vector3d<float>(0.5f, 0.5f, 0), core::vector3d<float>(0.5f, 0.5f, 10));
    (void)camera;
    Manager->update(0.f, false);
    for (int frame = 0; frame < 2; ++frame)
    {
        ++os::Timer::TickCount;
        Manager->drawAll();
    }
    const std::uint32_t culled = node->getVisibleSegments(0)->LastCount;
    // The bounds are loose on purpose of the check: something must remain and something must go,
    // whatever the exact width of the view.
    EXPECT_GE(culled, 1u);
    EXPECT_LT(culled, 6u) << "segments far to the side are culled";
    EXPECT_TRUE(Manager->isSegmentCullingEnabled()) << "the switch is back on";

    node->setSegmentCulling(EAC_OFF);
    ++os::Timer::TickCount;
    Manager->drawAll();
    EXPECT_EQ(node->getVisibleSegments(0)->LastCount, 6u);
}

TEST_F(BatchMeshTest, SegmentCullingIsStoredAsTheLiteralWhoseIndexIsItsValue)
{
    Ptr<CBatchMesh> mesh = meshOf({{1, Opaque}});
    CBatchSceneNode* node = nodeOf(mesh);
    struct Case
    {
        // The value set on the node, the literal expected in the attributes, and the value
        // expected after reading that literal back.
        int value;
        const char* literal;
        int readBack;
    };
    // The culling names in order: "false", "box", "frustum_box", "frustum_sphere", "frustum_box_3".
    const Case cases[] = {
        {EAC_OFF, "false", EAC_OFF},
        {EAC_BOX, "box", EAC_BOX},
        {EAC_FRUSTUM_BOX, "frustum_box", EAC_FRUSTUM_BOX},
        {3, "frustum_sphere", 3},
        {EAC_FRUSTUM_SPHERE, "frustum_box_3", EAC_FRUSTUM_SPHERE},
        // No literal has index 8: the value is written as no literal and reads back as -1.
        {EAC_FRUSTUM_BOX_3, "", -1},
    };
    for (const Case& c : cases)
    {
        node->setSegmentCulling(static_cast<E_CULLING_TYPE>(c.value));
        io::CAttributes* set = new io::CAttributes();
        node->serializeAttributes(set);
        EXPECT_STREQ(set->getEnum("SegmentAutomaticCulling"), c.literal) << c.value;
        // Puts another value in between, so that what is read back comes from the attributes and
        // not from the earlier setter call.
        node->setSegmentCulling(EAC_BOX);
        node->deserializeAttributes(set);
        EXPECT_EQ(static_cast<int>(node->getSegmentCulling()), c.readBack) << c.value;
        set->drop();
    }
}

// The batch driver on the recording null driver: scenes compiled through it into batch
// meshes (one draw instead of many, the 16-bit vertex limit), and the pieces it cuts draws
// into (grid and kd-tree clusters, interleaved and separate source buffers).

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/os.h"
#include "engine/scene/CBatchDriver.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/scene/BatchTestSupport.h"

using namespace scene_test;

namespace {

// A shader reading positions only, with a hash of its own so that it gets a baker of its own.
class PositionShader : public tarn::test::BakerShader
{
public:
    using BakerShader::BakerShader;
    std::uint32_t getHashValue() const override { return 0xBA7C4u; }
};

// Stands in for a user's decision whether a draw may be cut. The call is counted before the answer
// is given, so refusals count too, and without a primitive stream the answer is false whatever
// Answer says.
struct ChoiceCallback : ISplitSegmentChoiceCallback
{
    bool operator()(CBatchMesh*, void*, const SCompileInfo& info) override
    {
        ++Calls;
        return info.PrimitiveStream && Answer;
    }
    bool Answer = true;
    int Calls = 0;
};

// Gives all nodes one shared material with a single positions-only pass, so their draws can go
// into the same batch. Tests reach the batch driver through Manager, and settings they change on
// it stay in force for later compiles in the same test.
class BatchDriverTest : public SceneManagerTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, because the driver and its managers are used from the
        // next line on.
        SceneManagerTest::SetUp();
        video::CNullShaderManager& shaders = *static_cast<video::CNullShaderManager*>(Driver->getShaderManager());
        Positions = new PositionShader(shaders.getNextId(), "Positions", Driver);
        Positions->setStage(video::ESS_VERTEX, {{"Gain", video::ESPT_CONSTANT, video::ESPVT_FLOAT}});
        // Positions are the sole attribute, so a baked vertex is three floats, or 12 bytes. The
        // append buffer sizes and the kd-tree limit in the tests below rest on that number.
        Positions->setVertexAttributes({video::EVA_POSITION});
        shaders.insert(Positions->getName(), Positions, false);
        video::CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        // The calls nest: the pass belongs to the open technique and the technique to the open
        // renderer. endMaterialRenderer() closes the definition and returns the id that get()
        // needs.
        m.beginMaterialRenderer("Batchable", true);
        m.beginTechnique("Default", true);
        m.addRenderPass(Ptr<const video::IShader>(Positions), video::detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        Batchable = m.get(m.endMaterialRenderer());
        Shared = material(Batchable);
    }

    void TearDown() override
    {
        // The references to the material, its renderer and the shader are released while Manager
        // and Driver still exist. The base TearDown() must therefore stay last.
        Shared.reset();
        Batchable.reset();
        Manager->getBatchDriver()->setMaterial(nullptr);
        Driver->getMaterialRendererManager()->removeAllBatchBaker();
        Positions.reset();
        SceneManagerTest::TearDown();
    }

    // The returned pointer does not own the node: Root takes a reference in addChild() and the
    // creator's is dropped. It must not be used after the node has left the scene.
    CMeshSceneNode* meshNode(const Ptr<CMeshBuffer>& buffer, const core::vector3d<float>& position)
    {
        Ptr<CMesh> mesh = new CMesh();
        mesh->addMeshBuffer(buffer, Shared);
        mesh->recalculateBoundingBox();
        CMeshSceneNode* n = new CMeshSceneNode(mesh, -1, position);
        Root->addChild(n);
        n->drop();
        return n;
    }

    // A grid of `count` triangles, each 100 units from the next along x.
    Ptr<CMeshBuffer> spreadTriangles(std::uint32_t count) { return trianglesBuffer(Driver, count, 0.f); }

    Ptr<PositionShader> Positions;
    Ptr<video::CMaterialRenderer> Batchable;
    Ptr<CMaterial> Shared;
};

std::uint32_t vertexCount(const CMeshBuffer& buffer) { return buffer.getPrimitiveStream().getVertexEnd(); }

} // namespace

TEST_F(BatchDriverTest, ACompiledSceneIsOneDrawOfTheSameGeometryInWorldSpace)
{
    std::vector<ISceneNode*> nodes;
    for (int i = 0; i < 4; ++i)
        nodes.push_back(meshNode(trianglesBuffer(Driver, 1, 0.f), core::vector3d<float>(100.f * i, 0, 0)));
    Manager->update(0.f, false);
    ++os::Timer::TickCount;
    Driver->clear();
    Manager->drawAll();
    // The baseline for the comparison further down: drawn unbatched, the four nodes cost four
    // draws.
    EXPECT_EQ(Driver->Draws.size(), 4u);

    // The type of the last argument picks the clustering: a vector is a grid cell size, an
    // unsigned number a kd-tree limit. A zero vector cuts nothing.
    CBatchSceneNode* batch = Manager->compile(nodes, nullptr, false, nullptr, nullptr, core::vector3d<float>(0, 0, 0));
    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getBatchCount(), 1u);
    ASSERT_EQ(mesh.getSegmentCount(), 4u) << "one segment per draw when nothing is clustered";
    const CMeshBuffer& merged = *mesh.getBatch(0).MeshBuffer;
    EXPECT_EQ(merged.getPrimitiveStream().getIndexCount(), 12u);
    EXPECT_EQ(vertexCount(merged), 12u);
    // Each segment holds one triangle of three vertices, so the fourth one starts at 3 * 3 = 9.
    EXPECT_EQ(mesh.getSegment(3)->VertexStart, 9u);
    const float* xyz = static_cast<const float*>(merged.getVertexStreams()->begin()->Buffer->getData());
    // Vertex 9 is the first of the fourth triangle. Its local x is 0 and its node stands at 100 *
    // 3, so the baked x is 300.
    EXPECT_EQ(xyz[9 * 3], 300.f) << "baked with the node's transformation";
    EXPECT_EQ(mesh.getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 301, 1, 0));

    // The source nodes stay in the scene after the compile. Left visible, they would draw beside
    // the batch and spoil the count of one.
    for (ISceneNode* n : nodes)
        n->setVisible(false);
    Root->addChild(batch);
    batch->drop();
    ++os::Timer::TickCount;
    Driver->clear();
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u) << "four draws became one";
    EXPECT_EQ(Driver->Draws[0].Indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // The visible-index cache laid out again, as a new compile lays it out, is filled again by
    // the next draw.
    batch->setVisibleIndexCache(false);
    batch->setVisibleIndexCache(true);
    // A segment is listed once a tick, so the tick has to move on before the batch is drawn again.
    ++os::Timer::TickCount;
    Driver->clear();
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(BatchDriverTest, ASegmentIsListedOnceATickAndItsBatchMarkedChangedWhenItWasNotListedLastTick)
{
    std::vector<ISceneNode*> nodes;
    for (int i = 0; i < 2; ++i)
        nodes.push_back(meshNode(trianglesBuffer(Driver, 1, 0.f), core::vector3d<float>(100.f * i, 0, 0)));
    Manager->update(0.f, false);
    CBatchSceneNode* batch = Manager->compile(nodes, nullptr, false, nullptr, nullptr, core::vector3d<float>(0, 0, 0));
    ASSERT_TRUE(batch);
    CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getSegmentCount(), 2u);
    CBatchMesh::SSegment* segment = mesh.getSegment(1);

    ++os::Timer::TickCount;
    batch->clearVisibleSegments();
    // The record is const to callers. The cast lets the test set its tick and dirty bits by hand,
    // and as a reference it also shows what later calls write.
    CBatchSceneNode::SVisibleSegments& record = const_cast<CBatchSceneNode::SVisibleSegments&>(*batch->getVisibleSegments(0));
    record.Dirty = 0;
    // Any tick other than the segment's own last one will do. The mismatch is what makes
    // addVisibleSegment() report a changed visible set.
    record.Tick = segment->LastVisibleTick + 7;
    EXPECT_TRUE(batch->addVisibleSegment(segment));
    EXPECT_FALSE(batch->addVisibleSegment(segment)) << "the same tick adds it once";
    EXPECT_EQ(record.Count, 1u);
    EXPECT_EQ(batch->getVisibleList(0)[0], segment);
    EXPECT_EQ(segment->LastVisibleTick, os::Timer::TickCount);
    EXPECT_EQ(record.Dirty & CBatchSceneNode::DirtyVisibleSet, CBatchSceneNode::DirtyVisibleSet)
        << "the segment was not listed at the batch's recorded tick";

    // Listed again the next tick, when the batch recorded the tick it was last listed at: the
    // visible set has not changed.
    record.Tick = segment->LastVisibleTick;
    // The first listing set the bit, so it is cleared here; otherwise the check below could not
    // tell whether the second listing set it again.
    record.Dirty = 0;
    ++os::Timer::TickCount;
    batch->clearVisibleSegments();
    EXPECT_TRUE(batch->addVisibleSegment(segment));
    EXPECT_EQ(record.Dirty & CBatchSceneNode::DirtyVisibleSet, 0u);

    // An invisible segment is never listed.
    ++os::Timer::TickCount;
    batch->clearVisibleSegments();
    // The tick is new and the list is empty, so the flag alone is the reason for the refusal.
    mesh.getSegment(0)->Visible = 0;
    EXPECT_FALSE(batch->addVisibleSegment(mesh.getSegment(0)));
    EXPECT_EQ(record.Count, 0u);
    // This batch was not added to Root, so the test gives up its own reference here.
    batch->drop();
}

TEST_F(BatchDriverTest, NoBatchPassesTheVerticesThatSixteenBitIndicesAddress)
{
    // Three draws of 30,000 vertices: two fit under 65,536, the third closes the batch.
    std::vector<ISceneNode*> nodes;
    // All three nodes stand at the same place, since vertex counts matter here and not positions.
    // 10,000 triangles are 30,000 vertices: two draws make 60,000, a third would make 90,000.
    for (int i = 0; i < 3; ++i)
        nodes.push_back(meshNode(trianglesBuffer(Driver, 10000, 0.f), core::vector3d<float>(0, 0, 0)));
    // And an append buffer too small for a whole draw closes batches by its room as well.
    CBatchSceneNode* batch = Manager->compile(nodes, nullptr, true, nullptr, nullptr, 0u);
    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getBatchCount(), 2u);
    EXPECT_EQ(vertexCount(*mesh.getBatch(0).MeshBuffer), 60000u);
    EXPECT_EQ(vertexCount(*mesh.getBatch(1).MeshBuffer), 30000u);
    batch->drop();

    video::CBatchDriver& driver = *Manager->getBatchDriver();
    // The size is in bytes: room for 40,000 vertices of 12 bytes. One draw leaves 10,000 free, too
    // few for the next, so each draw closes a batch well below the 16-bit limit.
    driver.AppendVertexBufferSize = 12 * 40000;
    batch = Manager->compile(nodes, nullptr, true, nullptr, nullptr, 0u);
    EXPECT_EQ(batch->getBatchMesh()->getBatchCount(), 3u) << "room for one draw per append buffer";
    batch->drop();

    // A draw larger than an empty append buffer is left out rather than written past it.
    driver.AppendVertexBufferSize = 12 * 1000;
    batch = Manager->compile(nodes, nullptr, true, nullptr, nullptr, 0u);
    // 30,000 vertices do not fit a buffer for 1,000 even when it is empty. The compile still
    // returns a batch node, with no batches in it.
    EXPECT_EQ(batch->getBatchMesh()->getBatchCount(), 0u);
    batch->drop();
}

TEST_F(BatchDriverTest, DrawsAreCutIntoClustersBySettingAndChoice)
{
    // Four triangles 10 units apart along x.
    CMeshSceneNode* n = meshNode(trianglesBuffer(Driver, 4, 0.f), core::vector3d<float>(0, 0, 0));
    // grid selects which setting is used: cell for the grid or limit for the kd-tree. The other
    // value is ignored for that case.
    struct Case
    {
        const char* what;
        bool grid;
        core::vector3d<float> cell;
        std::uint32_t limit;
        bool choice;
        std::uint32_t segments;
    } cases[] = {
        {"no cell size: whole", true, core::vector3d<float>(0, 0, 0), 0, true, 1},
        {"cells of 10: one per triangle", true, core::vector3d<float>(10, 10, 10), 0, true, 4},
        {"cells of 20: pairs", true, core::vector3d<float>(20, 20, 20), 0, true, 2},
        {"one big cell: whole", true, core::vector3d<float>(1000, 1000, 1000), 0, true, 1},
        {"the choice keeps it whole", true, core::vector3d<float>(10, 10, 10), 0, false, 1},
        // 12 vertices of 12 bytes over a limit of 48: m = 3, 4 per cluster, k = 1: pairs.
        {"kd-tree by size", false, core::vector3d<float>(0, 0, 0), 48, true, 2},
        {"kd-tree limit above the draw: whole", false, core::vector3d<float>(0, 0, 0), 1000, true, 1},
    };
    for (const Case& c : cases)
    {
        // A new callback per case keeps Calls at the number of questions from a single compile.
        ChoiceCallback choice;
        choice.Answer = c.choice;
        CBatchSceneNode* batch =
            c.grid ? Manager->compile(n, nullptr, true, nullptr, &choice, c.cell)
                   : Manager->compile(n, nullptr, true, nullptr, &choice, c.limit);
        const CBatchMesh& mesh = *batch->getBatchMesh();
        EXPECT_EQ(mesh.getSegmentCount(), c.segments) << c.what;
        // The choice is asked once per draw, even where the settings would leave the draw whole
        // anyway.
        EXPECT_EQ(choice.Calls, 1) << c.what;
        ASSERT_EQ(mesh.getBatchCount(), 1u) << c.what;
        // Cutting changes the segments and not the geometry: four triangles keep their 12 indices
        // in one batch however they are grouped.
        EXPECT_EQ(mesh.getBatch(0).MeshBuffer->getPrimitiveStream().getIndexCount(), 12u) << c.what;
        EXPECT_EQ(vertexCount(*mesh.getBatch(0).MeshBuffer), 12u) << c.what << ": every vertex copied once";
        batch->drop();
    }
}

TEST_F(BatchDriverTest, ClusterPiecesPackTheirVerticesIntoOneBuffer)
{
    // Positions and colours in two buffers; two triangles far apart sharing no vertex.
    const float xyz[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 50, 0, 0, 51, 0, 0, 50, 1, 0};
    // The colours number the vertices from 1, so a colour read back from a piece tells which
    // source vertex it came from.
    const std::uint32_t colours[6] = {1, 2, 3, 4, 5, 6};
    Ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(video::EVAM_POSITION | video::EVAM_COLOR0);
    // Copies the data into an array from new[] and hands it over with the final true. The buffer
    // then owns the copy, and the caller must not delete it.
    auto buffer = [&](const void* data, std::uint32_t size) {
        std::uint8_t* copy = new std::uint8_t[size];
        std::memcpy(copy, data, size);
        return Driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, size, copy, true);
    };
    streams->setStream(video::EVA_POSITION,
                       video::SVertexStream(buffer(xyz, sizeof(xyz)), 0, video::EVA_POSITION, video::EVAVT_FLOAT, 3, 12));
    streams->setStream(video::EVA_COLOR0, video::SVertexStream(buffer(colours, sizeof(colours)), 0, video::EVA_COLOR0,
                                                               video::EVAVT_UBYTE, 4, 4));
    streams->setVertexCount(6);
    // Just the index data of this mesh is used: two triangles over six vertices, matching the
    // streams built above.
    const Ptr<CMeshBuffer> indexed = trianglesBuffer(Driver, 2, 0.f);
    const video::CPrimitiveStream primitives = indexed->getPrimitiveStream();

    video::CBatchDriver& driver = *Manager->getBatchDriver();
    // The test calls makePieces() directly and not through compile(), so it sets the clustering
    // fields itself. Cells of 10 separate the triangle at x 0 from the one at x 50.
    driver.UseKdTreeClustering = false;
    driver.ClusterCellSize = core::vector3d<float>(10, 10, 10);
    // 99 differs from the 12 expected further down, so that check shows that the function wrote
    // the value.
    std::uint32_t smallest = 99;
    EXPECT_FALSE(video::isVertexStreamHomolaced(*streams, smallest)) << "two strides";
    std::vector<video::CBatchDriver::SPiece> pieces;
    driver.makePieces(streams, primitives, nullptr, pieces);
    ASSERT_EQ(pieces.size(), 2u);
    const video::CVertexStreams& piece = *pieces[1].first;
    const video::SVertexStream* position = piece.getStream(video::EVA_POSITION);
    const video::SVertexStream* colour = piece.getStream(video::EVA_COLOR0);
    // The two sources are packed into one record: 12 bytes of position followed by 4 of colour.
    EXPECT_EQ(position->Stride, 16u);
    EXPECT_EQ(position->Offset, 0u);
    EXPECT_EQ(colour->Offset, 12u);
    EXPECT_EQ(colour->Buffer, position->Buffer);
    // The piece holds the three vertices its triangle uses, not all six of the source.
    EXPECT_EQ(pieces[1].second.getVertexEnd(), 3u);
    const std::uint8_t* record = static_cast<const std::uint8_t*>(position->Buffer->getData());
    float x = 0;
    std::uint32_t c = 0;
    std::memcpy(&x, record, 4);
    std::memcpy(&c, record + 12, 4);
    // The order of the pieces is left open. If x is 50 the record is source vertex 3 with colour
    // 4, otherwise it is vertex 0 with colour 1.
    const bool secondIsFar = x == 50.f;
    EXPECT_EQ(c, secondIsFar ? 4u : 1u) << "each vertex's colour follows its position";

    // Interleaved with the first attribute at 12: offsets are reduced by 12.
    Ptr<video::CVertexStreams> interleaved = video::CVertexStreams::allocate(video::EVAM_POSITION | video::EVAM_COLOR0);
    // Each 32-byte record has 12 unused bytes, then the position at 12 and the colour at 24. The
    // colour bytes stay zero, as offsets are what is checked here.
    std::vector<std::uint8_t> records(6 * 32, 0);
    for (int v = 0; v < 6; ++v)
        std::memcpy(records.data() + 32 * v + 12, xyz + 3 * v, 12);
    const Ptr<video::IBuffer> shared = buffer(records.data(), static_cast<std::uint32_t>(records.size()));
    interleaved->setStream(video::EVA_POSITION, video::SVertexStream(shared, 12, video::EVA_POSITION, video::EVAVT_FLOAT, 3, 32));
    interleaved->setStream(video::EVA_COLOR0, video::SVertexStream(shared, 24, video::EVA_COLOR0, video::EVAVT_UBYTE, 4, 32));
    interleaved->setVertexCount(6);
    EXPECT_TRUE(video::isVertexStreamHomolaced(*interleaved, smallest));
    EXPECT_EQ(smallest, 12u);
    // Emptied before each call so that the size below counts the pieces of that call alone.
    pieces.clear();
    driver.makePieces(interleaved, primitives, nullptr, pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].first->getStream(video::EVA_POSITION)->Offset, 0u);
    EXPECT_EQ(pieces[0].first->getStream(video::EVA_COLOR0)->Offset, 12u);
    // An interleaved source keeps its record size of 32. The offsets move, 12 to 0 and 24 to 12,
    // but the record is not repacked to 16 bytes.
    EXPECT_EQ(pieces[0].first->getStream(video::EVA_COLOR0)->Stride, 32u);

    // Lines are not clustered (and the append step skips them).
    pieces.clear();
    video::CPrimitiveStream lines = primitives;
    // Changes a copy, so the triangle stream stays as it was. The cell size of 10 is still set,
    // which leaves the primitive type as the reason for getting one piece.
    lines.setPrimitiveType(video::EPT_LINES);
    driver.makePieces(streams, lines, nullptr, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    // An uncut draw hands back the very same stream set, not a copy of it.
    EXPECT_EQ(pieces[0].first, streams);
}

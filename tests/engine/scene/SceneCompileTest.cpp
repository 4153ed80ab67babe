// Scene compilation on the recording null driver: the compile's walk and restored state, the
// default segment and end-of-batch callbacks on a hand-filled append buffer, and the one-pass
// renderers the batches get. The nodes here draw nothing, so the batch driver's calls are stood
// in for by calling the callbacks as it would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/core/stringUtil.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/sceneCompile.h"
#include "engine/scene/CBatchDriver.h"
#include "tests/engine/scene/SceneTestFixture.h"
#include "tests/support/RecordingLogger.h"

using namespace scene_test;

namespace {

// Adds to the scene fixture the two things the batch driver would hand to the callbacks: a filled
// append buffer and a record describing one draw call.
class SceneCompileTest : public SceneManagerTest
{
protected:
    // An append buffer holding one triangle of positions, as the batch driver leaves it.
    Ptr<CAppendMeshBuffer> filledAppendBuffer()
    {
        Ptr<CAppendMeshBuffer> buffer = new CAppendMeshBuffer(1024, 256, Driver, video::EBU_CPU_ONLY, video::EVAM_ALL);
        buffer->configureStream(0, 0, video::EVAVT_FLOAT, 3);
        // One stream of three 4-byte floats makes a 12-byte vertex, so the nine floats below are
        // three vertices.
        buffer->adjustStride(12);
        const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        std::memcpy(buffer->VertexBuffer->getData(), xyz, sizeof(xyz));
        const std::uint16_t indices[3] = {0, 1, 2};
        std::memcpy(buffer->IndexBuffer->getData(), indices, sizeof(indices));
        // Copying into the buffers does not move their fill marks, so these are set by hand: 36
        // bytes of vertices and 6 bytes of 16-bit indices, three of each.
        buffer->VertexBytesUsed = sizeof(xyz);
        buffer->IndexBytesUsed = sizeof(indices);
        return buffer;
    }

    static SCompileInfo info(const video::CPrimitiveStream& primitives, const Ptr<CMeshBuffer>& source)
    {
        SCompileInfo record;
        // The record keeps the address of the stream, so the caller's stream must outlive the
        // record. Fields not set here keep their defaults.
        record.PrimitiveStream = &primitives;
        record.SourceMeshBuffer = source;
        return record;
    }
};

struct RecordingSegmentCallback : ISegmentCompileCallback
{
    void operator()(CBatchMesh*, void* segment, const SCompileInfo& info) override
    {
        // The segment argument carries a segment number in a pointer, not an address, so it is
        // turned back into an integer and never dereferenced.
        Segments.push_back(reinterpret_cast<std::uintptr_t>(segment));
        Managers.push_back(info.SceneManager);
    }
    std::vector<std::uintptr_t> Segments;
    std::vector<CSceneManager*> Managers;
};

} // namespace

TEST_F(SceneCompileTest, ACompileWalksWithoutCullingMergesBlendedGeometryAndRestoresTheManager)
{
    // Each node stands for one rule: a transparent entry, an automatic one with a blended
    // material, an invisible node, and one the camera cannot see.
    node("blended", {{ESNRP_TRANSPARENT, nullptr}});
    node("automatic", {{ESNRP_AUTOMATIC, material(Blended)}});
    LogNode* hidden = node("hidden", {{ESNRP_SOLID, nullptr}});
    hidden->setVisible(false);
    LogNode* behind = node("behind", {{ESNRP_SOLID, nullptr}});
    behind->setAutomaticCulling(EAC_FRUSTUM_BOX);
    behind->setPosition(core::vector3d<float>(0, 0, -50));
    activeCamera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 10));
    Manager->update(0.f, false);
    // An ordinary frame first shows that this node really is culled. Without that, finding it in
    // the compile's log would not prove that culling was off.
    Manager->drawAll();
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "behind@4"), 0) << "culled in a frame";
    // Clearing the log leaves only the compile's own draws to be compared.
    Log.clear();

    std::vector<video::IVideoDriver*> drivers;
    // The driver is sampled during the draw, because the manager has its usual one back once
    // compile returns. The callback stays on the node and runs again in the second compile, so the
    // vector must outlive both.
    behind->OnRender = [&](void*) { drivers.push_back(Manager->getVideoDriver()); };
    // The cast on the null node and the unsigned last argument select this overload rather than
    // the grid form used below. With a null node the whole tree is walked.
    CBatchSceneNode* batch = Manager->compile(static_cast<ISceneNode*>(nullptr), nullptr, true, nullptr, nullptr, 0u);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->getID(), -1);
    // Entries without a material are ordered by node address, which varies between runs, so only
    // the set of drawn nodes is compared.
    std::sort(Log.begin(), Log.end());
    EXPECT_EQ(Log, (std::vector<std::string>{"automatic@4", "behind@4", "blended@4"}))
        << "no culling, nothing invisible, blended entries solid";
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0], Manager->getBatchDriver());
    // From here on the checks cover what the compile must undo: the swapped driver, the compiling
    // flag, the append buffers and the end-of-batch callback.
    EXPECT_EQ(Manager->getVideoDriver(), Driver);
    EXPECT_FALSE(Manager->isCompiling());
    EXPECT_EQ(Manager->getBatchDriver()->getAppendBufferCount(), 0u);
    EXPECT_EQ(Manager->getBatchDriver()->EndOfBatchCallback, nullptr);
    EXPECT_EQ(batch->getBatchMesh()->getBatchCount(), 0u) << "the nodes drew nothing";
    EXPECT_EQ(batch->getBoundingBox(), core::aabbox3d<float>()) << "the default box without segments";

    // A given node is filled and returned; the grid form over a list of subtrees.
    Log.clear();
    CBatchSceneNode* again =
        Manager->compile(std::vector<ISceneNode*>{behind}, batch, false, nullptr, nullptr, core::vector3d<float>(0, 0, 0));
    EXPECT_EQ(again, batch);
    EXPECT_EQ(Log, (std::vector<std::string>{"behind@4"}));
    EXPECT_FALSE(Manager->getBatchDriver()->UseKdTreeClustering);
    // The second compile returned the same node, so there is one reference to give up, not two.
    batch->drop();
}

TEST_F(SceneCompileTest, SegmentsOpenBatchesAndKeepDynamicSources)
{
    CBatchSceneNode* batch = new CBatchSceneNode(-1);
    LogNode* source = node("source", {{ESNRP_SOLID, nullptr}});
    source->setRenderingLayer(3);
    RecordingSegmentCallback user;
    // The user callback is handed to the default one, which is expected to call it once per
    // segment with the segment's number and the scene manager.
    SDefaultSegmentCompileCallback segments(batch, Manager, &user);
    // The end-of-batch callback is given the segment callback because closing a batch must reset
    // the batch index kept there.
    SDefaultEndOfBatchCallback endOfBatch(batch, &segments, Driver);

    Ptr<CMeshBuffer> dynamic = new CMeshBuffer(), fixed = new CMeshBuffer();
    // Dynamic content is the only difference between the two buffers, so it alone explains why one
    // segment keeps its source and the other has null.
    dynamic->setDynamicContent(1);
    // The stream covers six indices and the vertices from 2 up to 6, which is why the segment
    // below spans 4 vertices and 6 indices.
    const video::CPrimitiveStream primitives(nullptr, video::EIT_16BIT, 0, 6, 2, 6, video::EPT_TRIANGLES);

    // The manager publishes the node being drawn; the segment takes its layer and box.
    Manager->registerNodeForRendering(source, nullptr, nullptr, ESNRP_SOLID, nullptr, CSceneManager::NodeRenderingLayer);
    // The callbacks run inside the node's draw, while the manager still knows which node is
    // current.
    source->OnRender = [&](void*) {
        segments(nullptr, nullptr, info(primitives, dynamic));
        segments(nullptr, nullptr, info(primitives, fixed));
    };
    Manager->renderLists(Driver);

    CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getSegmentCount(), 2u);
    EXPECT_EQ(mesh.getBatchCount(), 1u) << "two draw calls, one batch";
    const CBatchMesh::SSegment& first = *mesh.getSegment(0);
    EXPECT_EQ(first.VertexEnd - first.VertexStart, 4);
    EXPECT_EQ(first.IndexEnd - first.IndexStart, 6u);
    EXPECT_EQ(first.RenderingLayer, 3);
    EXPECT_EQ(first.SourceBuffer, dynamic.get());
    // The segment holds the address of the node's box and not a copy, so it is good only as long
    // as the node lives.
    EXPECT_EQ(first.BoundingBox, &source->getBoundingBox());
    EXPECT_EQ(mesh.getSegment(1)->IndexStart, 6u) << "the second segment follows the first";
    EXPECT_EQ(mesh.getSegment(1)->SourceBuffer, nullptr);
    EXPECT_EQ(user.Segments, (std::vector<std::uintptr_t>{0, 1}));
    EXPECT_EQ(user.Managers, (std::vector<CSceneManager*>{Manager, Manager}));

    Ptr<CAppendMeshBuffer> appended = filledAppendBuffer();
    endOfBatch(*appended, material(Opaque));
    // An index of -1 means that no batch is open, so the next segment has to start one.
    EXPECT_EQ(segments.BatchIndex, -1);
    segments(nullptr, nullptr, info(primitives, fixed));
    EXPECT_EQ(mesh.getBatchCount(), 2u) << "the next draw call opens a new batch";
    // Segment numbers run on across batches: the third segment is number 2 and belongs to batch 1.
    EXPECT_EQ(mesh.getSegmentInfo(2).Batch, 1u);
    batch->drop();
}

TEST_F(SceneCompileTest, EveryBatchGetsItsGeometryAndAOnePassRendererOfItsOwn)
{
    CBatchSceneNode* batch = new CBatchSceneNode(-1);
    SDefaultSegmentCompileCallback segments(batch, Manager, nullptr);
    SDefaultEndOfBatchCallback endOfBatch(batch, &segments, Driver);
    const video::CPrimitiveStream primitives(nullptr, video::EIT_16BIT, 0, 3, 0, 3, video::EPT_TRIANGLES);
    Ptr<CAppendMeshBuffer> appended = filledAppendBuffer();
    Ptr<CMaterial> source = material(Opaque, 0.5f);

    for (int i = 0; i < 2; ++i)
    {
        // The same random sequence twice: the second renderer name collides with the first.
        std::srand(77);
        segments(nullptr, nullptr, info(primitives, nullptr));
        // Both batches are taken from the same append buffer, so each needs geometry of its own.
        endOfBatch(*appended, source);
    }
    endOfBatch.finalize();
    // The batch node is set up after finalize, once the last batch has been completed too.
    batch->setup(true, Driver);

    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getBatchCount(), 2u);
    struct
    {
        Ptr<CMeshBuffer> Buffer;
        Ptr<CMaterial> Material;
    } first{mesh.getBatch(0).MeshBuffer, mesh.getBatch(0).Material}, second{mesh.getBatch(1).MeshBuffer,
                                                                            mesh.getBatch(1).Material};
    ASSERT_TRUE(first.Buffer && first.Material && second.Material);
    EXPECT_EQ(first.Buffer->getPrimitiveStream().getIndexCount(), 3u);
    EXPECT_EQ(first.Buffer->getPrimitiveStream().getVertexEnd(), 3u);
    EXPECT_EQ(first.Buffer->getVertexStreams()->getVertexCount(), 3u);
    EXPECT_NE(first.Buffer->getVertexStreams()->begin()->Buffer, appended->VertexBuffer) << "copied out";
    // The triangle's corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) give a box that is flat in z.
    EXPECT_EQ(batch->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 1, 1, 0));

    const video::CMaterialRenderer& renderer = *first.Material->getMaterialRenderer();
    EXPECT_NE(&renderer, Opaque.get());
    EXPECT_EQ(std::strlen(renderer.getName()), 20u);
    EXPECT_STREQ(renderer.getTechnique(0).name.c_str(), "ZeTechnique");
    // The renderer is new, but its pass uses the very shader of the source's pass.
    EXPECT_EQ(renderer.getPass(0, 0).shader, Opaque->getPass(0, 0).shader);
    // Starting at 0 means the 0.5 below can only come from the material.
    float gain = 0.f;
    EXPECT_TRUE(first.Material->getParameter(renderer.getParameterID("Gain"), 0, gain));
    EXPECT_EQ(gain, 0.5f) << "the source material's values";
    EXPECT_NE(first.Material->getMaterialRenderer(), second.Material->getMaterialRenderer())
        << "a colliding name is drawn again, never replacing a renderer";
    EXPECT_STRNE(renderer.getName(), second.Material->getMaterialRenderer()->getName());
    batch->drop();
}

TEST_F(SceneCompileTest, SolidNodesWithoutAMaterialCompileInTheOrderOfTheirAddresses)
{
    // Mesh nodes register without a material, and such entries sort by node address: a compile
    // meets them in that order, not in their order in the tree. The tree here holds them from the
    // highest address down, so the two orders are opposite whatever the allocator hands out.
    std::vector<LogNode*> nodes;
    for (const char* name : {"a", "b", "c", "d"})
    {
        // The nodes are made without a parent, because their addresses must be known before the
        // order of insertion can be chosen.
        LogNode* n = new LogNode(Log, name);
        n->Registrations = {{ESNRP_SOLID, nullptr}};
        nodes.push_back(n);
    }
    std::sort(nodes.begin(), nodes.end(), std::greater<LogNode*>());
    std::vector<ISceneNode*> subtrees;
    std::vector<std::string> byAddress;
    for (LogNode* n : nodes)
    {
        Root->addChild(n);
        // The root holds its own reference by now, so the node stays valid for the uses below.
        n->drop();
        subtrees.push_back(n);
        // The loop runs from the highest address down, so inserting at the front builds the list
        // from the lowest up, which is the expected draw order.
        byAddress.insert(byAddress.begin(), std::string(n->getName()) + "@4");
    }
    Manager->update(0.f, false);

    CBatchSceneNode* batch = Manager->compile(subtrees, nullptr, false, nullptr, nullptr, core::vector3d<float>(0, 0, 0));
    ASSERT_TRUE(batch);
    EXPECT_EQ(Log, byAddress);
    batch->drop();
}

TEST_F(SceneCompileTest, ABatchLeftWithoutARendererIsNotReported)
{
    CBatchSceneNode* batch = new CBatchSceneNode(-1);
    SDefaultSegmentCompileCallback segments(batch, Manager, nullptr);
    SDefaultEndOfBatchCallback endOfBatch(batch, &segments, Driver);
    const video::CPrimitiveStream primitives(nullptr, video::EIT_16BIT, 0, 3, 0, 3, video::EPT_TRIANGLES);
    Ptr<CAppendMeshBuffer> appended = filledAppendBuffer();
    segments(nullptr, nullptr, info(primitives, nullptr));
    endOfBatch(*appended, material(Opaque, 0.5f));

    // Every name the batch's renderer could draw is taken already.
    std::srand(91);
    // Keeping the renderers here keeps their names in use until the test ends.
    std::vector<Ptr<video::CMaterialRenderer>> taken;
    // Draws as many names as the batch may try, each from randomString(20), so no attempt is left
    // that could succeed.
    for (int attempt = 0; attempt < SDefaultEndOfBatchCallback::NameAttempts; ++attempt)
        taken.push_back(renderer(core::randomString(20).c_str(), {"Default"}, false));
    // The same seed replays the same names. This works only if nothing else draws random numbers
    // between the seed and the names.
    std::srand(91);
    // The logger is put in place only now, so it sees the messages of finalize and none from the
    // preparation.
    tarn::test::ScopedGlobalLogger log;
    // The names were taken after the batch had ended, so the test relies on the last batch's
    // renderer being named in finalize.
    endOfBatch.finalize();
    EXPECT_EQ(log.logger().texts(), std::vector<std::string>{});
    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getBatchCount(), 1u);
    EXPECT_TRUE(mesh.getBatch(0).MeshBuffer) << "the geometry is kept";
    EXPECT_FALSE(mesh.getBatch(0).Material);
    batch->drop();
}

// CPU skinning and the matrices and box it rests on, checked against hand-computed values with
// joints placed by hand.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "engine/collada/CColladaSkinTechnique.h"
#include "engine/collada/CColladaSkinning.h"
#include "engine/collada/CVectorView.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CVertexStreams.h"
#include "tests/engine/video/VideoDoubles.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using namespace korin::collada::detail;

namespace {

core::CMatrix4<float> translation(float x, float y, float z)
{
    core::CMatrix4<float> m;
    m.setTranslation(core::vector3d<float>(x, y, z));
    return m;
}

core::CMatrix4<float> scale(float s)
{
    core::CMatrix4<float> m;
    m[0] = m[5] = m[10] = s;
    m.setDefinitelyIdentityMatrix(false);
    return m;
}

// Three weights per vertex: four index bytes, three floats.
std::vector<std::uint8_t> influences(const std::vector<std::vector<float>>& weights,
    const std::vector<std::vector<std::uint8_t>>& joints)
{
    std::vector<std::uint8_t> out(weights.size() * 16, 0);
    for (std::size_t v = 0; v < weights.size(); ++v)
    {
        std::memcpy(&out[v * 16], joints[v].data(), joints[v].size());
        std::memcpy(&out[v * 16 + 4], weights[v].data(), weights[v].size() * sizeof(float));
    }
    return out;
}

void expectNear(const float* got, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(got[0], x);
    EXPECT_FLOAT_EQ(got[1], y);
    EXPECT_FLOAT_EQ(got[2], z);
}

} // namespace

TEST(ColladaSkinning, skinnedPositionsAndNormalsMatchHandComputation)
{
    // Joint 0 moves by (1, 2, 3); joint 1 doubles. Identity inverse binds and bind shape.
    const std::vector<core::CMatrix4<float>> matrices{translation(1, 2, 3), scale(2)};
    struct Case
    {
        const char* what;
        std::vector<float> weights;
        std::vector<std::uint8_t> joints;
        float position[3];
        float normal[3];
    };
    // Source point (1, 1, 1), normal (0, 1, 0).
    const Case cases[] = {
        {"loop stops at the zero weight", {0.5f, 0.0f, 0.5f}, {0, 1, 1, 0}, {1.0f, 1.5f, 2.0f}, {0, 0.5f, 0}},
        {"weights are not renormalised", {0.5f, 0.25f, 0.0f}, {0, 0, 0, 0}, {1.5f, 2.25f, 3.0f}, {0, 0.75f, 0}},
        {"first weight zero puts the vertex at the origin", {0.0f, 1.0f, 1.0f}, {0, 1, 1, 0}, {0, 0, 0}, {0, 0, 0}},
        {"two joints blend", {0.5f, 0.5f, 0.0f}, {0, 1, 0, 0}, {2.0f, 2.5f, 3.0f}, {0, 1.5f, 0}},
        {"joint index past the count is skipped", {1.0f, 0.5f, 0.0f}, {7, 0, 0, 0}, {1.0f, 1.5f, 2.0f}, {0, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> record = influences({c.weights}, {c.joints});
        const float source[3] = {1, 1, 1};
        const float sourceNormal[3] = {0, 1, 0};
        float out[3] = {9, 9, 9};
        float outNormal[3] = {9, 9, 9};
        SSkinningArrays a;
        a.SourcePositions = reinterpret_cast<const std::uint8_t*>(source);
        a.SourceNormals = reinterpret_cast<const std::uint8_t*>(sourceNormal);
        a.Positions = reinterpret_cast<std::uint8_t*>(out);
        a.Normals = reinterpret_cast<std::uint8_t*>(outNormal);
        a.Influences = record.data();
        a.WeightsPerVertex = 3;
        skinVertices(a, 1, matrices);
        expectNear(out, c.position[0], c.position[1], c.position[2]);
        expectNear(outNormal, c.normal[0], c.normal[1], c.normal[2]);
    }
}

TEST(ColladaSkinning, positionsOnlyWithoutNormalStorageAndStridesRespected)
{
    const std::vector<core::CMatrix4<float>> matrices{translation(0, 0, 1)};
    const std::vector<std::uint8_t> record = influences({{1, 0, 0}, {1, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}});
    // Source interleaved at 20 bytes per vertex, output at 12.
    float source[10] = {1, 2, 3, -1, -1, 4, 5, 6, -1, -1};
    float out[6] = {};
    SSkinningArrays a;
    a.SourcePositions = reinterpret_cast<const std::uint8_t*>(source);
    a.SourcePositionStride = 20;
    a.Positions = reinterpret_cast<std::uint8_t*>(out);
    a.Influences = record.data();
    a.WeightsPerVertex = 3;
    skinVertices(a, 2, matrices);
    expectNear(out, 1, 2, 4);
    expectNear(out + 3, 4, 5, 7);
}

TEST(ColladaSkinning, skinningMatricesComposeJointInverseBindAndBindShape)
{
    float inverseBind[48];
    for (int j = 0; j < 3; ++j)
        std::memcpy(inverseBind + 16 * j, translation(0, 0, 5).pointer(), sizeof(float) * 16);
    const core::CMatrix4<float> bindShape = translation(1, 0, 0);
    const core::CMatrix4<float> doubled = scale(2);
    const core::CMatrix4<float> identity; // carries the identity mark
    const std::vector<const core::CMatrix4<float>*> joints{&doubled, &identity, nullptr};
    std::vector<core::CMatrix4<float>> out;
    bool logged = false;
    computeSkinningMatrices(joints, inverseBind, bindShape.pointer(), out, logged);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(logged);
    // 2 × (p + (1, 0, 5)).
    EXPECT_FLOAT_EQ(out[0][0], 2.0f);
    EXPECT_FLOAT_EQ(out[0][12], 2.0f);
    EXPECT_FLOAT_EQ(out[0][14], 10.0f);
    EXPECT_FALSE(out[0].getDefinitelyIdentityMatrix());
    // The identity-marked joint and the missing one give inverse bind × bind shape.
    for (int j = 1; j < 3; ++j)
    {
        EXPECT_FLOAT_EQ(out[j][0], 1.0f);
        EXPECT_FLOAT_EQ(out[j][12], 1.0f);
        EXPECT_FLOAT_EQ(out[j][14], 5.0f);
        EXPECT_FLOAT_EQ(out[j][15], 1.0f);
    }
}

TEST(ColladaSkinning, boundingBoxFromJointPositionsOrJointBoxes)
{
    const core::CMatrix4<float> a = translation(1, 2, 3);
    const core::CMatrix4<float> b = translation(-1, 0, 0);
    const std::vector<const core::CMatrix4<float>*> joints{&a, &b, nullptr};
    const core::aabbox3d<float> points = computeJointBoundingBox(joints, nullptr);
    EXPECT_EQ(points, core::aabbox3d<float>(-1, 0, 0, 1, 2, 3));
    const float boxes[18] = {-1, -1, -1, 1, 1, 1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0};
    const core::aabbox3d<float> joined = computeJointBoundingBox(joints, boxes);
    EXPECT_EQ(joined, core::aabbox3d<float>(-1, 0, 0, 2, 3, 4));
    // Every joint counts, even past 255 of them.
    std::vector<core::CMatrix4<float>> many(256, translation(0, 0, 0));
    many[255] = translation(7, 7, 7);
    std::vector<const core::CMatrix4<float>*> manyJoints;
    for (const auto& m : many)
        manyJoints.push_back(&m);
    const core::aabbox3d<float> big = computeJointBoundingBox(manyJoints, nullptr);
    EXPECT_EQ(big, core::aabbox3d<float>(0, 0, 0, 7, 7, 7));
}

namespace {

boost::intrusive_ptr<video::IBuffer> cpuBuffer(const void* bytes, std::uint32_t size)
{
    auto* data = new std::uint8_t[size];
    std::memcpy(data, bytes, size);
    return new tarn::test::FakeBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, size, data, true);
}

class NamedNode : public scene::CEmptySceneNode
{
public:
    explicit NamedNode(const char* scopeId) : ScopeId(scopeId) {}
    const char* getScopeID() const override { return ScopeId; }

private:
    const char* ScopeId;
};

} // namespace

TEST(ColladaSkinning, skinStreamsReadsTheInfluenceStreamAndWritesTheProxy)
{
    using namespace korin::video;
    // Two vertices, interleaved position and normal in the source.
    const float source[12] = {1, 1, 1, 0, 1, 0, 2, 0, 0, 1, 0, 0};
    auto sourceBuffer = cpuBuffer(source, sizeof source);
    const SVertexStream sourceStreams[] = {
        SVertexStream(sourceBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 24),
        SVertexStream(sourceBuffer, 12, EVA_NORMAL, EVAVT_FLOAT, 3, 24)};
    auto sourceSet = CVertexStreams::allocate(2, EVAM_POSITION | EVAM_NORMAL, 0, 2, sourceStreams);
    ASSERT_TRUE(sourceSet);

    // Two weights per vertex: 12-byte records.
    const std::vector<std::uint8_t> records = [] {
        std::vector<std::uint8_t> r(24, 0);
        const float w0[2] = {0.5f, 0.5f};
        const float w1[2] = {1.0f, 0.0f};
        r[0] = 0;
        r[1] = 1;
        std::memcpy(&r[4], w0, 8);
        r[12] = 1;
        std::memcpy(&r[16], w1, 8);
        return r;
    }();
    auto influences = cpuBuffer(records.data(), 24);
    const float zeros[12] = {};
    auto output = cpuBuffer(zeros, sizeof zeros);
    const SVertexStream proxyStreams[] = {
        SVertexStream(output, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12),
        SVertexStream(output, 24, EVA_NORMAL, EVAVT_FLOAT, 3, 12),
        SVertexStream(influences, 4, EVA_SKIN_WEIGHTS, EVAVT_FLOAT, 2, 12),
        SVertexStream(influences, 0, EVA_SKIN_INDICES, EVAVT_UBYTE, 4, 12)};
    auto proxy = CVertexStreams::allocate(2, EVAM_POSITION | EVAM_NORMAL | EVAM_SKIN_WEIGHTS | EVAM_SKIN_INDICES, 0,
                                          4, proxyStreams);
    ASSERT_TRUE(proxy);

    const std::vector<core::CMatrix4<float>> matrices{translation(1, 2, 3), scale(2)};
    ASSERT_TRUE(skinStreams(*sourceSet, *proxy, 0, 2, 2, matrices));
    const float* out = static_cast<const float*>(output->map(EBRMA_READ));
    ASSERT_NE(out, nullptr);
    expectNear(out, 2.0f, 2.5f, 3.0f); // 0.5 × (2, 3, 4) + 0.5 × (2, 2, 2)
    expectNear(out + 3, 4, 0, 0);
    expectNear(out + 6, 0, 1.5f, 0);
    expectNear(out + 9, 2, 0, 0);
    output->unmap();

    // A range past the buffers is refused, not read.
    EXPECT_FALSE(skinStreams(*sourceSet, *proxy, 0, 3, 2, matrices));
    // A record stride that does not match the weight count is refused.
    EXPECT_FALSE(skinStreams(*sourceSet, *proxy, 0, 2, 3, matrices));
}

TEST(ColladaSkinning, jointLookUpFindsNodesByScopeIdOncePerAttachment)
{
    boost::intrusive_ptr<scene::CEmptySceneNode> root(new scene::CEmptySceneNode(), false);
    boost::intrusive_ptr<NamedNode> hip(new NamedNode("hip"), false);
    root->addChild(hip.get());
    collada::SSkinCache cache;
    lookUpJoints(root.get(), {"hip", "missing", nullptr}, cache);
    ASSERT_EQ(cache.JointTransformations.size(), 3u);
    EXPECT_EQ(cache.JointTransformations[0], &hip->getAbsoluteTransformation());
    EXPECT_EQ(cache.JointTransformations[1], nullptr);
    EXPECT_EQ(cache.JointTransformations[2], nullptr);
    EXPECT_EQ(cache.DirtyFlags & collada::ESCD_JOINT_POINTERS, 0u);
    // Clean pointers are not looked up again.
    cache.JointTransformations[0] = nullptr;
    lookUpJoints(root.get(), {"hip"}, cache);
    EXPECT_EQ(cache.JointTransformations.size(), 3u);
}

namespace {

// A skin record in the arena: identity inverse binds and bind shape, joints named "a", "b",
// two weights per vertex. Frees its blocks and the record's influence buffer on leaving.
struct ArenaSkin
{
    explicit ArenaSkin(const std::vector<std::uint8_t>& records)
    {
        Offsets.push_back(res::Arena::allocate(sizeof(collada::SSkin)));
        Skin = static_cast<collada::SSkin*>(res::Arena::at(Offsets.back()));
        const core::CMatrix4<float> identity;
        std::memcpy(Skin->BindShapeMatrix, identity.pointer(), sizeof(float) * 16);
        float* inverseBinds = static_cast<float*>(block(sizeof(float) * 32));
        std::memcpy(inverseBinds, identity.pointer(), sizeof(float) * 16);
        std::memcpy(inverseBinds + 16, identity.pointer(), sizeof(float) * 16);
        Skin->InverseBindMatrices.set(inverseBinds);
        auto* joints = static_cast<collada::Text*>(block(sizeof(collada::Text) * 2));
        const char* names[2] = {"a", "b"};
        for (int j = 0; j < 2; ++j)
        {
            char* name = static_cast<char*>(block(2));
            name[0] = names[j][0];
            joints[j].set(name);
        }
        Skin->Joints.set(joints);
        Skin->JointCount = 2;
        auto* influences = static_cast<std::uint8_t*>(block(records.size()));
        std::memcpy(influences, records.data(), records.size());
        Skin->Influences.set(influences);
        Skin->WeightsPerVertex = 2;
    }
    ~ArenaSkin()
    {
        boost::intrusive_ptr<video::IBuffer> held(Skin->InfluenceBuffer.get(), false);
        Skin->InfluenceBuffer.reset();
        for (std::uint32_t o : Offsets)
            res::Arena::free(o);
    }
    void* block(std::size_t bytes)
    {
        Offsets.push_back(res::Arena::allocate(bytes));
        return res::Arena::at(Offsets.back());
    }
    collada::SSkin* Skin = nullptr;
    std::vector<std::uint32_t> Offsets;
};

} // namespace

TEST(ColladaSkinning, softwareTechniqueSkinsIntoTheStorageTheDriverLends)
{
    using namespace korin::video;
    tarn::test::RecordingDriver driver;
    // Vertex 0 half on each joint, vertex 1 fully on joint b.
    std::vector<std::uint8_t> records(24, 0);
    const float w0[2] = {0.5f, 0.5f};
    const float w1[2] = {1.0f, 0.0f};
    records[1] = 1;
    std::memcpy(&records[4], w0, 8);
    records[12] = 1;
    std::memcpy(&records[16], w1, 8);
    ArenaSkin arena(records);

    boost::intrusive_ptr<scene::CEmptySceneNode> root(new scene::CEmptySceneNode(), false);
    boost::intrusive_ptr<NamedNode> a(new NamedNode("a"), false);
    boost::intrusive_ptr<NamedNode> b(new NamedNode("b"), false);
    root->addChild(a.get());
    root->addChild(b.get());
    a->setPosition(1, 2, 3);
    b->setPosition(0, 0, -1);
    root->updateAbsolutePosition(true);

    const float source[12] = {1, 1, 1, 0, 1, 0, 2, 0, 0, 1, 0, 0};
    auto sourceBuffer = cpuBuffer(source, sizeof source);
    const SVertexStream sourceStreams[] = {SVertexStream(sourceBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 24),
                                           SVertexStream(sourceBuffer, 12, EVA_NORMAL, EVAVT_FLOAT, 3, 24)};
    boost::intrusive_ptr<scene::CMeshBuffer> mesh(new scene::CMeshBuffer(
        CVertexStreams::allocate(2, EVAM_POSITION | EVAM_NORMAL, 0, 2, sourceStreams),
        CPrimitiveStream(nullptr, EIT_NONE, 0, 0, 0, 2, EPT_TRIANGLES)));

    collada::SSkinCache cache;
    collada::detail::CColladaSoftwareSkinTechnique technique(*arena.Skin, cache);
    technique.attach(root.get());
    collada::SSkinBuffer skinBuffer;
    // Kept process buffers: no storage until the draw lends some.
    EXPECT_FALSE(technique.init(skinBuffer, mesh.get(), &driver, true));
    ASSERT_TRUE(skinBuffer.ProxyBuffer);
    CVertexStreams& proxy = *skinBuffer.ProxyBuffer->getVertexStreams();
    EXPECT_FALSE(proxy.getStream(EVA_POSITION)->Buffer);
    EXPECT_EQ(proxy.getStream(EVA_SKIN_INDICES)->Buffer.get(), arena.Skin->InfluenceBuffer.get());
    EXPECT_EQ(skinBuffer.SkinIndicesStream, proxy.getStream(EVA_SKIN_INDICES) - proxy.begin());

    const std::uint32_t r =
        technique.onPrepareBufferForRendering(collada::EPBS_RENDERING, &driver, skinBuffer, mesh.get());
    ASSERT_TRUE(r & EDAR_OK);
    {
        collada::detail::CVectorView positions, normals;
        ASSERT_TRUE(positions.open(proxy.getStream(EVA_POSITION), 0, 2, false));
        const float* p0 = reinterpret_cast<const float*>(positions.Data);
        const float* p1 = reinterpret_cast<const float*>(positions.Data + positions.Stride);
        expectNear(p0, 1.5f, 2.0f, 2.0f); // 0.5 × (2, 3, 4) + 0.5 × (1, 1, 0)
        expectNear(p1, 2, 0, -1);
        ASSERT_TRUE(normals.open(proxy.getStream(EVA_NORMAL), 0, 2, false));
        expectNear(reinterpret_cast<const float*>(normals.Data), 0, 1, 0);
        expectNear(reinterpret_cast<const float*>(normals.Data + normals.Stride), 1, 0, 0);
    }
    driver.releaseProcessBuffer(EPBT_SCRATCH, skinBuffer.ProxyBuffer->getVertexStreams(), 0,
                                EVAM_POSITION | EVAM_NORMAL, nullptr);
    // The joint box without joint boxes: the two joint positions.
    EXPECT_EQ(technique.computeBoundingBox(), core::aabbox3d<float>(0, 0, -1, 1, 2, 3));
}

// CPU skinning and the matrices and box it rests on, checked against hand-computed values with
// joints placed by hand.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "engine/collada/CColladaHardwareSkinTechnique.h"
#include "engine/collada/CColladaSkinTechnique.h"
#include "engine/collada/CColladaSkinning.h"
#include "engine/collada/CVectorView.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/engine/video/VideoDoubles.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using namespace korin::collada::detail;

namespace {

// Starts from the identity and fills in the translation, which the tests later read back from
// elements 12, 13 and 14.
core::CMatrix4<float> translation(float x, float y, float z)
{
    core::CMatrix4<float> m;
    m.setTranslation(core::vector3d<float>(x, y, z));
    return m;
}

// Scales the three axes alike and leaves element 15 at 1. A fresh matrix carries the identity
// mark, so the mark is cleared by hand after writing elements; otherwise code that reads the mark
// could take the scaled matrix for the identity.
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
    // A record takes 4 + 3 * 4 = 16 bytes. Bytes that are not filled stay zero. The caller must
    // give as many joint lists as weight lists, with at most four indices and three weights in
    // each, or the copies would run into the next record.
    std::vector<std::uint8_t> out(weights.size() * 16, 0);
    for (std::size_t v = 0; v < weights.size(); ++v)
    {
        std::memcpy(&out[v * 16], joints[v].data(), joints[v].size());
        std::memcpy(&out[v * 16 + 4], weights[v].data(), weights[v].size() * sizeof(float));
    }
    return out;
}

// Compares three consecutive floats, allowing the few units of rounding that EXPECT_FLOAT_EQ
// permits, so the pointer must have three readable values behind it.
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
    // One vertex's influences and the result worked out by hand. The point (1, 1, 1) becomes (2,
    // 3, 4) under joint 0 and (2, 2, 2) under joint 1, and the expected values are weighted sums
    // of these two.
    struct Case
    {
        const char* what;
        // Read in order up to the first zero. With 0.5, 0, 0.5 the last weight has no effect, and
        // the result is 0.5 × (2, 3, 4) = (1, 1.5, 2).
        std::vector<float> weights;
        // Paired with the weights by position. An index with no matrix, such as 7 among two, adds
        // nothing, but the following influences still count: 0.5 × (2, 3, 4) remains.
        std::vector<std::uint8_t> joints;
        float position[3];
        // Normals ignore the translation and are not brought back to unit length. Blending the two
        // joints by halves gives 0.5 × 1 + 0.5 × 2 = 1.5 along y.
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
        // Filled with 9 so that an output that was not written is noticed, above all in the case
        // whose expected result is the origin.
        float out[3] = {9, 9, 9};
        float outNormal[3] = {9, 9, 9};
        // The strides keep their defaults here, which must mean tightly packed data, as with a
        // single vertex nothing else is exercised. The next test sets a source stride of its own.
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
    // Room for two packed vertices. No normal arrays are set below, so skinVertices has to run
    // with the normal pointers left at their defaults.
    float out[6] = {};
    SSkinningArrays a;
    a.SourcePositions = reinterpret_cast<const std::uint8_t*>(source);
    // Vertex 1 therefore starts at float 5, with (4, 5, 6). Stepping by 12 bytes instead would
    // read (-1, -1, 4), and the second check would fail.
    a.SourcePositionStride = 20;
    a.Positions = reinterpret_cast<std::uint8_t*>(out);
    a.Influences = record.data();
    a.WeightsPerVertex = 3;
    skinVertices(a, 2, matrices);
    // The joint adds 1 to z, so (1, 2, 3) becomes (1, 2, 4) and (4, 5, 6) becomes (4, 5, 7).
    expectNear(out, 1, 2, 4);
    expectNear(out + 3, 4, 5, 7);
}

TEST(ColladaSkinning, skinningMatricesComposeJointInverseBindAndBindShape)
{
    // Sixteen floats per joint, one matrix after the other, in the layout computeSkinningMatrices
    // expects. All three joints share the same inverse bind, so differences in the results come
    // from the joints alone.
    float inverseBind[48];
    for (int j = 0; j < 3; ++j)
        std::memcpy(inverseBind + 16 * j, translation(0, 0, 5).pointer(), sizeof(float) * 16);
    const core::CMatrix4<float> bindShape = translation(1, 0, 0);
    const core::CMatrix4<float> doubled = scale(2);
    const core::CMatrix4<float> identity; // carries the identity mark
    // One ordinary joint, one with the identity mark and one missing. The list may hold null, and
    // the output must still have an entry in each place, since vertex records refer to joints by
    // index.
    const std::vector<const core::CMatrix4<float>*> joints{&doubled, &identity, nullptr};
    std::vector<core::CMatrix4<float>> out;
    // Kept by the caller and passed by reference. It starts false and must be true after a call
    // whose list contains a missing joint.
    bool logged = false;
    computeSkinningMatrices(joints, inverseBind, bindShape.pointer(), out, logged);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(logged);
    // 2 × (p + (1, 0, 5)).
    EXPECT_FLOAT_EQ(out[0][0], 2.0f);
    // The bind shape adds 1 to x and the inverse bind adds 5 to z before the joint doubles the
    // sum, so the translation is 2 × 1 = 2 and 2 × 5 = 10. Applying the joint first would leave 1
    // and 5.
    EXPECT_FLOAT_EQ(out[0][12], 2.0f);
    EXPECT_FLOAT_EQ(out[0][14], 10.0f);
    // The result is no identity and must not carry the mark, or later code could skip applying it.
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
    // The joint list may contain null, as it does when a joint was not found in the scene.
    const std::vector<const core::CMatrix4<float>*> joints{&a, &b, nullptr};
    // Without joint boxes the joints' positions are enclosed: (1, 2, 3) and (-1, 0, 0) give the
    // corners (-1, 0, 0) and (1, 2, 3).
    const core::aabbox3d<float> points = computeJointBoundingBox(joints, nullptr);
    EXPECT_EQ(points, core::aabbox3d<float>(-1, 0, 0, 1, 2, 3));
    // Six floats per joint, the minimum corner before the maximum. Joint a's box moves to (0, 1,
    // 2) to (2, 3, 4) and joint b's to (-1, 0, 0) to (-0.5, 0.5, 0.5); together they span the
    // expected box.
    const float boxes[18] = {-1, -1, -1, 1, 1, 1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0};
    const core::aabbox3d<float> joined = computeJointBoundingBox(joints, boxes);
    EXPECT_EQ(joined, core::aabbox3d<float>(-1, 0, 0, 2, 3, 4));
    // Every joint counts, even past 255 of them.
    std::vector<core::CMatrix4<float>> many(256, translation(0, 0, 0));
    // Only the last joint lies away from the origin, so the box reaches 7 only if index 255 is
    // visited.
    many[255] = translation(7, 7, 7);
    // Points into the vector above, which must therefore not grow or be reassigned before the box
    // is computed.
    std::vector<const core::CMatrix4<float>*> manyJoints;
    for (const auto& m : many)
        manyJoints.push_back(&m);
    const core::aabbox3d<float> big = computeJointBoundingBox(manyJoints, nullptr);
    EXPECT_EQ(big, core::aabbox3d<float>(0, 0, 0, 7, 7, 7));
}

namespace {

// Copies the bytes into an array of the buffer's own, so the caller's array may go out of scope
// while the buffer is in use.
boost::intrusive_ptr<video::IBuffer> cpuBuffer(const void* bytes, std::uint32_t size)
{
    auto* data = new std::uint8_t[size];
    std::memcpy(data, bytes, size);
    return new tarn::test::FakeBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, size, data, true);
}

// A scene node that a joint look-up can find by scope id, without loading a scene from a file.
class NamedNode : public scene::CEmptySceneNode
{
public:
    explicit NamedNode(const char* scopeId) : ScopeId(scopeId) {}
    const char* getScopeID() const override { return ScopeId; }

private:
    // Kept as a pointer and not copied, so the text must outlive the node. Literals do; Joints
    // keeps its strings beside the nodes for the same reason.
    const char* ScopeId;
};

} // namespace

TEST(ColladaSkinning, skinStreamsReadsTheInfluenceStreamAndWritesTheProxy)
{
    using namespace korin::video;
    // Two vertices, interleaved position and normal in the source.
    const float source[12] = {1, 1, 1, 0, 1, 0, 2, 0, 0, 1, 0, 0};
    auto sourceBuffer = cpuBuffer(source, sizeof source);
    // Both streams read one interleaved buffer: six floats per vertex, the normal 12 bytes after
    // the position, and a stride of 24 for both.
    const SVertexStream sourceStreams[] = {
        SVertexStream(sourceBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 24),
        SVertexStream(sourceBuffer, 12, EVA_NORMAL, EVAVT_FLOAT, 3, 24)};
    auto sourceSet = CVertexStreams::allocate(2, EVAM_POSITION | EVAM_NORMAL, 0, 2, sourceStreams);
    ASSERT_TRUE(sourceSet);

    // Two weights per vertex: 12-byte records.
    const std::vector<std::uint8_t> records = [] {
        // Vertex 0 names joints 0 and 1 with half a weight each, and vertex 1 names joint 1 with
        // full weight. The indices sit in bytes 0 to 3 of a record and the weights begin at byte
        // 4.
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
    // The output is laid out differently from the source, with two positions in the first 24 bytes
    // and two normals after them. The skinning therefore has to follow the offsets and strides of
    // each side separately.
    auto output = cpuBuffer(zeros, sizeof zeros);
    // The influence record is described by two streams of one buffer. Their stride of 12 is 4
    // index bytes and two 4-byte weights; three weights would need 16, which is why the last call
    // in this test is refused.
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
    // Vertex 1 follows the doubling joint alone, so (2, 0, 0) becomes (4, 0, 0) and its normal (1,
    // 0, 0) becomes (2, 0, 0).
    expectNear(out + 3, 4, 0, 0);
    // Joint 0 only moves and leaves the normal (0, 1, 0) as it is, while joint 1 doubles it: 0.5 ×
    // 1 + 0.5 × 2 = 1.5.
    expectNear(out + 6, 0, 1.5f, 0);
    expectNear(out + 9, 2, 0, 0);
    // The mapping ends before skinStreams is called again on the same proxy.
    output->unmap();

    // A range past the buffers is refused, not read.
    EXPECT_FALSE(skinStreams(*sourceSet, *proxy, 0, 3, 2, matrices));
    // A record stride that does not match the weight count is refused.
    EXPECT_FALSE(skinStreams(*sourceSet, *proxy, 0, 2, 3, matrices));
}

TEST(ColladaSkinning, jointLookUpFindsNodesByScopeIdOncePerAttachment)
{
    // With false the pointer takes over the reference that new created instead of adding a second
    // one, so the node is freed with the last holder.
    boost::intrusive_ptr<scene::CEmptySceneNode> root(new scene::CEmptySceneNode(), false);
    boost::intrusive_ptr<NamedNode> hip(new NamedNode("hip"), false);
    root->addChild(hip.get());
    collada::SSkinCache cache;
    // A name without a node and a null name each keep their place with a null entry, so that joint
    // indices still match the vertex records.
    lookUpJoints(root.get(), {"hip", "missing", nullptr}, cache);
    ASSERT_EQ(cache.JointTransformations.size(), 3u);
    // The cache points at the node's own matrix and holds no copy. Later moves of the joint are
    // seen without another look-up, but the pointer is valid only while the node lives.
    EXPECT_EQ(cache.JointTransformations[0], &hip->getAbsoluteTransformation());
    EXPECT_EQ(cache.JointTransformations[1], nullptr);
    EXPECT_EQ(cache.JointTransformations[2], nullptr);
    // The look-up clears the flag itself, and the next call relies on this to return early.
    EXPECT_EQ(cache.DirtyFlags & collada::ESCD_JOINT_POINTERS, 0u);
    // Clean pointers are not looked up again.
    cache.JointTransformations[0] = nullptr;
    // A shorter list is passed on purpose. If the names were looked up again, the cache would
    // shrink to one entry; it keeps its three because the flag is clear.
    lookUpJoints(root.get(), {"hip"}, cache);
    EXPECT_EQ(cache.JointTransformations.size(), 3u);
}

namespace {

// A skin record in the arena: identity inverse binds and bind shape, joints named "a", "b",
// "c", ... and the given weights per vertex. Frees its blocks and the record's influence
// buffer on leaving.
struct ArenaSkin
{
    // The records must follow the layout for weightsPerVertex: 4 index bytes and then one float
    // per weight, so 12 bytes per vertex for the default of two.
    explicit ArenaSkin(const std::vector<std::uint8_t>& records, std::uint32_t jointCount = 2,
                       std::uint8_t weightsPerVertex = 2)
    {
        // The record's own block is the first one remembered, and the blocks it refers to follow.
        // The destructor then frees them through the one list of offsets.
        Offsets.push_back(res::Arena::allocate(sizeof(collada::SSkin)));
        Skin = static_cast<collada::SSkin*>(res::Arena::at(Offsets.back()));
        const core::CMatrix4<float> identity;
        std::memcpy(Skin->BindShapeMatrix, identity.pointer(), sizeof(float) * 16);
        float* inverseBinds = static_cast<float*>(block(sizeof(float) * 16 * jointCount));
        // With identity inverse binds and an identity bind shape, a skinning matrix equals the
        // joint's absolute transform. That lets the tests read expected values straight off the
        // joint positions.
        for (std::uint32_t j = 0; j < jointCount; ++j)
            std::memcpy(inverseBinds + 16 * j, identity.pointer(), sizeof(float) * 16);
        Skin->InverseBindMatrices.set(inverseBinds);
        auto* joints = static_cast<collada::Text*>(block(sizeof(collada::Text) * jointCount));
        for (std::uint32_t j = 0; j < jointCount; ++j)
        {
            char* name = static_cast<char*>(block(2));
            // Joint 0 is "a", joint 1 is "b" and joint 2 is "c". The nodes in the tests carry the
            // same letters as scope ids, which is how the look-up pairs them.
            name[0] = static_cast<char>('a' + j);
            joints[j].set(name);
        }
        Skin->Joints.set(joints);
        Skin->JointCount = jointCount;
        auto* influences = static_cast<std::uint8_t*>(block(records.size()));
        std::memcpy(influences, records.data(), records.size());
        Skin->Influences.set(influences);
        Skin->WeightsPerVertex = weightsPerVertex;
    }
    ~ArenaSkin()
    {
        // Takes over the reference that the record holds without adding one, so the buffer is
        // released when this pointer goes out of scope. It is null if no technique has made an
        // influence buffer for the skin.
        boost::intrusive_ptr<video::IBuffer> held(Skin->InfluenceBuffer.get(), false);
        // Clears the field while its block still exists, since the loop below frees the record
        // itself.
        Skin->InfluenceBuffer.reset();
        for (std::uint32_t o : Offsets)
            res::Arena::free(o);
    }
    // Allocates from the arena and remembers the offset for the destructor. Tests can use it for
    // extra data, such as joint boxes, which then lives as long as the skin.
    void* block(std::size_t bytes)
    {
        Offsets.push_back(res::Arena::allocate(bytes));
        return res::Arena::at(Offsets.back());
    }
    // Lies in the arena and is freed with this object. Techniques are constructed on it, so they
    // must not be used after the ArenaSkin is gone.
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
    // Record 0 lists joints 0 and 1, and record 1, which starts at byte 12, lists joint 1 first.
    // The remaining index bytes are zero.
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
    // Joints are read through their absolute transformations, so these must be brought up to date
    // after the positions are set and before anything is skinned.
    root->updateAbsolutePosition(true);

    const float source[12] = {1, 1, 1, 0, 1, 0, 2, 0, 0, 1, 0, 0};
    auto sourceBuffer = cpuBuffer(source, sizeof source);
    const SVertexStream sourceStreams[] = {SVertexStream(sourceBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 24),
                                           SVertexStream(sourceBuffer, 12, EVA_NORMAL, EVAVT_FLOAT, 3, 24)};
    boost::intrusive_ptr<scene::CMeshBuffer> mesh(new scene::CMeshBuffer(
        CVertexStreams::allocate(2, EVAM_POSITION | EVAM_NORMAL, 0, 2, sourceStreams),
        CPrimitiveStream(nullptr, EIT_NONE, 0, 0, 0, 2, EPT_TRIANGLES)));

    // Holds the joint pointers and the matrices computed from them. It is passed to the technique
    // separately from the skin, so the caller owns it and it must outlive the technique.
    collada::SSkinCache cache;
    collada::detail::CColladaSoftwareSkinTechnique technique(*arena.Skin, cache);
    // Attaching gives the root under which the joints are looked up by name, so it comes before
    // the draw that needs their matrices.
    technique.attach(root.get());
    collada::SSkinBuffer skinBuffer;
    // Kept process buffers: no storage until the draw lends some.
    EXPECT_FALSE(technique.init(skinBuffer, mesh.get(), &driver, true));
    // The proxy exists although init returned false: its streams are described already, and just
    // the storage for the results is missing.
    ASSERT_TRUE(skinBuffer.ProxyBuffer);
    CVertexStreams& proxy = *skinBuffer.ProxyBuffer->getVertexStreams();
    EXPECT_FALSE(proxy.getStream(EVA_POSITION)->Buffer);
    // The proxy does not copy the influences. It refers to the buffer created for the skin record,
    // so meshes that use the same skin can share it.
    EXPECT_EQ(proxy.getStream(EVA_SKIN_INDICES)->Buffer.get(), arena.Skin->InfluenceBuffer.get());
    // The skin buffer keeps the place of the index stream inside the proxy, which the test checks
    // by subtracting the proxy's first stream.
    EXPECT_EQ(skinBuffer.SkinIndicesStream, proxy.getStream(EVA_SKIN_INDICES) - proxy.begin());

    // The draw is where the storage is borrowed and the vertices are skinned into it. The result
    // is a set of flags, so the test looks at the EDAR_OK bit and not at the whole value.
    const std::uint32_t r =
        technique.onPrepareBufferForRendering(collada::EPBS_RENDERING, &driver, skinBuffer, mesh.get());
    ASSERT_TRUE(r & EDAR_OK);
    {
        collada::detail::CVectorView positions, normals;
        // The stride comes from the view because the driver decides how the lent storage is laid
        // out. The views close at the end of this block, before the storage is handed back.
        ASSERT_TRUE(positions.open(proxy.getStream(EVA_POSITION), 0, 2, false));
        const float* p0 = reinterpret_cast<const float*>(positions.Data);
        const float* p1 = reinterpret_cast<const float*>(positions.Data + positions.Stride);
        expectNear(p0, 1.5f, 2.0f, 2.0f); // 0.5 × (2, 3, 4) + 0.5 × (1, 1, 0)
        // Vertex 1 follows joint b alone: (2, 0, 0) moved by (0, 0, -1).
        expectNear(p1, 2, 0, -1);
        ASSERT_TRUE(normals.open(proxy.getStream(EVA_NORMAL), 0, 2, false));
        // Both joints only move, so the normals come out as they went in, even for the vertex that
        // blends two joints.
        expectNear(reinterpret_cast<const float*>(normals.Data), 0, 1, 0);
        expectNear(reinterpret_cast<const float*>(normals.Data + normals.Stride), 1, 0, 0);
    }
    // The storage was lent for one draw and goes back to the driver here, for the same two
    // attributes that were skinned into it.
    driver.releaseProcessBuffer(EPBT_SCRATCH, skinBuffer.ProxyBuffer->getVertexStreams(), 0,
                                EVAM_POSITION | EVAM_NORMAL, nullptr);
    // The joint box without joint boxes: the two joint positions.
    EXPECT_EQ(technique.computeBoundingBox(), core::aabbox3d<float>(0, 0, -1, 1, 2, 3));
    // Any non-zero box count, even one below the joint count, means a box for every joint.
    auto* boxes = static_cast<float*>(arena.block(2 * 6 * sizeof(float)));
    // Both joints get a box from -1 to 1. Moved to the joints they are (0, 1, 2) to (2, 3, 4) and
    // (-1, -1, -2) to (1, 1, 0), which together give the expected box. If only the first were
    // used, the minimum would be (0, 1, 2).
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 6; ++k)
            boxes[6 * j + k] = k < 3 ? -1.0f : 1.0f;
    arena.Skin->JointBoxes.set(boxes);
    arena.Skin->JointBoxCount = 1;
    EXPECT_EQ(technique.computeBoundingBox(), core::aabbox3d<float>(-1, -1, -2, 2, 3, 4));
}

// ---- the hardware techniques ----

namespace {

using tarn::test::SUniform;

// A driver whose support for texture sizes that are no power of two a test chooses.
class SkinDriver : public tarn::test::MaterialDriver
{
public:
    explicit SkinDriver(bool nonPowerOfTwo = false)
    {
        // The bone texture is one row.
        setFeature(video::EVDF_TEXTURE_NON_SQUARE, true);
        setFeature(video::EVDF_TEXTURE_NON_POWER_OF_TWO, nonPowerOfTwo);
    }

    // A shader reading the attributes, with the uniforms in stage 0.
    boost::intrusive_ptr<tarn::test::BakerShader> shader(const char* name,
                                                         std::vector<video::E_VERTEX_ATTRIBUTE> attributes,
                                                         std::vector<SUniform> uniforms)
    {
        // Shaders are registered in the driver under their name, so a test that makes several
        // gives them different names.
        boost::intrusive_ptr<tarn::test::BakerShader> s = new tarn::test::BakerShader(Shaders.getNextId(), name, this);
        s->setVertexAttributes(std::move(attributes));
        s->setStage(video::ESS_VERTEX, std::move(uniforms));
        Shaders.insert(s->getName(), s, false);
        return s;
    }

    // A material of one technique of one pass over the shader.
    boost::intrusive_ptr<video::CMaterial> material(const char* name, const boost::intrusive_ptr<video::IShader>& s)
    {
        // The manager is driven as a sequence: open the renderer, open a technique, add its pass,
        // and close both in reverse order. The id returned by closing the renderer is what a
        // material instance is made from.
        video::CMaterialRendererManager& m = *Renderers;
        EXPECT_TRUE(m.beginMaterialRenderer(name, true));
        m.beginTechnique("only", true);
        m.addRenderPass(s, video::detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        return m.getMaterialInstance(m.endMaterialRenderer());
    }
};

// The inputs a shader must read to be skinned on the GPU. The cases that leave out the weights or
// the indices fall back to the CPU.
const std::vector<video::E_VERTEX_ATTRIBUTE> SkinAttributes{video::EVA_POSITION, video::EVA_SKIN_WEIGHTS,
                                                            video::EVA_SKIN_INDICES};

// Describes one half of the dual quaternions as an array of eight vectors. The sub-id tells the
// halves apart: 0 is the real part and 1 the dual part.
SUniform quaternion(const char* name, std::uint8_t subId)
{
    return SUniform{name, video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, subId, 8};
}

// The one technique of one pass over the shader, as the renderer would hold it.
struct OnePass
{
    // The technique points at the Pass member of this same object, so the object is to be used in
    // place. A copy's technique would still refer to the pass of the original.
    explicit OnePass(const boost::intrusive_ptr<video::IShader>& shader)
    {
        Pass.shader = shader;
        Technique.passCount = 1;
        Technique.passes = &Pass;
    }
    video::SRenderPass Pass;
    video::STechnique Technique;
};

} // namespace

TEST(ColladaHardwareSkin, EachTechniqueAcceptsTheShadersThatReadWhatItSends)
{
    // The shared string heap is switched on before the driver and its shaders exist and off after
    // the inner block has destroyed them, so no name outlives it. The other tests that create a
    // SkinDriver keep the same order.
    core::initSharedStringHeap(true);
    {
        SkinDriver driver;
        const SUniform matrices{"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 255, 4};
        const SUniform texture{"BoneTexture", video::ESPT_BONE_TEXTURE, video::ESPVT_SAMPLER2D};
        const SUniform params{"BoneTextureParams", video::ESPT_BONE_TEXTURE_PARAMS, video::ESPVT_FLOAT};
        struct Case
        {
            const char* what;
            std::vector<video::E_VERTEX_ATTRIBUTE> attributes;
            std::vector<SUniform> uniforms;
            // Which technique must accept the shader. No case expects more than one, and a row of
            // three false values is a mesh that is skinned on the CPU.
            bool matrix, quat, texture;
        };
        // The rules the rows pin down: each technique needs both influence attributes, the texture
        // technique needs the sampler together with its params, and the quaternion technique needs
        // two arrays with the sub-ids 0 and 1.
        const Case cases[] = {
            {"bone matrices with both influence streams", SkinAttributes, {matrices}, true, false, false},
            {"no SkinIndices: software", {video::EVA_POSITION, video::EVA_SKIN_WEIGHTS}, {matrices, texture, params},
             false, false, false},
            {"bone texture and its params", SkinAttributes, {texture, params}, false, false, true},
            {"bone texture without params", SkinAttributes, {texture}, false, false, false},
            {"quaternions of sub-ids 0 and 1", SkinAttributes, {quaternion("BoneQuat0", 0), quaternion("BoneQuat1", 1)},
             false, true, false},
            {"quaternions of one sub-id", SkinAttributes, {quaternion("BoneQuat0", 0), quaternion("BoneQuatB0", 0)},
             false, false, false},
            {"a quaternion sub-id past 1", SkinAttributes, {quaternion("BoneQuat0", 0), quaternion("BoneQuat2", 2)},
             false, false, false},
            {"a single quaternion array", SkinAttributes, {quaternion("BoneQuat0", 0)}, false, false, false},
        };
        // Numbers the shader names, so the cases do not register several shaders under one name in
        // the same driver.
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            const std::string name = "skin" + std::to_string(n++);
            const OnePass pass(driver.shader(name.c_str(), c.attributes, c.uniforms));
            EXPECT_EQ(CColladaHardwareMatrixSkinTechnique::checkAvailabilityStatic(pass.Technique), c.matrix);
            EXPECT_EQ(CColladaHardwareQuatSkinTechnique::checkAvailabilityStatic(pass.Technique), c.quat);
            EXPECT_EQ(CColladaHardwareTextureSkinTechnique::checkAvailabilityStatic(pass.Technique), c.texture);
        }
        // The influences may come from a second pass's shader.
        video::SRenderPass passes[2];
        // Neither pass has everything: the first reads the weights and the matrices, the second
        // the indices. The technique is accepted because the attributes of its passes are taken
        // together.
        passes[0].shader = driver.shader("first", {video::EVA_POSITION, video::EVA_SKIN_WEIGHTS}, {matrices});
        passes[1].shader = driver.shader("second", {video::EVA_POSITION, video::EVA_SKIN_INDICES}, {});
        video::STechnique two;
        two.passCount = 2;
        two.passes = passes;
        EXPECT_TRUE(CColladaHardwareMatrixSkinTechnique::checkAvailabilityStatic(two));
    }
    core::initSharedStringHeap(false);
}

TEST(ColladaHardwareSkin, DualQuaternionsWeightMasksAndTextureWidths)
{
    const core::CMatrix4<float> identity;
    core::dual_quaternion q = dualQuaternionOf(identity);
    EXPECT_EQ(q.Real, core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(q.Dual, core::quaternion(0, 0, 0, 0));
    // A pure translation leaves the real part at the identity and puts half the offset into the
    // dual part: (2, 4, 6) gives (1, 2, 3, 0).
    q = dualQuaternionOf(translation(2, 4, 6));
    EXPECT_EQ(q.Real, core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(q.Dual, core::quaternion(1, 2, 3, 0));
    // A half turn about z, then moved by (1, 0, 0): the dual part is ½ t ⊗ q.
    core::CMatrix4<float> turned;
    // Negating the x and y axes is a turn of 180 degrees about z, whose quaternion is (0, 0, 1,
    // 0). With t = (1, 0, 0) the product t ⊗ q is (0, -1, 0, 0), and half of it is the dual part
    // expected below.
    turned[0] = turned[5] = -1;
    turned[12] = 1;
    turned.setDefinitelyIdentityMatrix(false);
    q = dualQuaternionOf(turned);
    EXPECT_TRUE(q.Real.equals(core::quaternion(0, 0, 1, 0))) << q.Real.X << " " << q.Real.Y << " " << q.Real.Z;
    EXPECT_TRUE(q.Dual.equals(core::quaternion(0, -0.5f, 0, 0)));

    // The mask has a 1 for each weight a vertex carries and 0 for the rest, so zero weights give
    // an empty mask and four fill it.
    EXPECT_EQ(weightMaskOf(2), core::vector4d<float>(1, 1, 0, 0));
    EXPECT_EQ(weightMaskOf(0), core::vector4d<float>(0, 0, 0, 0));
    EXPECT_EQ(weightMaskOf(4), core::vector4d<float>(1, 1, 1, 1));

    struct Width
    {
        std::uint32_t joints, powerOfTwo, anySize;
    };
    // A joint takes four texels. Three joints need 12, which becomes 16 when the width must be a
    // power of two; four joints need 16 either way. No joints still give a width of 1, since a
    // texture cannot be empty.
    for (const Width w : {Width{3, 16, 12}, Width{4, 16, 16}, Width{1, 4, 4}, Width{0, 1, 1}})
    {
        SCOPED_TRACE(w.joints);
        EXPECT_EQ(boneTextureWidth(w.joints, false), w.powerOfTwo);
        EXPECT_EQ(boneTextureWidth(w.joints, true), w.anySize);
    }
}

namespace {

// A two-vertex buffer with positions only.
boost::intrusive_ptr<scene::CMeshBuffer> twoVertices()
{
    using namespace korin::video;
    const float source[6] = {1, 1, 1, 2, 0, 0};
    const SVertexStream stream(cpuBuffer(source, sizeof source), 0, EVA_POSITION, EVAVT_FLOAT, 3, 12);
    // One stream and no index buffer. The hardware techniques leave the positions alone, so this
    // is enough of a mesh for checking what they set on the material.
    return new scene::CMeshBuffer(CVertexStreams::allocate(2, EVAM_POSITION, 0, 1, &stream),
                                  CPrimitiveStream(nullptr, EIT_NONE, 0, 0, 0, 2, EPT_TRIANGLES));
}

// Joints "a", "b", "c" under one root, placed by the offsets.
struct Joints
{
    explicit Joints(std::uint32_t count)
    {
        // The nodes keep pointers to the names.
        Names.reserve(count);
        for (std::uint32_t j = 0; j < count; ++j)
        {
            // The node receives a pointer into this string. Without the space reserved above, a
            // growing vector would move the short strings and leave the earlier nodes pointing at
            // freed memory.
            Names.push_back(std::string(1, static_cast<char>('a' + j)));
            boost::intrusive_ptr<NamedNode> node(new NamedNode(Names.back().c_str()), false);
            // Joint a stands at x = 1, b at 2 and c at 3, so a value read back from a matrix,
            // texel or quaternion shows which joint it came from.
            node->setPosition(static_cast<float>(j + 1), 0, 0);
            Root->addChild(node.get());
            Nodes.push_back(node);
        }
        // Done once after the nodes are placed, because the techniques read absolute
        // transformations and not the positions set above.
        Root->updateAbsolutePosition(true);
    }
    boost::intrusive_ptr<scene::CEmptySceneNode> Root{new scene::CEmptySceneNode(), false};
    std::vector<std::string> Names;
    std::vector<boost::intrusive_ptr<NamedNode>> Nodes;
};

} // namespace

TEST(ColladaHardwareSkin, TheBoneTextureHoldsEachJointsRowsAndItsWidthFollowsTheDriver)
{
    core::initSharedStringHeap(true);
    // Runs the whole test for a driver limited to powers of two and for one that takes other
    // widths. Each round has its own driver, so texture names from the first cannot affect the
    // second.
    for (const bool anySize : {false, true})
    {
        SCOPED_TRACE(anySize);
        SkinDriver driver(anySize);
        const SUniform texture{"BoneTexture", video::ESPT_BONE_TEXTURE, video::ESPVT_SAMPLER2D};
        const SUniform params{"BoneTextureParams", video::ESPT_BONE_TEXTURE_PARAMS, video::ESPVT_FLOAT};
        const SUniform mask{"WeightMask", video::ESPT_WEIGHT_MASK, video::ESPVT_FLOAT4};
        boost::intrusive_ptr<video::CMaterial> material =
            driver.material("textured", driver.shader("textured", SkinAttributes, {texture, params, mask}));
        ASSERT_TRUE(material);
        const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();

        // Twenty-four zero bytes are two vertex records with two weights. Their content does not
        // matter here: the bone texture is filled from the joints, and the weights are left to the
        // shader.
        ArenaSkin arena(std::vector<std::uint8_t>(24, 0), 3, 2);
        Joints joints(3);
        collada::SSkinCache cache;
        CColladaHardwareTextureSkinTechnique technique(*arena.Skin, cache);
        technique.attach(joints.Root.get());
        ASSERT_TRUE(technique.checkAvailability(renderer.getTechnique(0)));
        collada::SSkinBuffer b;
        // The material has to be in place before the draw, because that is where the texture, its
        // params and the weight mask are stored.
        b.Material = material;
        auto source = twoVertices();
        EXPECT_FALSE(technique.init(b, source.get(), &driver, false)) << "nothing is written into the proxy";
        ASSERT_TRUE(arena.Skin->InfluenceBuffer);
        EXPECT_EQ(arena.Skin->InfluenceBuffer->getUsage(), video::EBU_STATIC) << "influences go to the GPU once";
        // The proxy draws the source's positions.
        EXPECT_EQ(b.ProxyBuffer->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer,
                  source->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer);

        // Registration sets nothing; the draw sets the parameters.
        EXPECT_EQ(technique.onPrepareBufferForRendering(collada::EPBS_REGISTRATION, &driver, b, source.get()),
                  video::EDAR_REFUSED);
        // The bone texture is created by the first rendering call and not by registration. Both
        // calls return EDAR_REFUSED, so the return value does not show whether the parameters were
        // set.
        EXPECT_FALSE(cache.BoneTexture);
        EXPECT_EQ(technique.onPrepareBufferForRendering(collada::EPBS_RENDERING, &driver, b, source.get()),
                  video::EDAR_REFUSED);
        ASSERT_TRUE(cache.BoneTexture);
        const std::uint32_t width = anySize ? 12 : 16;
        EXPECT_EQ(cache.BoneTexture->getWidth(), width);
        EXPECT_EQ(cache.BoneTexture->getHeight(), 1u);
        EXPECT_STREQ(cache.BoneTexture->getName(), "TextureSkin");
        EXPECT_EQ(cache.BoneTexture->getMinFilter(), video::ETFT_NEAREST);
        // The shader multiplies a texel's position by this value to get a coordinate between 0 and
        // 1, so it must follow the real width: 1/16 for the padded texture and 1/12 for the exact
        // one.
        float inverseWidth = 0;
        ASSERT_TRUE(material->getParameter(renderer.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS), 0, inverseWidth));
        EXPECT_FLOAT_EQ(inverseWidth, 1.0f / static_cast<float>(width));
        boost::intrusive_ptr<video::ITexture> bound;
        ASSERT_TRUE(material->getParameter(renderer.getParameterID(video::ESPT_BONE_TEXTURE), 0, bound));
        EXPECT_EQ(bound, cache.BoneTexture);
        core::vector4d<float> weightMask;
        ASSERT_TRUE(material->getParameter(renderer.getParameterID(video::ESPT_WEIGHT_MASK), 0, weightMask));
        EXPECT_EQ(weightMask, core::vector4d<float>(1, 1, 0, 0));

        // Joint c (x = 3) is texels 8 to 11: its rows, the translation in the last column.
        const float* texels = static_cast<const float*>(cache.BoneTexture->getData());
        ASSERT_NE(texels, nullptr);
        // Joint c's first texel is 4 * 2 = 8, and with four floats per texel its row starts at
        // float 32. The matrix is written by rows, so x = 3 is the fourth value and not one of the
        // last row.
        const float rowX[4] = {1, 0, 0, 3};
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(texels[4 * 8 + k], rowX[k]);
        // Texel 11 is the fourth row of joint c, which ends in 1 for a plain transform.
        EXPECT_FLOAT_EQ(texels[4 * 11 + 3], 1.0f);

        // A second skin's texture of the same name is its own; the first stays registered.
        collada::SSkinCache otherCache;
        ArenaSkin other(std::vector<std::uint8_t>(24, 0), 3, 2);
        CColladaHardwareTextureSkinTechnique second(*other.Skin, otherCache);
        second.attach(joints.Root.get());
        collada::SSkinBuffer ob;
        // A clone keeps the second skin's parameters apart from the first's. With a shared
        // material, the second call to skin would replace the bone texture bound for the first.
        ob.Material = material->clone();
        second.init(ob, source.get(), &driver, false);
        second.skin(ob, source.get());
        ASSERT_TRUE(otherCache.BoneTexture);
        EXPECT_NE(otherCache.BoneTexture, cache.BoneTexture);
        // The first texture already holds the plain name in the driver's texture manager, so the
        // second must be registered under another.
        EXPECT_STRNE(otherCache.BoneTexture->getName(), "TextureSkin");

        // A texture too narrow for its skin is replaced, and only that one leaves the manager.
        video::CTextureManager& textures = *driver.getTextureManager();
        const std::string secondName = otherCache.BoneTexture->getName();
        {
            // The upload option is changed for this block alone, while the texture is added by
            // hand.
            const video::SScopedDriverOption noMipmaps(&driver, video::EVDO_TEXTURE_UPLOAD, false);
            // Four texels hold one joint, but the skin has three, so this texture cannot serve it.
            otherCache.BoneTexture =
                textures.addTexture(core::dimension2d<int>(4, 1), "TextureSkin", video::EPF_RGBA32F, false);
        }
        ASSERT_TRUE(otherCache.BoneTexture);
        const std::string narrowName = otherCache.BoneTexture->getName();
        // Marks the bone texture as out of date, as moved joints would, so that the next call to
        // skin has to fill it and finds it too narrow.
        otherCache.DirtyFlags |= collada::ESCD_BONE_TEXTURE;
        second.skin(ob, source.get());
        EXPECT_EQ(otherCache.BoneTexture->getWidth(), width);
        // The narrow texture is gone (its name may have gone to the new one).
        const std::uint16_t narrowId = textures.getTextures().getId(narrowName.c_str());
        // The name was read before the replacement. Either it is no longer registered, or it now
        // belongs to the new texture, whose id it must then have.
        EXPECT_TRUE(narrowId == 0xFFFF || narrowId == otherCache.BoneTexture->getID()) << narrowName;
        EXPECT_NE(textures.getTextures().getId("TextureSkin"), 0xFFFF) << "the first skin's stays";
    }
    core::initSharedStringHeap(false);
}

TEST(ColladaHardwareSkin, MatrixAndQuaternionTechniquesSetTheMaterialsArrays)
{
    core::initSharedStringHeap(true);
    {
        SkinDriver driver;
        // The array holds two matrices, while the skin below has three joints, so that the limit
        // is reached.
        const SUniform matrices{"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 255, 2};
        boost::intrusive_ptr<video::CMaterial> matrixMaterial =
            driver.material("matrices", driver.shader("matrices", SkinAttributes, {matrices}));
        // The dual half is declared before the real one. A technique that went by the order of the
        // uniforms instead of their sub-ids would swap the halves.
        boost::intrusive_ptr<video::CMaterial> quatMaterial = driver.material(
            "quats", driver.shader("quats", SkinAttributes, {quaternion("BoneQuat1", 1), quaternion("BoneQuat0", 0)}));
        ASSERT_TRUE(matrixMaterial && quatMaterial);

        // Three joints, one more than the matrix array holds.
        ArenaSkin arena(std::vector<std::uint8_t>(24, 0), 3, 2);
        Joints joints(3);
        // Both techniques work on one cache, so what one has computed from the joints is there for
        // the other.
        collada::SSkinCache cache;
        CColladaHardwareMatrixSkinTechnique matrixTechnique(*arena.Skin, cache);
        CColladaHardwareQuatSkinTechnique quatTechnique(*arena.Skin, cache);
        matrixTechnique.attach(joints.Root.get());
        quatTechnique.attach(joints.Root.get());
        auto source = twoVertices();
        collada::SSkinBuffer mb, qb;
        mb.Material = matrixMaterial;
        qb.Material = quatMaterial;
        matrixTechnique.init(mb, source.get(), &driver, true);
        quatTechnique.init(qb, source.get(), &driver, true);
        matrixTechnique.skin(mb, source.get());
        quatTechnique.skin(qb, source.get());
        // Skinning leaves both flags clear, which shows that the matrices and the dual quaternions
        // in the shared cache are up to date.
        EXPECT_EQ(cache.DirtyFlags & (collada::ESCD_SKINNING_MATRICES | collada::ESCD_DUAL_QUATERNIONS), 0u);

        const video::CMaterialRenderer& mr = *matrixMaterial->getMaterialRenderer();
        const std::uint16_t id = mr.getParameterID(video::ESPT_BONE_MATRICES);
        core::CMatrix4<float> m;
        ASSERT_TRUE(matrixMaterial->getParameter(id, 1, m));
        // Entry 1 belongs to joint b, which stands at x = 2, and element 12 is the x translation.
        EXPECT_FLOAT_EQ(m[12], 2.0f);
        EXPECT_FALSE(matrixMaterial->getParameter(id, 2, m)) << "the third joint does not fit";

        // Each half lands in the parameter of its sub-id, whatever their order.
        const video::CMaterialRenderer& qr = *quatMaterial->getMaterialRenderer();
        std::uint16_t real = 0xFFFF, dual = 0xFFFF;
        // Walks through the parameters of one type by searching again from the place after the
        // last hit, until 0xFFFF reports that none is left. The body stores the id in real for
        // sub-id 0 and in dual otherwise.
        for (std::uint16_t p = qr.getParameterID(video::ESPT_BONE_QUATERNIONS); p != 0xFFFF;
             p = qr.getParameterID(video::ESPT_BONE_QUATERNIONS, p + 1))
            (qr.getParameterDef(p)->auxIndex == 0 ? real : dual) = p;
        ASSERT_NE(real, 0xFFFF);
        ASSERT_NE(dual, 0xFFFF);
        core::vector4d<float> value;
        ASSERT_TRUE(quatMaterial->getParameter(real, 2, value));
        // Joint c is moved but not turned, so its real part is the identity. The dual part checked
        // below is half its offset: x = 3 gives 1.5.
        EXPECT_EQ(value, core::vector4d<float>(0, 0, 0, 1));
        ASSERT_TRUE(quatMaterial->getParameter(dual, 2, value));
        EXPECT_EQ(value, core::vector4d<float>(1.5f, 0, 0, 0));
    }
    core::initSharedStringHeap(false);
}

// Meshes made from resource files: mesh buffers over the geometry records, the static mesh and
// its node, the morphing mesh's blends, the skinned mesh following its joints, the instances a
// node builds through the factory, the materials and renderers it names and shares, and the
// scene manager's loader.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/core/processBuffer.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CModularSkinnedMesh.h"
#include "engine/collada/CMorphingMesh.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CCoronasSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMeshCache.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IBuffer.h"
#include "engine/video/SVertexStream.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessHeapRoom.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using namespace korin::collada;
using tarn::test::BdaeGroup;
using tarn::test::BdaeInstanceMaterial;
using tarn::test::BdaeLoc;
using tarn::test::BdaeMesh;
using tarn::test::BdaeVertexStream;
using tarn::test::ColladaWriter;
using tarn::test::ResourceFileWriter;
namespace bdae = tarn::test::bdae;

namespace {

class MeshDevice : public tarn::test::HeadlessDevice
{
public:
    explicit MeshDevice(korin::SCreationParameters parameters) : HeadlessDevice(parameters)
    {
        Recorder = new tarn::test::RecordingDriver(this);
        VideoDriver = Recorder;
        SceneManager = new scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
    }
    tarn::test::RecordingDriver* Recorder;
};

BdaeVertexStream floatStream(const std::vector<float>& values, std::int32_t components = 3)
{
    BdaeVertexStream stream;
    stream.valueType = 6;
    stream.components = components;
    stream.valueCount = static_cast<std::int32_t>(values.size());
    stream.data = bdae::floats(values);
    return stream;
}

// A triangle with normals and two texture-coordinate sources whose group names the first in
// slot 0 and the second in slot 2 only.
BdaeMesh triangle(const std::vector<float>& positions)
{
    BdaeMesh mesh;
    mesh.streams = {floatStream(positions), floatStream({0, 0, 1, 0, 0, 1, 0, 0, 1}), floatStream({0, 0, 1, 0, 0, 1}, 2),
                    floatStream({0, 0, 1, 0, 0, 1}, 2)};
    BdaeGroup group;
    group.streams[1] = 1;  // normal
    group.streams[4] = 2;  // texture coordinates slot 0
    group.streams[6] = 3;  // slot 2, behind an empty slot 1: not used
    group.lastVertex = 2;
    group.indexCount = 3;
    group.indices = bdae::shorts({0, 1, 2});
    mesh.groups = {group};
    const float box[6] = {0, 0, 0, 1, 1, 0};
    std::memcpy(mesh.box, box, sizeof box);
    return mesh;
}

enum Geometry
{
    Tri,
    Target,
    Big,
    Interleaved,
    NoMesh,
    Bare,
    GeometryCount
};

// The root record, and an effect "flat" of one pass with its material "mat".
void writeFlatMaterial(ColladaWriter& db)
{
    db.root(1);
    tarn::test::BdaeTechnique technique;
    technique.name = "Main";
    technique.glesPasses.resize(1);
    db.effect(db.library(bdae::Effects, 1), "flat", {technique}, {}, {}, {});
    db.material(db.library(bdae::Materials, 1), "mat", 0, "", "#flat", {});
}

// Geometries (see the enumeration), an effect "flat" with its material "mat", morphs, a skin,
// and one scene node "n" instancing two meshes, a morph, a skin, an emitter, coronas and a
// force, in that order.
std::string fileWithMeshes()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    writeFlatMaterial(db);

    BdaeLoc geometries = db.library(bdae::Geometries, GeometryCount);
    auto at = [&](Geometry g) { return geometries + g * bdae::GeometrySize; };
    BdaeMesh tri = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
    db.geometry(at(Tri), "tri", &tri);
    BdaeMesh target = triangle({0, 0, 4, 4, 0, 4, 0, 4, 4});
    db.geometry(at(Target), "target", &target);
    BdaeMesh big = bdae::meshTriangle();
    big.streams[0] = floatStream(std::vector<float>(3 * 65537, 0.0f));
    big.groups[0].lastVertex = 65536;
    big.groups[0].indices = std::string(12, '\0');
    db.geometry(at(Big), "big", &big);
    BdaeMesh interleaved;
    interleaved.interleaved = true;
    interleaved.vertexCount = 3;
    interleaved.stride = 24;
    interleaved.streams = {floatStream({}), floatStream({})};
    interleaved.offsets = {0, 12};
    interleaved.interleavedData = bdae::floats(std::vector<float>(18, 0.5f));
    interleaved.groups = {bdae::meshTriangle().groups[0]};
    interleaved.groups[0].streams[1] = 1;
    db.geometry(at(Interleaved), "inter", &interleaved);
    db.geometry(at(NoMesh), "nomesh", nullptr);
    BdaeMesh bare;
    db.geometry(at(Bare), "bare", &bare);

    BdaeLoc controllers = db.library(bdae::Controllers, 6);
    db.morph(controllers, "blend", "#tri", 0, {Target}, {0.25f});
    db.morph(controllers + bdae::ControllerSize, "relative", "#tri", 1, {Target}, {0.5f});
    db.skin(controllers + 2 * bdae::ControllerSize, "skin", "#tri", {"n"}, 1, std::string(24, '\0'), false);
    db.morph(controllers + 3 * bdae::ControllerSize, "lost", "#nothing", 0, {}, {});
    db.morph(controllers + 4 * bdae::ControllerSize, "loopA", "#loopB", 0, {}, {});
    db.morph(controllers + 5 * bdae::ControllerSize, "loopB", "#loopA", 0, {}, {});
    db.emitter(db.library(bdae::Emitters, 1), "sparks", 0);
    db.coronas(db.library(bdae::Coronas, 1), "glow");
    db.force(db.library(bdae::Forces, 1), "wind", 1, {1, 2, 3, 4, 5, 6});

    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "n", "N", "n");
    BdaeLoc instances = db.libraryAt(node + 64, 7, 8);
    BdaeInstanceMaterial material;
    material.materialIndex = 0;
    db.instanceGeometry(db.nodeInstance(instances, 3), "", "#tri", {material}, 3);
    db.instanceGeometry(db.nodeInstance(instances + 8, 3), "", "#tri", {});
    db.instanceController(db.nodeInstance(instances + 16, 2), "#blend", {material}, 5);
    db.instanceController(db.nodeInstance(instances + 24, 2), "#skin", {material});
    db.instanceEmitter(db.nodeInstance(instances + 32, 9), "#sparks", {}, 0, {});
    db.instanceCoronas(db.nodeInstance(instances + 40, 10), "#glow", {});
    db.instanceUrl(db.nodeInstance(instances + 48, 11), "#wind");
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    return file.finish();
}

class ColladaMeshTest : public ::testing::Test
{
protected:
    ColladaMeshTest() : SavedRoot(m_gAppPath), Root(Folder.path())
    {
        m_gAppPath = Root.data();
        korin::SCreationParameters parameters;
        parameters.EventReceiver = &Log;
        Device = new MeshDevice(parameters);
        Driver = Device->Recorder;
        tarn::test::writeBytes(Folder / "meshes.bdae", fileWithMeshes());
    }
    ~ColladaMeshTest() override
    {
        Device->drop();
        m_gAppPath = SavedRoot;
    }

    tarn::test::TempFolder Folder{"tarn_meshes"};
    tarn::test::LogCapture Log;
    char* SavedRoot;
    std::string Root;
    MeshDevice* Device;
    tarn::test::RecordingDriver* Driver;
};

// Null-profile passes draw with the shader named by a running count: registers, under the
// name of the pass built after the probe's, a shader with the given uniforms in stage 0.
boost::intrusive_ptr<tarn::test::BuiltShader> nextPassShader(video::IVideoDriver* driver,
                                                             const video::CMaterialRenderer& probe,
                                                             std::vector<tarn::test::SUniform> uniforms)
{
    const int next = std::atoi(probe.getPass(0, 0).shader->getName()) + 1;
    auto& shaders = *static_cast<video::CNullShaderManager*>(driver->getShaderManager());
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        new tarn::test::BuiltShader(shaders.getNextId(), std::to_string(next).c_str(), driver);
    shader->setStage(video::ESS_VERTEX, std::move(uniforms));
    shaders.insert(shader->getName(), shader, false);
    return shader;
}

// A factory that builds the effect "extra" of the same file into every renderer.
class ExtraEffectFactory : public CColladaFactory
{
public:
    void getAdditionalEffects(CColladaDatabase* database, SEffect*, SEffectList& list) override
    {
        // The list arrives holding the effect being built, in the process buffer heap.
        HeapFree = core::getProcessBufferHeapAvailableMemory();
        Excess = core::isProcessBufferHeapExcessEnabled();
        list.push_back(SEffectEntry{*database, database->getEffect("extra")});
    }
    int HeapFree = 0;
    bool Excess = false;
};

// A material of one pass whose shader reads no vertex attribute at all.
boost::intrusive_ptr<video::CMaterial> readingNothing(video::IVideoDriver* driver)
{
    video::CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    if (!m.beginMaterialRenderer("readsNothing", true))
        return m.getMaterialInstance(m.endMaterialRenderer());
    auto& shaders = *static_cast<video::CNullShaderManager*>(driver->getShaderManager());
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        new tarn::test::BuiltShader(shaders.getNextId(), "readsNothing", driver);
    shaders.insert(shader->getName(), shader, false);
    m.beginTechnique("only", true);
    m.addRenderPass(shader, video::detail::renderpass::SRenderState());
    m.endTechnique(true, 0);
    return m.getMaterialInstance(m.endMaterialRenderer());
}

float vertexValue(const scene::CMeshBuffer& buffer, video::E_VERTEX_ATTRIBUTE attribute, std::uint32_t vertex,
                  std::uint32_t component)
{
    const video::SVertexStream* stream = buffer.getVertexStreams()->getStream(attribute);
    const unsigned char* data = static_cast<const unsigned char*>(stream->Buffer->getData());
    float value;
    std::memcpy(&value, data + stream->Offset + vertex * stream->Stride + 4 * component, 4);
    return value;
}

} // namespace

TEST_F(ColladaMeshTest, MeshBuffersFollowTheirPolygonGroup)
{
    const CColladaDatabase database("meshes.bdae");
    ASSERT_TRUE(database.isValid());
    const SBufferConfig config;

    SMesh& tri = *database.getGeometry("tri")->Mesh;
    boost::intrusive_ptr<scene::CMeshBuffer> buffer = new scene::CMeshBuffer(Driver, tri, 0, config, config);
    const video::CVertexStreams& streams = *buffer->getVertexStreams();
    // Texture coordinates end at the first empty slot.
    EXPECT_EQ(streams.getAttributeMask(), video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_NORMAL);
    EXPECT_EQ(streams.getVertexCount(), 0u) << "separate sources count no vertices";
    const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    EXPECT_EQ(primitives.getPrimitiveType(), video::EPT_TRIANGLES);
    EXPECT_EQ(primitives.getIndexType(), video::EIT_16BIT);
    EXPECT_EQ(primitives.getIndexCount(), 3u);
    EXPECT_EQ(primitives.getVertexEnd(), 3u);
    EXPECT_EQ(primitives.getIndexBuffer()->getUsage(), video::EBU_CPU_ONLY);
    EXPECT_EQ(streams.getStream(video::EVA_TEXCOORD0)->Stride, 8u);
    EXPECT_FLOAT_EQ(vertexValue(*buffer, video::EVA_POSITION, 1, 0), 1.0f);

    // A second buffer of the group shares the driver buffers the first one stored in the
    // records; a new usage reaches them.
    SBufferConfig dynamic;
    dynamic.Usage = video::EBU_DYNAMIC;
    boost::intrusive_ptr<scene::CMeshBuffer> again = new scene::CMeshBuffer(Driver, tri, 0, dynamic, dynamic);
    EXPECT_EQ(again->getPrimitiveStream().getIndexBuffer(), primitives.getIndexBuffer());
    EXPECT_EQ(again->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer,
              streams.getStream(video::EVA_POSITION)->Buffer);
    EXPECT_EQ(primitives.getIndexBuffer()->getUsage(), video::EBU_DYNAMIC);

    // A group reaching vertex 65536 keeps 32-bit indices.
    boost::intrusive_ptr<scene::CMeshBuffer> big =
        new scene::CMeshBuffer(Driver, *database.getGeometry("big")->Mesh, 0, config, config);
    EXPECT_EQ(big->getPrimitiveStream().getIndexType(), video::EIT_32BIT);
    EXPECT_EQ(big->getPrimitiveStream().getIndexBuffer()->getSize(), 12u);

    // An interleaved block: one buffer, the block's stride and offsets, its vertex count.
    boost::intrusive_ptr<scene::CMeshBuffer> inter =
        new scene::CMeshBuffer(Driver, *database.getGeometry("inter")->Mesh, 0, config, config);
    const video::CVertexStreams& packed = *inter->getVertexStreams();
    EXPECT_EQ(packed.getVertexCount(), 3u);
    EXPECT_EQ(packed.getStream(video::EVA_NORMAL)->Offset, 12u);
    EXPECT_EQ(packed.getStream(video::EVA_NORMAL)->Stride, 24u);
    EXPECT_EQ(packed.getStream(video::EVA_NORMAL)->Buffer, packed.getStream(video::EVA_POSITION)->Buffer);
    EXPECT_EQ(packed.getStream(video::EVA_POSITION)->Buffer->getSize(), 72u);
}

// A source whose stored value type is none of the vertex value types is left out of the set, as
// if its group named none, with a line: the type is never taken into the enumeration. The load
// refuses such records; these are the writer's records changed after it, as a record the load
// did not check would reach the constructor.
TEST_F(ColladaMeshTest, ASourceOfAnUnknownValueTypeIsLeftOutWithALine)
{
    const CColladaDatabase database("meshes.bdae");
    ASSERT_TRUE(database.isValid());
    const SBufferConfig config;
    SMesh& tri = *database.getGeometry("tri")->Mesh;
    SMesh& inter = *database.getGeometry("inter")->Mesh;
    ASSERT_TRUE(tri.getStreams() && inter.getInterleaved());
    const std::uint32_t all = video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_NORMAL;
    struct Case
    {
        const char* what;
        std::int32_t* valueType;
        std::int32_t stored;
        SMesh* mesh;
        std::uint32_t mask;
        int source;
    };
    const Case cases[] = {
        {"a normal source", &tri.getStreams()[1].ValueType, 1086115021, &tri, all & ~video::EVAM_NORMAL, 1},
        {"a texture-coordinate source", &tri.getStreams()[2].ValueType, video::EVAVT_COUNT, &tri,
         all & ~video::EVAM_TEXCOORD0, 2},
        {"the position source", &tri.getStreams()[0].ValueType, 6124, &tri, all, 0},
        {"an interleaved normal", &inter.getInterleaved()->ValueTypes[1], -1, &inter,
         video::EVAM_POSITION, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::int32_t kept = *c.valueType;
        *c.valueType = c.stored;
        Log.Lines.clear();
        boost::intrusive_ptr<scene::CMeshBuffer> buffer = new scene::CMeshBuffer(Driver, *c.mesh, 0, config, config);
        *c.valueType = kept;
        ASSERT_TRUE(buffer->getVertexStreams());
        const video::CVertexStreams& streams = *buffer->getVertexStreams();
        EXPECT_EQ(streams.getAttributeMask(), c.mask);
        const char line[] = "Mesh buffer: vertex source %d names value type %d, which no stream has: the source is left out";
        char expected[160];
        std::snprintf(expected, sizeof expected, line, c.source, static_cast<int>(c.stored));
        EXPECT_EQ(Log.count(expected), 1) << expected;
        if (c.source == 0)
        {
            // The set keeps a position stream, absent: nothing of the source is read.
            EXPECT_FALSE(streams.getStream(video::EVA_POSITION)->Buffer);
            EXPECT_EQ(streams.getStream(video::EVA_POSITION)->ValueType, video::EVAVT_NONE);
        }
        for (unsigned a = 0; a < video::EVA_COUNT; ++a)
            if (c.mask & (1u << a))
            {
                const std::uint16_t type = streams.getStream(static_cast<video::E_VERTEX_ATTRIBUTE>(a))->ValueType;
                EXPECT_TRUE(type < video::EVAVT_COUNT || type == video::EVAVT_NONE) << a;
            }
    }
}

// A construction describes its streams in one scratch block of the process buffer heap, room
// for a description per attribute a set can hold, and gives the block and the references it
// held back once the buffer is built. A heap that cannot serve the block leaves the buffer
// without vertex streams, said in the log.
TEST_F(ColladaMeshTest, MeshBuffersDescribeTheirStreamsInAProcessHeapBlock)
{
    const CColladaDatabase database("meshes.bdae");
    ASSERT_TRUE(database.isValid());
    const SBufferConfig config;
    SMesh& tri = *database.getGeometry("tri")->Mesh;
    // The record's driver buffers are made here, so that the constructions below take nothing
    // else from the heap.
    boost::intrusive_ptr<scene::CMeshBuffer> first = new scene::CMeshBuffer(Driver, tri, 0, config, config);
    ASSERT_TRUE(first->getVertexStreams());
    const video::IBuffer* positions = first->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer.get();
    const int references = positions->getReferenceCount();

    constexpr int Block = 24 * sizeof(video::SVertexStreamData);
    struct Case
    {
        int room;
        bool built;
    };
    for (const Case& c : {Case{Block, true}, Case{Block - 8, false}})
    {
        Log.Lines.clear();
        tarn::test::ScopedProcessHeapRoom heap(c.room);
        ASSERT_TRUE(heap.holds());
        boost::intrusive_ptr<scene::CMeshBuffer> buffer = new scene::CMeshBuffer(Driver, tri, 0, config, config);
        EXPECT_TRUE(heap.holds()) << "the block is given back: " << c.room;
        ASSERT_EQ(bool(buffer->getVertexStreams()), c.built) << c.room;
        EXPECT_EQ(Log.contains("out of process buffer memory"), !c.built) << c.room;
        EXPECT_EQ(buffer->getPrimitiveStream().getIndexCount(), 3u);
        if (c.built)
        {
            EXPECT_EQ(buffer->getVertexStreams()->getAttributeMask(), first->getVertexStreams()->getAttributeMask());
            EXPECT_EQ(positions->getReferenceCount(), references + 1) << "one for the new set, none for the block";
        }
        buffer.reset();
        EXPECT_EQ(positions->getReferenceCount(), references) << c.room;
    }
}

TEST_F(ColladaMeshTest, StaticMeshesShareBuffersKeepTheirOwnMaterialsAndCopy)
{
    const CColladaDatabase database("meshes.bdae");
    // A mesh made without a driver has no driver buffers, and nothing makes them later: it
    // leaves the record's slot alone, so that the next mesh made with a driver builds buffers
    // it can draw instead of sharing those that draw nothing.
    const boost::intrusive_ptr<IMesh> driverless = database.constructGeometry(nullptr, "tri");
    EXPECT_FALSE(driverless->getMeshBuffer(0)->getPrimitiveStream().getIndexBuffer());
    EXPECT_FALSE(driverless->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer);
    const boost::intrusive_ptr<IMesh> first = database.constructGeometry(Driver, "tri");
    EXPECT_NE(driverless->getMeshBuffer(0), first->getMeshBuffer(0));
    EXPECT_TRUE(first->getMeshBuffer(0)->getPrimitiveStream().getIndexBuffer());
    EXPECT_TRUE(first->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer);
    const boost::intrusive_ptr<IMesh> second = database.constructGeometry(Driver, Tri);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->getId(), "tri");
    EXPECT_EQ(first->getType(), EMT_STATIC);
    EXPECT_EQ(first->getMeshBuffer(0), second->getMeshBuffer(0)) << "shared through the record";
    EXPECT_EQ(first->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 1, 1, 0));
    EXPECT_FALSE(first->getMeshBuffer(1));
    EXPECT_FALSE(first->getMaterial(1));
    EXPECT_FALSE(first->getMaterialVertexAttributeMap(1));

    const boost::intrusive_ptr<video::CMaterial> material = database.constructMaterial(Driver, "mat");
    ASSERT_TRUE(material);
    const boost::intrusive_ptr<scene::IMesh> copy = first->clone();
    copy->setMaterial(0, material, nullptr);
    EXPECT_FALSE(first->getMaterial(0));
    EXPECT_EQ(copy->getMeshBuffer(0), first->getMeshBuffer(0));
    EXPECT_STREQ(static_cast<IMesh&>(*copy).getId(), "");
    copy->setMaterial(1, material, nullptr); // past the end: nothing

    EXPECT_FALSE(database.constructGeometry(Driver, "nomesh"));
    EXPECT_FALSE(database.constructGeometry(Driver, "absent"));
    const boost::intrusive_ptr<IMesh> bare = database.constructGeometry(Driver, "bare");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getMeshBufferCount(), 0u);
    EXPECT_EQ(bare->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));

    // Without sharing each mesh makes its own buffers over the same driver buffers.
    class Unshared : public CColladaFactory
    {
    public:
        bool isSharingMeshBuffers(CColladaDatabase*, SGeometry*) override { return false; }
    };
    Unshared unshared;
    const CColladaDatabase own("meshes.bdae", &unshared);
    const boost::intrusive_ptr<IMesh> third = own.constructGeometry(Driver, "tri");
    EXPECT_NE(third->getMeshBuffer(0), first->getMeshBuffer(0));
    EXPECT_EQ(third->getMeshBuffer(0)->getPrimitiveStream().getIndexBuffer(),
              first->getMeshBuffer(0)->getPrimitiveStream().getIndexBuffer());
}

TEST_F(ColladaMeshTest, ANodeBuildsItsInstancesThroughTheFactory)
{
    CRootSceneNode* root = nullptr;
    {
        const CColladaDatabase database("meshes.bdae");
        root = database.constructScene(Driver);
    }
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildren().size(), 1u);
    const scene::ISceneNode& node = root->getChildren().front();
    // Two geometries, the morph, the skin, the coronas and the wind; the emitter record names
    // no shape values, so it makes nothing.
    ASSERT_EQ(node.getChildren().size(), 6u);
    EXPECT_EQ(std::prev(node.getChildren().end(), 2)->getType(), scene::ESNT_CORONAS);
    EXPECT_EQ(node.getChildren().back().getType(), scene::ESNT_COLLADA_FORCE);
    auto child = node.getChildren().begin();
    const auto& textured = static_cast<const CMeshSceneNode&>(*child);
    const auto& plain = static_cast<const CMeshSceneNode&>(*++child);
    const auto& morphed = static_cast<const CMeshSceneNode&>(*++child);
    const auto& skinned = static_cast<const CMeshSceneNode&>(*++child);
    EXPECT_EQ(skinned.getType(), scene::ESNT_COLLADA_SKIN_MESH);
    EXPECT_EQ(skinned.getColladaMesh()->getType(), EMT_SKINNED);
    for (const CMeshSceneNode* n : {&textured, &plain, &morphed})
    {
        EXPECT_EQ(n->getType(), scene::ESNT_COLLADA_MESH);
        EXPECT_EQ(n->getAutomaticCulling(), scene::EAC_FRUSTUM_BOX);
    }
    EXPECT_EQ(textured.getRenderingLayer(), 3);
    EXPECT_EQ(morphed.getRenderingLayer(), 5);
    EXPECT_STREQ(textured.getUID(), "tri");
    EXPECT_EQ(textured.getColladaMesh()->getMeshBuffer(0), plain.getColladaMesh()->getMeshBuffer(0));
    // One material object serves every instance of the record under one root.
    ASSERT_TRUE(textured.getMaterial(0));
    EXPECT_EQ(textured.getMaterial(0), morphed.getMaterial(0));
    EXPECT_EQ(root->getMaterialCount(), 1u);
    EXPECT_FALSE(plain.getMaterial(0));
    EXPECT_FALSE(textured.getColladaMesh()->getMaterialVertexAttributeMap(0)) << "none on the null driver";
    EXPECT_EQ(morphed.getColladaMesh()->getType(), EMT_MORPHING);
    EXPECT_EQ(root->getMorphingMesh("blend"), morphed.getColladaMesh().get());
    EXPECT_EQ(root->getMorphingMesh("BLEND"), nullptr);
    // The root's box takes in the meshes below it.
    EXPECT_EQ(root->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 1, 1, 0));

    // Drawing: the buffer with a material registers and draws; the one without is skipped.
    Device->getSceneManager()->getRootSceneNode()->addChild(root);
    root->drop();
    Driver->clear();
    EXPECT_TRUE(const_cast<CMeshSceneNode&>(plain).onRegisterSceneNode());
    const_cast<CMeshSceneNode&>(textured).render(nullptr);
    EXPECT_TRUE(Driver->Draws.empty()) << "render data 0 draws nothing";
    EXPECT_EQ(Driver->getTransform(video::ETS_WORLD), textured.getAbsoluteTransformation());
    const_cast<CMeshSceneNode&>(textured).render(reinterpret_cast<void*>(1));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Material, textured.getMaterial(0).get());
    EXPECT_FLOAT_EQ(Driver->Draws[0].value(video::EVA_POSITION, 2, 1), 1.0f);
    EXPECT_EQ(textured.getRenderVertexCount(reinterpret_cast<void*>(1)), 0u);
    Device->getSceneManager()->getRootSceneNode()->removeAll();
}

// A coronas instance takes its material by the index of the material record in its own file,
// whatever file the binding names besides.
TEST_F(ColladaMeshTest, ACoronasInstanceTakesItsMaterialByIndex)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    writeFlatMaterial(db);
    db.coronas(db.library(bdae::Coronas, 1), "glow");
    const BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    const BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "n", "N", "n");
    BdaeInstanceMaterial binding;
    binding.externalFile = "nowhere.bdae";
    binding.materialUrl = "#elsewhere";
    binding.materialIndex = 0;
    db.instanceCoronas(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 10), "#glow", {binding});
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    tarn::test::writeBytes(Folder / "corona.bdae", file.finish());

    CRootSceneNode* root = CColladaDatabase("corona.bdae").constructScene(Driver);
    ASSERT_NE(root, nullptr);
    const scene::ISceneNode& holder = root->getChildren().front();
    ASSERT_EQ(holder.getChildren().size(), 1u);
    const auto& corona = static_cast<const CCoronasSceneNode&>(holder.getChildren().front());
    ASSERT_EQ(corona.getType(), scene::ESNT_CORONAS);
    ASSERT_TRUE(corona.getCoronaMaterial());
    EXPECT_STREQ(corona.getCoronaMaterial()->getName(), "mat");
    EXPECT_EQ(corona.getCoronaMaterial(), root->hasMaterial("mat"));
    root->drop();
}

TEST_F(ColladaMeshTest, MorphsBlendIntoTheLentBufferAndTheLastHandleUnloadsTheFile)
{
    CResFileManager* files = Device->getResFileManager();
    CRootSceneNode* root = nullptr;
    {
        const CColladaDatabase database("meshes.bdae");
        root = database.constructScene(Driver);
        ASSERT_NE(root, nullptr);
        struct Case
        {
            const char* id;
            float x1, z0; // x of vertex 1 and z of vertex 0 after the blend
        };
        // Base (0,0,0) (1,0,0) (0,1,0); target (0,0,4) (4,0,4) (0,4,4).
        for (const Case c : {Case{"blend", 0.75f * 1 + 0.25f * 4, 0.25f * 4}, Case{"relative", 1 + 0.5f * 4, 0.5f * 4}})
        {
            SCOPED_TRACE(c.id);
            const boost::intrusive_ptr<IMesh> mesh = database.constructController(Driver, c.id, root);
            ASSERT_TRUE(mesh);
            mesh->setMaterial(0, root->getMaterial("mat", Driver), nullptr);
            mesh->init(Driver, true);
            EXPECT_EQ(mesh->getMeshBuffer(0)->getVertexStreams()->getVertexCount(), 0u)
                << "counted as the base's separate sources are";
            scene::ISceneNode* node = CColladaDatabase::DefaultFactory->createMeshNode(nullptr, mesh, nullptr);
            Device->getSceneManager()->getRootSceneNode()->addChild(node);
            node->drop();
            Driver->clear();
            node->render(reinterpret_cast<void*>(1));
            ASSERT_EQ(Driver->Draws.size(), 1u);
            const tarn::test::RecordedDraw& draw = Driver->Draws[0];
            EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 1, 0), c.x1);
            EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 0, 2), c.z0);
            EXPECT_FLOAT_EQ(draw.value(video::EVA_TEXCOORD0, 1, 0), 1.0f) << "shared with the base";
            EXPECT_FALSE(mesh->isReady(0)) << "the lent buffer went back after the draw";
            EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 1, 1, 0));
            // A shader that reads neither positions nor normals is lent nothing to blend into.
            mesh->setMaterial(0, readingNothing(Driver), nullptr);
            EXPECT_FALSE(mesh->onPrepareBufferForRendering(EPBS_RENDERING, Driver, 0) & video::EDAR_OK);
            EXPECT_FALSE(mesh->isReady(0));
            node->remove();
        }

        // Kept blends: made once at registration while the buffer is dirty.
        const boost::intrusive_ptr<IMesh> kept = database.constructController(Driver, "relative", nullptr);
        kept->init(Driver, false);
        EXPECT_TRUE(kept->isReady(0));
        EXPECT_EQ(kept->onPrepareBufferForRendering(EPBS_REGISTRATION, Driver, 0), video::EDAR_REFUSED);
        EXPECT_FLOAT_EQ(vertexValue(*kept->getMeshBuffer(0), video::EVA_POSITION, 2, 1), 3.0f);
        EXPECT_FLOAT_EQ(vertexValue(*kept->getMeshBuffer(0), video::EVA_NORMAL, 0, 2), 1.5f);
        *static_cast<CMorphingMesh&>(*kept).getWeight(0) = 0;
        kept->onPrepareBufferForRendering(EPBS_REGISTRATION, Driver, 0);
        EXPECT_FLOAT_EQ(vertexValue(*kept->getMeshBuffer(0), video::EVA_POSITION, 2, 1), 3.0f) << "not dirty";

        // A source that names nothing, and sources that lead back to the morph.
        const boost::intrusive_ptr<IMesh> lost = database.constructController(Driver, "lost", nullptr);
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->getMeshBufferCount(), 0u);
        EXPECT_EQ(Log.count("morph lost: source \"nothing\" not found, the mesh stays empty"), 1);
        const boost::intrusive_ptr<IMesh> loop = database.constructController(Driver, "loopA", nullptr);
        ASSERT_TRUE(loop);
        EXPECT_EQ(loop->getMeshBufferCount(), 0u);
        EXPECT_EQ(Log.count("morph loopA refused: its source leads back to it"), 1);
    }
    EXPECT_EQ(files->getCachedCount(), 1u) << "the scene keeps its file";
    root->drop();
    EXPECT_EQ(files->getCachedCount(), 0u);
}

// The one-pass blend against the sources set and added one after the other: the same bits,
// packed or strided, whatever the weights, and when the output overlaps a source.
TEST(MorphBlendTest, BlendingAllSourcesAtOnceGivesTheBitsOfOneSourceAtATime)
{
    constexpr std::uint32_t Count = 37;
    struct Case
    {
        const char* name;
        std::uint32_t sources;
        std::uint32_t stride; // bytes between the sources' vectors
        bool set;
        float first;    // weight of source 0
        int dstOffset;  // floats from the pool's start (-1: its own array)
    };
    const Case cases[] = {
        {"four packed", 4, 12, true, 0.4f, -1},    {"one packed", 1, 12, true, 0.3f, -1},
        {"copy then adds", 3, 12, true, 1.f, -1}, {"six, two passes", 6, 12, true, 0.7f, -1},
        {"adding only", 5, 12, false, 0.2f, -1},   {"first weight 0", 3, 12, true, 0.f, -1},
        {"strided", 3, 16, true, 0.6f, -1},        {"output over a source", 3, 12, true, 0.5f, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sources back to back in one pool (each covering Count vectors at its stride).
        const std::uint32_t perSource = Count * c.stride / 4;
        std::vector<float> pool(perSource * c.sources + 8);
        for (std::size_t i = 0; i < pool.size(); ++i)
            pool[i] = static_cast<float>((i * 37 + 11) % 97) * 0.013f - 0.6f;
        std::vector<CMorphingMesh::SWeightedSource> sources;
        for (std::uint32_t k = 0; k < c.sources; ++k)
            sources.push_back({pool.data() + k * perSource, c.stride, k == 0 ? c.first : 0.11f + 0.17f * float(k)});
        std::vector<float> start(3 * Count);
        for (std::size_t i = 0; i < start.size(); ++i)
            start[i] = static_cast<float>(i) * 0.25f - 3.f;

        std::vector<float> onePool = pool, stepPool = pool;
        std::vector<float> one = start, step = start;
        float* oneOut = c.dstOffset < 0 ? one.data() : onePool.data() + c.dstOffset;
        float* stepOut = c.dstOffset < 0 ? step.data() : stepPool.data() + c.dstOffset;
        std::vector<CMorphingMesh::SWeightedSource> oneSources = sources, stepSources = sources;
        for (std::uint32_t k = 0; k < c.sources; ++k)
        {
            oneSources[k].Data = onePool.data() + k * perSource;
            stepSources[k].Data = stepPool.data() + k * perSource;
        }
        CMorphingMesh::blendVertices(oneOut, 12, oneSources.data(), c.sources, c.set, Count);
        for (std::uint32_t k = 0; k < c.sources; ++k)
            if (c.set && k == 0)
                CMorphingMesh::setWeightedVertex(stepOut, 12, stepSources[k].Data, c.stride, stepSources[k].Weight,
                                                 Count);
            else
                CMorphingMesh::addWeightedVertex(stepOut, 12, stepSources[k].Data, c.stride, stepSources[k].Weight,
                                                 Count);
        EXPECT_EQ(std::memcmp(one.data(), step.data(), one.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(onePool.data(), stepPool.data(), pool.size() * sizeof(float)), 0);
    }
}

TEST_F(ColladaMeshTest, TheSceneManagerAddsAResourceFilesSceneAndReturnsNoMesh)
{
    scene::CSceneManager* manager = Device->getSceneManager();
    scene::ISceneNode* top = manager->getRootSceneNode();
    EXPECT_FALSE(manager->getMesh("meshes.bdae"));
    ASSERT_EQ(top->getChildren().size(), 1u);
    EXPECT_EQ(top->getChildren().front().getType(), scene::ESNT_COLLADA_ROOT);
    EXPECT_EQ(Log.count("Could not load mesh, file format seems to be unsupported: meshes.bdae"), 1);
    EXPECT_FALSE(manager->getMesh("meshes.bdae"));
    EXPECT_EQ(top->getChildren().size(), 2u) << "a scene each time";
    EXPECT_FALSE(manager->getMeshCache()->getMeshByFilename("meshes.bdae"));

    tarn::test::writeBytes(Folder / "broken.bdae.bak", "not a resource file");
    EXPECT_FALSE(manager->getMesh("broken.bdae.bak"));
    EXPECT_EQ(top->getChildren().size(), 2u);
    top->removeAll();
}

// A segment table laid over the root record: fixing up the segment's data reference at load
// writes over the root's animation list, which would be walked through a null pointer under its
// count. The file is refused by the cache and by the scene manager's mesh load alike.
TEST_F(ColladaMeshTest, AFileWhoseLoadWritesOverItsRootIsRefused)
{
    const auto file = [](bool overRoot)
    {
        ResourceFileWriter out;
        ColladaWriter db(out);
        db.root(1);
        tarn::test::BdaeAnimationLibrary library;
        library.animations.push_back(bdae::positionAnimation("move", "mover"));
        library.whole = {"whole", 0, 1000};
        bdae::writeAnimations(db, library);
        // One segment: a record of its own, or 32 bytes into the root, where its data reference's
        // use count lies on the animation list's pointer.
        const BdaeLoc table = out.alloc(8);
        out.i32(table, 1);
        out.ptr(table + 4, overRoot ? db.root() + 32 : out.alloc(bdae::SegmentSize));
        out.ptr(db.root() + 48, table);
        return out.finish();
    };
    tarn::test::writeBytes(Folder / "own.bdae", file(false));
    tarn::test::writeBytes(Folder / "over.bdae", file(true));
    CResFileManager* files = Device->getResFileManager();
    CResFile* own = files->get("own.bdae", true);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getRoot()->Animations.Count, 1);
    EXPECT_TRUE(own->getRoot()->Animations.Data);
    files->unloadAll();

    ASSERT_EQ(files->get("over.bdae", true), nullptr);
    EXPECT_TRUE(Log.contains("records written at load lie over the root record"));
    Log.Lines.clear();
    scene::CSceneManager* manager = Device->getSceneManager();
    EXPECT_FALSE(manager->getMesh("over.bdae"));
    EXPECT_TRUE(manager->getRootSceneNode()->getChildren().empty());
    EXPECT_TRUE(Log.contains("records written at load lie over the root record"));
    EXPECT_EQ(files->getCachedCount(), 0u);
}

namespace {

// The light "lamp" under node "n"; the effect "lit" whose light parameter "Sun" names it by
// default; materials naming it ("warm"), a light of no file ("lost") and none ("none").
std::string fileWithLights()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    db.light(db.library(bdae::Lights, 1), "lamp", 1, 0xFFFFFFFFu, 1, {1, 0, 0});
    tarn::test::BdaeTechnique technique;
    technique.name = "Main";
    technique.glesPasses.resize(1);
    tarn::test::BdaeParam sun;
    sun.name = "Sun";
    sun.type = 17;
    sun.urls = {"#lamp", "#lamp"};
    sun.count = 2;
    sun.semantic = video::ESPT_LIGHT;
    tarn::test::BdaeGLESPass::Binding binding;
    binding.semantic = video::ESPT_LIGHT_POSITION;
    binding.parameter = 0;
    tarn::test::BdaeTechnique bound = technique;
    bound.glesPasses[0].bindings = {binding};
    BdaeLoc effects = db.library(bdae::Effects, 2);
    db.effect(effects, "lit", {bound}, {sun}, {}, {});
    db.effect(effects + bdae::EffectSize, "probe", {technique}, {}, {}, {});
    BdaeLoc materials = db.library(bdae::Materials, 3);
    const char* names[3] = {"warm", "lost", "none"};
    const char* urls[3] = {"#lamp", "#nobody", "#"};
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        tarn::test::BdaeParam value;
        value.name = "Sun";
        value.type = 19;
        value.urls = {urls[i], "#lamp"};
        value.count = 2;
        db.material(materials + i * bdae::MaterialSize, names[i], 0, "", "#lit", {value});
    }
    BdaeMesh tri = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
    db.geometry(db.library(bdae::Geometries, 1), "tri", &tri);
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "n", "N", "n");
    BdaeLoc instances = db.libraryAt(node + 64, 2, 8);
    db.instanceUrl(db.nodeInstance(instances, 4), "#lamp");
    std::vector<BdaeInstanceMaterial> materialsUsed(3);
    for (std::int32_t i = 0; i < 3; ++i)
        materialsUsed[i].materialIndex = i;
    db.instanceGeometry(db.nodeInstance(instances + 8, 3), "", "#tri", materialsUsed);
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    return file.finish();
}

template <class Target>
boost::intrusive_ptr<video::CLight> lightOf(const Target& target, const video::CMaterialRenderer& renderer,
                                            unsigned element)
{
    boost::intrusive_ptr<video::CLight> light;
    const std::uint16_t id = renderer.getParameterID("Sun", 0);
    return id != video::CMaterialRenderer::NoParameter && target.getParameter(id, element, light) ? light : nullptr;
}

} // namespace

TEST_F(ColladaMeshTest, LightParametersAreBoundOnceTheSceneIsBuilt)
{
    tarn::test::writeBytes(Folder / "lights.bdae", fileWithLights());
    const CColladaDatabase database("lights.bdae");
    // The pass after the probe's gets a shader with a light uniform of two elements.
    const boost::intrusive_ptr<video::CMaterialRenderer> probe = database.constructEffect(Driver, "probe");
    ASSERT_TRUE(probe);
    nextPassShader(Driver, *probe, {{"SunPosition", video::ESPT_LIGHT_POSITION, video::ESPVT_FLOAT4, 255, 2}});

    CRootSceneNode* root = database.constructScene(Driver);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getURLToResolveCount(), 0u);
    CLightSceneNode* lamp = root->getLight("lamp");
    ASSERT_NE(lamp, nullptr);
    const boost::intrusive_ptr<video::CMaterial> warm = root->hasMaterial("warm");
    const boost::intrusive_ptr<video::CMaterial> lost = root->hasMaterial("lost");
    const boost::intrusive_ptr<video::CMaterial> none = root->hasMaterial("none");
    ASSERT_TRUE(warm && lost && none);
    EXPECT_EQ(lightOf(*warm->getMaterialRenderer(), *warm->getMaterialRenderer(), 0), lamp->getLight()) << "the effect's default";
    EXPECT_EQ(lightOf(*warm, *warm->getMaterialRenderer(), 0), lamp->getLight());
    EXPECT_EQ(lightOf(*warm, *warm->getMaterialRenderer(), 1), lamp->getLight());
    // A URL naming no light is logged; the ones after it still bind.
    EXPECT_EQ(Log.count("failed to resolve light parameter"), 1);
    EXPECT_EQ(lightOf(*lost, *lost->getMaterialRenderer(), 1), lamp->getLight());
    // "#" ends the list: nothing after it binds.
    EXPECT_NE(lightOf(*none, *none->getMaterialRenderer(), 1), lamp->getLight());
    root->resolveURLs(); // a second call has nothing left to do
    EXPECT_EQ(Log.count("failed to resolve light parameter"), 1);
    root->drop();
}

TEST_F(ColladaMeshTest, AnAimedCameraTurnsTowardsItsTargetUnlessItSitsOnIt)
{
    tarn::test::writeBytes(Folder / "room.bdae", bdae::roomScene("shaders/"));
    const CColladaDatabase database("room.bdae");
    CRootSceneNode* root = database.constructScene(Driver);
    ASSERT_NE(root, nullptr);
    Device->getSceneManager()->getRootSceneNode()->addChild(root);
    root->drop();
    auto* camera = static_cast<collada::CCameraSceneNode*>(
        Device->getSceneManager()->getSceneNodeFromType(scene::ESNT_COLLADA_CAMERA, root));
    ASSERT_NE(camera, nullptr);
    scene::ISceneNode* focus = camera->getTargetNode();
    ASSERT_NE(focus, nullptr);
    EXPECT_STREQ(focus->getUID(), "focus");
    camera->onRegisterSceneNode();
    const core::vector3d<float> direction = focus->getAbsolutePosition() - camera->getAbsolutePosition();
    core::quaternion expected;
    expected.set(direction.X, direction.Y, direction.Z);
    EXPECT_EQ(camera->getRotation(), expected);
    EXPECT_EQ(camera->getTarget(), focus->getAbsolutePosition());

    // A target on the camera leaves the rotation as it was.
    const core::quaternion before(0, 0, 0, 1);
    camera->setRotation(before);
    camera->updateAbsolutePosition(false);
    focus->setPosition(camera->getAbsolutePosition());
    focus->updateAbsolutePosition(false);
    camera->onRegisterSceneNode();
    EXPECT_EQ(camera->getRotation(), before);

    // The images of the file become objects holding their textures, kept by the root.
    const boost::intrusive_ptr<CImage> image = root->getImage("floor_image");
    ASSERT_TRUE(image);
    EXPECT_EQ(root->getImage("floor_image"), image);
    EXPECT_EQ(image->getRecord(), database.getImage("floor_image"));
    EXPECT_FALSE(root->getImage("absent"));
    Device->getSceneManager()->getRootSceneNode()->removeAll();
}

TEST_F(ColladaMeshTest, GeometryDataThatDoesNotHoldWhatItsGroupsDrawIsRefused)
{
    struct Case
    {
        const char* what;
        std::function<void(BdaeMesh&)> spoil;
    };
    const std::vector<Case> cases = {
        {"a last vertex past the positions", [](BdaeMesh& m) { m.groups[0].lastVertex = 3; }},
        {"an index past the last vertex", [](BdaeMesh& m) { m.groups[0].indices = bdae::shorts({0, 1, 3}); }},
        {"indices past the file", [](BdaeMesh& m) { m.groups[0].indexCount = 4000; }},
        {"a normal source shorter than the positions",
         [](BdaeMesh& m) { m.streams[1] = floatStream({0, 0, 1}); }},
        {"an unknown value type", [](BdaeMesh& m) { m.streams[2].valueType = 40; }},
        {"no position source", [](BdaeMesh& m) { m.groups[0].streams[0] = -1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResourceFileWriter file;
        ColladaWriter db(file);
        db.root(1);
        BdaeMesh mesh = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
        c.spoil(mesh);
        db.geometry(db.library(bdae::Geometries, 1), "tri", &mesh);
        tarn::test::writeBytes(Folder / "spoilt.bdae", file.finish());
        Log.Lines.clear();
        EXPECT_EQ(Device->getResFileManager()->get("spoilt.bdae", true), nullptr);
        EXPECT_TRUE(Log.contains("geometry data does not hold what its groups draw")) << c.what;
    }
    // An interleaved stream reaching past the vertex's stride.
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeMesh packed;
    packed.interleaved = true;
    packed.vertexCount = 3;
    packed.stride = 16;
    packed.streams = {floatStream({})};
    packed.offsets = {8};
    packed.interleavedData = bdae::floats(std::vector<float>(12, 0.0f));
    packed.groups = {bdae::meshTriangle().groups[0]};
    db.geometry(db.library(bdae::Geometries, 1), "packed", &packed);
    tarn::test::writeBytes(Folder / "packed.bdae", file.finish());
    EXPECT_EQ(Device->getResFileManager()->get("packed.bdae", true), nullptr);
}

TEST_F(ColladaMeshTest, AFactoryCanBuildMoreEffectsIntoARenderer)
{
    // "base" has the technique "Main" of one pass; "extra" has a "Main" of two passes, which is
    // not built again, and a "Glow".
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    tarn::test::BdaeTechnique main;
    main.name = "Main";
    main.glesPasses.resize(1);
    tarn::test::BdaeTechnique twoPasses = main;
    twoPasses.glesPasses.resize(2);
    tarn::test::BdaeTechnique glow = main;
    glow.name = "Glow";
    BdaeLoc effects = db.library(bdae::Effects, 2);
    db.effect(effects, "base", {main}, {}, {}, {});
    db.effect(effects + bdae::EffectSize, "extra", {twoPasses, glow}, {}, {}, {});
    tarn::test::writeBytes(Folder / "effects.bdae", file.finish());

    ExtraEffectFactory factory;
    const CColladaDatabase database("effects.bdae", &factory);
    const bool excessBefore = core::isProcessBufferHeapExcessEnabled();
    core::setProcessBufferHeapExcessEnabled(false);
    const int heapFree = core::getProcessBufferHeapAvailableMemory();
    ASSERT_GT(heapFree, 0);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = database.constructEffect(Driver, "base");
    ASSERT_TRUE(renderer);
    EXPECT_LT(factory.HeapFree, heapFree) << "the effect list takes its room from the process buffer heap";
    EXPECT_TRUE(factory.Excess);
    EXPECT_FALSE(core::isProcessBufferHeapExcessEnabled()) << "the setting comes back";
    EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), heapFree) << "everything is given back";
    core::setProcessBufferHeapExcessEnabled(excessBefore);
    const std::uint8_t first = renderer->getTechniqueID("Main");
    ASSERT_NE(first, video::CMaterialRenderer::NoTechnique);
    EXPECT_EQ(renderer->getTechnique(first).passCount, 1);
    EXPECT_NE(renderer->getTechniqueID("Glow"), video::CMaterialRenderer::NoTechnique);
    // Without the factory's help the effect builds its own technique only.
    const CColladaDatabase plain("effects.bdae");
    const boost::intrusive_ptr<video::CMaterialRenderer> extra = plain.constructEffect(Driver, "extra");
    EXPECT_EQ(extra->getTechniqueID("Glow"), 1);
}

// A technique of an additional effect named like one built before is not built again: its
// bindings go to the passes of that technique, pass by pass, and a binding its pass's shader
// lacks is logged with its semantic's name.
TEST_F(ColladaMeshTest, AnAdditionalTechniqueOfAnExistingNameBindsToThatTechniquesPasses)
{
    tarn::test::BdaeTechnique plain;
    plain.name = "Main";
    plain.glesPasses.resize(1);
    tarn::test::BdaeTechnique bound = plain;
    tarn::test::BdaeGLESPass::Binding tint;
    tint.semantic = video::ESPT_DIFFUSE_COLOR;
    tint.parameter = 0;
    tarn::test::BdaeGLESPass::Binding absent;
    absent.semantic = video::ESPT_SHININESS;
    bound.glesPasses[0].bindings = {tint, absent};
    tarn::test::BdaeParam other;
    other.name = "Other";
    other.type = 4;
    other.values = bdae::floats({1});
    tarn::test::BdaeParam tintParameter;
    tintParameter.name = "Tint";
    tintParameter.type = 7;
    tintParameter.semantic = video::ESPT_DIFFUSE_COLOR;
    tintParameter.values = bdae::floats({1, 0, 0, 1});
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    const BdaeLoc effects = db.library(bdae::Effects, 3);
    db.effect(effects, "probe", {plain}, {}, {}, {});
    db.effect(effects + bdae::EffectSize, "base", {plain}, {other}, {}, {});
    db.effect(effects + 2 * bdae::EffectSize, "extra", {bound}, {tintParameter}, {}, {});
    tarn::test::writeBytes(Folder / "bound.bdae", file.finish());

    // The pass of "base" gets the shader after the probe's, with the uniform the binding names
    // (named apart from the parameter, so that only the binding can tie the two).
    const CColladaDatabase alone("bound.bdae");
    const boost::intrusive_ptr<video::CMaterialRenderer> probe = alone.constructEffect(Driver, "probe");
    ASSERT_TRUE(probe);
    const boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        nextPassShader(Driver, *probe, {{"u_surface", video::ESPT_DIFFUSE_COLOR, video::ESPVT_FLOAT4}});

    ExtraEffectFactory factory;
    const CColladaDatabase database("bound.bdae", &factory);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = database.constructEffect(Driver, "base");
    ASSERT_TRUE(renderer);
    const std::uint8_t main = renderer->getTechniqueID("Main");
    ASSERT_NE(main, video::CMaterialRenderer::NoTechnique);
    ASSERT_EQ(renderer->getTechnique(main).passCount, 1);
    EXPECT_EQ(renderer->getPass(main, 0).shader.get(), shader.get());
    const std::uint16_t id = renderer->getParameterID("Tint", 0);
    ASSERT_NE(id, video::CMaterialRenderer::NoParameter);
    const video::SRenderPass& pass = renderer->getPass(main, 0);
    ASSERT_NE(pass.parameterIndices, nullptr);
    EXPECT_EQ(pass.parameterIndices[0], id);
    EXPECT_TRUE(Log.contains("base/Main: invalid bind symbol: Shininess"));
}

// A material value of the technique type names, by the second word of its block, the
// technique the material starts with.
TEST_F(ColladaMeshTest, AMaterialsTechniqueValueChoosesItsBaseTechnique)
{
    tarn::test::BdaeTechnique main;
    main.name = "Main";
    main.glesPasses.resize(1);
    tarn::test::BdaeTechnique glow = main;
    glow.name = "Glow";
    tarn::test::BdaeParam technique;
    technique.name = "technique";
    technique.type = 20;
    technique.urls = {"Glow"};
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    db.effect(db.library(bdae::Effects, 1), "twoWays", {main, glow}, {}, {}, {});
    db.material(db.library(bdae::Materials, 1), "glowing", 0, "", "#twoWays", {technique});
    tarn::test::writeBytes(Folder / "glowing.bdae", file.finish());

    const CColladaDatabase database("glowing.bdae");
    const boost::intrusive_ptr<video::CMaterial> material = database.constructMaterial(Driver, "glowing");
    ASSERT_TRUE(material);
    const std::uint8_t wanted = material->getMaterialRenderer()->getTechniqueID("Glow");
    ASSERT_NE(wanted, video::CMaterialRenderer::NoTechnique);
    EXPECT_EQ(material->getBaseTechnique(), wanted);
}

TEST_F(ColladaMeshTest, AMaterialNamesItsRendererByItsEffectFileAndOneRootKeepsOnePerRecord)
{
    tarn::test::BdaeTechnique technique;
    technique.name = "Main";
    technique.glesPasses.resize(1);
    ResourceFileWriter effects;
    ColladaWriter fx(effects);
    fx.root(1);
    fx.effect(fx.library(bdae::Effects, 1), "fx", {technique}, {}, {}, {});
    tarn::test::writeBytes(Folder / "effects.bdae", effects.finish());
    // "near" uses the file's own effect, "far" the effect of "effects.bdae"; "plain" and "lone"
    // name their effects by index alone, without a URL.
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc ownEffects = db.library(bdae::Effects, 2);
    db.effect(ownEffects, "flat", {technique}, {}, {}, {});
    db.effect(ownEffects + bdae::EffectSize, "glow", {technique}, {}, {}, {});
    BdaeLoc materials = db.library(bdae::Materials, 4);
    db.material(materials, "near", 0, "", "#flat", {});
    db.material(materials + bdae::MaterialSize, "far", -1, "effects.bdae", "#fx", {});
    db.material(materials + 2 * bdae::MaterialSize, "plain", 0, "", "", {});
    db.material(materials + 3 * bdae::MaterialSize, "lone", 1, "", "", {});
    tarn::test::writeBytes(Folder / "lit.bdae", file.finish());

    class Naming : public CColladaFactory
    {
    public:
        const char* getEffectName(CColladaDatabase*, const char* effectId, const char* context) override
        {
            Seen.push_back(std::string(effectId) + " in " + context);
            return effectId;
        }
        std::vector<std::string> Seen;
    };
    Naming factory;
    CColladaDatabase database("lit.bdae", &factory);
    ASSERT_TRUE(database.constructMaterial(Driver, "far"));
    ASSERT_TRUE(database.constructMaterial(Driver, "near"));
    const boost::intrusive_ptr<video::CMaterial> plain = database.constructMaterial(Driver, "plain");
    const boost::intrusive_ptr<video::CMaterial> lone = database.constructMaterial(Driver, "lone");
    ASSERT_TRUE(plain && lone);
    EXPECT_EQ(factory.Seen, (std::vector<std::string>{"fx in effects.bdae", "flat in ", "flat in ", "glow in "}));
    EXPECT_NE(plain->getMaterialRenderer(), lone->getMaterialRenderer());

    // Under a root the record's material is built once; without one every call builds anew.
    SMaterial* near = database.getMaterial("near");
    CRootSceneNode* root = factory.createScene(&database);
    const boost::intrusive_ptr<video::CMaterial> held = root->addMaterial(near, Driver);
    ASSERT_TRUE(held);
    EXPECT_EQ(factory.createMaterial(&database, Driver, near, root), held);
    const boost::intrusive_ptr<video::CMaterial> loose = factory.createMaterial(&database, Driver, near, nullptr);
    EXPECT_NE(loose, held);
    EXPECT_NE(factory.createMaterial(&database, Driver, near, nullptr), loose);
    root->drop();
}

// A written material names the resource file of its effect: the first loaded file, in the
// order of the names, holding an effect named like its renderer.
TEST_F(ColladaMeshTest, AWrittenMaterialNamesTheFirstLoadedFileHoldingItsEffect)
{
    Driver->getMaterialRendererManager()->setEffectProvider(&CColladaEffectProvider::Instance);
    for (const char* name : {"b_lit.bdae", "a_lit.bdae"})
    {
        ResourceFileWriter file;
        ColladaWriter db(file);
        writeFlatMaterial(db);
        tarn::test::writeBytes(Folder / name, file.finish());
    }
    ResourceFileWriter bare;
    ColladaWriter none(bare);
    none.root(1);
    tarn::test::writeBytes(Folder / "0_bare.bdae", bare.finish());
    const auto written = [](const video::CMaterial& material)
    {
        io::CAttributes* out = new io::CAttributes();
        material.serializeAttributes(out);
        const std::string file = out->getString("BDAE File").c_str();
        out->drop();
        return file;
    };
    const auto endsWith = [](const std::string& text, const std::string& end)
    { return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0; };

    const CColladaDatabase lit("b_lit.bdae");
    // Held by the cache alone: a look-up must not let it go.
    ASSERT_NE(Device->getResFileManager()->get("0_bare.bdae", true), nullptr);
    const boost::intrusive_ptr<video::CMaterial> material = lit.constructMaterial(Driver, "mat");
    ASSERT_TRUE(material);
    ASSERT_STREQ(material->getMaterialRenderer()->getName(), "flat");
    EXPECT_PRED2(endsWith, written(*material), "b_lit.bdae");
    {
        const CColladaDatabase earlier("a_lit.bdae");
        EXPECT_PRED2(endsWith, written(*material), "a_lit.bdae") << "the first in name order";
    }
    EXPECT_EQ(Device->getResFileManager()->getCachedCount(), 2u) << "looking it up unloads nothing";
    EXPECT_PRED2(endsWith, written(*material), "b_lit.bdae") << "once the first is unloaded";

    // A renderer no loaded file describes.
    const boost::intrusive_ptr<video::CMaterial> solid =
        Driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED);
    if (solid)
        EXPECT_EQ(written(*solid), "");
    Driver->getMaterialRendererManager()->setEffectProvider(nullptr);
}

namespace {

// The scene manager noting the pass each registration asks for.
class PassScene : public scene::CSceneManager
{
public:
    using scene::CSceneManager::CSceneManager;
    bool registerNodeForRendering(scene::ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                  void* renderData, scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const core::vector3d<float>* position, std::int32_t layer) override
    {
        Passes.push_back({reinterpret_cast<std::uintptr_t>(renderData), pass});
        return scene::CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    }
    std::vector<std::pair<std::uintptr_t, int>> Passes;
};

} // namespace

// A mesh node files each buffer in the solid pass, or the transparent one when the first pass of
// its material's technique blends, and a shadow caster files it once more in the caster pass.
TEST_F(ColladaMeshTest, EachBufferIsFiledInThePassOfItsMaterialAndAgainForAShadowCaster)
{
    video::CNullShaderManager& shaders = *static_cast<video::CNullShaderManager*>(Driver->getShaderManager());
    const boost::intrusive_ptr<video::IShader> shader = shaders.createShader("PassShader");
    ASSERT_TRUE(shader);
    const auto renderer = [&](const char* name, bool blend)
    {
        video::CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(m.beginMaterialRenderer(name, true));
        m.beginTechnique("Default", true);
        video::detail::renderpass::SRenderState state;
        state.setBlendEnable(blend);
        m.addRenderPass(boost::intrusive_ptr<const video::IShader>(shader), state);
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    };
    const boost::intrusive_ptr<video::CMaterialRenderer> opaque = renderer("PassOpaque", false);
    const boost::intrusive_ptr<video::CMaterialRenderer> blended = renderer("PassBlended", true);
    ASSERT_TRUE(opaque && blended);

    const CColladaDatabase database("meshes.bdae");
    const boost::intrusive_ptr<IMesh> mesh = database.constructGeometry(Driver, "tri");
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    PassScene* scene = new PassScene(Driver, Device->getFileSystem(), nullptr, nullptr, nullptr);
    CMeshSceneNode* node = new CMeshSceneNode(mesh, nullptr);
    scene->getRootSceneNode()->addChild(node);
    node->drop();
    struct Case
    {
        const char* what;
        bool blends, caster;
        std::vector<int> passes;
    };
    const Case cases[] = {
        {"solid", false, false, {scene::ESNRP_SOLID}},
        {"transparent", true, false, {scene::ESNRP_TRANSPARENT}},
        {"solid shadow caster", false, true, {scene::ESNRP_SOLID, scene::ESNRP_SHADOW_CASTER}},
        {"transparent shadow caster", true, true, {scene::ESNRP_TRANSPARENT, scene::ESNRP_SHADOW_CASTER}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mesh->setMaterial(0, video::CMaterial::allocate(c.blends ? blended : opaque), nullptr);
        node->setNodeHierarchyAsShadowCaster(c.caster);
        scene->Passes.clear();
        EXPECT_TRUE(node->onRegisterSceneNode());
        std::vector<int> passes;
        for (const auto& [data, pass] : scene->Passes)
        {
            EXPECT_EQ(data, 1u) << "the buffer's index plus one";
            passes.push_back(pass);
        }
        EXPECT_EQ(passes, c.passes);
    }
    scene->getRootSceneNode()->removeAll();
    scene->drop();
}

TEST_F(ColladaMeshTest, InstancesTakeGeometriesAndMaterialsOfOtherFiles)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "n", "N", "n");
    BdaeLoc instances = db.libraryAt(node + 64, 2, 8);
    BdaeInstanceMaterial material;
    material.externalFile = "meshes.bdae";
    material.materialUrl = "#mat";
    db.instanceGeometry(db.nodeInstance(instances, 3), "meshes.bdae", "#tri", {material});
    db.instanceGeometry(db.nodeInstance(instances + 8, 3), "absent.bdae", "#tri", {});
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    tarn::test::writeBytes(Folder / "ext.bdae", file.finish());

    const CColladaDatabase database("ext.bdae");
    CRootSceneNode* root = database.constructScene(Driver);
    ASSERT_NE(root, nullptr);
    const scene::ISceneNode& n = root->getChildren().front();
    ASSERT_EQ(n.getChildren().size(), 1u) << "the absent file's geometry builds nothing";
    EXPECT_TRUE(Log.contains("File not found"));
    const auto& mesh = static_cast<const CMeshSceneNode&>(n.getChildren().front());
    EXPECT_STREQ(mesh.getUID(), "tri");
    ASSERT_TRUE(mesh.getMaterial(0));
    EXPECT_STREQ(mesh.getMaterial(0)->getName(), "mat");
    EXPECT_NE(database.getMaterial("meshes.bdae", "mat"), nullptr);
    EXPECT_EQ(database.getMaterial("meshes.bdae", "absent"), nullptr);
    root->drop();
}

namespace {

// A triangle skinned to two joints: "hip" at the origin and "arm" bound at x = 1. Vertex 0 is
// on the hip, vertex 1 half on each, vertex 2 on the arm; node "body" instances the skin.
std::string fileWithSkin()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    writeFlatMaterial(db);
    BdaeMesh tri = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
    db.geometry(db.library(bdae::Geometries, 1), "tri", &tri);
    db.skin(db.library(bdae::Controllers, 1), "body", "#tri", {"hip", "arm"}, 2,
            bdae::influences(2, {{{0}, {1}}, {{0, 1}, {0.5f, 0.5f}}, {{1}, {1}}}), false,
            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1});
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 3, bdae::NodeSize);
    const float armAt[3] = {1, 0, 0};
    db.node(nodes, "hip", "Hip", "hip");
    db.node(nodes + bdae::NodeSize, "arm", "Arm", "arm", armAt);
    db.node(nodes + 2 * bdae::NodeSize, "body", "Body", "body");
    BdaeInstanceMaterial material;
    material.materialIndex = 0;
    db.instanceController(db.nodeInstance(db.libraryAt(nodes + 2 * bdae::NodeSize + 64, 1, 8), 2), "#body",
                          {material});
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    return file.finish();
}

} // namespace

TEST_F(ColladaMeshTest, AFileSkinFollowsItsJointsMovedByHand)
{
    tarn::test::writeBytes(Folder / "skinned.bdae", fileWithSkin());
    CRootSceneNode* root = nullptr;
    {
        const CColladaDatabase database("skinned.bdae");
        root = database.constructScene(Driver);
    }
    ASSERT_NE(root, nullptr);
    Device->getSceneManager()->getRootSceneNode()->addChild(root);
    root->drop();
    scene::ISceneNode* body = root->getSceneNodeFromUID("body");
    scene::ISceneNode* arm = root->getSceneNodeFromScopeID("arm");
    ASSERT_TRUE(body && arm);
    ASSERT_EQ(body->getChildren().size(), 1u);
    auto& node = const_cast<CSkinnedMeshSceneNode&>(static_cast<const CSkinnedMeshSceneNode&>(body->getChildren().front()));
    ASSERT_EQ(node.getType(), scene::ESNT_COLLADA_SKIN_MESH);
    // Skinned vertices are in world space: the node adds no transformation.
    body->setPosition(7, 7, 7);
    root->onAnimate(0);
    EXPECT_TRUE(node.getAbsoluteTransformation().getDefinitelyIdentityMatrix());

    struct Pose
    {
        float armZ;
        float v1[3], v2[3];
    };
    for (const Pose p : {Pose{0, {1, 0, 0}, {0, 1, 0}}, Pose{4, {1, 0, 2}, {0, 1, 4}}})
    {
        SCOPED_TRACE(p.armZ);
        arm->setPosition(1, 0, p.armZ);
        root->onAnimate(0);
        Driver->clear();
        node.render(reinterpret_cast<void*>(1));
        ASSERT_EQ(Driver->Draws.size(), 1u);
        const tarn::test::RecordedDraw& draw = Driver->Draws[0];
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 0, k), 0.0f);
            EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 1, k), p.v1[k]);
            EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 2, k), p.v2[k]);
        }
    }
    // Switched off: the bind pose, placed by the node.
    node.setIsSkinningEnabled(false);
    EXPECT_FLOAT_EQ(node.getAbsoluteTransformation()[12], 7.0f);
    Driver->clear();
    node.render(reinterpret_cast<void*>(1));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_FLOAT_EQ(Driver->Draws[0].value(video::EVA_POSITION, 2, 2), 0.0f);
    EXPECT_FLOAT_EQ(Driver->Draws[0].value(video::EVA_POSITION, 1, 0), 1.0f);
    // Skinned on the CPU for a shader that reads neither positions nor normals: nothing is lent.
    node.setIsSkinningEnabled(true);
    const boost::intrusive_ptr<IMesh>& skin = node.getColladaMesh();
    skin->setMaterial(0, readingNothing(Driver), nullptr);
    EXPECT_FALSE(skin->onPrepareBufferForRendering(EPBS_RENDERING, Driver, 0) & video::EDAR_OK);
    root->remove();
}

TEST_F(ColladaMeshTest, ASkinWithoutAUsableSourceGivesAnEmptyMesh)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    writeFlatMaterial(db);
    BdaeLoc controllers = db.library(bdae::Controllers, 2);
    db.skin(controllers, "lost", "#nothing", {"j"}, 1, bdae::influences(1, {{{0}, {1}}}), false);
    db.skin(controllers + bdae::ControllerSize, "self", "#self", {"j"}, 1, bdae::influences(1, {{{0}, {1}}}), false);
    tarn::test::writeBytes(Folder / "badskins.bdae", file.finish());

    const CColladaDatabase database("badskins.bdae");
    struct Case
    {
        const char* id;
        const char* logged;
    };
    for (const Case c : {Case{"lost", "skin lost: source \"nothing\" not found, the mesh stays empty"},
                         Case{"self", "skin self refused: its source leads back to it"}})
    {
        SCOPED_TRACE(c.id);
        const boost::intrusive_ptr<IMesh> mesh = database.constructController(Driver, c.id, nullptr);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
        mesh->init(Driver, true);
        EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_RENDERING, Driver, 0), video::EDAR_NOTHING);
        EXPECT_TRUE(Log.contains(c.logged));
    }
}

// A skin's per-joint tables (the inverse bind matrices, and the joint boxes whenever their count
// is not 0) must hold every joint inside the file: one that runs past its end is refused at load.
TEST_F(ColladaMeshTest, SkinTablesThatDoNotHoldEveryJointAreRefused)
{
    struct Case
    {
        const char* what;
        std::uint32_t field; // the table's pointer in the skin record; 0: unspoilt
        std::uint32_t boxCount;
        bool loads;
    };
    const Case cases[] = {
        {"the boxes, one per joint", 0, 2, true},
        {"a box count below the joint count still walks every joint", 136, 1, false},
        {"boxes that run past the end", 136, 2, false},
        {"inverse binds that run past the end", 4, 2, false},
        {"no boxes: their pointer is not followed", 136, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResourceFileWriter file;
        ColladaWriter db(file);
        BdaeMesh tri = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
        db.geometry(db.library(bdae::Geometries, 1), "tri", &tri);
        const BdaeLoc controller = db.library(bdae::Controllers, 1);
        db.skin(controller, "body", "#tri", {"hip", "arm"}, 1, bdae::influences(1, {{{0}, {1}}, {{1}, {1}}, {{1}, {1}}}),
                true);
        // Twelve bytes before the end of the file's image: no table of two joints fits there.
        const BdaeLoc last = file.alloc(8);
        std::string bytes = file.finish();
        const std::uint32_t base = file.pointerValue(controller) - file.fileOffset(controller);
        std::uint32_t skin = 0;
        std::memcpy(&skin, &bytes[file.fileOffset(controller + 8)], 4);
        skin -= base;
        std::memcpy(&bytes[skin + 132], &c.boxCount, 4);
        if (c.field)
        {
            const std::uint32_t late = file.pointerValue(last);
            std::memcpy(&bytes[skin + c.field], &late, 4);
        }
        tarn::test::writeBytes(Folder / "joints.bdae", bytes);
        Log.Lines.clear();
        EXPECT_EQ(Device->getResFileManager()->get("joints.bdae", true) != nullptr, c.loads);
        if (!c.loads)
            EXPECT_TRUE(Log.contains("joints.bdae refused"));
        Device->getResFileManager()->unloadAll();
    }
}

// ---- modular skinned meshes ----

namespace {

// The scene of the modular-skin file, built on the recording driver.
CRootSceneNode* modularScene(const tarn::test::TempFolder& folder, video::IVideoDriver* driver)
{
    tarn::test::writeBytes(folder / "modular.bdae", bdae::modularSkinScene());
    const CColladaDatabase database("modular.bdae");
    return database.constructScene(driver);
}

} // namespace

TEST_F(ColladaMeshTest, AModularSkinMergesItsSoftwareModulesIntoOneDraw)
{
    CRootSceneNode* root = modularScene(Folder, Driver);
    ASSERT_NE(root, nullptr);
    Device->getSceneManager()->getRootSceneNode()->addChild(root);
    root->drop();
    scene::ISceneNode* hero = root->getSceneNodeFromUID("hero");
    ASSERT_TRUE(hero);
    ASSERT_EQ(hero->getChildren().size(), 1u);
    auto& node = const_cast<CModularSkinnedMeshSceneNode&>(
        static_cast<const CModularSkinnedMeshSceneNode&>(hero->getChildren().front()));
    ASSERT_EQ(node.getType(), scene::ESNT_COLLADA_MODULAR_SKIN_MESH);
    auto& mesh = static_cast<CModularSkinnedMesh&>(*node.getColladaMesh());
    EXPECT_EQ(mesh.getType(), EMT_MODULAR_SKINNED);
    // The default skin node draws any skinned mesh, a modular one too.
    scene::ISceneNode* skinNode = CColladaDatabase::DefaultFactory->createSkinNode(nullptr, node.getColladaMesh(), nullptr);
    ASSERT_NE(skinNode, nullptr);
    EXPECT_EQ(skinNode->getType(), scene::ESNT_COLLADA_SKIN_MESH);
    skinNode->drop();

    // Categories and modules; a name two categories share answers its index in the first.
    EXPECT_EQ(node.getCategoryCount(), 3u);
    EXPECT_EQ(mesh.getModuleCount(), 4u) << "the extra slot is filled but no category";
    EXPECT_STREQ(node.getCategoryName(1), "legs");
    EXPECT_EQ(node.getCategoryName(3), nullptr);
    EXPECT_EQ(node.getCategoryId("legs"), 1);
    EXPECT_EQ(node.getCategoryId("extra"), -1);
    EXPECT_EQ(node.getModuleId("#right"), 1);
    EXPECT_EQ(node.getModuleId("#tinted"), 2);
    EXPECT_EQ(node.getModuleId("#none"), -1);
    EXPECT_STREQ(node.getModuleName(1, 2), "#tinted");
    EXPECT_EQ(node.getModuleName(1, 3), nullptr);
    // Each slot starts on its own default module, even one other categories list elsewhere.
    EXPECT_STREQ(node.getCurrentModuleName(0), "#left");
    EXPECT_STREQ(node.getCurrentModuleName(1), "#right");
    EXPECT_EQ(node.getCurrentModuleId(2), -1);
    EXPECT_EQ(node.getCurrentModuleName(2), nullptr);
    EXPECT_EQ(mesh.getCurrentModuleId(3), 0);

    // The three software modules of one material are one buffer: the second module's indexes
    // are raised by the first's vertex count.
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    EXPECT_TRUE(mesh.needOutputBuffer());
    const CModularSkinnedMesh::SModularBuffer& merged = mesh.getBuffers()[0];
    EXPECT_TRUE(merged.Merged);
    EXPECT_EQ(merged.ModuleIndexes, (std::vector<std::uint32_t>{0, 1, 3}));
    const video::CPrimitiveStream& primitives = merged.MeshBuffer->getPrimitiveStream();
    EXPECT_EQ(primitives.getIndexCount(), 9u);
    EXPECT_EQ(primitives.getVertexEnd(), 9u);
    const auto* indexes = static_cast<const std::uint16_t*>(primitives.getIndexBuffer()->getData());
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(std::vector<std::uint16_t>(indexes, indexes + 9), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    // One draw, each module skinned into its part of the merged vertices.
    root->getSceneNodeFromScopeID("hip")->setPosition(core::vector3d<float>(0, 0, 5));
    root->onAnimate(0);
    Driver->clear();
    node.render(reinterpret_cast<void*>(1));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    const tarn::test::RecordedDraw& draw = Driver->Draws[0];
    EXPECT_EQ(draw.Indices.size(), 9u);
    EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 1, 0), 1.0f);
    EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 4, 0), 3.0f) << "the right module's second vertex";
    EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 4, 2), 5.0f);
    EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, 8, 1), 1.0f);

    // A material that differs in one render-state byte gets a buffer of its own.
    node.setCategoryModule("legs", "#tinted");
    EXPECT_STREQ(node.getCurrentModuleName(1), "#tinted");
    ASSERT_EQ(mesh.getMeshBufferCount(), 2u);
    EXPECT_EQ(mesh.getBuffers()[1].ModuleIndexes, (std::vector<std::uint32_t>{1}));

    // Slots and modules out of range change nothing.
    node.setCategoryModule(-1, 0);
    node.setCategoryModule(7, 0);
    node.setCategoryModule(0, 5);
    node.setCategoryModule("nothing", "#left");
    EXPECT_STREQ(node.getCurrentModuleName(0), "#left");
    EXPECT_EQ(mesh.getMeshBufferCount(), 2u);
    EXPECT_EQ(node.getCategoryModuleCount(9), 0u);
    EXPECT_EQ(node.getCurrentModuleId(9), -1);

    // Two modules of 40000 vertices would pass 16-bit indexes: the second starts a buffer.
    node.setCategoryModule(1, -1);
    node.setCategoryModule(0, -1);
    mesh.setModuleCount(5, false);
    EXPECT_EQ(mesh.getModuleCount(), 5u);
    EXPECT_EQ(mesh.getMeshBufferCount(), 1u) << "growing adds empty slots without a rebuild";
    mesh.setCategoryModule(2, 0, true);
    ASSERT_EQ(mesh.getBuffers().size(), 1u) << "the big module and the extra slot's fit one buffer";
    Log.Lines.clear();
    mesh.setModule(4, mesh.getModule(2).Mesh);
    ASSERT_EQ(mesh.getMeshBufferCount(), 2u);
    // Starting another buffer is no failure: nothing is said of it.
    EXPECT_TRUE(Log.Lines.empty()) << Log.Lines.front().text;
    EXPECT_EQ(mesh.getBuffers()[0].ModuleIndexes, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(mesh.getBuffers()[0].MeshBuffer->getPrimitiveStream().getVertexEnd(), 40003u);
    EXPECT_EQ(mesh.getBuffers()[1].ModuleIndexes, (std::vector<std::uint32_t>{4}));
    mesh.setModuleCount(4, true);
    EXPECT_EQ(mesh.getMeshBufferCount(), 1u) << "shrinking with update rebuilds";

    // Switching skinning off while buffer 0 holds no prepared output leaves it on.
    mesh.setIsSkinningEnabled(false);
    EXPECT_TRUE(mesh.isSkinningEnabled());

    // The merged vertices hold what the material's shader reads (and the position every
    // stream set has): for a shader that reads nothing, the position alone.
    for (std::uint32_t s = 0; s < mesh.getModuleCount(); ++s)
        if (const boost::intrusive_ptr<ISkinnedMesh>& module = mesh.getModule(s).Mesh)
            module->setMaterial(0, readingNothing(Driver), nullptr);
    mesh.setModules(nullptr, 0);
    ASSERT_FALSE(mesh.getBuffers().empty());
    ASSERT_TRUE(mesh.getBuffers()[0].Merged);
    const boost::intrusive_ptr<scene::CMeshBuffer>& nothing = mesh.getBuffers()[0].MeshBuffer;
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->getVertexStreams()->getAttributeMask(), std::uint32_t(video::EVAM_POSITION));
    root->remove();
}

TEST_F(ColladaMeshTest, AModularSkinSavesItsModulesAsCategoryAttributes)
{
    CRootSceneNode* root = modularScene(Folder, Driver);
    ASSERT_NE(root, nullptr);
    auto& node = const_cast<CModularSkinnedMeshSceneNode&>(static_cast<const CModularSkinnedMeshSceneNode&>(
        root->getSceneNodeFromUID("hero")->getChildren().front()));
    auto& mesh = static_cast<CModularSkinnedMesh&>(*node.getColladaMesh());

    io::CAttributes attributes;
    node.serializeAttributes(&attributes);
    EXPECT_STREQ(attributes.getEnum("arms"), "#left");
    EXPECT_STREQ(attributes.getEnum("big"), "not used (-1)");
    io::stringc_array literals;
    attributes.getAttributeEnumerationLiteralsOfEnumeration("legs", literals);
    ASSERT_EQ(literals.size(), 4u) << "three modules and \"not used (-1)\"";
    EXPECT_STREQ(literals[2].c_str(), "#tinted");
    EXPECT_STREQ(literals[3].c_str(), "not used (-1)");

    // "not used (-1)" empties a slot; a name the category has picks its own index, though
    // another category lists it first.
    attributes.setAttribute("arms", "not used (-1)", nullptr);
    attributes.setAttribute("legs", "#left", nullptr);
    node.deserializeAttributes(&attributes);
    EXPECT_EQ(node.getCurrentModuleId(0), -1);
    EXPECT_STREQ(node.getCurrentModuleName(1), "#left");
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    EXPECT_EQ(mesh.getBuffers()[0].ModuleIndexes, (std::vector<std::uint32_t>{1, 3}));

    // Without any module the box is the one it had.
    for (std::uint32_t s = 0; s < 4; ++s)
        mesh.setCategoryModule(static_cast<std::int32_t>(s), -1, true);
    EXPECT_EQ(mesh.getMeshBufferCount(), 0u);
    CModularSkinnedMesh empty(CColladaDatabase("modular.bdae"), nullptr, nullptr, 0, true, nullptr);
    EXPECT_EQ(empty.getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    root->drop();
}

TEST_F(ColladaMeshTest, QuantisedSourcesOfAnInterleavedBlockCarryTheirScaleAndOffsetToTheStreams)
{
    tarn::test::bdae::QuadStorage storage;
    storage.positionType = 2;
    storage.texCoordType = 1;
    tarn::test::writeBytes(Folder / "quad.bdae", bdae::texturedQuadScene("q.vsh", "q.fsh", storage));
    tarn::test::writeBytes(Folder / "plain.bdae", bdae::texturedQuadScene("q.vsh", "q.fsh"));
    const SBufferConfig config;
    const CColladaDatabase database("quad.bdae");
    ASSERT_TRUE(database.isValid());
    boost::intrusive_ptr<scene::CMeshBuffer> buffer =
        new scene::CMeshBuffer(Driver, *database.getGeometry("quad")->Mesh, 0, config, config);
    for (const boost::intrusive_ptr<scene::CMeshBuffer>& b : {buffer, buffer->clone()})
    {
        const video::CVertexStreams& streams = *b->getVertexStreams();
        EXPECT_EQ(streams.getFlags() & (video::CVertexStreams::EF_QUANTIZED_POSITION | 0x8u),
                  video::CVertexStreams::EF_QUANTIZED_POSITION | 0x8u);
        const video::SScaleOffset& position = streams.getScaleOffsets()[0];
        EXPECT_FLOAT_EQ(position.Scale.X, 1.f / 32767);
        EXPECT_FLOAT_EQ(position.Offset.X, 0.25f);
        EXPECT_FLOAT_EQ(position.Offset.Y, 0.5f);
        EXPECT_FLOAT_EQ(streams.getScaleOffsets()[1].Scale.Y, 1.f / 255);
        EXPECT_EQ(streams.getStream(video::EVA_POSITION)->ValueType, video::EVAVT_SHORT);
        core::aabbox3d<float> box;
        streams.computeBoundingBox(0, 4, box);
        EXPECT_NEAR(box.MinEdge.X, -0.75f, 1e-4f) << "the box is measured de-quantised";
        EXPECT_NEAR(box.MaxEdge.Y, 1.5f, 1e-4f);
    }
    // The float twin keeps its values as they are.
    const CColladaDatabase plain("plain.bdae");
    boost::intrusive_ptr<scene::CMeshBuffer> floats =
        new scene::CMeshBuffer(Driver, *plain.getGeometry("quad")->Mesh, 0, config, config);
    EXPECT_EQ(floats->getVertexStreams()->getFlags() & 0x7Au, 0u);
}

TEST_F(ColladaMeshTest, MeshlessNodesBuffersWithoutMaterialAndFaultyMorphTargetsAreSkipped)
{
    // A node without a mesh: a zero box, nothing to register.
    // (The factory makes no node without a mesh; the node class itself may hold none.)
    EXPECT_EQ(CColladaDatabase::DefaultFactory->createMeshNode(nullptr, nullptr, nullptr), nullptr);
    scene::ISceneNode* meshless = new collada::CMeshSceneNode(nullptr, nullptr);
    EXPECT_EQ(meshless->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(meshless->getMaterialCount(), 0u);

    // A geometry built without instance materials: its buffer keeps none, registers nothing and
    // is never drawn.
    const CColladaDatabase database("meshes.bdae");
    const boost::intrusive_ptr<IMesh> bare = database.constructGeometry(Driver, "tri");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getMaterial(0), nullptr);
    scene::ISceneNode* node = CColladaDatabase::DefaultFactory->createMeshNode(nullptr, bare, nullptr);
    scene::CSceneManager* manager = Device->getSceneManager();
    manager->getRootSceneNode()->addChild(node);
    manager->getRootSceneNode()->addChild(meshless);
    node->drop();
    meshless->drop();
    Driver->clear();
    manager->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
    node->remove();
    meshless->remove();

    // A morph whose targets are a missing geometry, a geometry shorter than the base and a
    // good one: only the good one adds its weighted positions.
    ResourceFileWriter file;
    ColladaWriter db(file);
    writeFlatMaterial(db);
    BdaeLoc geometries = db.library(bdae::Geometries, 3);
    BdaeMesh tri = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
    db.geometry(geometries, "tri", &tri);
    BdaeMesh shorter = triangle({0, 0, 9, 9, 0, 9});
    shorter.groups[0].lastVertex = 1;
    shorter.groups[0].indices = bdae::shorts({0, 1, 1});
    db.geometry(geometries + bdae::GeometrySize, "short", &shorter);
    BdaeMesh target = triangle({0, 0, 4, 4, 0, 4, 0, 4, 4});
    db.geometry(geometries + 2 * bdae::GeometrySize, "target", &target);
    db.morph(db.library(bdae::Controllers, 1), "faulty", "#tri", 1, {-1, 1, 2}, {0.5f, 0.5f, 0.25f});
    tarn::test::writeBytes(Folder / "faulty.bdae", file.finish());
    const CColladaDatabase faulty("faulty.bdae");
    ASSERT_TRUE(faulty.isValid());
    CRootSceneNode* root = faulty.constructScene(Driver);
    ASSERT_NE(root, nullptr);
    const boost::intrusive_ptr<IMesh> mesh = faulty.constructController(Driver, "faulty", root);
    ASSERT_TRUE(mesh);
    mesh->setMaterial(0, root->getMaterial("mat", Driver), nullptr);
    mesh->init(Driver, true);
    scene::ISceneNode* morphed = CColladaDatabase::DefaultFactory->createMeshNode(nullptr, mesh, nullptr);
    manager->getRootSceneNode()->addChild(morphed);
    morphed->drop();
    Driver->clear();
    morphed->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_FLOAT_EQ(Driver->Draws[0].value(video::EVA_POSITION, 1, 0), 1 + 0.25f * 4);
    EXPECT_FLOAT_EQ(Driver->Draws[0].value(video::EVA_POSITION, 0, 2), 0.25f * 4);
    morphed->remove();
    root->drop();
}

TEST_F(ColladaMeshTest, TheRootWritesItsSourceAndReadsBackOnlyTheNodesAttributes)
{
    CRootSceneNode* root = nullptr;
    {
        const CColladaDatabase database("meshes.bdae");
        root = database.constructScene(Driver, true);
    }
    ASSERT_NE(root, nullptr);
    root->setPosition(core::vector3d<float>(1, 2, 3));
    io::CAttributes* attributes = new io::CAttributes();
    root->serializeAttributes(attributes);
    EXPECT_STREQ(attributes->getString("Source").c_str(), root->getUID());
    EXPECT_NE(std::string(root->getUID()).find("meshes.bdae"), std::string::npos);

    // A root without a file reads the position and builds nothing from "Source".
    const std::size_t cached = Device->getResFileManager()->getCachedCount();
    CRootSceneNode* empty = new CRootSceneNode(CColladaDatabase(static_cast<CResFile*>(nullptr), nullptr));
    empty->deserializeAttributes(attributes);
    EXPECT_EQ(empty->getPosition(), core::vector3d<float>(1, 2, 3));
    EXPECT_TRUE(empty->getChildren().empty());
    EXPECT_FALSE(empty->isLoaded());
    EXPECT_EQ(empty->getUID(), nullptr);
    EXPECT_EQ(Device->getResFileManager()->getCachedCount(), cached);
    empty->drop();
    attributes->drop();
    root->drop();
}

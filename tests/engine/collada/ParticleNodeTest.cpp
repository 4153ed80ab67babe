// The particle-system node of resource files: its parameters from the emitter record, the
// shared billboard buffers, the forces it binds, animation of its parameters, and what it
// draws through the recording driver.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CForceSceneNode.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/io/CAttributes.h"
#include "engine/ps/PSManager.h"
#include "engine/scene/CSceneManager.h"
#include "tests/engine/collada/AnimationFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/ParticleWriter.h"

using namespace korin;
using namespace korin::collada;
using namespace tarn::test;

namespace {

// The concrete model behind a billboard node's particle system. The bake-count test casts to it,
// because the system pointer the node returns does not give that test the count directly.
typedef ps::PRenderDataBillboardSet<ps::SParticle> BillboardModel;

// A headless device whose video driver is the recording driver, so a test can draw a scene and
// then read back the draws. Recorder and VideoDriver point to the same object; Recorder only keeps
// the concrete type, which spares the tests a cast.
class ParticleDevice : public HeadlessDevice
{
public:
    explicit ParticleDevice(const SCreationParameters& parameters) : HeadlessDevice(parameters)
    {
        Recorder = new RecordingDriver(this);
        // The driver has to be in place before the scene manager is made, since the manager takes
        // it in its constructor.
        VideoDriver = Recorder;
        SceneManager = new scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
    }
    RecordingDriver* Recorder;
};

// What particleFile() is to write. The tests fill it by position, as in {{e}, {}, false, false,
// true}, where the last value is meshSource. Reordering the members would therefore silently
// change what those tests build; a new flag belongs at the end, where the default covers the
// existing initialisers.
struct SFile
{
    // The position in this list is the emitter's number: it gives the ids "emitter0" and "e0", the
    // place along the x axis and the entry of forceNames that applies.
    std::vector<BdaeEmitter> emitters;
    // Per emitter, the names of the scene nodes whose forces act on it.
    std::vector<std::vector<std::string>> forceNames;
    // Gravity and deflector under the node "forces" (at (0, 0, 0)).
    bool forces = false;
    // A birth-rate channel on "emitter0": 10 at 0 ms, 30 at 1000 ms.
    bool birthRateChannel = false;
    // The geometry "box_mesh" (a unit cube) on the node "box_node" of a second visual scene
    // that nothing instances: the mesh source of emitters of render type 2.
    bool meshSource = false;
    // The gravity's record names no values.
    bool gravityWithoutValues = false;
    // The material's effect has a diffuse colour "Diffuse", which the animation "tint" drives,
    // and the animation "tex" moves the material's texture.
    bool materialTracks = false;
};

// Emitters "emitter0", … on nodes "e0", … at (10·i, 0, 0), drawn with the material "mat".
std::string particleFile(const SFile& layout)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeTechnique technique;
    technique.name = "Main";
    technique.glesPasses.resize(1);
    std::vector<BdaeParam> parameters;
    // The effect gets its colour parameter only together with the animations written further down,
    // because the "tint" channel addresses it by the name "Diffuse".
    if (layout.materialTracks)
    {
        BdaeParam diffuse;
        diffuse.name = "Diffuse";
        diffuse.type = 7;     // float4
        diffuse.semantic = 6; // diffuse colour
        diffuse.values = bdae::floats({1, 1, 1, 1});
        parameters.push_back(diffuse);
    }
    db.effect(db.library(bdae::Effects, 1), "flat", {technique}, parameters, {}, {});
    db.material(db.library(bdae::Materials, 1), "mat", 0, "", "#flat", {});
    const auto count = static_cast<std::int32_t>(layout.emitters.size());
    BdaeLoc emitters = db.library(bdae::Emitters, count);
    for (std::int32_t i = 0; i < count; ++i)
        db.emitter(emitters + static_cast<std::uint32_t>(i) * bdae::EmitterSize, "emitter" + std::to_string(i),
                   layout.emitters[static_cast<std::size_t>(i)]);
    if (layout.forces)
    {
        // Gravity is entry 0 and the deflector entry 1. The test that builds forces by index
        // relies on this order and on there being exactly two.
        BdaeLoc forces = db.library(bdae::Forces, 2);
        db.forceBlock(forces, "gravity", 0,
                      layout.gravityWithoutValues ? std::string() : bdae::gravity(0.001f, 0.5f, 0));
        db.forceBlock(forces + bdae::ForceSize, "deflector", 2, bdae::deflector(1, 0, 0, 0, 0, 4, 4));
    }
    // The instanced scene takes the first entry and the mesh source the second, so that "scenes"
    // locates the drawn scene with or without a mesh source.
    BdaeLoc scenes = db.library(bdae::VisualScenes, layout.meshSource ? 2 : 1);
    if (layout.meshSource)
    {
        const float centre[3] = {0, 0, 0}, half[3] = {0.5f, 0.5f, 0.5f};
        BdaeMesh box = bdae::meshBox(centre, half);
        db.geometry(db.library(bdae::Geometries, 1), "box_mesh", &box);
        const BdaeLoc sources = scenes + bdae::VisualSceneSize;
        db.visualScene(sources, "sources", "Sources");
        const BdaeLoc node = db.libraryAt(sources + 8, 1, bdae::NodeSize);
        db.node(node, "box_node", "Box", "box_node");
        db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#box_mesh",
                            {BdaeInstanceMaterial()});
    }
    db.visualScene(scenes, "scene", "Scene");
    // The node for the forces, if there is one, takes the slot after the last emitter node.
    // Emitters thus name a node that comes later in the file than they do.
    BdaeLoc nodes = db.libraryAt(scenes + 8, count + (layout.forces ? 1 : 0), bdae::NodeSize);
    // One material instance serves every emitter node in the loop, which is what lets a test
    // expect two emitters to end up with the same material object.
    BdaeInstanceMaterial material;
    for (std::int32_t i = 0; i < count; ++i)
    {
        BdaeLoc node = nodes + static_cast<std::uint32_t>(i) * bdae::NodeSize;
        // The spacing makes a mix-up of local and world space visible: "e1" stands at (10, 0, 0),
        // while "e0" at the origin could not show it.
        const float at[3] = {10.0f * static_cast<float>(i), 0, 0};
        const std::string id = "e" + std::to_string(i);
        db.node(node, id, id, id, at);
        // An emitter beyond the end of forceNames binds no forces, so a layout may leave the list
        // empty or shorter than the emitters.
        const auto names = static_cast<std::size_t>(i) < layout.forceNames.size()
                               ? layout.forceNames[static_cast<std::size_t>(i)]
                               : std::vector<std::string>{};
        db.instanceEmitter(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 9), "#emitter" + std::to_string(i),
                           {material}, 0, names);
    }
    if (layout.forces)
    {
        BdaeLoc node = nodes + static_cast<std::uint32_t>(count) * bdae::NodeSize;
        db.node(node, "forces", "Forces", "forces");
        // Two instance slots of 8 bytes each, hence the "+ 8" for the second. Their order is also
        // the order of the child nodes, which the attribute test reads with front() and back().
        BdaeLoc instances = db.libraryAt(node + 64, 2, 8);
        db.instanceUrl(db.nodeInstance(instances, 11), "#gravity");
        db.instanceUrl(db.nodeInstance(instances + 8, 11), "#deflector");
    }
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    if (layout.materialTracks)
    {
        BdaeAnimationLibrary library;
        BdaeAnimation tint = anim("tint", "mat", 62, 1);
        tint.channels[0].keyName = "Diffuse";
        tint.samplers[0].outputType = 1;
        tint.samplers[0].outputSize = 4;
        library.animations.push_back(tint);
        BdaeAnimation tex = anim("tex", "mat", 65, 2);
        tex.samplers[0].outputSize = 1;
        library.animations.push_back(tex);
        library.whole = {"whole", 0, 1000};
        // The first array holds the two key times. The second holds two colours of four bytes, red
        // at 0 ms and blue at 1000 ms, matching the output size of 4 given to "tint". The third
        // holds one float per key, matching the size of 1 given to "tex".
        library.segments = {{0,
                             1000,
                             {bdae::keyArray(std::vector<std::int32_t>{0, 1000}),
                              bdae::keyArrayBytes({255, 0, 0, 255, 0, 0, 255, 255}),
                              bdae::keyArray(std::vector<float>{0, 1})},
                             true}};
        bdae::writeAnimations(db, library);
    }
    if (layout.birthRateChannel)
    {
        BdaeAnimationLibrary library;
        // The channel targets "emitter0" alone; further emitters in the same file keep the birth
        // rate of their records.
        BdaeAnimation rate = anim("rate", "emitter0", 28, 1);
        rate.samplers[0].outputSize = 1;
        library.animations.push_back(rate);
        library.whole = {"whole", 0, 1000};
        library.segments = {
            {0, 1000, {bdae::keyArray(std::vector<std::int32_t>{0, 1000}), bdae::keyArray(std::vector<float>{10, 30})}, true}};
        bdae::writeAnimations(db, library);
    }
    return file.finish();
}

// An emitter with round numbers for the tests to count with: at a birth rate of 20, one update of
// 1000 ms yields 20 particles, or maxParticles if that is lower. The tests with a cap of 10
// therefore see 10, the one with a cap of 100 sees 20. The render type and shape keep their
// defaults, which give billboards.
BdaeEmitter billboards(std::int32_t maxParticles)
{
    BdaeEmitter e;
    e.maxParticles = maxParticles;
    e.birthRate = 20;
    e.life = 5;
    return e;
}

// Gives each test a fresh device and an empty scene. The billboard buffers are static members of
// the node class and outlive any one scene, so the fixture releases them on both sides of a test;
// otherwise a size left by one test would show up in the next.
class ParticleNodeTest : public ::testing::Test
{
protected:
    ParticleNodeTest()
    {
        // Must come before any node is built: the shared index buffer keeps the largest cap seen
        // so far, so a leftover of 200 would break a test that expects 50 or 100.
        CParticleSystemSceneNode::releaseBillboardBuffers();
        SCreationParameters parameters;
        // Set before the device is constructed, so that messages from the construction are
        // captured as well.
        parameters.EventReceiver = &Log;
        Device = new ParticleDevice(parameters);
        Driver = Device->Recorder;
        Manager = Device->getSceneManager();
    }
    ~ParticleNodeTest() override
    {
        // The order matters: first the nodes go, which use the shared buffers, then the shared
        // buffers themselves, and last the device whose driver they were made with. Log is a
        // member and so is still alive while the device shuts down.
        Manager->getRootSceneNode()->removeAll();
        CParticleSystemSceneNode::releaseBillboardBuffers();
        Device->drop();
    }

    // Builds the file's scene under the manager's root; the nodes of its emitters in order.
    std::vector<CParticleSystemSceneNode*> build(const SFile& layout, bool withAnimator = false)
    {
        // Numbers the files through the whole run, so that no two calls load different bytes under
        // the same resource name.
        static int serial = 0;
        const std::string name = "particles" + std::to_string(++serial) + ".bdae";
        CRootSceneNode* root = nullptr;
        {
            // The database lives only in this block. The tests thus work on nodes whose database
            // object is already gone, and whatever the nodes still need must be kept alive by
            // other means.
            const CColladaDatabase database(loadBytes(*Device, particleFile(layout), name.c_str()), nullptr);
            root = database.constructScene(Driver, withAnimator);
        }
        std::vector<CParticleSystemSceneNode*> nodes;
        // A scene that could not be built gives an empty list instead of a crash; the callers
        // notice through their check of the list's size.
        if (!root)
            return nodes;
        Manager->getRootSceneNode()->addChild(root);
        // Gives up the reference from constructScene(). The manager's root holds the node from
        // here on, which is why root may still be used below and why removeAll() is enough to
        // destroy the scene.
        root->drop();
        std::vector<scene::ISceneNode*> found;
        // The search starts at this file's own root, so nodes left over from an earlier build() in
        // the same test are not returned. The filter by type is what makes the static_cast below
        // valid.
        Manager->getSceneNodesFromType(scene::ESNT_COLLADA_PARTICLE_SYSTEM, found, root);
        for (scene::ISceneNode* node : found)
            nodes.push_back(static_cast<CParticleSystemSceneNode*>(node));
        return nodes;
    }

    // Reads a named parameter by copying sizeof(T) bytes from the untyped pointer. Nothing checks
    // T against the real type, so the caller must know it: asking for a float where an integer is
    // stored gives a wrong number, not an error. An unknown name fails the test but lets it go on
    // with a zero value.
    template <class T>
    static T parameter(CParticleSystemSceneNode& node, const char* name)
    {
        const void* at = node.getParameter(name);
        EXPECT_NE(at, nullptr) << name;
        T value{};
        if (at)
            std::memcpy(&value, at, sizeof value);
        return value;
    }

    LogCapture Log;
    // Owned by the fixture and dropped in its destructor. Driver and Manager belong to this
    // device, so whoever exchanges it must set all three together.
    ParticleDevice* Device;
    RecordingDriver* Driver;
    scene::CSceneManager* Manager;
};

TEST_F(ParticleNodeTest, TheRecordsValuesLandInTheNamedParameters)
{
    BdaeEmitter e;
    e.emitterType = 0;
    // The three shape values land in RadiusLength, Width and Height, in this order.
    e.shapeValues = {1.5f, 2.5f, 3.5f};
    e.maxParticles = 77;
    e.birthRate = 12;
    e.life = 2;
    e.lifeVariation = 0.25f;
    e.size = 0.7f;
    e.sizeVariation = 0.1f;
    e.growthTime = 0.3f;
    e.fadeTime = 0.4f;
    e.speed = 5;
    e.speedVariation = 0.2f;
    e.directionType = 1;
    // The first three values are the vector and the fourth is its variation, so one list fills
    // both Direction and DirectionVariation. The spin axis below is laid out the same way.
    e.directionValues = {0, 1, 0, 0.35f};
    e.animOffset = 0.05f;
    e.animOffsetVariation = 0.06f;
    e.keyMapping = 1;
    e.animLength = 1.1f;
    e.animLengthVariation = 0.12f;
    e.animScale = 1.3f;
    e.animScaleVariation = 0.14f;
    e.spinTime = 2.5f;
    e.spinVariation = 0.15f;
    e.spinPhase = 0.6f;
    e.spinPhaseVariation = 0.16f;
    e.spinAxisType = 1;
    e.spinAxisValues = {1, 0, 0, 0.17f};
    const std::vector<CParticleSystemSceneNode*> nodes = build({{e}, {}, false, false});
    ASSERT_EQ(nodes.size(), 1u);
    CParticleSystemSceneNode& node = *nodes[0];
    // The node carries the id of the emitter record, not "e0", the id of the scene node that
    // instances it.
    EXPECT_STREQ(node.getUID(), "emitter0");
    // Apart from 2.5, which serves both Width and SpinTime, the expected values all differ, so a
    // value stored under the wrong name shows up. Exact comparison is right here, because the
    // values are passed through without arithmetic.
    const struct
    {
        const char* name;
        float expected;
    } floats[] = {{"RadiusLength", 1.5f},       {"Width", 2.5f},
                  {"Height", 3.5f},             {"BirthRate", 12},
                  {"Life", 2},                  {"LifeVariation", 0.25f},
                  {"TargetSize", 0.7f},         {"SizeVariation", 0.1f},
                  {"SizeGrowthTime", 0.3f},     {"SizeFadeTime", 0.4f},
                  {"Speed", 5},                 {"SpeedVariation", 0.2f},
                  {"DirectionVariation", 0.35f}, {"AnimOffset", 0.05f},
                  {"AnimOffsetVariation", 0.06f}, {"AnimLength", 1.1f},
                  {"AnimLengthVariation", 0.12f}, {"AnimScaleMultiplier", 1.3f},
                  {"AnimScaleMultiplierVariation", 0.14f}, {"SpinTime", 2.5f},
                  {"SpinVariation", 0.15f},     {"SpinPhase", 0.6f},
                  {"SpinPhaseVariation", 0.16f}, {"SpinAxisVariation", 0.17f}};
    for (const auto& f : floats)
        EXPECT_EQ(parameter<float>(node, f.name), f.expected) << f.name;
    EXPECT_EQ(parameter<std::int32_t>(node, "EmitterType"), 0);
    EXPECT_EQ(parameter<std::int32_t>(node, "MaxParticles"), 77);
    EXPECT_EQ(parameter<std::int32_t>(node, "AnimKeyMappingType"), 1);
    EXPECT_EQ(parameter<std::int32_t>(node, "SpinAxisType"), 1);
    EXPECT_EQ(parameter<core::vector3d<float>>(node, "Direction"), core::vector3d<float>(0, 1, 0));
    EXPECT_EQ(parameter<core::vector3d<float>>(node, "SpinAxis"), core::vector3d<float>(1, 0, 0));
    EXPECT_EQ(node.getMaterialCount(), 1u);
    EXPECT_EQ(node.clone(), nullptr);
}

TEST_F(ParticleNodeTest, DirectionTypeZeroGivesRandomDirectionsWhateverItsValues)
{
    BdaeEmitter e = billboards(50);
    e.directionType = 0;
    // A usable direction on purpose: if the type were ignored, Direction would read (0, 0, 1) and
    // all particles would fly the same way.
    e.directionValues = {0, 0, 1, 0};
    e.speed = 1;
    const std::vector<CParticleSystemSceneNode*> nodes = build({{e}, {}, false, false});
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(parameter<core::vector3d<float>>(*nodes[0], "Direction"), core::vector3d<float>(0, 0, 0));
    // Half a second at a birth rate of 20 is enough for the two particles that the comparison of
    // velocities needs.
    Manager->update(500, false);
    const auto& particles = nodes[0]->getParticleSystem()->particles;
    ASSERT_GE(particles.size(), 2u);
    EXPECT_NE(particles[0].velocity, particles[1].velocity);
}

TEST_F(ParticleNodeTest, TheSharedIndexBufferGrowsToTheLargestCap)
{
    // The largest cap stands in the middle, so the test covers both cases: the buffer grows from
    // 50 to 200 and does not shrink again for the 100 that follows.
    const std::vector<CParticleSystemSceneNode*> nodes =
        build({{billboards(50), billboards(200), billboards(100)}, {}, false, false});
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(CParticleSystemSceneNode::getBillboardMaxParticles(), 200);
    const boost::intrusive_ptr<video::IBuffer>& indices = CParticleSystemSceneNode::getBillboardIndexBuffer();
    ASSERT_TRUE(indices);
    // 200 quads of 6 indices make 1200, at 2 bytes each. The last quad is number 199 and starts at
    // vertex 199 · 4 = 796, which gives the two triangles 796, 797, 798 and 796, 798, 799.
    ASSERT_EQ(indices->getSize(), 1200u * 2);
    const auto* values = static_cast<const std::uint16_t*>(indices->getData());
    EXPECT_EQ(std::vector<std::uint16_t>(values + 1194, values + 1200),
              (std::vector<std::uint16_t>{796, 797, 798, 796, 798, 799}));
}

TEST_F(ParticleNodeTest, TheSharedIndexBufferStopsWhereSixteenBitIndicesEnd)
{
    // Far more than 16-bit indices can address: 65536 vertices at 4 per quad make 16384 quads, and
    // the last of them ends at vertex 16383 · 4 + 3 = 65535.
    const std::vector<CParticleSystemSceneNode*> nodes = build({{billboards(100000)}, {}, false, false});
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(CParticleSystemSceneNode::getBillboardMaxParticles(), CParticleSystemSceneNode::MaxBillboardQuads);
    ASSERT_TRUE(CParticleSystemSceneNode::getBillboardIndexBuffer());
    EXPECT_EQ(CParticleSystemSceneNode::getBillboardIndexBuffer()->getSize(), 16384u * 6 * 2);
    const auto* values =
        static_cast<const std::uint16_t*>(CParticleSystemSceneNode::getBillboardIndexBuffer()->getData());
    EXPECT_EQ(values[16384 * 6 - 1], 65535) << "the last quad's last corner";
    EXPECT_EQ(nodes[0]->getDrawCapacity(), 16384);
}

TEST_F(ParticleNodeTest, AnotherDriverGetsItsOwnSharedTemplateAndIndices)
{
    ASSERT_EQ(build({{billboards(200)}, {}, false, false}).size(), 1u);
    // Held by a counted pointer and not a plain one: as long as this reference exists, a new
    // buffer cannot get the same address, so the comparison for inequality further down means
    // something.
    const boost::intrusive_ptr<scene::CMeshBuffer> first = CParticleSystemSceneNode::getBillboardMeshBuffer();
    ASSERT_TRUE(first);
    // A second device (as after the application made its device again): the buffers of the
    // first driver are not used with it.
    SCreationParameters parameters;
    parameters.EventReceiver = &Log;
    ParticleDevice* other = new ParticleDevice(parameters);
    // build() works on the fixture's members, so the second device takes their place for a while.
    // After the swap "other" holds the first device, which must be swapped back before the end,
    // because the destructor cleans up through these members.
    std::swap(Device, other);
    Driver = Device->Recorder;
    Manager = Device->getSceneManager();
    const std::vector<CParticleSystemSceneNode*> nodes = build({{billboards(50)}, {}, false, false});
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_NE(CParticleSystemSceneNode::getBillboardMeshBuffer(), first);
    EXPECT_EQ(nodes[0]->getTemplateMesh(), CParticleSystemSceneNode::getBillboardMeshBuffer());
    EXPECT_EQ(CParticleSystemSceneNode::getBillboardMaxParticles(), 50) << "sized afresh for this driver";
    Manager->getRootSceneNode()->removeAll();
    std::swap(Device, other);
    Driver = Device->Recorder;
    Manager = Device->getSceneManager();
    // After the second swap this is the second device again. Its nodes were removed above, while
    // its manager was still the current one.
    other->drop();
}

TEST_F(ParticleNodeTest, ValuesOutsideTheFileOrAShapelessTypeBuildNoParticles)
{
    BdaeEmitter lost = billboards(10);
    lost.shapeValues = {}; // a box reads three values through a null pointer
    BdaeEmitter shapeless = billboards(10);
    shapeless.emitterType = 9;
    shapeless.shapeValues = {};
    // Two emitters go in and one node comes out. The record whose values are lost is refused with
    // a message; the one of unknown type still becomes a node, but one that never emits, even
    // though its birth rate is 20.
    const std::vector<CParticleSystemSceneNode*> nodes = build({{lost, shapeless}, {}, false, false});
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(Log.contains("emitter record names values outside the resource file"));
    Manager->update(1000, false);
    EXPECT_EQ(nodes[0]->getParticleCount(), 0u);
    EXPECT_FALSE(Log.contains("emitter type")) << "the particle models report no errors";
}

TEST_F(ParticleNodeTest, EmittersAndForcesAreBuiltByIndexAndIdToo)
{
    const CColladaDatabase database(loadBytes(*Device, particleFile({{billboards(5)}, {}, true, false}), "ids.bdae"),
                                    nullptr);
    // The nodes are made without a scene around them, so the caller holds the only reference used
    // here and has to drop it.
    for (scene::ISceneNode* node : {database.constructEmitter(0, Driver, nullptr, nullptr),
                                    database.constructEmitter("emitter0", Driver, nullptr, nullptr),
                                    database.constructForce(1, nullptr), database.constructForce("gravity", nullptr)})
    {
        ASSERT_NE(node, nullptr);
        node->drop();
    }
    // The file has one emitter and two forces, so index 1 and index 2 are each the first one past
    // the end. A negative index and an unknown id must give null as well.
    EXPECT_EQ(database.constructEmitter(1, Driver, nullptr, nullptr), nullptr);
    EXPECT_EQ(database.constructEmitter(-1, Driver, nullptr, nullptr), nullptr);
    EXPECT_EQ(database.constructEmitter("nothing", Driver, nullptr, nullptr), nullptr);
    EXPECT_EQ(database.constructForce(2, nullptr), nullptr);
}

TEST_F(ParticleNodeTest, EmittersOfOneMaterialRecordShareItsMaterialUnderOneRoot)
{
    const std::vector<CParticleSystemSceneNode*> nodes =
        build({{billboards(5), billboards(5)}, {}, false, false, false});
    ASSERT_EQ(nodes.size(), 2u);
    ASSERT_EQ(nodes[0]->getMaterialCount(), 1u);
    ASSERT_EQ(nodes[1]->getMaterialCount(), 1u);
    ASSERT_TRUE(nodes[0]->getMaterial(0));
    EXPECT_EQ(nodes[0]->getMaterial(0), nodes[1]->getMaterial(0));
    // Climbs to the node directly below the manager's root. That is the root node which build()
    // added, so the cast below it is valid, and it must know the shared material under the name
    // "mat".
    scene::ISceneNode* top = nodes[0];
    while (top->getParent() != Manager->getRootSceneNode())
        top = top->getParent();
    EXPECT_EQ(static_cast<CRootSceneNode*>(top)->hasMaterial("mat"), nodes[0]->getMaterial(0));
}

TEST_F(ParticleNodeTest, MeshEmittersDrawTheirMeshOncePerParticleInOneDraw)
{
    // Cube, three planes, sphere, and the file's own geometry: vertices and indices of one copy.
    struct
    {
        std::int32_t renderType, shape;
        std::uint32_t vertices, indices;
    } cases[] = {{0, 1, 24, 36}, {0, 2, 24, 36}, {0, 7, 0, 0}, {2, 0, 24, 36}};
    for (const auto& c : cases)
    {
        BdaeEmitter meshes = billboards(10);
        meshes.renderType = c.renderType;
        meshes.shape = c.shape;
        meshes.meshNodeUrl = "#box_node";
        // Each round starts without the nodes and the recorded draws of the round before, since
        // the test counts exactly one draw per round.
        Manager->getRootSceneNode()->removeAll();
        Driver->clear();
        const std::vector<CParticleSystemSceneNode*> nodes = build({{meshes}, {}, false, false, true});
        ASSERT_EQ(nodes.size(), 1u);
        CParticleSystemSceneNode& node = *nodes[0];
        EXPECT_FALSE(node.isBillboard());
        ASSERT_TRUE(node.getTemplateMesh()) << c.shape << ": " << (Log.texts().empty() ? "" : Log.texts().back());
        const std::uint32_t vertices = node.getTemplateMesh()->getVertexStreams()->getVertexCount();
        const std::uint32_t indices = node.getTemplateMesh()->getPrimitiveStream().getIndexCount();
        if (c.vertices)
        {
            EXPECT_EQ(vertices, c.vertices) << c.shape;
            EXPECT_EQ(indices, c.indices) << c.shape;
        }
        EXPECT_EQ(node.getDrawCapacity(), 10);
        // The template holds the mesh's own corners: every vertex on the unit cube's surface.
        const video::SVertexStream* at = node.getTemplateMesh()->getVertexStreams()->getStream(video::EVA_POSITION);
        ASSERT_TRUE(at->Buffer);
        // Only the file's own geometry is checked, as the condition in the loop shows. Its box has
        // a half extent of 0.5 about the origin, so the largest coordinate of any vertex must be
        // 0.5 in size.
        for (std::uint32_t v = 0; v < vertices && c.renderType == 2; ++v)
        {
            float p[3];
            // Offset and stride come from the stream, so the read also works when positions share
            // their buffer with other attributes. The 12 bytes are three floats.
            std::memcpy(p, static_cast<const unsigned char*>(at->Buffer->getData()) + at->Offset + v * at->Stride, 12);
            EXPECT_EQ(std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])}), 0.5f) << v;
        }
        Manager->update(1000, false);
        // 1000 ms would yield 20 particles; the cap of 10 stops them, and the draw is then
        // expected to hold ten copies.
        ASSERT_EQ(node.getParticleCount(), 10u);
        Manager->drawAll();
        ASSERT_EQ(Driver->Draws.size(), 1u) << c.shape;
        const RecordedDraw& d = Driver->Draws[0];
        EXPECT_EQ(d.Primitives.getIndexCount(), 10 * indices);
        // Every copy stays within its own vertices, at its particle.
        const boost::intrusive_ptr<video::IBuffer>& list = d.Primitives.getIndexBuffer();
        ASSERT_TRUE(list);
        const auto* index = static_cast<const std::uint16_t*>(list->getData());
        ASSERT_NE(index, nullptr);
        for (std::uint32_t k = 0; k < 10; ++k)
            for (std::uint32_t i = 0; i < indices; ++i)
            {
                // Copy k may use only the vertices from k · vertices up to, but not including, (k
                // + 1) · vertices. For the cube with 24 vertices, copy 3 must stay within 72 to
                // 95.
                const std::uint16_t v = index[k * indices + i];
                ASSERT_GE(v, k * vertices);
                ASSERT_LT(v, (k + 1) * vertices);
            }
        EXPECT_FALSE(Log.contains("not drawn"));
    }
}

TEST_F(ParticleNodeTest, AMeshCopiedPerParticleIsCutWhereSixteenBitIndicesEnd)
{
    // A sphere of 15 by 15 segments: 65536 vertices reach only so many copies.
    BdaeEmitter spheres = billboards(100000);
    spheres.shape = 7;
    const std::vector<CParticleSystemSceneNode*> nodes = build({{spheres}, {}, false, false});
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_TRUE(nodes[0]->getTemplateMesh());
    const std::uint32_t vertices = nodes[0]->getTemplateMesh()->getVertexStreams()->getVertexCount();
    // Whole copies only, hence the integer division: a mesh of 24 vertices, for example, would fit
    // 65536 / 24 = 2730 times. The vertex count is read from the template so that the test does
    // not depend on how the sphere is tessellated.
    EXPECT_EQ(nodes[0]->getDrawCapacity(), static_cast<std::int32_t>(0x10000 / vertices));
}

TEST_F(ParticleNodeTest, AMeshEmitterWithoutItsMeshSimulatesDrawsNothingAndSaysWhy)
{
    BdaeEmitter lost = billboards(10);
    lost.renderType = 2;
    lost.meshNodeUrl = "#nowhere";
    // The file does contain a mesh, but the URL points to a node that does not exist. The emitter
    // is kept: it still simulates up to its cap and only its drawing is left out.
    const std::vector<CParticleSystemSceneNode*> nodes = build({{lost}, {}, false, false, true});
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(Log.contains("particle mesh of emitter0 not drawn: no mesh"));
    EXPECT_FALSE(nodes[0]->getTemplateMesh());
    Manager->update(1000, false);
    EXPECT_EQ(nodes[0]->getParticleCount(), 10u);
    Manager->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
}

TEST_F(ParticleNodeTest, TheLocalBoxIsTheWorldBoxMovedByTheNode)
{
    BdaeEmitter e = billboards(10);
    const std::vector<CParticleSystemSceneNode*> nodes = build({{e, e}, {}, false, false});
    ASSERT_EQ(nodes.size(), 2u);
    CParticleSystemSceneNode& node = *nodes[1]; // at (10, 0, 0)
    auto* system = node.getParticleSystem();
    ps::SParticle p = ps::SParticle::appended();
    p.lifeTime = 1;
    p.position = core::vector3d<float>(9, 0, 0);
    system->particles.assign(2, p);
    system->particles[1].position = core::vector3d<float>(11, 1, 1);
    // Particles placed by hand have no effect on the box until this call, which recomputes the
    // render data along with the bounds.
    system->applyPRenderData(system->particles.begin(), system->particles.end());
    const core::aabbox3d<float>& box = node.getBoundingBox();
    // The world box also takes in the origin, so in x it runs from 0 to 11 and not from 9 to 11.
    // Moved into the space of the node at x = 10, that becomes -10 to 1.
    EXPECT_EQ(box.MinEdge.X, -10.0f);
    EXPECT_EQ(box.MaxEdge.X, 1.0f);
    EXPECT_EQ(node.getTransformedBoundingBox().MaxEdge, core::vector3d<float>(11, 1, 1));
}

TEST_F(ParticleNodeTest, ForcesUnderANodeNamedTwiceActTwice)
{
    const std::vector<CParticleSystemSceneNode*> nodes =
        build({{billboards(10), billboards(10)}, {{"forces", "forces"}, {"forces", "nowhere"}}, true, false});
    ASSERT_EQ(nodes.size(), 2u);
    auto forcesOf = [](CParticleSystemSceneNode* node) {
        return dynamic_cast<ps::PForcesModel<ps::SParticle>*>(node->getParticleSystem())->getForceCount();
    };
    EXPECT_EQ(forcesOf(nodes[0]), 4u);
    EXPECT_EQ(forcesOf(nodes[1]), 2u);
    // A force node that goes takes its forces out of the systems it was bound to.
    scene::ISceneNode* holder = Manager->getSceneNodeFromUID("forces");
    ASSERT_NE(holder, nullptr);
    holder->removeAll();
    EXPECT_EQ(forcesOf(nodes[0]), 0u);
    EXPECT_EQ(forcesOf(nodes[1]), 0u);
    // One more step after the force nodes are gone: a system that still held a pointer to one of
    // them would use it here.
    Manager->update(500, false);
}

TEST_F(ParticleNodeTest, AForceRecordWithoutItsValuesBuildsNoForce)
{
    SFile layout{{billboards(10)}, {{"forces"}}, true, false};
    layout.gravityWithoutValues = true;
    const std::vector<CParticleSystemSceneNode*> nodes = build(layout);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(Log.contains("force record names values outside the resource file"));
    scene::ISceneNode* holder = Manager->getSceneNodeFromUID("forces");
    ASSERT_NE(holder, nullptr);
    // One bad record does not take its neighbour along: the deflector under the same node is still
    // built and bound.
    ASSERT_EQ(holder->getChildren().size(), 1u) << "only the deflector";
    EXPECT_EQ(dynamic_cast<ps::PForcesModel<ps::SParticle>*>(nodes[0]->getParticleSystem())->getForceCount(), 1u);
    Manager->update(500, false);
}

TEST_F(ParticleNodeTest, ForceAttributesRoundTripButNotTheGravitysType)
{
    const std::vector<CParticleSystemSceneNode*> nodes = build({{billboards(10)}, {{"forces"}}, true, false});
    scene::ISceneNode* holder = Manager->getSceneNodeFromUID("forces");
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->getChildren().size(), 2u);
    // The list of children gives only const access, so the casts are needed to change the nodes.
    // Front and back follow the order of the instances in the file.
    auto& gravity = const_cast<particle_system::CGravityForceSceneNode&>(
        dynamic_cast<const particle_system::CGravityForceSceneNode&>(holder->getChildren().front()));
    auto& deflector = const_cast<particle_system::CDeflectorForceSceneNode&>(
        dynamic_cast<const particle_system::CDeflectorForceSceneNode&>(holder->getChildren().back()));
    EXPECT_EQ(gravity.Parameters.strength, 0.001f);
    EXPECT_EQ(gravity.Parameters.decay, 0.5f);
    EXPECT_EQ(deflector.Parameters.width, 4.0f);
    // The "false" lets the pointer take over the reference that the new object starts with; adding
    // another would leak the object.
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    gravity.serializeAttributes(out.get());
    EXPECT_EQ(out->getInt("type"), 0);
    out->setAttribute("strength", 0.25f);
    // The type is written out but not read back. The changed strength in the same set shows that
    // the attributes were really applied, so the type staying 0 is not just a read that did
    // nothing.
    out->setAttribute("type", 1);
    gravity.deserializeAttributes(out.get());
    EXPECT_EQ(gravity.Parameters.strength, 0.25f);
    EXPECT_EQ(gravity.Parameters.type, 0);
    boost::intrusive_ptr<io::CAttributes> plane(new io::CAttributes(), false);
    deflector.serializeAttributes(plane.get());
    plane->setAttribute("friction", 0.75f);
    deflector.deserializeAttributes(plane.get());
    EXPECT_EQ(deflector.Parameters.friction, 0.75f);
    EXPECT_EQ(deflector.Parameters.width, 4.0f);
}

// The node hands its system the texture track of its material, found by the material's name,
// and the block of its keys. The colour track is found by the renderer's diffuse colour
// parameter: a renderer without one (the null driver's, here) takes none, whatever channel
// names the material.
TEST_F(ParticleNodeTest, InitHandsTheSystemItsMaterialsTextureTrack)
{
    // The round without tracks shows that the parameter is null by default, so that a non-null
    // pointer in the second round can only come from the file's animation.
    for (const bool tracks : {false, true})
    {
        SFile layout{{billboards(10)}, {}, false, false};
        layout.materialTracks = tracks;
        const std::vector<CParticleSystemSceneNode*> nodes = build(layout);
        ASSERT_EQ(nodes.size(), 1u);
        const SAnimation* texture = parameter<const SAnimation*>(*nodes[0], "TextureTransformTrack");
        EXPECT_EQ(parameter<const SAnimation*>(*nodes[0], "DiffuseColorTrack"), nullptr);
        EXPECT_FALSE(nodes[0]->getParticleSystem()->hasColorAnimationTrack());
        if (!tracks)
        {
            EXPECT_EQ(texture, nullptr);
            // Leaves the first round's scene in place. That does not disturb the second round,
            // because build() returns only the nodes of its own file.
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->Channels[0].ChannelType, 65);
        EXPECT_NE(parameter<void*>(*nodes[0], "AnimationDatabase"), nullptr);
        Manager->getRootSceneNode()->removeAll();
    }
}

TEST_F(ParticleNodeTest, ABirthRateChannelDrivesTheBirthRate)
{
    // Needs the animator, which build() leaves out by default; without it the channel would be in
    // the file but drive nothing.
    const std::vector<CParticleSystemSceneNode*> nodes = build({{billboards(100)}, {}, false, true}, true);
    ASSERT_EQ(nodes.size(), 1u);
    Manager->update(0, false);
    Manager->update(500, false);
    // Halfway between the keys: 10 + 0.5 · (30 - 10) = 20. The tolerance allows for the rounding
    // of the interpolation.
    EXPECT_NEAR(parameter<float>(*nodes[0], "BirthRate"), 20.0f, 0.01f);
}

// The quad of the one particle of a node drawn with the identity view.
class BillboardDraw : public ParticleNodeTest
{
protected:
    // Draws the one particle; the corners of its quad in template order, and the normal.
    std::vector<core::vector3d<float>> draw(const ps::SParticle& particle, bool lockBoth = false)
    {
        // Every call builds a new node and stores it in Nodes, so a test can go on working with
        // the particle system after the draw.
        Nodes = build({{billboards(10)}, {}, false, false});
        EXPECT_EQ(Nodes.size(), 1u);
        if (Nodes.empty())
            return {};
        auto* system = Nodes[0]->getParticleSystem();
        // The locks have to be set before applyPRenderData() and the draw, so that both see the
        // same settings.
        system->lockRightAxis = system->lockUpAxis = lockBoth;
        system->particles.assign(1, particle);
        system->applyPRenderData(system->particles.begin(), system->particles.end());
        Driver->clear();
        Manager->drawAll();
        std::vector<core::vector3d<float>> corners;
        // EXPECT and not ASSERT, because a fatal assertion of GoogleTest returns without a value
        // and cannot be used in a function that returns one. The explicit checks for an empty list
        // do the early return instead.
        EXPECT_EQ(Driver->Draws.size(), 1u);
        if (Driver->Draws.empty())
            return corners;
        const RecordedDraw& d = Driver->Draws.back();
        for (std::uint32_t v = 0; v < 4; ++v)
            corners.emplace_back(d.value(video::EVA_POSITION, v, 0), d.value(video::EVA_POSITION, v, 1),
                                 d.value(video::EVA_POSITION, v, 2));
        corners.emplace_back(d.value(video::EVA_NORMAL, 0, 0), d.value(video::EVA_NORMAL, 0, 1),
                             d.value(video::EVA_NORMAL, 0, 2));
        return corners;
    }
    static ps::SParticle at(const core::vector3d<float>& position, float size)
    {
        ps::SParticle p = ps::SParticle::appended();
        p.position = position;
        p.size = size;
        p.lifeTime = 10;
        return p;
    }
    // Filled by draw() or by the test itself; the manager's scene keeps the nodes alive.
    std::vector<CParticleSystemSceneNode*> Nodes;
};

TEST_F(BillboardDraw, AnUnlockedQuadFacesTheIdentityView)
{
    const std::vector<core::vector3d<float>> c = draw(at(core::vector3d<float>(0, 0, 0), 2));
    ASSERT_EQ(c.size(), 5u);
    // A size of 2 reaches 1 to each side of the centre. The corners run from (1, 1) by way of (1,
    // -1) and (-1, -1) to (-1, 1), and the fifth entry is the normal, which points along -z.
    const core::vector3d<float> expected[5] = {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {0, 0, -1}};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(c[static_cast<std::size_t>(i)].equals(expected[i], 1e-6f)) << i;
    const RecordedDraw& d = Driver->Draws.back();
    EXPECT_EQ(d.Primitives.getIndexCount(), 6u);
    EXPECT_EQ(d.value(video::EVA_TEXCOORD0, 1, 1), 1.0f);
}

TEST_F(BillboardDraw, LockedAxesSpinAndVelocityShapeTheQuad)
{
    // Both locks: the x-y plane whatever the view.
    std::vector<core::vector3d<float>> c = draw(at(core::vector3d<float>(0, 0, 0), 2), true);
    ASSERT_EQ(c.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c[static_cast<std::size_t>(i)].Z, 0.0f);
    // The first corner lies at x = -1, where the unlocked quad has it at x = 1: the locked axes
    // put the right side the other way round.
    EXPECT_TRUE(c[0].equals(core::vector3d<float>(-1, 1, 0), 1e-6f));
}

TEST_F(BillboardDraw, AlignedToVelocityAtRestTheQuadHasNoSize)
{
    Nodes = build({{billboards(10)}, {}, false, false});
    ASSERT_EQ(Nodes.size(), 1u);
    Nodes[0]->getParticleSystem()->alignToVelocity = true;
    auto* system = Nodes[0]->getParticleSystem();
    // The particle has a size of 5 but no motion to take an axis from, so the corners fall
    // together on its position. Each x must then be 2, not 2 plus or minus a half size.
    system->particles.assign(1, at(core::vector3d<float>(2, 3, 4), 5));
    system->applyPRenderData(system->particles.begin(), system->particles.end());
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    for (std::uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(Driver->Draws.back().value(video::EVA_POSITION, v, 0), 2.0f);
}

TEST_F(BillboardDraw, ASpinAngleOfZeroIsNotRotatedAndFartherParticlesComeFirst)
{
    ps::SParticle spun = at(core::vector3d<float>(0, 0, 1), 2);
    // A spin time alone must not turn the quad. With the angle at zero, the first corner stays
    // where the unspun quad has it, moved only by the particle's z of 1.
    spun.spinTime = 1;
    std::vector<core::vector3d<float>> c = draw(spun);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_TRUE(c[0].equals(core::vector3d<float>(1, 1, 1), 1e-6f));

    auto* system = Nodes[0]->getParticleSystem();
    system->particles.assign(1, at(core::vector3d<float>(0, 0, 1), 1));
    system->particles.push_back(at(core::vector3d<float>(0, 0, 3), 1));
    system->particles.push_back(at(core::vector3d<float>(0, 0, 2), 1));
    // Sorts the particles in place, so the indices below refer to the new order of z = 3, 2, 1.
    // The key is the squared distance, 3 · 3 = 9 for the farthest one.
    system->applyPRenderData(system->particles.begin(), system->particles.end());
    EXPECT_EQ(system->particles[0].position.Z, 3.0f);
    EXPECT_EQ(system->particles[2].position.Z, 1.0f);
    EXPECT_EQ(system->particles[0].sortKey, 9.0f);

    system->particles.assign(1, at(core::vector3d<float>(5, 5, 5), 1));
    system->applyPRenderData(system->particles.begin(), system->particles.end());
    const auto& box = *static_cast<core::aabbox3d<float>*>(Nodes[0]->getParameter("BBox"));
    // The box starts from the origin even with a single particle at (5, 5, 5). It covers positions
    // only: a size of 1 does not push the upper edge beyond 5.
    EXPECT_EQ(box.MinEdge, core::vector3d<float>(0, 0, 0));
    EXPECT_EQ(box.MaxEdge, core::vector3d<float>(5, 5, 5));
}

TEST_F(BillboardDraw, ABillboardNodeDrawsOnceAndBakesOncePerUpdate)
{
    Nodes = build({{billboards(100)}, {}, false, false});
    ASSERT_EQ(Nodes.size(), 1u);
    auto* model = dynamic_cast<BillboardModel*>(Nodes[0]->getParticleSystem());
    ASSERT_NE(model, nullptr);
    // Without particles: neither drawn nor baked.
    Manager->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(model->getBakeCount(), 0u);
    Manager->update(1000, false);
    const std::uint32_t count = Nodes[0]->getParticleCount();
    ASSERT_EQ(count, 20u);
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Primitives.getIndexCount(), 6 * count);
    EXPECT_EQ(model->getBakeCount(), 1u);
    // Asking for the render data again without an update in between must reuse what the draw has
    // already baked.
    model->getRenderData(0);
    EXPECT_EQ(model->getBakeCount(), 1u);
    // Never more quads than the shared index buffer holds.
    Nodes[0]->getParticleSystem()->particles.resize(150, Nodes[0]->getParticleSystem()->particles[0]);
    Driver->clear();
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Primitives.getIndexCount(), 6u * 100);
}

} // namespace

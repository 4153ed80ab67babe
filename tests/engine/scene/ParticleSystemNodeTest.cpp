/*
 * Drives a particle system node through its life: starting the clock, taking, moving and removing
 * particles, the bounding box, registration for drawing, attributes, scene files and cloning. The
 * stepping tests use step(), which fills the scripted emitter and calls doParticleSystem with a
 * chosen time, so results can be worked out exactly. The first non-zero time starts the clock, and
 * emission begins with the step after it. Later tests build their own nodes and emitters.
 * Reference counts are handled by hand: the node takes its own reference to an emitter or
 * affector, after which the test drops the one from creation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/matrix4.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CParticleBoxEmitter.h"
#include "engine/scene/CParticleFadeOutAffector.h"
#include "engine/scene/CParticleGravityAffector.h"
#include "engine/scene/CParticleMeshEmitter.h"
#include "engine/scene/CParticlePointEmitter.h"
#include "engine/scene/CParticleSizeAffector.h"
#include "engine/scene/CParticleSphereEmitter.h"
#include "engine/scene/CParticleSpinAffector.h"
#include "engine/scene/CParticleSystemSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "tests/engine/scene/ParticleTestSupport.h"

using namespace particle_test;

namespace {

// After SetUp the node holds the one reference to the scripted emitter. Emitter is therefore valid
// just as long as the node keeps it: a test that sets or reads another emitter into Node must not
// use Emitter or step() afterwards.
class ParticleSystemNodeTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        Node = new CParticleSystemSceneNode(true, -1, V(0, 0, 0), V(0, 0, 0), V(1, 1, 1));
        Emitter = new ScriptedEmitter();
        Node->setEmitter(Emitter);
        // The node has its own reference by now, so dropping the node in TearDown frees the
        // emitter as well.
        Emitter->drop();
    }
    void TearDown() override
    {
        // The node goes first, while what ParticleTest set up is still in place.
        Node->drop();
        ParticleTest::TearDown();
    }

    // One step with the scripted particles offered.
    void step(std::uint32_t now, std::vector<SParticle> offered = {})
    {
        // Must be set before the step, as the node asks the emitter during it. Each step replaces
        // the list, with an empty one by default, so particles offered while nothing was emitted
        // do not turn up in a later step.
        Emitter->Next = std::move(offered);
        Node->doParticleSystem(now);
    }

    // Compares with a tolerance, since in global mode the box is taken back through the node's
    // transformation and picks up rounding errors.
    static void expectBox(const core::aabbox3d<float>& box, const V& min, const V& max)
    {
        EXPECT_NEAR(box.MinEdge.X, min.X, 1e-4f);
        EXPECT_NEAR(box.MinEdge.Y, min.Y, 1e-4f);
        EXPECT_NEAR(box.MinEdge.Z, min.Z, 1e-4f);
        EXPECT_NEAR(box.MaxEdge.X, max.X, 1e-4f);
        EXPECT_NEAR(box.MaxEdge.Y, max.Y, 1e-4f);
        EXPECT_NEAR(box.MaxEdge.Z, max.Z, 1e-4f);
    }

    CParticleSystemSceneNode* Node = nullptr;
    ScriptedEmitter* Emitter = nullptr;
};

} // namespace

TEST_F(ParticleSystemNodeTest, TheFirstStepOnlyStartsTheClockAndZeroLeavesItUnstarted)
{
    step(0, {makeParticle(V(), 0, 100)});
    EXPECT_EQ(Node->getLastEmitTime(), 0u);
    step(0, {makeParticle(V(), 0, 100)});
    EXPECT_TRUE(Emitter->Calls.empty()) << "a time of 0 keeps the clock unstarted";
    // The first non-zero time is just stored. Emitting here would count the elapsed time from 0
    // and cover a whole second.
    step(1000, {makeParticle(V(), 0, 9000)});
    EXPECT_TRUE(Emitter->Calls.empty());
    EXPECT_EQ(Node->getNumberOfParticles(), 0u);
    // Now 1040 − 1000 = 40 ms have passed, and the emitter is asked for the first time.
    step(1040, {makeParticle(V(), 0, 9000)});
    ASSERT_EQ(Emitter->Calls.size(), 1u);
    EXPECT_EQ(Emitter->Calls[0].Now, 1040u);
    EXPECT_EQ(Emitter->Calls[0].Since, 40u);
    EXPECT_EQ(Node->getNumberOfParticles(), 1u);
}

TEST_F(ParticleSystemNodeTest, ParticlesMoveAndDieAfterTheirEndTimeInEmissionOrder)
{
    // Starts the clock, so the next step covers 100 ms.
    step(1000);
    std::vector<SParticle> offered;
    // X holds the index, which identifies the survivors later. Odd particles end at 1100 and even
    // ones at 1200.
    for (std::uint32_t i = 0; i < 6; ++i)
        offered.push_back(makeParticle(V(float(i), 0, 0), 1000, i % 2 ? 1100 : 1200, V(0, 1, 0)));
    step(1100, offered);
    ASSERT_EQ(Node->getNumberOfParticles(), 6u) << "an end time equal to now survives the step";
    EXPECT_EQ(Node->getParticles()[0].position, V(0, 100, 0)) << "moved by velocity × 100 ms";
    // One millisecond past 1100 the odd particles go. Those with X = 0, 2 and 4 close the gaps in
    // their old order and move on from Y = 100 to 101.
    step(1101);
    ASSERT_EQ(Node->getNumberOfParticles(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Node->getParticles()[i].position, V(float(2 * i), 101, 0)) << "order kept";
    }
}

TEST_F(ParticleSystemNodeTest, AtTheCapNoMoreParticlesAreTaken)
{
    step(1000);
    // Offers 500 more than fit, so the surplus has to be cut inside a single batch. The step after
    // it offers one particle to a node that is already full.
    std::vector<SParticle> many(CParticleSystemSceneNode::MaxParticles + 500, makeParticle(V(), 1000, 99999));
    step(1010, many);
    // The literal pins the limit; a comparison with MaxParticles would follow a changed constant
    // unnoticed.
    EXPECT_EQ(Node->getNumberOfParticles(), 16250u);
    step(1020, {makeParticle(V(), 1020, 99999)});
    EXPECT_EQ(Node->getNumberOfParticles(), 16250u);
}

TEST_F(ParticleSystemNodeTest, WithoutParticlesAffectorsRestAndTheBoxIsKept)
{
    // The test keeps its own reference up to the end, so the recorded calls can be read after the
    // steps.
    RecordingAffector* affector = new RecordingAffector();
    Node->addAffector(affector);
    step(1000);
    step(1050);
    // The clock was running at 1050, so the missing call is due to the lack of particles and not
    // to an unstarted node.
    EXPECT_TRUE(affector->Calls.empty());
    expectBox(Node->getBoundingBox(), V(-1, -1, -1), V(1, 1, 1));

    step(1100, {makeParticle(V(), 1100, 1200)});
    ASSERT_EQ(affector->Calls.size(), 1u);
    EXPECT_EQ(affector->Calls[0].Now, 1100u);
    EXPECT_EQ(affector->Calls[0].Seen.size(), 1u) << "the new particles are affected in their step";
    affector->drop();
}

TEST_F(ParticleSystemNodeTest, InLocalModeTheBoxHoldsTheOriginAndGrowsByHalfAParticle)
{
    // In local mode particles keep the positions they were emitted with, so the expected box
    // follows directly from the numbers below.
    Node->setParticlesAreGlobal(false);
    step(1000);
    step(1010, {makeParticle(V(4, 5, 6), 1010, 5000), makeParticle(V(8, 2, 9), 1010, 5000)});
    // The origin and both particles span (0, 0, 0) to (8, 5, 9). Half the particle size the node
    // starts with, 2.5, is then added on each side of each axis.
    expectBox(Node->getBoundingBox(), V(-2.5f, -2.5f, -2.5f), V(10.5f, 7.5f, 11.5f));
    Node->setParticleSize(core::dimension2d<float>(2, 8));
    step(1020);
    // The larger side decides: a width of 2 and a height of 8 give a margin of 4 on all axes. The
    // particles have not moved, so just the margin differs from before.
    expectBox(Node->getBoundingBox(), V(-4, -4, -4), V(12, 9, 13));
}

TEST_F(ParticleSystemNodeTest, AHiddenNodeEmitsNothingButItsParticlesMoveAndDie)
{
    step(1000);
    step(1010, {makeParticle(V(), 1010, 1030, V(1, 0, 0))});
    Node->setVisible(false);
    // While the node is hidden the emitter is not asked, so this offer is ignored. The particle
    // already held gains 10 ms here after 10 ms in the step before, which makes X = 20.
    step(1020, {makeParticle(V(), 1020, 5000)});
    EXPECT_EQ(Emitter->Calls.size(), 1u);
    ASSERT_EQ(Node->getNumberOfParticles(), 1u);
    EXPECT_EQ(Node->getParticles()[0].position, V(20, 0, 0)) << "moved in the step that took it, too";
    // The first millisecond past the end time of 1030.
    step(1031);
    EXPECT_EQ(Node->getNumberOfParticles(), 0u);
    // A maximum rate of 0 stops the emission as well.
    Node->setVisible(true);
    // The node is visible again, so the rate is the one thing left that can hold back the call.
    Emitter->MaxRate = 0;
    step(1040, {makeParticle(V(), 1040, 5000)});
    EXPECT_EQ(Emitter->Calls.size(), 1u);
}

TEST_F(ParticleSystemNodeTest, AnimationFollowsTheEngineClockAndRestsWhileItIsStopped)
{
    // The arguments 1, 2 and 3 are unlike the engine clock on purpose: a node that used them would
    // store those numbers as its last emit time.
    Node->onAnimate(1);
    EXPECT_EQ(Node->getLastEmitTime(), 1000u) << "the engine time, not the scene's";
    Emitter->Next = {makeParticle(V(), 0, 99999)};
    // With the timer stopped the node skips the step entirely, so the last emit time stays at 1000
    // although the clock is set to 3000.
    os::Timer::stopTimer();
    setNow(3000);
    Node->onAnimate(2);
    EXPECT_EQ(Node->getLastEmitTime(), 1000u);
    os::Timer::startTimer();
    // Set again after the restart, so that this step surely reads 3000 and covers 3000 − 1000 =
    // 2000 ms at once.
    setNow(3000);
    Node->onAnimate(3);
    ASSERT_EQ(Emitter->Calls.size(), 1u);
    EXPECT_EQ(Emitter->Calls[0].Since, 2000u) << "the first step after the pause covers it";
}

TEST_F(ParticleSystemNodeTest, GlobalParticlesTakeTheNodeTransformationAndTheBoxComesBack)
{
    // A quarter turn about Y, then a move by (100, 0, 0).
    core::CMatrix4<float> m;
    m.setRotationDegrees(V(0, 90, 0));
    m.setTranslation(V(100, 0, 0));
    Node->setAbsoluteTransformation(m);
    // A size of 0 takes the margin away, so the box shows the bare positions.
    Node->setParticleSize(core::dimension2d<float>(0, 0));
    step(1000);
    SParticle p = makeParticle(V(2, 0, 0), 1000, 5000, V(0, 0, 1));
    // Repeats the time of the step before: 0 ms pass, so the velocity adds nothing and the
    // position is purely the transformed start.
    step(1000, {p});
    ASSERT_EQ(Node->getNumberOfParticles(), 1u);
    // Refers into the node's own storage, so it is read before the next step changes that.
    const SParticle& taken = Node->getParticles()[0];
    // The expected vectors are turned with the matrix itself, so the test does not settle which
    // way a positive angle turns.
    V turned(2, 0, 0);
    m.rotateVect(turned);
    EXPECT_NEAR(taken.position.X, 100 + turned.X, 1e-4f);
    EXPECT_NEAR(taken.position.Z, turned.Z, 1e-4f);
    V velocity(0, 0, 1);
    m.rotateVect(velocity);
    EXPECT_NEAR(taken.startVelocity.X, velocity.X, 1e-5f);
    EXPECT_NEAR(taken.startVelocity.Z, velocity.Z, 1e-5f);
    EXPECT_EQ(taken.velocity, V(0, 0, 1)) << "the velocity is left as emitted";
    // In node space the box spans the node origin (where it starts) and the particle.
    expectBox(Node->getBoundingBox(), V(0, 0, 0), V(2, 0, 0));

    // A scale of 0 on Y leaves the matrix without an inverse. World positions cannot be taken back
    // into node space then, and the box shrinks to the node's origin.
    core::CMatrix4<float> flat;
    flat.setScale(V(1, 0, 1));
    flat.setTranslation(V(5, 5, 5));
    Node->setAbsoluteTransformation(flat);
    step(1010);
    expectBox(Node->getBoundingBox(), V(0, 0, 0), V(0, 0, 0));
}

namespace {

// Keeps what nodes register instead of filing it.
class RegistrationManager : public CSceneManager
{
public:
    using CSceneManager::CSceneManager;
    // Answers true, as for an accepted node, and draws nothing, so a test can look at exactly what
    // was passed in.
    bool registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                  void* renderData, E_SCENE_NODE_RENDER_PASS pass, const core::vector3d<float>* position,
                                  std::int32_t layer) override
    {
        Registered.push_back({node, material.get(), renderData, pass, position, layer});
        return true;
    }
    // The pointers serve for comparison and own nothing; the material is stored without taking a
    // reference.
    struct Entry
    {
        ISceneNode* Node;
        video::CMaterial* Material;
        void* Data;
        E_SCENE_NODE_RENDER_PASS Pass;
        const core::vector3d<float>* Position;
        std::int32_t Layer;
    };
    std::vector<Entry> Registered;
};

} // namespace

TEST_F(ParticleSystemNodeTest, ItRegistersForDrawingOnlyWhileItHoldsParticles)
{
    boost::intrusive_ptr<io::IFileSystem> fileSystem(io::createFileSystem());
    RegistrationManager* manager = new RegistrationManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
    // The node is held by its parent, the root node, so the test does not drop it; it goes with
    // the manager.
    ISceneNode* made = manager->addSceneNode("particleSystem");
    ASSERT_NE(made, nullptr);
    auto* node = static_cast<CParticleSystemSceneNode*>(made);
    EXPECT_EQ(node->getParent(), manager->getRootSceneNode());
    EXPECT_EQ(node->getMaterialCount(), 1u);
    EXPECT_TRUE(node->getParticlesAreGlobal());
    EXPECT_EQ(node->getEmitter(), nullptr);
    // The result is true even though the node filed nothing, so it must not be read as a sign that
    // the node will be drawn.
    EXPECT_TRUE(node->onRegisterSceneNode());
    EXPECT_TRUE(manager->Registered.empty());
    // This node shares the emitter with the fixture's node, whose reference keeps it alive after
    // the manager is dropped.
    node->setEmitter(Emitter);
    // Starts the clock; the particle is taken in the step at 1010.
    node->doParticleSystem(1000);
    Emitter->Next = {makeParticle(V(), 0, 99999)};
    node->doParticleSystem(1010);
    EXPECT_TRUE(node->onRegisterSceneNode()) << "the children register too";
    ASSERT_EQ(manager->Registered.size(), 1u);
    const RegistrationManager::Entry& e = manager->Registered[0];
    EXPECT_EQ(e.Node, node);
    EXPECT_EQ(e.Material, nullptr);
    // A mere marker and not an address, so it must not be dereferenced. The test hands it back to
    // render as it was registered.
    EXPECT_EQ(e.Data, reinterpret_cast<void*>(1));
    EXPECT_EQ(e.Pass, ESNRP_AUTOMATIC);
    EXPECT_EQ(e.Position, nullptr);
    EXPECT_EQ(e.Layer, CSceneManager::NodeRenderingLayer);
    node->render(e.Data);
    manager->drop();
}

// ---- Attributes and scene files ------------------------------------------------------------------

TEST_F(ParticleSystemNodeTest, ANodeWithoutEmitterWritesAnEmptyEmitterAndReadsBackWithout)
{
    Node->setEmitter(nullptr);
    io::CAttributes* set = new io::CAttributes();
    Node->serializeAttributes(set);
    ASSERT_TRUE(set->existsAttribute("Emitter"));
    EXPECT_STREQ(set->getEnum("Emitter"), "");
    // Stands last because this node has no affectors, whose entries would follow it.
    EXPECT_EQ(set->getAttributeName(set->getAttributeCount() - 1), std::string("Emitter"));

    CParticleSystemSceneNode* read = new CParticleSystemSceneNode(true, -1, V(), V(), V(1, 1, 1));
    // Gives the reading node an emitter first, so that finding none afterwards shows that reading
    // removed it.
    read->setEmitter(read->createPointEmitter(V(0, 1, 0), 1, 1, OpaqueBlack, OpaqueWhite, 1, 1, 0));
    read->getEmitter()->drop();
    read->deserializeAttributes(set);
    EXPECT_EQ(read->getEmitter(), nullptr);
    read->drop();
    set->drop();
}

// One node is read into again for each case, so a pass also has to clear what the one before left
// behind. The count of two affectors would otherwise grow with each pass.
TEST_F(ParticleSystemNodeTest, ReadingReCreatesOnlyPointAndBoxEmittersAndKeepsTheAffectors)
{
    struct Case
    {
        const char* Type;
        bool Made;
    };
    const Case cases[] = {{"Sphere", false}, {"Cylinder", false}, {"Nonsense", false}, {"Box", true},
                          {"Point", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Type);
        io::CAttributes* set = new io::CAttributes();
        set->addString("Name", "n");
        set->addEnum("Emitter", c.Type, ParticleEmitterTypeNames);
        set->addEnum("Affector", "Spin", ParticleAffectorTypeNames);
        // Belongs to the "Spin" entry just before it; an affector's values follow its entry.
        set->addFloat("SpinTime", 333);
        // No affector is made for this entry, yet the scan goes on to "Gravity" behind it.
        set->addEnum("Affector", "Attract", ParticleAffectorTypeNames);
        set->addEnum("Affector", "Gravity", ParticleAffectorTypeNames);
        set->addString("Other", "x");
        set->addEnum("Affector", "FadeOut", ParticleAffectorTypeNames);
        Node->deserializeAttributes(set);
        IParticleEmitter* emitter = Node->getEmitter();
        ASSERT_EQ(emitter != nullptr, c.Made);
        if (emitter && emitter->getType() == EPET_BOX)
        {
            auto* box = static_cast<CParticleBoxEmitter*>(emitter);
            // The set holds no emitter attributes, so these are the values used in place of
            // missing ones: half extents of 1, a small upward direction and rates of 1.
            EXPECT_EQ(box->getBox().MinEdge, V(-1, -1, -1));
            EXPECT_EQ(box->getBox().MaxEdge, V(1, 1, 1));
            EXPECT_EQ(box->getDirection(), V(0, 0.01f, 0));
            EXPECT_EQ(box->getMinParticlesPerSecond(), 1u);
            EXPECT_EQ(box->getMaxParticlesPerSecond(), 1u);
        }
        // The scan starts after "Emitter" (no "MaxAngleDegrees" is there) and stops at "Other".
        ASSERT_EQ(Node->getAffectors().size(), 2u);
        EXPECT_EQ(Node->getAffectors()[0]->getType(), EPAT_SPIN);
        EXPECT_EQ(static_cast<CParticleSpinAffector*>(Node->getAffectors()[0])->getSpinTime(), 333.0f);
        EXPECT_EQ(Node->getAffectors()[1]->getType(), EPAT_GRAVITY);
        EXPECT_EQ(static_cast<CParticleGravityAffector*>(Node->getAffectors()[1])->getGravity(), V(0, -0.03f, 0))
            << "the creation default survives when no attribute follows";
        set->drop();
    }
    // Without "Emitter" the node keeps its emitter and affectors.
    io::CAttributes* set = new io::CAttributes();
    // The last case left a point emitter and two affectors, which have to be found unchanged. The
    // node's own attributes are still read.
    set->addBool("GlobalParticles", false);
    IParticleEmitter* before = Node->getEmitter();
    Node->deserializeAttributes(set);
    EXPECT_EQ(Node->getEmitter(), before);
    EXPECT_EQ(Node->getAffectors().size(), 2u);
    EXPECT_FALSE(Node->getParticlesAreGlobal());
    set->drop();
}

TEST_F(ParticleSystemNodeTest, AffectorsAreWrittenAfterTheirEntryAndReadBackInOrder)
{
    CParticleSystemSceneNode* node = new CParticleSystemSceneNode(true, 4, V(1, 2, 3), V(), V(1, 1, 1));
    IParticleEmitter* box = node->createBoxEmitter(core::aabbox3d<float>(-3, -4, -5, 3, 4, 5), V(0, 0.5f, 0), 7, 9,
                                                   OpaqueBlack, OpaqueWhite, 100, 300, 12);
    node->setEmitter(box);
    box->drop();
    IParticleAffector* fade = node->createFadeOutParticleAffector(video::SColor(0x80FF0000), 600);
    node->addAffector(fade);
    fade->drop();
    IParticleAffector* size = node->createSizeAffector(2, 0, 50, 60);
    node->addAffector(size);
    size->drop();
    node->setParticleSize(core::dimension2d<float>(3, 4));

    io::CAttributes* set = new io::CAttributes();
    io::SAttributeReadWriteOptions editor;
    // The editor flag accounts for the extra affector entry at the end of the list.
    editor.Flags = io::EARWF_FOR_EDITOR;
    node->serializeAttributes(set, &editor);
    // The node's own attributes come first. Looking up the index keeps the test independent of how
    // many there are.
    const int at = set->findAttribute("Emitter");
    ASSERT_GE(at, 0);
    // The set is a flat list in which names repeat: the values behind an "Affector" entry belong
    // to it up to the next such entry. The order is thus part of the format, and moving an
    // attribute changes what is read.
    const char* const tail[] = {"Emitter", "Box", "Direction", "MinParticlesPerSecond", "MaxParticlesPerSecond",
                                "MinStartColor", "MaxStartColor", "MinLifeTime", "MaxLifeTime", "MaxAngleDegrees",
                                "Affector", "TargetColor", "FadeOutTime", "Affector", "TargetSize", "Variation",
                                "GrowForTime", "FadeForTime", "Affector"};
    // Ten for the box emitter with its entry, three for the fade, five for the size affector and
    // one for the editor: 19.
    ASSERT_EQ(set->getAttributeCount(), at + 19);
    for (int i = 0; i < 19; ++i)
        EXPECT_STREQ(set->getAttributeName(at + i), tail[i]);
    // Read by index, because a name cannot tell the three "Affector" entries apart.
    EXPECT_STREQ(set->getEnum(at + 10), "FadeOut");
    EXPECT_STREQ(set->getEnum(at + 18), "None") << "the editor's empty entry";

    // Reads into the fixture's node, which held a scripted emitter and no affectors. The "None"
    // entry creates nothing, so two affectors result.
    Node->deserializeAttributes(set);
    EXPECT_EQ(Node->getParticleSize().Width, 3.0f);
    ASSERT_NE(Node->getEmitter(), nullptr);
    EXPECT_EQ(static_cast<CParticleBoxEmitter*>(Node->getEmitter())->getBox().MaxEdge, V(3, 4, 5));
    EXPECT_EQ(Node->getEmitter()->getMaxParticlesPerSecond(), 9u);
    ASSERT_EQ(Node->getAffectors().size(), 2u);
    auto* readFade = static_cast<CParticleFadeOutAffector*>(Node->getAffectors()[0]);
    EXPECT_EQ(readFade->getTargetColor(), video::SColor(0x80FF0000));
    EXPECT_EQ(readFade->getFadeOutTime(), 600.0f);
    auto* readSize = static_cast<CParticleSizeAffector*>(Node->getAffectors()[1]);
    EXPECT_EQ(readSize->getFadeForTime(), 60.0f);
    set->drop();
    node->drop();
}

TEST_F(ParticleSystemNodeTest, ASceneFileWithAParticleNodeLoadsAndSavesBackEqual)
{
    // The "Size" entry gives just its target size, so the other values have to come from the
    // affector's creation. The "Variation" near the end stands behind "Spin" and belongs to that
    // entry.
    const std::string text =
        "<?xml version=\"1.0\"?>\n<korin_scene><node type=\"particleSystem\"><attributes>"
        "<string name=\"Name\" value=\"plume\"/><vector3d name=\"Position\" value=\"1, 2, 3\"/>"
        "<bool name=\"GlobalParticles\" value=\"false\"/><float name=\"ParticleWidth\" value=\"2\"/>"
        "<float name=\"ParticleHeight\" value=\"3\"/><enum name=\"Emitter\" value=\"Box\"/>"
        "<vector3d name=\"Box\" value=\"4, 1, 2\"/><vector3d name=\"Direction\" value=\"0, 0.5, 0\"/>"
        "<int name=\"MinParticlesPerSecond\" value=\"20\"/><int name=\"MaxParticlesPerSecond\" value=\"40\"/>"
        "<color name=\"MinStartColor\" value=\"ff000000\"/><color name=\"MaxStartColor\" value=\"ffffffff\"/>"
        "<int name=\"MinLifeTime\" value=\"500\"/><int name=\"MaxLifeTime\" value=\"900\"/>"
        "<int name=\"MaxAngleDegrees\" value=\"10\"/>"
        "<enum name=\"Affector\" value=\"FadeOut\"/><color name=\"TargetColor\" value=\"00000000\"/>"
        "<float name=\"FadeOutTime\" value=\"250\"/>"
        "<enum name=\"Affector\" value=\"Gravity\"/><vector3d name=\"Gravity\" value=\"0, -1, 0\"/>"
        "<float name=\"TimeForceLost\" value=\"400\"/>"
        "<enum name=\"Affector\" value=\"Size\"/><float name=\"TargetSize\" value=\"5\"/>"
        "<enum name=\"Affector\" value=\"Spin\"/><float name=\"SpinTime\" value=\"800\"/>"
        "<float name=\"Variation\" value=\"10\"/>"
        "</attributes></node></korin_scene>\n";
    boost::intrusive_ptr<io::IFileSystem> fileSystem(io::createFileSystem());
    // Returns a manager whose creation reference passes to the caller. The file reads straight
    // from the string's bytes, so the string has to outlive the load.
    auto load = [&](const std::string& bytes) {
        CSceneManager* m = new CSceneManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<char*>(bytes.data()), long(bytes.size()), "scene.xml", false);
        // An ASSERT cannot stand here: it returns without a value, and this lambda has to return
        // the manager.
        EXPECT_TRUE(m->loadScene(file));
        file->drop();
        return m;
    };
    auto save = [](CSceneManager* m) {
        io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
        EXPECT_TRUE(m->saveScene(file));
        // Copies by size, without relying on a terminator, and before the drop that may free the
        // buffer.
        std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
        file->drop();
        return bytes;
    };
    CSceneManager* first = load(text);
    auto* node = static_cast<CParticleSystemSceneNode*>(first->getSceneNodeFromName("plume"));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getType(), ESNT_PARTICLE_SYSTEM);
    EXPECT_FALSE(node->getParticlesAreGlobal());
    ASSERT_NE(node->getEmitter(), nullptr);
    // The "Box" value (4, 1, 2) holds half extents, so the lower corner is its negative.
    EXPECT_EQ(static_cast<CParticleBoxEmitter*>(node->getEmitter())->getBox().MinEdge, V(-4, -1, -2));
    ASSERT_EQ(node->getAffectors().size(), 4u);
    const E_PARTICLE_AFFECTOR_TYPE order[] = {EPAT_FADE_OUT, EPAT_GRAVITY, EPAT_SIZE, EPAT_SPIN};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(node->getAffectors()[i]->getType(), order[i]);
    EXPECT_EQ(static_cast<CParticleSizeAffector*>(node->getAffectors()[2])->getGrowForTime(), 1000.0f)
        << "what the file leaves out keeps the creation default";

    // A second node without emitter: its empty "Emitter" entry goes through the file too.
    auto* bare = static_cast<CParticleSystemSceneNode*>(first->addSceneNode("particleSystem"));
    bare->setName("bare");
    // An affector on a node without emitter: it has to be found on reading although no emitter
    // attributes stand before it.
    IParticleAffector* spin = bare->createSpinAffector(900, 0);
    bare->addAffector(spin);
    spin->drop();

    const std::string saved = save(first);
    CSceneManager* second = load(saved);
    // Compares the two saves and not the hand-written text, which leaves out values that saving
    // fills in. Equal saves show that a full round of writing and reading changes nothing that is
    // written.
    EXPECT_EQ(save(second), saved);
    auto* again = static_cast<CParticleSystemSceneNode*>(second->getSceneNodeFromName("plume"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getAffectors().size(), 4u);
    EXPECT_EQ(again->getEmitter()->getMaxParticlesPerSecond(), 40u);
    auto* bareAgain = static_cast<CParticleSystemSceneNode*>(second->getSceneNodeFromName("bare"));
    ASSERT_NE(bareAgain, nullptr);
    EXPECT_EQ(bareAgain->getEmitter(), nullptr);
    ASSERT_EQ(bareAgain->getAffectors().size(), 1u);
    EXPECT_EQ(bareAgain->getAffectors()[0]->getType(), EPAT_SPIN);
    // Each manager still has its creation reference from load; dropping it ends the loaded nodes
    // too.
    second->drop();
    first->drop();
}

TEST_F(ParticleSystemNodeTest, AClonedNodeHasItsOwnEmitterAndSharesTheAffectors)
{
    CParticleSystemSceneNode* node = new CParticleSystemSceneNode(true, 7, V(1, 0, 0), V(0, 1, 0), V(2, 2, 2));
    IParticleSphereEmitter* sphere =
        node->createSphereEmitter(V(1, 2, 3), 4, V(0, 1, 0), 5, 6, OpaqueBlack, OpaqueWhite, 700, 800, 9);
    node->setEmitter(sphere);
    sphere->drop();
    IParticleAffector* gravity = node->createGravityAffector(V(0, -1, 0), 100);
    node->addAffector(gravity);
    gravity->drop();
    // This and the transparency differ from a fresh node's values, so the checks on the copy can
    // tell a copied setting from one left at its start value.
    node->setBillboardType(static_cast<E_PARTICLE_BILLBOARD_TYPE>(3));
    node->setTransparency(0.5f);
    node->setParticleSize(core::dimension2d<float>(7, 8));
    // The first step just starts the clock, so there is a last emit time to copy while no
    // particles exist yet.
    node->doParticleSystem(1234);

    auto* copy = static_cast<CParticleSystemSceneNode*>(node->clone());
    ASSERT_NE(copy, nullptr);
    // The single reference belongs to the caller, who has to drop the copy.
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_EQ(copy->getRotation().Y, node->getRotation().Y);
    EXPECT_EQ(copy->getParticleSize().Height, 8.0f);
    EXPECT_EQ(copy->getLastEmitTime(), 1234u);
    EXPECT_EQ(copy->getBillboardType(), EPBT_DEFAULT) << "not copied";
    EXPECT_EQ(copy->getTransparency(), 1.0f);
    ASSERT_EQ(copy->getAffectors().size(), 1u);
    EXPECT_EQ(copy->getAffectors()[0], gravity);
    // One reference from each node, as the creation reference was dropped above. A change to this
    // affector would thus show in both nodes.
    EXPECT_EQ(gravity->getReferenceCount(), 2);
    // The dynamic_cast checks the class as well: the clone must have a sphere emitter, not some
    // other kind.
    auto* copied = dynamic_cast<CParticleSphereEmitter*>(copy->getEmitter());
    ASSERT_NE(copied, nullptr);
    // An emitter gathers elapsed time between its calls, so two nodes sharing one would disturb
    // each other's emission.
    EXPECT_NE(copy->getEmitter(), node->getEmitter());
    EXPECT_EQ(copied->getCenter(), V(1, 2, 3));
    EXPECT_EQ(copied->getRadius(), 4.0f);
    EXPECT_EQ(copied->getMinParticlesPerSecond(), 5u);
    EXPECT_EQ(copied->getMaxParticlesPerSecond(), 6u);
    EXPECT_EQ(copied->getMaxLifeTime(), 800u);
    EXPECT_EQ(copied->getMaxAngleDegrees(), 9);
    copy->drop();
    node->drop();
}

TEST_F(ParticleSystemNodeTest, AClonedAnimatedMeshEmitterWorksOnACopyTheCloneReleases)
{
    // Has no parent, so the test holds the creation reference and gives it back at the end.
    CAnimatedMeshSceneNode* meshNode = new CAnimatedMeshSceneNode(nullptr, -1);
    IParticleAnimatedMeshSceneNodeEmitter* emitter = Node->createAnimatedMeshSceneNodeEmitter(
        meshNode, true, V(0, 1, 0), 2, 0, true, 1, 2, OpaqueBlack, OpaqueWhite, 3, 4, 5);
    Node->setEmitter(emitter);
    emitter->drop();
    auto* copy = static_cast<CParticleSystemSceneNode*>(Node->clone());
    auto* copied = dynamic_cast<CParticleAnimatedMeshSceneNodeEmitter*>(copy->getEmitter());
    ASSERT_NE(copied, nullptr);
    IAnimatedMeshSceneNode* copiedNode = copied->getAnimatedMeshSceneNode();
    ASSERT_NE(copiedNode, nullptr);
    EXPECT_NE(copiedNode, meshNode);
    EXPECT_EQ(copiedNode->getReferenceCount(), 1) << "held by the cloned particle node alone";
    EXPECT_EQ(copied->getMaxAngleDegrees(), 5);
    copy->drop(); // releases the copied mesh node too (the sanitizer sees no leak)
    // The original emitter, which works on the mesh node, is let go before the test drops that
    // node.
    Node->setEmitter(nullptr);
    meshNode->drop();
}

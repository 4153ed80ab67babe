// The game's scene manager's frame draw on a recording driver (depth slices, the near and far
// layers with their camera settings, draw masks, lights, the draw-id filter, appended
// particle draws, glow), its timed cameras, and the projection and debug shapes.

#include <cstring>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "engine/core/os.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CVertexStreams.h"
#include "game/app/Application.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/world/ManualBatch.h"
#include "game/world/World.h"
#include "tests/game/world/RoomFixture.h"
#include "tests/support/RecordingDriver.h"

using namespace tarn::test;
using korin::core::vector2d;
using korin::core::vector3d;
using korin::scene::E_SCENE_NODE_RENDER_PASS;
using korin::scene::ICameraSceneNode;

namespace {

// Set to the fixture's Log for the length of one SceneFrame test and null otherwise, so the driver
// and the nodes can report to it without knowing the fixture.
std::vector<std::string>* g_log = nullptr;

// Drops the line when no log is attached, so a draw outside a SceneFrame test writes nowhere.
void logLine(const std::string& line)
{
    if (g_log)
        g_log->push_back(line);
}

// A recording driver that also logs the depth slices.
class SliceDriver : public RecordingDriver
{
public:
    // Eight lights leave room for the tests that don't care about the limit; the light test lowers
    // it through setLightLimit.
    explicit SliceDriver(korin::IDevice* device) : RecordingDriver(device) { MaxDynamicLights = 8; }
    // Logs the slice and does not pass it on. The stream's default format gives six significant
    // digits, so 0.1f reads as "0.1" and the expected lists can be plain strings.
    void setDepthRange(float zNear, float zFar) override
    {
        std::ostringstream out;
        out << "depth " << zNear << " " << zFar;
        logLine(out.str());
    }
    // The null driver draws no 2D line: logged instead.
    void draw2DLine(const korin::core::position2d<std::int32_t>& start, const korin::core::position2d<std::int32_t>& end,
                    korin::video::SColor) override
    {
        std::ostringstream out;
        out << "line2d " << start.X << "," << start.Y << " " << end.X << "," << end.Y;
        logLine(out.str());
    }
    void setLightLimit(std::uint16_t limit) { MaxDynamicLights = limit; }
    // Reports a drawing driver, whose frames flush the debug queues.
    korin::video::E_DRIVER_TYPE getDriverType() const override
    {
        // With Drawing left false the type is the recording driver's own, under which the debug
        // queues are capped. The debug shape test turns it on to get the uncapped behaviour.
        return Drawing ? korin::video::EDT_OPENGL_ES2 : RecordingDriver::getDriverType();
    }
    bool Drawing = false;
};

korin::video::IVideoDriver* makeSliceDriver(korin::IDevice* device) { return new SliceDriver(device); }

// A node that registers one entry in a pass (in a special layer when given) and logs its
// draws with the active camera's near, far and field of view.
class PassNode : public korin::scene::ISceneNode
{
public:
    // A layer below zero means no special layer, so the node goes wherever its pass alone sends
    // it.
    PassNode(const std::string& name, E_SCENE_NODE_RENDER_PASS pass, int layer = -1) : Pass(pass), Layer(layer)
    {
        setName(name.c_str());
        // With culling off, whether a node draws depends on its list, the masks and the filter,
        // not on where the camera looks.
        setAutomaticCulling(korin::scene::EAC_OFF);
    }
    bool onRegisterSceneNode() override
    {
        // The cast needs the node to live in a CustomSceneManager, since the special layer calls
        // belong to that class.
        auto* scene = static_cast<CustomSceneManager*>(getSceneManager());
        // The current special layer is state of the scene manager, not of the entry. It is set
        // just before the registration and put back to -1 after it; left set, it would pull the
        // nodes registered next into the same layer.
        if (Layer >= 0)
            scene->SetCurrentSpecialLayer(Layer);
        scene->registerNodeForRendering(this, Material, nullptr, Pass, nullptr, EntryLayer);
        scene->SetCurrentSpecialLayer(-1);
        return true;
    }
    // Reads the active camera and the driver options at the moment of the draw. That shows the
    // settings in force inside a layer, which can't be seen after the frame because they are put
    // back by then.
    void render(void*) override
    {
        std::ostringstream out;
        out << getName();
        if (LogCamera)
            if (const ICameraSceneNode* camera = getSceneManager()->getActiveCamera())
                out << " " << camera->getNearValue() << " " << camera->getFarValue() << " " << camera->getFOV();
        // Bit 0x100 of the driver options is the one the particle run test follows from entry to
        // entry.
        if (LogOption)
            out << ((getSceneManager()->getVideoDriver()->getOptions() & 0x100) ? " on" : " off");
        logLine(out.str());
    }
    const korin::core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    korin::scene::E_SCENE_NODE_TYPE getType() const override { return Type; }

    E_SCENE_NODE_RENDER_PASS Pass;
    int Layer;
    std::int32_t EntryLayer = 0;
    boost::intrusive_ptr<korin::video::CMaterial> Material;
    // A test can set this to make a plain node pass for a particle system.
    korin::scene::E_SCENE_NODE_TYPE Type = korin::scene::ESNT_UNKNOWN;
    bool LogCamera = true;
    bool LogOption = false;
    korin::core::aabbox3d<float> Box{-1, -1, -1, 1, 1, 1};
};

} // namespace

// Runs frames of the real scene manager on a SliceDriver and reads back what was drawn, in order,
// from Log. The order in SetUp matters: the rooms are started first because they create the scene
// and the driver, and only then can the viewport and camera be set.
class SceneFrame : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        startRooms(makeSliceDriver);
        // The cast holds because startRooms was given makeSliceDriver as its driver factory.
        Driver = static_cast<SliceDriver*>(Scene->getVideoDriver());
        Driver->onResize(korin::core::dimension2d<std::int32_t>(1024, 600));
        // The scratch buffers the lines are drawn from.
        if (Driver->getProcessBufferPoolSize() == 0)
            Driver->initImplementationDependentData();
        g_log = &Log;
        App->SetResolution(1024, 600);
        // The application's resolution and the viewport are set apart but to the same 1024 by 600,
        // since the two GetScreenPosition overloads take their size from different places.
        Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, 1024, 600));
        rigCamera(vector3d<float>(0, 0, 0), vector3d<float>(0, 0, 100));
        // Near 7, far 6500 and field of view 1 differ from the values of the near layer (1, 1000,
        // 0.7) and from the far layer's planes (50, 50000), so a log line tells which settings
        // were in force.
        Eye->setNearValue(7);
        Eye->setFarValue(6500);
        Eye->setFOV(1.0f);
        // The draw mask is a static of Application and outlives the fixture. TearDown puts it back
        // so that a test's mask does not reach the next test.
        SavedMask = Application::s_drawMask;
    }

    void TearDown() override
    {
        Application::s_drawMask = SavedMask;
        // -1 turns the draw filter off again for the tests that follow.
        Application::s_drawId = -1;
        // Log is a member and dies with the fixture, so the global pointer has to be cleared here.
        g_log = nullptr;
        RoomFixture::TearDown();
    }

    // Gives up the creation reference once the root holds the node. The returned pointer is
    // borrowed and is good as long as the node stays in the scene.
    PassNode* add(const std::string& name, E_SCENE_NODE_RENDER_PASS pass, int layer = -1)
    {
        auto* node = new PassNode(name, pass, layer);
        Scene->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    // The layers' and lists' nodes, one each.
    void addEveryList()
    {
        // The near layer is reached through the overlay flag of the node, the far layer through
        // the special layer set while registering. Both roads are covered here.
        SceneObject::EnableDrawOverlay(add("nearSolid", korin::scene::ESNRP_SOLID), true);
        add("solid", korin::scene::ESNRP_SOLID);
        add("farSolid", korin::scene::ESNRP_SOLID, CustomSceneManager::k_layerFar);
        add("sky", korin::scene::ESNRP_SKY_BOX);
        add("farTrans", korin::scene::ESNRP_TRANSPARENT, CustomSceneManager::k_layerFar);
        add("trans", korin::scene::ESNRP_TRANSPARENT);
        SceneObject::EnableDrawOverlay(add("nearTrans", korin::scene::ESNRP_TRANSPARENT), true);
    }

    // Draws one frame and returns a copy of its log, so a later frame does not change a result
    // already taken.
    std::vector<std::string> frame()
    {
        Log.clear();
        // Ordinals are counted up during the frame. Starting from 0 makes s_drawId mean the same
        // position in each frame a test draws.
        Application::s_drawIdCount = 0;
        Scene->drawAll();
        return Log;
    }

    std::vector<std::string> Log;
    SliceDriver* Driver = nullptr;
    int SavedMask = 0;
};

TEST_F(SceneFrame, TheListsAreDrawnInDepthSlicesWithTheLayersOwnCameraSettings)
{
    addEveryList();
    // Solids go from the nearest slice to the farthest, then the sky, then the transparent lists
    // from far to near so that they blend over what lies behind them. The last slice, 0.99 to 1,
    // is set with nothing drawn after it. The near layer swaps in 1, 1000 and 0.7; the far layer
    // changes the two planes and keeps the field of view of 1.
    const std::vector<std::string> expected = {
        "depth 0 0.1",      "nearSolid 1 1000 0.7", "depth 0.1 0.8",  "solid 7 6500 1",
        "depth 0.8 0.97",   "farSolid 50 50000 1",  "depth 0.97 0.99", "sky 7 6500 1",
        "depth 0.8 0.97",   "farTrans 50 50000 1",  "depth 0.1 0.8",  "trans 7 6500 1",
        "depth 0 0.1",      "nearTrans 1 1000 0.7", "depth 0.99 1"};
    EXPECT_EQ(frame(), expected);
    // The camera must come out of the frame with its own values, although the layers drew with
    // others.
    EXPECT_FLOAT_EQ(Eye->getNearValue(), 7.0f);
    EXPECT_FLOAT_EQ(Eye->getFarValue(), 6500.0f);
    EXPECT_FLOAT_EQ(Eye->getFOV(), 1.0f);
    // Every list is empty again.
    for (int layer : {0, 1})
    {
        EXPECT_FALSE(Scene->hasSpecialLayerSolid(layer));
        EXPECT_FALSE(Scene->hasSpecialLayerTrans(layer));
    }
}

TEST_F(SceneFrame, DrawMasksSplitTheNearLayerFromTheRest)
{
    // The nodes are added once and register themselves again in each frame, so the same seven
    // serve all three masks.
    addEveryList();
    struct Case
    {
        // The bits 0x30 stand for the near layer's two lists. Taking them out of 0x3337 leaves
        // 0x3307, which draws the other five nodes, and 0 draws none of the seven.
        int mask;
        std::vector<std::string> drawn;
    } cases[] = {
        {0x30, {"nearSolid", "nearTrans"}},
        {0x3337 & ~0x30, {"solid", "farSolid", "sky", "farTrans", "trans"}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        Application::s_drawMask = c.mask;
        std::vector<std::string> drawn;
        // Depth lines are skipped, and the rest are cut at the first space because these nodes log
        // the camera values after their name.
        for (const std::string& line : frame())
            if (line.compare(0, 5, "depth") != 0)
                drawn.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(drawn, c.drawn) << std::hex << c.mask;
        // Skipped lists are emptied all the same.
        EXPECT_FALSE(Scene->hasSpecialLayerSolid(1));
        // A list that kept its entries under one mask would show them in the next case's frame.
        EXPECT_FALSE(Scene->hasSpecialLayerTrans(0));
    }
}

TEST_F(SceneFrame, AnOverlayNodeOfABlendingMaterialGoesToTheNearTransparentList)
{
    korin::video::CMaterialRendererManager* renderers = Driver->getMaterialRendererManager();
    // The node lives on the stack and is never added to the scene; it is registered by hand. The
    // lists it enters must therefore be emptied before the test ends.
    PassNode node("overlay", korin::scene::ESNRP_AUTOMATIC);
    node.Material = renderers->createMaterialInstance(korin::video::EMT_UNLIT_NON_TEXTURED_BLEND);
    ASSERT_TRUE(node.Material);
    ASSERT_TRUE(korin::scene::isMaterialTransparent(node.Material.get()));
    SceneObject::EnableDrawOverlay(&node, true);
    // With no special layer set, the overlay flag alone can be what sends the entry to layer 1.
    ASSERT_EQ(Scene->GetCurrentSpecialLayer(), -1);
    // The automatic pass leaves the choice between solid and transparent to the material, and a
    // blending one gives transparent.
    EXPECT_TRUE(Scene->registerNodeForRendering(&node, node.Material, nullptr, korin::scene::ESNRP_AUTOMATIC, nullptr, 0));
    EXPECT_EQ(Scene->GetSpecialLayerTransCount(1), 1u);
    EXPECT_EQ(Scene->GetSpecialLayerSolidCount(1), 0u);
    // A null material counts as solid; the camera pass goes to the engine's lists.
    EXPECT_TRUE(Scene->registerNodeForRendering(&node, nullptr, nullptr, korin::scene::ESNRP_AUTOMATIC, nullptr, 0));
    EXPECT_EQ(Scene->GetSpecialLayerSolidCount(1), 1u);
    // Takes the entries of the stack node out before it is destroyed, as no frame runs here that
    // would empty the lists.
    Scene->clearSpecialLayerSolid(1);
    Scene->clearSpecialLayerTrans(1);
}

TEST_F(SceneFrame, TheFirstRegisteredLightsAreKeptThenSorted)
{
    // With room for two, "far" (900) and "near" (100) fill the list in the order they register,
    // and "nearest" (50) is left out although it is the closest. The two kept are then sorted by
    // distance from the camera at the origin, which gives near, far.
    Driver->setLightLimit(2);
    const float distances[3] = {900, 100, 50};
    const char* names[3] = {"far", "near", "nearest"};
    for (int i = 0; i < 3; ++i)
    {
        PassNode* light = add(names[i], korin::scene::ESNRP_LIGHT);
        light->LogCamera = false;
        light->setPosition(vector3d<float>(0, 0, distances[i]));
    }
    // Mask 0 silences the lists of the other passes but not the lights, so what is logged is the
    // light list alone.
    Application::s_drawMask = 0;
    std::vector<std::string> drawn;
    for (const std::string& line : frame())
        if (line.compare(0, 5, "depth") != 0)
            drawn.push_back(line);
    EXPECT_EQ(drawn, (std::vector<std::string>{"near", "far"}));
}

TEST_F(SceneFrame, ADrawIdLetsExactlyOneNodeDraw)
{
    // Without the camera values a log line is just the node's name, which can be compared with
    // s_drawIdNode below.
    for (int i = 0; i < 6; ++i)
        add("node" + std::to_string(i), korin::scene::ESNRP_SOLID)->LogCamera = false;
    Application::s_drawId = 3;
    std::vector<std::string> drawn;
    for (const std::string& line : frame())
        if (line.compare(0, 5, "depth") != 0)
            drawn.push_back(line);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_NE(Application::s_drawIdNode, nullptr);
    // Which of the six gets ordinal 3 depends on how the solid list is ordered, so the name is
    // checked against the node the filter reports instead of "node3".
    EXPECT_EQ(drawn[0], Application::s_drawIdNode->getName());
    // The camera passes without an ordinal: the six nodes took 0 to 5.
    EXPECT_EQ(Application::s_drawIdCount, 6);
}

// The entries mix particle systems, plain nodes and nodes of rendering layer 1111. The expected
// log has the option bit on for the particle systems and for layer 1111, and off for the two plain
// nodes of layer 0, so the bit has to be switched in the middle of the list and again at its end.
TEST_F(SceneFrame, RunsOfParticleSystemsAreAppendedIntoOneBatch)
{
    struct Entry
    {
        const char* name;
        bool particles;
        std::int32_t renderingLayer;
        // The z values fall from 500 to 50. Transparent entries are drawn from back to front, so
        // for a camera at the origin the draw order is the table order.
        float z;
    } entries[] = {{"p1", true, 0, 500}, {"p2", true, 0, 400}, {"plain", false, 0, 300}, {"layer", false, 1111, 200},
                   {"p3", true, 0, 100}, {"alone", false, 1111, 60}, {"last", false, 0, 50}};
    for (const Entry& e : entries)
    {
        PassNode* node = add(e.name, korin::scene::ESNRP_TRANSPARENT);
        node->LogCamera = false;
        node->LogOption = true;
        if (e.particles)
            node->Type = korin::scene::ESNT_COLLADA_PARTICLE_SYSTEM;
        node->setRenderingLayer(e.renderingLayer);
        node->setPosition(vector3d<float>(0, 0, e.z));
    }
    // Bit 0x4 is enough to have the main transparent list drawn.
    Application::s_drawMask = 0x4;
    std::vector<std::string> drawn;
    for (const std::string& line : frame())
        if (line.compare(0, 5, "depth") != 0)
            drawn.push_back(line);
    EXPECT_EQ(drawn, (std::vector<std::string>{"p1 on", "p2 on", "plain off", "layer on", "p3 on", "alone on",
                                               "last off"}));
    EXPECT_EQ(Driver->getOptions() & 0x100, 0u) << "back to its value at the start";
}

TEST_F(SceneFrame, AGlowingMeshIsDrawnAgainWithTheGlowMaterial)
{
    ASSERT_NE(loadLevel(bdae::corridorLayout()), nullptr);
    korin::scene::ISceneNode* mesh = Scene->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH, node("room_hall"));
    ASSERT_NE(mesh, nullptr);
    // The extra reference keeps the mesh alive while it changes parent; it is given back once the
    // root holds the node.
    mesh->grab();
    Scene->getRootSceneNode()->addChild(mesh);
    mesh->drop();
    // With the rest of the level gone, the draws counted below are those of this one mesh. It must
    // have been moved to the root first, or it would go with the level.
    Level->remove();
    // The fixture must not keep pointing at the level just removed.
    Level = nullptr;
    rigCamera(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1500));
    // The parent has changed, so the absolute position is worked out anew before the frame.
    mesh->updateAbsolutePosition(false);

    Driver->clear();
    frame();
    const std::size_t plain = Driver->Draws.size();
    ASSERT_EQ(plain, 2u) << "the floor and the walls";
    // The flag is added to those already set, so the mesh behaves as before apart from the glow.
    SceneObject::SetGameFlags(mesh, SceneObject::GetGameFlags(mesh) | SceneObject::k_glow);
    Driver->clear();
    frame();
    ASSERT_EQ(Driver->Draws.size(), 4u) << "each buffer's entry twice";
    // The second draw of buffer 0's entry takes the glow material; buffer 1 keeps its own.
    std::map<korin::video::CMaterial*, int> materials;
    // The four draws spread over three materials with counts 1, 1 and 2: two materials are used
    // once and one twice.
    for (const RecordedDraw& draw : Driver->Draws)
        ++materials[draw.Material];
    ASSERT_EQ(materials.size(), 3u);
    int once = 0;
    for (const auto& m : materials)
        once += m.second == 1 ? 1 : 0;
    EXPECT_EQ(once, 2) << "the floor once plain, once glowing; the walls twice";
    EXPECT_TRUE(SceneObject::HasGlowMaterial());
}

// ---- Cameras --------------------------------------------------------------------------------

class SceneCameras : public RoomFixture
{
protected:
    // A looks along z from the origin and B does the same from 100 along x. A blend between them
    // changes x alone, so its expected position can be worked out by hand.
    void SetUp() override
    {
        RoomFixture::SetUp();
        startRooms();
        A = camera("A", vector3d<float>(0, 0, 0), vector3d<float>(0, 0, 10));
        B = camera("B", vector3d<float>(100, 0, 0), vector3d<float>(100, 0, 10));
        Scene->setActiveCamera(A);
    }

    // Returns a borrowed pointer, as the scene root holds the camera. The absolute position is
    // computed here because no frame has run that would do it.
    ICameraSceneNode* camera(const char* name, const vector3d<float>& at, const vector3d<float>& target)
    {
        auto* node = new CustomCameraSceneNode();
        node->setName(name);
        node->setPosition(at);
        node->setTarget(target);
        Scene->getRootSceneNode()->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }

    ICameraSceneNode* A = nullptr;
    ICameraSceneNode* B = nullptr;
};

TEST_F(SceneCameras, AMoveRunsThroughTheInterpolationCameraAndEndsOnTheTarget)
{
    // During the move a camera of the scene manager's own is active, while getFinalActiveCamera
    // already names B. Code that wants the camera being moved to must ask for the final one.
    Scene->setActiveCameraWithInterpolation(B, 500);
    ICameraSceneNode* moving = Scene->GetInterpolationCamera();
    ASSERT_NE(moving, nullptr);
    EXPECT_STREQ(moving->getName(), "interpolated_cam");
    EXPECT_EQ(Scene->getActiveCamera(), moving);
    EXPECT_EQ(Scene->getFinalActiveCamera(), B);
    EXPECT_FALSE(Scene->IsInterpolationComplete());
    // 250 of 500 is half the way, so both the position and the target stand at x = 50.
    Scene->update(250, false);
    EXPECT_EQ(moving->getAbsolutePosition(), vector3d<float>(50, 0, 0));
    EXPECT_EQ(moving->getTarget(), vector3d<float>(50, 0, 10));
    // The second half uses up the time, and B itself becomes active in place of the moving camera.
    Scene->update(250, false);
    EXPECT_EQ(Scene->getActiveCamera(), B);
    EXPECT_TRUE(Scene->IsInterpolationComplete());
    EXPECT_EQ(Scene->getFinalActiveCamera(), B);

    // A move of no time ends at the next update.
    Scene->setActiveCameraWithInterpolation(A, 0);
    Scene->update(0, false);
    EXPECT_EQ(Scene->getActiveCamera(), A);
}

TEST_F(SceneCameras, AFieldOfViewBlendAndAMoveStartedDuringIt)
{
    A->setFOV(0.8f);
    Scene->setActiveCameraWithFOVInterpolation(A, 1000, 1.2f);
    EXPECT_FALSE(Scene->IsInterpolationFOVComplete());
    // Half of the 1000 has passed, so the field of view is midway between 0.8 and 1.2.
    Scene->update(500, false);
    EXPECT_NEAR(A->getFOV(), 1.0f, 1e-5f);
    // The move first snaps the running blend to its target.
    Scene->setActiveCameraWithInterpolation(B, 500);
    // Without the snap, A would be left with the value in between, 1.0, since the move takes over
    // from here.
    EXPECT_FLOAT_EQ(A->getFOV(), 1.2f);
    // A blend of no time ends at the next update.
    Scene->setActiveCameraWithFOVInterpolation(B, -5, 0.5f);
    // A negative duration is handled like zero: one update ends the blend, even when no time has
    // passed.
    Scene->update(0, false);
    EXPECT_TRUE(Scene->IsInterpolationFOVComplete());
    EXPECT_FLOAT_EQ(B->getFOV(), 0.5f);
}

TEST_F(SceneCameras, ASmoothFollowMovesAFractionOfTheWayEachUpdateAndNeverArrives)
{
    // Smoothness 0.8 keeps 80 percent of the remaining gap at each update. From x = 0 towards 100
    // the follower stands at 20, 36, 48.8 and so on, and is near 89.3 after the tenth.
    Scene->setActiveCameraWithSmoothness(B, 0.8f);
    ICameraSceneNode* follower = Scene->GetInterpolationCamera();
    EXPECT_EQ(Scene->getActiveCamera(), follower);
    float expected = 0;
    for (int i = 0; i < 10; ++i)
    {
        Scene->update(16, false);
        expected += (100 - expected) * 0.2f;
        EXPECT_NEAR(follower->getAbsolutePosition().X, expected, 1e-3f) << "update " << i;
    }
    // There is always some gap left, so unlike a timed move this one does not hand over to B, and
    // it does not report itself complete.
    EXPECT_EQ(Scene->getActiveCamera(), follower);
    EXPECT_FALSE(Scene->IsInterpolationComplete());
    // Smoothness 0 makes the target active at the next update.
    Scene->setActiveCameraWithSmoothness(A, 0.0f);
    Scene->update(16, false);
    EXPECT_EQ(Scene->getActiveCamera(), A);
}

TEST_F(SceneCameras, TheSceneTimeAddsOrComesFromTheEngineTimer)
{
    Scene->update(40, false);
    // The animation time is a float and keeps the half, 40 + 2.5 = 42.5, while the last time is a
    // whole number and reads 42.
    Scene->update(2.5f, false);
    EXPECT_FLOAT_EQ(Scene->GetAnimationTime(), 42.5f);
    EXPECT_EQ(Scene->GetLastTime(), 42u);
    const std::uint32_t before = korin::os::Timer::getTime();
    // UpdateFromTimer is a special argument, not a step: the time is replaced by the engine
    // timer's. The timer may move on during the call, so the result is checked between a reading
    // before and one after it.
    Scene->update(korin::scene::CSceneManager::UpdateFromTimer, false);
    EXPECT_GE(Scene->GetAnimationTime(), static_cast<float>(before));
    EXPECT_LE(Scene->GetAnimationTime(), static_cast<float>(korin::os::Timer::getTime()));
}

// ---- Projection and debug shapes ------------------------------------------------------------

TEST_F(SceneFrame, PointsProjectToScreenAndViewportPixels)
{
    // Registering the camera brings its matrices up to date. The projection tests need this
    // because they ask for positions without drawing a frame.
    Eye->onRegisterSceneNode();
    // A point on the camera's axis falls on the middle of the 1024 by 600 screen.
    EXPECT_EQ(Scene->GetScreenPosition(vector3d<float>(0, 0, 500)), vector2d<float>(512, 300));
    // The two overloads report a point behind the camera differently: this one returns (-1, -1),
    // the one with an output argument returns false.
    EXPECT_EQ(Scene->GetScreenPosition(vector3d<float>(0, 0, -500)), vector2d<float>(-1, -1));
    vector2d<float> out(7, 7);
    EXPECT_FALSE(Scene->GetScreenPosition(vector3d<float>(0, 0, -500), out));
    EXPECT_EQ(out, vector2d<float>(7, 7)) << "left alone behind the camera";

    // In the camera's plane (cw = 0) the point projects as if cw were 1.
    const vector3d<float> side(10, 0, 0);
    float clip[4];
    (Eye->getProjectionMatrix() * Eye->getViewMatrix()).transformVect(clip, side);
    ASSERT_FLOAT_EQ(clip[3], 0.0f);
    // With cw at 0 there is nothing to divide by, so the clip values are used as they are. The
    // vertical part is subtracted because screen y grows downwards.
    EXPECT_EQ(Scene->GetScreenPosition(side), vector2d<float>(512 + 512 * clip[0], 300 - 300 * clip[1]));

    // Viewport pixels: whole halves of the viewport.
    Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, 1023, 599));
    // This overload goes by the viewport, not by the application's resolution. The halves of 1023
    // and 599 are cut to 511 and 299, not 511.5 and 299.5.
    ASSERT_TRUE(Scene->GetScreenPosition(vector3d<float>(0, 0, 500), out));
    EXPECT_EQ(out, vector2d<float>(511, 299));
}

// The four clip components are computed side by side: the same bits as the matrix's own
// transformVect, on both roads to the screen halves (the application's screen, and without an
// application the driver's viewport).
TEST_F(SceneFrame, ProjectionMatchesTheScalarTransformBitForBit)
{
    // An oblique camera at uneven coordinates fills the matrices with values that round, so a
    // different order of operations would show in the last bits.
    Eye->setPosition(vector3d<float>(13.5f, -7.25f, 3.0f));
    Eye->setTarget(vector3d<float>(250.0f, 40.0f, 900.0f));
    Eye->updateAbsolutePosition(false);
    Eye->onRegisterSceneNode();
    // The reference to match. The reciprocal is taken once and multiplied in last, as w * clip[0]
    // * f; grouping it another way can change the last bit and break the comparison.
    const auto scalar = [this](const vector3d<float>& p, float w, float h) {
        float clip[4];
        (Eye->getProjectionMatrix() * Eye->getViewMatrix()).transformVect(clip, p);
        if (clip[3] < 0)
            return vector2d<float>(-1, -1);
        const float f = clip[3] == 0 ? 1.0f : 1.0f / clip[3];
        return vector2d<float>(w + w * clip[0] * f, h - h * clip[1] * f);
    };
    // Compares bytes because == would take 0 and -0 for equal.
    const auto same = [](const vector2d<float>& a, const vector2d<float>& b) {
        return std::memcmp(&a.X, &b.X, sizeof(float)) == 0 && std::memcmp(&a.Y, &b.Y, sizeof(float)) == 0;
    };
    // Kept so that the instance can be put back after the round without an application.
    Application* const app = Application::s_instance;
    // halves: the application's 1024 × 600, then the viewport's 800 × 480 without it.
    const struct
    {
        bool withApplication;
        float w, h;
    } roads[] = {{true, 512, 300}, {false, 400, 240}};
    for (const auto& road : roads)
    {
        Driver->getCurrentRenderTarget()->setViewport(
            korin::core::rect<std::int32_t>(0, 0, road.withApplication ? 1024 : 800, road.withApplication ? 600 : 480));
        Application::s_instance = road.withApplication ? app : nullptr;
        int behind = 0;
        for (int i = 0; i < 400; ++i)
        {
            // x runs from -900 to about 975 and y from -6 to 8.8. The factor 7919 scatters z
            // between -800 and 1499: the first points have -800, 219, 1238 and -43, so points
            // before and behind the camera alternate irregularly.
            const vector3d<float> p(-900.0f + 4.7f * static_cast<float>(i), 0.37f * static_cast<float>(i % 41) - 6.0f,
                                    static_cast<float>((i * 7919) % 2300) - 800.0f);
            const vector2d<float> got = Scene->GetScreenPosition(p);
            EXPECT_TRUE(same(got, scalar(p, road.w, road.h))) << "point " << i << " application " << road.withApplication;
            behind += got == vector2d<float>(-1, -1);
        }
        // Both counts guard the table itself: if all the points were on one side, one of the two
        // branches would go untested.
        EXPECT_GT(behind, 0) << "points behind the camera are in the table";
        EXPECT_LT(behind, 400) << "points in front of the camera are in the table";
    }
    // Must be reached before TearDown. The loop uses EXPECT and no ASSERT, so a failed comparison
    // does not leave the test early with the instance still null.
    Application::s_instance = app;
}

TEST_F(SceneFrame, AKeptProjectionFollowsEveryChangeOfTheCameraMatrices)
{
    // The screen position through the camera's matrices as they are now.
    const auto expected = [this](const vector3d<float>& p) {
        float clip[4];
        (Eye->getProjectionMatrix() * Eye->getViewMatrix()).transformVect(clip, p);
        // The point at z = 500 is in front of each camera used here, so cw needs no check.
        // Multiplying by the reciprocal keeps the result exactly equal to the scene manager's,
        // which EXPECT_EQ needs.
        const float f = 1.0f / clip[3];
        return vector2d<float>(512 + 512 * clip[0] * f, 300 - 300 * clip[1] * f);
    };
    const vector3d<float> p(40, 30, 500);
    Eye->onRegisterSceneNode();
    // The first call gives the scene manager the chance to keep the product of the two matrices.
    // Each later step changes one input and checks that an old product is not used.
    const vector2d<float> first = Scene->GetScreenPosition(p);
    EXPECT_EQ(first, expected(p));

    Eye->setPosition(Eye->getPosition() + vector3d<float>(25, -10, 0));
    Eye->updateAbsolutePosition(false);
    // A moved camera shows in the view matrix once it has been registered again, and both sides of
    // the comparison read that matrix.
    Eye->onRegisterSceneNode();
    EXPECT_NE(Scene->GetScreenPosition(p), first) << "moved";
    EXPECT_EQ(Scene->GetScreenPosition(p), expected(p));

    // No registration follows this change or the next one: a new projection has to count from the
    // very next call.
    Eye->setFOV(0.5f);
    EXPECT_EQ(Scene->GetScreenPosition(p), expected(p)) << "zoomed";
    korin::core::CMatrix4<float> projection = Eye->getProjectionMatrix();
    // Element 0 scales x, so doubling it doubles the point's horizontal distance from the screen
    // centre.
    projection[0] *= 2.0f;
    Eye->setProjectionMatrix(projection, false);
    EXPECT_EQ(Scene->GetScreenPosition(p), expected(p)) << "projection set";
    EXPECT_EQ(*Scene->GetCameraViewProjection(), Eye->getProjectionMatrix() * Eye->getViewMatrix());

    // Another camera, then the first one again.
    auto* other = new korin::scene::CCameraSceneNode(-1, vector3d<float>(0, 100, 0), vector3d<float>(0, 0, 400));
    Scene->getRootSceneNode()->addChild(other);
    other->updateAbsolutePosition(false);
    other->onRegisterSceneNode();
    Scene->setActiveCamera(other);
    float clip[4];
    (other->getProjectionMatrix() * other->getViewMatrix()).transformVect(clip, p);
    EXPECT_EQ(Scene->GetScreenPosition(p), vector2d<float>(512 + 512 * clip[0] * (1.0f / clip[3]),
                                                           300 - 300 * clip[1] * (1.0f / clip[3])));
    // The matrices of Eye have not changed since its last projection, but those of another camera
    // were used in between, so the switch itself has to be noticed.
    Scene->setActiveCamera(Eye);
    EXPECT_EQ(Scene->GetScreenPosition(p), expected(p));
    // The creation reference was kept, so the camera outlives its removal from the scene and is
    // given up by the drop.
    other->remove();
    other->drop();
}

// An off-screen target of its own size; binding it does nothing.
class OffscreenTarget : public korin::video::IRenderTarget
{
public:
    OffscreenTarget(korin::video::IVideoDriver* driver, std::int32_t width, std::int32_t height)
        : IRenderTarget(driver, korin::core::dimension2d<std::int32_t>(width, height))
    {
    }
    bool bind() override { return true; }
    bool unbind() override { return true; }
};

TEST_F(SceneFrame, AKeptViewportFollowsEveryChangeOfTheDriverViewport)
{
    // The viewport pixels through the driver's viewport as it is now.
    const auto expected = [this](const vector3d<float>& p) {
        float clip[4];
        (Eye->getProjectionMatrix() * Eye->getViewMatrix()).transformVect(clip, p);
        const float f = 1.0f / clip[3];
        const korin::core::rect<std::int32_t> viewport = Driver->getCurrentViewport();
        // The halves are taken in whole numbers before the conversion, so an odd size loses its
        // half pixel here.
        const float w = static_cast<float>(viewport.getWidth() / 2), h = static_cast<float>(viewport.getHeight() / 2);
        // The distance from the centre is rounded to whole pixels, with halves going up: 2.5
        // becomes 3 and -2.5 becomes -2. The vertical part is rounded before it is subtracted, and
        // the other way round would give a different pixel for halves.
        return vector2d<float>(w + std::floor(0.5f + w * clip[0] * f), h - std::floor(0.5f + h * clip[1] * f));
    };
    const auto screen = [this](const vector3d<float>& p) {
        // Starts from a value that no projection here yields, so an output left unwritten fails
        // the comparison.
        vector2d<float> out(-7, -7);
        EXPECT_TRUE(Scene->GetScreenPosition(p, out));
        return out;
    };
    const vector3d<float> p(40, 30, 500);
    Eye->onRegisterSceneNode();
    const vector2d<float> whole = screen(p);
    EXPECT_EQ(whole, expected(p));

    Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, 640, 480));
    EXPECT_NE(screen(p), whole) << "viewport set";
    EXPECT_EQ(screen(p), expected(p));

    // Another target on top of the stack, then taken off again.
    const boost::intrusive_ptr<korin::video::IRenderTarget> offscreen(new OffscreenTarget(Driver, 256, 128));
    ASSERT_TRUE(Driver->pushRenderTarget(offscreen));
    EXPECT_EQ(screen(p), expected(p)) << "pushed";
    EXPECT_EQ(Driver->getCurrentViewport().getWidth(), 256);
    // The viewport is changed on the target itself, without a call to the driver, and the
    // projection still has to follow.
    offscreen->setViewport(korin::core::rect<std::int32_t>(0, 0, 100, 50));
    EXPECT_EQ(screen(p), expected(p)) << "the pushed target's viewport set";
    Driver->popRenderTarget();
    EXPECT_EQ(screen(p), expected(p)) << "popped";
    // The screen's target kept the 640 wide viewport it was given while the other one lay on top.
    EXPECT_EQ(Driver->getCurrentViewport().getWidth(), 640);

    // Back to the whole screen: the first answer again.
    Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, 1024, 600));
    EXPECT_EQ(screen(p), whole);
}

TEST_F(SceneFrame, DebugShapesAreQueuedAndFlushedThroughTheBuiltInRenderers)
{
    // Shapes are queued by their dimension. The point, the box and the rect3df go to the 3D queue,
    // the plain rectangle and the line2d to the 2D one, and the flushes below empty the two
    // separately.
    Scene->RenderDebug(vector3d<float>(1, 2, 3), korin::video::SColor(0xFFFF0000));
    EXPECT_EQ(Scene->GetDebugQueue3D().size(), 2u) << "a point is two lines";
    Scene->RenderDebug(korin::core::aabbox3d<float>(0, 0, 0, 1, 1, 1), korin::video::SColor(0xFF00FF00));
    Scene->RenderDebug(CustomSceneManager::rect3df{0, 0, 0, 10, 5, 20}, korin::video::SColor(0xFF0000FF));
    Scene->RenderDebug(korin::core::rect<float>(1, 2, 30, 40), korin::video::SColor(0xFFFFFFFF));
    Scene->RenderDebug(korin::core::line2d<float>(1.5f, 2, 3, 4.9f), korin::video::SColor(0xFFFFFFFF));
    // The point's two lines, the box and the rect3df make four.
    ASSERT_EQ(Scene->GetDebugQueue3D().size(), 4u);
    ASSERT_EQ(Scene->GetDebugQueue2D().size(), 2u);

    korin::video::CMaterialRendererManager* renderers = Driver->getMaterialRendererManager();
    Log.clear();
    Driver->clear();
    Scene->FlushRenderDebug();
    // The shapes are drawn in the slice of the main solids, so the scene can hide them.
    EXPECT_EQ(Log, (std::vector<std::string>{"depth 0.1 0.8"}));
    ASSERT_EQ(Driver->Draws.size(), 4u);
    // Looks up the renderer behind a built-in type. Comparing renderers holds whichever material
    // instance a draw used.
    const auto rendererOf = [&](korin::video::E_MATERIAL_TYPE type) {
        return renderers->getMaterialInstance(renderers->getBuiltInRenderer(type))->getMaterialRenderer().get();
    };
    for (const RecordedDraw& draw : Driver->Draws)
        EXPECT_EQ(draw.Material->getMaterialRenderer().get(), rendererOf(korin::video::EMT_UNLIT_NON_TEXTURED));
    // The rectangle: three sides of its bottom face.
    const RecordedDraw& rectangle = Driver->Draws[3];
    // The pairs are lines: 0 to 2 runs along x = 0, 2 to 6 along z = 20 and 6 to 4 along x = 10.
    // The side at z = 0 is not drawn.
    EXPECT_EQ(rectangle.Indices, (std::vector<std::uint32_t>{0, 2, 2, 6, 6, 4}));
    const std::uint32_t corners[4][2] = {{0, 0}, {2, 0}, {6, 0}, {4, 0}};
    const float expected[4][2] = {{0, 0}, {0, 20}, {10, 20}, {10, 0}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(rectangle.value(korin::video::EVA_POSITION, corners[k][0], 0), expected[k][0]);
        EXPECT_FLOAT_EQ(rectangle.value(korin::video::EVA_POSITION, corners[k][0], 2), expected[k][1]);
        EXPECT_FLOAT_EQ(rectangle.value(korin::video::EVA_POSITION, corners[k][0], 1), 0.0f);
    }
    EXPECT_TRUE(Scene->GetDebugQueue3D().empty());

    Driver->clear();
    Log.clear();
    Scene->FlushRenderDebug2D();
    // The ends (1.5, 2) and (3, 4.9) lose their fractions and are not rounded, so 4.9 becomes 4.
    // The line goes through draw2DLine and lands in the log, while the rectangle is an ordinary
    // draw. No depth slice is set for 2D shapes.
    EXPECT_EQ(Log, (std::vector<std::string>{"line2d 1,2 3,4"})) << "whole pixels";
    ASSERT_EQ(Driver->Draws.size(), 1u);
    for (const RecordedDraw& draw : Driver->Draws)
        EXPECT_EQ(draw.Material->getMaterialRenderer().get(), rendererOf(korin::video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH));
    // Unlike the 3D rectangle this outline is closed by the last pair, 3 to 0.
    EXPECT_EQ(Driver->Draws[0].Indices, (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));
    EXPECT_TRUE(Scene->GetDebugQueue2D().empty());

    // Nothing queued: nothing drawn, no slice set.
    Log.clear();
    Driver->clear();
    Scene->FlushRenderDebug();
    Scene->FlushRenderDebug2D();
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(Driver->Draws.empty());

    // Without flushes (no drawing at all) a queue stops growing; a drawing driver's frames
    // flush it, so every shape of a frame is kept.
    for (int i = 0; i < 5000; ++i)
        Scene->RenderDebug(korin::core::line3d<float>(0, 0, 0, 1, 1, 1), korin::video::SColor(0xFFFFFFFF));
    EXPECT_EQ(Scene->GetDebugQueue3D().size(), CustomSceneManager::k_maxDebugItems);
    // Empties the full queue, so the counts below start from zero.
    Scene->FlushRenderDebug();
    Driver->Drawing = true;
    for (int i = 0; i < 5000; ++i)
    {
        Scene->RenderDebug(korin::core::line3d<float>(0, 0, 0, 1, 1, 1), korin::video::SColor(0xFFFFFFFF));
        Scene->RenderDebug(korin::core::rect<float>(0, 0, 1, 1), korin::video::SColor(0xFFFFFFFF));
    }
    EXPECT_EQ(Scene->GetDebugQueue3D().size(), 5000u);
    EXPECT_EQ(Scene->GetDebugQueue2D().size(), 5000u);
    // The driver reports its own type again before the fixture is taken down.
    Driver->Drawing = false;
}

TEST_F(SceneFrame, TheCompileDrawTakesEveryRoomWhateverThePortalsAndTheHeldPoolsObjects)
{
    buildCorridor();
    HallGallery.first->Close();
    rigCamera(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1500));
    Driver->clear();
    frame();
    EXPECT_EQ(Driver->Draws.size(), 2u) << "the hall alone behind its closed doorway";
    Driver->clear();
    // This draw goes past the portals, so the closed doorway that held the frame to two draws does
    // not count.
    Scene->drawAllCompileBatch();
    EXPECT_EQ(Driver->Draws.size(), 6u) << "three rooms of two buffers";

    // A pooled figure in the hall, drawn only while a pool that holds it marked is held.
    SceneObject* figure = make(Ids.figure);
    ASSERT_NE(figure->GetRootNode(), nullptr);
    Scene->getRootSceneNode()->addChild(figure->GetRootNode());
    figure->GetRootNode()->setPosition(vector3d<float>(0, 150, 600));
    figure->GetRootNode()->updateAbsolutePosition(true);
    // The pool is a local and the scene manager is handed its address, so it must be let go before
    // the test ends.
    GraphicalPool pool;
    pool[Ids.figure].push_back(GraphicalPoolInstance{figure});
    std::size_t withFigure = 0;
    for (const int flags : {1, 0})
    {
        SCOPED_TRACE(flags);
        // A flag of 1 marks the instance for batching. The marked round comes first and its number
        // of draws is kept for the comparison after the loop.
        pool[Ids.figure][0].flags = static_cast<std::uint8_t>(flags);
        Scene->holdGraphicalPool(&pool);
        Driver->clear();
        Scene->drawAllCompileBatch();
        // Released after each draw, so neither a later draw nor the end of the test finds the
        // local pool still held.
        Scene->holdGraphicalPool(nullptr);
        if (flags)
            withFigure = Driver->Draws.size();
        else
            EXPECT_EQ(Driver->Draws.size(), 6u) << "an instance not marked for batching";
    }
    EXPECT_GT(withFigure, 6u) << "the rooms and the figure";
    Driver->clear();
    // The figure is still in the scene here, but without a held pool the compile draw passes over
    // it.
    Scene->drawAllCompileBatch();
    EXPECT_EQ(Driver->Draws.size(), 6u) << "no pool held";
    figure->GetRootNode()->remove();
}

// A mesh buffer of `count` one-triangle segments side by side at z = 100, positions only.
static boost::intrusive_ptr<korin::scene::CMeshBuffer> trianglesAhead(korin::video::IVideoDriver* driver, std::uint16_t count)
{
    std::vector<float> xyz;
    std::vector<std::uint16_t> indices;
    for (std::uint16_t k = 0; k < count; ++k)
    {
        // The triangles are one unit wide and start ten apart, so they don't touch.
        const float x = 10.f * k;
        xyz.insert(xyz.end(), {x, 0, 100, x + 1, 0, 100, x, 1, 100});
        // Indices are 16-bit, so the last one, 3 * count - 1, must fit: 21845 triangles are the
        // most, ending at index 65534.
        indices.insert(indices.end(), {static_cast<std::uint16_t>(3 * k), static_cast<std::uint16_t>(3 * k + 1),
                                       static_cast<std::uint16_t>(3 * k + 2)});
    }
    const std::uint32_t vertexBytes = static_cast<std::uint32_t>(xyz.size() * 4);
    // The data is copied to the heap because the vector dies with this function, while the buffer
    // lives on in the mesh.
    auto* vertexData = new std::uint8_t[vertexBytes];
    std::memcpy(vertexData, xyz.data(), vertexBytes);
    boost::intrusive_ptr<korin::video::CVertexStreams> streams =
        korin::video::CVertexStreams::allocate(korin::video::EVAM_POSITION);
    streams->setupStreams(driver->createBuffer(korin::video::EBT_VERTEX, korin::video::EBU_CPU_ONLY, vertexBytes,
                                               vertexData, true),
                          korin::video::EVAM_POSITION);
    streams->setVertexCount(3u * count);
    const std::uint32_t indexBytes = static_cast<std::uint32_t>(indices.size() * 2);
    auto* indexData = new std::uint8_t[indexBytes];
    std::memcpy(indexData, indices.data(), indexBytes);
    return new korin::scene::CMeshBuffer(
        streams,
        korin::video::CPrimitiveStream(driver->createBuffer(korin::video::EBT_INDEX, korin::video::EBU_CPU_ONLY,
                                                            indexBytes, indexData, true),
                                       korin::video::EIT_16BIT, 0, static_cast<std::uint32_t>(indices.size()), 0,
                                       3u * count, korin::video::EPT_TRIANGLES));
}

// With one draw picked out, the picked transparent segment of the batch is drawn even when the
// next entry of the list, left out by the filter, belongs to the same batch node.
// A batch node (its creation reference for the caller) over one batch of `segments` segments of
// one triangle each, drawn with the material.
class BatchFrame : public SceneFrame
{
protected:
    // The batch mesh is described first and its buffer set after. The threes given to addSegment
    // match the three vertices and three indices that trianglesAhead lays down for each triangle,
    // in the same order, so the segment count must be the same in both.
    ManualBatchSceneNode* oneBatchNode(const boost::intrusive_ptr<korin::video::CMaterial>& material,
                                       std::uint16_t segments)
    {
        boost::intrusive_ptr<korin::scene::CBatchMesh> mesh(new korin::scene::CBatchMesh());
        mesh->addBatch();
        for (int k = 0; k < segments; ++k)
            mesh->addSegment(3, 3, 0);
        mesh->setBuffer(0, trianglesAhead(Driver, segments), material);
        auto* batch = new ManualBatchSceneNode(-1, mesh);
        // The node is not in a scene yet, so it is told its scene manager by hand before the
        // setup.
        batch->setSceneManager(Scene);
        batch->setup(false, Driver);
        return batch;
    }
};

TEST_F(BatchFrame, APickedOutTransparentSegmentOfTheBatchIsDrawn)
{
    boost::intrusive_ptr<korin::video::CMaterial> blend =
        Driver->getMaterialRendererManager()->createMaterialInstance(korin::video::EMT_UNLIT_NON_TEXTURED_BLEND);
    ASSERT_TRUE(korin::scene::isMaterialTransparent(blend.get()));
    ManualBatchSceneNode* batch = oneBatchNode(blend, 2);
    // The single batch must count as transparent, or the test would go through the solid list.
    ASSERT_EQ(batch->getSolidBatchCount(), 0u);
    Scene->getRootSceneNode()->addChild(batch);
    Scene->takeMainBatchNode(batch);

    struct Case
    {
        int drawId;
        std::size_t indices;
    };
    // A segment is one triangle of 3 indices. Draw id 0 or 1 lets one segment through, and -1 lets
    // both through, which makes 6.
    for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{-1, 6}})
    {
        SCOPED_TRACE(c.drawId);
        // Moves the engine's clock on by one, so each round registers and draws at a tick of its
        // own.
        ++korin::os::Timer::TickCount;
        // Segments are registered anew for each frame, after BeginRegistering and before the frame
        // that draws them.
        batch->BeginRegistering();
        batch->RegisterSegmentId(0);
        batch->RegisterSegmentId(1);
        Application::s_drawId = c.drawId;
        Driver->clear();
        frame();
        std::size_t drawn = 0;
        for (const auto& draw : Driver->Draws)
            drawn += draw.Indices.size();
        EXPECT_EQ(drawn, c.indices);
        // Even with both segments through there is one draw, as neighbours of the same batch are
        // drawn as one run.
        EXPECT_LE(Driver->Draws.size(), 1u) << "one run of one batch";
    }
}

// The glow flag of a solid batch draws it again through the main batch node; the far layer's
// node over the same mesh draws it once.
TEST_F(BatchFrame, OnlyTheMainBatchNodeDrawsAGlowingBatchAgain)
{
    boost::intrusive_ptr<korin::video::CMaterial> solid =
        Driver->getMaterialRendererManager()->createMaterialInstance(korin::video::EMT_UNLIT_NON_TEXTURED);
    ManualBatchSceneNode* batch = oneBatchNode(solid, 1);
    ASSERT_EQ(batch->getSolidBatchCount(), 1u);
    batch->EndCompilation();
    Scene->takeMainBatchNode(batch);
    // Takes the main node for its source and hangs under the root at once. The main node is not in
    // the scene yet, so the first count is that of the far node alone.
    auto* far = new ManualBatchSceneNodeInstance(batch, Scene->getRootSceneNode());
    far->setSceneManager(Scene);
    Scene->takeFarBatchNode(far);
    batch->SetGlow(1, true);

    // Registers the one segment with the given node and counts the draws of a frame at a new tick.
    const auto draws = [&](ManualBatchSceneNodeBase* node) {
        ++korin::os::Timer::TickCount;
        node->BeginRegistering();
        node->RegisterSegmentId(0);
        Driver->clear();
        frame();
        return Driver->Draws.size();
    };
    EXPECT_EQ(draws(far), 1u) << "the far layer's node";
    // Taken out before the main node goes in, so its draw does not add to the second count.
    far->remove();
    Scene->getRootSceneNode()->addChild(batch);
    EXPECT_EQ(draws(batch), 2u) << "the main node, then again with the glow";
}

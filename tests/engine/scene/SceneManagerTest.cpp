// The scene manager's frame on a recording null driver: registration into the render passes
// and its counters, culling and the walk of the tree, the order and sorting of the lists,
// the shadow quad, shadow receivers, the deletion queue, the clock, events, meshes, factories
// and the shared shadow-volume material.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CMeshCache.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/scene/IMeshLoader.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::scene;
using korin::video::CMaterial;

#include "tests/engine/scene/SceneTestFixture.h"

using namespace scene_test;


TEST_F(SceneManagerTest, ANewManagerHasItsRootAndDefaults)
{
    EXPECT_EQ(Root->getType(), ESNT_SCENE_MANAGER);
    EXPECT_EQ(Root->getSceneManager(), Manager);
    // The root knows its manager, as the line above shows, but holds no counted reference to it; a
    // counted one would make this 2 and keep the manager alive through its own tree.
    EXPECT_EQ(Manager->getReferenceCount(), 1);
    EXPECT_EQ(Manager->getSceneNodeRenderPass(), ESNRP_NONE);
    EXPECT_EQ(Manager->getShadowColors()[3], video::SColor(150, 0, 0, 0));
    EXPECT_EQ(Manager->getAmbientLight(), video::SColorf(0, 0, 0, 0));
    EXPECT_EQ(Manager->getActiveCamera(), nullptr);
    // True from the start, before any node has been added.
    EXPECT_TRUE(Manager->isHierarchyChanged());
    SEvent event{};
    event.EventType = EET_POINTER_INPUT_EVENT;
    EXPECT_FALSE(Manager->postEventFromUser(event)) << "no camera absorbs it";
}

// Every attempt counts as a call, and each refused one also counts as culled. Of the four attempts
// here only the first is taken, which gives 4 and 3.
TEST_F(SceneManagerTest, RegistrationCountsCallsAndRefusals)
{
    CCameraSceneNode* camera = activeCamera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    LogNode* n = node("n", {});
    EXPECT_TRUE(Manager->registerNodeForRendering(camera, nullptr, nullptr, ESNRP_CAMERA, nullptr, 0));
    // The same camera is already in the camera list, so a second entry is refused.
    EXPECT_FALSE(Manager->registerNodeForRendering(camera, nullptr, nullptr, ESNRP_CAMERA, nullptr, 0));
    EXPECT_FALSE(Manager->registerNodeForRendering(n, nullptr, nullptr, ESNRP_NONE, nullptr, 0));
    // A value outside the known passes has to be refused like ESNRP_NONE, as there is no list for
    // it.
    EXPECT_FALSE(Manager->registerNodeForRendering(n, nullptr, nullptr, static_cast<E_SCENE_NODE_RENDER_PASS>(40), nullptr, 0));
    EXPECT_EQ(CSceneManager::Stats.Calls, 4u);
    EXPECT_EQ(CSceneManager::Stats.Culled, 3u);
    // Empties the camera list. If the camera were still in it, both of its registrations in the
    // drawAll() below would be refused, and the culled count would be 2 instead of 1.
    Manager->renderLists(Driver);

    // drawAll publishes the frame's counters and starts again: the camera registers itself
    // before the walk and is refused when the walk reaches it.
    CSceneManager::Stats = CSceneManager::SStats();
    // The node "n" is walked too, but it has no registrations and so adds nothing to the counters.
    Manager->drawAll();
    EXPECT_EQ(Manager->getParameters()->getInt("calls"), 2);
    EXPECT_EQ(Manager->getParameters()->getInt("culled"), 1);
    // The counters are static and shared by all managers, so the frame's totals are read from the
    // manager's parameters, and the statics are back at 0 once the frame is over.
    EXPECT_EQ(CSceneManager::Stats.Calls, 0u);
}

// Nodes are added in a mixed order so that the log can only come out right if the passes set it.
// An entry reads as name@pass, followed by /data where the registration carried a value.
TEST_F(SceneManagerTest, DrawAllDrawsTheListsInTheirOrderWithTheShadowQuad)
{
    activeCamera(core::vector3d<float>(0, 0, -10), core::vector3d<float>(0, 0, 0));
    Ptr<video::CMaterialRenderer> shadowRenderer =
        renderer("ShadowVolume", {"DepthPassFirstPass", "DepthPassSecondPass", "DrawShadowZone"}, false);
    // Fills the static material that all shadow volumes share. It outlives the test unless it is
    // reset, and would then keep a renderer of a driver that is gone.
    ShadowVolumeAccess::setupMaterialFrom(shadowRenderer, 0);
    ASSERT_TRUE(IShadowVolumeSceneNode::Material);

    Ptr<CMaterial> solid = material(Opaque, 1.f), clear = material(Blended, 2.f);
    node("transparent", {{ESNRP_TRANSPARENT, clear}});
    // Registered with 2 before 1 but drawn as 1 and then 2: this list does not keep the order of
    // registration.
    node("after", {{ESNRP_AFTER_SHADOW, nullptr, 2}, {ESNRP_AFTER_SHADOW, nullptr, 1}});
    LogNode* volume = node("volume", {{ESNRP_SHADOW_VOLUME, nullptr, 1}, {ESNRP_SHADOW_VOLUME, nullptr, 2}});
    // Only nodes that are given streams issue a draw, so this one and "automatic" are the two
    // nodes that show up in the driver's record.
    node("solid", {{ESNRP_SOLID, solid}})->Streams = triangle();
    node("sky", {{ESNRP_SKY_BOX, nullptr}});
    node("light", {{ESNRP_LIGHT, nullptr}});
    node("caster", {{ESNRP_SHADOW_CASTER, nullptr}});
    // With a blended material the automatic pass resolves to the transparent one, 8 in the log.
    node("automatic", {{ESNRP_AUTOMATIC, clear}})->Streams = triangle();
    bool masked = false;
    // The mask is read while the volume is being drawn, because it is back on by the time
    // drawAll() returns.
    volume->OnRender = [&](void*) {
        bool r, g, b, a;
        Driver->getColorMask(r, g, b, a);
        masked = !r && !g && !b && !a;
    };

    Manager->drawAll();
    // Ten entries were registered and the caster's is not drawn, which leaves nine. This has to
    // stop the test on a shorter log, since the sort below starts at the eighth entry.
    ASSERT_EQ(Log.size(), 9u);
    // The two transparent entries lie at one distance with one material: either may go first.
    std::sort(Log.begin() + 7, Log.end());
    EXPECT_EQ(Log, (std::vector<std::string>{"light@1", "sky@2", "solid@4", "volume@5/1", "volume@5/2", "after@6/1",
                                             "after@6/2", "automatic@8", "transparent@8"}))
        << "the caster is drawn only into shadow receivers";
    EXPECT_TRUE(masked) << "shadow volumes draw with the colour mask off";
    bool r, g, b, a;
    Driver->getColorMask(r, g, b, a);
    EXPECT_TRUE(r && g && b && a);
    EXPECT_EQ(Manager->getSceneNodeRenderPass(), ESNRP_NONE);

    // The draws: the solid node, the shadow quad with the shadow material's draw technique,
    // then the transparent one.
    ASSERT_EQ(Driver->Draws.size(), 3u);
    EXPECT_EQ(Driver->Draws[0].Material, solid.get());
    // The quad belongs between the solid and the transparent draws: it darkens what is already
    // there, and transparent surfaces go over the result.
    EXPECT_EQ(Driver->Draws[1].Material, IShadowVolumeSceneNode::Material.get());
    EXPECT_EQ(Driver->Draws[1].Technique, shadowRenderer->getTechniqueID("DrawShadowZone"));
    EXPECT_EQ(Driver->Draws[1].VertexCount, 4u);
    EXPECT_EQ(Driver->Draws[2].Material, clear.get());

    // Without a shadow volume in a frame there is no quad.
    Driver->clear();
    // The node stays in the tree but no longer registers, so the frame has no shadow volume, and
    // only the draws of "solid" and "automatic" remain.
    volume->Registrations.clear();
    Manager->drawAll();
    EXPECT_EQ(Driver->Draws.size(), 2u);
    // The material is static, so it must be let go here, before the fixture takes its driver down.
    IShadowVolumeSceneNode::Material.reset();
}

// A technique map can replace the technique a material asks for. The shadow quad must be drawn
// with the real draw technique even when the active map redirects it, or the shadow zone would be
// painted with a pass meant for the stencil.
TEST_F(SceneManagerTest, TheShadowQuadDrawsWithTheDrawTechniqueWhateverTheActiveTechniqueMap)
{
    activeCamera(core::vector3d<float>(0, 0, -10), core::vector3d<float>(0, 0, 0));
    Ptr<video::CMaterialRenderer> shadowRenderer =
        renderer("ShadowVolume", {"DepthPassFirstPass", "DepthPassSecondPass", "DrawShadowZone"}, false);
    ShadowVolumeAccess::setupMaterialFrom(shadowRenderer, 0);
    ASSERT_TRUE(IShadowVolumeSceneNode::Material);
    // A map that sends the shadow renderer's draw technique elsewhere.
    const std::string maps = "<KORINTECHNIQUEMAPS><map id=\"m\"><group ref=\"default\"><renderer ref=\"ShadowVolume\">"
                             "<rule from=\"DrawShadowZone\" to=\"DepthPassFirstPass\"/></renderer></group></map>"
                             "</KORINTECHNIQUEMAPS>";
    // The file is laid over the string's own characters, so the string has to live as long as the
    // file is read.
    Ptr<io::CMemoryReadFile> file(
        new io::CMemoryReadFile(const_cast<char*>(maps.data()), static_cast<long>(maps.size()), "maps.xml", false),
        false);
    video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
    ASSERT_TRUE(renderers.loadMaterialTechniqueMaps(file.get()));
    ASSERT_TRUE(renderers.setActiveMaterialTechniqueMap(0));
    // Shows that the map is really in force: asked for the draw technique, the material now
    // answers with the first depth-pass technique. Without this check the test could pass with a
    // map that does nothing.
    IShadowVolumeSceneNode::Material->setBaseTechnique(IShadowVolumeSceneNode::TechniqueDraw);
    ASSERT_EQ(IShadowVolumeSceneNode::Material->getTechnique(), shadowRenderer->getTechniqueID("DepthPassFirstPass"));

    // This node has no streams, so the quad is the only draw of the frame.
    node("volume", {{ESNRP_SHADOW_VOLUME, nullptr, 1}});
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Material, IShadowVolumeSceneNode::Material.get());
    EXPECT_EQ(Driver->Draws[0].Technique, IShadowVolumeSceneNode::TechniqueDraw);
    EXPECT_EQ(Driver->Draws[0].Technique, shadowRenderer->getTechniqueID("DrawShadowZone"));
    // Index -1 leaves no map active.
    renderers.setActiveMaterialTechniqueMap(-1);
    IShadowVolumeSceneNode::Material.reset();
}

// Three lists with three different rules are filled in one frame. In each of them the order of
// registration differs from the expected order, so a list left unsorted would fail.
TEST_F(SceneManagerTest, ListsAreSortedByTheirOwnRules)
{
    activeCamera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    Ptr<CMaterial> shared = material(Opaque, 1.f), clear = material(Blended, 1.f);
    // Solid: higher layers first; one material's entries by vertex count; null materials first.
    LogNode* big = node("big", {{ESNRP_SOLID, shared}});
    // Registered before "small" but with 30 vertices against 10, so it is drawn after it.
    big->VertexCount = 30;
    LogNode* small = node("small", {{ESNRP_SOLID, shared}});
    small->VertexCount = 10;
    // An automatic entry without a material goes to the solid list, and there ahead of the entries
    // of its layer that have one.
    node("none", {{ESNRP_AUTOMATIC, nullptr}});
    LogNode* layered = node("layered", {{ESNRP_SOLID, shared}});
    // The last solid node to register, yet the first drawn: the layer is compared before material
    // and vertex count.
    layered->setRenderingLayer(2);
    // Transparent: far to near, the camera offset moving a node back.
    LogNode* nearNode = node("near", {{ESNRP_TRANSPARENT, clear}});
    nearNode->setPosition(0, 0, 5);
    // By distance alone the order would be far (20), mid (10), near (5). The offset of 1000 makes
    // "near" count as the farthest, so it is drawn first.
    nearNode->setCameraOffset(1000.f);
    LogNode* farNode = node("far", {{ESNRP_AUTOMATIC, clear}});
    farNode->setPosition(0, 0, 20);
    LogNode* mid = node("mid", {{ESNRP_TRANSPARENT, clear}});
    mid->setPosition(0, 0, 10);
    // Lights: nearest first, cut to the driver's two; a large light counts as nearer.
    LogNode* l1 = node("l1", {{ESNRP_LIGHT, nullptr}});
    l1->setPosition(0, 0, 10);
    LogNode* l2 = node("l2", {{ESNRP_LIGHT, nullptr}});
    l2->setPosition(0, 0, 30);
    // Its centre is the farthest of the three at 30, but the box reaches to within 10 of the
    // camera, and the light comes first. "l1" at 10 takes the second place, and "l3" at 20 is the
    // one cut off.
    l2->Box = core::aabbox3d<float>(-20, -20, -20, 20, 20, 20);
    LogNode* l3 = node("l3", {{ESNRP_LIGHT, nullptr}});
    l3->setPosition(0, 0, 20);
    // No update() runs in this test, so the positions set above are carried into the absolute ones
    // by hand; the distances would otherwise be measured from stale places.
    Root->updateAbsolutePosition(true);

    Manager->drawAll();
    EXPECT_EQ(Log, (std::vector<std::string>{"l2@1", "l1@1", "layered@4", "none@4", "small@4", "big@4", "near@8",
                                             "far@8", "mid@8"}));
}

// While an entry is drawn, the manager tells which node it is, the data it registered with, and
// the node of the entry that follows. There is no active camera here, and the list is drawn all
// the same.
TEST_F(SceneManagerTest, RenderedNodesArePublishedWhileAListIsDrawn)
{
    // Two entries of one node, so the node after "a" is first "a" itself and only then "b": next
    // means the next entry, not the next different node.
    LogNode* a = node("a", {{ESNRP_SHADOW_VOLUME, nullptr, 1}, {ESNRP_SHADOW_VOLUME, nullptr, 2}});
    LogNode* b = node("b", {{ESNRP_SHADOW_VOLUME, nullptr, 3}});
    std::vector<std::string> seen;
    // Each line is the current name, its data as a number, ">" and the next name, or "-" at the
    // end of the list.
    auto publish = [&](void*) {
        void* data = nullptr;
        std::int32_t value = -1;
        ISceneNode* current = Manager->getCurrentRenderedNode(&data, &value);
        ISceneNode* next = Manager->getNextRenderedNode();
        seen.push_back(std::string(current->getName()) + std::to_string(reinterpret_cast<std::intptr_t>(data)) + ">" +
                       (next ? next->getName() : "-"));
    };
    a->OnRender = publish;
    b->OnRender = publish;
    Manager->drawAll();
    EXPECT_EQ(seen, (std::vector<std::string>{"a1>a", "a2>b", "b3>-"}));
    // Both are cleared after the list, so no pointer to a node is left over between frames.
    EXPECT_EQ(Manager->getCurrentRenderedNode(), nullptr);
    EXPECT_EQ(Manager->getNextRenderedNode(), nullptr);
}

// Each parent has a child that could be drawn, so the log shows for every reason to skip whether
// it stops the node, its children or both.
TEST_F(SceneManagerTest, TheWalkSkipsInvisibleCulledAndRefusingSubtreesAndStaysBelowItsStart)
{
    activeCamera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    LogNode* group = node("group", {{ESNRP_SOLID, nullptr}});
    node("child", {{ESNRP_SOLID, nullptr}}, group);
    LogNode* hidden = node("hidden", {{ESNRP_SOLID, nullptr}});
    // An invisible node hides its children as well, though they are visible themselves.
    hidden->setVisible(false);
    node("underHidden", {{ESNRP_SOLID, nullptr}}, hidden);
    LogNode* behind = node("behind", {{ESNRP_SOLID, nullptr}});
    // The camera is at the origin looking along +z, so a node at z = -50 is behind it and culled
    // by its box. Its child goes with it, though culling was not set on the child.
    behind->setPosition(0, 0, -50);
    behind->setAutomaticCulling(EAC_BOX);
    node("underBehind", {{ESNRP_SOLID, nullptr}}, behind);
    LogNode* refusing = node("refusing", {{ESNRP_SOLID, nullptr}});
    // The node has registered by the time it answers false, so it is still drawn. The answer only
    // keeps the walk away from its children.
    refusing->Accept = false;
    node("underRefusing", {{ESNRP_SOLID, nullptr}}, refusing);
    // Culling works on absolute positions, and no update() has run since "behind" was moved.
    Root->updateAbsolutePosition(true);

    Manager->drawAll();
    // Only who is drawn matters here, so the names are sorted to leave the solid list's own order
    // out of the check.
    std::sort(Log.begin(), Log.end());
    EXPECT_EQ(Log, (std::vector<std::string>{"child@4", "group@4", "refusing@4"}));

    // From a start node: its subtree only, never its siblings.
    Log.clear();
    // "group" has siblings in the same tree; none of them, "refusing" included, may show up.
    Manager->drawAll(group);
    std::sort(Log.begin(), Log.end());
    EXPECT_EQ(Log, (std::vector<std::string>{"child@4", "group@4"}));

    // Culling switched off lets the culled node through.
    Log.clear();
    Manager->setCullingEnabled(false);
    // The overload for several start nodes. The camera has not moved, so the node is still behind
    // it and gets through only because culling is off, and its child follows.
    Manager->drawAll(std::vector<ISceneNode*>{behind});
    std::sort(Log.begin(), Log.end());
    EXPECT_EQ(Log, (std::vector<std::string>{"behind@4", "underBehind@4"}));
}

// A node may ask for its own removal while it is being drawn. The queue holds it until the frame
// is over, so neither the tree nor the render lists lose it halfway.
TEST_F(SceneManagerTest, TheDeletionQueueRemovesNodesAtTheEndOfTheFrame)
{
    LogNode* doomed = node("doomed", {{ESNRP_SOLID, nullptr}});
    // An extra reference, so that the node can still be looked at after the queue has let go of
    // it.
    doomed->grab();
    bool attachedWhileDrawn = false;
    doomed->OnRender = [&](void*) {
        // Queued twice during the frame: still in the tree until the frame ends.
        Manager->addToDeletionQueue(doomed);
        // A second entry for the same node is allowed, and each entry holds a reference of its
        // own.
        Manager->addToDeletionQueue(doomed);
        // Null is ignored.
        Manager->addToDeletionQueue(nullptr);
        attachedWhileDrawn = doomed->getParent() == Root;
    };
    Manager->drawAll();
    EXPECT_TRUE(attachedWhileDrawn);
    EXPECT_EQ(doomed->getParent(), nullptr);
    EXPECT_TRUE(Root->getChildren().empty());
    // During the frame the count is four: the grab above, the parent's and one for each of the two
    // entries. Three go at the end of the frame and the grab's is left.
    EXPECT_EQ(doomed->getReferenceCount(), 1) << "both queued references and the parent's went";
    doomed->drop();

    // The last reference may be the queue's.
    LogNode* gone = node("gone", {});
    Manager->addToDeletionQueue(gone);
    // No one else holds this node. Handling the first entry takes it out of the tree, and only the
    // second entry's reference keeps it alive until that one is handled in turn.
    Manager->addToDeletionQueue(gone);
    Manager->clearDeletionList();
    EXPECT_TRUE(Root->getChildren().empty());
}

// The second argument of update() chooses what the animators are told: false animates the nodes,
// true only passes the new time on.
TEST_F(SceneManagerTest, UpdateAdvancesTheClockAndAnimatesOrUpdatesTime)
{
    // Keeps the two kinds of call apart, so that the test can see which one a given update() made.
    struct Recorder : ISceneNodeAnimator
    {
        void animateNode(ISceneNode*, std::uint32_t t) override { Animated.push_back(t); }
        void updateTime(std::uint32_t t) override { Timed.push_back(t); }
        ISceneNodeAnimator* createClone() override { return nullptr; }
        std::vector<std::uint32_t> Animated, Timed;
    };
    Ptr<Recorder> recorder(new Recorder(), false);
    node("animated", {})->addAnimator(recorder.get());
    // The first argument is a step added to the clock: 0 + 16 = 16, and then 16 + 16 = 32. The
    // second step reaches only updateTime(), so the animated list still holds just 16.
    Manager->update(16.f, false);
    Manager->update(16.f, true);
    EXPECT_EQ(recorder->Animated, (std::vector<std::uint32_t>{16}));
    EXPECT_EQ(recorder->Timed, (std::vector<std::uint32_t>{32}));
    // A clock driven below zero is taken as 0, not converted out of range.
    Manager->update(-100.f, false);
    // 32 - 100 is -68. The animators take unsigned milliseconds, and a negative float converted to
    // an unsigned integer is undefined in C++, so the time has to be held at 0 first.
    EXPECT_EQ(recorder->Animated.back(), 0u);
    // This special value is not a step: the clock is set to the system timer's time, whatever it
    // stood at before.
    Manager->update(CSceneManager::UpdateFromTimer, false);
    EXPECT_EQ(Manager->getSceneClock(), static_cast<float>(os::Timer::getTime()));
}

TEST_F(SceneManagerTest, TheActiveCameraAbsorbsEventsThroughItsAnimators)
{
    struct Steering : ISceneNodeAnimator
    {
        void animateNode(ISceneNode*, std::uint32_t) override {}
        ISceneNodeAnimator* createClone() override { return nullptr; }
        bool isEventReceiverEnabled() const override { return true; }
        // The comma counts the event and then returns true, which reports it as absorbed.
        bool onEvent(const SEvent&) override { return ++Events, true; }
        int Events = 0;
    };
    CCameraSceneNode* camera = activeCamera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    Ptr<Steering> steering(new Steering(), false);
    camera->addAnimator(steering.get());
    SEvent event{};
    event.EventType = EET_POINTER_INPUT_EVENT;
    EXPECT_TRUE(Manager->postEventFromUser(event));
    // With input off the camera does not pass events on at all: the count stays at 1, so the
    // animator never saw the second one.
    camera->setInputReceiverEnabled(false);
    EXPECT_FALSE(Manager->postEventFromUser(event));
    EXPECT_EQ(steering->Events, 1);
}

// A shadow receiver draws the caster list itself, through its own camera and as many times as it
// asks for. Afterwards the main camera and the clear colour have to be as they were.
TEST_F(SceneManagerTest, ShadowReceiversDrawTheCastersOncePerRenderThroughTheirCamera)
{
    // Asks for two renders and notes each callback, so that the order of the calls can be compared
    // as one list.
    struct Target : IShadowReceiverTarget
    {
        int getRenderCount() override { return 2; }
        void setCurrentRender(int i) override { Steps.push_back("render" + std::to_string(i)); }
        void beginRender(video::IVideoDriver*) override { Steps.push_back("begin"); }
        void prepareRender(video::IVideoDriver*) override { Steps.push_back("prepare"); }
        void endRender(video::IVideoDriver*) override { Steps.push_back("end"); }
        std::vector<std::string> Steps;
    };
    CCameraSceneNode* main = activeCamera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    CCameraSceneNode* mirror = new CCameraSceneNode(-1, core::vector3d<float>(0, 5, 0), core::vector3d<float>(0, 0, 0));
    Root->addChild(mirror);
    mirror->drop();
    // Read before the frame, because the frame changes the camera's projection.
    const float projected0 = mirror->getProjectionMatrix()[0];
    Ptr<Target> target(new Target());
    target->Camera = mirror;
    target->ClearColor = video::SColor(255, 1, 2, 3);
    Manager->addShadowReceiverTarget(target);
    // Adding the same target again has no effect; a second entry would draw the casters four
    // times.
    Manager->addShadowReceiverTarget(target);
    EXPECT_EQ(Manager->getShadowReceiverTargetCount(), 1u);
    // Differs from the target's own clear colour, so a colour left behind by the target would show
    // in the check below.
    Driver->setClearColor(video::SColor(255, 9, 9, 9));

    std::vector<ISceneNode*> camerasSeen;
    std::vector<float> projections;
    LogNode* caster = node("caster", {{ESNRP_SHADOW_CASTER, nullptr}});
    // The camera and the projection are noted while the caster is drawn, as they are in place only
    // then.
    caster->OnRender = [&](void*) {
        camerasSeen.push_back(Manager->getActiveCamera());
        projections.push_back(Driver->getTransform(video::ETS_PROJECTION)[0]);
    };
    Manager->drawAll();
    EXPECT_EQ(Log, (std::vector<std::string>{"caster@7", "caster@7"}));
    // beginRender() comes once for the target; choosing the render, preparing and ending come once
    // for each render.
    EXPECT_EQ(target->Steps, (std::vector<std::string>{"begin", "render0", "prepare", "end", "render1", "prepare", "end"}));
    EXPECT_EQ(camerasSeen, (std::vector<ISceneNode*>{mirror, mirror}));
    EXPECT_EQ(Manager->getActiveCamera(), main);
    EXPECT_EQ(Driver->getClearColor(), video::SColor(255, 9, 9, 9));
    // Mirrored along x for each render, from the projection the camera had then.
    EXPECT_EQ(projections, (std::vector<float>{-projected0, projected0}));

    // Without a target the casters are dropped each frame.
    Manager->removeShadowReceiverTarget(target);
    Log.clear();
    // Two frames, so that casters left over from the first would show up in the second.
    Manager->drawAll();
    Manager->drawAll();
    EXPECT_TRUE(Log.empty());
}

// Covers the path of a mesh request: the cache, then the loaders from the latest to the first,
// then a log message for each way it can end.
TEST_F(SceneManagerTest, MeshesComeFromTheCacheOrTheLatestLoaderThatTakesThem)
{
    EXPECT_EQ(Manager->createMeshWriter(static_cast<EMESH_WRITER_TYPE>(0)), nullptr) << "no mesh is ever written";
    // Each question is noted with the name that was asked, which shows both the order of the
    // loaders and the form of the name.
    struct Loader : IMeshLoader
    {
        Loader(const char* extension, std::vector<std::string>& log) : Extension(extension), Log(log) {}
        bool isALoadableFileExtension(const char* name) const override
        {
            Log.push_back(Extension + "?" + name);
            return std::string(name).find(Extension) != std::string::npos;
        }
        // A loader may accept the extension and still make nothing; the manager then goes on to
        // the next one.
        Ptr<IAnimatedMesh> createMesh(io::IReadFile*) override { return Works ? new SAnimatedMesh() : nullptr; }
        std::string Extension;
        std::vector<std::string>& Log;
        bool Works = true;
    };
    // A manager of its own, with a cache, instead of the fixture's. After the drop below the
    // manager alone keeps the cache.
    CMeshCache* cache = new CMeshCache(Driver);
    CSceneManager* manager = new CSceneManager(Driver, nullptr, nullptr, cache, nullptr);
    cache->drop();
    // In place before the first request, so that all the messages are caught.
    tarn::test::ScopedGlobalLogger logger;

    // A file that cannot be opened (no file system here) is logged and gives null.
    EXPECT_FALSE(manager->getMesh("missing.bdae"));
    EXPECT_TRUE(logger.logger().contains("Could not load mesh, because file could not be opened.: missing.bdae"));

    Loader* first = new Loader(".bdae", Log);
    Loader* second = new Loader(".bdae", Log);
    // The latest loader is asked first and takes the extension but fails, so the mesh has to come
    // from "first". That is why the question appears twice in the log.
    second->Works = false;
    manager->addExternalMeshLoader(first);
    manager->addExternalMeshLoader(second);
    // Null is not added, so the count below stays at 3.
    manager->addExternalMeshLoader(nullptr);
    first->drop();
    second->drop();
    EXPECT_EQ(manager->getMeshLoaderCount(), 3u) << "the resource-file loader and the two added";

    char bytes[4] = {1, 2, 3, 4};
    // The extension is in capitals on purpose. The loaders are asked in lower case, while the log
    // message keeps the name as it was written. The content does not matter, as the loaders here
    // never read it.
    io::CMemoryReadFile* file = new io::CMemoryReadFile(bytes, 4, "Level.BDAE", false);
    Ptr<IAnimatedMesh> mesh = manager->getMesh(file);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(Log, (std::vector<std::string>{".bdae?level.bdae", ".bdae?level.bdae"})) << "latest first, lower case";
    EXPECT_TRUE(logger.logger().contains("Loaded mesh: Level.BDAE"));
    Log.clear();
    // The very same mesh comes back and no loader is asked, which the empty log below confirms.
    EXPECT_EQ(manager->getMesh(file), mesh) << "the cache answers";
    EXPECT_TRUE(Log.empty());
    file->drop();

    io::CMemoryReadFile* text = new io::CMemoryReadFile(bytes, 4, "notes.txt", false);
    // Both loaders refuse the extension, which is logged differently from a file that cannot be
    // opened.
    EXPECT_FALSE(manager->getMesh(text));
    EXPECT_TRUE(logger.logger().contains("Could not load mesh, file format seems to be unsupported: notes.txt"));
    text->drop();
    // The cast picks the overload for files, as a bare nullptr would fit the one for names too. A
    // null file gives a null mesh.
    EXPECT_FALSE(manager->getMesh(static_cast<io::IReadFile*>(nullptr)));
    manager->drop();
}

// Node factories are asked from the latest to the first, both for making a node and for naming a
// type; animator factories are asked from the first registered on.
TEST_F(SceneManagerTest, FactoriesAreAskedInTheirOrder)
{
    // The factory puts its own name on the node it makes, so the result tells which one answered.
    // A factory that makes nothing still knows the name of the type.
    struct NodeFactory : ISceneNodeFactory
    {
        NodeFactory(const char* name, bool makes) : Name(name), Makes(makes) {}
        ISceneNode* addSceneNode(E_SCENE_NODE_TYPE, ISceneNode*) override { return nullptr; }
        unsigned int getCreatableSceneNodeTypeCount() const override { return 1; }
        E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned int) const override { return ESNT_EMPTY; }
        const char* getCreateableSceneNodeTypeName(unsigned int) const override { return Name; }
        ISceneNode* addSceneNode(const char* type, ISceneNode* parent) override
        {
            if (!Makes || std::string(type) != "empty")
                return nullptr;
            CEmptySceneNode* n = new CEmptySceneNode();
            n->setName(Name);
            parent->addChild(n);
            // The parent holds the node from here on, and the returned pointer is good only
            // through it. The parent must therefore not be null; the manager passes the root when
            // the caller names none.
            n->drop();
            return n;
        }
        const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const override
        {
            return type == ESNT_EMPTY ? Name : nullptr;
        }
        const char* Name;
        bool Makes;
    };
    struct AnimatorFactory : ISceneNodeAnimatorFactory
    {
        explicit AnimatorFactory(const char* name) : Name(name) {}
        ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE, ISceneNode*) override { return nullptr; }
        ISceneNodeAnimator* createSceneNodeAnimator(const char*, ISceneNode*) override { return nullptr; }
        unsigned int getCreatableSceneNodeAnimatorTypeCount() const override { return 1; }
        E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(unsigned int) const override { return ESNAT_UNKNOWN; }
        const char* getCreateableSceneNodeAnimatorTypeName(unsigned int) const override { return Name; }
        const char* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE) const override { return Name; }
        const char* Name;
    };
    // The engine's own factory answers before any other is registered.
    ISceneNode* standard = Manager->addSceneNode("empty");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->getType(), ESNT_EMPTY);
    EXPECT_STREQ(Manager->getSceneNodeTypeName(ESNT_EMPTY), "empty");
    // Each factory is dropped once it is registered, so the manager has to hold a reference of its
    // own.
    for (ISceneNodeFactory* f : {new NodeFactory("first", true), new NodeFactory("second", true),
                                 new NodeFactory("third", false)})
    {
        Manager->registerSceneNodeFactory(f);
        f->drop();
    }
    for (ISceneNodeAnimatorFactory* f : {new AnimatorFactory("a"), new AnimatorFactory("b")})
    {
        Manager->registerSceneNodeAnimatorFactory(f);
        f->drop();
    }
    // "third" is asked first and makes nothing, "second" makes the node, and "first" is not
    // needed.
    ISceneNode* made = Manager->addSceneNode("empty");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getName(), "second") << "the latest that makes it";
    EXPECT_EQ(made->getParent(), Root);
    // Here "third" does answer, since naming a type does not depend on whether it makes the node.
    EXPECT_STREQ(Manager->getSceneNodeTypeName(ESNT_EMPTY), "third");
    EXPECT_STREQ(Manager->getAnimatorTypeName(ESNAT_UNKNOWN), "a") << "animator factories first registered first";
}

TEST_F(SceneManagerTest, SearchesAttributesCopiesAndClear)
{
    CEmptySceneNode* door = new CEmptySceneNode(4);
    door->setName("Door");
    Root->addChild(door);
    door->drop();
    CEmptySceneNode* handle = new CEmptySceneNode(5);
    handle->setName("Handle");
    door->addChild(handle);
    handle->drop();
    // The list holds the nodes themselves, so operator-> of its iterator gives the node's address
    // to compare with. The handle is the door's only child.
    EXPECT_EQ(Manager->getSceneNodeFromId(5), door->getChildren().begin().operator->());
    // Names are compared without regard to case.
    EXPECT_EQ(Manager->getSceneNodeFromName("DOOR"), door);
    // The search begins with the start node itself, so asking for any type finds the root at once.
    EXPECT_EQ(Manager->getSceneNodeFromType(ESNT_ANY), Root);
    // A search from the door looks only downwards and does not reach the root above it.
    EXPECT_EQ(Manager->getSceneNodeFromType(ESNT_SCENE_MANAGER, door), nullptr);
    std::vector<ISceneNode*> all;
    Manager->getSceneNodesFromType(ESNT_ANY, all);
    // The root, the door and the handle.
    EXPECT_EQ(all.size(), 3u);

    Root->setName("Level");
    Manager->setAmbientLight(video::SColorf(0.1f, 0.2f, 0.3f, 1.f));
    Ptr<io::CAttributes> set(new io::CAttributes(), false);
    // The root's attributes also carry the manager's ambient light. Both it and the position are
    // changed after this point and must come back from the set.
    Root->serializeAttributes(set.get());
    EXPECT_EQ(set->getString("Name"), "Level");
    Root->setPosition(1, 1, 1);
    Manager->setAmbientLight(video::SColorf());
    Root->deserializeAttributes(set.get());
    EXPECT_EQ(Manager->getAmbientLight(), video::SColorf(0.1f, 0.2f, 0.3f, 1.f));
    EXPECT_EQ(Root->getPosition(), core::vector3d<float>(0, 0, 0));

    // With true the whole tree is copied: the handle is found under the same name but is another
    // node, and the new root belongs to the new manager. The caller owns the result and drops it.
    CSceneManager* copy = Manager->createNewSceneManager(true);
    EXPECT_NE(copy->getSceneNodeFromName("handle"), nullptr);
    EXPECT_NE(copy->getSceneNodeFromName("handle"), handle);
    EXPECT_EQ(copy->getRootSceneNode()->getSceneManager(), copy);
    copy->drop();
    // With false only an empty root is made.
    CSceneManager* fresh = Manager->createNewSceneManager(false);
    EXPECT_TRUE(fresh->getRootSceneNode()->getChildren().empty());
    fresh->drop();

    // Empties the tree but leaves the root in place.
    Manager->clear();
    EXPECT_TRUE(Root->getChildren().empty());
}

TEST_F(SceneManagerTest, TheShadowMaterialIsSharedAndItsStencilReferenceFollowsTheBuffer)
{
    // The effect file cannot be loaded yet: no material, every technique 0xFF, still counted.
    IShadowVolumeSceneNode::setupMaterials(Driver);
    EXPECT_FALSE(IShadowVolumeSceneNode::Material);
    // Users are counted even when the material could not be made, so that each setup can be
    // matched by one release.
    EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 1);
    EXPECT_EQ(IShadowVolumeSceneNode::TechniqueDraw, 0xFF);
    IShadowVolumeSceneNode::unSetupMaterials();
    EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 0);
    // One release more than there were setups.
    IShadowVolumeSceneNode::unSetupMaterials();
    EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 0) << "never below zero";

    // 1 bit gives 0 and 4 bits give 7, both 2^(bits - 1) - 1, and 16 bits give the largest value a
    // byte can hold. With 8 or 0 bits the reference stays at the 0x33 the pass had before.
    struct Case
    {
        std::uint8_t Bits;
        std::uint8_t Reference;
    };
    for (const Case c : {Case{1, 0}, Case{4, 7}, Case{16, 0xFF}, Case{8, 0x33}, Case{0, 0x33}})
    {
        // The names differ from case to case, so each one gets a renderer of its own.
        Ptr<video::CMaterialRenderer> r = renderer(("Shadow" + std::to_string(c.Bits)).c_str(),
                                                   {"DepthFailFirstPass", "DepthPassFirstPass"}, false);
        // Cleared, so that a mark found afterwards can only come from the setup. A pass whose
        // reference was left alone must stay unmarked.
        r->getPasses()[0].stateDirty = 0;
        r->getPasses()[1].stateDirty = 0;
        ShadowVolumeAccess::setupMaterialFrom(r, c.Bits);
        ASSERT_TRUE(IShadowVolumeSceneNode::Material);
        EXPECT_EQ(r->getPass(0, 0).renderState.getStencilFuncRef(), c.Reference) << int(c.Bits);
        EXPECT_EQ(r->getPass(1, 0).renderState.getStencilFuncRef(), c.Reference) << int(c.Bits);
        EXPECT_EQ(r->getPass(0, 0).stateDirty, c.Reference != 0x33 ? 1 : 0) << int(c.Bits);
        // Techniques are looked up by name and numbered in the order given above: the depth-fail
        // one is 0 and the depth-pass one is 1. Names the renderer does not have become 0xFF.
        EXPECT_EQ(IShadowVolumeSceneNode::TechniqueZFail[0], 0);
        EXPECT_EQ(IShadowVolumeSceneNode::TechniqueZPass[0], 1);
        EXPECT_EQ(IShadowVolumeSceneNode::TechniqueZPass[1], 0xFF);
        EXPECT_EQ(IShadowVolumeSceneNode::TechniqueDraw, 0xFF);
        // Released before the next round, which sets the shared material up from another renderer.
        IShadowVolumeSceneNode::Material.reset();
    }
}

TEST_F(SceneManagerTest, LightNodesHandTheNearestLightsToTheDriver)
{
    ASSERT_EQ(Driver->getMaxDynamicLightCount(), 2u) << "the scene driver's two dynamic lights";
    // Neither sorted nor reversed, so the order of creation cannot pass for the order by distance.
    const float distances[] = {50.f, 5.f, 20.f};
    CLightSceneNode* lights[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        lights[k] = new CLightSceneNode(-1, core::vector3d<float>(0, 0, distances[k]), video::SColorf(1, 0, 0), 1.f);
        Root->addChild(lights[k]);
        lights[k]->drop();
    }
    Root->updateAbsolutePosition(true);
    Manager->drawAll();
    // Three lights are registered, but the driver takes two. Those at 5 and 20 are handed over in
    // that order, and the one at 50 is left out.
    ASSERT_EQ(Driver->getDynamicLightCount(), 2);
    EXPECT_EQ(Driver->getDynamicLight(0), lights[1]->getLight()) << "the nearest first";
    EXPECT_EQ(Driver->getDynamicLight(1), lights[2]->getLight());
}

namespace {

// What happened as a manager went, in order.
std::vector<std::string> TearDownEvents;

// A driver over the material system's collections that notes when it ends and when a shader
// tells it it is gone.
class EndingDriver : public tarn::test::MaterialDriver
{
public:
    // This runs before the base class is torn down. Should a shader go only during that later
    // part, its call would no longer reach the override below, and "shader destroyed" would be
    // missing from the list.
    ~EndingDriver() override { TearDownEvents.push_back("driver ended"); }
    void onShaderDestroyed(video::IShader* shader) override
    {
        // Noted before it is passed on, so that the order of the events is the order of the calls.
        TearDownEvents.push_back("shader destroyed");
        MaterialDriver::onShaderDestroyed(shader);
    }
};

// The least a node needs to stand in a render list. It is never drawn.
class ListedNode : public ISceneNode
{
public:
    void render(void*) override {}
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    core::aabbox3d<float> Box;
};

// No scene fixture here: the test makes its own driver and manager, so that it can decide in which
// order they are let go.
class SceneManagerTearDown : public tarn::test::SharedStringTestBase
{
};

} // namespace

// A device lets go of its driver before its scene; the manager then holds the driver's last
// reference. An entry still in a render list holds the last reference to a material, whose
// shader tells the driver it is gone: the lists must go while the driver is whole.
TEST_F(SceneManagerTearDown, TheRenderListsGoBeforeTheDriver)
{
    // The list is global and may hold events from an earlier run of the test.
    TearDownEvents.clear();
    EndingDriver* driver = new EndingDriver();
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        driver->addShader("Listed", {{"Gain", video::ESPT_CONSTANT, video::ESPVT_FLOAT}});
    video::CMaterialRendererManager& renderers = *driver->Renderers;
    ASSERT_TRUE(renderers.beginMaterialRenderer("Listed", true));
    ASSERT_TRUE(renderers.beginTechnique(nullptr, false));
    renderers.addRenderPass(boost::intrusive_ptr<const video::IShader>(shader.get()), video::detail::renderpass::SRenderState());
    renderers.endTechnique(true, 0);
    const std::uint16_t renderer = renderers.endMaterialRenderer();
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderers.get(renderer));
    ASSERT_TRUE(material);
    // The material holds the renderer's last reference, and the renderer the shader's.
    renderers.remove(renderer, true);
    driver->Shaders.remove(shader->getID(), true);
    shader = nullptr;

    CSceneManager* manager = new CSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
    ListedNode* node = new ListedNode();
    // Registered directly instead of through drawAll(), which would empty the lists at the end of
    // the frame. The entry has to be there still when the manager goes.
    EXPECT_TRUE(manager->registerNodeForRendering(node, material, nullptr, ESNRP_SOLID, nullptr, 0));
    // From here on the list entry alone keeps the material, and with it the whole chain.
    material = nullptr;

    // The driver lives on through the manager's reference.
    driver->drop();
    // Both go here. Emptying the lists frees the material, the renderer and then the shader, which
    // calls the driver; the driver's last reference may only be let go after that.
    manager->drop();
    // The node was never put in the tree, so the test still owns it. Dropping it after the manager
    // keeps the listed pointer good to the end.
    node->drop();
    EXPECT_EQ(TearDownEvents, (std::vector<std::string>{"shader destroyed", "driver ended"}));
}

// Mesh and animated-mesh nodes on the recording null driver: the passes their buffers go to,
// shadow casters, materials, attributes, the frame clock with its loops and end callback, and
// the shadow-volume child.

#include <gtest/gtest.h>

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMeshCache.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/scene/geometryCreator.h"
#include "tests/engine/scene/SceneTestFixture.h"
#include "tests/support/RecordingLogger.h"

using namespace scene_test;

namespace {

// Nodes are put under Root and drawn through the scene manager, and the null driver keeps a record
// of each draw. Tests then compare the materials of those draws, in order, with the ones they gave
// to the meshes.
class MeshNodeTest : public SceneManagerTest
{
protected:
    // A mesh of planes, one per material given (null for none).
    Ptr<CMesh> meshOf(std::vector<Ptr<CMaterial>> materials)
    {
        Ptr<CMesh> mesh = new CMesh();
        for (const Ptr<CMaterial>& m : materials)
        {
            // A new plane for each material means that no two entries share a mesh buffer, even
            // when they share the material.
            Ptr<CMesh> plane = createPlaneMesh(video::EVAM_POSITION, Driver, 1.f, video::SColor(0));
            mesh->addMeshBuffer(plane->getMeshBuffer(0), m);
        }
        // Done once all planes are in, so that the box covers them all.
        mesh->recalculateBoundingBox();
        return mesh;
    }

    template <class Node> Node* add(Node* node)
    {
        // The parent has to take its reference before the creator's is dropped, otherwise the node
        // would be deleted here. The returned pointer is borrowed and lasts while the node stays
        // in the tree.
        Root->addChild(node);
        node->drop();
        return node;
    }

    // The materials of the recorded draws, in order.
    std::vector<CMaterial*> drawnMaterials() const
    {
        std::vector<CMaterial*> out;
        for (const tarn::test::RecordedDraw& d : Driver->Draws)
            out.push_back(d.Material);
        return out;
    }
};

// Counts the calls and ignores the node it is given. It is created with new and carries one
// reference, which the test gives back itself.
struct CountingEnd : IAnimationEndCallBack
{
    void onAnimationEnd(IAnimatedMeshSceneNode*) override { ++Calls; }
    int Calls = 0;
};

} // namespace

TEST_F(MeshNodeTest, BuffersAreDrawnInThePassOfTheirMaterial)
{
    // The same two materials serve all nodes, so the list of draws shows the pass order but not
    // which node a draw came from.
    Ptr<CMaterial> opaque = material(Opaque), blended = material(Blended);
    CMeshSceneNode* solid = add(new CMeshSceneNode(meshOf({opaque, opaque})));
    CMeshSceneNode* mixed = add(new CMeshSceneNode(meshOf({blended, opaque})));
    CMeshSceneNode* empty = add(new CMeshSceneNode(meshOf({})));
    CMeshSceneNode* bare = add(new CMeshSceneNode(meshOf({nullptr})));
    CMeshSceneNode* partly = add(new CMeshSceneNode(meshOf({nullptr, opaque})));
    CMeshSceneNode* meshless = add(new CMeshSceneNode(nullptr));
    meshless->setPosition(core::vector3d<float>(3, 4, 5));
    // drawAll registers the nodes and then renders them pass by pass, so the counts and draws
    // below are valid only after this call.
    Manager->drawAll();
    // The transformed box is built from the absolute transformation, which must be up to date
    // before the box is read. The empty box at the origin then becomes a single point at 3, 4, 5.
    meshless->updateAbsolutePosition(false);
    EXPECT_EQ(meshless->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0)) << "a node without a mesh";
    EXPECT_EQ(meshless->getTransformedBoundingBox(), core::aabbox3d<float>(3, 4, 5, 3, 4, 5));
    EXPECT_EQ(meshless->getRenderCount(), 0u);
    EXPECT_EQ(meshless->getMaterialCount(), 0u);
    EXPECT_EQ(bare->getRenderCount(), 0u) << "a buffer without a material registers nothing";
    EXPECT_EQ(partly->getRenderCount(), 1u);
    EXPECT_EQ(solid->getRenderCount(), 1u);
    EXPECT_EQ(mixed->getRenderCount(), 2u) << "once in the solid pass, once in the transparent one";
    EXPECT_EQ(empty->getRenderCount(), 0u);
    // Four opaque draws come first, two from solid and one each from mixed and partly. The blended
    // buffer is last although it is the first buffer of its mesh, because the transparent pass
    // follows the solid one.
    EXPECT_EQ(drawnMaterials(),
              (std::vector<CMaterial*>{opaque.get(), opaque.get(), opaque.get(), opaque.get(), blended.get()}))
        << "the buffer without a material is not drawn";
    // The last draw is the blended one, which only mixed contains, so its matrix must be that
    // node's.
    EXPECT_EQ(Driver->Draws.back().World, mixed->getAbsoluteTransformation());

    EXPECT_EQ(mixed->getMaterialCount(), 2u);
    EXPECT_EQ(mixed->getMaterial(0), blended);
    EXPECT_EQ(mixed->getMaterial(2), nullptr);
    EXPECT_EQ(mixed->getType(), ESNT_MESH);

    // A shadow caster draws only its opaque buffers in the caster pass.
    Driver->clear();
    // The pass is set by hand and the node rendered directly, without registration, so this checks
    // the choice that render makes for the current pass.
    Manager->setSceneNodeRenderPass(ESNRP_SHADOW_CASTER);
    mixed->render(nullptr);
    EXPECT_EQ(drawnMaterials(), (std::vector<CMaterial*>{opaque.get()}));
}

TEST_F(MeshNodeTest, ShadowCastersAreMarkedThroughTheHierarchy)
{
    // The tree is top, then group, then below and animated side by side. The flag has to pass
    // through a node that does not take it in order to reach below.
    CMeshSceneNode* top = add(new CMeshSceneNode(meshOf({})));
    CEmptySceneNode* group = new CEmptySceneNode(-1);
    top->addChild(group);
    group->drop();
    CMeshSceneNode* below = new CMeshSceneNode(meshOf({}));
    group->addChild(below);
    below->drop();
    CAnimatedMeshSceneNode* animated = new CAnimatedMeshSceneNode(new SAnimatedMesh(meshOf({})));
    group->addChild(animated);
    animated->drop();

    top->setNodeHierarchyAsShadowCaster(true);
    EXPECT_TRUE(top->getFlags() & ISceneNode::EF_SHADOW_CASTER);
    EXPECT_TRUE(below->getFlags() & ISceneNode::EF_SHADOW_CASTER);
    EXPECT_FALSE(group->getFlags() & ISceneNode::EF_SHADOW_CASTER) << "other classes pass the call on";
    // The animated node does not take the flag either, so marking a hierarchy affects only the
    // plain mesh nodes in this tree.
    EXPECT_FALSE(animated->getFlags() & ISceneNode::EF_SHADOW_CASTER);
    top->setNodeHierarchyAsShadowCaster(false);
    EXPECT_FALSE(below->getFlags() & ISceneNode::EF_SHADOW_CASTER);
}

TEST_F(MeshNodeTest, MeshNamesTravelThroughTheCache)
{
    Ptr<SAnimatedMesh> first = new SAnimatedMesh(meshOf({})), second = new SAnimatedMesh(meshOf({}));
    Manager->getMeshCache()->addMesh("First.mesh", first);
    Manager->getMeshCache()->addMesh("second.mesh", second);
    // A plain mesh node holds a single frame and the animated node the whole mesh. The cache knows
    // the entry by either, so both nodes write the same name.
    CMeshSceneNode* node = add(new CMeshSceneNode(first->getMesh(0)));
    CAnimatedMeshSceneNode* animated = add(new CAnimatedMeshSceneNode(first));
    // The setter takes frames per second, but the node keeps and returns frames per millisecond:
    // 25 becomes 0.025.
    animated->setAnimationSpeed(25.f);

    io::CAttributes* attributes = new io::CAttributes(nullptr);
    node->serializeAttributes(attributes);
    EXPECT_EQ(attributes->getString("Mesh"), "first.mesh");
    // The name is looked up with its case folded, and the node receives frame 0 of the animated
    // mesh found.
    attributes->setAttribute("Mesh", "Second.mesh");
    node->deserializeAttributes(attributes);
    EXPECT_EQ(node->getMesh(), second->getMesh(0));
    attributes->setAttribute("Mesh", "");
    node->deserializeAttributes(attributes);
    EXPECT_EQ(node->getMesh(), second->getMesh(0)) << "an empty name keeps the mesh";

    // Cleared so that the name read next is certain to come from the animated node.
    attributes->clear();
    animated->serializeAttributes(attributes);
    EXPECT_EQ(attributes->getString("Mesh"), "first.mesh");
    EXPECT_FLOAT_EQ(attributes->getFloat("FramesPerSecond"), 0.025f);
    EXPECT_TRUE(attributes->getBool("Looping"));
    attributes->setAttribute("Mesh", "second.mesh");
    // Despite its name the attribute holds frames per millisecond, so 0.05 is taken as it is and
    // not divided by 1000.
    attributes->setAttribute("FramesPerSecond", 0.05f);
    animated->deserializeAttributes(attributes);
    EXPECT_EQ(animated->getMesh(), second);
    EXPECT_FLOAT_EQ(animated->getAnimationSpeed(), 0.05f);
    attributes->drop();
}

TEST_F(MeshNodeTest, FramesFollowTheClockWithinTheLoop)
{
    Ptr<SAnimatedMesh> mesh = new SAnimatedMesh();
    Ptr<CMesh> frame = meshOf({material(Opaque)});
    // The same frame is added 100 times, as only the number of frames matters for the clock. The
    // default loop then runs from 0 to 99.
    for (int i = 0; i < 100; ++i)
        mesh->addMesh(frame);
    CAnimatedMeshSceneNode* node = add(new CAnimatedMeshSceneNode(mesh));
    EXPECT_EQ(node->getStartFrame(), 0);
    EXPECT_EQ(node->getEndFrame(), 99);
    // The bounds may come in either order and are limited to the frames there are: 120 and 10
    // become 10 to 99.
    node->setFrameLoop(120, 10);
    EXPECT_EQ(node->getStartFrame(), 10);
    EXPECT_EQ(node->getEndFrame(), 99);

    const std::uint32_t now = os::Timer::getTime();
    node->setFrameLoop(0, 50);
    // At the default 0.025 frames per millisecond, 50 frames last 2000 ms. After 2100 ms the loop
    // has wrapped once and stands 100 ms in, at 100 x 0.025 = 2.5.
    node->onAnimate(now + 2100);
    EXPECT_FLOAT_EQ(node->getFrameNr(), 2.5f) << "a loop of 2000 ms";
    // 7.5 / 0.025 = 300, so the node acts as if the animation had begun 300 ms ago, and asking for
    // the frame at the present time gives 7.5 again.
    node->setCurrentFrame(7.5f);
    node->onAnimate(now);
    EXPECT_FLOAT_EQ(node->getFrameNr(), 7.5f) << "the start time moved 300 ms back";

    CountingEnd* end = new CountingEnd();
    node->setAnimationEndCallback(end);
    node->setLoopMode(false);
    // Resets the start time, so that the later times count from frame 0: 1000 ms give frame 25,
    // still inside the loop and without a call.
    node->setCurrentFrame(0.f);
    node->onAnimate(now + 1000);
    EXPECT_FLOAT_EQ(node->getFrameNr(), 25.f);
    EXPECT_EQ(end->Calls, 0);
    // 3000 ms would be frame 75 and 4000 ms frame 100. Both are held at the end frame 50, and the
    // callback runs each time, so a callback must cope with being told more than once.
    node->onAnimate(now + 3000);
    node->onAnimate(now + 4000);
    EXPECT_FLOAT_EQ(node->getFrameNr(), 50.f);
    EXPECT_EQ(end->Calls, 2) << "told on every computation past the end";

    // A negative speed plays backwards. From frame 0 any time that passes leads below the start,
    // so the frame is held at 0 and the callback is told there too.
    node->setAnimationSpeed(-25.f);
    node->setCurrentFrame(0.f);
    node->onAnimate(now + 5000);
    EXPECT_FLOAT_EQ(node->getFrameNr(), 0.f) << "backwards it stops at the start";
    EXPECT_EQ(end->Calls, 3);
    end->drop();

    // The frame's mesh is drawn with the node's own mesh's materials.
    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Material, mesh->getMaterial(0).get());

    // The clone comes with a reference of its own, which the test drops. It carries over the loop
    // end and the speed, the latter in frames per millisecond.
    ISceneNode* copy = node->clone();
    EXPECT_EQ(static_cast<CAnimatedMeshSceneNode*>(copy)->getEndFrame(), 50);
    EXPECT_FLOAT_EQ(static_cast<CAnimatedMeshSceneNode*>(copy)->getAnimationSpeed(), -0.025f);
    copy->drop();
}

TEST_F(MeshNodeTest, OneShadowVolumeChildThatRemovingForgets)
{
    CAnimatedMeshSceneNode* node = add(new CAnimatedMeshSceneNode(new SAnimatedMesh(meshOf({material(Opaque)}))));
    // Without the driver feature no shadow node is made, and callers must be ready for null. The
    // same call succeeds below once the feature is on.
    EXPECT_EQ(node->addShadowVolumeSceneNode(nullptr, 7, true, 1000.f), nullptr) << "no stencil feature";

    Driver->enableFeature(static_cast<video::E_VIDEO_DRIVER_FEATURE>(3));
    IShadowVolumeSceneNode* shadow = node->addShadowVolumeSceneNode(nullptr, 7, true, 1000.f);
    ASSERT_TRUE(shadow);
    auto* volume = static_cast<CShadowVolumeSceneNode*>(shadow);
    EXPECT_EQ(volume->getVolumeType(), ESVT_ZFAIL);
    // A null shadow mesh means that the node's own mesh casts the shadow.
    EXPECT_EQ(volume->getShadowMesh().get(), node->getMesh().get());
    EXPECT_EQ(node->getChildren().size(), 1u);
    {
        tarn::test::ScopedGlobalLogger logger;
        // A second shadow is turned down with a log line while the first stays, so its mesh or
        // method cannot be changed by adding another.
        EXPECT_EQ(node->addShadowVolumeSceneNode(nullptr, 8, false, 1.f), nullptr);
        EXPECT_TRUE(logger.logger().contains("This node already has a shadow."));
    }

    Manager->drawAll();
    EXPECT_EQ(volume->getUpdateCount(), 1u) << "rebuilt on the first render after registering";

    ISceneNode* copy = node->clone();
    // A clone starts without a shadow, and one must be added to it if it is wanted.
    EXPECT_EQ(static_cast<CAnimatedMeshSceneNode*>(copy)->getShadow(), nullptr);
    copy->drop();

    // Removing the shadow only makes the node forget it: the node's own reference goes, the
    // shadow stays among the children with theirs. Removed again, it is an ordinary child.
    shadow->grab();
    EXPECT_TRUE(node->removeChild(shadow));
    EXPECT_EQ(node->getShadow(), nullptr);
    ASSERT_EQ(node->getChildren().size(), 1u);
    EXPECT_EQ(&node->getChildren().front(), shadow);
    EXPECT_EQ(shadow->getReferenceCount(), 2);
    // A caller who wants the shadow out of the tree has to remove it twice, since the first call
    // returns true as well while the child is still in the list.
    EXPECT_TRUE(node->removeChild(shadow));
    EXPECT_TRUE(node->getChildren().empty());
    EXPECT_EQ(shadow->getReferenceCount(), 1);
    shadow->drop();
}

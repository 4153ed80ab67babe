// Billboard nodes of a resource file: the database builds one for each node record with a
// billboard block, and each update turns the node's aim axis towards the active camera, freely
// or about its up axis, by position or by the camera's view axes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CColladaBillboardSceneNode.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using V = core::vector3d<float>;
using tarn::test::BdaeBillboard;
using tarn::test::BdaeLoc;
namespace bdae = tarn::test::bdae;

namespace {

class SceneDevice : public tarn::test::HeadlessDevice
{
public:
    explicit SceneDevice(korin::SCreationParameters parameters) : HeadlessDevice(parameters)
    {
        VideoDriver = new tarn::test::RecordingDriver(this);
        SceneManager = new scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
    }
};

// Under the parent node "p": billboards "free", "view", "axial", "same" (aim equal to up) and a
// billboard block that points outside the file ("lost"); "free" has a child "leaf" one unit
// along its aim axis.
std::string billboardFile(const float parentPosition[3])
{
    tarn::test::ResourceFileWriter file;
    tarn::test::ColladaWriter db(file);
    db.root(1);
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc parent = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(parent, "p", "p", "p", parentPosition);
    BdaeLoc nodes = db.libraryAt(parent + 56, 5, bdae::NodeSize);
    const char* const names[5] = {"free", "view", "axial", "same", "lost"};
    for (int i = 0; i < 5; ++i)
    {
        BdaeLoc at = nodes + i * bdae::NodeSize;
        db.node(at, names[i], names[i], names[i]);
        BdaeBillboard block;
        block.alignment = i == 1 ? 2 : 0;
        block.mode = i == 2 ? 2 : 0;
        if (i == 3)
            block.aim[2] = 0, block.aim[1] = 1;
        if (i == 4)
            file.u32(at + 76, 0x7FFFFFF0u);
        else
            db.billboard(at, block);
    }
    const float one[3] = {0, 0, 1};
    db.node(db.libraryAt(nodes + 56, 1, bdae::NodeSize), "leaf", "leaf", "leaf", one);
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    return file.finish();
}

class ColladaBillboardTest : public ::testing::Test
{
protected:
    ColladaBillboardTest() : SavedRoot(m_gAppPath), Root(Folder.path())
    {
        m_gAppPath = Root.data();
        korin::SCreationParameters parameters;
        parameters.EventReceiver = &Log;
        Device = new SceneDevice(parameters);
        Manager = Device->getSceneManager();
    }
    ~ColladaBillboardTest() override
    {
        Device->drop();
        m_gAppPath = SavedRoot;
    }

    collada::CRootSceneNode* load(const float parentPosition[3] = nullptr)
    {
        const float origin[3] = {0, 0, 0};
        tarn::test::writeBytes(Folder / "billboards.bdae", billboardFile(parentPosition ? parentPosition : origin));
        collada::CColladaDatabase database("billboards.bdae");
        collada::CRootSceneNode* root = database.constructScene(Manager->getVideoDriver());
        if (root)
        {
            Manager->getRootSceneNode()->addChild(root);
            root->drop();
        }
        return root;
    }

    scene::CCameraSceneNode* camera(const V& eye, const V& target, const V& up = V(0, 1, 0))
    {
        if (!Camera)
        {
            Camera = new scene::CCameraSceneNode(-1, eye, target);
            Manager->getRootSceneNode()->addChild(Camera);
            Camera->drop();
            Manager->setActiveCamera(Camera);
        }
        Camera->setPosition(eye);
        Camera->setTarget(target);
        Camera->setUpVector(up);
        Camera->updateAbsolutePosition(false);
        Camera->recalculateMatrices();
        return Camera;
    }

    scene::ISceneNode* updated(const char* name)
    {
        scene::ISceneNode* node = Manager->getSceneNodeFromName(name);
        if (node)
            Manager->getRootSceneNode()->updateAbsolutePosition(true);
        return node;
    }

    static V axis(const scene::ISceneNode& node, int column)
    {
        const core::CMatrix4<float>& m = node.getAbsoluteTransformation();
        return V(m[4 * column], m[4 * column + 1], m[4 * column + 2]);
    }

    tarn::test::TempFolder Folder{"tarn_billboards"};
    tarn::test::LogCapture Log;
    char* SavedRoot;
    std::string Root;
    SceneDevice* Device;
    scene::CSceneManager* Manager;
    scene::CCameraSceneNode* Camera = nullptr;
};

void expectNear(const V& actual, const V& expected)
{
    EXPECT_NEAR(actual.X, expected.X, 2e-3f);
    EXPECT_NEAR(actual.Y, expected.Y, 2e-3f);
    EXPECT_NEAR(actual.Z, expected.Z, 2e-3f);
}

V unit(V v)
{
    v.normalize();
    return v;
}

} // namespace

TEST_F(ColladaBillboardTest, EveryModeTurnsTheAimAxisTowardsTheCamera)
{
    ASSERT_NE(load(), nullptr);
    camera(V(10, 3, 2), V(0, 0, 0));
    const V toCamera = unit(V(10, 3, 2));

    scene::ISceneNode* free = updated("free");
    ASSERT_NE(free, nullptr);
    EXPECT_NE(dynamic_cast<collada::CBillboardSceneNode*>(free), nullptr);
    EXPECT_EQ(free->getType(), scene::ESNT_COLLADA_NODE);
    expectNear(unit(axis(*free, 2)), toCamera);
    expectNear(unit(axis(*free, 0)), V(0.196f, 0, -0.981f));
    // The child turns with it: one unit along the aim axis, towards the camera.
    expectNear(Manager->getSceneNodeFromName("leaf")->getAbsolutePosition(), toCamera);

    // The view axes: the aim goes against the view direction and x along the camera's right
    // axis (the view matrix's first row), whatever the node's place.
    scene::ISceneNode* view = updated("view");
    expectNear(unit(axis(*view, 2)), toCamera);
    const core::CMatrix4<float>& v = Camera->getViewMatrix();
    expectNear(unit(axis(*view, 0)), V(v[0], v[4], v[8]));
    camera(V(10, 3, 2), V(10, 3, -20));
    updated("view");
    expectNear(unit(axis(*view, 2)), V(0, 0, 1));
    camera(V(10, 3, 2), V(0, 0, 0));

    // About the up axis only: the up axis stays, the aim turns within the ground plane.
    scene::ISceneNode* axial = updated("axial");
    expectNear(unit(axis(*axial, 1)), V(0, 1, 0));
    expectNear(unit(axis(*axial, 2)), unit(V(10, 0, 2)));

    // Aim and up axes alike: no frame, the subtree collapses onto the parent's place.
    scene::ISceneNode* same = updated("same");
    expectNear(axis(*same, 0), V(0, 0, 0));
    expectNear(axis(*same, 2), V(0, 0, 0));

    // A block outside the file: refused, an ordinary node.
    scene::ISceneNode* lost = updated("lost");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(dynamic_cast<collada::CBillboardSceneNode*>(lost), nullptr);
    EXPECT_TRUE(Log.contains("billboard block lies outside the resource file"));

    // Moving the camera turns the nodes at the next update, with no relative change.
    camera(V(-5, 0, 0), V(0, 0, 0));
    updated("free");
    expectNear(unit(axis(*free, 2)), V(-1, 0, 0));
}

TEST_F(ColladaBillboardTest, FromStraightAboveTheAxialTurnIsAQuarter)
{
    const float at[3] = {2, 0, 1};
    ASSERT_NE(load(at), nullptr);
    camera(V(2, 10, 1), V(2, 0, 1), V(0, 0, 1));
    scene::ISceneNode* axial = updated("axial");
    expectNear(axial->getAbsolutePosition(), V(2, 0, 1));
    expectNear(unit(axis(*axial, 1)), V(0, 1, 0));
    const V aim = unit(axis(*axial, 2));
    EXPECT_NEAR(aim.Y, 0.f, 1e-3f);
    EXPECT_NEAR(std::fabs(aim.X), 1.f, 1e-3f) << "a quarter turn about the up axis";
}

TEST_F(ColladaBillboardTest, WithoutCameraOrParentTheOrdinaryRuleApplies)
{
    collada::CRootSceneNode* root = load();
    ASSERT_NE(root, nullptr);
    // No active camera: the parent's transformation times the relative one.
    scene::ISceneNode* free = updated("free");
    ASSERT_NE(free, nullptr);
    expectNear(axis(*free, 2), V(0, 0, 1));

    // Taken out of the tree: without a parent, the ordinary rule again.
    camera(V(10, 3, 2), V(0, 0, 0));
    free->grab();
    free->remove();
    free->setPosition(V(7, 0, 0));
    free->updateAbsolutePosition(true);
    EXPECT_EQ(free->getParent(), nullptr);
    expectNear(free->getAbsolutePosition(), V(7, 0, 0));
    free->drop();
}

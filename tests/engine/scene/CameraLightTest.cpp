// The camera's projection, view and frustum, its place as the manager's active camera, and
// the light node's box, culling, colours and the life of its light.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/io/CAttributes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using namespace korin::scene;

namespace {

template <class T> using Ptr = boost::intrusive_ptr<T>;

// The false makes the pointer adopt the reference that new created. With the default, one
// reference too many would remain and the camera would not be destroyed.
Ptr<CCameraSceneNode> camera(const core::vector3d<float>& position, const core::vector3d<float>& target)
{
    return Ptr<CCameraSceneNode>(new CCameraSceneNode(-1, position, target), false);
}

class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Driver = new tarn::test::RecordingDriver();
        Manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        // The counters are static and so shared by all managers; without the reset, a test would
        // also see the calls of earlier ones.
        CSceneManager::Stats = CSceneManager::SStats();
    }
    void TearDown() override
    {
        Manager->drop();
        Driver->drop();
    }

    tarn::test::RecordingDriver* Driver = nullptr;
    CSceneManager* Manager = nullptr;
};

class CameraTest : public SceneFixture
{
};

} // namespace

TEST(Camera, DefaultProjectionAndFarToInfinity)
{
    Ptr<CCameraSceneNode> cam = camera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 100));
    const core::CMatrix4<float>& p = cam->getProjectionMatrix();
    // The vertical scale is 1 / tan(fov / 2): 1.3763819 belongs to a field of view of 72 degrees.
    // The horizontal one is that divided by the aspect 4/3.
    EXPECT_FLOAT_EQ(p[5], 1.3763819f);
    EXPECT_FLOAT_EQ(p[0], 1.0322864f);
    // With near 1 and far 3000, the depth scale is 3000 / 2999 = 1.0003334, and the offset is the
    // same times -near.
    EXPECT_FLOAT_EQ(p[10], 1.0003334f);
    EXPECT_FLOAT_EQ(p[14], -1.0003334f);
    EXPECT_EQ(p[11], 1.f);
    EXPECT_EQ(p[15], 0.f);
    EXPECT_FALSE(p.getDefinitelyIdentityMatrix());
    EXPECT_EQ(cam->getType(), ESNT_CAMERA);
    EXPECT_EQ(cam->getAutomaticCulling(), EAC_OFF);

    cam->setNearValue(2.f);
    cam->setFarToInifinity(true);
    // Setting a far value must not end the infinite projection: the depth terms stay at their
    // limits, 1 and -near. A far plane at 123 would give 123 / 121 instead.
    cam->setFarValue(123.f);
    EXPECT_EQ(cam->getProjectionMatrix()[10], 1.f);
    EXPECT_EQ(cam->getProjectionMatrix()[14], -2.f);

    // Orthographic: half the view height is the magnification.
    core::CMatrix4<float> any;
    // The matrix passed in serves to switch the camera to orthographic; setMAG() then computes the
    // projection anew, with 1 / 5 = 0.2 as the vertical scale.
    cam->setProjectionMatrix(any, true);
    cam->setMAG(5.f);
    EXPECT_FLOAT_EQ(cam->getProjectionMatrix()[5], 0.2f);
    EXPECT_FLOAT_EQ(cam->getProjectionMatrix()[15], 1.f);
}

TEST(Camera, ViewMatrixFromPositionTargetAndUp)
{
    // Looking along +z with y up, x = z × up is (-1, 0, 0), hence the -1 in the first entry. The
    // 10 is the camera's distance behind the origin.
    Ptr<CCameraSceneNode> cam = camera(core::vector3d<float>(0, 0, -10), core::vector3d<float>(0, 0, 0));
    cam->recalculateMatrices();
    const core::CMatrix4<float>& v = cam->getViewMatrix();
    // z towards the target, x = z × up, y = x × z.
    const float expected[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(v[i], expected[i]) << i;
    // The view-projection and the inverse view follow.
    const SViewFrustum& f = *cam->getViewFrustum();
    EXPECT_EQ(f.Matrices[SViewFrustum::ETS_VIEW_PROJECTION], cam->getProjectionMatrix() * v);
    core::vector3d<float> origin(0, 0, 0);
    // The origin of view space is the camera itself, so the inverse view must take it to the
    // camera's position.
    f.Matrices[SViewFrustum::ETS_VIEW_INVERSE].transformVect(origin);
    EXPECT_TRUE(origin.equals(core::vector3d<float>(0, 0, -10)));

    // Straight down: the up vector is nudged and the matrix stays whole.
    Ptr<CCameraSceneNode> down = camera(core::vector3d<float>(0, 10, 0), core::vector3d<float>(0, 0, 0));
    // The view direction is parallel to the up vector here, so z × up would be zero and
    // normalizing it would give no usable axis.
    down->recalculateMatrices();
    const core::CMatrix4<float>& d = down->getViewMatrix();
    EXPECT_FLOAT_EQ(d[8], 1.f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(std::isnan(d[i])) << i;
    EXPECT_EQ(down->getUpVector(), core::vector3d<float>(0, 1, 0)) << "only this computation is nudged";
}

TEST_F(CameraTest, FrustumCullingKeepsBoxesInViewAndDropsOthers)
{
    Ptr<CCameraSceneNode> cam = camera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 100));
    Manager->getRootSceneNode()->addChild(cam.get());
    Manager->setActiveCamera(cam.get());
    // Culling reads the planes and the box of the active camera's frustum, which are computed from
    // its matrices, so these must be up to date first.
    cam->recalculateMatrices();

    const core::aabbox3d<float> ahead(-1, -1, 99, 1, 1, 101);
    const core::aabbox3d<float> behind(-1, -1, -101, 1, 1, -99);
    const core::aabbox3d<float> beyondFar(-1, -1, 3100, 1, 1, 3200);
    // Beside the view to the right but inside the frustum's box.
    const core::aabbox3d<float> aside(900, -1, 100, 910, 1, 101);
    // Between the camera and the near plane.
    const core::aabbox3d<float> nearCamera(-0.1f, -0.1f, 0.2f, 0.1f, 0.1f, 0.5f);
    struct Case
    {
        const core::aabbox3d<float>& Box;
        E_CULLING_TYPE Type;
        bool Culled;
    };
    // The table also fixes the differences between the modes: EAC_FRUSTUM_BOX_3 keeps the box in
    // front of the near plane that EAC_FRUSTUM_BOX drops, and EAC_FRUSTUM_SPHERE does not cull
    // even the box behind the camera.
    const Case cases[] = {
        {ahead, EAC_BOX, false},        {ahead, EAC_FRUSTUM_BOX, false},     {ahead, EAC_FRUSTUM_BOX_3, false},
        {behind, EAC_BOX, true},        {behind, EAC_FRUSTUM_BOX, true},     {beyondFar, EAC_FRUSTUM_BOX, true},
        {aside, EAC_BOX, false},        {aside, EAC_FRUSTUM_BOX, true},      {aside, EAC_FRUSTUM_BOX_3, true},
        {nearCamera, EAC_FRUSTUM_BOX, true}, {nearCamera, EAC_FRUSTUM_BOX_3, false},
        {behind, EAC_OFF, false},       {behind, EAC_FRUSTUM_SPHERE, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Manager->isCulled(c.Box, c.Type), c.Culled)
            << c.Box.MinEdge.X << "," << c.Box.MinEdge.Z << " type " << c.Type;
}

TEST_F(CameraTest, OnlyTheActiveCameraRegistersAndRemovingItClearsTheManager)
{
    Ptr<CCameraSceneNode> active = camera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    Ptr<CCameraSceneNode> other = camera(core::vector3d<float>(5, 0, 0), core::vector3d<float>(0, 0, 1));
    Manager->getRootSceneNode()->addChild(active.get());
    Manager->getRootSceneNode()->addChild(other.get());
    Manager->setActiveCamera(active.get());

    // An inactive camera still recomputes its matrices when asked to register, but makes no call
    // to the manager, so the counter stays at 0.
    other->onRegisterSceneNode();
    EXPECT_EQ(CSceneManager::Stats.Calls, 0u);
    EXPECT_EQ(other->getViewFrustum()->cameraPosition, core::vector3d<float>(5, 0, 0)) << "its matrices are fresh";
    active->onRegisterSceneNode();
    // The active camera has already registered itself, and this second attempt is refused. Both
    // count as calls, and the refused one also counts as culled.
    EXPECT_FALSE(Manager->registerNodeForRendering(active.get(), nullptr, nullptr, ESNRP_CAMERA, nullptr, 0));
    EXPECT_EQ(CSceneManager::Stats.Calls, 2u);
    EXPECT_EQ(CSceneManager::Stats.Culled, 1u);
    Manager->renderLists(Driver);
    EXPECT_EQ(Driver->getTransform(video::ETS_VIEW), active->getViewMatrix());
    EXPECT_EQ(Driver->getTransform(video::ETS_PROJECTION), active->getProjectionMatrix());

    // The local pointer keeps the camera alive, so it is the removal from the scene that clears
    // the manager's active camera, not the destructor.
    active->remove();
    EXPECT_EQ(Manager->getActiveCamera(), nullptr);
}

TEST_F(CameraTest, AttributesIgnoreTheStoredAspect)
{
    Ptr<CCameraSceneNode> cam = camera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    Ptr<io::CAttributes> set(new io::CAttributes(), false);
    cam->serializeAttributes(set.get());
    EXPECT_FLOAT_EQ(set->getFloat("Aspect"), 1.3333334f);
    // A value unlike the default, so that the copy would show it if the stored aspect were read.
    // The other attributes changed here are taken over.
    set->setAttribute("Aspect", 2.5f);
    set->setAttribute("Fovy", 1.f);
    set->setAttribute("ZFar", 50.f);
    set->setAttribute("Target", core::vector3d<float>(1, 2, 3));
    Ptr<CCameraSceneNode> copy = camera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    copy->deserializeAttributes(set.get());
    EXPECT_FLOAT_EQ(copy->getAspectRatio(), 1.3333334f) << "no render target: 4/3";
    EXPECT_EQ(copy->getFOV(), 1.f);
    EXPECT_EQ(copy->getFarValue(), 50.f);
    EXPECT_EQ(copy->getTarget(), core::vector3d<float>(1, 2, 3));
}

TEST_F(CameraTest, TheAspectIsTheRenderTargetsWidthOverItsHeight)
{
    Ptr<CCameraSceneNode> cam = camera(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    Manager->getRootSceneNode()->addChild(cam.get());
    Ptr<io::CAttributes> set(new io::CAttributes(), false);
    cam->serializeAttributes(set.get());
    // A target of no height keeps 4/3: width over 0 would give a projection of no number.
    const struct
    {
        std::int32_t width, height;
        float aspect;
    } cases[] = {{800, 600, 800.f / 600.f}, {600, 1024, 600.f / 1024.f}, {800, 0, 4.f / 3.f}, {0, 0, 4.f / 3.f}};
    for (const auto& c : cases)
    {
        Driver->onResize(core::dimension2d<std::int32_t>(c.width, c.height));
        ASSERT_EQ(Driver->getCurrentRenderTarget()->getSize().Height, c.height);
        // Reading the attributes is what makes the camera take its aspect from the current target,
        // so it is repeated after each change of size.
        cam->deserializeAttributes(set.get());
        EXPECT_FLOAT_EQ(cam->getAspectRatio(), c.aspect) << c.width << " x " << c.height;
    }
}

TEST_F(CameraTest, ADegenerateViewProjectionHasNoFrustum)
{
    Ptr<CCameraSceneNode> cam = camera(core::vector3d<float>(1, 2, 3), core::vector3d<float>(1, 2, 100));
    core::CMatrix4<float> zero;
    for (int i = 0; i < 16; ++i)
        zero[i] = 0.f;
    cam->setProjectionMatrix(zero, false);
    cam->recalculateMatrices();
    // Every plane is scaled by -1/|normal| like any other: zero rows give planes of no number.
    const SViewFrustum* frustum = cam->getViewFrustum();
    for (int plane = 0; plane < SViewFrustum::VF_PLANE_COUNT; ++plane)
    {
        // The normal's length is 0, so the scale is -1/0, an infinity, and zero times infinity is
        // not a number.
        EXPECT_TRUE(std::isnan(frustum->planes[plane].Normal.X)) << plane;
        EXPECT_TRUE(std::isnan(frustum->planes[plane].D)) << plane;
    }
    // No corner is found: the box is the camera's point alone.
    EXPECT_EQ(frustum->getBoundingBox().MinEdge, core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(frustum->getBoundingBox().MaxEdge, core::vector3d<float>(1, 2, 3));
}

TEST(LightNode, BoxAndCullingFollowTheLightType)
{
    Ptr<CLightSceneNode> light(new CLightSceneNode(3, core::vector3d<float>(1, 2, 3), video::SColorf(1, 0.5f, 0, 1), 10.f),
                               false);
    EXPECT_EQ(light->getType(), ESNT_LIGHT);
    // The box is centred on the node's own origin and not on its position (1, 2, 3); a radius of
    // 10 gives a half size of 50.
    EXPECT_EQ(light->getBoundingBox(), core::aabbox3d<float>(-50, -50, -50, 50, 50, 50));
    EXPECT_EQ(light->getAutomaticCulling(), EAC_BOX);
    // The specular colour is the light's colour moved 30 percent towards white, 0.3 + 0.7c: 0.5
    // becomes 0.65, 0 becomes 0.3, and 1 stays.
    const video::SColorf specular = light->getLight()->getSpecularColor();
    EXPECT_FLOAT_EQ(specular.r, 1.f);
    EXPECT_FLOAT_EQ(specular.g, 0.65f);
    EXPECT_FLOAT_EQ(specular.b, 0.3f);
    EXPECT_FLOAT_EQ(specular.a, 1.f);

    // A new radius alone does not refresh the box; a new type does.
    light->getLight()->setRadius(2.f);
    EXPECT_EQ(light->getBoundingBox(), core::aabbox3d<float>(-50, -50, -50, 50, 50, 50));
    // Changing the type on the light reaches the node that owns it: the box shrinks to a point and
    // culling goes off, as a directional light has no place it could be culled by.
    light->getLight()->setType(video::ELT_DIRECTIONAL);
    EXPECT_EQ(light->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(light->getAutomaticCulling(), EAC_OFF);

    Ptr<CLightSceneNode> unbounded(new CLightSceneNode(), false);
    EXPECT_EQ(unbounded->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(unbounded->getAutomaticCulling(), EAC_OFF);
}

TEST(LightNode, TheLightFollowsTheNodeAndOutlivesItWithACopyOfItsMatrix)
{
    Ptr<CLightSceneNode> node(new CLightSceneNode(-1, core::vector3d<float>(4, 5, 6), video::SColorf(1, 1, 1), 1.f),
                              false);
    // A second reference to the light, which lets it outlive the node further down.
    boost::intrusive_ptr<video::CLight> held = node->getLight();
    ASSERT_TRUE(held->getAbsoluteTransformation());
    EXPECT_EQ(held->getAbsoluteTransformation()->getTranslation(), core::vector3d<float>(4, 5, 6));
    node->setPosition(7, 8, 9);
    // The light reads the node's absolute matrix, so a new position shows in it once that matrix
    // has been updated; nothing is set on the light itself.
    node->updateAbsolutePosition(false);
    EXPECT_EQ(held->getAbsoluteTransformation()->getTranslation(), core::vector3d<float>(7, 8, 9));

    // A clone has a light of its own that follows the clone.
    Ptr<ISceneNode> copy(node->clone(), false);
    const boost::intrusive_ptr<video::CLight>& copied = static_cast<CLightSceneNode*>(copy.get())->getLight();
    EXPECT_NE(copied, held);
    // Compares addresses, not values: the cloned light must point at the clone's matrix. Pointing
    // at the original's would make it follow the wrong node.
    EXPECT_EQ(copied->getAbsoluteTransformation(), &copy->getAbsoluteTransformation());

    // Destroys the node, as this is its last reference. The light must by then hold its own copy
    // of the matrix, or its pointer would lead into freed memory.
    node.reset();
    ASSERT_TRUE(held->getAbsoluteTransformation());
    EXPECT_FALSE(held->isAttachedToSource());
    EXPECT_EQ(held->getAbsoluteTransformation()->getTranslation(), core::vector3d<float>(7, 8, 9));
}

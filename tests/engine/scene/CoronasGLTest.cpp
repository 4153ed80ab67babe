// Coronas drawn by the scene manager through the OpenGL ES 2 driver on a real headless context:
// the flare sits where the node is seen, keeps its size on screen at any distance, and an
// occlusion callback hides it.

#include <gtest/gtest.h>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CCoronasSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "tests/engine/scene/SceneGLEffects.h"

using namespace korin;
using namespace korin::scene;
using korin::collada::CCoronasSceneNode;

namespace {

constexpr std::uint32_t Green = 0xFF00FF00u;

class CoronasGLTest : public tarn::test::SceneGLFixture
{
protected:
    void SetUp() override
    {
        tarn::test::SceneGLFixture::SetUp();
        if (!Driver)
            return;
        Manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
        camera->setAspectRatio(1.f);
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);
    }
    void TearDown() override
    {
        if (Manager)
            Manager->drop();
        tarn::test::SceneGLFixture::TearDown();
    }

    CCoronasSceneNode* corona(const core::vector3d<float>& at)
    {
        CCoronasSceneNode* node = new CCoronasSceneNode(Driver, -1, at, tinted(core::vector4d<float>(0, 1, 0, 1)),
                                                        core::dimension2d<float>(0.1f, 0.1f),
                                                        video::SColor(255, 255, 255, 255));
        node->setPosition(at);
        Manager->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    void frame()
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        Manager->update(0.f, false);
        Manager->drawAll();
        Driver->endScene();
    }

    // The green pixels of a screen row.
    int greenInRow(int y) const
    {
        int count = 0;
        for (int x = 0; x < screenWidth(); ++x)
            count += screenPixel(x, y) == Green ? 1 : 0;
        return count;
    }

    CSceneManager* Manager = nullptr;
};

bool blocked(const core::line3d<float>&) { return true; }

} // namespace

TEST_F(CoronasGLTest, SeenWhereTheNodeIsAtOneSizeWhateverTheDistance)
{
    CCoronasSceneNode* node = corona(core::vector3d<float>(0, 0, 10));
    frame();
    EXPECT_EQ(screenPixel(32, 32), Green);
    EXPECT_EQ(screenPixel(2, 2), 0xFF000000u);
    const int nearWidth = greenInRow(32);
    EXPECT_GT(nearWidth, 4);
    EXPECT_LT(nearWidth, 40);

    // Ten times as far: the same width on screen.
    node->setPosition(core::vector3d<float>(0, 0, 100));
    frame();
    EXPECT_NEAR(greenInRow(32), nearWidth, 1);

    // Off to one side and up: the flare follows the node on screen, away from the centre.
    node->setPosition(core::vector3d<float>(3, 3, 10));
    frame();
    EXPECT_EQ(screenPixel(32, 32), 0xFF000000u);
    int seen = 0;
    for (int y = 0; y < 32; ++y)
        seen += greenInRow(y);
    EXPECT_GT(seen, 0) << "in the upper half";

    node->setPosition(core::vector3d<float>(0, 0, 10));
    node->Callback = blocked;
    frame();
    EXPECT_EQ(screenPixel(32, 32), 0xFF000000u);
}

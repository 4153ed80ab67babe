// The sky box drawn by the scene manager through the OpenGL ES 2 driver on a real headless
// context: each face shows its own texture around the camera, wherever the camera stands.

#include <gtest/gtest.h>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "tests/engine/scene/SceneGLEffects.h"

using namespace korin;
using namespace korin::scene;

namespace {

class SkyBoxGLTest : public tarn::test::SceneGLFixture
{
protected:
    // A one-texel texture of the colour (0xAABBGGRR).
    boost::intrusive_ptr<video::ITexture> solid(const char* name, std::uint32_t colour)
    {
        std::uint8_t texel[4];
        for (int c = 0; c < 4; ++c)
            texel[c] = static_cast<std::uint8_t>(colour >> (8 * c));
        video::CTextureManager& textures = *Driver->getTextureManager();
        boost::intrusive_ptr<video::CImage> image =
            textures.createImageFromData(video::EPF_R8G8B8A8, core::dimension2d<int>(1, 1), texel, false, true);
        return image ? textures.addTexture(name, image) : nullptr;
    }

    void frame(CSceneManager& manager)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        manager.drawAll();
        Driver->endScene();
    }
};

} // namespace

TEST_F(SkyBoxGLTest, EachFaceShowsItsTextureAroundTheCamera)
{
    // Argument order: y = +10, y = -10, x = +10, x = -10, z = -10, z = +10.
    const std::uint32_t colours[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u};
    boost::intrusive_ptr<video::ITexture> textures[6];
    const char* const names[6] = {"up", "down", "plusX", "minusX", "minusZ", "plusZ"};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(textures[i] = solid(names[i], colours[i]));

    CSceneManager* manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    CSkyBoxSceneNode* box = new CSkyBoxSceneNode(Driver, textures[0], textures[1], textures[2], textures[3],
                                                 textures[4], textures[5], -1);
    manager->getRootSceneNode()->addChild(box);
    box->drop();

    // The camera stands far outside the cube's own half-size of 10: the cube follows it.
    const core::vector3d<float> at(100, -40, 250);
    struct Look
    {
        core::vector3d<float> direction, up;
        std::uint32_t colour;
    };
    const Look looks[] = {
        {core::vector3d<float>(0, 0, 1), core::vector3d<float>(0, 1, 0), colours[5]},
        {core::vector3d<float>(0, 0, -1), core::vector3d<float>(0, 1, 0), colours[4]},
        {core::vector3d<float>(1, 0, 0), core::vector3d<float>(0, 1, 0), colours[2]},
        {core::vector3d<float>(-1, 0, 0), core::vector3d<float>(0, 1, 0), colours[3]},
        {core::vector3d<float>(0, 1, 0), core::vector3d<float>(0, 0, 1), colours[0]},
        {core::vector3d<float>(0, -1, 0), core::vector3d<float>(0, 0, 1), colours[1]},
    };
    for (const Look& look : looks)
    {
        SCOPED_TRACE(testing::Message() << look.direction.X << " " << look.direction.Y << " " << look.direction.Z);
        camera->setPosition(at);
        camera->setTarget(at + look.direction);
        camera->setUpVector(look.up);
        manager->update(0.f, false);
        frame(*manager);
        // The faced texture fills the whole view, corners included.
        EXPECT_EQ(screenPixel(32, 32), look.colour);
        EXPECT_EQ(screenPixel(1, 1), look.colour);
        EXPECT_EQ(screenPixel(62, 62), look.colour);
    }

    // Turning the node turns the cube: a quarter turn about y brings the face x = -10 in front.
    box->setRotation(core::quaternion(0, 0.70710678f, 0, 0.70710678f));
    camera->setTarget(at + core::vector3d<float>(0, 0, 1));
    camera->setUpVector(core::vector3d<float>(0, 1, 0));
    manager->update(0.f, false);
    frame(*manager);
    const std::uint32_t turned = screenPixel(32, 32);
    EXPECT_TRUE(turned == colours[2] || turned == colours[3]) << std::hex << turned;
    EXPECT_NE(turned, colours[5]);
    manager->drop();
}

TEST_F(SkyBoxGLTest, FacesWithoutTextureAreNotDrawn)
{
    boost::intrusive_ptr<video::ITexture> up = solid("onlyUp", 0xFF0000FFu);
    ASSERT_TRUE(up);
    CSceneManager* manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 1));
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    CSkyBoxSceneNode* box = new CSkyBoxSceneNode(Driver, up, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    manager->getRootSceneNode()->addChild(box);
    box->drop();

    // Looking up at 45 degrees along the edge of y = +10 and z = +10: the upper half of the view
    // shows the textured face, the lower half stays clear.
    camera->setTarget(core::vector3d<float>(0, 1, 1));
    manager->update(0.f, false);
    frame(*manager);
    EXPECT_EQ(screenPixel(32, 8), 0xFF0000FFu);
    EXPECT_EQ(screenPixel(32, 56), 0xFF000000u);
    EXPECT_EQ(screenPixel(2, 61), 0xFF000000u);
    manager->drop();
}

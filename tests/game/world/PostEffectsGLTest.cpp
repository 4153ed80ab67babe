// The post-effect stage on a headless OpenGL ES 2 context at the tablet's 1024 × 600: the
// render texture and its quad, frames drawn through the effects read back as pixels.

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "game/world/PostEffects.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/GLContext.h"
#include "tools/writers/PostEffectWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;
namespace video = korin::video;

namespace {

korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }

} // namespace

class PostEffectsGL : public WorldFixture
{
protected:
    void open(int width, int height)
    {
        Width = width;
        Height = height;
        if (!GL.open(width, height))
            GTEST_SKIP() << GL.failure();
        startDevice(makeGLES2);
        ASSERT_NE(Device->getVideoDriver(), nullptr);
        Driver = Device->getVideoDriver();
        Driver->onResize(korin::core::dimension2d<std::int32_t>(width, height));
        Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, width, height));
    }

    void writeEffects(bool withFile = true)
    {
        if (withFile)
            put("PostEffect.bdae", bdae::postEffects("shaders/"));
        for (const auto& shader : bdae::postEffectShaders())
            put("shaders/" + shader.first, shader.second);
        for (const auto& shader : bdae::builtInShaders())
            put("shaders/" + shader.first, shader.second);
        put("DefaultEffects.bdae", bdae::builtInEffects("shaders/"));
        const std::vector<std::uint8_t> normals = sphereNormalTga();
        put("sphere_normal_tga", std::string(normals.begin(), normals.end()));
    }

    void TearDown() override
    {
        delete Effects;
        Effects = nullptr;
        WorldFixture::TearDown();
        GL.close();
    }

    // One frame: the "scene" is a full-screen gradient whose corner colours change with `shade`.
    std::vector<std::uint8_t> frame(int shade, bool throughEffects = true)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        if (throughEffects && Effects)
            Effects->PreDraw();
        const video::SColor corners[4] = {video::SColor(255, 200, shade, 20), video::SColor(255, 20, 200, shade),
                                          video::SColor(255, shade, 20, 200), video::SColor(255, 240, 240, shade)};
        Driver->drawFullScreenQuad(corners);
        if (throughEffects && Effects)
            Effects->PostDraw();
        Driver->endScene();
        glFinish();
        return GL.readPixels(0, 0, Width, Height);
    }

    GLContext GL;
    video::IVideoDriver* Driver = nullptr;
    PostEffects* Effects = nullptr;
    int Width = 0, Height = 0;
};

TEST_F(PostEffectsGL, TheNullEffectGivesTheFrameBack)
{
    open(1024, 600);
    writeEffects();
    Effects = new PostEffects(scene());
    ASSERT_TRUE(Effects->IsUsable());
    const std::vector<std::uint8_t> plain = frame(60, false);
    Effects->ActivateEffect(PostEffects::k_null);
    const std::vector<std::uint8_t> through = frame(60);
    ASSERT_EQ(plain.size(), through.size());
    int worst[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 3 < plain.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            worst[c] = std::max(worst[c], std::abs(int(plain[i + c]) - int(through[i + c])));
    EXPECT_LE(worst[0], 8);
    EXPECT_LE(worst[1], 4);
    EXPECT_LE(worst[2], 8);
}

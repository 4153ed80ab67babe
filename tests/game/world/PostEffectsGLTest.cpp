// The post-effect stage on a headless OpenGL ES 2 context at the tablet's 1024 × 600: the
// render texture and its quad, frames drawn through the effects read back as pixels.

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <cstdlib>
#include <vector>

#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "game/app/Constants.h"
#include "game/world/BulletTraceManager.h"
#include "game/world/PostEffects.h"
#include "game/world/ShadowManager.h"
#include "tools/writers/ConstantsWriter.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/GLContext.h"
#include "tools/writers/PostEffectWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;
namespace video = korin::video;

namespace {

// Draws frames through PostEffects with a real OpenGL ES 2 driver and judges them by the pixels
// read back, by the effects' parameters and by what the driver reports. The fixture opens a
// context, starts a device on it and writes the shaders and effect files; frame() then runs clear,
// PreDraw, scene, PostDraw and read-back in that order. A frame drawn without the effects serves
// as the reference where a test needs one. A second fixture reuses the same context and pixel
// helpers for scene nodes that draw themselves: a ground shadow and a bullet tracer.
korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }

} // namespace

// The tests on this fixture call open(), writeEffects() and new PostEffects(scene()) in that
// order, and TearDown undoes it in reverse. Driver is borrowed from the device, while Effects is
// owned here.
class PostEffectsGL : public WorldFixture
{
protected:
    void open(int width, int height)
    {
        Width = width;
        Height = height;
        if (!GL.open(width, height))
            GTEST_SKIP() << GL.failure();
        // The driver makes its GL calls on the current context, so the context is opened before
        // the device that creates the driver.
        startDevice(makeGLES2);
        ASSERT_NE(Device->getVideoDriver(), nullptr);
        Driver = Device->getVideoDriver();
        // The driver's size and the viewport of its current target are set separately, and both
        // must match the context for frame() to fill the whole area that it reads back.
        Driver->onResize(korin::core::dimension2d<std::int32_t>(width, height));
        Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, width, height));
    }

    // With withFile false only PostEffect.bdae is left out. The shaders and the built-in effects
    // are still written, so what a test then sees comes from the missing effects file alone.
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
        // The effects go first, while the device and the context they were created on still exist;
        // the context closes last, after the base class has taken down the device.
        delete Effects;
        Effects = nullptr;
        WorldFixture::TearDown();
        GL.close();
    }

    // One frame: the "scene" is the clear colour, which changes with `shade`; a scene that
    // does not draw leaves the frame's pixels as they are.
    std::vector<std::uint8_t> frame(int shade, bool throughEffects = true, bool sceneDraws = true)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        // The frame's own target starts black, so a PostDraw that failed to cover the screen would
        // leave black pixels rather than the scene's colour.
        Driver->clearBuffers(1 | 2);
        // The scene's colour is set before PreDraw on purpose: if PreDraw cleared the colour of
        // its texture, the texture would take this colour even when sceneDraws is false, and the
        // depth-only test would notice.
        Driver->setClearColor(video::SColor(255, 200, shade, 20));
        if (throughEffects && Effects)
            Effects->PreDraw();
        if (sceneDraws)
            Driver->clearBuffers(1 | 2);
        if (throughEffects && Effects)
            Effects->PostDraw();
        Driver->endScene();
        glFinish();
        return GL.readPixels(0, 0, Width, Height);
    }

    // The RGB of a pixel, row 0 at the bottom.
    std::uint32_t pixel(const std::vector<std::uint8_t>& rgba, int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 4;
        // Packs the bytes as 0xRRGGBB and drops alpha, so 200, 60, 20 reads as 0xC83C14. At a
        // width of 1024, pixel (10, 10) starts at byte (10 × 1024 + 10) × 4 = 41000.
        return (std::uint32_t(rgba[i]) << 16) | (std::uint32_t(rgba[i + 1]) << 8) | rgba[i + 2];
    }

    GLContext GL;
    video::IVideoDriver* Driver = nullptr;
    // Deleted by TearDown; a test that replaces it midway has to delete it and reset it to null
    // first.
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
    // Checks the reference itself, so that two equally wrong pictures cannot pass the comparison
    // below.
    EXPECT_EQ(pixel(plain, 10, 10), 0xC83C14u);
    Effects->ActivateEffect(PostEffects::k_null);
    const std::vector<std::uint8_t> through = frame(60);
    ASSERT_EQ(plain.size(), through.size());
    int worst[3] = {0, 0, 0};
    // Keeps the largest difference of each channel over the whole frame; alpha is skipped. The
    // limits of 8, 4 and 8 are wide enough for a target with 5, 6 and 5 bits a channel, whose
    // steps are 256 / 32 = 8 and 256 / 64 = 4.
    for (std::size_t i = 0; i + 3 < plain.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            worst[c] = std::max(worst[c], std::abs(int(plain[i + c]) - int(through[i + c])));
    EXPECT_LE(worst[0], 8);
    EXPECT_LE(worst[1], 4);
    EXPECT_LE(worst[2], 8);
}

TEST_F(PostEffectsGL, TheOffScreenPassClearsOnlyDepth)
{
    open(1024, 600);
    writeEffects();
    Effects = new PostEffects(scene());
    ASSERT_TRUE(Effects->IsUsable());
    Effects->ActivateEffect(PostEffects::k_null);
    const std::vector<std::uint8_t> first = frame(60);
    // Where the next scene draws nothing, the texture keeps the last picture, not the colour
    // the driver would clear to.
    const std::vector<std::uint8_t> kept = frame(220, true, false);
    EXPECT_EQ(pixel(kept, 10, 10), pixel(first, 10, 10));
    EXPECT_EQ(pixel(kept, 500, 300), pixel(first, 500, 300));
}

TEST_F(PostEffectsGL, WithoutAnActiveEffectTheFrameIsUntouched)
{
    open(1024, 600);
    writeEffects();
    Effects = new PostEffects(scene());
    const std::vector<std::uint8_t> plain = frame(90, false);
    // No effect has been activated yet, so PreDraw and PostDraw must both pass the frame by; the
    // comparison is exact, with no rounding allowed.
    EXPECT_EQ(frame(90), plain);
    Effects->ActivateEffect(PostEffects::k_photo);
    // Activating and deactivating with no frame in between must leave no trace: the same pixels
    // and no active parameter set.
    Effects->DesactivateEffect();
    EXPECT_EQ(frame(90), plain);
    EXPECT_EQ(Effects->GetActiveEffectParam(), nullptr);
}

TEST_F(PostEffectsGL, TextureAndQuadCoverTheScreensPart)
{
    // The whole cycle runs once per screen size, because k_textureSize has to follow the size of
    // the device that is open at the time.
    for (const auto& [width, height, texture] : {std::tuple{1024, 600, 1024}, std::tuple{512, 300, 512}})
    {
        open(width, height);
        writeEffects();
        Effects = new PostEffects(scene());
        ASSERT_TRUE(Effects->IsUsable());
        EXPECT_EQ(PostEffects::k_textureSize, texture);
        EXPECT_EQ(Effects->GetRenderTexture()->getWidth(), std::uint32_t(texture));
        const korin::video::SVertexStream* positions = Effects->GetQuad()->getStream(video::EVA_POSITION);
        const auto* bytes = static_cast<const std::uint8_t*>(positions->Buffer->map(video::EBRMA_READ));
        ASSERT_NE(bytes, nullptr);
        float first[5], last[5];
        std::memcpy(first, bytes, sizeof first);
        // A vertex is five floats, position then texture coordinates, which makes 20 bytes; byte
        // 60 is therefore the start of the fourth vertex, the corner opposite the first.
        std::memcpy(last, bytes + 60, sizeof last);
        positions->Buffer->unmap();
        EXPECT_FLOAT_EQ(first[0], float(width));
        EXPECT_FLOAT_EQ(first[1], float(height));
        // The quad shows just the part of the square texture that the screen fills: 1024 / 1024 =
        // 1 across and 600 / 1024 = 0.5859375 up.
        EXPECT_FLOAT_EQ(first[3], float(width) / texture);
        EXPECT_FLOAT_EQ(first[4], float(height) / texture);
        EXPECT_FLOAT_EQ(last[3], 0.0f);
        EXPECT_FLOAT_EQ(last[4], 0.0f);
        auto& radial = *static_cast<PostEffects::EffectParamRadialBlur*>(Effects->GetEffectParam(PostEffects::k_radialBlur));
        // The blur's centre is the middle of the covered part, not of the texture: 0.5 across and
        // 600 / 2048 = 0.29296875 up. The 512 × 300 screen gives the same pair.
        EXPECT_FLOAT_EQ(radial.center.X, float(width) / (2 * texture));
        EXPECT_FLOAT_EQ(radial.center.Y, float(height) / (2 * texture));
        delete Effects;
        Effects = nullptr;
        WorldFixture::TearDown();
        GL.close();
        // The fixture is set up again after the manual take-down, so the next round starts fresh
        // and the framework's own TearDown at the end has something to take down.
        WorldFixture::SetUp();
    }
}

TEST_F(PostEffectsGL, FlashKeepsItsCapturedFrame)
{
    open(1024, 600);
    writeEffects();
    Effects = new PostEffects(scene());
    auto& flash = *static_cast<PostEffects::EffectParamFlash*>(Effects->GetEffectParam(PostEffects::k_flash));
    // Threshold 0: the captured picture as it was, softened by its two taps.
    Effects->ActivateEffect(PostEffects::k_flash);
    // Activation only asks for a capture; the first frame drawn afterwards makes it and withdraws
    // the request.
    EXPECT_TRUE(flash.NeedsBufferRefresh());
    const std::vector<std::uint8_t> captured = frame(0);
    EXPECT_FALSE(flash.NeedsBufferRefresh());
    // The scene changes; the picture does not, and nothing is drawn into the texture.
    const std::uint32_t targets = Driver->getRenderTargetCount();
    Driver->beginScene();
    Effects->PreDraw();
    // An unchanged count of render targets after PreDraw shows that the scene was not redirected
    // into the texture this time.
    EXPECT_EQ(Driver->getRenderTargetCount(), targets);
    Effects->PostDraw();
    Driver->endScene();
    EXPECT_EQ(frame(250), captured);
    // The control for the line above: without the effect the new shade does change the frame, so
    // the equality is the effect's doing.
    EXPECT_NE(frame(250, false), captured);
    // A new activation captures again.
    Effects->ActivateEffect(PostEffects::k_flash);
    EXPECT_NE(frame(250), captured);
}

TEST_F(PostEffectsGL, TheOpenLensIsAScopeRingWithCrossHairsAroundItsCentre)
{
    open(1024, 600);
    writeEffects();
    Effects = new PostEffects(scene());
    auto& lens = *static_cast<PostEffects::EffectParamLens*>(Effects->GetEffectParam(PostEffects::k_lens));
    const std::vector<std::uint8_t> plain = frame(60, false);
    Effects->ActivateEffect(PostEffects::k_lens);
    // The scope's centre at screen pixel (cx, cy), top row first, its rim 250 pixels out: the
    // values the scope's control gives for those dummies.
    const int cx = 600, cy = 280, radius = 250;
    // With these numbers uvScale is 140 / 250 = 0.56, and the offsets are −344 / 512 = −0.671875
    // and −24 / 512 = −0.046875.
    lens.uvScale = 140.0f / radius;
    lens.offsetX = (256.0f - cx) / 512.0f;
    lens.offsetY = (256.0f - cy) / 512.0f;
    // Pixel brightness at (x, y) counted from the top.
    const auto luma = [&](const std::vector<std::uint8_t>& rgba, int x, int y)
    {
        // Spots are counted from the top but the read-back starts at the bottom row: y = 280 of
        // 600 is row 319.
        const std::uint32_t c = pixel(rgba, x, Height - 1 - y);
        return 0.3 * ((c >> 16) & 0xFF) + 0.59 * ((c >> 8) & 0xFF) + 0.11 * (c & 0xFF);
    };
    const double scene = luma(plain, cx, cy);
    // The scene's colour 200, 60, 20 has a brightness of 60 + 35.4 + 2.2 = 97.6. It must lie well
    // above the 25 that counts as dark, or clear and dark spots could not be told apart.
    ASSERT_GT(scene, 80.0);
    struct Spot
    {
        const char* what;
        int dx, dy;
        bool clear;
    };
    // The distance from the centre decides most of these: (60, 45) is 75 pixels out and (−140,
    // −150) about 205, both inside the rim at 250, while (185, 185) is about 262 and outside. The
    // hairs and the post are dark although they lie inside.
    const Spot spots[] = {
        {"inside, off the hairs", 60, 45, true},
        {"inside, toward the rim", -140, -150, true},
        {"on the horizontal hair", 40, 0, false},
        {"on the vertical hair", 0, -50, false},
        {"on a post near the rim", -200, 0, false},
        {"just past the rim", 185, 185, false},
        {"the screen's corner", -cx + 5, -cy + 5, false},
        {"the screen's far edge", 1018 - cx, 0, false},
    };
    lens.scale = -0.125f;
    const std::vector<std::uint8_t> open = frame(60);
    for (const Spot& spot : spots)
    {
        const double seen = luma(open, cx + spot.dx, cy + spot.dy);
        if (spot.clear)
            EXPECT_NEAR(seen, scene, 12.0) << spot.what;
        else
            EXPECT_LT(seen, 25.0) << spot.what;
    }
    // Half open, half dark; closed, the picture as it was.
    lens.scale = -0.0625f;
    // Pixel (5, 5) lies outside the ring and was dark with the lens open; at half the scale it
    // should keep about half its brightness, 48.8.
    EXPECT_NEAR(luma(frame(60), 5, 5), scene / 2, 12.0);
    lens.scale = 0;
    const std::vector<std::uint8_t> closed = frame(60);
    for (const Spot& spot : spots)
        EXPECT_NEAR(luma(closed, cx + spot.dx, cy + spot.dy), scene, 6.0) << spot.what;
}

TEST_F(PostEffectsGL, BlurScaleReachesTheShaderAsAFifth)
{
    open(1024, 600);
    writeEffects();
    Effects = new PostEffects(scene());
    Effects->ActivateEffect(PostEffects::k_blur);
    frame(60);
    const auto& material = Effects->GetEffectParam(PostEffects::k_blur)->GetMaterial();
    ASSERT_TRUE(material);
    float scale = 0;
    // The value is read back from the material, not from the effect's parameters, and only after a
    // frame was drawn with the effect active.
    ASSERT_TRUE(material->getParameterCvt(material->getMaterialRenderer()->getParameterID("scale"), 0, scale));
    EXPECT_FLOAT_EQ(scale, 0.2f);
}

TEST_F(PostEffectsGL, WithoutTheEffectsFileTheSceneIsDrawnUnchanged)
{
    open(1024, 600);
    writeEffects(false);
    Effects = new PostEffects(scene());
    // A missing effects file does not make the object unusable; activation then finds no material,
    // and the scene goes to the screen directly.
    EXPECT_TRUE(Effects->IsUsable());
    const std::vector<std::uint8_t> plain = frame(30, false);
    // Every hurt activates its effect again: the missing material is told once.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        Effects->ActivateEffect(PostEffects::k_photo);
    const std::string log = testing::internal::GetCapturedStdout();
    int told = 0;
    // Searching on from at + 1 counts each further occurrence, and the loop ends when find reports
    // npos.
    for (std::size_t at = log.find("has no material"); at != std::string::npos; at = log.find("has no material", at + 1))
        ++told;
    EXPECT_LE(told, 1);
    EXPECT_EQ(frame(30), plain);
}

// Draws whole scenes on a small 256 × 256 context. The nodes under test hang below the scene's
// always-render node, and draw() takes the place of frame().
class NodesGL : public PostEffectsGL
{
protected:
    // Constants and files are put in place first, then the context and device are opened, and the
    // scene is initialised last, on the running device.
    void prepare()
    {
        ConstantsWriter constants;
        // The literal is above INT32_MAX and therefore unsigned; the cast stores the same 32 bits
        // in the table's signed entry.
        constants.set(3, 0, static_cast<std::int32_t>(0xFF806040u));
        constants.set(3, 1, static_cast<std::int32_t>(0xFF000000u));
        // Short steps: the tracer stays in view over the frames drawn.
        constants.set(3, 2, 10);
        constants.set(4, 0, 70);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        writeEffects();
        const std::vector<std::uint8_t> blob = shadowTga();
        put("shadow_tga", std::string(blob.begin(), blob.end()));
        open(256, 256);
        scene()->Init(nullptr);
    }

    std::vector<std::uint8_t> draw()
    {
        scene()->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        // This grey, 160 or 0xA0 in each channel, is the floor of the node tests: no floor
        // geometry exists, and a pixel that no node touched reads exactly 0xA0A0A0.
        Driver->setClearColor(video::SColor(255, 160, 160, 160));
        Driver->clearBuffers(1 | 2);
        scene()->drawAll();
        Driver->endScene();
        glFinish();
        return GL.readPixels(0, 0, Width, Height);
    }
};

TEST_F(NodesGL, BlobDarkensTheFloorUnderItsPointAndFades)
{
    prepare();
    auto* shadows = new ShadowManager(scene());
    scene()->GetAlwaysRenderNode()->addChild(shadows);
    // addChild takes its own reference, so dropping the creator's leaves the scene graph as the
    // owner; the raw pointer stays usable while the node is attached.
    shadows->drop();
    // Looks almost straight down. The −1 in Z keeps the view direction off the exact vertical,
    // where it would be parallel to a Y up vector.
    camera(korin::core::vector3d<float>(0, 200, -1), korin::core::vector3d<float>(0, 0, 0));
    shadows->RegisterShadow(korin::core::vector3d<float>(0, 3, 0), 100, 1.0f);
    const std::vector<std::uint8_t> picture = draw();
    // The blob lies under the middle of the 256-pixel picture. On a grey floor one channel is
    // enough, so just the blue byte is compared.
    const std::uint32_t centre = pixel(picture, 128, 128) & 0xFF;
    const std::uint32_t halfway = pixel(picture, 128 + 20, 128) & 0xFF;
    const std::uint32_t outside = pixel(picture, 5, 5) & 0xFF;
    EXPECT_LT(centre, 60u);
    EXPECT_GT(halfway, centre);
    EXPECT_LT(halfway, 160u);
    EXPECT_EQ(outside, 160u);
    // Drawn once: the next frame shows the floor alone.
    EXPECT_EQ(pixel(draw(), 128, 128) & 0xFF, 160u);
}

TEST_F(NodesGL, TracerIsOneAdditiveTriangleFacingTheCamera)
{
    prepare();
    auto* traces = new BulletTraceManager(scene());
    scene()->GetAlwaysRenderNode()->addChild(traces);
    traces->drop();
    camera(korin::core::vector3d<float>(0, 300, -1), korin::core::vector3d<float>(0, 0, 0));
    auto* muzzle = new korin::scene::CEmptySceneNode();
    scene()->getRootSceneNode()->addChild(muzzle);
    muzzle->drop();
    muzzle->setPosition(korin::core::vector3d<float>(0, 0, -150));
    // No animation pass has run yet, so the muzzle's absolute position is brought up to date by
    // hand before the trace starts from it.
    muzzle->updateAbsolutePosition(false);
    // A constant 0 makes the trace repeatable. s_rand is static and outlives this test, so the
    // standard generator is put back right after the one call that needs the fixed value.
    BulletTraceManager::s_rand = [] { return 0; };
    traces->PlayBulletTrace(muzzle, korin::core::vector3d<float>(0, 0, 150), 30, 200);
    BulletTraceManager::s_rand = &std::rand;
    const std::vector<std::uint8_t> picture = draw();
    // The head lies 200 units along the 300-unit line; the colour adds to the grey floor.
    int lit = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (pixel(picture, x, y) != 0xA0A0A0u)
                ++lit;
    EXPECT_GT(lit, 50);
    // pixel() leaves the bits above red empty, so shifting by 16 gives red alone. A maximum above
    // the floor's 160 shows that the tracer brightens what is behind it.
    const std::uint32_t brightest = [&] {
        std::uint32_t best = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                best = std::max(best, pixel(picture, x, y) >> 16);
        return best;
    }();
    EXPECT_GT(brightest, 0xA0u);
}

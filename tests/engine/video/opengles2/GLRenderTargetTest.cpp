// Render targets, render buffers, the screen framebuffer and screenshots of the OpenGL ES 2
// driver on a real 1024×600 context, checked by their pixels and by GL's own state.

#include "tests/engine/video/opengles2/GLResourceFixture.h"

#include <algorithm>

#include "engine/video/C2DDriver.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/pixelFormat.h"

namespace korin::video {
namespace {

using tarn::test::GLDriverFixture;
using Bytes = std::vector<std::uint8_t>;

// Fixes the screen at 1024×600, which the expected viewports and pixel positions below rely on,
// and adds helpers that ask GL itself for its state, so that a wrong value remembered by the
// driver cannot hide behind the driver's own getter.
class GLRenderTargets : public GLDriverFixture
{
protected:
    int screenWidth() const override { return 1024; }
    int screenHeight() const override { return 600; }

    // The format is only a request: asked for EPF_L8 with IsRenderTarget set, the driver hands
    // back a texture in another format, so callers that care must read getPixelFormat().
    boost::intrusive_ptr<ITexture> renderTexture(std::uint32_t width, std::uint32_t height,
                                                 E_PIXEL_FORMAT format = EPF_R8G8B8A8)
    {
        STextureDesc desc;
        desc.PixelFormat = format;
        desc.Width = width;
        desc.Height = height;
        desc.IsRenderTarget = true;
        return Driver->createTexture("target", desc);
    }

    // The RGB bytes of one pixel of a screenshot, row 0 at the top.
    static Bytes pixelOf(const boost::intrusive_ptr<CImage>& image, int x, int y)
    {
        // Rows are stepped by the pitch, which may exceed width * 3. The factor 3 holds only for a
        // three-byte format such as EPF_R8G8B8, and nothing here checks x and y against the image.
        const auto* p = static_cast<const std::uint8_t*>(image->getData()) + y * image->getPitch() + x * 3;
        return Bytes(p, p + 3);
    }

    // GL's own winding, which differs from Driver->getFrontFace() while an off-screen target is
    // bound.
    static GLint frontFace()
    {
        GLint value = 0;
        glGetIntegerv(GL_FRONT_FACE, &value);
        return value;
    }

    static GLuint framebufferBinding()
    {
        GLint value = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
        return static_cast<GLuint>(value);
    }

    // Clears the upper `rows` rows of the current target (engine rows, from the top) to red and
    // the rest to blue, with GL's scissor outside the driver's cache.
    void clearTopRowsRed(int width, int height, int rows, bool flipped)
    {
        // SColor is alpha, red, green, blue.
        Driver->setClearColor(SColor(255, 0, 0, 255));
        // The whole target goes blue first, through the driver; the scissored clear below then
        // overwrites just the upper rows.
        Driver->clearBuffers(1);
        // glClear obeys the scissor box, so only the box turns red. With height 600 and 10 rows
        // the box covers GL rows 590 to 599 on the screen; flipped, with 4 rows, it covers GL rows
        // 0 to 3.
        glEnable(GL_SCISSOR_TEST);
        // On the screen GL counts rows from the bottom; an off-screen target is drawn upside down.
        glScissor(0, flipped ? 0 : height - rows, width, rows);
        glClearColor(1.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Left enabled, the scissor would cut every later clear and draw down to the red strip.
        glDisable(GL_SCISSOR_TEST);
        // Puts back the blue set through the driver above, so GL's clear colour again agrees with
        // what the driver was last told.
        glClearColor(0.f, 0.f, 1.f, 1.f);
    }
};

TEST_F(GLRenderTargets, AScreenshotIsTheScreenTopRowFirst)
{
    clearTopRowsRed(1024, 600, 10, false);
    auto shot = Driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getPixelFormat(), EPF_R8G8B8);
    EXPECT_EQ(shot->getDimension().Width, 1024);
    EXPECT_EQ(shot->getDimension().Height, 600);
    // Rows 0 to 9 are red and row 10 is the first blue one, so the checks sit on both sides of the
    // edge. A picture returned bottom row first would show blue at row 0 and red at row 599.
    EXPECT_EQ(pixelOf(shot, 0, 0), (Bytes{255, 0, 0}));
    EXPECT_EQ(pixelOf(shot, 1023, 9), (Bytes{255, 0, 0}));
    EXPECT_EQ(pixelOf(shot, 0, 10), (Bytes{0, 0, 255}));
    EXPECT_EQ(pixelOf(shot, 1023, 599), (Bytes{0, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLRenderTargets, ATextureTargetIsBuiltOnItsFirstBindOnly)
{
    auto texture = renderTexture(256, 128);
    ASSERT_TRUE(texture);
    auto target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    // The cast reaches getGLName(), which shows whether the framebuffer object exists yet.
    auto* gl = static_cast<CCommonGLDriverBase::CRenderTargetBase*>(target.get());
    EXPECT_EQ(target->getViewport(), core::rect<std::int32_t>(0, 0, 256, 128));
    EXPECT_EQ(gl->getTargetCount(IRenderTarget::EAT_COLOR), 1u);
    EXPECT_EQ(gl->getColorFormat(), EPF_R8G8B8A8);
    // GL never generates the name 0 for an object, so 0 here means that creating the target has
    // built no framebuffer.
    EXPECT_EQ(gl->getGLName(), 0u);

    ASSERT_TRUE(Driver->pushRenderTarget(target));
    // Read only after the push, because the push is what builds the framebuffer.
    const std::uint32_t name = gl->getGLName();
    EXPECT_NE(name, 0u);
    EXPECT_EQ(framebufferBinding(), name);
    Driver->popRenderTarget();
    EXPECT_EQ(framebufferBinding(), 0u);

    // A second push must reuse the framebuffer: the same name shows that it was not generated
    // again.
    ASSERT_TRUE(Driver->pushRenderTarget(target));
    EXPECT_EQ(gl->getGLName(), name);
    Driver->popRenderTarget();
}

TEST_F(GLRenderTargets, DrawingIntoATextureFlipsTheImageAndPoppingRestoresTheScreen)
{
    auto texture = renderTexture(256, 128);
    auto target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    // Kept from before the push, to be compared once the target is popped.
    const core::CMatrix4<float> projection = Driver->getTransform(ETS_PROJECTION);
    ASSERT_EQ(frontFace(), GL_CCW);

    ASSERT_TRUE(Driver->pushRenderTarget(target));
    EXPECT_TRUE(Driver->isRenderTargetFlipped());
    EXPECT_EQ(frontFace(), GL_CW);
    // Drawing upside down mirrors each triangle and so reverses its winding. GL is switched to
    // clockwise to make up for it, while the driver still reports the counter-clockwise order its
    // caller chose; without the switch, face culling would drop the wrong side.
    EXPECT_EQ(Driver->getFrontFace(), EFW_CCW);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{0, 0, 256, 128}));

    // Passing true places the red in GL rows 0 to 3, which are the engine's top rows in a target.
    clearTopRowsRed(256, 128, 4, true);
    // A screenshot of the target reads it the right way up too.
    auto shot = Driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getDimension().Width, 256);
    EXPECT_EQ(shot->getDimension().Height, 128);
    EXPECT_EQ(pixelOf(shot, 0, 0), (Bytes{255, 0, 0}));
    EXPECT_EQ(pixelOf(shot, 255, 127), (Bytes{0, 0, 255}));

    // The pop has to undo the flip, the winding, the projection and the viewport together; any one
    // left over would spoil the next drawing on the screen.
    Driver->popRenderTarget();
    EXPECT_FALSE(Driver->isRenderTargetFlipped());
    EXPECT_EQ(frontFace(), GL_CCW);
    EXPECT_EQ(Driver->getTransform(ETS_PROJECTION), projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{0, 0, 1024, 600}));

    // The texture holds the image with its top row in GL's row 0, as textures are sampled.
    const Bytes pixels = readTexture(static_cast<CCommonGLDriverBase::CTextureBase*>(texture.get())->getGLName(),
                                     256, 128);
    ASSERT_EQ(pixels.size(), 256u * 128u * 4u);
    // The first four bytes are the texel at column 0 of GL row 0, inside the red strip; the last
    // four are column 255 of row 127, in the blue. The size checked above, 131072 bytes, makes
    // both ranges valid.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(Bytes(pixels.end() - 4, pixels.end()), (Bytes{0, 0, 255, 255}));
}

TEST_F(GLRenderTargets, ATextureDrawnIntoShowsUprightWhenDrawnOnTheScreen)
{
    auto texture = renderTexture(256, 128);
    auto target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    // With nearest filtering each screen pixel takes exactly one texel, so the edge between rows 3
    // and 4 stays sharp and exact colours can be compared.
    texture->setMinFilter(ETFT_NEAREST);
    texture->setMagFilter(ETFT_NEAREST);
    C2DDriver* driver2D = make2DDriver();

    Driver->beginScene();
    ASSERT_TRUE(Driver->pushRenderTarget(target));
    clearTopRowsRed(256, 128, 4, true);
    Driver->popRenderTarget();
    EXPECT_EQ(frontFace(), GL_CCW);

    // The screen is cleared to black after the pop, so that pixels just outside the picture can be
    // told from both of its colours.
    Driver->setClearColor(SColor(255, 0, 0, 0));
    Driver->clearBuffers(1);
    Driver->beginScene2D();
    // Drawn at once: these checks are about the texture, not about batching.
    Driver->setOption(EVDO_BATCHING, false);
    // Drawn at its own size from (100, 50), the texture covers columns 100 to 355 and rows 50 to
    // 177.
    driver2D->draw2DImage(texture, core::position2d<std::int32_t>(100, 50));
    Driver->endScene2D();
    Driver->endScene();

    // These values hold alpha in the top byte, then blue, green and red, unlike SColor's argument
    // order. The four red rows land on screen rows 50 to 53, so row 54 is the first blue one.
    EXPECT_EQ(screenPixel(100, 50), 0xFF0000FFu) << "the target's top row is red";
    EXPECT_EQ(screenPixel(355, 53), 0xFF0000FFu);
    EXPECT_EQ(screenPixel(100, 54), 0xFFFF0000u) << "the rest is blue";
    EXPECT_EQ(screenPixel(355, 177), 0xFFFF0000u);
    // One pixel beyond each edge must still be black: 99 is left of the picture, 356 is 100 + 256
    // and 178 is 50 + 128.
    EXPECT_EQ(screenPixel(99, 50), 0xFF000000u);
    EXPECT_EQ(screenPixel(356, 177), 0xFF000000u);
    EXPECT_EQ(screenPixel(100, 178), 0xFF000000u);
}

// A picture the driver draws, its upper half red and its lower half blue, stretched over the
// screen and over an off-screen target (which the driver draws upside down): each screenshot
// shows it the right way up. The screen's rows are turned over on the way out, a target's
// already come top first.
TEST_F(GLRenderTargets, AScreenshotShowsThePictureUprightOnTheScreenAndInATarget)
{
    auto texture = renderTexture(256, 128);
    auto target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    C2DDriver* driver2D = make2DDriver();
    // Two texel rows, red above blue.
    std::uint8_t texels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    CTextureManager& textures = *Driver->getTextureManager();
    auto picture = textures.addTexture(
        "picture", textures.createImageFromData(EPF_R8G8B8A8, core::dimension2d<int>(2, 2), texels, false, true));
    ASSERT_TRUE(picture);
    // Linear filtering would blend red into blue around the middle of the stretched picture, and
    // the rows on either side of the halfway line would match neither colour.
    picture->setMinFilter(ETFT_NEAREST);
    picture->setMagFilter(ETFT_NEAREST);
    Driver->setOption(EVDO_BATCHING, false);
    // Draws and reads whichever target is current, so the caller pushes first. A failed ASSERT
    // leaves only this lambda, not the test, so the pop and endScene below still run.
    const auto drawAndShoot = [&](int width, int height) {
        Driver->setClearColor(SColor(255, 0, 0, 0));
        Driver->clearBuffers(1);
        Driver->beginScene2D();
        // Each of the two texel rows fills half the height: on the screen rows 0 to 299 are red
        // and 300 to 599 blue, in the target rows 0 to 63 and 64 to 127.
        driver2D->draw2DImage(picture, core::rect<std::int32_t>(0, 0, width, height),
                              core::rect<std::int32_t>(0, 0, 2, 2), nullptr, nullptr, false);
        Driver->endScene2D();
        auto shot = Driver->createScreenShot();
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->getDimension(), (core::dimension2d<std::int32_t>(width, height)));
        // Both outer columns are checked at the top, at the bottom and on either side of the
        // middle. An upside-down picture would swap the colours in all four rows.
        for (int x : {0, width - 1})
        {
            EXPECT_EQ(pixelOf(shot, x, 0), (Bytes{255, 0, 0})) << x;
            EXPECT_EQ(pixelOf(shot, x, height / 2 - 1), (Bytes{255, 0, 0})) << x;
            EXPECT_EQ(pixelOf(shot, x, height / 2), (Bytes{0, 0, 255})) << x;
            EXPECT_EQ(pixelOf(shot, x, height - 1), (Bytes{0, 0, 255})) << x;
        }
    };

    Driver->beginScene();
    {
        // The trace names the pass in any failure message, since both passes fail at the same
        // lines; the braces end it before the next one.
        SCOPED_TRACE("screen");
        drawAndShoot(1024, 600);
    }
    ASSERT_TRUE(Driver->pushRenderTarget(target));
    {
        SCOPED_TRACE("target");
        drawAndShoot(256, 128);
    }
    Driver->popRenderTarget();
    Driver->endScene();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLRenderTargets, AttachmentsAreCheckedAgainstTheTarget)
{
    auto texture = renderTexture(64, 32);
    auto target = Driver->createMultipleRenderTarget();
    ASSERT_TRUE(target);
    // With no colour attached there is no format to report.
    EXPECT_EQ(target->getColorFormat(), EPF_UNKNOWN);
    // The first attachment gives the target its size, 64×32, and later ones are measured against
    // it.
    ASSERT_TRUE(target->addTarget(IRenderTarget::EAT_COLOR, texture, ETCMF_POSITIVE_X, 0));
    EXPECT_EQ(target->getSize(), core::dimension2d<std::int32_t>(64, 32));

    // One colour attachment on this driver.
    Log.Lines.clear();
    // Size and format match the first texture, so only the full colour slot can be the reason for
    // refusal.
    EXPECT_FALSE(target->addTarget(IRenderTarget::EAT_COLOR, renderTexture(64, 32), ETCMF_POSITIVE_X, 0));
    EXPECT_EQ(Log.count("Color attachment overflow!"), 1);
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_COLOR), 1u);

    // A size other than the target's is refused quietly.
    auto depth16 = Driver->createRenderBuffer(core::dimension2d<std::int32_t>(32, 32), EPF_DEPTH16);
    ASSERT_TRUE(depth16);
    // The height agrees and only the width differs, 32 against 64, which is enough to be refused.
    EXPECT_FALSE(target->addTarget(IRenderTarget::EAT_DEPTH, depth16));
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_DEPTH), 0u);

    // A packed depth-stencil buffer fills both slots with one object.
    auto packed = Driver->createRenderBuffer(core::dimension2d<std::int32_t>(64, 32), EPF_DEPTH24_STENCIL8);
    // Everything below builds on the packed buffer, so without one the rest of the test is
    // skipped, not failed.
    if (!packed)
        GTEST_SKIP() << "no packed depth-stencil buffers here";
    Log.Lines.clear();
    // The texture has the right size but a colour format, so it is the format that is refused.
    // Both slots stay free for the packed buffer added next.
    EXPECT_FALSE(target->addTarget(IRenderTarget::EAT_DEPTH_STENCIL, renderTexture(64, 32), ETCMF_POSITIVE_X, 0));
    EXPECT_EQ(Log.count("invalid depth stencil pixel format"), 1);
    ASSERT_TRUE(target->addTarget(IRenderTarget::EAT_DEPTH_STENCIL, packed));
    // One added buffer counts once as depth, once as stencil and once as the pair.
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_DEPTH), 1u);
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_STENCIL), 1u);
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_DEPTH_STENCIL), 1u);
    Log.Lines.clear();
    auto depth = Driver->createRenderBuffer(core::dimension2d<std::int32_t>(64, 32), EPF_DEPTH16);
    // This buffer fits the target's size; it is turned away because the packed buffer already
    // holds the depth slot.
    EXPECT_FALSE(target->addTarget(IRenderTarget::EAT_DEPTH, depth));
    EXPECT_EQ(Log.count("depth attachement already added"), 1);
    // Replacing is refused as well: swapping the depth half alone would leave the stencil slot on
    // the packed buffer and split the pair.
    EXPECT_FALSE(target->setTarget(IRenderTarget::EAT_DEPTH, depth, 0));
    EXPECT_EQ(Log.count("invalid depth attachment (does not match added packed depth stencil attachment)"), 1);

    // The framebuffer with colour, depth and stencil is complete and clears.
    ASSERT_TRUE(Driver->pushRenderTarget(target));
    // GL reports on the framebuffer bound at the moment, so this has to stand between the push and
    // the pop.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    Driver->clearBuffers(7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Driver->popRenderTarget();

    // Removing the pair empties both slots at once, so no half of the packed buffer stays
    // attached.
    EXPECT_TRUE(target->removeTarget(IRenderTarget::EAT_DEPTH_STENCIL, 0));
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_DEPTH), 0u);
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_STENCIL), 0u);
    EXPECT_TRUE(target->removeTarget(IRenderTarget::EAT_COLOR, 0));
    EXPECT_EQ(target->getTargetCount(IRenderTarget::EAT_COLOR), 0u);
    // Removing from an empty slot returns false and does nothing worse.
    EXPECT_FALSE(target->removeTarget(IRenderTarget::EAT_COLOR, 0));
}

TEST_F(GLRenderTargets, TexturesThatCannotBeDrawnIntoGiveNoTarget)
{
    auto luminance = renderTexture(16, 16, EPF_L8);
    ASSERT_TRUE(luminance);
    // A render-target texture of L8 is made in the render format instead.
    EXPECT_NE(luminance->getPixelFormat(), EPF_L8);

    STextureDesc desc;
    // IsRenderTarget is left unset here, so the texture keeps L8, as the message checked below
    // confirms, and createRenderTarget has to refuse it.
    desc.PixelFormat = EPF_L8;
    desc.Width = desc.Height = 16;
    auto plain = Driver->createTexture("plain", desc);
    ASSERT_TRUE(plain);
    Log.Lines.clear();
    EXPECT_FALSE(Driver->createRenderTarget(plain, 0));
    EXPECT_TRUE(Log.contains("Texture has an unsupported render target pixel format"));
    EXPECT_TRUE(Log.contains("L8 ("));
    // A null texture gives a null target, so callers can test the result alone.
    EXPECT_FALSE(Driver->createRenderTarget(boost::intrusive_ptr<ITexture>(), 0));
}

TEST_F(GLRenderTargets, RenderBuffersUseTheFormatTheDeviceStores)
{
    // Counts are compared with this starting value, so buffers the driver may already have do not
    // matter.
    const auto before = Driver->getRenderBuffers().size();
    Log.Lines.clear();
    EXPECT_FALSE(Driver->createRenderBuffer(core::dimension2d<std::int32_t>(8, 8), EPF_UNKNOWN));
    EXPECT_TRUE(Log.contains("Render buffer format not supported"));
    EXPECT_EQ(Driver->getRenderBuffers().size(), before);

    Log.Lines.clear();
    {
        // The buffer reports the format it is stored in, not the one asked for, and the log tells
        // of the swap. The enclosing braces matter too: buffer and target die at their end, and
        // the count must then fall back, which shows that the driver's list does not keep buffers
        // alive.
        auto buffer = Driver->createRenderBuffer(core::dimension2d<std::int32_t>(8, 8), EPF_A8);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->getPixelFormat(), EPF_R8G8B8A8);
        EXPECT_TRUE(Log.contains("using R8G8B8A8 instead of A8"));
        EXPECT_EQ(Driver->getRenderBuffers().size(), before + 1);

        // Storage is made on first use, and made again after a lost context.
        auto target = Driver->createMultipleRenderTarget();
        ASSERT_TRUE(target->addTarget(IRenderTarget::EAT_COLOR, buffer));
        ASSERT_TRUE(Driver->pushRenderTarget(target));
        auto* gl = static_cast<CCommonGLDriverBase::CRenderBufferBase*>(buffer.get());
        // Saved because the buffer forgets its name when cleared; the old name is needed to ask GL
        // whether the object was really deleted.
        const std::uint32_t name = gl->getGLName();
        EXPECT_NE(name, 0u);
        Driver->popRenderTarget();
        Driver->clearRenderBuffers();
        EXPECT_EQ(gl->getGLName(), 0u);
        EXPECT_FALSE(glIsRenderbuffer(name));
    }
    EXPECT_EQ(Driver->getRenderBuffers().size(), before);
}

TEST_F(GLRenderTargets, RenderBuffersAndTargetsMayOutliveTheDriver)
{
    auto buffer = Driver->createRenderBuffer(core::dimension2d<std::int32_t>(8, 8), EPF_R8G8B8A8);
    ASSERT_TRUE(buffer);
    auto bufferTarget = Driver->createMultipleRenderTarget();
    ASSERT_TRUE(bufferTarget->addTarget(IRenderTarget::EAT_COLOR, buffer));
    // The push and pop make the GL objects. Without them the names below would be 0 and their
    // disappearance would prove nothing.
    ASSERT_TRUE(Driver->pushRenderTarget(bufferTarget));
    Driver->popRenderTarget();
    auto texture = renderTexture(16, 16);
    auto textureTarget = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(textureTarget);
    ASSERT_TRUE(Driver->pushRenderTarget(textureTarget));
    Driver->popRenderTarget();
    // The names must be taken while the driver lives, for afterwards only GL can be asked about
    // them.
    const GLuint bufferName = static_cast<CCommonGLDriverBase::CRenderBufferBase*>(buffer.get())->getGLName();
    const GLuint framebuffers[2] = {
        static_cast<CCommonGLDriverBase::CRenderTargetBase*>(bufferTarget.get())->getGLName(),
        static_cast<CCommonGLDriverBase::CRenderTargetBase*>(textureTarget.get())->getGLName()};
    ASSERT_NE(bufferName, 0u);
    ASSERT_NE(framebuffers[0], 0u);
    ASSERT_NE(framebuffers[1], 0u);
    texture.reset();

    // The test's pointer is cleared along with its reference, so nothing later can call through
    // it.
    Driver->drop();
    Driver = nullptr;

    // Their GL objects went with the driver, and they no longer name it nor reach it.
    EXPECT_EQ(glIsRenderbuffer(bufferName), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(framebuffers[0]), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(framebuffers[1]), GL_FALSE);
    EXPECT_EQ(bufferTarget->getDriver(), nullptr);
    EXPECT_EQ(textureTarget->getDriver(), nullptr);
    // Without a driver these calls must fail by returning false, not by following a dead pointer.
    EXPECT_FALSE(bufferTarget->bind());
    EXPECT_FALSE(bufferTarget->addTarget(IRenderTarget::EAT_DEPTH, buffer));
    // Released by hand so that the destructors run here, inside the test, with the driver already
    // gone.
    textureTarget.reset();
    bufferTarget.reset();
    buffer.reset();
}

TEST_F(GLRenderTargets, AfterReinitInANewContextATargetIsBuiltAgain)
{
    auto buffer = Driver->createRenderBuffer(core::dimension2d<std::int32_t>(32, 16), EPF_R8G8B8A8);
    ASSERT_TRUE(buffer);
    auto target = Driver->createMultipleRenderTarget();
    ASSERT_TRUE(target->addTarget(IRenderTarget::EAT_COLOR, buffer));
    auto* gl = static_cast<CCommonGLDriverBase::CRenderTargetBase*>(target.get());
    // The screenshot has to come before the pop, since it reads the current target. The checks
    // come after it, so a failed one cannot leave the target pushed. With 4 red rows of 16, row 3
    // is the last red and row 4 the first blue.
    const auto drawInto = [&]() {
        ASSERT_TRUE(Driver->pushRenderTarget(target));
        clearTopRowsRed(32, 16, 4, true);
        auto shot = Driver->createScreenShot();
        Driver->popRenderTarget();
        ASSERT_TRUE(shot);
        EXPECT_EQ(pixelOf(shot, 0, 0), (Bytes{255, 0, 0}));
        EXPECT_EQ(pixelOf(shot, 31, 3), (Bytes{255, 0, 0}));
        EXPECT_EQ(pixelOf(shot, 0, 4), (Bytes{0, 0, 255}));
        EXPECT_EQ(pixelOf(shot, 31, 15), (Bytes{0, 0, 255}));
    };
    drawInto();
    ASSERT_NE(gl->getGLName(), 0u);

    // The context is made anew; the render buffers are made again on their next use.
    GL.close();
    // The new context must be open before reinitDriver(), which needs a current one to work with.
    ASSERT_TRUE(GL.open(1024, 600)) << GL.failure();
    ASSERT_TRUE(Driver->reinitDriver());
    Driver->clearRenderBuffers();
    // Names from the closed context mean nothing in the new one, where the same number could even
    // belong to another object, so the target must have let go of its own.
    EXPECT_EQ(gl->getGLName(), 0u);
    // The same drawing through the same target object shows that the caller need not create or
    // attach anything again.
    drawInto();
    EXPECT_NE(gl->getGLName(), 0u);
    EXPECT_EQ(glIsFramebuffer(gl->getGLName()), GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLRenderTargets, AFailedReadIsReportedNotReturned)
{
    // A luminance attachment leaves the framebuffer incomplete: nothing can be read from it.
    STextureDesc desc;
    desc.PixelFormat = EPF_L8;
    desc.Width = desc.Height = 16;
    auto luminance = Driver->createTexture("lum", desc);
    auto target = Driver->createMultipleRenderTarget();
    // addTarget accepts the L8 texture that createRenderTarget refuses, so the trouble only shows
    // when the target is bound.
    ASSERT_TRUE(target->addTarget(IRenderTarget::EAT_COLOR, luminance, ETCMF_POSITIVE_X, 0));
    // This message goes to standard output and not to the log, so it has to be captured there.
    testing::internal::CaptureStdout();
    // Although the push reports failure, the target becomes current: the screenshot below fails
    // because of it, and the pop further down is still needed.
    EXPECT_FALSE(Driver->pushRenderTarget(target));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("errorMsg = "), std::string::npos);
    Log.Lines.clear();
    EXPECT_FALSE(Driver->createScreenShot());
    EXPECT_TRUE(Log.contains("taking screenshot: reading the framebuffer failed"));
    Driver->popRenderTarget();
    // Back on the screen a screenshot works again, so the failed read has left nothing behind that
    // blocks the next one.
    EXPECT_TRUE(Driver->createScreenShot());
}

} // namespace
} // namespace korin::video

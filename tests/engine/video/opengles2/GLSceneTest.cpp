// Scene framing, 2D mode, quads and the screen-area and projection arithmetic of the GL driver.

#include <gtest/gtest.h>

#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/SRenderPass.h"
#include "tests/engine/video/opengles2/GLDriverFixture.h"

namespace korin::video::test {
namespace {

using tarn::test::GLCallLog;

// An off-screen target that binds without touching GL.
class OffScreenTarget : public IRenderTarget
{
public:
    // The size handed to the base is what the driver measures against while this target is pushed;
    // no texture or framebuffer object stands behind it.
    OffScreenTarget(IVideoDriver* driver, std::int32_t width, std::int32_t height)
        : IRenderTarget(driver, core::dimension2d<std::int32_t>(width, height))
    {
    }
    // Reporting success lets a push go through without a real framebuffer, so GL state read
    // afterwards comes from the driver's own calls.
    bool bind() override { return true; }
    bool unbind() override { return true; }
};

class GLSceneTest : public GLDriverFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first because it provides Driver. Driver can still be null
        // afterwards, and returning then avoids a dereference.
        GLDriverFixture::SetUp();
        if (!Driver)
            return;
        // The tablet's screen; the GL surface's size does not matter to the arithmetic.
        Driver->onResize(core::dimension2d<std::int32_t>(1024, 600));
    }

    // Holds the four out-parameters of fixUpScreenArea together with its return value, so that a
    // test can check both from one call.
    struct Area
    {
        std::int32_t X, Y, Width, Height;
        bool Accepted;
    };

    // The numbers start at zero, so a refused rectangle never leaves a test reading uninitialised
    // values. By default empty rectangles are not allowed and the bound target is respected.
    Area fixUp(const core::rect<std::int32_t>& r, bool allowEmpty = false, bool forceScreen = false) const
    {
        Area a{0, 0, 0, 0, false};
        a.Accepted = Driver->fixUpScreenArea(r, a.X, a.Y, a.Width, a.Height, allowEmpty, forceScreen);
        return a;
    }

    // Element i holds i + 1, so [0] is 1, [10] is 11 and [14] is 15. With sixteen different
    // non-zero values, an element that was moved, dropped or negated shows up in a comparison.
    static core::CMatrix4<float> numbered()
    {
        core::CMatrix4<float> m;
        for (unsigned i = 0; i < 16; ++i)
            m[i] = static_cast<float>(i + 1);
        return m;
    }
};

// GL counts y from the bottom edge, so the area starts at the screen height less the rectangle's
// bottom: 600 - 70 = 530. Under the quarter turn the top edge 20 becomes x and the left edge 10
// becomes y, while the 100 by 50 size becomes 50 by 100.
TEST_F(GLSceneTest, ScreenRectanglesBecomeGLWindowCoordinates)
{
    const Area upright = fixUp(core::rect<std::int32_t>(10, 20, 110, 70));
    EXPECT_TRUE(upright.Accepted);
    EXPECT_EQ(upright.X, 10);
    EXPECT_EQ(upright.Y, 530);
    EXPECT_EQ(upright.Width, 100);
    EXPECT_EQ(upright.Height, 50);

    // A quarter turn: the rectangle stands on the device turned, so width and height swap.
    Driver->setOrientation(EOO_90);
    const Area turned = fixUp(core::rect<std::int32_t>(10, 20, 110, 70));
    EXPECT_TRUE(turned.Accepted);
    EXPECT_EQ(turned.X, 20);
    EXPECT_EQ(turned.Y, 10);
    EXPECT_EQ(turned.Width, 50);
    EXPECT_EQ(turned.Height, 100);
}

// The three rectangles have no width, no height, and a right edge left of the left one (10 - 50 =
// -40). Inverted rectangles thus count as empty too, and allowEmpty lets even those through.
TEST_F(GLSceneTest, EmptyRectanglesAreRefusedUnlessAllowed)
{
    for (const core::rect<std::int32_t>& empty :
         {core::rect<std::int32_t>(10, 10, 10, 50), core::rect<std::int32_t>(10, 10, 50, 10),
          core::rect<std::int32_t>(50, 10, 10, 50)})
    {
        EXPECT_FALSE(fixUp(empty).Accepted);
        EXPECT_TRUE(fixUp(empty, true).Accepted);
    }
}

// Off-screen, y stays at 20 instead of being counted from the bottom. With forceScreen the target
// is ignored: y becomes 600 - 70 = 530, where the target's own height of 128 would have given 58.
TEST_F(GLSceneTest, AnOffScreenTargetTakesRectanglesAsTheyAre)
{
    ASSERT_TRUE(Driver->pushRenderTarget(boost::intrusive_ptr<IRenderTarget>(new OffScreenTarget(Driver, 256, 128))));
    const Area area = fixUp(core::rect<std::int32_t>(10, 20, 110, 70));
    EXPECT_TRUE(area.Accepted);
    EXPECT_EQ(area.X, 10);
    EXPECT_EQ(area.Y, 20);
    EXPECT_EQ(area.Width, 100);
    EXPECT_EQ(area.Height, 50);
    // Forced onto the screen, the screen's height counts even under a quarter turn.
    const Area forced = fixUp(core::rect<std::int32_t>(10, 20, 110, 70), false, true);
    EXPECT_EQ(forced.Y, 530);
    // Each push is paired with a pop, so the screen is the current target again when the fixture
    // is torn down.
    Driver->popRenderTarget();
}

// On the 600 high screen this rectangle starts at GL y 600 - 16 = 584, off-screen at 0. The first
// call leaves the rectangle in the cache; a cache comparing nothing but the engine rectangle would
// drop the second call and leave 584 in GL.
TEST_F(GLSceneTest, TheViewportOfAnOffScreenTargetIsSentUnconverted)
{
    // The same rectangle on the screen and off-screen names different GL areas.
    const core::rect<std::int32_t> r(0, 0, 32, 16);
    Driver->setViewportImpl(r);
    ASSERT_TRUE(Driver->pushRenderTarget(boost::intrusive_ptr<IRenderTarget>(new OffScreenTarget(Driver, 256, 128))));
    Driver->setViewportImpl(r);
    GLint box[4];
    // Reading GL itself, not the cached viewport, proves that the second call was really sent.
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 32);
    EXPECT_EQ(box[3], 16);
    Driver->popRenderTarget();
}

// One pixel is 2 / 1024 of clip space across, so the shift of 0.75 / 1024 equals 0.375 pixel. The
// y scale is negative because engine rows count downwards while clip y points up. Depth z maps to
// 0.5 * z + 0.5, which puts z = 0 at 0.5.
TEST_F(GLSceneTest, The2DProjectionPutsPixelsAThirdOfAPixelInside)
{
    ASSERT_TRUE(Driver->beginScene2D());
    const core::CMatrix4<float>& projection = Driver->getTransform(ETS_PROJECTION);
    // Pixel (0, 0) at clip (m[12], m[13]) since w = m[15] = 1.
    EXPECT_FLOAT_EQ(projection[12], -1.f + 0.75f / 1024.f);
    EXPECT_FLOAT_EQ(projection[13], 1.f - 0.75f / 600.f);
    EXPECT_FLOAT_EQ(projection[15], 1.f);
    // Pixel (1024, 600) lands just past the opposite corner.
    EXPECT_FLOAT_EQ(projection[0] * 1024.f + projection[12], 1.f + 0.75f / 1024.f);
    EXPECT_FLOAT_EQ(projection[5] * 600.f + projection[13], -1.f - 0.75f / 600.f);
    EXPECT_FLOAT_EQ(projection[10], 0.5f);
    EXPECT_FLOAT_EQ(projection[14], 0.5f);
    // The matrix is plainly not an identity, so the flag that marks one must be clear. Code
    // trusting a stale flag would treat the projection as if it did nothing.
    EXPECT_FALSE(projection.getDefinitelyIdentityMatrix());
    EXPECT_EQ(Driver->getDrawMode(), 1u);
    Driver->endScene2D();
}

// The viewport changes after 2D mode was entered, yet the next read of the projection already has
// the new scale: 2 / 512 across and -2 / 300 down, with no further call to set it up.
TEST_F(GLSceneTest, A2DViewportOfAnotherSizeGetsItsOwnProjection)
{
    Driver->beginScene2D();
    Driver->getScreenFramebuffer()->setViewport(core::rect<std::int32_t>(0, 0, 512, 300));
    EXPECT_FLOAT_EQ(Driver->getTransform(ETS_PROJECTION)[0], 2.f / 512.f);
    EXPECT_FLOAT_EQ(Driver->getTransform(ETS_PROJECTION)[5], -2.f / 300.f);
    Driver->endScene2D();
}

// The projection scale is 2 divided by the viewport size, so a size of zero has no usable result.
// The numbered matrix stands in for whatever was set before and must come through unchanged,
// element by element.
TEST_F(GLSceneTest, AnEmptyViewportLeavesThe2DProjectionAlone)
{
    const core::CMatrix4<float> before = numbered();
    Driver->setTransform(ETS_PROJECTION, before);
    Driver->onResize(core::dimension2d<std::int32_t>(0, 0));
    Driver->set2DProjection();
    EXPECT_EQ(Driver->getTransform(ETS_PROJECTION), before);
}

// Entering 2D mode saves the batching option and the three transforms, switches batching on and
// makes view and world identities; leaving puts the saved values back. Both starting values of the
// option are tried, since a restore that simply left batching on would pass for one of them.
TEST_F(GLSceneTest, Leaving2DModeRestoresTheTransformsAndTheBatchingOption)
{
    for (const bool batching : {false, true})
    {
        Driver->setOption(EVDO_BATCHING, batching);
        core::CMatrix4<float> view = numbered(), world = numbered(), projection = numbered();
        // Different first elements tell the three matrices apart, so a restore that mixed up view,
        // world and projection would fail.
        view[0] = 100.f;
        world[0] = 200.f;
        projection[0] = 300.f;
        Driver->setTransform(ETS_VIEW, view);
        Driver->setTransform(ETS_WORLD, world);
        Driver->setTransform(ETS_PROJECTION, projection);

        Driver->beginScene2D();
        EXPECT_TRUE(Driver->getOptions() & EVDO_BATCHING);
        EXPECT_TRUE(Driver->getTransform(ETS_VIEW).getDefinitelyIdentityMatrix());
        EXPECT_TRUE(Driver->getTransform(ETS_WORLD).getDefinitelyIdentityMatrix());
        EXPECT_EQ(Driver->getSavedBatchingOption(), batching);

        Driver->endScene2D();
        // getOptions returns a bit mask, so the masked bit is turned into a bool before it is
        // compared with the loop value.
        EXPECT_EQ((Driver->getOptions() & EVDO_BATCHING) != 0, batching);
        EXPECT_EQ(Driver->getTransform(ETS_VIEW), view);
        EXPECT_EQ(Driver->getTransform(ETS_WORLD), world);
        EXPECT_EQ(Driver->getTransform(ETS_PROJECTION), projection);
        EXPECT_EQ(Driver->getDrawMode(), 2u);
    }
}

// Element [11] selects the case: zero means that w does not depend on z, as in an orthographic
// projection. There depth from 0 to 1 is stretched to GL's -1 to 1 by z' = 2z - 1. With the
// numbered matrix, [10] goes from 11 to 22 and [14] from 15 to 2 * 15 - 1 = 29.
TEST_F(GLSceneTest, ProjectionsAreFittedToGLClipDepthAndTheOrientation)
{
    core::CMatrix4<float> orthographic = numbered();
    orthographic[11] = 0.f;
    core::CMatrix4<float> fitted = orthographic;
    Driver->fixUpProjectionMatrix(fitted);
    EXPECT_EQ(fitted[10], 2.f * orthographic[10]);
    EXPECT_EQ(fitted[14], 2.f * orthographic[14] - 1.f);

    core::CMatrix4<float> perspective = numbered();
    perspective[11] = -1.f;
    fitted = perspective;
    Driver->fixUpProjectionMatrix(fitted);
    EXPECT_EQ(fitted[10], 2.f * perspective[10] - 1.f);
    EXPECT_EQ(fitted[14], 2.f * perspective[14]);
    // While the device is upright the x and y elements listed here, and [15], pass through
    // untouched. Exact comparison is sound because small whole numbers are exact in a float.
    for (unsigned i : {0u, 1u, 4u, 5u, 12u, 13u, 15u})
        EXPECT_EQ(fitted[i], perspective[i]) << i;

    // A default matrix starts out marked as an identity. Fitting its depth changes it, [14]
    // becoming 2 * 0 - 1 = -1, so the mark has to go.
    core::CMatrix4<float> identity;
    Driver->fixUpProjectionMatrix(identity);
    EXPECT_FALSE(identity.getDefinitelyIdentityMatrix());

    // Half a turn negates both clip-space x and y.
    Driver->setOrientation(EOO_180);
    fitted = perspective;
    Driver->fixUpProjectionMatrix(fitted);
    for (unsigned i : {0u, 1u, 4u, 5u, 8u, 9u, 12u, 13u})
        EXPECT_EQ(fitted[i], -perspective[i]) << i;
}

// The strip order differs from the order of the colours passed in: colours run upper left, lower
// left, lower right, upper right. Vertex 0, the lower right, therefore takes colours[2]. Positions
// stay in engine pixels.
TEST_F(GLSceneTest, AQuadIsAStripWithItsColoursAtTheirCorners)
{
    // The low byte is the index plus one, which makes a colour at the wrong corner recognisable.
    const SColor colours[4] = {SColor(0xFF000001u), SColor(0xFF000002u), SColor(0xFF000003u), SColor(0xFF000004u)};
    Driver->drawQuads(core::rect<std::int32_t>(10, 20, 110, 70), core::rect<float>(0.f, 0.25f, 0.5f, 1.f), colours);
    const CCommonGLDriverBase::SQuadVertex* v = Driver->getQuadVertices();
    struct Corner
    {
        float X, Y, U, V;
        std::uint32_t Colour;
    };
    // Lower right, upper right, lower left, upper left.
    const Corner expected[4] = {{110, 70, 0.5f, 1.f, 0xFF000003u},
                                {110, 20, 0.5f, 0.25f, 0xFF000004u},
                                {10, 70, 0.f, 1.f, 0xFF000002u},
                                {10, 20, 0.f, 0.25f, 0xFF000001u}};
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].X, expected[i].X) << i;
        EXPECT_EQ(v[i].Y, expected[i].Y) << i;
        EXPECT_EQ(v[i].Z, 0.f) << i;
        EXPECT_EQ(v[i].U, expected[i].U) << i;
        EXPECT_EQ(v[i].V, expected[i].V) << i;
        EXPECT_EQ(v[i].Color.color, expected[i].Colour) << i;
    }
}

// The rectangle spans 50 to 150 by 150 to 250, and the clip 100 to 200 both ways, which leaves 100
// to 150 by 150 to 200. The source rectangle would give the right edge U = 1, but an untextured
// draw writes 0.
TEST_F(GLSceneTest, AnUntexturedRectangleIsClippedAndCollapsesOutsideItsClip)
{
    const core::rect<std::int32_t> clip(100, 100, 200, 200);
    Driver->draw2DRectangle(core::rect<std::int32_t>(50, 150, 150, 250), core::rect<float>(0.f, 0.f, 1.f, 1.f),
                            nullptr, &clip);
    const CCommonGLDriverBase::SQuadVertex* v = Driver->getQuadVertices();
    // Lower right then upper left.
    EXPECT_EQ(v[0].X, 150.f);
    EXPECT_EQ(v[0].Y, 200.f);
    EXPECT_EQ(v[3].X, 100.f);
    EXPECT_EQ(v[3].Y, 150.f);
    EXPECT_EQ(v[0].U, 0.f);
    EXPECT_EQ(v[3].V, 0.f);

    // The pointer v from the first draw is used again below without being fetched anew, which
    // relies on the driver refilling the same vertex buffer.
    Driver->draw2DRectangle(core::rect<std::int32_t>(300, 300, 400, 400), core::rect<float>(0.f, 0.f, 1.f, 1.f),
                            nullptr, &clip);
    // Entirely outside: no area is left.
    EXPECT_EQ(v[0].X, v[3].X);
    EXPECT_EQ(v[0].Y, v[3].Y);
}

// Position goes through the combined matrix alone and the colour is passed on unchanged, so a
// pixel read back shows the driver's transforms and vertex colours directly.
const char* const ColourVertexSource = "attribute vec4 Vertex;\n"
                                       "attribute vec4 Color;\n"
                                       "uniform mat4 WorldViewProjection;\n"
                                       "varying vec4 vColor;\n"
                                       "void main() { gl_Position = WorldViewProjection * Vertex; vColor = Color; }\n";
// Fragment shaders in OpenGL ES 2 have no default precision for floats, so without the first line
// this would not compile.
const char* const ColourFragmentSource = "precision mediump float;\n"
                                         "varying vec4 vColor;\n"
                                         "void main() { gl_FragColor = vColor; }\n";

TEST_F(GLSceneTest, RectanglesIn2DModeLandOnTheirPixelsBatchedOrNot)
{
    // The surface's own size, so that engine pixels are GL pixels.
    Driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
    CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
    // The calls nest: renderer, technique, pass, then the two ends. endMaterialRenderer returns
    // the handle from which the material instance is made, so nothing can be drawn before the
    // whole sequence is finished.
    ASSERT_TRUE(renderers.beginMaterialRenderer("colour2d", true));
    ASSERT_TRUE(renderers.beginTechnique("only", true));
    detail::renderpass::SRenderState pass;
    // The loop clears colour but not depth, so with the depth test on, the result could depend on
    // what the depth buffer happened to hold.
    pass.setDepthTestEnable(false);
    pass.setDepthMask(false);
    renderers.addRenderPass(
        Driver->getShaderManager()->createShader("colour2d", ColourVertexSource, "", ColourFragmentSource, ""), pass,
        nullptr);
    renderers.endTechnique(true, 0);
    boost::intrusive_ptr<CMaterial> material = renderers.getMaterialInstance(renderers.endMaterialRenderer(), false);
    ASSERT_TRUE(material);

    // The packed value has red in its lowest byte and alpha in its highest, the same layout that
    // GL.pixel is compared with below.
    const SColor red[4] = {SColor(0xFF0000FFu), SColor(0xFF0000FFu), SColor(0xFF0000FFu), SColor(0xFF0000FFu)};
    const SColor blue[4] = {SColor(0xFFFF0000u), SColor(0xFFFF0000u), SColor(0xFFFF0000u), SColor(0xFFFF0000u)};
    for (const bool batching : {true, false})
    {
        Driver->setClearColor(SColor(255, 0, 0, 0));
        Driver->clearBuffers(1);
        Driver->beginScene();
        Driver->beginScene2D();
        // Entering 2D mode turns batching on by itself, so the option has to be set after
        // beginScene2D; set earlier, the unbatched round would run batched.
        Driver->setOption(EVDO_BATCHING, batching);
        Driver->setMaterial(material);
        const core::rect<float> whole(0.f, 0.f, 1.f, 1.f);
        Driver->draw2DRectangle(core::rect<std::int32_t>(8, 8, 24, 24), whole, red, nullptr);
        const core::rect<std::int32_t> clip(40, 40, 56, 48);
        Driver->draw2DRectangle(core::rect<std::int32_t>(32, 32, 64, 64), whole, blue, &clip);
        // Pixels are read after both ends, because a batched rectangle need not have reached GL
        // before then.
        Driver->endScene2D();
        Driver->endScene();

        SCOPED_TRACE(batching ? "batched" : "one by one");
        // Engine rows count down from the top, GL rows up from the bottom.
        EXPECT_EQ(GL.pixel(8, Size - 9), 0xFF0000FFu);
        // Engine row r is GL row Size - 1 - r. The rectangle from 8 to 24 covers pixels 8 to 23,
        // so row 23 is GL row Size - 24 and still red, while column 24 and row 24 (GL row Size -
        // 25) are already black.
        EXPECT_EQ(GL.pixel(23, Size - 24), 0xFF0000FFu);
        EXPECT_EQ(GL.pixel(24, Size - 24), 0xFF000000u);
        EXPECT_EQ(GL.pixel(8, Size - 25), 0xFF000000u);
        // The second rectangle only inside its clip rectangle.
        EXPECT_EQ(GL.pixel(40, Size - 41), 0xFFFF0000u);
        // Column 55 and row 47 are the last ones inside the clip from (40, 40) to (56, 48). Row 48
        // must be black, and so must column 36, which lies in the rectangle but left of the clip.
        EXPECT_EQ(GL.pixel(55, Size - 48), 0xFFFF0000u);
        EXPECT_EQ(GL.pixel(55, Size - 49), 0xFF000000u);
        EXPECT_EQ(GL.pixel(36, Size - 44), 0xFF000000u);
    }
    // An empty pointer deselects the material, so the driver is not left with this test's material
    // as its current one.
    Driver->setMaterial(boost::intrusive_ptr<CMaterial>());
}

// Nothing is drawn between the two calls, so the scene must end successfully with a primitive
// count of 0.
TEST_F(GLSceneTest, EndingASceneCountsTheFrame)
{
    Driver->beginScene();
    EXPECT_TRUE(Driver->endScene());
    EXPECT_EQ(Driver->getPrimitiveCountDrawn(0), 0u);
}

} // namespace
} // namespace korin::video::test

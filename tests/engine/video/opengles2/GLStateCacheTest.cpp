// The GL render-state cache: what reaches GL (counted through the call log) and what GL then
// holds (read back from Mesa).

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/video/SRenderPass.h"
#include "tests/engine/video/opengles2/GLDriverFixture.h"

namespace korin::video::test {
namespace {

using tarn::test::GLCallLog;

// The base fixture does the whole set-up. Several tests here count calls without starting the log
// themselves, so they rely on that set-up leaving the log running and empty.
class GLStateCacheTest : public GLDriverFixture
{
};

// Each setter is given what its own getter returns, so a setter that sends without comparing first
// is caught by the total at the end. The same holds for the two bulk routes, setRenderState with a
// record and apply with a pass.
TEST_F(GLStateCacheTest, SettingEveryStateToItsCachedValueMakesNoGLCall)
{
    IVideoDriver* d = Driver;
    // The values are read before the log starts, which keeps any GL call made by a getter out of
    // the count.
    E_BLEND_FACTOR source, destination;
    d->getBlendFunc(source, destination);
    bool r, g, b, a;
    d->getColorMask(r, g, b, a);
    float zNear, zFar, factor, units;
    d->getDepthRange(zNear, zFar);
    d->getPolygonOffset(factor, units);
    const core::rect<std::int32_t> scissor = d->getScissor();
    detail::driver::SRenderState record;
    d->getRenderState(record);

    GLCallLog::start();
    d->setBlendEnable(d->getBlendEnable());
    d->setBlendColor(d->getBlendColor());
    d->setBlendEquation(d->getBlendEquation());
    d->setBlendFunc(source, destination);
    d->setColorMask(r, g, b, a);
    d->setClearColor(d->getClearColor());
    d->setCullFaceEnable(d->getCullFaceEnable());
    d->setCullFace(d->getCullFace());
    d->setFrontFace(d->getFrontFace());
    d->setDepthTestEnable(d->getDepthTestEnable());
    d->setDepthFunc(d->getDepthFunc());
    d->setDepthMask(d->getDepthMask());
    d->setClearDepth(d->getClearDepth());
    d->setDepthRange(zNear, zFar);
    d->setDitherEnable(d->getDitherEnable());
    d->setLineWidth(d->getLineWidth());
    d->setPointSize(d->getPointSize());
    d->setPolygonModeFront(d->getPolygonModeFront());
    d->setPolygonModeBack(d->getPolygonModeBack());
    d->setPolygonOffsetFillEnable(d->getPolygonOffsetFillEnable());
    d->setPolygonOffset(factor, units);
    d->setSampleAlphaToCoverageEnable(d->getSampleAlphaToCoverageEnable());
    d->setSampleCoverageEnable(d->getSampleCoverageEnable());
    d->setSampleCoverageInvert(d->getSampleCoverageInvert());
    d->setSampleCoverageValue(d->getSampleCoverageValue());
    d->setScissorEnable(d->getScissorEnable());
    d->setScissor(scissor);
    d->setStencilTestEnable(d->getStencilTestEnable());
    d->setStencilFunc(d->getStencilFunc());
    d->setStencilFuncRef(d->getStencilFuncRef());
    d->setStencilFuncMask(d->getStencilFuncMask());
    d->setStencilOpFail(d->getStencilOpFail());
    d->setStencilOpZFail(d->getStencilOpZFail());
    d->setStencilOpZPass(d->getStencilOpZPass());
    d->setStencilMask(d->getStencilMask());
    d->setClearStencil(d->getClearStencil());
    d->setRenderState(record);
    // A pass whose state equals the cache costs nothing either.
    Driver->apply(detail::renderpass::SRenderState());
    // Without a name, count() covers the calls of every entry point in the log, so one redundant
    // call anywhere above fails the test.
    EXPECT_EQ(GLCallLog::count(), 0u);
}

// The cases run in order on one driver and their changes pile up, so each has to move its state
// away from what the fixture and the earlier cases left. A case that set the value already cached
// would make no call and fail. The piled-up state is compared with GL once, after the loop.
TEST_F(GLStateCacheTest, EachChangeMakesOneCallOfItsEntryPointAndGLHoldsTheValue)
{
    IVideoDriver* d = Driver;
    // One row of the table: the GL call expected, the change that causes it and a check of what
    // the cache says afterwards. The functions capture locals by reference, so they must not
    // outlive this test.
    struct Case
    {
        const char* Entry; // null: the state has no GL counterpart
        std::function<void()> Change;
        std::function<bool()> Cached;
    };
    // A rectangle 16 wide and 16 high whose left and top differ, so that swapped coordinates would
    // show in the scissor box read back at the end.
    const core::rect<std::int32_t> scissor(4, 8, 20, 24);
    const Case cases[] = {
        {"glEnable", [&] { d->setBlendEnable(true); }, [&] { return d->getBlendEnable(); }},
        {"glBlendColor", [&] { d->setBlendColor(SColor(255, 10, 20, 30)); },
         [&] { return d->getBlendColor() == SColor(255, 10, 20, 30); }},
        {"glBlendEquation", [&] { d->setBlendEquation(EBE_REVERSE_SUBTRACT); },
         [&] { return d->getBlendEquation() == EBE_REVERSE_SUBTRACT; }},
        {"glBlendFunc", [&] { d->setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA); },
         [&] {
             E_BLEND_FACTOR s, t;
             d->getBlendFunc(s, t);
             return s == EBF_SRC_ALPHA && t == EBF_ONE_MINUS_SRC_ALPHA;
         }},
        {"glColorMask", [&] { d->setColorMask(true, false, true, false); },
         [&] {
             bool r, g, b, a;
             d->getColorMask(r, g, b, a);
             return r && !g && b && !a;
         }},
        {"glClearColor", [&] { d->setClearColor(SColor(255, 1, 2, 3)); },
         [&] { return d->getClearColor() == SColor(255, 1, 2, 3); }},
        {"glEnable", [&] { d->setCullFaceEnable(true); }, [&] { return d->getCullFaceEnable(); }},
        {"glCullFace", [&] { d->setCullFace(EFS_FRONT_AND_BACK); },
         [&] { return d->getCullFace() == EFS_FRONT_AND_BACK; }},
        {"glFrontFace", [&] { d->setFrontFace(EFW_CW); }, [&] { return d->getFrontFace() == EFW_CW; }},
        {"glDisable", [&] { d->setDepthTestEnable(false); }, [&] { return !d->getDepthTestEnable(); }},
        {"glDepthFunc", [&] { d->setDepthFunc(ECF_GREATER); }, [&] { return d->getDepthFunc() == ECF_GREATER; }},
        {"glDepthMask", [&] { d->setDepthMask(false); }, [&] { return !d->getDepthMask(); }},
        {"glClearDepthf", [&] { d->setClearDepth(0.5f); }, [&] { return d->getClearDepth() == 0.5f; }},
        {"glDepthRangef", [&] { d->setDepthRange(0.25f, 0.75f); },
         [&] {
             float n, f;
             d->getDepthRange(n, f);
             return n == 0.25f && f == 0.75f;
         }},
        {"glEnable", [&] { d->setDitherEnable(true); }, [&] { return d->getDitherEnable(); }},
        {"glLineWidth", [&] { d->setLineWidth(2.f); }, [&] { return d->getLineWidth() == 2.f; }},
        {nullptr, [&] { d->setPointSize(4.f); }, [&] { return d->getPointSize() == 4.f; }},
        {nullptr, [&] { d->setPolygonModeFront(EPM_LINE); }, [&] { return d->getPolygonModeFront() == EPM_LINE; }},
        {nullptr, [&] { d->setPolygonModeBack(EPM_POINT); }, [&] { return d->getPolygonModeBack() == EPM_POINT; }},
        {"glEnable", [&] { d->setPolygonOffsetFillEnable(true); }, [&] { return d->getPolygonOffsetFillEnable(); }},
        // Line and point offsets do not exist in OpenGL ES 2: nothing is sent or kept.
        {nullptr, [&] { d->setPolygonOffsetLineEnable(true); }, [&] { return !d->getPolygonOffsetLineEnable(); }},
        {nullptr, [&] { d->setPolygonOffsetPointEnable(true); }, [&] { return !d->getPolygonOffsetPointEnable(); }},
        {"glPolygonOffset", [&] { d->setPolygonOffset(1.5f, 2.5f); },
         [&] {
             float f, u;
             d->getPolygonOffset(f, u);
             return f == 1.5f && u == 2.5f;
         }},
        {"glEnable", [&] { d->setSampleAlphaToCoverageEnable(true); },
         [&] { return d->getSampleAlphaToCoverageEnable(); }},
        {"glEnable", [&] { d->setSampleCoverageEnable(true); }, [&] { return d->getSampleCoverageEnable(); }},
        {"glSampleCoverage", [&] { d->setSampleCoverageValue(0.5f); },
         [&] { return d->getSampleCoverageValue() == 0.5f; }},
        {"glSampleCoverage", [&] { d->setSampleCoverageInvert(true); }, [&] { return d->getSampleCoverageInvert(); }},
        {"glEnable", [&] { d->setScissorEnable(true); }, [&] { return d->getScissorEnable(); }},
        {"glScissor", [&] { d->setScissor(scissor); }, [&] { return d->getScissor() == scissor; }},
        {"glEnable", [&] { d->setStencilTestEnable(true); }, [&] { return d->getStencilTestEnable(); }},
        {"glStencilFunc", [&] { d->setStencilFunc(ECF_EQUAL); }, [&] { return d->getStencilFunc() == ECF_EQUAL; }},
        {"glStencilFunc", [&] { d->setStencilFuncRef(3); }, [&] { return d->getStencilFuncRef() == 3; }},
        {"glStencilFunc", [&] { d->setStencilFuncMask(0x0F); }, [&] { return d->getStencilFuncMask() == 0x0F; }},
        {"glStencilOp", [&] { d->setStencilOpFail(ESO_REPLACE); },
         [&] { return d->getStencilOpFail() == ESO_REPLACE; }},
        {"glStencilOp", [&] { d->setStencilOpZFail(ESO_INCR_WRAP); },
         [&] { return d->getStencilOpZFail() == ESO_INCR_WRAP; }},
        {"glStencilOp", [&] { d->setStencilOpZPass(ESO_SEPARATE); }, // "Separate" is GL_INVERT
         [&] { return d->getStencilOpZPass() == ESO_SEPARATE; }},
        {"glStencilMask", [&] { d->setStencilMask(0x0F); }, [&] { return d->getStencilMask() == 0x0F; }},
        {"glClearStencil", [&] { d->setClearStencil(2); }, [&] { return d->getClearStencil() == 2; }},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // Restarting the log for each case drops the calls of the case before, so the count and
        // the first entry belong to this change alone.
        GLCallLog::start();
        c.Change();
        // This must be a fatal check: if no call was made, calls()[0] below would read past the
        // end of an empty list.
        ASSERT_EQ(GLCallLog::count(), c.Entry ? 1u : 0u) << "case " << index;
        if (c.Entry)
        {
            EXPECT_STREQ(GLCallLog::calls()[0].Name, c.Entry) << "case " << index;
        }
        // For the line and point offsets the check is reversed: the getter must still say false,
        // since the driver refuses them.
        EXPECT_TRUE(c.Cached()) << "case " << index;
        // The same value again costs nothing.
        GLCallLog::start();
        c.Change();
        EXPECT_EQ(GLCallLog::count(), 0u) << "case " << index;
        ++index;
    }
    // Rows that share an entry point, such as the three for glStencilFunc, each resend the values
    // of the others. Comparing GL with the whole cache at the end shows whether a later row
    // overwrote an earlier one.
    expectGLMatchesCache();
    // The scissor went out in GL window coordinates: y counted from the bottom.
    GLint box[4];
    // The bottom edge is 24, so GL's y is Size - 24. The size is 20 - 4 by 24 - 8, or 16 by 16.
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 4);
    EXPECT_EQ(box[1], Size - 24);
    EXPECT_EQ(box[2], 16);
    EXPECT_EQ(box[3], 16);
    EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_INVERT);
}

// A value that cannot be translated must stop before both GL and the cache. If the cache took it,
// a later comparison would be made against a state that GL never had.
TEST_F(GLStateCacheTest, ValuesWithoutAGLEntryAreRefusedAndTheCacheKeepsItsValue)
{
    // The destination factor is valid on its own; the one unusable source factor is enough to
    // refuse the pair.
    Driver->setBlendFunc(EBF_SEPARATE, EBF_ZERO);
    Driver->setBlendEquation(EBE_SEPARATE);
    Driver->setDepthFunc(ECF_SEPARATE);
    Driver->setStencilFunc(ECF_SEPARATE);
    EXPECT_EQ(GLCallLog::count(), 0u);
    EXPECT_EQ(Driver->getBlendEquation(), EBE_ADD);
    EXPECT_EQ(Driver->getDepthFunc(), ECF_LEQUAL);
    EXPECT_EQ(Driver->getStencilFunc(), ECF_ALWAYS);
    // Had an untranslated value been passed on, GL would have recorded an error for an invalid
    // enum even though the state looked unchanged.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The first call has to differ from the initial depth to be sent, and the second finds 0.5 in the
// cache. The value is exact in a float, so it can be compared with equality.
TEST_F(GLStateCacheTest, ClearDepthTwiceIsOneCall)
{
    Driver->setClearDepth(0.5f);
    Driver->setClearDepth(0.5f);
    EXPECT_EQ(GLCallLog::count("glClearDepthf"), 1u);
    EXPECT_EQ(Driver->getClearDepth(), 0.5f);
}

// The coverage value is 0.25 whether the switch is on or off, so two passes made here differ in
// the enable bit alone.
detail::renderpass::SRenderState sampleCoveragePass(bool on)
{
    detail::renderpass::SRenderState pass;
    pass.setSampleCoverageEnable(on);
    pass.SampleCoverageValue = 0.25f;
    return pass;
}

// Passes carry complete state and must be applied in both directions. If apply handled sample
// coverage just when a pass enables it, the second pass would inherit the setting of the first.
TEST_F(GLStateCacheTest, APassThatEnablesSampleCoverageAndALaterOneThatDoesNotLeaveItDisabled)
{
    Driver->apply(sampleCoveragePass(true));
    EXPECT_TRUE(glIsEnabled(GL_SAMPLE_COVERAGE));
    EXPECT_FLOAT_EQ(real(GL_SAMPLE_COVERAGE_VALUE), 0.25f);
    Driver->apply(sampleCoveragePass(false));
    EXPECT_FALSE(glIsEnabled(GL_SAMPLE_COVERAGE));
    EXPECT_FALSE(Driver->getSampleCoverageEnable());
    expectGLMatchesCache();
}

// Stencil function and stencil operations are separate GL calls and must be compared separately,
// or a change to one group would needlessly resend the other.
TEST_F(GLStateCacheTest, APassChangingOnlyTheStencilOperationsKeepsTheStencilFunction)
{
    detail::renderpass::SRenderState pass;
    pass.setStencilTestEnable(true);
    pass.setStencilFunc(ECF_EQUAL);
    pass.setStencilFuncRef(5);
    pass.setStencilFuncMask(0x0F);
    Driver->apply(pass);

    // The same pass object is edited, so its function, reference 5 and mask 0x0F still equal the
    // cache. Two operations change but one call is enough, as glStencilOp takes all three
    // operations together.
    pass.setStencilOpFail(ESO_ZERO);
    pass.setStencilOpZPass(ESO_REPLACE);
    GLCallLog::start();
    Driver->apply(pass);
    EXPECT_EQ(GLCallLog::count("glStencilFunc"), 0u);
    EXPECT_EQ(GLCallLog::count("glStencilOp"), 1u);
    EXPECT_EQ(GLCallLog::count(), 1u);
    EXPECT_EQ(Driver->getStencilFunc(), ECF_EQUAL);
    EXPECT_EQ(Driver->getStencilFuncRef(), 5);
    EXPECT_EQ(Driver->getStencilFuncMask(), 0x0F);
    EXPECT_EQ(Driver->getStencilOpFail(), ESO_ZERO);
    EXPECT_EQ(Driver->getStencilOpZPass(), ESO_REPLACE);
    expectGLMatchesCache();
}

// The pass touches blending, culling, depth, polygon offset, winding, sizes and alpha-to-coverage
// at once, so that a group left out by apply shows up as a difference.
TEST_F(GLStateCacheTest, ApplyingAPassSetsEveryGroupAndTheSamePassAgainCostsNothing)
{
    detail::renderpass::SRenderState pass;
    pass.setBlendEnable(true);
    pass.setBlendFactorSrc(EBF_SRC_ALPHA);
    pass.setBlendFactorDest(EBF_ONE);
    pass.setBlendEquation(EBE_SUBTRACT);
    pass.BlendColor = SColor(128, 64, 32, 16);
    pass.setCullFaceEnable(true);
    pass.setCullFace(EFS_FRONT);
    pass.setDepthFunc(ECF_GEQUAL);
    pass.setPolygonOffsetFillEnable(true);
    pass.PolygonOffsetFactor = 2.f;
    pass.PolygonOffsetUnits = 4.f;
    pass.setFrontFace(EFW_CW);
    pass.setDepthMask(false);
    pass.LineWidth = 3.f;
    pass.PointSize = 7.f;
    pass.setPolygonModeFront(EPM_LINE);
    pass.setSampleAlphaToCoverageEnable(true);
    Driver->apply(pass);
    expectGLMatchesCache();
    // Point size and polygon mode have no GL state to read back in OpenGL ES 2, so the getters are
    // the way to see that the pass reached the cache.
    EXPECT_EQ(Driver->getPointSize(), 7.f);
    EXPECT_EQ(Driver->getPolygonModeFront(), EPM_LINE);
    EXPECT_TRUE(Driver->getBlendEnable());

    GLCallLog::start();
    Driver->apply(pass);
    EXPECT_EQ(GLCallLog::count(), 0u);

    // The default pass turns blending, culling, the fill offset and alpha-to-coverage off again.
    Driver->apply(detail::renderpass::SRenderState());
    // These switches were on a moment ago, so finding them off shows that a pass also clears what
    // it does not ask for.
    EXPECT_FALSE(Driver->getBlendEnable());
    EXPECT_FALSE(Driver->getCullFaceEnable());
    EXPECT_FALSE(Driver->getPolygonOffsetFillEnable());
    EXPECT_FALSE(Driver->getSampleAlphaToCoverageEnable());
    expectGLMatchesCache();
}

// The driver packs its small states into the low 22 bits of word0: stencil write mask in bits 0 to
// 7, clear stencil in 8 to 15, colour mask in 16 to 19, dither and scissor switches in 20 and 21.
// The ten bits above are set beforehand to show that getRenderState merges into the word rather
// than overwriting it.
TEST_F(GLStateCacheTest, RenderStateRecordSetsTheClearColourThatTheClearUses)
{
    detail::driver::SRenderState record;
    record.word0 = 0xFFC00000u;
    Driver->getRenderState(record);
    // The bits the driver does not use are left as they were.
    EXPECT_EQ(record.word0 & 0xFFC00000u, 0xFFC00000u);
    // Stencil write mask 0xFF, colour mask all on, dither and scissor off.
    EXPECT_EQ(record.word0 & 0x3FFFFFu, 0x0F00FFu);

    // The record was just filled from the cache, so the clear colour is its one difference and
    // setRenderState may make one call. Red 255 and green 128 read back as 0xFF0080FF, because red
    // is the lowest byte.
    record.clearColor = SColor(255, 255, 128, 0);
    GLCallLog::start();
    Driver->setRenderState(record);
    EXPECT_EQ(GLCallLog::count(), 1u);
    EXPECT_EQ(GLCallLog::count("glClearColor"), 1u);
    // The argument is a set of bits: 1 clears colour, 2 depth and 4 stencil, as the tests below
    // show.
    Driver->clearBuffers(1);
    EXPECT_EQ(GL.pixel(5, 5), 0xFF0080FFu);
    expectGLMatchesCache();
}

// Writes a record with every group changed, then reads a second one back, so that packing and
// unpacking are checked against each other.
TEST_F(GLStateCacheTest, RenderStateRecordSetsEachOfItsGroups)
{
    detail::driver::SRenderState record;
    Driver->getRenderState(record);
    // The low 22 bits are replaced and the rest kept. They become 0x39030F: stencil mask 0x0F,
    // clear stencil 3, two of the four colour channels, and both switches on.
    record.word0 = (record.word0 & ~0x3FFFFFu) | 0x0Fu | (3u << 8) | (1u << 16) | (1u << 19) | (1u << 20) | (1u << 21);
    record.clearDepth = 0.25f;
    record.depthNear = 0.1f;
    record.depthFar = 0.9f;
    record.scissor = core::rect<std::int32_t>(0, 0, 16, 16);
    Driver->setRenderState(record);
    EXPECT_TRUE(Driver->getScissorEnable());
    EXPECT_TRUE(Driver->getDitherEnable());
    EXPECT_EQ(Driver->getStencilMask(), 0x0F);
    EXPECT_EQ(Driver->getClearStencil(), 3);
    EXPECT_EQ(Driver->getScissor(), record.scissor);
    expectGLMatchesCache();

    detail::driver::SRenderState back;
    Driver->getRenderState(back);
    // Both sides are masked because getRenderState does not write the upper bits of the fresh
    // record, so their content says nothing.
    EXPECT_EQ(back.word0 & 0x3FFFFFu, record.word0 & 0x3FFFFFu);
    EXPECT_EQ(back.clearDepth, 0.25f);
    EXPECT_EQ(back.scissor, record.scissor);
}

// glClear obeys the depth mask, so with the mask off a plain clear would leave the depth buffer as
// it was. The driver opens the mask, clears and closes it again; the order of the three calls is
// the point of the test.
TEST_F(GLStateCacheTest, ClearingDepthWithTheDepthMaskOffClearsAndLeavesTheMaskOff)
{
    Driver->setDepthMask(false);
    GLCallLog::start();
    Driver->clearBuffers(2);
    const std::vector<tarn::test::GLCall>& calls = GLCallLog::calls();
    // A fatal check, since the lines below index three entries.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_STREQ(calls[0].Name, "glDepthMask");
    // The log keeps arguments as doubles, so GL_TRUE appears as 1.0 and GL_FALSE as 0.0.
    EXPECT_EQ(calls[0].Args[0], 1.0);
    EXPECT_STREQ(calls[1].Name, "glClear");
    EXPECT_EQ(calls[1].Args[0], static_cast<double>(GL_DEPTH_BUFFER_BIT));
    EXPECT_STREQ(calls[2].Name, "glDepthMask");
    EXPECT_EQ(calls[2].Args[0], 0.0);
    // The mask is opened for GL alone. If the cache still said on afterwards, a later
    // setDepthMask(true) would be dropped and depth writes would stay off.
    EXPECT_FALSE(Driver->getDepthMask());
    expectGLMatchesCache();
}

// glClear obeys the stencil write mask as well: under 0x0F the upper four bits of each stencil
// value would survive. One mask call therefore comes before the clear and one after it, the last
// putting back 0x0F, which the log shows as 15.
TEST_F(GLStateCacheTest, ClearingStencilOpensTheWriteMaskForTheClearOnly)
{
    Driver->setStencilMask(0x0F);
    GLCallLog::start();
    Driver->clearBuffers(4);
    EXPECT_EQ(GLCallLog::count("glStencilMask"), 2u);
    EXPECT_EQ(GLCallLog::last("glStencilMask")->Args[0], 15.0);
    EXPECT_EQ(GLCallLog::count("glClear"), 1u);
    expectGLMatchesCache();
}

// The whole window is first cleared to blue, then the scissored part to red. Blue left outside the
// rectangle proves the limit, and red at the top proves that y was converted.
TEST_F(GLStateCacheTest, TheScissorLimitsTheClearInEngineCoordinates)
{
    Driver->setClearColor(SColor(255, 0, 0, 255));
    Driver->clearBuffers(1);
    Driver->setScissorEnable(true);
    // The upper-left quarter of the screen: in GL, the upper rows (y counts up).
    Driver->setScissor(core::rect<std::int32_t>(0, 0, Size / 2, Size / 2));
    // glClear is subject to the scissor test, so this second colour may reach just the upper-left
    // quarter, which in GL starts at row Size - Size / 2.
    Driver->setClearColor(SColor(255, 255, 0, 0));
    Driver->clearBuffers(1);
    EXPECT_EQ(GL.pixel(5, Size - 5), 0xFF0000FFu);
    EXPECT_EQ(GL.pixel(5, 5), 0xFFFF0000u);
    // The upper-right corner shares its rows with the red quarter, so it checks the limit in x, as
    // (5, 5) checks the one in y.
    EXPECT_EQ(GL.pixel(Size - 5, Size - 5), 0xFFFF0000u);
}

// Setting a framebuffer screen raises a flag, and the next clear uses it up: the whole window is
// blackened first, then the framebuffer's area gets the clear colour. The window is green
// beforehand, so black at (4, 4) can come from nothing but that extra clear.
TEST_F(GLStateCacheTest, AFramebufferScreenClearsTheWholeWindowOnceAndThenOnlyItsArea)
{
    Driver->setClearColor(SColor(255, 0, 255, 0));
    Driver->clearBuffers(1);
    Driver->setFramebufferScreen(core::rect<std::int32_t>(16, 16, 48, 48));
    ASSERT_TRUE(Driver->getDriverFlags() & EVDFL_FRAMEBUFFER_SCREEN_SET);

    Driver->clearBuffers(1);
    EXPECT_FALSE(Driver->getDriverFlags() & EVDFL_FRAMEBUFFER_SCREEN_SET);
    // Outside the framebuffer the window went black; inside it takes the clear colour.
    EXPECT_EQ(GL.pixel(4, 4), 0x00000000u);
    EXPECT_EQ(GL.pixel(Size / 2, Size / 2), 0xFF00FF00u);
    // The scissor test is back off as the cache says; the rectangle stays.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(Driver->getScissorEnable());
    // The area clear leaves its rectangle in the cache while switching the test off again. Code
    // that enables the scissor later starts from the screen framebuffer's viewport unless it sets
    // a rectangle of its own.
    EXPECT_EQ(Driver->getScissor(), Driver->getScreenFramebuffer()->getViewport());
}

// The rectangle alone cannot serve as the cache key, because the orientation decides which GL area
// it names. Upright it starts at (0, Size - 16), after half a turn at (Size - 32, 0).
TEST_F(GLStateCacheTest, AViewportIsSentOnceAndAgainUnderAnotherOrientation)
{
    const core::rect<std::int32_t> viewport(0, 0, 32, 16);
    Driver->setViewportImpl(viewport);
    Driver->setViewportImpl(viewport);
    EXPECT_EQ(GLCallLog::count("glViewport"), 1u);
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], Size - 16);
    EXPECT_EQ(box[2], 32);
    EXPECT_EQ(box[3], 16);

    Driver->setOrientation(EOO_180);
    // The engine rectangle is the same as before, so a cache that ignored the orientation would
    // skip this call and leave the upright box in GL.
    Driver->setViewportImpl(viewport);
    // Turned half round, the upper-left strip of the screen is the device's lower right.
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], Size - 32);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 32);
    EXPECT_EQ(box[3], 16);
}

// The three rectangles have zero width, a negative width (5 - 10 = -5) and zero height. GL rejects
// negative sizes with an error, so the driver has to filter them, and the cache must keep the last
// viewport that GL really has.
TEST_F(GLStateCacheTest, AnEmptyViewportChangesNothing)
{
    // A copy, not a reference, so that a change made by the calls below could not alter the value
    // it is compared with.
    const core::rect<std::int32_t> before = Driver->getCachedViewport();
    for (const core::rect<std::int32_t>& empty :
         {core::rect<std::int32_t>(0, 0, 0, 10), core::rect<std::int32_t>(10, 10, 5, 20),
          core::rect<std::int32_t>(0, 5, 10, 5)})
        Driver->setViewportImpl(empty);
    EXPECT_EQ(GLCallLog::count("glViewport"), 0u);
    EXPECT_EQ(Driver->getCachedViewport(), before);
}

// An image rendered upside down is mirrored in y, and mirroring reverses the winding of every
// triangle. The driver makes up for this by sending the opposite winding while the cache keeps the
// one the engine asked for.
TEST_F(GLStateCacheTest, WhileAnOffScreenTargetIsBoundTheWindingSentIsTheOpposite)
{
    STextureDesc description;
    description.PixelFormat = EPF_R8G8B8A8;
    description.Width = 32;
    description.Height = 32;
    description.IsRenderTarget = true;
    boost::intrusive_ptr<ITexture> texture = Driver->createTexture("target", description);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    ASSERT_TRUE(Driver->pushRenderTarget(target));
    ASSERT_TRUE(Driver->isRenderTargetFlipped());

    // Going to clockwise first guarantees that the following call is a real change; a
    // counter-clockwise value already in the cache would be dropped and nothing would be tested.
    Driver->setFrontFace(EFW_CW);
    Driver->setFrontFace(EFW_CCW);
    EXPECT_EQ(Driver->getFrontFace(), EFW_CCW);
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
    expectGLMatchesCache();

    // Popping the target must send the winding again although the cached value does not change,
    // because its meaning in GL depends on whether the target is flipped.
    Driver->popRenderTarget();
    EXPECT_FALSE(Driver->isRenderTargetFlipped());
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
}

// Ordinary setters compare with the cache and would send nothing here, since the cache already
// holds the wanted values. Restoring has to send without comparing, which is what makes it usable
// once GL's state is no longer what the cache says.
TEST_F(GLStateCacheTest, RestoringSendsTheWholeCacheWhateverGLHolds)
{
    Driver->setBlendEnable(true);
    Driver->setBlendColor(SColor(10, 20, 30, 40));
    Driver->setStencilFunc(ECF_NOTEQUAL);
    Driver->setStencilFuncRef(9);
    Driver->setStencilOpZFail(ESO_DECR);
    Driver->setStencilMask(0x3C);
    Driver->setClearStencil(4);
    Driver->setCullFace(EFS_FRONT);
    Driver->setSampleCoverageValue(0.75f);

    // Something else changes GL behind the driver's back (as a new context would).
    glDisable(GL_BLEND);
    // These direct calls bypass the driver, so the cache does not notice them. They cover states
    // that were given other values above, and dithering, which the driver had off.
    glBlendColor(0.f, 0.f, 0.f, 0.f);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(0xFF);
    glClearStencil(0);
    glCullFace(GL_BACK);
    glSampleCoverage(1.f, GL_FALSE);
    glEnable(GL_DITHER);

    Driver->restoreShadowState();
    expectGLMatchesCache();
    GLint box[4];
    // The viewport is restored along with the rest and covers the full surface, Size by Size.
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], Size);
    EXPECT_EQ(box[3], Size);
}

} // namespace
} // namespace korin::video::test

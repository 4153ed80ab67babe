/*
 * Builds the driver for tests that derive from the fixture and takes it down again in reverse
 * order: context, shared-string heap, driver, then call log. Recording begins last, so a test
 * counts only its own GL calls and none from start-up. The comparison with the cache reads GL
 * directly, through queries, and converts the cached enums with the driver's own mapping tables.
 * It also stops the log, which matters to a test that counts calls after it.
 */
#pragma once
// A started OpenGL ES 2 driver over a real 64 x 64 Mesa surface, with the screen framebuffer
// of the surface's size, and a check that what GL holds is what the driver's cache says.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include "engine/core/SSharedString.h"
#include "engine/video/CMaterial.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/engine/video/opengles2/GLCallLog.h"
#include "tests/support/GLContext.h"

namespace korin::video::test {

class GLDriverFixture : public ::testing::Test
{
protected:
    static constexpr int Size = 64;

    // When no context can be opened, the skip returns before the heap and the driver are made.
    // googletest still calls TearDown then, so Driver and SharedStrings must tell it what exists.
    void SetUp() override
    {
        if (!GL.open(Size, Size))
            GTEST_SKIP() << GL.failure();
        // Material renderers and shader parameters name themselves with shared strings.
        core::initSharedStringHeap(true);
        SharedStrings = true;
        Driver = static_cast<COpenGLES2Driver*>(createOpenGLES2Driver(nullptr));
        ASSERT_NE(Driver, nullptr);
        Driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
        tarn::test::GLCallLog::start();
    }

    // The log stops first, so clean-up calls aren't recorded. The driver goes before GL.close()
    // because deleting GL objects needs their context to be current, and the string heap goes last
    // because renderers and shader parameters hold strings from it.
    void TearDown() override
    {
        tarn::test::GLCallLog::stop();
        if (Driver)
        {
            Driver->setMaterial(boost::intrusive_ptr<CMaterial>());
            // Textures and renderers go while the whole driver still exists.
            Driver->removeUnused();
            Driver->drop();
        }
        Driver = nullptr;
        GL.close();
        if (SharedStrings)
            core::initSharedStringHeap(false);
    }

    // GL writes nothing when it rejects a name, so an unknown name gives 0 here and not garbage.
    static GLint integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    // glGetFloatv writes as many values as the name has, up to four for a colour, so the buffer
    // has room for four although only the first is returned.
    static GLfloat real(GLenum name)
    {
        GLfloat value[4] = {0.f, 0.f, 0.f, 0.f};
        glGetFloatv(name, value);
        return value[0];
    }

    // Every fixed-function state the cache keeps, read back from GL and compared.
    void expectGLMatchesCache() const
    {
        // integer() goes through the logged glGetIntegerv and would add to the counts. The log
        // isn't started again here: a test that goes on counting must call start(), which also
        // empties it.
        tarn::test::GLCallLog::stop();
        const CCommonGLDriverBase::SStateCache& s = Driver->getStateCache();
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, s.BlendEnable);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, s.CullFaceEnable);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, s.DepthTestEnable);
        EXPECT_EQ(glIsEnabled(GL_DITHER) == GL_TRUE, s.DitherEnable);
        EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE, s.PolygonOffsetFillEnable);
        EXPECT_EQ(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE) == GL_TRUE, s.SampleAlphaToCoverageEnable);
        EXPECT_EQ(glIsEnabled(GL_SAMPLE_COVERAGE) == GL_TRUE, s.SampleCoverageEnable);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, s.ScissorEnable);
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, s.StencilTestEnable);

        GLfloat colour[4];
        glGetFloatv(GL_BLEND_COLOR, colour);
        // The cache holds 8-bit channels and GL holds floats: 128 is expected as 128 / 255, about
        // 0.50196. The tolerance covers rounding only, as one channel step is about 0.0039.
        EXPECT_NEAR(colour[0], s.BlendColor.getRed() / 255.f, 1e-6);
        EXPECT_NEAR(colour[1], s.BlendColor.getGreen() / 255.f, 1e-6);
        EXPECT_NEAR(colour[2], s.BlendColor.getBlue() / 255.f, 1e-6);
        EXPECT_NEAR(colour[3], s.BlendColor.getAlpha() / 255.f, 1e-6);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
        EXPECT_NEAR(colour[0], s.ClearColor.getRed() / 255.f, 1e-6);
        EXPECT_NEAR(colour[1], s.ClearColor.getGreen() / 255.f, 1e-6);
        EXPECT_NEAR(colour[2], s.ClearColor.getBlue() / 255.f, 1e-6);
        EXPECT_NEAR(colour[3], s.ClearColor.getAlpha() / 255.f, 1e-6);
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_BLEND_EQUATION_RGB)),
                  CCommonGLDriverBase::BlendEquationMap[s.BlendEquation]);
        // Only the RGB factors are read; glBlendFunc sets the alpha factors to the same values.
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_BLEND_SRC_RGB)),
                  CCommonGLDriverBase::BlendFactorMap[s.BlendSource]);
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_BLEND_DST_RGB)),
                  CCommonGLDriverBase::BlendFactorMap[s.BlendDestination]);

        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(mask[i] == GL_TRUE, s.ColorMask[i]) << i;

        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_CULL_FACE_MODE)), CCommonGLDriverBase::FaceCullingMap[s.CullFace]);
        // A flipped render target mirrors the image vertically, which reverses the winding of each
        // triangle. GL must then hold the opposite of the cache: a cached EFW_CCW is compared as
        // EFW_CW.
        const E_FACE_WINDING winding =
            Driver->isRenderTargetFlipped() ? (s.FrontFace == EFW_CCW ? EFW_CW : EFW_CCW) : s.FrontFace;
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_FRONT_FACE)), CCommonGLDriverBase::FaceWindingMap[winding]);
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_DEPTH_FUNC)), CCommonGLDriverBase::CompareFuncMap[s.DepthFunc]);
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(depthMask == GL_TRUE, s.DepthMask);
        EXPECT_FLOAT_EQ(real(GL_DEPTH_CLEAR_VALUE), s.ClearDepth);
        GLfloat range[2];
        glGetFloatv(GL_DEPTH_RANGE, range);
        EXPECT_FLOAT_EQ(range[0], s.DepthNear);
        EXPECT_FLOAT_EQ(range[1], s.DepthFar);
        EXPECT_FLOAT_EQ(real(GL_LINE_WIDTH), s.LineWidth);
        EXPECT_FLOAT_EQ(real(GL_POLYGON_OFFSET_FACTOR), s.PolygonOffsetFactor);
        EXPECT_FLOAT_EQ(real(GL_POLYGON_OFFSET_UNITS), s.PolygonOffsetUnits);
        EXPECT_FLOAT_EQ(real(GL_SAMPLE_COVERAGE_VALUE), s.SampleCoverageValue);
        GLboolean invert = GL_FALSE;
        glGetBooleanv(GL_SAMPLE_COVERAGE_INVERT, &invert);
        EXPECT_EQ(invert == GL_TRUE, s.SampleCoverageInvert);

        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_STENCIL_FUNC)), CCommonGLDriverBase::CompareFuncMap[s.StencilFunc]);
        EXPECT_EQ(integer(GL_STENCIL_REF), s.StencilFuncRef);
        // Only the low 8 bits are compared. A GL mask with all bits set would otherwise not equal
        // a cached 255.
        EXPECT_EQ(integer(GL_STENCIL_VALUE_MASK) & 0xFF, s.StencilFuncMask);
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_STENCIL_FAIL)), CCommonGLDriverBase::StencilOpMap[s.StencilOpFail]);
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_STENCIL_PASS_DEPTH_FAIL)),
                  CCommonGLDriverBase::StencilOpMap[s.StencilOpZFail]);
        EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_STENCIL_PASS_DEPTH_PASS)),
                  CCommonGLDriverBase::StencilOpMap[s.StencilOpZPass]);
        EXPECT_EQ(integer(GL_STENCIL_WRITEMASK) & 0xFF, s.StencilMask);
        EXPECT_EQ(integer(GL_STENCIL_CLEAR_VALUE), s.ClearStencil);
    }

    tarn::test::GLContext GL;
    COpenGLES2Driver* Driver = nullptr;
    // Set once the string heap is up, so TearDown releases it only when SetUp got that far.
    bool SharedStrings = false;
};

} // namespace korin::video::test

// Start-up, extensions, context-loss recovery and destruction of the OpenGL ES 2 driver, on
// Mesa's real GL.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "engine/video/CGLSLShader.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/engine/video/opengles2/GLCallLog.h"
#include "tests/support/GLContext.h"
#include "tests/support/VirtualSlot.h"

namespace korin::video {
namespace {

using tarn::test::GLCallLog;

// The fixture opens a context but makes no driver, because creation is what many of these tests
// examine, often with GL state or a version string prepared beforehand. A test drops its own
// driver.
class GLDriverStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!GL.open(64, 64))
            GTEST_SKIP() << GL.failure();
    }

    // The override is shared by the whole process. Resetting it here, and not at the end of a
    // test, also covers a test that an ASSERT ended early; otherwise later drivers would read the
    // faked version.
    void TearDown() override
    {
        GLCallLog::versionOverride() = nullptr;
        GLCallLog::stop();
    }

    // A refused creation gives null, which the cast leaves null, so callers check the result
    // before using it.
    static COpenGLES2Driver* create() { return static_cast<COpenGLES2Driver*>(createOpenGLES2Driver(nullptr)); }

    static GLint integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    tarn::test::GLContext GL;
};

TEST_F(GLDriverStartupTest, StartsOnMesaAndRecordsVersionLimitsAndFeatures)
{
    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);

    // Mesa hands out an ES 3.x context for an ES 2 request; its version passes the checks.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    unsigned major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(version, "OpenGL ES %u.%u", &major, &minor), 2);
    // The version is one number, major times 100 plus minor: "OpenGL ES 3.2" gives 302.
    EXPECT_EQ(driver->getGLVersion(), major * 100 + minor);
    EXPECT_GE(driver->getGLVersion(), 300u);
    EXPECT_STREQ(driver->getName().c_str(), version);
    EXPECT_STREQ(driver->getVendorInfo().c_str(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));

    const GLint units = integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    // The driver uses at most 8 units: a device that reports 16 must give 8, one that reports 4
    // gives 4.
    EXPECT_EQ(driver->getTextureUnitCount(), static_cast<std::uint32_t>(units < 8 ? units : 8));
    EXPECT_EQ(driver->getMaxVertexAttributes(), integer(GL_MAX_VERTEX_ATTRIBS));
    EXPECT_EQ(driver->getMaxColorAttachments(), 1);
    EXPECT_EQ(driver->getStencilBits(), static_cast<std::uint8_t>(integer(GL_STENCIL_BITS)));
    EXPECT_EQ(driver->getMaxLightCount(), 8);

    // The lists hold raw E_VIDEO_DRIVER_FEATURE values, so inserting an enumerator shifts what
    // they test. 5, 7, 9 and 17 are in neither list; anisotropy is checked by name below, since it
    // depends on the device.
    for (unsigned feature : {0u, 1u, 2u, 3u, 4u, 6u, 8u, 11u, 12u, 18u, 19u, 21u, 24u})
        EXPECT_TRUE(driver->queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(feature))) << feature;
    for (unsigned feature : {10u, 13u, 14u, 15u, 16u, 20u, 22u, 23u})
        EXPECT_FALSE(driver->queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(feature))) << feature;
    const bool anisotropic = driver->queryExtension(EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC);
    EXPECT_EQ(driver->queryFeature(EVDF_TEXTURE_ANISOTROPY), anisotropic);
    EXPECT_EQ(driver->getMaxAnisotropy() > 0.f, anisotropic);

    EXPECT_EQ(static_cast<int>(driver->getDriverType()), 8);
    EXPECT_EQ(driver->getColorFormat(), EPF_R8G8B8);
    EXPECT_EQ(driver->getMaximalPrimitiveCount(), 0xFFFFFFFFu);
    EXPECT_EQ(driver->getMaxUserClipPlanes(), 6u);
    EXPECT_EQ(driver->getDrawMode(), 2u);
    EXPECT_EQ(driver->getRenderTargetCount(), 1u);
    EXPECT_NE(driver->getScreenFramebuffer(), nullptr);
    // The cast selects the interface's accessor, while the plain call selects the driver's own.
    // Both must lead to the same manager.
    EXPECT_EQ(driver->getShaderManager(), static_cast<IVideoDriver*>(driver)->getShaderManager());
    EXPECT_FALSE(driver->swapBuffers(0));
    driver->drop();
}

TEST_F(GLDriverStartupTest, RecordsExactlyTheKnownExtensionsOfTheDevice)
{
    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);

    const char* const* names = getStringsInternal(static_cast<E_GL_EXTENSION*>(nullptr));
    // The expected set is worked out here independently of the driver's parser: the names in the
    // device's string that also occur in the driver's table. Extensions unknown to the table are
    // ignored, and a repeated token counts once.
    std::set<std::string> known;
    for (unsigned i = 0; i < EGLE_COUNT; ++i)
        known.insert(names[i]);
    std::istringstream tokens(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    std::set<std::string> present;
    std::string token;
    while (tokens >> token)
        if (known.count(token))
            present.insert(token);

    unsigned recorded = 0;
    for (unsigned i = 0; i < EGLE_COUNT; ++i)
    {
        const bool on = driver->queryExtension(static_cast<E_GL_EXTENSION>(i));
        EXPECT_EQ(on, present.count(names[i]) == 1) << names[i];
        recorded += on ? 1 : 0;
    }
    // The totals must agree as well: a name entered twice in the table would be recorded twice but
    // occur once in the set.
    EXPECT_EQ(recorded, present.size());
    // EGLE_COUNT is one past the last extension, and asking for it must answer false.
    EXPECT_FALSE(driver->queryExtension(EGLE_COUNT));
    // This Mesa has no PVRTC and no ATC: those textures take the software paths.
    EXPECT_FALSE(driver->queryExtension(EGLE_IMG_TEXTURE_COMPRESSION_PVRTC));
    EXPECT_FALSE(driver->queryExtension(EGLE_AMD_COMPRESSED_ATC_TEXTURE));
    driver->drop();
}

TEST_F(GLDriverStartupTest, PVRTCFormatsAreMadeAsRGBA8TexturesWithoutTheExtension)
{
    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);
    for (E_PIXEL_FORMAT format : {EPF_COMPRESSED_RGB_PVRTC_2BPP, EPF_COMPRESSED_RGBA_PVRTC_2BPP,
                                  EPF_COMPRESSED_RGB_PVRTC_4BPP, EPF_COMPRESSED_RGBA_PVRTC_4BPP})
    {
        const CCommonGLDriverBase::SPixelFormatEntry& entry = driver->getPixelFormatEntry(format);
        EXPECT_EQ(entry.TextureFormat, EPF_R8G8B8A8) << format;
        // The device never sees PVRTC data: the texture is decoded in software first.
        EXPECT_EQ(entry.InternalFormat, 0u) << format;
    }
    // The format the PVRTC entries point to must itself have a real GL format and type, or the
    // fallback would lead nowhere.
    const CCommonGLDriverBase::SPixelFormatEntry& rgba = driver->getPixelFormatEntry(EPF_R8G8B8A8);
    EXPECT_EQ(rgba.TextureFormat, EPF_R8G8B8A8);
    EXPECT_EQ(rgba.InternalFormat, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(rgba.Type, static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
    driver->drop();
}

// The programmable level, whose pixel-format table a test fills from an extension string of
// its own.
struct TableDriver : COpenGLES2ProgrammableDriver
{
    // The test makes this object directly and runs initExtensions and initPixelFormatTable itself.
    // The using declaration below makes the latter callable from the test.
    TableDriver() : COpenGLES2ProgrammableDriver(nullptr) {}
    using CCommonGLDriverBase::initPixelFormatTable;
};

// With only half-float textures, RGB16F and RGBA16F stay as they are, while RGB32F and RGBA32F
// both become RGBA16F. With only float textures, RGB16F becomes RGB32F, but RGB32F becomes RGBA32F
// and so gains a channel. The extension names end in a space because the parser ends a name only
// there.
TEST_F(GLDriverStartupTest, FloatFormatsFallBackByTheFloatExtensions)
{
    struct Case
    {
        const char* Extensions;
        E_PIXEL_FORMAT Rgb16f, Rgba16f, Rgb32f, Rgba32f;
    };
    const Case cases[] = {
        // Float textures without half-float ones: the half-float formats become float ones of
        // as many channels.
        {"GL_OES_texture_float ", EPF_RGB32F, EPF_RGBA32F, EPF_RGBA32F, EPF_RGBA32F},
        {"GL_OES_texture_half_float ", EPF_RGB16F, EPF_RGBA16F, EPF_RGBA16F, EPF_RGBA16F},
        {"", EPF_R8G8B8A8, EPF_R8G8B8A8, EPF_R8G8B8A8, EPF_R8G8B8A8},
    };
    for (const Case& c : cases)
    {
        // A new driver for each case keeps the extensions of one case out of the next.
        TableDriver* driver = new TableDriver();
        // The extensions come first, because the table chooses its fallbacks by them.
        driver->initExtensions(reinterpret_cast<const unsigned char*>(c.Extensions));
        driver->initPixelFormatTable();
        EXPECT_EQ(driver->getPixelFormatEntry(EPF_RGB16F).TextureFormat, c.Rgb16f) << c.Extensions;
        EXPECT_EQ(driver->getPixelFormatEntry(EPF_RGBA16F).TextureFormat, c.Rgba16f) << c.Extensions;
        EXPECT_EQ(driver->getPixelFormatEntry(EPF_RGB32F).TextureFormat, c.Rgb32f) << c.Extensions;
        EXPECT_EQ(driver->getPixelFormatEntry(EPF_RGBA32F).TextureFormat, c.Rgba32f) << c.Extensions;
        driver->drop();
    }
}

// The enumerators index the name table, so the two must stay in step. A missing or extra entry
// before 197, 392 or 436 shifts the later ones, and the checks at these places notice it.
TEST_F(GLDriverStartupTest, ExtensionNameTableIsInOrderAndEndsWithNull)
{
    const char* const* names = getStringsInternal(static_cast<E_GL_EXTENSION*>(nullptr));
    EXPECT_STREQ(names[EGLE_ARB_MULTITEXTURE], "GL_ARB_multitexture");
    EXPECT_STREQ(names[EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC], "GL_EXT_texture_filter_anisotropic");
    EXPECT_EQ(EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC, 197u);
    EXPECT_EQ(EGLE_OES_RGB8_RGBA8, 392u);
    EXPECT_STREQ(names[EGLE_IMG_TEXTURE_FORMAT_BGRA8888], "GL_IMG_texture_format_BGRA8888");
    EXPECT_EQ(EGLE_IMG_TEXTURE_FORMAT_BGRA8888, 436u);
    EXPECT_EQ(names[EGLE_COUNT], nullptr);
}

TEST_F(GLDriverStartupTest, ParsesExtensionStringsTokenByToken)
{
    struct Case
    {
        const char* Text;
        bool Depth24, Depth32, Rgb8;
    };
    const Case cases[] = {
        // Only a space ends a token: the text after the last space is not a name.
        {"GL_OES_depth24 GL_OES_depth32 GL_OES_rgb8_rgba8", true, true, false},
        {"GL_OES_depth24 GL_OES_depth32 GL_OES_rgb8_rgba8 ", true, true, true},
        {"GL_OES_rgb8_rgba8", false, false, false},
        {"GL_OES_rgb8_rgba8 ", false, false, true},
        // Two spaces make an empty token, which matches nothing.
        {"GL_OES_depth24  GL_OES_depth32 ", true, true, false},
        // Names match exactly, not by prefix.
        {"GL_OES_depth24x GL_OES_depth3 GL_FOO", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases)
    {
        // Constructed directly and not through create(), so the text of the case is what the test
        // hands to the parser.
        COpenGLES2Driver* driver = new COpenGLES2Driver(nullptr);
        driver->initExtensions(reinterpret_cast<const unsigned char*>(c.Text));
        EXPECT_EQ(driver->queryExtension(EGLE_OES_DEPTH24), c.Depth24) << c.Text;
        EXPECT_EQ(driver->queryExtension(EGLE_OES_DEPTH32), c.Depth32) << c.Text;
        EXPECT_EQ(driver->queryExtension(EGLE_OES_RGB8_RGBA8), c.Rgb8) << c.Text;
        driver->drop();
    }

    COpenGLES2Driver* driver = new COpenGLES2Driver(nullptr);
    // A null string must be accepted and leave the whole range of extensions off.
    driver->initExtensions(nullptr);
    for (unsigned i = 0; i < EGLE_COUNT; ++i)
        EXPECT_FALSE(driver->queryExtension(static_cast<E_GL_EXTENSION>(i)));
    driver->drop();
}

// Parsing starts at the first digit, wherever it stands: "OpenGL ES 3.1 Mesa" gives 3 * 100 + 1 =
// 301, and the later 123 in "2.0 Build 123" has no effect on 200. That second text starts with its
// number, and the expected name has "OpenGL " put in front.
TEST_F(GLDriverStartupTest, ReadsTheVersionFromItsFirstDigitAndNamesTheDriver)
{
    struct Case
    {
        const char* Version;
        std::uint32_t Expected;
        const char* Name;
    };
    const Case cases[] = {
        {"OpenGL ES 2.0", 200, "OpenGL ES 2.0"},
        {"2.0 Build 123", 200, "OpenGL 2.0 Build 123"},
        {"OpenGL ES 3.1 Mesa", 301, "OpenGL ES 3.1 Mesa"},
    };
    for (const Case& c : cases)
    {
        // Set before create(), which reads the version while it starts the driver.
        GLCallLog::versionOverride() = c.Version;
        COpenGLES2Driver* driver = create();
        ASSERT_NE(driver, nullptr) << c.Version;
        EXPECT_EQ(driver->getGLVersion(), c.Expected) << c.Version;
        EXPECT_STREQ(driver->getName().c_str(), c.Name);
        driver->drop();
    }
}

// 1.1 and 1.0 come to 101 and 100, below the 200 needed, and the last text has no digit to read a
// version from. Creation then returns null, so there is no driver to drop.
TEST_F(GLDriverStartupTest, RefusesDevicesBelowVersionTwo)
{
    for (const char* version : {"OpenGL ES-CM 1.1", "OpenGL ES 1.0", "no version here"})
    {
        GLCallLog::versionOverride() = version;
        EXPECT_EQ(createOpenGLES2Driver(nullptr), nullptr) << version;
    }
}

TEST_F(GLDriverStartupTest, LeavesGLHoldingTheCachedStateAndClearsTheWindow)
{
    // GL is first moved away from what the driver's cache starts with. A driver that only assumed
    // its initial state, without sending it, would leave the red window and the enabled blending
    // behind.
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);

    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    // An alignment of 1 means rows read back from GL follow each other without padding bytes.
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    // Start-up clears the colour buffer with the cached clear colour: opaque black.
    EXPECT_EQ(GL.pixel(10, 10), 0xFF000000u);
    driver->drop();
}

// The sources are minimal on purpose: the position passes through unchanged and the colour is a
// constant green, so one pixel, 0xFF00FF00, shows whether a program ran.
const char* const VertexSource = "attribute vec4 position;\n"
                                 "void main() { gl_Position = position; }\n";
const char* const FragmentSource = "precision mediump float;\n"
                                   "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// Draws a triangle that covers the whole surface with the program.
void drawCovering(GLuint program)
{
    // The corners are (-1, -1), (3, -1) and (-1, 3). The long edge runs along x + y = 2 and just
    // touches (1, 1), so the whole clip square lies inside one triangle.
    static const GLfloat corners[] = {-1.f, -1.f, 3.f, -1.f, -1.f, 3.f};
    glUseProgram(program);
    // The driver leaves the depth test on; switched off here, old depth values can't reject the
    // triangle.
    glDisable(GL_DEPTH_TEST);
    const GLint location = glGetAttribLocation(program, "position");
    // A failing ASSERT leaves only this helper, not the calling test; the caller's pixel check
    // then runs without a draw.
    ASSERT_GE(location, 0);
    // With no buffer bound, GL takes the last argument of glVertexAttribPointer as a memory
    // address. With one bound, it would be read as an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, corners);
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(static_cast<GLuint>(location));
}

TEST_F(GLDriverStartupTest, ReinitRebuildsEveryProgramInANewContextAndTheyDraw)
{
    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);
    CGLSLShaderManager* manager = driver->getShaderManager();
    ASSERT_NE(manager, nullptr);
    boost::intrusive_ptr<IShader> first = manager->createShader("green", VertexSource, "", FragmentSource, "");
    // The extra define makes the second vertex stage differ from the first, so the two programs
    // aren't built from identical input.
    boost::intrusive_ptr<IShader> second = manager->createShader("green2", VertexSource, "#define TWO\n",
                                                                 FragmentSource, "");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    const CGLSLShader* programs[2] = {static_cast<const CGLSLShader*>(first.get()),
                                      static_cast<const CGLSLShader*>(second.get())};
    ASSERT_NE(programs[0]->getGLProgram(), programs[1]->getGLProgram());

    // The context is lost and the application makes a new one: no program exists in it.
    GL.close();
    ASSERT_TRUE(GL.open(64, 64)) << GL.failure();
    // Shows that the old names mean nothing in the new context, so the programs found after
    // reinitDriver() must have been built by it.
    for (const CGLSLShader* program : programs)
        EXPECT_FALSE(glIsProgram(program->getGLProgram()));

    EXPECT_TRUE(driver->reinitDriver());

    for (const CGLSLShader* program : programs)
    {
        // The name is read again after the rebuild, because the shader object stays while its GL
        // program is replaced.
        const GLuint name = program->getGLProgram();
        ASSERT_TRUE(glIsProgram(name));
        GLint linked = GL_FALSE;
        glGetProgramiv(name, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);

        // Back to black before each draw, so the green of the first program can't pass for the
        // second one's.
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        drawCovering(name);
        EXPECT_EQ(GL.pixel(32, 32), 0xFF00FF00u);
    }
    EXPECT_NE(programs[0]->getGLProgram(), programs[1]->getGLProgram());
    // The test gives up its references before dropping the driver, so the shaders it holds don't
    // outlive it.
    first.reset();
    second.reset();
    driver->drop();
}

TEST_F(GLDriverStartupTest, ReinitRebuildsAStageSharedByTwoProgramsOnce)
{
    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);
    CGLSLShaderManager* manager = driver->getShaderManager();
    boost::intrusive_ptr<IShader> first = manager->createShader("one", VertexSource, "", FragmentSource, "");
    boost::intrusive_ptr<IShader> second =
        manager->createShader("two", VertexSource, "", FragmentSource, "#define TWO\n");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    const CGLSLShader* programs[2] = {static_cast<const CGLSLShader*>(first.get()),
                                      static_cast<const CGLSLShader*>(second.get())};
    const CGLSLShaderCode* shared = programs[0]->getVertexCode().get();
    // Equal source and defines give one shared stage object. The fragment stages differ by their
    // define, so they must be two objects.
    ASSERT_EQ(shared, programs[1]->getVertexCode().get());
    ASSERT_NE(programs[0]->getFragmentCode().get(), programs[1]->getFragmentCode().get());

    GL.close();
    ASSERT_TRUE(GL.open(64, 64)) << GL.failure();
    ASSERT_TRUE(driver->reinitDriver());

    // Both programs use the one GL shader the shared stage holds now.
    for (const CGLSLShader* program : programs)
    {
        // Room for four names, though two are expected, so an additional attached stage would show
        // in count instead of being cut off.
        GLuint attached[4] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program->getGLProgram(), 4, &count, attached);
        EXPECT_EQ(count, 2);
        EXPECT_TRUE(std::find(attached, attached + count, shared->getGLShader()) != attached + count);
    }
    // The new context holds one vertex and two fragment shaders, no stray rebuild.
    unsigned shaders = 0;
    // Shaders and programs draw their names from one number range, and glIsShader is false for
    // programs, so the loop counts shaders alone. It relies on the new context giving out names
    // below 64. Rebuilding the shared vertex stage once for each program would give 4 instead of
    // 3.
    for (GLuint name = 1; name < 64; ++name)
        shaders += glIsShader(name) == GL_TRUE ? 1u : 0u;
    EXPECT_EQ(shaders, 3u);
    first.reset();
    second.reset();
    driver->drop();
}

// Here the context survives, so the old program existed until the rebuild. Code that keeps the
// number from getGLProgram() across a reinit would hold an outdated one and must ask again.
TEST_F(GLDriverStartupTest, ReinitInTheSameContextGivesAProgramANewName)
{
    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);
    boost::intrusive_ptr<IShader> shader =
        driver->getShaderManager()->createShader("green", VertexSource, "", FragmentSource, "");
    ASSERT_TRUE(shader);
    const CGLSLShader* program = static_cast<const CGLSLShader*>(shader.get());
    const GLuint before = program->getGLProgram();

    driver->reinitDriver();

    const GLuint after = program->getGLProgram();
    EXPECT_NE(after, before);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawCovering(after);
    EXPECT_EQ(GL.pixel(32, 32), 0xFF00FF00u);
    shader.reset();
    driver->drop();
}

TEST_F(GLDriverStartupTest, ReinitSendsTheCachedStateAgain)
{
    COpenGLES2Driver* driver = create();
    ASSERT_NE(driver, nullptr);
    // The setters update the cache and GL together. The direct GL calls below bypass the cache, so
    // the two disagree until the reinit, which can't skip a state just because its cached value
    // hasn't changed.
    driver->setBlendEnable(true);
    driver->setDepthFunc(ECF_GREATER);
    driver->setStencilFuncRef(7);
    // What a lost context leaves: GL's defaults, whatever the cache holds.
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);

    driver->reinitDriver();

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_GREATER);
    // glStencilFunc sets function, reference and mask in one call, so the direct call above had
    // put the reference back to 0.
    EXPECT_EQ(integer(GL_STENCIL_REF), 7);
    driver->drop();
}

// The driver's own virtual operations follow the interface's last, in their order; its
// shader-manager accessor, which answers the GLSL manager, is a plain member.
TEST(GLDriverSlots, TheDriversOwnOperationsFollowTheInterfacesLast)
{
    if (!tarn::test::VirtualSlotsReadable)
        GTEST_SKIP() << "this compiler's pointers to members are not read here";
    // The expected slots are counted from the interface's last virtual function. Adding one after
    // onShaderDestroyed moves the driver's own slots, and this line must then name the new last
    // one.
    const long last = tarn::test::virtualSlot(&IVideoDriver::onShaderDestroyed);
    ASSERT_GT(last, 0);
    EXPECT_EQ(tarn::test::virtualSlot(&COpenGLES2Driver::reinitDriver), last + 1);
    EXPECT_EQ(tarn::test::virtualSlot(&COpenGLES2Driver::swapBuffersImpl), last + 2);
    // -1 stands for a member that isn't virtual and so has no slot.
    EXPECT_EQ(tarn::test::virtualSlot(&COpenGLES2Driver::getShaderManager), -1);
}

} // namespace
} // namespace korin::video

#pragma once
// A started OpenGL ES 2 driver on a real headless context, over a device that has no window:
// the device gives the driver its screen size, file system and logger. Log lines are captured.
// Helpers read GL objects back through a framebuffer of the test's own.

#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/IDevice.h"
#include "engine/SCreationParameters.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"

namespace tarn::test {

// Keeps the GL driver's modules loaded to the end of the process. Closing the display unloads
// them, and the leak checker then finds the software renderer's compiler state (allocated the
// first time a test draws) unreachable, with no module left to name: a report about Mesa, not
// about this program.
inline void pinGLDriverModules()
{
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int {
            if (info->dlpi_name && (std::strstr(info->dlpi_name, "_dri.so") || std::strstr(info->dlpi_name, "gallium")))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// The 2D driver's textured effects over one small GLSL program (as the engine's resource files
// would make them): the texel times the vertex colour, blended, without depth.
class Textured2DEffects : public korin::video::IEffectProvider
{
public:
    boost::intrusive_ptr<korin::video::CMaterialRenderer> constructEffect(korin::video::IVideoDriver* driver,
                                                                         const char*, const char* effectName) override
    {
        using namespace korin::video;
        const std::string name(effectName);
        if (name != "Unlit Textured Blend No Depth" && name != "Unlit Textured Blend Texture Alpha No Culling No Depth")
            return nullptr;
        static const char* const vertex = R"(
attribute vec4 Vertex;
attribute vec4 Color;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjection;
varying vec4 vColor;
varying vec2 vCoord;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vColor = Color;
    vCoord = TexCoord0;
}
)";
        static const char* const fragment = R"(
precision mediump float;
uniform sampler2D Texture0;
varying vec4 vColor;
varying vec2 vCoord;
void main() { gl_FragColor = texture2D(Texture0, vCoord) * vColor; }
)";
        detail::renderpass::SRenderState state;
        state.setBlendEnable(true);
        state.setBlendFactorSrc(EBF_SRC_ALPHA);
        state.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
        state.setDepthTestEnable(false);
        state.setDepthMask(false);
        state.setCullFaceEnable(false);
        return onePassRenderer(driver, effectName, vertex, fragment, state);
    }

    // The renderer of that name: one technique "Default" of one pass over the GLSL program in the
    // state; an existing renderer of the name is returned as it is.
    static boost::intrusive_ptr<korin::video::CMaterialRenderer>
    onePassRenderer(korin::video::IVideoDriver* driver, const char* name, const char* vertex, const char* fragment,
                    const korin::video::detail::renderpass::SRenderState& state)
    {
        using namespace korin::video;
        auto* shaders = static_cast<CGLSLShaderManager*>(driver->getShaderManager());
        boost::intrusive_ptr<IShader> shader = shaders->createShader(name, vertex, nullptr, fragment, nullptr);
        if (!shader)
            return nullptr;
        CMaterialRendererManager& m = *driver->getMaterialRendererManager();
        if (!m.beginMaterialRenderer(name, true))
            return m.get(m.endMaterialRenderer());
        m.beginTechnique("Default", true);
        m.addRenderPass(boost::intrusive_ptr<const IShader>(shader), state);
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    }
};

class GLDriverFixture : public ::testing::Test
{
protected:
    virtual int screenWidth() const { return 64; }
    virtual int screenHeight() const { return 64; }

    void SetUp() override
    {
        if (!GL.open(screenWidth(), screenHeight()))
            GTEST_SKIP() << GL.failure();
        pinGLDriverModules();
        korin::SCreationParameters parameters;
        parameters.WindowSize = korin::core::dimension2d<int>(screenWidth(), screenHeight());
        parameters.EventReceiver = &Log;
        Device = new HeadlessDevice(parameters);
        Driver = static_cast<korin::video::COpenGLES2Driver*>(korin::video::createOpenGLES2Driver(Device));
        ASSERT_NE(Driver, nullptr);
        Log.Lines.clear();
    }

    // A 2D driver drawing with Textured2DEffects.
    korin::video::C2DDriver* make2DDriver()
    {
        Driver->getMaterialRendererManager()->setEffectProvider(&Effects);
        Driver2D = new korin::video::C2DDriver(Driver);
        return Driver2D;
    }

    // The pixel at (x, y) counted from the upper left of the screen, as 0xAABBGGRR.
    std::uint32_t screenPixel(int x, int y) const { return GL.pixel(x, screenHeight() - 1 - y); }

    void TearDown() override
    {
        if (Driver2D)
            Driver2D->drop();
        Driver2D = nullptr;
        if (Driver)
        {
            Driver->getMaterialRendererManager()->setEffectProvider(nullptr);
            Driver->drop();
        }
        Driver = nullptr;
        if (Device)
            Device->drop();
        Device = nullptr;
        GL.close();
    }

    // RGBA bytes of a level of a 2D texture (or a cube face), rows in upload order; empty when
    // the level cannot be read.
    static std::vector<std::uint8_t> readTexture(GLuint name, int width, int height, int level = 0,
                                                 GLenum target = GL_TEXTURE_2D)
    {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, level);
        std::vector<std::uint8_t> pixels;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            pixels.resize(static_cast<std::size_t>(width) * height * 4);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    // The contents of a GL buffer object, read through a mapping of the test's own.
    static std::vector<std::uint8_t> readBuffer(GLenum target, GLuint name, std::size_t size)
    {
        std::vector<std::uint8_t> bytes;
        GLint previous = 0;
        glGetIntegerv(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING,
                      &previous);
        glBindBuffer(target, name);
        if (const void* p = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT))
        {
            const auto* b = static_cast<const std::uint8_t*>(p);
            bytes.assign(b, b + size);
            glUnmapBuffer(target);
        }
        glBindBuffer(target, static_cast<GLuint>(previous));
        return bytes;
    }

    GLContext GL;
    LogCapture Log;
    HeadlessDevice* Device = nullptr;
    korin::video::COpenGLES2Driver* Driver = nullptr;
    Textured2DEffects Effects;
    korin::video::C2DDriver* Driver2D = nullptr;
};

} // namespace tarn::test

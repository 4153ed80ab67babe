/*
 * Builds an EGL context in steps (display, configuration, pbuffer, context, binding) and hands
 * back what was drawn as bytes. Each handle is stored as soon as it exists, so a step that goes
 * wrong can leave through fail(), which releases what was made so far by way of close(). The size
 * is set last, once the context is current. Reading goes through the context current on the
 * calling thread, so it belongs on the thread that called open().
 */
#include "tests/support/GLContext.h"

#include <GLES2/gl2.h>

#include <cstdlib>

namespace tarn::test {

GLContext::~GLContext()
{
    close();
}

// The reason survives close(), which leaves Failure alone; open() clears it at its start, so the
// text describes the latest attempt.
bool GLContext::fail(const char* why)
{
    Failure = why;
    close();
    return false;
}

bool GLContext::open(int width, int height)
{
    close();
    Failure.clear();
    // Without a display server Mesa finds no default platform unless told to go surfaceless.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    Display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (Display == EGL_NO_DISPLAY || !eglInitialize(Display, nullptr, nullptr))
    {
        // A display that did not initialise is forgotten here, so close() returns at once and
        // makes no EGL call on it.
        Display = EGL_NO_DISPLAY;
        return fail("no EGL display");
    }
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                             EGL_DEPTH_SIZE,   16,              EGL_STENCIL_SIZE,    8,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, with a count of 0, so the count is
    // checked too.
    if (!eglChooseConfig(Display, wanted, &config, 1, &count) || count != 1)
        return fail("no RGBA8 pbuffer configuration for OpenGL ES 2");
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    Surface = eglCreatePbufferSurface(Display, config, size);
    if (Surface == EGL_NO_SURFACE)
        return fail("no pbuffer");
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail("no OpenGL ES API");
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    Context = eglCreateContext(Display, config, EGL_NO_CONTEXT, attributes);
    if (Context == EGL_NO_CONTEXT)
        return fail("no OpenGL ES 2 context");
    if (!eglMakeCurrent(Display, Surface, Surface, Context))
        return fail("the context cannot be made current");
    Width = width;
    Height = height;
    return true;
}

void GLContext::close()
{
    if (Display == EGL_NO_DISPLAY)
        return;
    // EGL puts off destroying a context or surface that is still current, so both are unbound
    // first.
    eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (Context != EGL_NO_CONTEXT)
        eglDestroyContext(Display, Context);
    if (Surface != EGL_NO_SURFACE)
        eglDestroySurface(Display, Surface);
    // The display stays initialised: terminating it after a draw leaves a block inside Mesa
    // that the leak checker reports, and the next open initialises it again at no cost.
    Display = EGL_NO_DISPLAY;
    Surface = EGL_NO_SURFACE;
    Context = EGL_NO_CONTEXT;
    Width = Height = 0;
}

std::vector<std::uint8_t> GLContext::readPixels(int x, int y, int width, int height) const
{
    if (!isOpen() || width <= 0 || height <= 0)
        return {};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL keeps an error until it is asked for, so one left by an earlier call empties the result
    // too.
    if (glGetError() != GL_NO_ERROR)
        return {};
    return pixels;
}

std::uint32_t GLContext::pixel(int x, int y) const
{
    const std::vector<std::uint8_t> p = readPixels(x, y, 1, 1);
    if (p.size() != 4)
        return 0;
    // Bytes 11 22 33 44 (hex, red first) give 0x44332211.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace tarn::test

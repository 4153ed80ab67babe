#include "platform/egl.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/FramePacer.h"
#include "platform/PlatformInternal.h"

namespace platform {
namespace {

enum class Mode
{
    Undecided,
    Headless,
    Window
};

Mode& mode()
{
    static Mode value = Mode::Undecided;
    return value;
}

Mode decide()
{
    Mode& current = mode();
    if (current != Mode::Undecided)
        return current;
    const char* name = std::getenv("DISPLAY");
    if (name && *name)
    {
        if (detail::x11::open())
            current = Mode::Window;
        else
        {
            detail::log("cannot open the X display \"%s\"; running headless", name);
            current = Mode::Headless;
        }
    }
    else
        current = Mode::Headless;
    return current;
}

// Mesa's driver module, loaded when the display is initialised, keeps caches of its own that
// it gives back only when eglTerminate unloads it; the leak checker of the sanitized builds,
// which looks at the end of the process, would then find them unreachable. The module stays
// loaded until the process ends instead (once per process).
void keepDriverModulesLoaded()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int
        {
            // The handle is not closed: the module is pinned for the rest of the process.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

bool isHeadless() { return decide() == Mode::Headless; }

EGLDisplay eglGetDisplay(EGLNativeDisplayType display)
{
    if (display != EGL_DEFAULT_DISPLAY)
        return ::eglGetDisplay(display);
    if (decide() == Mode::Window)
        return ::eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, detail::x11::display(), nullptr);
    return ::eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute, EGLint* value)
{
    EGLBoolean result = ::eglGetConfigAttrib(display, config, attribute, value);
    if (result == EGL_TRUE && attribute == EGL_SURFACE_TYPE && value && decide() == Mode::Headless &&
        (*value & EGL_PBUFFER_BIT))
        *value |= EGL_WINDOW_BIT;
    return result;
}

EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, screen_window_t window,
                                  const EGLint* attributes)
{
    if (!window)
    {
        detail::log("eglCreateWindowSurface without a window");
        return EGL_NO_SURFACE;
    }
    const int width = window->size[0];
    const int height = window->size[1];
    keepDriverModulesLoaded();
    if (decide() == Mode::Headless)
    {
        const EGLint pbuffer[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        EGLSurface surface = ::eglCreatePbufferSurface(display, config, pbuffer);
        if (surface == EGL_NO_SURFACE)
            detail::log("no %dx%d pbuffer for the window (EGL error 0x%x)", width, height, ::eglGetError());
        return surface;
    }

    if (window->nativeWindow)
    {
        detail::log("the window already has a surface");
        return EGL_NO_SURFACE;
    }
    EGLint visual = 0;
    if (::eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visual) != EGL_TRUE)
        return EGL_NO_SURFACE;
    window->nativeWindow = detail::x11::createWindow(width, height, static_cast<unsigned long>(visual));
    if (!window->nativeWindow)
        return EGL_NO_SURFACE;
    EGLSurface surface =
        ::eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window->nativeWindow), attributes);
    if (surface == EGL_NO_SURFACE)
    {
        detail::log("no EGL surface for the X11 window (EGL error 0x%x)", ::eglGetError());
        detail::x11::destroyWindow(window->nativeWindow);
        window->nativeWindow = 0;
    }
    return surface;
}

namespace {

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// In a window, one presentation per 1/60 s as on the tablet's screen. Headless runs (tests,
// scripts, CI) stay as fast as they go.
void pace()
{
    static FramePacer pacer;
    ++detail::loop().pacedPresentations;
    const std::int64_t now = monotonicNs();
    const std::int64_t wait = pacer.afterPresentation(now);
    if (wait <= 0)
        return;
    const std::int64_t until = now + wait;
    timespec target{};
    target.tv_sec = static_cast<time_t>(until / 1000000000);
    target.tv_nsec = static_cast<long>(until % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR)
    {
    }
}

} // namespace

EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    // Swapping a pbuffer does nothing: nothing hands the frame's commands over, and nothing
    // holds the next frame back until the driver has drawn this one, as a window's swap does.
    // Frames queued faster than they are drawn, with everything they hold (buffers and textures
    // released since), pile up without bound. Headless, the frame is finished where a window
    // would swap; a flush alone still lets the queue grow.
    if (decide() == Mode::Headless)
        glFinish();
    EGLBoolean result = ::eglSwapBuffers(display, surface);
    if (result == EGL_TRUE)
    {
        if (decide() == Mode::Window)
            pace();
        detail::framePresented();
    }
    return result;
}

} // namespace platform

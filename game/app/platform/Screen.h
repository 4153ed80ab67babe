#pragma once
// The game's window: the EGL display, an OpenGL ES 2 configuration with 8 bits for each of
// red, green, blue and alpha, no multisampling, a depth and a stencil buffer, the context, the libscreen window in its
// group with two 1024x600 buffers, and the window surface.

#include <EGL/egl.h>

#include <vector>

#include "platform/screen.h"

// The result of the last buffer swap; kept, not otherwise used.
extern EGLBoolean g_eglSwapStatus;

class Screen
{
public:
    // The wanted configuration: red, green, blue and alpha sizes and the sample count.
    static EGLint egl_conf_attr[5];
    // The window group the intro video joins.
    static constexpr const char* k_windowGroup = "screenGroupBrimfall2";

    static Screen& instance();

    // Opens the display and the window and makes the context current. False, with a log line,
    // when a step the game cannot run without fails; destroy() then releases what was made.
    bool init();
    void destroy();

    // The 3D view draws with a depth buffer (24 bits where offered, else 16) and an 8-bit
    // stencil buffer (shadow volumes and masks).
    static constexpr EGLint k_depthSize = 24;
    static constexpr EGLint k_fallbackDepthSize = 16;
    static constexpr EGLint k_stencilSize = 8;

    // Of the configurations that render OpenGL ES 2 to a window with exactly the wanted sizes
    // and samples, the one whose depth and stencil buffers serve best (depthStencilRank; the
    // lowest configuration id among equals), whatever EGL's order; null when none matches.
    EGLConfig chooseConfig(EGLDisplay display, const EGLint* wanted);
    // Lower is better: every configuration with both buffers (hasDepthAndStencil) before any
    // without; then 24 depth bits, 16, deeper, shallower, none; then 8 stencil bits, more,
    // fewer, none.
    static int depthStencilRank(EGLint depth, EGLint stencil);
    // A depth buffer of at least 16 bits and a stencil buffer of at least 8.
    static bool hasDepthAndStencil(EGLint depth, EGLint stencil);
    // The libscreen pixel format for the configuration's buffer and alpha sizes.
    int chooseFormat(EGLDisplay display, EGLConfig config);

    // Clears to opaque black and presents, then clears to an almost transparent grey
    // (0.0025 in every channel) and presents again, so that the intro video, which plays in
    // a window of its own, shows through the game's window.
    void cleanScreenForVideo();

    // Presents the frame drawn into the window surface. Headless with TARN_SCREENSHOT set, the
    // frame is first kept (through the video driver's screenshot) for writeScreenshot: every
    // frame, or only the one TARN_SCREENSHOT_FRAME names.
    void swapBuffers();
    // Writes the last frame kept (or the one TARN_SCREENSHOT_FRAME names) to the file
    // TARN_SCREENSHOT names, as PNG. True when nothing was asked; false, with a line on standard
    // error, when no frame was kept or the file could not be written.
    bool writeScreenshot();

    EGLDisplay getDisplay() const { return m_display; }
    EGLConfig getConfig() const { return m_config; }
    EGLContext getContext() const { return m_context; }
    EGLSurface getSurface() const { return m_surface; }
    screen_context_t getScreenContext() const { return m_screenContext; }
    screen_window_t getWindow() const { return m_window; }

private:
    Screen() = default;

    // The last frame kept: RGB rows, top first.
    std::vector<unsigned char> m_lastFrame;
    int m_lastFrameWidth = 0;
    int m_lastFrameHeight = 0;

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    screen_context_t m_screenContext = nullptr;
    screen_window_t m_window = nullptr;
    screen_event_t m_event = nullptr;
};

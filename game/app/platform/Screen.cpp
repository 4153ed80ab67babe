/*
 * Brings up an OpenGL ES 2 context on a platform window, presents its frames and can save one of
 * them as a PNG. init chooses the EGL configuration first, because the context, the window's pixel
 * format and the surface depend on it, and it ends with the context current. swapBuffers presents
 * a frame and, when a screenshot is wanted, first copies the picture into m_lastFrame.
 * writeScreenshot works from that copy alone, so it needs neither the device nor the context.
 */
#include "game/app/platform/Screen.h"

#include <GLES2/gl2.h>

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/IDevice.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"

#include "game/app/Diagnostics.h"
#include "game/app/platform/TarnGame.h"
#include "platform/bps.h"
#include "platform/egl.h"

// Holds the result of the latest swap, and EGL_FALSE until the first one.
EGLBoolean g_eglSwapStatus = EGL_FALSE;

// Red, green, blue and alpha bits, then samples. chooseConfig compares by index with its own list
// of attributes, so the two orders must stay the same.
EGLint Screen::egl_conf_attr[5] = {8, 8, 8, 8, 0};

namespace {

// Local to this source file, and separate from the global of the same name that appInit fills.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 600;
constexpr int kWindowBuffers = 2;
constexpr int kWindowUsage = 0x228;

// Window properties set with the values the tablet expects; on Linux they are only kept.
constexpr int kWindowProperty1 = 1;
constexpr int kWindowProperty45 = 45;
constexpr int kWindowProperty54 = 54;

// Configuration attributes read by chooseConfig, and the bits it wants.
constexpr EGLint kSurfaceType = 0x3033;
constexpr EGLint kRenderableType = 0x3040;
// Both bits have the value 4 but belong to different attributes, so each must be tested against
// its own mask.
constexpr EGLint kWindowBit = 4;
constexpr EGLint kOpenGLES2Bit = 4;

// Passes the address of one int, so it suits only properties with a single value; the window size
// needs two and is set directly.
void setProperty(screen_window_t window, int property, int value)
{
    screen_set_window_property_iv(window, property, &value);
}

} // namespace

Screen& Screen::instance()
{
    static Screen screen;
    return screen;
}

// Stops at the first failure and leaves what was already created in the members, where destroy can
// find and release it.
bool Screen::init()
{
    m_display = platform::eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (m_display == EGL_NO_DISPLAY || eglInitialize(m_display, nullptr, nullptr) != EGL_TRUE)
    {
        appLog("Screen: no EGL display (EGL error 0x%x)\n", eglGetError());
        return false;
    }

    m_config = chooseConfig(m_display, egl_conf_attr);
    if (!m_config)
    {
        appLog("Screen: no EGL configuration with red, green, blue and alpha %d, %d, %d, %d, %d samples "
                    "and OpenGL ES 2 for a window\n",
                    egl_conf_attr[0], egl_conf_attr[1], egl_conf_attr[2], egl_conf_attr[3], egl_conf_attr[4]);
        return false;
    }
    // Depth and stencil sizes only rank the configurations in chooseConfig and never rule one out,
    // so a poor result is warned about here and start-up goes on.
    EGLint depth = 0, stencil = 0;
    platform::eglGetConfigAttrib(m_display, m_config, EGL_DEPTH_SIZE, &depth);
    platform::eglGetConfigAttrib(m_display, m_config, EGL_STENCIL_SIZE, &stencil);
    if (!hasDepthAndStencil(depth, stencil))
        std::fprintf(stderr,
                     "tarn: warning: no EGL configuration with a depth buffer of at least %d bits and a %d-bit stencil "
                     "buffer; drawing with %d depth and %d stencil bits, so hidden surfaces and shadows may show\n",
                     k_fallbackDepthSize, k_stencilSize, depth, stencil);

    // The version has to be asked for, because EGL creates an OpenGL ES 1 context by default.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, contextAttributes);
    if (m_context == EGL_NO_CONTEXT)
    {
        appLog("Screen: no OpenGL ES 2 context (EGL error 0x%x)\n", eglGetError());
        return false;
    }

    if (screen_create_context(&m_screenContext, 0) != 0 || screen_create_window(&m_window, m_screenContext) != 0)
    {
        appLog("Screen: no window\n");
        return false;
    }
    screen_create_window_group(m_window, k_windowGroup);

    // The format is derived from the chosen configuration so that the window's buffers and the EGL
    // surface agree on the pixel layout. Format, usage and size are all set before the buffers are
    // created, since the buffers are allocated to match them.
    setProperty(m_window, SCREEN_PROPERTY_FORMAT, chooseFormat(m_display, m_config));
    setProperty(m_window, kWindowProperty1, 1);
    setProperty(m_window, SCREEN_PROPERTY_USAGE, kWindowUsage);
    setProperty(m_window, SCREEN_PROPERTY_ROTATION, 0);
    const int size[2] = {kWindowWidth, kWindowHeight};
    screen_set_window_property_iv(m_window, SCREEN_PROPERTY_SIZE, size);

    screen_create_window_buffers(m_window, kWindowBuffers);

    setProperty(m_window, kWindowProperty45, 1);
    setProperty(m_window, kWindowProperty54, 0);

    screen_create_event(&m_event);

    const EGLint surfaceAttributes[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
    m_surface = platform::eglCreateWindowSurface(m_display, m_config, m_window, surfaceAttributes);
    if (m_surface == EGL_NO_SURFACE)
    {
        appLog("Screen: no window surface (EGL error 0x%x)\n", eglGetError());
        return false;
    }
    // OpenGL calls act on the thread's current context, so drawing and loading textures depend on
    // this step having succeeded.
    if (eglMakeCurrent(m_display, m_surface, m_surface, m_context) != EGL_TRUE)
    {
        appLog("Screen: the context does not become current (EGL error 0x%x)\n", eglGetError());
        return false;
    }
    // An interval of 1 makes each swap wait for at least one display refresh, which caps the frame
    // rate.
    eglSwapInterval(m_display, 1);
    return true;
}

// A lower rank is better. 24 depth and 8 stencil bits give 0, 16 and 8 give 10, 32 and 8 give 20,
// and 24 without stencil gives 100 + 0 + 3 = 103. The depth and stencil parts add up to at most
// 43, so they can never outweigh the 100 for a missing buffer.
int Screen::depthStencilRank(EGLint depth, EGLint stencil)
{
    // The depth buffer: 24 bits, else 16, else any deeper one, else a shallower one, else none.
    const int depthRank = depth == k_depthSize           ? 0
                          : depth == k_fallbackDepthSize ? 1
                          : depth > k_fallbackDepthSize  ? 2
                          : depth > 0                    ? 3
                                                         : 4;
    // The stencil buffer: 8 bits, else a deeper one, else a shallower one, else none.
    const int stencilRank = stencil == k_stencilSize ? 0 : stencil > k_stencilSize ? 1 : stencil > 0 ? 2 : 3;
    // A configuration with both buffers comes before any without; then the depth, then the stencil.
    return (hasDepthAndStencil(depth, stencil) ? 0 : 100) + depthRank * 10 + stencilRank;
}

// These are lower bounds, so larger buffers pass too. Both init's warning and the rank use this
// test, which keeps them in agreement.
bool Screen::hasDepthAndStencil(EGLint depth, EGLint stencil)
{
    return depth >= k_fallbackDepthSize && stencil >= k_stencilSize;
}

// Returns null when no configuration qualifies or the list cannot be read, and init then fails.
EGLConfig Screen::chooseConfig(EGLDisplay display, const EGLint* wanted)
{
    EGLint count = 0;
    // With a null array the call only reports how many configurations there are.
    if (eglGetConfigs(display, nullptr, 0, &count) != EGL_TRUE || count <= 0)
        return nullptr;
    EGLConfig* configs = new (std::nothrow) EGLConfig[count];
    if (!configs)
        return nullptr;
    // The second call writes the number actually filled in back to count. On failure a count of 0
    // skips the loop, and the array is still freed below.
    if (eglGetConfigs(display, configs, count, &count) != EGL_TRUE)
        count = 0;

    // Red, green, blue, alpha sizes and the sample count, in the order of `wanted`: these must
    // be exact. Among the configurations that have them, the depth and stencil sizes decide,
    // and the configuration id settles a tie, so that the order EGL lists them in never does.
    const EGLint sizes[5] = {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE, EGL_SAMPLES};
    EGLConfig chosen = nullptr;
    int chosenRank = 0;
    EGLint chosenId = 0;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLint value = 0;
        platform::eglGetConfigAttrib(display, configs[i], kSurfaceType, &value);
        if (!(value & kWindowBit))
            continue;
        // Cleared again so that a failed query reads as no bits set and rejects the configuration,
        // rather than reusing the surface type.
        value = 0;
        platform::eglGetConfigAttrib(display, configs[i], kRenderableType, &value);
        if (!(value & kOpenGLES2Bit))
            continue;
        bool matches = true;
        for (int k = 0; k < 5 && matches; ++k)
        {
            // A failed query leaves -1, which equals none of the wanted sizes. Starting from 0
            // would let it pass for the wanted sample count of 0.
            value = -1;
            platform::eglGetConfigAttrib(display, configs[i], sizes[k], &value);
            matches = value == wanted[k];
        }
        if (!matches)
            continue;
        EGLint depth = 0, stencil = 0, id = 0;
        platform::eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
        platform::eglGetConfigAttrib(display, configs[i], EGL_STENCIL_SIZE, &stencil);
        platform::eglGetConfigAttrib(display, configs[i], EGL_CONFIG_ID, &id);
        const int rank = depthStencilRank(depth, stencil);
        // The first match is taken as it is, and later ones must beat it. With equal ranks and ids
        // 7 and 3, the one with id 3 wins whichever is listed first.
        if (!chosen || rank < chosenRank || (rank == chosenRank && id < chosenId))
        {
            chosen = configs[i];
            chosenRank = rank;
            chosenId = id;
        }
    }
    // Only the array is freed; the chosen handle belongs to the display and stays usable.
    delete[] configs;
    return chosen;
}

// The buffer size is the sum of the colour and alpha bits, so the 8, 8, 8, 8 that init asks for
// gives 32 and RGBA8888. At 16 bits several layouts share the same total, and the alpha size tells
// them apart.
int Screen::chooseFormat(EGLDisplay display, EGLConfig config)
{
    EGLint bufferSize = 0;
    EGLint alphaSize = 0;
    platform::eglGetConfigAttrib(display, config, EGL_BUFFER_SIZE, &bufferSize);
    platform::eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alphaSize);
    switch (bufferSize)
    {
    case 32:
        return SCREEN_FORMAT_RGBA8888;
    case 24:
        return SCREEN_FORMAT_RGB888;
    case 16:
        switch (alphaSize)
        {
        case 1:
            return SCREEN_FORMAT_RGBA5551;
        case 4:
            return SCREEN_FORMAT_RGBA4444;
        default:
            return SCREEN_FORMAT_RGB565;
        }
    default:
        return SCREEN_FORMAT_BYTE;
    }
}

void Screen::destroy()
{
    // The context is released from the thread first, because EGL puts off destroying a context or
    // surface that is still current.
    if (m_display != EGL_NO_DISPLAY)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // The surface goes before the window it draws to.
    if (m_surface != EGL_NO_SURFACE)
        eglDestroySurface(m_display, m_surface);
    if (m_event)
        screen_destroy_event(m_event);
    if (m_window)
        screen_destroy_window(m_window);
    if (m_screenContext)
        screen_destroy_context(m_screenContext);
    if (m_context != EGL_NO_CONTEXT)
        eglDestroyContext(m_display, m_context);
    // Comes after the surface and context are destroyed, since those calls need an initialised
    // display.
    if (m_display != EGL_NO_DISPLAY)
        eglTerminate(m_display);
    eglReleaseThread();

    // Clearing the handles keeps a second call from releasing them twice.
    m_display = EGL_NO_DISPLAY;
    m_config = nullptr;
    m_context = EGL_NO_CONTEXT;
    m_surface = EGL_NO_SURFACE;
    m_screenContext = nullptr;
    m_window = nullptr;
    m_event = nullptr;
}

void Screen::cleanScreenForVideo()
{
    // A clear reaches only the back buffer, so it is done and swapped twice to cover both window
    // buffers. The first pass is opaque black, the second nearly black and almost fully
    // transparent, and that second clear colour stays set afterwards.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    swapBuffers();
    glClearColor(0.0025f, 0.0025f, 0.0025f, 0.0025f);
    glClear(GL_COLOR_BUFFER_BIT);
    swapBuffers();
}

namespace {

// The file TARN_SCREENSHOT names, for headless runs only; null when not asked.
const char* screenshotPath()
{
    // The environment is read once, at the first call, so later changes to the variable have no
    // effect. An empty value counts as not set.
    static const char* const path = [] {
        const char* value = std::getenv("TARN_SCREENSHOT");
        return value && *value && platform::isHeadless() ? value : nullptr;
    }();
    return path;
}

// The frame TARN_SCREENSHOT_FRAME names (counted as the game loop counts them, from 1), for a
// run whose picture must be taken at a known moment rather than at its end; 0 keeps the last.
// Only that frame is read back, so the other frames cost nothing more.
std::uint64_t screenshotFrame()
{
    static const std::uint64_t frame = [] {
        const char* value = std::getenv("TARN_SCREENSHOT_FRAME");
        std::uint64_t count = 0;
        // Text that is no frame count also gives 0, so the last frame is kept in that case as
        // well.
        return value && *value && platform::parseFrameCount(value, count) ? count : 0;
    }();
    return frame;
}

} // namespace

void Screen::swapBuffers()
{
    // The frame being presented is the next the game loop counts (once it is presented).
    if (screenshotPath() &&
        (screenshotFrame() == 0 || screenshotFrame() == TarnGame::instance().getFrameCount() + 1))
    {
        // Frames can be presented before the application or its device exists, and the chain of
        // null checks then skips the capture but not the swap.
        korin::IDevice* device = Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
        korin::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
        const boost::intrusive_ptr<korin::video::CImage> frame = driver ? driver->createScreenShot() : nullptr;
        // The copy below assumes three bytes per pixel, so a picture in another format is passed
        // over and the previous capture stays.
        if (frame && frame->getPixelFormat() == korin::video::EPF_R8G8B8 && frame->getData())
        {
            const korin::core::dimension2d<int> size = frame->getDimension();
            // Rows are stored without padding: a width of 1024 takes 3072 bytes, even if the
            // source pitch is larger. writeScreenshot relies on this packing.
            const std::size_t row = static_cast<std::size_t>(size.Width) * 3;
            m_lastFrame.resize(row * static_cast<std::size_t>(size.Height));
            for (int y = 0; y < size.Height; ++y)
                std::memcpy(&m_lastFrame[row * static_cast<std::size_t>(y)],
                            static_cast<const unsigned char*>(frame->getData()) + frame->getPitch() * y, row);
            m_lastFrameWidth = size.Width;
            m_lastFrameHeight = size.Height;
        }
    }
    // The swap comes after the capture because EGL by default leaves the back buffer undefined
    // once it has been presented.
    g_eglSwapStatus = platform::eglSwapBuffers(m_display, m_surface);
}

// Returns true when no screenshot was asked for, so false means only that a requested picture
// could not be written.
bool Screen::writeScreenshot()
{
    const char* path = screenshotPath();
    if (!path)
        return true;
    // Empty means that no capture succeeded. The message depends on whether one particular frame
    // was asked for.
    if (m_lastFrame.empty())
    {
        if (screenshotFrame() != 0)
            std::fprintf(stderr, "tarn: TARN_SCREENSHOT: frame %llu was never presented, %s not written\n",
                         static_cast<unsigned long long>(screenshotFrame()), path);
        else
            std::fprintf(stderr, "tarn: TARN_SCREENSHOT: no frame was presented, %s not written\n", path);
        return false;
    }
    // libpng's simplified interface requires the structure to be zeroed, with the version set,
    // before it is used.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(m_lastFrameWidth);
    image.height = static_cast<png_uint_32>(m_lastFrameHeight);
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are tightly packed, as swapBuffers stored
    // them.
    if (!png_image_write_to_file(&image, path, 0, m_lastFrame.data(), 0, nullptr))
    {
        std::fprintf(stderr, "tarn: TARN_SCREENSHOT: cannot write %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

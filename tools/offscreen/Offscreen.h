#pragma once
// Drawing off screen for the tools: a headless EGL context of a picture's size, a device
// without a window around the OpenGL ES 2 driver, and the driver's screenshot written as PNG.

#include <EGL/egl.h>

#include <string>

#include "engine/IDevice.h"

namespace korin {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace korin

namespace tarn::tools {

// A drawable of the picture's size on Mesa's surfaceless platform; nothing is shown.
class OffscreenContext
{
public:
    OffscreenContext() = default;
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // False with the reason in `error`.
    bool open(int width, int height, std::string& error);

private:
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLSurface Surface = EGL_NO_SURFACE;
    EGLContext Context = EGL_NO_CONTEXT;
};

// A device without a window around the GL driver and a scene manager; the driver's start-up
// report is not the tools' output (warnings and errors only).
class RenderDevice : public korin::IDevice
{
public:
    explicit RenderDevice(const korin::SCreationParameters& parameters);
    void yield() override {}
    void sleep(unsigned, bool) override {}
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizeAble(bool) override {}
    bool runImpl() override { return true; }
};

// The driver's screenshot as a PNG file at `path`; false when it cannot be taken or written,
// with the cause in `why` ("No such file or directory").
bool writeScreenshot(korin::video::IVideoDriver* driver, const std::string& path, std::string& why);

} // namespace tarn::tools

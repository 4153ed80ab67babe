#pragma once
// The video driver that draws through OpenGL ES 2.0. The application shell has made the EGL
// display, context and window surface before the device creates it; the driver makes no EGL
// call and never presents a frame.

#include "engine/video/opengles2/CGLSLShaderHandler.h"
#include "engine/video/opengles2/CProgrammableGLDriver.h"

namespace korin {

class IDevice;

namespace video {

class COpenGLES2Driver final : public CProgrammableGLDriver<CGLSLShaderHandler>
{
public:
    explicit COpenGLES2Driver(IDevice* device);
    ~COpenGLES2Driver() override;

    E_DRIVER_TYPE getDriverType() const override { return static_cast<E_DRIVER_TYPE>(8); }
    // The application shell presents the frame with its own EGL call.
    bool swapBuffersImpl(int) override { return false; }
};

// The two template levels under the final driver, by the names the driver's sources use.
typedef CProgrammableGLDriver<CGLSLShaderHandler> COpenGLES2ProgrammableDriver;
typedef COpenGLES2ProgrammableDriver::CommonDriver COpenGLES2CommonDriver;
// The GL tables are defined, and instantiated for this driver, with the texture code.
extern template const std::uint32_t COpenGLES2CommonDriver::TextureTypeMap[ETT_COUNT];
extern template const std::uint32_t COpenGLES2CommonDriver::TextureFilterMap[ETFT_COUNT];
extern template const std::uint32_t COpenGLES2CommonDriver::TextureWrapModeMap[ETC_COUNT];

// A started OpenGL ES 2 driver for the device, holding one reference; null when the device's
// GL cannot run it.
IVideoDriver* createOpenGLES2Driver(IDevice* device);

} // namespace video
} // namespace korin

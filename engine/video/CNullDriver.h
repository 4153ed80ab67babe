#pragma once
// The driver that draws nothing. The application skips its whole draw step with it.

#include "engine/video/IVideoDriver.h"

namespace korin {

class IDevice;

namespace video {

class CNullDriver : public IVideoDriver
{
public:
    explicit CNullDriver(IDevice* device);
    ~CNullDriver() override;

    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL_DRIVER; }

    // No render-target stack is kept yet, so there is no screen framebuffer to report.
    IFramebuffer* getScreenFramebuffer() const override { return nullptr; }
};

// A new null driver for the device, with one reference for the caller; null when out of memory.
IVideoDriver* createNullDriver(IDevice* device);

} // namespace video
} // namespace korin

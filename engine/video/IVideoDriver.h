#pragma once
// The video driver as the device and the application see it.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/EDriverTypes.h"

namespace korin {
namespace video {

class IVideoDriver : public IReferenceCounted
{
public:
    // The screen framebuffer, the bottom entry of the driver's render-target stack. Its
    // origin is where the drawable area starts on the screen; pointer positions arrive in
    // screen coordinates and are made relative to it.
    class IFramebuffer : public IReferenceCounted
    {
    public:
        std::int32_t getScreenOriginX() const { return ScreenOriginX; }
        std::int32_t getScreenOriginY() const { return ScreenOriginY; }

    protected:
        // Render targets are held through intrusive pointers: the first one makes the count 1.
        IFramebuffer() : IReferenceCounted(0) {}

        std::int32_t ScreenOriginX = 0;
        std::int32_t ScreenOriginY = 0;
    };

    // 0 for the null driver; drawing drivers report flag bits (0x78 marks a shader driver).
    virtual E_DRIVER_TYPE getDriverType() const = 0;

    // Null while the driver has no screen framebuffer.
    virtual IFramebuffer* getScreenFramebuffer() const = 0;
};

} // namespace video
} // namespace korin

#pragma once
// Something the driver draws into: the screen framebuffer or an off-screen target. The
// driver keeps a stack of them; the one on top receives the draws.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"

namespace korin {
namespace video {

class IVideoDriver;

class IRenderTarget : public IReferenceCounted
{
public:
    // What an attachment of a multiple render target feeds.
    enum E_ATTACHMENT_TYPE
    {
        EAT_COLOR = 0,
        EAT_DEPTH,
        EAT_STENCIL,
        // One packed depth-and-stencil object in both slots.
        EAT_DEPTH_STENCIL
    };

    // Held through intrusive pointers: the count starts at 0. The viewport starts as the
    // whole target.
    IRenderTarget(IVideoDriver* driver, const core::dimension2d<std::int32_t>& size);

    // Stores the viewport clamped into the target, and hands it to the device when this
    // target is the one being drawn into.
    virtual void setViewport(const core::rect<std::int32_t>& viewport);
    // Makes the device draw into this target; false when the device refused.
    virtual bool bind() = 0;
    // Ends drawing into this target.
    virtual bool unbind() = 0;

    IVideoDriver* getDriver() const { return Driver; }
    const core::dimension2d<std::int32_t>& getSize() const { return Size; }
    const core::rect<std::int32_t>& getViewport() const { return Viewport; }

protected:
    // The driver changes the screen framebuffer's size when the screen turns or is resized.
    friend class IVideoDriver;

    IVideoDriver* Driver;
    core::dimension2d<std::int32_t> Size;
    core::rect<std::int32_t> Viewport;
};

} // namespace video
} // namespace korin

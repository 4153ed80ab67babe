#pragma once
// Something the driver draws into: the screen framebuffer or an off-screen target. The
// driver keeps a stack of them; the one on top receives the draws.

#include <atomic>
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

    // Taken anew, from one count shared by every target and driver, whenever a viewport that a
    // driver reports may have changed: a target's viewport set, a driver's stack of targets
    // pushed, popped or emptied. A copy of a driver's viewport kept with the stamp is still
    // right while the stamp is unchanged. Never 0.
    static std::uint64_t getViewportStamp() { return ViewportStamp.load(std::memory_order_relaxed); }
    static void stampViewport() { ViewportStamp.fetch_add(1, std::memory_order_relaxed); }

protected:
    // The driver changes the screen framebuffer's size when the screen turns or is resized.
    friend class IVideoDriver;

    IVideoDriver* Driver;
    core::dimension2d<std::int32_t> Size;
    core::rect<std::int32_t> Viewport;

private:
    static inline std::atomic<std::uint64_t> ViewportStamp{1};
};

} // namespace video
} // namespace korin

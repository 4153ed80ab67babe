/*
 * Keeps a target's viewport inside its size and passes it to the driver only while that target is
 * the current one.
 */
#include "engine/video/IRenderTarget.h"

#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

IRenderTarget::IRenderTarget(IVideoDriver* driver, const core::dimension2d<std::int32_t>& size)
    : IReferenceCounted(0), Driver(driver), Size(size), Viewport(0, 0, size.Width, size.Height)
{
}

void IRenderTarget::setViewport(const core::rect<std::int32_t>& viewport)
{
    Viewport = viewport;
    // Capping the far corner first lets the last two checks collapse a rectangle lying beyond the
    // target to an empty one instead of an inverted one: at 800 wide, X from 900 to 1000 becomes
    // 800 to 800, while 700 to 900 becomes 700 to 800.
    if (Viewport.LowerRightCorner.X > Size.Width)
        Viewport.LowerRightCorner.X = Size.Width;
    if (Viewport.LowerRightCorner.Y > Size.Height)
        Viewport.LowerRightCorner.Y = Size.Height;
    if (Viewport.UpperLeftCorner.X < 0)
        Viewport.UpperLeftCorner.X = 0;
    if (Viewport.UpperLeftCorner.Y < 0)
        Viewport.UpperLeftCorner.Y = 0;
    if (Viewport.UpperLeftCorner.Y > Viewport.LowerRightCorner.Y)
        Viewport.UpperLeftCorner.Y = Viewport.LowerRightCorner.Y;
    if (Viewport.UpperLeftCorner.X > Viewport.LowerRightCorner.X)
        Viewport.UpperLeftCorner.X = Viewport.LowerRightCorner.X;
    stampViewport();

    // Only the target being drawn into has its viewport on the device.
    if (Driver && Driver->getCurrentRenderTarget() == this)
        Driver->setViewportImpl(Viewport);
}

} // namespace video
} // namespace korin

// The render-target stack, copies from the current target into textures, and the render
// buffers that let go of their device objects when the context is lost.

#include <cstdint>

#include "engine/video/IRenderBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

bool IVideoDriver::pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target)
{
    // Nothing to draw into: the stack stays as it is.
    if (!target)
        return false;
    DriverFlags |= EVDFL_PUSHING_RENDER_TARGET;
    RenderTargets.push_back(target);
    IRenderTarget::stampViewport();
    const bool bound = target->bind();
    DriverFlags &= ~std::uint32_t(EVDFL_PUSHING_RENDER_TARGET);
    return bound;
}

boost::intrusive_ptr<IRenderTarget> IVideoDriver::popRenderTarget()
{
    if (RenderTargets.empty())
        return boost::intrusive_ptr<IRenderTarget>();
    boost::intrusive_ptr<IRenderTarget> top = RenderTargets.back();
    // The screen framebuffer at the bottom is never popped.
    if (RenderTargets.size() > 1)
    {
        top->unbind();
        RenderTargets.pop_back();
        IRenderTarget::stampViewport();
        RenderTargets.back()->bind();
    }
    return top;
}

bool IVideoDriver::captureFramebuffer(const boost::intrusive_ptr<ITexture>& texture,
                                      const core::position2d<std::int32_t>& destination,
                                      const core::rect<std::int32_t>& source, std::uint8_t level,
                                      E_TEXTURE_CUBE_MAP_FACE face, bool flag)
{
    if (!texture || level >= texture->getLevelCount())
        return false;
    if ((texture->getStateFlags() & ITexture::ESF_ONLY_LEVEL0) && level != 0)
        return false;
    if (static_cast<unsigned>(face) >= texture->getFaceCount())
        return false;
    if (std::int64_t(destination.X) >= std::int64_t(texture->getWidth()) ||
        std::int64_t(destination.Y) >= std::int64_t(texture->getHeight()))
        return false;
    // Without a target there is nothing to copy from.
    const IRenderTarget* current = getCurrentRenderTarget();
    if (!current)
        return false;

    // A destination left of or above the texture moves the source's corner by as much. The
    // sums are made in 64 bits and clamped into the viewport before they go back to 32.
    std::int64_t left = source.UpperLeftCorner.X;
    std::int64_t top = source.UpperLeftCorner.Y;
    std::int64_t right = source.LowerRightCorner.X;
    std::int64_t bottom = source.LowerRightCorner.Y;
    core::position2d<std::int32_t> to = destination;
    if (to.X < 0)
    {
        left -= to.X;
        to.X = 0;
    }
    if (to.Y < 0)
    {
        top -= to.Y;
        to.Y = 0;
    }

    const core::rect<std::int32_t>& viewport = current->getViewport();
    if (right > viewport.LowerRightCorner.X)
        right = viewport.LowerRightCorner.X;
    if (bottom > viewport.LowerRightCorner.Y)
        bottom = viewport.LowerRightCorner.Y;
    if (left < viewport.UpperLeftCorner.X)
        left = viewport.UpperLeftCorner.X;
    if (top < viewport.UpperLeftCorner.Y)
        top = viewport.UpperLeftCorner.Y;
    if (top > bottom)
        top = bottom;
    if (left > right)
        left = right;

    const core::rect<std::int32_t> clipped(static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                           static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom));
    return captureFramebufferImpl(texture, to, clipped, level, face, flag);
}

void IVideoDriver::clearRenderBuffers()
{
    // By index: a render buffer may leave the list while it lets go of its device object.
    for (std::size_t i = 0; i < RenderBuffers.size(); ++i)
        RenderBuffers[i]->unbind();
}

} // namespace video
} // namespace korin

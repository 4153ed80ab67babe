#pragma once
// An off-screen render target gathered from attachments: colour targets, and a depth and a
// stencil target, each a texture level or a render buffer. The driver builds the device
// object from them when the target is first bound.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/EPixelFormat.h"
#include "engine/video/ETextureTypes.h"
#include "engine/video/IRenderTarget.h"

namespace korin {
namespace video {

class IRenderBuffer;
class ITexture;

class IMultipleRenderTarget : public IRenderTarget
{
public:
    using IRenderTarget::IRenderTarget;

    // The pixel format of the colour attachments (EPF_UNKNOWN before the first one).
    virtual E_PIXEL_FORMAT getColorFormat() const = 0;
    // Each returns false when the attachment was refused; the target is then unchanged.
    virtual bool addTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<IRenderBuffer>& buffer) = 0;
    virtual bool addTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<ITexture>& texture,
                           E_TEXTURE_CUBE_MAP_FACE face, std::uint32_t level) = 0;
    virtual bool setTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<IRenderBuffer>& buffer,
                           std::uint32_t index) = 0;
    virtual bool setTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<ITexture>& texture,
                           E_TEXTURE_CUBE_MAP_FACE face, std::uint32_t level, std::uint32_t index) = 0;
    virtual std::uint32_t getTargetCount(E_ATTACHMENT_TYPE type) const = 0;
    virtual bool removeTarget(E_ATTACHMENT_TYPE type, std::uint32_t index) = 0;
};

} // namespace video
} // namespace korin

#pragma once
// Device storage that a render target can draw into without a texture (depth, stencil or
// colour that is never sampled). The driver lists the render buffers it made so that they
// can let go of their device objects when the graphics context is lost.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/video/EPixelFormat.h"

namespace korin {
namespace video {

class IRenderBuffer : public IReferenceCounted
{
public:
    // Held through intrusive pointers: the count starts at 0.
    IRenderBuffer(E_PIXEL_FORMAT format, const core::dimension2d<std::int32_t>& size)
        : IReferenceCounted(0), Format(format), Size(size)
    {
    }

    // Releases the device object; the next use of the buffer makes a new one.
    virtual void unbind() = 0;

    E_PIXEL_FORMAT getPixelFormat() const { return Format; }
    const core::dimension2d<std::int32_t>& getSize() const { return Size; }

protected:
    E_PIXEL_FORMAT Format;
    core::dimension2d<std::int32_t> Size;
};

} // namespace video
} // namespace korin

#pragma once
// The video modes a device can offer.

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"

namespace korin {
namespace video {

class IVideoModeList : public IReferenceCounted
{
public:
    virtual int getVideoModeCount() const = 0;
    // 0 by 0 for an index outside the list.
    virtual core::dimension2d<int> getVideoModeResolution(int index) const = 0;
    // 0 for an index outside the list.
    virtual int getVideoModeDepth(int index) const = 0;
    virtual core::dimension2d<int> getDesktopResolution() const = 0;
    virtual int getDesktopDepth() const = 0;
};

} // namespace video
} // namespace korin

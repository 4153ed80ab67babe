#pragma once
// The 2D driver over a video driver. The device drops it before the video driver, so it
// keeps the driver without a reference of its own.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace video {

class IVideoDriver;

class C2DDriver : public IReferenceCounted
{
public:
    explicit C2DDriver(IVideoDriver* driver);
    ~C2DDriver() override;

    IVideoDriver* getVideoDriver() const { return Driver; }

private:
    IVideoDriver* Driver;
};

} // namespace video
} // namespace korin

#pragma once

#include <cstdint>

namespace korin {
namespace video {

// The driver a device is asked to create. Drivers report their own type through
// IVideoDriver::getDriverType as flag bits, which is why the type is an open 32-bit value.
enum E_DRIVER_TYPE : std::int32_t
{
    EDT_NULL_DRIVER = 0,
    EDT_OPENGL_ES2 = 1
};

} // namespace video
} // namespace korin

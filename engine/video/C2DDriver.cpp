#include "engine/video/C2DDriver.h"

namespace korin {
namespace video {

C2DDriver::C2DDriver(IVideoDriver* driver) : Driver(driver) {}

C2DDriver::~C2DDriver() {}

} // namespace video
} // namespace korin

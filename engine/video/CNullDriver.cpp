#include "engine/video/CNullDriver.h"

namespace korin {
namespace video {

CNullDriver::CNullDriver(IDevice*) {}

CNullDriver::~CNullDriver() {}

IVideoDriver* createNullDriver(IDevice* device) { return new CNullDriver(device); }

} // namespace video
} // namespace korin

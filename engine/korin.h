#pragma once
// The engine's entry: creating a device.

#include "engine/IDevice.h"
#include "engine/SCreationParameters.h"
#include "engine/core/dimension2d.h"
#include "engine/video/EDriverTypes.h"

namespace korin {

class IEventReceiver;

// A device with the given driver, window size, colour bits and flags, and the engine's
// defaults for the rest. The caller owns one reference; null when the driver did not come up.
IDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<int>& windowSize, unsigned bits,
                      bool fullscreen, bool stencil, bool vsync, IEventReceiver* receiver);

// The same from a full set of creation parameters.
IDevice* createDeviceEx(const SCreationParameters& parameters);

} // namespace korin

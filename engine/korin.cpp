/*
 * Packs the separate arguments of the short form into one parameter set and hands it to
 * createDeviceEx, whose result is returned unchanged, so ownership and failure are those of that
 * call.
 */
#include "engine/korin.h"

namespace korin {

IDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<int>& windowSize, unsigned bits,
                      bool fullscreen, bool stencil, bool vsync, IEventReceiver* receiver)
{
    SCreationParameters parameters;
    parameters.DriverType = driverType;
    parameters.WindowSize = windowSize;
    // Given as unsigned, kept as a byte.
    parameters.ColorBits = static_cast<std::uint8_t>(bits);
    parameters.FullScreen = fullscreen;
    parameters.StencilBuffer = stencil;
    parameters.VerticalSync = vsync;
    parameters.EventReceiver = receiver;
    return createDeviceEx(parameters);
}

} // namespace korin

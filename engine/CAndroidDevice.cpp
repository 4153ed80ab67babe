#include "engine/CAndroidDevice.h"

#include <time.h>

#include "engine/ITimer.h"
#include "engine/core/os.h"
#include "engine/video/CNullDriver.h"

namespace korin {

CAndroidDevice::CAndroidDevice(const SCreationParameters& parameters)
    : IDevice(parameters), WindowWidth(static_cast<std::uint32_t>(parameters.WindowSize.Width)),
      WindowHeight(static_cast<std::uint32_t>(parameters.WindowSize.Height)), CloseRequested(false),
      WindowFocused(false), WindowMinimized(false)
{
    CursorControl = new CCursorControl();

    createDriver();

    // Without a driver there is no 2D driver and no scene manager either.
    if (VideoDriver)
        createGUIAndScene();
}

CAndroidDevice::~CAndroidDevice() {}

void CAndroidDevice::createDriver()
{
    switch (static_cast<std::int32_t>(CreationParams.DriverType))
    {
    case video::EDT_NULL_DRIVER:
        VideoDriver = video::createNullDriver(this);
        break;
    case video::EDT_OPENGL_ES2:
        // This program has no OpenGL ES 2 driver yet: the device comes up without one and
        // createDeviceEx gives it up.
        os::Printer::log("The OpenGL ES 2 driver is not available in this build.", ELL_ERROR);
        break;
    case 128:
    case 256:
        os::Printer::log("This driver is not available in Linux. Try OpenGL or Software renderer.", ELL_ERROR);
        break;
    default:
        os::Printer::log("Unable to create video driver of unknown type.", ELL_ERROR);
        break;
    }
}

void CAndroidDevice::yield()
{
    timespec duration = {0, 0};
    nanosleep(&duration, nullptr);
}

void CAndroidDevice::sleep(unsigned timeMs, bool pauseTimer)
{
    const bool wasStopped = Timer ? Timer->isStopped() : true;

    timespec duration;
    duration.tv_sec = static_cast<time_t>(timeMs / 1000);
    duration.tv_nsec = static_cast<long>(timeMs % 1000) * 1000000L;

    if (!pauseTimer || wasStopped)
    {
        nanosleep(&duration, nullptr);
        return;
    }

    Timer->stop();
    nanosleep(&duration, nullptr);
    Timer->start();
}

bool CAndroidDevice::runImpl()
{
    os::Timer::tick();
    return true;
}

IDevice* createDeviceEx(const SCreationParameters& parameters)
{
    CAndroidDevice* device = new CAndroidDevice(parameters);
    if (!device)
        return nullptr;
    if (device->getVideoDriver() || parameters.DriverType == video::EDT_NULL_DRIVER)
        return device;
    device->drop();
    return nullptr;
}

} // namespace korin

#include "engine/CAndroidDevice.h"

#include <time.h>

#include <climits>
#include <cstdint>

#include "engine/ITimer.h"
#include "engine/core/os.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace korin {

namespace {

// What the OpenGL ES 2 driver answers to getDriverType.
const std::int32_t OPENGL_ES2_DRIVER_REPORTED_TYPE = 8;

// A window fraction times a window extent, truncated towards zero; out-of-range products
// stop at the ends of int instead of wrapping.
int scaleToPixels(float fraction, std::uint32_t extent)
{
    const float pixels = static_cast<float>(extent) * fraction;
    if (!(pixels == pixels))
        return 0;
    if (pixels >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (pixels <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(pixels);
}

// A coordinate over an extent; a zero extent gives 0 rather than a division by zero.
float fraction(int coordinate, float extent) { return extent != 0.0f ? static_cast<float>(coordinate) / extent : 0.0f; }

// Grows the lower-right coordinate by one when the extent is zero or odd, so that the
// rectangle always has an even, non-zero extent. The extent is taken in 64 bits, and a
// coordinate already at the end of int stays there.
void evenExtent(int upperLeft, int& lowerRight)
{
    const std::int64_t extent = static_cast<std::int64_t>(lowerRight) - upperLeft;
    if ((extent == 0 || extent % 2 != 0) && lowerRight < INT_MAX)
        ++lowerRight;
}

} // namespace

void CAndroidDevice::CCursorControl::setPosition(float x, float y)
{
    setPosition(scaleToPixels(x, Device->WindowWidth), scaleToPixels(y, Device->WindowHeight));
}

core::position2d<float> CAndroidDevice::CCursorControl::getRelativePosition()
{
    if (!UseReferenceRect)
        return core::position2d<float>(fraction(Position.X, static_cast<float>(Device->WindowWidth)),
                                       fraction(Position.Y, static_cast<float>(Device->WindowHeight)));

    // Relative to the rectangle's extent only: its origin is not subtracted.
    const float width = static_cast<float>(static_cast<std::int64_t>(ReferenceRect.LowerRightCorner.X) -
                                           ReferenceRect.UpperLeftCorner.X);
    const float height = static_cast<float>(static_cast<std::int64_t>(ReferenceRect.LowerRightCorner.Y) -
                                            ReferenceRect.UpperLeftCorner.Y);
    return core::position2d<float>(fraction(Position.X, width), fraction(Position.Y, height));
}

void CAndroidDevice::CCursorControl::setReferenceRect(core::rect<int>* rect)
{
    if (!rect)
    {
        UseReferenceRect = false;
        return;
    }
    ReferenceRect = *rect;
    UseReferenceRect = true;
    evenExtent(ReferenceRect.UpperLeftCorner.Y, ReferenceRect.LowerRightCorner.Y);
    evenExtent(ReferenceRect.UpperLeftCorner.X, ReferenceRect.LowerRightCorner.X);
}

CAndroidDevice::CAndroidDevice(const SCreationParameters& parameters)
    : IDevice(parameters), WindowWidth(static_cast<std::uint32_t>(parameters.WindowSize.Width)),
      WindowHeight(static_cast<std::uint32_t>(parameters.WindowSize.Height)), CloseRequested(false),
      WindowFocused(false), WindowMinimized(false)
{
    CursorControl = new CCursorControl(this);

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
        os::Printer::print("video::createOpenGLES2Driver()");
        VideoDriver = video::createOpenGLES2Driver(this);
        if (!VideoDriver)
            os::Printer::print("video::createOpenGLES2Driver() failed!");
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

bool CAndroidDevice::createWindow() { return true; }

void CAndroidDevice::createKeyMap() {}

void CAndroidDevice::reinitDriver()
{
    os::Printer::print("reinit driver");
    // Only the OpenGL ES 2 driver has GL objects to rebuild. The null driver keeps everything
    // in memory and must not be taken for it.
    if (!VideoDriver || static_cast<std::int32_t>(VideoDriver->getDriverType()) != OPENGL_ES2_DRIVER_REPORTED_TYPE)
        return;
    // A driver that only reports the type has nothing of the OpenGL ES 2 driver to rebuild.
    video::COpenGLES2Driver* driver = dynamic_cast<video::COpenGLES2Driver*>(VideoDriver);
    if (!driver || !driver->reinitDriver())
        os::Printer::print("reinit opengles driver fail");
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

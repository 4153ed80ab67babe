// The engine device over the OpenGL ES 2 driver on a real Mesa context: creation by driver type,
// a cleared frame, and re-initialisation after the context was re-created.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/IDevice.h"
#include "engine/SCreationParameters.h"
#include "engine/korin.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"
#include "tests/support/LogCapture.h"

namespace {

using korin::IDevice;
using korin::SCreationParameters;

// Tests call create() themselves, after any change to the context, and drop the device before they
// end. The device was given a pointer to Log, a member of the fixture, so it must not outlive the
// test.
class GLDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!GL.open(64, 64))
            GTEST_SKIP() << GL.failure();
    }

    // Returns null when no device could be made. What creation wrote to standard output replaces
    // Printed. The capture ends before the return, since googletest allows one capture of stdout
    // at a time.
    IDevice* create()
    {
        SCreationParameters parameters;
        parameters.DriverType = korin::video::EDT_OPENGL_ES2;
        parameters.WindowSize = korin::core::dimension2d<int>(64, 64);
        parameters.EventReceiver = &Log;
        ::testing::internal::CaptureStdout();
        IDevice* device = korin::createDeviceEx(parameters);
        Printed = ::testing::internal::GetCapturedStdout();
        return device;
    }

    tarn::test::GLContext GL;
    tarn::test::LogCapture Log;
    std::string Printed;
};

TEST_F(GLDeviceTest, DriverTypeOneMakesTheOpenGLES2DriverWithoutAnError)
{
    IDevice* device = create();
    ASSERT_NE(device, nullptr);
    korin::video::IVideoDriver* driver = device->getVideoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(static_cast<int>(driver->getDriverType()), 8);
    EXPECT_NE(dynamic_cast<korin::video::COpenGLES2Driver*>(driver), nullptr);
    // rfind from position 0 can match only at the very start, so this demands the line as the
    // first output and not just somewhere in it.
    EXPECT_EQ(Printed.rfind("video::createOpenGLES2Driver()\n", 0), 0u) << Printed;
    EXPECT_EQ(Printed.find("failed"), std::string::npos) << Printed;
    for (const tarn::test::LogCapture::Line& line : Log.Lines)
        EXPECT_NE(line.level, korin::ELL_ERROR) << line.text;
    // The framebuffer is the window's size.
    EXPECT_EQ(driver->getCurrentViewport(), korin::core::rect<std::int32_t>(0, 0, 64, 64));
    device->drop();
}

TEST_F(GLDeviceTest, AFrameThroughTheDeviceClearsTheWindow)
{
    IDevice* device = create();
    ASSERT_NE(device, nullptr);
    korin::video::IVideoDriver* driver = device->getVideoDriver();
    for (const korin::video::SColor colour : {korin::video::SColor(255, 255, 0, 0), korin::video::SColor(255, 0, 0, 255)})
    {
        driver->setClearColor(colour);
        driver->beginScene();
        driver->clearBuffers(3);
        driver->endScene();
        // Red sits in the lowest byte: the opaque red of the first pass becomes 0xFF0000FF and the
        // blue of the second 0xFFFF0000.
        const std::uint32_t rgba = colour.getRed() | colour.getGreen() << 8 | colour.getBlue() << 16 | 0xFF000000u;
        // Opposite corners are read, so a clear that covers only part of the 64 x 64 window fails.
        EXPECT_EQ(GL.pixel(0, 0), rgba);
        EXPECT_EQ(GL.pixel(63, 63), rgba);
    }
    device->drop();
}

TEST_F(GLDeviceTest, ReinitRebuildsTheDriversProgramsAndKeepsTheDriver)
{
    IDevice* device = create();
    ASSERT_NE(device, nullptr);
    korin::video::IVideoDriver* driver = device->getVideoDriver();
    driver->setClearColor(korin::video::SColor(255, 0, 255, 0));

    // Closing the context destroys its GL objects while the device and driver live on, as after a
    // context loss.
    GL.close();
    ASSERT_TRUE(GL.open(64, 64)) << GL.failure();
    ::testing::internal::CaptureStdout();
    device->reinitDriver();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "reinit driver\nreinit opengles driver()\nend reinit opengles driver()\n");
    // The caller's driver pointer must stay valid across the call.
    EXPECT_EQ(device->getVideoDriver(), driver);
    // The new context holds the cached clear colour.
    glClear(GL_COLOR_BUFFER_BIT);
    // A new context clears to transparent black by default, so opaque green can only come from the
    // driver sending its cached colour again.
    EXPECT_EQ(GL.pixel(10, 10), 0xFF00FF00u);
    device->drop();
}

TEST_F(GLDeviceTest, WithoutACurrentContextTheDeviceIsNotMade)
{
    // SetUp opened a context, so it has to go before create() runs.
    GL.close();
    EXPECT_EQ(create(), nullptr);
    EXPECT_NE(Printed.find("video::createOpenGLES2Driver() failed!"), std::string::npos) << Printed;
}

} // namespace

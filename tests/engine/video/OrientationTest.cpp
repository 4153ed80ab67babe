// Screen orientation, the framebuffer's place on the screen, and the mapping between screen
// coordinates (in which the engine draws) and device coordinates (the window's own).

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/matrix4.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using namespace korin::video;
using Rect = core::rect<std::int32_t>;
using Dim = core::dimension2d<std::int32_t>;

namespace {

// A null driver whose window is 1024 by 600, recording the viewports sent to the device.
class ScreenDriver : public tarn::test::RecordingDriver
{
public:
    // The base class is already built and Viewports, a member, is too, so an override called from
    // here would be this class's own and could record safely into the vector.
    ScreenDriver() { onResize(Dim(1024, 600)); }
    void setViewportImpl(const Rect& viewport) override { Viewports.push_back(viewport); }
    std::vector<Rect> Viewports;
};

// A 64 by 64 target whose bind and unbind do nothing but report success. It gives the projection
// test something other than the window's framebuffer to draw into.
class OffScreenTarget : public IRenderTarget
{
public:
    explicit OffScreenTarget(IVideoDriver* driver) : IRenderTarget(driver, Dim(64, 64)) {}
    bool bind() override { return true; }
    bool unbind() override { return true; }
};

// GoogleTest builds a new fixture for each test, so orientation, framebuffer screen and recorded
// viewports start afresh with a new 1024 by 600 driver.
class Orientation : public ::testing::Test
{
protected:
    void SetUp() override { Driver = new ScreenDriver(); }
    // The driver is reference counted: this gives up the reference that new handed to SetUp, so it
    // is dropped and not deleted.
    void TearDown() override { Driver->drop(); }

    IVideoDriver::IFramebuffer& framebuffer() const { return *Driver->getScreenFramebuffer(); }
    // Four numbers packed in a Rect for one comparison, not a real rectangle: the left and top
    // slots hold the origin, the right and bottom slots hold how much wider and higher the screen
    // is than the framebuffer. A 540 by 380 framebuffer at (100, 100) on a 640 by 480 screen gives
    // (100, 100, 100, 100).
    Rect placement() const
    {
        const IVideoDriver::IFramebuffer& f = framebuffer();
        return Rect(f.getScreenOriginX(), f.getScreenOriginY(), f.getScreenExtraWidth(), f.getScreenExtraHeight());
    }
    // The framebuffer's drawable area in device coordinates.
    Rect onDevice() const
    {
        // The rectangle starts at (0, 0) and not at the framebuffer's origin, because
        // screen2Device adds that origin itself. Adding it here too would count it twice.
        Rect r(0, 0, framebuffer().getSize().Width, framebuffer().getSize().Height);
        Driver->screen2Device(r);
        return r;
    }

    ScreenDriver* Driver = nullptr;
};

const E_ORIENTATION AllOrientations[] = {EOO_0, EOO_90, EOO_180, EOO_270};

TEST_F(Orientation, TheNamesAreTheAngles)
{
    // The null pointer only selects the overload by its enum type. The returned table is indexed
    // by the enumerator.
    const char* const* names = getStringsInternal(static_cast<E_ORIENTATION*>(nullptr));
    EXPECT_STREQ(names[EOO_0], "0");
    EXPECT_STREQ(names[EOO_90], "90");
    EXPECT_STREQ(names[EOO_180], "180");
    EXPECT_STREQ(names[EOO_270], "270");
}

TEST_F(Orientation, TurnedBy90APositionMovesToTheRotatedPlaceAndBack)
{
    Driver->setOrientation(EOO_90);
    ASSERT_EQ(framebuffer().getSize(), Dim(600, 1024));

    // At 90 degrees device x is screen y, and device y is the window height less screen x: (10,
    // 20) becomes (20, 600 - 10) = (20, 590). Both calls change their arguments in place, so the
    // second starts from the first one's result.
    int x = 10, y = 20;
    Driver->screen2DevicePos(x, y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 590);
    Driver->device2ScreenPos(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    // The float overload must keep fractions: 600 - 10.5 = 589.5.
    float fx = 10.5f, fy = 20.25f;
    Driver->screen2DevicePos(fx, fy);
    EXPECT_FLOAT_EQ(fx, 20.25f);
    EXPECT_FLOAT_EQ(fy, 589.5f);
}

TEST_F(Orientation, TurnedBy180ARectangleStaysWellFormed)
{
    Driver->setOrientation(EOO_180);
    Rect r(0, 0, 100, 50);
    // The half turn sends corner (0, 0) to (1024, 600) and (100, 50) to (924, 550). The corners
    // therefore have to trade roles for the upper left one to stay the smaller.
    Driver->screen2Device(r);
    EXPECT_EQ(r, Rect(924, 550, 1024, 600));
    Driver->device2Screen(r);
    EXPECT_EQ(r, Rect(0, 0, 100, 50));
}

TEST_F(Orientation, UprightTheMappingsOnlyShiftByTheFramebufferOrigin)
{
    const struct
    {
        Rect screen;
        int shiftX;
        int shiftY;
    } cases[] = {{Rect(0, 0, 1024, 600), 0, 0}, {Rect(10, 20, 500, 400), 10, 20}};
    for (const auto& c : cases)
    {
        Driver->setFramebufferScreen(c.screen);
        int x = 7, y = 9;
        Driver->screen2DevicePos(x, y);
        EXPECT_EQ(x, 7 + c.shiftX);
        EXPECT_EQ(y, 9 + c.shiftY);
        Driver->device2ScreenPos(x, y);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);

        // Halves and small whole numbers are exact in a float, so the shifted rectangles can be
        // compared with plain equality.
        core::rect<float> r(1.5f, 2.5f, 30.f, 40.f);
        Driver->screen2Device(r);
        EXPECT_EQ(r, core::rect<float>(1.5f + c.shiftX, 2.5f + c.shiftY, 30.f + c.shiftX, 40.f + c.shiftY));
        Driver->device2Screen(r);
        EXPECT_EQ(r, core::rect<float>(1.5f, 2.5f, 30.f, 40.f));
    }
}

// For every orientation, with and without a framebuffer screen: each mapping undoes the other
// and rectangles come out well formed.
TEST_F(Orientation, TheMappingsAreInversesOfEachOther)
{
    for (bool placed : {false, true})
        for (E_ORIENTATION o : AllOrientations)
        {
            // A new driver for each combination, so that no placement or orientation carries over
            // from the one before. It is separate from the fixture's Driver and is dropped at the
            // end of the loop body.
            ScreenDriver* driver = new ScreenDriver();
            driver->setOrientation(o);
            // Set after the turn, so the rectangle is in the turned screen's coordinates. It fits
            // both 1024 by 600 and 600 by 1024, hence no orientation clamps it.
            if (placed)
                driver->setFramebufferScreen(Rect(30, 40, 300, 500));
            SCOPED_TRACE(testing::Message() << "orientation " << o << (placed ? " placed" : ""));

            // The last point lies outside the screen on purpose: the mapping is plain arithmetic
            // and must not clamp, or the way back would give another point.
            for (const auto& p : {core::position2d<std::int32_t>(0, 0), core::position2d<std::int32_t>(17, 250),
                                  core::position2d<std::int32_t>(-5, 1000)})
            {
                int x = p.X, y = p.Y;
                driver->screen2DevicePos(x, y);
                driver->device2ScreenPos(x, y);
                EXPECT_EQ(x, p.X);
                EXPECT_EQ(y, p.Y);
            }
            Rect r(5, 6, 70, 80);
            driver->screen2Device(r);
            EXPECT_LE(r.UpperLeftCorner.X, r.LowerRightCorner.X);
            EXPECT_LE(r.UpperLeftCorner.Y, r.LowerRightCorner.Y);
            // Sideways, width and height change places, so the test compares the area, which is 65
            // * 74 either way.
            EXPECT_EQ(r.getWidth() * r.getHeight(), 65 * 74);
            driver->device2Screen(r);
            EXPECT_EQ(r, Rect(5, 6, 70, 80));
            driver->drop();
        }
}

TEST_F(Orientation, TurningSwapsTheFramebufferSidesOnlyBetweenUprightAndSideways)
{
    Driver->setOrientation(EOO_0);
    EXPECT_EQ(framebuffer().getSize(), Dim(1024, 600));

    Driver->setOrientation(EOO_90);
    EXPECT_EQ(framebuffer().getSize(), Dim(600, 1024));
    EXPECT_EQ(framebuffer().getViewport(), Rect(0, 0, 600, 1024));
    // From 90 to 270 is a half turn, so the sides stay 600 by 1024. The next step, to 180, is a
    // quarter turn and swaps them.
    Driver->setOrientation(EOO_270);
    EXPECT_EQ(framebuffer().getSize(), Dim(600, 1024));
    Driver->setOrientation(EOO_180);
    EXPECT_EQ(framebuffer().getSize(), Dim(1024, 600));
    EXPECT_EQ(Driver->getOrientation(), EOO_180);
}

TEST_F(Orientation, TheFramebufferScreenAndViewportKeepTheirPlaceOnTheDevice)
{
    Driver->setFramebufferScreen(Rect(100, 50, 600, 450));
    framebuffer().setViewport(Rect(10, 20, 300, 200));
    const Rect placedOnDevice = onDevice();
    // Kept in device coordinates as the reference for the loop: (10, 20, 300, 200) shifted by the
    // origin (100, 50) is (110, 70, 400, 250).
    Rect viewport = framebuffer().getViewport();
    Driver->screen2Device(viewport);
    ASSERT_EQ(placedOnDevice, Rect(100, 50, 600, 450));

    // The steps cover quarter turns forwards, the wrap from 270 to 0 and a jump from 0 to 270. At
    // 90 the same device area is the screen rectangle (150, 100, 550, 600), so the framebuffer
    // becomes 400 by 500 and its viewport (200, 10, 380, 300).
    for (E_ORIENTATION o : {EOO_90, EOO_180, EOO_270, EOO_0, EOO_270})
    {
        Driver->setOrientation(o);
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        EXPECT_EQ(onDevice(), placedOnDevice);
        Rect now = framebuffer().getViewport();
        Driver->screen2Device(now);
        EXPECT_EQ(now, viewport);
        // The viewport on the device is the framebuffer's current one.
        EXPECT_EQ(Driver->Viewports.back(), framebuffer().getViewport());
    }
}

TEST_F(Orientation, AFramebufferScreenStaysInsideTheScreen)
{
    // Each side is limited to the 1024 by 600 screen: left -100 becomes 0, right 1024 and bottom
    // 600, which leaves 1024 by 400.
    Driver->setFramebufferScreen(Rect(-100, 200, 5000, 5000));
    EXPECT_EQ(framebuffer().getSize(), Dim(1024, 400));
    // Origin (0, 200); the screen exceeds the framebuffer by 0 and 200.
    EXPECT_EQ(placement(), Rect(0, 200, 0, 200));
    EXPECT_EQ(Driver->getDriverFlags() & EVDFL_FRAMEBUFFER_SCREEN_SET, EVDFL_FRAMEBUFFER_SCREEN_SET);
    // The whole viewport follows the framebuffer.
    EXPECT_EQ(framebuffer().getViewport(), Rect(0, 0, 1024, 400));

    // Placed wholly off the screen: an empty framebuffer whose origin is the clamped corner,
    // also where that corner lies above the screen.
    Driver->setFramebufferScreen(Rect(2000, -50, 3000, -10));
    EXPECT_EQ(framebuffer().getSize(), Dim(0, 0));
    // The empty rectangle collapses onto its lower right corner, with x limited to 1024 and y left
    // at -10. The extra sizes are the screen less a framebuffer of 0 by 0, hence the full 1024 and
    // 600, whatever the origin.
    EXPECT_EQ(placement(), Rect(1024, -10, 1024, 600));
}

TEST_F(Orientation, APartialViewportIsKeptWhenTheFramebufferScreenChanges)
{
    // Smaller than the framebuffer, so it does not count as the whole viewport that follows a size
    // change. It also fits into 512 by 300, so nothing is clamped.
    framebuffer().setViewport(Rect(10, 10, 200, 100));
    Driver->setFramebufferScreen(Rect(0, 0, 512, 300));
    EXPECT_EQ(framebuffer().getViewport(), Rect(10, 10, 200, 100));
}

TEST_F(Orientation, AResizeGivesTheFramebufferTheNewScreen)
{
    Driver->onResize(Dim(800, 480));
    EXPECT_EQ(framebuffer().getSize(), Dim(800, 480));
    EXPECT_EQ(framebuffer().getViewport(), Rect(0, 0, 800, 480));

    // Sideways the window's sides are the screen's the other way round.
    Driver->setOrientation(EOO_90);
    // onResize takes the window's own size, not the turned screen's, whatever the orientation.
    Driver->onResize(Dim(1024, 600));
    EXPECT_EQ(framebuffer().getSize(), Dim(600, 1024));
    EXPECT_EQ(framebuffer().getViewport(), Rect(0, 0, 600, 1024));
}

TEST_F(Orientation, AResizeKeepsAPlacedFramebufferInsideTheNewScreen)
{
    Driver->setFramebufferScreen(Rect(100, 100, 900, 500));
    framebuffer().setViewport(Rect(0, 0, 700, 300));
    // The placed rectangle is cut at the new screen's edges to (100, 100, 640, 480), so the size
    // is 540 by 380. The viewport's width falls from 700 to 540, while its height of 300 still
    // fits.
    Driver->onResize(Dim(640, 480));
    EXPECT_EQ(framebuffer().getSize(), Dim(540, 380));
    EXPECT_EQ(placement(), Rect(100, 100, 100, 100));
    // A partial viewport is applied again, clamped into the smaller framebuffer.
    EXPECT_EQ(framebuffer().getViewport(), Rect(0, 0, 540, 300));
    EXPECT_EQ(Driver->Viewports.back(), Rect(0, 0, 540, 300));
}

// ---- projection fix-up --------------------------------------------------------------------

core::CMatrix4<float> numbered()
{
    core::CMatrix4<float> m;
    // Sixteen different non-zero values, so a moved element or a wrong sign shows up.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1);
    return m;
}

TEST_F(Orientation, UprightOrOffScreenTheProjectionIsLeftAlone)
{
    core::CMatrix4<float> m;
    Driver->fixUpProjectionMatrixOrientation(m);
    EXPECT_TRUE(m.getDefinitelyIdentityMatrix());

    Driver->setOrientation(EOO_90);
    // The orientation stays at 90, but with another target on top of the stack the turn must not
    // reach the projection.
    Driver->pushRenderTarget(boost::intrusive_ptr<IRenderTarget>(new OffScreenTarget(Driver)));
    Driver->fixUpProjectionMatrixOrientation(m);
    EXPECT_TRUE(m.getDefinitelyIdentityMatrix());
}

TEST_F(Orientation, TurnedBy180TheProjectionNegatesXAndY)
{
    Driver->setOrientation(EOO_180);
    core::CMatrix4<float> m = numbered();
    Driver->fixUpProjectionMatrixOrientation(m);
    const core::CMatrix4<float> n = numbered();
    for (int i = 0; i < 16; ++i)
    {
        // Elements 0, 4, 8 and 12 make up the x output and 1, 5, 9 and 13 the y output. A half
        // turn negates just these: element 5 goes from 6 to -6, while element 6 stays 7.
        const bool negated = (i % 4) < 2;
        EXPECT_EQ(m[i], negated ? -n[i] : n[i]) << "element " << i;
    }
}

// The fixed-up projection puts every screen pixel where screen2DevicePos says it is on the
// device: the device's 1024 by 600 window is filled by the rotated screen.
TEST_F(Orientation, TheFixedUpProjectionAgreesWithTheCoordinateMapping)
{
    for (E_ORIENTATION o : AllOrientations)
    {
        Driver->setOrientation(o);
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        // These are the turned screen's sides, 600 by 1024 when sideways. The way back to pixels
        // below uses the window's fixed 1024 by 600.
        const float w = float(framebuffer().getSize().Width);
        const float h = float(framebuffer().getSize().Height);
        core::CMatrix4<float> m;
        m.makeIdentity();
        Driver->fixUpProjectionMatrixOrientation(m);
        if (o != EOO_0)
        {
            // Once the elements have changed, the matrix must no longer claim to be the identity.
            EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
        }

        for (const auto& p : {core::position2d<float>(10, 20), core::position2d<float>(300, 5),
                              core::position2d<float>(0, 0)})
        {
            // Screen pixel to clip space (y up), through the matrix, back to device pixels.
            const float cx = 2.f * p.X / w - 1.f;
            const float cy = 1.f - 2.f * p.Y / h;
            // The point has z 0 and w 1, so elements 8 and 9 drop out. At 90 degrees (10, 20) has
            // cx = -0.9667 and cy = 0.9609; the matrix must give dx = -cy and dy = cx, which lands
            // on device pixel (20, 590).
            const float dx = cx * m[0] + cy * m[4] + m[12];
            const float dy = cx * m[1] + cy * m[5] + m[13];
            const float deviceX = (dx + 1.f) * 0.5f * 1024.f;
            const float deviceY = (1.f - dy) * 0.5f * 600.f;

            float x = p.X, y = p.Y;
            Driver->screen2DevicePos(x, y);
            // The trip through clip space rounds, so a thousandth of a pixel is allowed.
            EXPECT_NEAR(deviceX, x, 1e-3f);
            EXPECT_NEAR(deviceY, y, 1e-3f);
        }
    }
}

} // namespace

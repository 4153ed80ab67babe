// Orientation of the screen against the device, the framebuffer's place on the screen and the
// mapping between screen coordinates (rotated, in which the engine draws) and device
// coordinates (the window's own).

#include <cstdint>
#include <algorithm>
#include <tuple>
#include <utility>

#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

// Screen positions are measured from the framebuffer's origin, device positions from the window's
// corner, and both directions of the mapping turn on Orientation and the framebuffer's origin,
// size and extra size. Points go straight through toDevice or toScreen; rectangles send both
// corners through the same functions and then reorder them. setFramebufferScreenInternal moves the
// framebuffer within an unchanged whole screen, setOrientation builds on it to turn that screen,
// and onResize gives the screen new dimensions. fixUpProjectionMatrixOrientation applies the
// matching rotation to what is drawn. Since the mappings read live state, the order in which the
// setters change it matters.
const char* const* getStringsInternal(E_ORIENTATION*)
{
    // The null entry ends the list, so it can be walked without a separate count.
    static const char* const names[] = {"0", "90", "180", "270", nullptr};
    return names;
}

namespace {

bool isSideways(E_ORIENTATION orientation) { return orientation == EOO_90 || orientation == EOO_270; }

// The framebuffer's place as the mappings read it: its origin on the screen and the size of
// the whole screen (framebuffer size plus extra size).
struct SScreen
{
    std::int64_t OriginX;
    std::int64_t OriginY;
    // Width and Height are those of the rotated screen: at 90 or 270 degrees the device is Height
    // wide and Width tall.
    std::int64_t Width;
    std::int64_t Height;
};

SScreen describe(const IVideoDriver::IFramebuffer& framebuffer)
{
    // The size is widened before the extra is added, so the sum cannot overflow 32 bits.
    return SScreen{framebuffer.getScreenOriginX(), framebuffer.getScreenOriginY(),
                   std::int64_t(framebuffer.getSize().Width) + framebuffer.getScreenExtraWidth(),
                   std::int64_t(framebuffer.getSize().Height) + framebuffer.getScreenExtraHeight()};
}

// Integer positions are mapped in 64 bits, so that a position far off the screen gives a
// defined (wrapped) result instead of an overflow; floats are mapped as floats.
template <class T> struct SWide
{
    using type = std::int64_t;
};
template <> struct SWide<float>
{
    using type = float;
};

// Maps one point in place. On an 800 by 480 screen with origin 0 at 90 degrees, (100, 50) becomes
// (50, 800 - 100) = (50, 700). Mirroring is w - x and not w - 1 - x, so 0 and w trade places, as
// the edges of a rectangle need.
template <class T> void toDevice(E_ORIENTATION orientation, const SScreen& s, T& outX, T& outY)
{
    using W = typename SWide<T>::type;
    // The origin is added before the turn because w and h describe the whole screen, not just the
    // framebuffer's part of it.
    W x = static_cast<W>(outX) + static_cast<W>(s.OriginX);
    W y = static_cast<W>(outY) + static_cast<W>(s.OriginY);
    const W w = static_cast<W>(s.Width);
    const W h = static_cast<W>(s.Height);
    switch (orientation)
    {
    case EOO_90:
        // The pair holds both results before either is assigned, so y is not computed from an x
        // that was already overwritten.
        std::tie(x, y) = std::make_pair(y, w - x);
        break;
    case EOO_180:
        std::tie(x, y) = std::make_pair(w - x, h - y);
        break;
    case EOO_270:
        std::tie(x, y) = std::make_pair(h - y, x);
        break;
    default:
        break;
    }
    outX = static_cast<T>(x);
    outY = static_cast<T>(y);
}

// Undoes toDevice, so the steps run backwards: turn first, then subtract the origin. With the same
// 800 by 480 screen at 90 degrees, (50, 700) becomes (800 - 700, 50) = (100, 50). A change to a
// case in one function needs its counterpart in the other.
template <class T> void toScreen(E_ORIENTATION orientation, const SScreen& s, T& outX, T& outY)
{
    using W = typename SWide<T>::type;
    W x = static_cast<W>(outX);
    W y = static_cast<W>(outY);
    const W w = static_cast<W>(s.Width);
    const W h = static_cast<W>(s.Height);
    switch (orientation)
    {
    case EOO_90:
        std::tie(x, y) = std::make_pair(w - y, x);
        break;
    case EOO_180:
        std::tie(x, y) = std::make_pair(w - x, h - y);
        break;
    case EOO_270:
        std::tie(x, y) = std::make_pair(y, h - x);
        break;
    default:
        break;
    }
    outX = static_cast<T>(x - static_cast<W>(s.OriginX));
    outY = static_cast<T>(y - static_cast<W>(s.OriginY));
}

// The mappings change nothing while the screen is upright and the framebuffer covers it; a
// driver without a framebuffer has no screen to map to.
bool mapsNothing(const IVideoDriver::IFramebuffer* framebuffer, E_ORIENTATION orientation)
{
    // The null test comes first, and callers dereference the framebuffer only after this has
    // returned false.
    return !framebuffer || (orientation == EOO_0 && framebuffer->getScreenExtraWidth() == 0 &&
                            framebuffer->getScreenExtraHeight() == 0);
}

template <class T> void swapX(core::rect<T>& r) { std::swap(r.UpperLeftCorner.X, r.LowerRightCorner.X); }
template <class T> void swapY(core::rect<T>& r) { std::swap(r.UpperLeftCorner.Y, r.LowerRightCorner.Y); }

} // namespace

// Works on the caller's variables, which keep their values when there is nothing to map.
template <> void IVideoDriver::screen2DevicePos<std::int32_t>(std::int32_t& x, std::int32_t& y) const
{
    const IFramebuffer* framebuffer = getFramebuffer();
    if (!mapsNothing(framebuffer, Orientation))
        toDevice(Orientation, describe(*framebuffer), x, y);
}

template <> void IVideoDriver::screen2DevicePos<float>(float& x, float& y) const
{
    const IFramebuffer* framebuffer = getFramebuffer();
    if (!mapsNothing(framebuffer, Orientation))
        toDevice(Orientation, describe(*framebuffer), x, y);
}

template <> void IVideoDriver::device2ScreenPos<std::int32_t>(std::int32_t& x, std::int32_t& y) const
{
    const IFramebuffer* framebuffer = getFramebuffer();
    if (!mapsNothing(framebuffer, Orientation))
        toScreen(Orientation, describe(*framebuffer), x, y);
}

template <> void IVideoDriver::device2ScreenPos<float>(float& x, float& y) const
{
    const IFramebuffer* framebuffer = getFramebuffer();
    if (!mapsNothing(framebuffer, Orientation))
        toScreen(Orientation, describe(*framebuffer), x, y);
}

namespace {

// Both corners mapped, then put back in order so that the rectangle stays well formed: a half
// turn reverses both spans, a quarter turn the span named for it.
template <class T>
void mapRect(E_ORIENTATION orientation, const IVideoDriver::IFramebuffer* framebuffer, core::rect<T>& r,
             void (*mapPoint)(E_ORIENTATION, const SScreen&, T&, T&), void (*swapAt90)(core::rect<T>&),
             void (*swapAt270)(core::rect<T>&))
{
    if (mapsNothing(framebuffer, orientation))
        return;
    const SScreen s = describe(*framebuffer);
    mapPoint(orientation, s, r.UpperLeftCorner.X, r.UpperLeftCorner.Y);
    mapPoint(orientation, s, r.LowerRightCorner.X, r.LowerRightCorner.Y);
    // At 90 degrees on a screen 800 wide, the screen rectangle (100, 50)-(300, 150) maps to
    // corners (50, 700) and (150, 500). Swapping the Y values gives (50, 500)-(150, 700), which is
    // well formed again.
    if (orientation == EOO_180)
        std::swap(r.UpperLeftCorner, r.LowerRightCorner);
    else if (orientation == EOO_90)
        swapAt90(r);
    else if (orientation == EOO_270)
        swapAt270(r);
}

template <class T>
void rectToDevice(E_ORIENTATION orientation, const IVideoDriver::IFramebuffer* framebuffer, core::rect<T>& r)
{
    // At 90 degrees toDevice computes y as w - x, which reverses the vertical span; at 270 it
    // computes x as h - y, which reverses the horizontal one.
    mapRect(orientation, framebuffer, r, toDevice<T>, swapY<T>, swapX<T>);
}

template <class T>
void rectToScreen(E_ORIENTATION orientation, const IVideoDriver::IFramebuffer* framebuffer, core::rect<T>& r)
{
    // The swaps trade places with those of rectToDevice, because the inverse turn mirrors the
    // other axis: x is w - y at 90 degrees, y is h - x at 270.
    mapRect(orientation, framebuffer, r, toScreen<T>, swapX<T>, swapY<T>);
}

} // namespace

template <> void IVideoDriver::screen2Device<std::int32_t>(core::rect<std::int32_t>& rectangle) const
{
    rectToDevice(Orientation, getFramebuffer(), rectangle);
}

template <> void IVideoDriver::screen2Device<float>(core::rect<float>& rectangle) const
{
    rectToDevice(Orientation, getFramebuffer(), rectangle);
}

template <> void IVideoDriver::device2Screen<std::int32_t>(core::rect<std::int32_t>& rectangle) const
{
    rectToScreen(Orientation, getFramebuffer(), rectangle);
}

template <> void IVideoDriver::device2Screen<float>(core::rect<float>& rectangle) const
{
    rectToScreen(Orientation, getFramebuffer(), rectangle);
}

// Places the framebuffer on the screen and returns its former size, which setFramebufferScreen
// needs to judge the old viewport. The viewport is left to the caller. Without a framebuffer
// nothing changes and a default dimension is returned.
core::dimension2d<std::int32_t> IVideoDriver::setFramebufferScreenInternal(const core::rect<std::int32_t>& screenRectangle)
{
    IFramebuffer* framebuffer = getFramebuffer();
    if (!framebuffer)
        return core::dimension2d<std::int32_t>();
    const core::dimension2d<std::int32_t> oldSize = framebuffer->Size;
    // Size plus extra is the whole screen, and this sum is the same before and after the call; the
    // extras below are recomputed from it.
    const std::int64_t screenWidth = std::int64_t(oldSize.Width) + framebuffer->ScreenExtraWidth;
    const std::int64_t screenHeight = std::int64_t(oldSize.Height) + framebuffer->ScreenExtraHeight;

    // The lower-right corner at most the screen's; the upper-left at least 0 and at most the
    // lower-right, so the framebuffer's size is never negative.
    const std::int64_t right = std::min<std::int64_t>(screenRectangle.LowerRightCorner.X, screenWidth);
    const std::int64_t bottom = std::min<std::int64_t>(screenRectangle.LowerRightCorner.Y, screenHeight);
    // The outer min wins, so a rectangle wholly past the right edge collapses: 900 to 1000 on a
    // screen 800 wide gives right 800, left 800 and width 0.
    const std::int64_t left = std::min<std::int64_t>(std::max<std::int64_t>(screenRectangle.UpperLeftCorner.X, 0), right);
    const std::int64_t top = std::min<std::int64_t>(std::max<std::int64_t>(screenRectangle.UpperLeftCorner.Y, 0), bottom);

    framebuffer->Size = core::dimension2d<std::int32_t>(static_cast<std::int32_t>(right - left),
                                                        static_cast<std::int32_t>(bottom - top));
    framebuffer->ScreenOriginX = static_cast<std::int32_t>(left);
    framebuffer->ScreenOriginY = static_cast<std::int32_t>(top);
    framebuffer->ScreenExtraWidth = static_cast<std::int32_t>(screenWidth - (right - left));
    framebuffer->ScreenExtraHeight = static_cast<std::int32_t>(screenHeight - (bottom - top));
    return oldSize;
}

namespace {

bool coversWhole(const core::rect<std::int32_t>& viewport, const core::dimension2d<std::int32_t>& size)
{
    return viewport == core::rect<std::int32_t>(0, 0, size.Width, size.Height);
}

} // namespace

// A viewport that filled the old framebuffer grows or shrinks with it; a smaller one keeps its
// rectangle.
void IVideoDriver::setFramebufferScreen(const core::rect<std::int32_t>& screenRectangle)
{
    IFramebuffer* framebuffer = getFramebuffer();
    if (!framebuffer)
        return;
    const core::dimension2d<std::int32_t> oldSize = setFramebufferScreenInternal(screenRectangle);
    // The comparison needs the old size, since framebuffer->Size already holds the new one here.
    if (coversWhole(framebuffer->getViewport(), oldSize))
        framebuffer->setViewport(core::rect<std::int32_t>(0, 0, framebuffer->Size.Width, framebuffer->Size.Height));
    // Set here and not in setFramebufferScreenInternal, so setOrientation's own placements do not
    // raise it.
    DriverFlags |= EVDFL_FRAMEBUFFER_SCREEN_SET;
}

// Turns the screen while the framebuffer and viewport keep their place on the device. For example,
// a framebuffer at (100, 0) sized 700 by 480 on an 800 by 480 screen, turned from 0 to 90 degrees,
// ends at (0, 100) sized 480 by 700.
void IVideoDriver::setOrientation(E_ORIENTATION orientation)
{
    if (orientation == Orientation)
        return;
    IFramebuffer* framebuffer = getFramebuffer();
    if (!framebuffer)
    {
        // Nothing is placed on the screen yet: only the orientation changes.
        Orientation = orientation;
        return;
    }

    // The viewport and the framebuffer screen in device coordinates, where they stay.
    core::rect<std::int32_t> viewport = framebuffer->getViewport();
    // This must come before the framebuffer is widened below, because the viewport is relative to
    // the present origin, which the mapping adds.
    screen2Device(viewport);
    core::rect<std::int32_t> placed(framebuffer->ScreenOriginX, framebuffer->ScreenOriginY,
                                    framebuffer->ScreenOriginX + framebuffer->Size.Width,
                                    framebuffer->ScreenOriginY + framebuffer->Size.Height);
    // Spreads the framebuffer over the whole screen for the moment. The placed rectangle already
    // includes the origin, so it has to be mapped while the origin is 0 or it would be added
    // twice.
    setFramebufferScreenInternal(core::rect<std::int32_t>(0, 0,
                                                          framebuffer->Size.Width + framebuffer->ScreenExtraWidth,
                                                          framebuffer->Size.Height + framebuffer->ScreenExtraHeight));
    screen2Device(placed);

    // With the extras at 0, Size is the whole screen here, so swapping its sides turns the screen.
    // Going from 0 to 180 or from 90 to 270 keeps the sides.
    if (isSideways(orientation) != isSideways(Orientation))
        std::swap(framebuffer->Size.Width, framebuffer->Size.Height);

    // From here the mappings use the new orientation, so everything to be read in the old one must
    // be mapped above.
    Orientation = orientation;
    device2Screen(placed);
    setFramebufferScreenInternal(placed);
    // Mapped after the framebuffer is placed, so that the new origin is the one subtracted.
    device2Screen(viewport);
    framebuffer->setViewport(viewport);
}

// Rotates the projection's output to agree with toDevice. Writing x for elements 0, 4, 8, 12 and y
// for the element after each, (x, y) becomes (-y, x) at 90 degrees, (-x, -y) at 180 and (y, -x) at
// 270.
void IVideoDriver::fixUpProjectionMatrixOrientation(core::CMatrix4<float>& matrix) const
{
    // Off-screen targets are not rotated: only drawing to the screen is.
    if (RenderTargets.size() > 1 || Orientation == EOO_0)
        return;
    static const int xElements[4] = {0, 4, 8, 12};
    // The swap has to precede the sign changes; at 90 degrees, negating first would put the minus
    // sign on the other axis.
    if (isSideways(Orientation))
        for (int x : xElements)
            std::swap(matrix[x], matrix[x + 1]);
    if (Orientation == EOO_180 || Orientation == EOO_270)
        for (int x : xElements)
            matrix[x + 1] = -matrix[x + 1];
    if (Orientation == EOO_90 || Orientation == EOO_180)
        for (int x : xElements)
            matrix[x] = -matrix[x];
}

// Takes the window's size in device orientation. A framebuffer that covered the screen fills the
// new one; one with extra size keeps its place, cut to fit.
void IVideoDriver::onResize(const core::dimension2d<std::int32_t>& windowSize)
{
    IFramebuffer* framebuffer = getFramebuffer();
    if (!framebuffer)
        return;
    // A window reported with a negative side counts as empty on that side.
    const std::int32_t windowWidth = std::max(windowSize.Width, 0);
    const std::int32_t windowHeight = std::max(windowSize.Height, 0);
    const core::dimension2d<std::int32_t> screen = isSideways(Orientation)
                                                       ? core::dimension2d<std::int32_t>(windowHeight, windowWidth)
                                                       : core::dimension2d<std::int32_t>(windowWidth, windowHeight);
    const core::dimension2d<std::int32_t> oldSize = framebuffer->Size;
    // Recorded before Size changes, since afterwards a full viewport could no longer be told from
    // a partial one.
    const bool wholeViewport = coversWhole(framebuffer->getViewport(), oldSize);

    core::dimension2d<std::int32_t> size = screen;
    if (framebuffer->ScreenExtraWidth != 0 || framebuffer->ScreenExtraHeight != 0)
    {
        // With origin 100 and width 500, a screen shrunk to 400 gives right 400, left 100, width
        // 300 and extra 100. Grown to 1000, it keeps width 500 and the extra becomes 500.
        const std::int64_t right =
            std::min<std::int64_t>(std::int64_t(framebuffer->ScreenOriginX) + oldSize.Width, screen.Width);
        const std::int64_t bottom =
            std::min<std::int64_t>(std::int64_t(framebuffer->ScreenOriginY) + oldSize.Height, screen.Height);
        const std::int64_t left = std::min<std::int64_t>(std::max<std::int64_t>(framebuffer->ScreenOriginX, 0), right);
        const std::int64_t top = std::min<std::int64_t>(std::max<std::int64_t>(framebuffer->ScreenOriginY, 0), bottom);
        size = core::dimension2d<std::int32_t>(static_cast<std::int32_t>(right - left),
                                               static_cast<std::int32_t>(bottom - top));
        framebuffer->ScreenOriginX = static_cast<std::int32_t>(left);
        framebuffer->ScreenOriginY = static_cast<std::int32_t>(top);
        // The extras absorb the rest of the new screen, so size plus extra equals the screen's
        // size for later mappings.
        framebuffer->ScreenExtraWidth = static_cast<std::int32_t>(std::int64_t(screen.Width) - size.Width);
        framebuffer->ScreenExtraHeight = static_cast<std::int32_t>(std::int64_t(screen.Height) - size.Height);
    }
    framebuffer->Size = size;
    if (wholeViewport)
        framebuffer->setViewport(core::rect<std::int32_t>(0, 0, size.Width, size.Height));
    else
        framebuffer->setViewport(framebuffer->getViewport());
}

} // namespace video
} // namespace korin

// The render-target stack of the driver, viewports and their clamping, copies from the
// current target into textures, and the render buffers told to let go of their device objects.

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IRenderBuffer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using namespace korin::video;
using Rect = core::rect<std::int32_t>;

namespace {

// A null driver with a 1024 by 600 screen framebuffer that records what reaches the device
// of the viewports and of the framebuffer copies.
class TargetDriver : public tarn::test::RecordingDriver
{
public:
    struct Capture
    {
        core::position2d<std::int32_t> Destination;
        Rect Source;
        std::uint8_t Level;
        E_TEXTURE_CUBE_MAP_FACE Face;
        bool Flag;
    };

    // The 1024 by 600 set here is the limit that the viewport tests clamp against. The call sits
    // in the constructor body, where the vectors below already exist, so a viewport reported
    // during the resize can be recorded.
    TargetDriver() { onResize(core::dimension2d<std::int32_t>(1024, 600)); }

    void setViewportImpl(const Rect& viewport) override { Viewports.push_back(viewport); }
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&, const core::position2d<std::int32_t>& position,
                                const Rect& rectangle, std::uint8_t level, E_TEXTURE_CUBE_MAP_FACE face,
                                bool flag) override
    {
        Captures.push_back(Capture{position, rectangle, level, face, flag});
        // The copy is recorded before the answer is given, so a test can tell a copy the device
        // refused from one that did not get this far.
        return CaptureResult;
    }

    // Clears the stack directly, because popRenderTarget() keeps the framebuffer and so cannot
    // empty it.
    void emptyStack() { RenderTargets.clear(); }

    std::vector<Rect> Viewports;
    std::vector<Capture> Captures;
    bool CaptureResult = true;
};

// An off-screen target that logs its binds, and what the driver's flags were meanwhile.
class LoggingTarget : public IRenderTarget
{
public:
    // The log is held by reference and must outlive the target. The fixture's own log does, and
    // sharing it between targets is what puts their binds and unbinds into one order.
    LoggingTarget(IVideoDriver* driver, std::vector<std::string>& log, std::string name, bool bindResult = true)
        : IRenderTarget(driver, core::dimension2d<std::int32_t>(256, 128)), Log(log), Name(std::move(name)),
          BindResult(bindResult)
    {
    }

    bool bind() override
    {
        Log.push_back(Name + " bind");
        // Sampled here because the pushing flag is set only while the push is running. After
        // pushRenderTarget() has returned it can no longer be seen.
        FlagsAtBind = getDriver()->getDriverFlags();
        return BindResult;
    }
    bool unbind() override
    {
        Log.push_back(Name + " unbind");
        return true;
    }

    std::vector<std::string>& Log;
    std::string Name;
    bool BindResult;
    std::uint32_t FlagsAtBind = 0;
};

class LoggingRenderBuffer : public IRenderBuffer
{
public:
    LoggingRenderBuffer(std::vector<std::string>& log, std::string name)
        : IRenderBuffer(EPF_UNKNOWN, core::dimension2d<std::int32_t>(16, 16)), Log(log), Name(std::move(name))
    {
    }
    void unbind() override { Log.push_back(Name + " unbind"); }

    std::vector<std::string>& Log;
    std::string Name;
};

class RenderTargets : public ::testing::Test
{
protected:
    void SetUp() override { Driver = new TargetDriver(); }
    // Runs after the test body, so the local handles to targets, textures and buffers are already
    // gone. What is still on the stack is left for the driver to release.
    void TearDown() override { Driver->drop(); }

    boost::intrusive_ptr<LoggingTarget> target(const char* name, bool bindResult = true)
    {
        return boost::intrusive_ptr<LoggingTarget>(new LoggingTarget(Driver, Log, name, bindResult));
    }
    IRenderTarget* framebuffer() const { return Driver->getScreenFramebuffer(); }

    TargetDriver* Driver = nullptr;
    std::vector<std::string> Log;
};

TEST_F(RenderTargets, ANewTargetSeesItselfWhole)
{
    const auto t = target("A");
    EXPECT_EQ(t->getSize(), core::dimension2d<std::int32_t>(256, 128));
    EXPECT_EQ(t->getViewport(), Rect(0, 0, 256, 128));
    // The single reference is the handle's own: making a target for a driver does not put it on
    // that driver's stack.
    EXPECT_EQ(t->getReferenceCount(), 1);
    ASSERT_NE(framebuffer(), nullptr);
    EXPECT_EQ(framebuffer()->getViewport(), Rect(0, 0, 1024, 600));
}

// The lower right corner is limited to the target first, then the upper left corner is limited to
// that result. An inverted request thus collapses to an empty rectangle: 900, 500, 100, 100 keeps
// its lower right at 100, 100 and has its upper left pulled back to the same point. A request
// wholly outside ends up empty at 1024, 600.
TEST_F(RenderTargets, TheViewportIsClampedIntoTheTarget)
{
    const struct
    {
        Rect asked;
        Rect stored;
    } cases[] = {
        {{-10, -10, 5000, 5000}, {0, 0, 1024, 600}},
        {{900, 500, 100, 100}, {100, 100, 100, 100}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
        {{0, 0, 1024, 600}, {0, 0, 1024, 600}},
        {{2000, 700, 3000, 800}, {1024, 600, 1024, 600}},
    };
    for (const auto& c : cases)
    {
        framebuffer()->setViewport(c.asked);
        EXPECT_EQ(framebuffer()->getViewport(), c.stored);
        // The framebuffer is the current target: the clamped viewport reaches the device.
        EXPECT_EQ(Driver->Viewports.back(), c.stored);
    }
}

TEST_F(RenderTargets, OnlyTheCurrentTargetsViewportReachesTheDevice)
{
    const auto a = target("A");
    Driver->pushRenderTarget(a);
    // Drops whatever the push itself sent to the device, so that the checks below see only the
    // calls that follow.
    Driver->Viewports.clear();

    framebuffer()->setViewport(Rect(0, 0, 512, 300));
    EXPECT_TRUE(Driver->Viewports.empty());
    EXPECT_EQ(framebuffer()->getViewport(), Rect(0, 0, 512, 300));

    a->setViewport(Rect(8, 8, 1000, 64));
    // The right edge of 1000 is cut to the target's width of 256, while the bottom edge of 64 fits
    // within 128. The framebuffer's size plays no part.
    EXPECT_EQ(Driver->Viewports, (std::vector<Rect>{Rect(8, 8, 256, 64)}));
}

// Whoever keeps a copy of the current viewport may keep it while the stamp stays.
TEST_F(RenderTargets, TheViewportStampChangesWithEveryViewportAndStackChange)
{
    EXPECT_EQ(Driver->getCurrentViewport(), Rect(0, 0, 1024, 600));
    // The stamp belongs to no single target, as the static call shows. It is read after
    // getCurrentViewport(), here and in the loop, so that it goes with the viewport just fetched.
    // Being non-zero, it does not match a stored stamp of 0.
    std::uint64_t last = IRenderTarget::getViewportStamp();
    EXPECT_NE(last, 0u);
    const auto a = target("A");
    // The order matters: the target has to be pushed before its own viewport can count as the
    // current one, and the pop at the end takes that same target off again.
    const std::function<void()> changes[] = {
        [&] { framebuffer()->setViewport(Rect(0, 0, 512, 300)); },
        [&] { Driver->pushRenderTarget(a); },
        [&] { a->setViewport(Rect(8, 8, 100, 64)); },
        [&] { Driver->popRenderTarget(); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i)
    {
        changes[i]();
        EXPECT_EQ(Driver->getCurrentViewport(), Driver->getCurrentRenderTarget()->getViewport()) << i;
        EXPECT_NE(IRenderTarget::getViewportStamp(), last) << i;
        // Moves the reference point forward, so each change is compared with the step just before
        // it and not with the start.
        last = IRenderTarget::getViewportStamp();
    }
    // Unchanged: the same stamp.
    Driver->getCurrentViewport();
    EXPECT_EQ(IRenderTarget::getViewportStamp(), last);
}

TEST_F(RenderTargets, NestedTargetsRestoreEachOtherAndTheFramebufferIsNeverPopped)
{
    const auto a = target("A");
    const auto b = target("B");
    EXPECT_TRUE(Driver->pushRenderTarget(a));
    EXPECT_TRUE(Driver->pushRenderTarget(b));
    EXPECT_EQ(Driver->getCurrentRenderTarget(), b.get());
    EXPECT_EQ(Driver->getRenderTargetCount(), 3u);
    // One reference is the local handle, the other is held by the stack.
    EXPECT_EQ(a->getReferenceCount(), 2);

    EXPECT_EQ(Driver->popRenderTarget(), b);
    EXPECT_EQ(Driver->getCurrentRenderTarget(), a.get());
    // Pushing B does not unbind A. The unbind comes with the pop, and it runs before the target
    // underneath is bound again.
    EXPECT_EQ(Log, (std::vector<std::string>{"A bind", "B bind", "B unbind", "A bind"}));
    // The pointer returned by the pop was a temporary and is gone by now, so only the local handle
    // is left.
    EXPECT_EQ(b->getReferenceCount(), 1);

    EXPECT_EQ(Driver->popRenderTarget(), a);
    EXPECT_EQ(Driver->getCurrentRenderTarget(), framebuffer());
    EXPECT_EQ(Log.back(), "A unbind");

    // The last pop hands the framebuffer out but keeps it on the stack.
    const boost::intrusive_ptr<IRenderTarget> last = Driver->popRenderTarget();
    EXPECT_EQ(last.get(), framebuffer());
    EXPECT_EQ(Driver->getRenderTargetCount(), 1u);
    EXPECT_EQ(Driver->getCurrentRenderTarget(), framebuffer());
}

// A false result does not mean the push was undone. The caller still has a target on the stack and
// has to pop it to get the previous one back.
TEST_F(RenderTargets, PushingReportsTheBindAndMarksThePushMeanwhile)
{
    const auto refused = target("A", false);
    EXPECT_FALSE(Driver->pushRenderTarget(refused));
    // Refused or not, the target is on the stack and is the current one.
    EXPECT_EQ(Driver->getCurrentRenderTarget(), refused.get());
    EXPECT_EQ(refused->FlagsAtBind & EVDFL_PUSHING_RENDER_TARGET, EVDFL_PUSHING_RENDER_TARGET);
    EXPECT_EQ(Driver->getDriverFlags() & EVDFL_PUSHING_RENDER_TARGET, 0u);
}

TEST_F(RenderTargets, PushingNoTargetLeavesTheStackAlone)
{
    EXPECT_FALSE(Driver->pushRenderTarget(boost::intrusive_ptr<IRenderTarget>()));
    EXPECT_EQ(Driver->getRenderTargetCount(), 1u);
    EXPECT_EQ(Driver->getCurrentRenderTarget(), framebuffer());
}

TEST_F(RenderTargets, PoppingAnEmptyStackGivesNothing)
{
    Driver->emptyStack();
    // With no entry left there is no framebuffer to hand out either, so the result is null and the
    // count stays 0.
    EXPECT_EQ(Driver->popRenderTarget(), nullptr);
    EXPECT_EQ(Driver->getRenderTargetCount(), 0u);
}

TEST_F(RenderTargets, RenderBuffersAreAllToldToLetGoInListOrder)
{
    boost::intrusive_ptr<LoggingRenderBuffer> first(new LoggingRenderBuffer(Log, "first"));
    boost::intrusive_ptr<LoggingRenderBuffer> second(new LoggingRenderBuffer(Log, "second"));
    Driver->getRenderBuffers().push_back(first.get());
    Driver->getRenderBuffers().push_back(second.get());

    Driver->clearRenderBuffers();

    EXPECT_EQ(Log, (std::vector<std::string>{"first unbind", "second unbind"}));
    // Telling the buffers to let go does not take them off the list, so both entries are still
    // there.
    EXPECT_EQ(Driver->getRenderBuffers().size(), 2u);
    // Empties the list while both handles are still alive. They go out of scope at the end of the
    // body, before TearDown() drops the driver.
    Driver->getRenderBuffers().clear();
}

// ---- captureFramebuffer ---------------------------------------------------------------------

class Capture : public RenderTargets
{
protected:
    boost::intrusive_ptr<ITexture> texture(E_TEXTURE_TYPE type = ETT_2D, bool mipmaps = false)
    {
        STextureDesc desc;
        desc.Type = type;
        desc.PixelFormat = EPF_R8G8B8A8;
        desc.Width = 64;
        desc.Height = 64;
        desc.HasMipmaps = mipmaps;
        // Made directly: the null driver claims no texture type beyond 2D.
        IVideoDriver* driver = Driver;
        return driver->createTextureImpl("capture", desc);
    }
};

// The part of the copy that would fall left of or above the texture is skipped by moving the
// source corner by the same distance. A destination x of -5 becomes 0 and the source starts at 0 +
// 5, and a y of -7 turns a source top of 10 into 17. The lower right corner stays, so the copied
// area shrinks instead of shifting.
TEST_F(Capture, ADestinationOffTheTextureMovesTheSourceCorner)
{
    const auto t = texture();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(Driver->captureFramebuffer(t, core::position2d<std::int32_t>(-5, 0), Rect(0, 0, 64, 64)));
    ASSERT_EQ(Driver->Captures.size(), 1u);
    EXPECT_EQ(Driver->Captures[0].Destination, core::position2d<std::int32_t>(0, 0));
    EXPECT_EQ(Driver->Captures[0].Source, Rect(5, 0, 64, 64));

    EXPECT_TRUE(Driver->captureFramebuffer(t, core::position2d<std::int32_t>(3, -7), Rect(10, 10, 40, 40)));
    EXPECT_EQ(Driver->Captures[1].Destination, core::position2d<std::int32_t>(3, 0));
    EXPECT_EQ(Driver->Captures[1].Source, Rect(10, 17, 40, 40));
}

// The upper left corner is raised to the viewport's, the lower right is lowered to it, and the
// upper left is then held at or before the lower right. For -50, -50, 0, 0 the corner raised to
// 10, 20 falls back to 0, 0, so the empty result may lie outside the viewport.
TEST_F(Capture, TheSourceIsClampedToTheCurrentViewport)
{
    const auto t = texture();
    framebuffer()->setViewport(Rect(10, 20, 100, 200));
    const struct
    {
        Rect asked;
        Rect passed;
    } cases[] = {
        {{0, 0, 500, 100}, {10, 20, 100, 100}},
        {{50, 50, 60, 60}, {50, 50, 60, 60}},
        // Wholly outside: an empty source is passed on.
        {{300, 300, 400, 400}, {100, 200, 100, 200}},
        {{-50, -50, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Driver->Captures.clear();
        Driver->captureFramebuffer(t, core::position2d<std::int32_t>(0, 0), c.asked, 0, ETCMF_POSITIVE_X, true);
        ASSERT_EQ(Driver->Captures.size(), 1u);
        EXPECT_EQ(Driver->Captures[0].Source, c.passed);
        EXPECT_TRUE(Driver->Captures[0].Flag);
    }
}

// Each refused call has one thing wrong. The level equals the level count, one past the last. A
// flat texture is given a cube face other than the first, and a cube is given face 6, although its
// faces run from 0 to 5. A destination of 64 is one past the last texel of a 64-wide texture. The
// accepted copy at the end shows that the cube and the other arguments are fine by themselves.
TEST_F(Capture, ImpossibleCopiesAreRefusedBeforeTheDevice)
{
    const auto flat = texture();
    const auto cube = texture(ETT_CUBE_MAP);
    ASSERT_NE(cube, nullptr);
    const core::position2d<std::int32_t> origin(0, 0);
    const Rect all(0, 0, 64, 64);

    EXPECT_FALSE(Driver->captureFramebuffer(nullptr, origin, all));
    EXPECT_FALSE(Driver->captureFramebuffer(flat, origin, all, flat->getLevelCount()));
    EXPECT_FALSE(Driver->captureFramebuffer(flat, origin, all, 0, ETCMF_NEGATIVE_X));
    EXPECT_FALSE(Driver->captureFramebuffer(cube, origin, all, 0, static_cast<E_TEXTURE_CUBE_MAP_FACE>(6)));
    EXPECT_FALSE(Driver->captureFramebuffer(flat, core::position2d<std::int32_t>(64, 0), all));
    EXPECT_FALSE(Driver->captureFramebuffer(flat, core::position2d<std::int32_t>(0, 64), all));
    // None of the refusals may reach captureFramebufferImpl(), which would have left a record
    // here.
    EXPECT_TRUE(Driver->Captures.empty());

    EXPECT_TRUE(Driver->captureFramebuffer(cube, origin, all, 0, ETCMF_NEGATIVE_Z));
    EXPECT_EQ(Driver->Captures.size(), 1u);
}

TEST_F(Capture, TheDevicesAnswerIsTheResult)
{
    Driver->CaptureResult = false;
    EXPECT_FALSE(Driver->captureFramebuffer(texture(), core::position2d<std::int32_t>(0, 0), Rect(0, 0, 8, 8)));
    // The device was asked once, so the false came from its answer and not from an earlier check.
    EXPECT_EQ(Driver->Captures.size(), 1u);
}

// Moving the source corner by the destination would give 2147483637 + 2147483648 in x and 0 +
// 2147483648 in y, both too large for 32 bits. If either sum wrapped to a small or negative
// number, the clamp would accept it and a real area would be copied from the wrong place.
TEST_F(Capture, FarNegativeDestinationsDoNotOverflowTheSource)
{
    EXPECT_TRUE(Driver->captureFramebuffer(texture(), core::position2d<std::int32_t>(INT32_MIN, INT32_MIN),
                                           Rect(INT32_MAX - 10, 0, INT32_MAX, 600)));
    ASSERT_EQ(Driver->Captures.size(), 1u);
    EXPECT_EQ(Driver->Captures[0].Destination, core::position2d<std::int32_t>(0, 0));
    // Both corners end at the viewport's lower right: nothing is left to copy.
    EXPECT_EQ(Driver->Captures[0].Source, Rect(1024, 600, 1024, 600));
}

// Without a current target there is no viewport to clamp the source to, so the call is refused
// before it reaches the device.
TEST_F(Capture, WithoutACurrentTargetNothingIsCopied)
{
    const auto t = texture();
    Driver->emptyStack();
    EXPECT_FALSE(Driver->captureFramebuffer(t, core::position2d<std::int32_t>(0, 0), Rect(0, 0, 8, 8)));
    EXPECT_TRUE(Driver->Captures.empty());
}

} // namespace

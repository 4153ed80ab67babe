// EGL of the window on Linux, headless: the surfaceless display, the pbuffer standing in for
// the window (and the window bit of configurations that can draw to one), and presentation
// counting frames for the exit-after-frames request.

#include <gtest/gtest.h>

#include <vector>

#include "platform/bps.h"
#include "platform/egl.h"
#include "platform/testing.h"

namespace {

class EglTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::isHeadless());
        Display = platform::eglGetDisplay(EGL_DEFAULT_DISPLAY);
        ASSERT_NE(Display, EGL_NO_DISPLAY);
        ASSERT_EQ(eglInitialize(Display, nullptr, nullptr), EGL_TRUE);
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                 EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                 EGL_NONE};
        EGLint count = 0;
        ASSERT_EQ(eglChooseConfig(Display, wanted, &Config, 1, &count), EGL_TRUE);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(screen_create_context(&Context, 0), 0);
        ASSERT_EQ(screen_create_window(&Window, Context), 0);
    }
    void TearDown() override
    {
        eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (Surface != EGL_NO_SURFACE)
            eglDestroySurface(Display, Surface);
        if (GLContext != EGL_NO_CONTEXT)
            eglDestroyContext(Display, GLContext);
        screen_destroy_window(Window);
        screen_destroy_context(Context);
        eglTerminate(Display);
        bps_shutdown();
        platform::testing::reset();
    }

    void makeCurrentSurface()
    {
        Surface = platform::eglCreateWindowSurface(Display, Config, Window, nullptr);
        ASSERT_NE(Surface, EGL_NO_SURFACE);
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        GLContext = eglCreateContext(Display, Config, EGL_NO_CONTEXT, attributes);
        ASSERT_NE(GLContext, EGL_NO_CONTEXT);
        ASSERT_EQ(eglMakeCurrent(Display, Surface, Surface, GLContext), EGL_TRUE);
    }

    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLConfig Config = nullptr;
    EGLSurface Surface = EGL_NO_SURFACE;
    EGLContext GLContext = EGL_NO_CONTEXT;
    screen_context_t Context = nullptr;
    screen_window_t Window = nullptr;
};

TEST_F(EglTest, AConfigurationThatDrawsToAPbufferAlsoReportsTheWindowBit)
{
    EGLint real = 0;
    ASSERT_EQ(::eglGetConfigAttrib(Display, Config, EGL_SURFACE_TYPE, &real), EGL_TRUE);
    EXPECT_FALSE(real & EGL_WINDOW_BIT) << "a surfaceless display has no windows";
    EGLint standIn = 0;
    ASSERT_EQ(platform::eglGetConfigAttrib(Display, Config, EGL_SURFACE_TYPE, &standIn), EGL_TRUE);
    EXPECT_EQ(standIn, real | EGL_WINDOW_BIT);

    EGLint red = 0;
    EXPECT_EQ(platform::eglGetConfigAttrib(Display, Config, EGL_RED_SIZE, &red), EGL_TRUE);
    EXPECT_EQ(red, 8);
}

TEST_F(EglTest, TheWindowSurfaceIsAPbufferOfTheWindowSize)
{
    const int size[2] = {320, 200};
    ASSERT_EQ(screen_set_window_property_iv(Window, SCREEN_PROPERTY_SIZE, size), 0);
    const EGLint ignored[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
    Surface = platform::eglCreateWindowSurface(Display, Config, Window, ignored);
    ASSERT_NE(Surface, EGL_NO_SURFACE);
    EGLint width = 0, height = 0;
    eglQuerySurface(Display, Surface, EGL_WIDTH, &width);
    eglQuerySurface(Display, Surface, EGL_HEIGHT, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);

    EXPECT_EQ(platform::eglCreateWindowSurface(Display, Config, nullptr, nullptr), EGL_NO_SURFACE);
}

TEST_F(EglTest, TheExitRequestArrivesAfterTheRequestedFramesCountedFromTheFirstPoll)
{
    makeCurrentSurface();
    platform::testing::reset();
    ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
    ASSERT_EQ(nav_request_events(0), BPS_SUCCESS);
    platform::testing::exitAfterFrames(3);
    std::vector<std::uint64_t> hooked;
    platform::testing::onFramePresented([&](std::uint64_t frame) { hooked.push_back(frame); });

    auto pollExit = [] {
        bool exit = false;
        bps_event_t* event = nullptr;
        while (bps_get_event(&event, 0) == BPS_SUCCESS && event)
            exit = exit || (bps_event_get_domain(event) == BPS_DOMAIN_NAVIGATOR &&
                            bps_event_get_code(event) == NAV_EVENT_EXIT);
        return exit;
    };

    // Presented before the game polls: not a frame of its loop (the clears before the intro).
    ASSERT_EQ(platform::eglSwapBuffers(Display, Surface), EGL_TRUE);
    EXPECT_EQ(platform::testing::frames(), 0u);

    for (int frame = 1; frame <= 3; ++frame)
    {
        EXPECT_FALSE(pollExit()) << "before frame " << frame;
        ASSERT_EQ(platform::eglSwapBuffers(Display, Surface), EGL_TRUE);
    }
    EXPECT_TRUE(pollExit());
    ASSERT_EQ(platform::eglSwapBuffers(Display, Surface), EGL_TRUE);
    EXPECT_FALSE(pollExit()) << "the request comes once";
    EXPECT_EQ(hooked, (std::vector<std::uint64_t>{1, 2, 3, 4}));

    // A failed presentation is no frame.
    EXPECT_EQ(platform::eglSwapBuffers(Display, EGL_NO_SURFACE), EGL_FALSE);
    EXPECT_EQ(platform::testing::frames(), 4u);
    // Headless runs go as fast as they can: only a window is held to 60 Hz.
    EXPECT_EQ(platform::testing::pacedPresentations(), 0u);
}

// The touches of a TARN_TAPS list, frame by frame: a tap's press and its release a frame later;
// a drag's finger moved along its line to each point at its frame and lifted a frame after the
// last; a touch that starts while another finger is down takes the next touch id, and a
// finger lifted in a frame frees its id for a press in the same frame.
TEST_F(EglTest, ScriptedTouchesArriveFrameByFrameOnTheirOwnFingers)
{
    makeCurrentSurface();
    platform::testing::reset();
    ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
    ASSERT_EQ(screen_request_events(Context), BPS_SUCCESS);
    std::vector<platform::Tap> taps;
    ASSERT_TRUE(platform::parseTaps("2:10,20;4:100,100-8:140,60;6:500,500-7:500,500;9:1,1", taps));
    platform::testing::playTaps(taps);

    struct Touch
    {
        std::uint64_t frame;
        int type, id, x, y;
        bool operator==(const Touch&) const = default;
    };
    std::vector<Touch> seen;
    const auto poll = [&](std::uint64_t frame)
    {
        bps_event_t* event = nullptr;
        while (bps_get_event(&event, 0) == BPS_SUCCESS && event)
        {
            screen_event_t screen = screen_event_get_event(event);
            Touch touch{frame, 0, -1, 0, 0};
            int position[2] = {0, 0};
            ASSERT_EQ(screen_get_event_property_iv(screen, SCREEN_PROPERTY_TYPE, &touch.type), 0);
            ASSERT_EQ(screen_get_event_property_iv(screen, SCREEN_PROPERTY_TOUCH_ID, &touch.id), 0);
            ASSERT_EQ(screen_get_event_property_iv(screen, SCREEN_PROPERTY_POSITION, position), 0);
            touch.x = position[0];
            touch.y = position[1];
            seen.push_back(touch);
        }
    };
    for (std::uint64_t frame = 0; frame <= 11; ++frame)
    {
        poll(frame);
        ASSERT_EQ(platform::eglSwapBuffers(Display, Surface), EGL_TRUE);
    }
    // Events posted after frame F arrive at the poll before frame F + 1.
    constexpr int press = SCREEN_EVENT_TOUCH, move = SCREEN_EVENT_MOVE, lift = SCREEN_EVENT_RELEASE;
    const std::vector<Touch> expected = {
        {2, press, 0, 10, 20},
        {3, lift, 0, 10, 20},
        {4, press, 0, 100, 100},
        {5, move, 0, 110, 90},
        {6, move, 0, 120, 80},
        {6, press, 1, 500, 500},
        {7, move, 0, 130, 70},
        {8, move, 0, 140, 60},
        {8, lift, 1, 500, 500},
        {9, lift, 0, 140, 60},
        {9, press, 0, 1, 1},
        {10, lift, 0, 1, 1},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i] == expected[i]) << "event " << i << ": frame " << seen[i].frame << " type " << seen[i].type
                                            << " id " << seen[i].id << " at " << seen[i].x << "," << seen[i].y;
}

} // namespace

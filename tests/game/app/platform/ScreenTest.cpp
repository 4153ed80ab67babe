// The game's window, headless: the configuration it picks, the window and surface it makes,
// the clears before the intro, and its release.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <string>
#include <vector>

#include "game/app/platform/Screen.h"
#include "platform/egl.h"
#include "platform/screen.h"
#include "platform/testing.h"

namespace {

class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::testing::reset();
        ASSERT_TRUE(Screen::instance().init());
    }
    void TearDown() override { Screen::instance().destroy(); }

    static EGLint attribute(EGLConfig config, EGLint name)
    {
        EGLint value = -1;
        eglGetConfigAttrib(Screen::instance().getDisplay(), config, name, &value);
        return value;
    }
};

TEST_F(ScreenTest, PicksAnRgba8888SingleSampleOpenGLES2Configuration)
{
    Screen& screen = Screen::instance();
    ASSERT_NE(screen.getConfig(), nullptr);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_RED_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_GREEN_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_BLUE_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_ALPHA_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_SAMPLES), 0);
    EXPECT_TRUE(attribute(screen.getConfig(), EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES2_BIT);

    // The context is current and speaks OpenGL ES (Mesa gives 3.2 for a request of 2).
    EXPECT_EQ(eglGetCurrentContext(), screen.getContext());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).rfind("OpenGL ES ", 0), 0u) << version;
    EGLint client = 0;
    eglQueryContext(screen.getDisplay(), screen.getContext(), EGL_CONTEXT_CLIENT_VERSION, &client);
    EXPECT_GE(client, 2);
}

TEST_F(ScreenTest, TheConfigurationIsTheFirstExactMatchInEglOrder)
{
    Screen& screen = Screen::instance();
    EGLint count = 0;
    eglGetConfigs(screen.getDisplay(), nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglGetConfigs(screen.getDisplay(), configs.data(), count, &count);
    EGLConfig first = nullptr;
    for (EGLConfig config : configs)
    {
        EGLint surface = 0;
        platform::eglGetConfigAttrib(screen.getDisplay(), config, EGL_SURFACE_TYPE, &surface);
        if ((surface & EGL_WINDOW_BIT) && (attribute(config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES2_BIT) &&
            attribute(config, EGL_RED_SIZE) == 8 && attribute(config, EGL_GREEN_SIZE) == 8 &&
            attribute(config, EGL_BLUE_SIZE) == 8 && attribute(config, EGL_ALPHA_SIZE) == 8 &&
            attribute(config, EGL_SAMPLES) == 0)
        {
            first = config;
            break;
        }
    }
    EXPECT_EQ(screen.getConfig(), first);

    // Wanted values that no configuration has exactly give none.
    const EGLint multisampled[5] = {8, 8, 8, 8, 3};
    EXPECT_EQ(screen.chooseConfig(screen.getDisplay(), multisampled), nullptr);
    const EGLint tenBits[5] = {10, 10, 10, 8, 0};
    EXPECT_EQ(screen.chooseConfig(screen.getDisplay(), tenBits), nullptr);
}

TEST_F(ScreenTest, TheWindowIsA1024By600Rgba8888WindowInTheGameGroup)
{
    Screen& screen = Screen::instance();
    screen_window_t window = screen.getWindow();
    ASSERT_NE(window, nullptr);
    int value = 0;
    screen_get_window_property_iv(window, SCREEN_PROPERTY_FORMAT, &value);
    EXPECT_EQ(value, SCREEN_FORMAT_RGBA8888);
    screen_get_window_property_iv(window, SCREEN_PROPERTY_USAGE, &value);
    EXPECT_EQ(value, 0x228);
    screen_get_window_property_iv(window, SCREEN_PROPERTY_ROTATION, &value);
    EXPECT_EQ(value, 0);
    int size[2] = {0, 0};
    screen_get_window_property_iv(window, SCREEN_PROPERTY_SIZE, size);
    EXPECT_EQ(size[0], 1024);
    EXPECT_EQ(size[1], 600);
    const int expected[][2] = {{1, 1}, {45, 1}, {54, 0}};
    for (const auto& property : expected)
    {
        screen_get_window_property_iv(window, property[0], &value);
        EXPECT_EQ(value, property[1]) << property[0];
    }

    EGLint width = 0, height = 0;
    eglQuerySurface(screen.getDisplay(), screen.getSurface(), EGL_WIDTH, &width);
    eglQuerySurface(screen.getDisplay(), screen.getSurface(), EGL_HEIGHT, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), screen.getSurface());
}

TEST_F(ScreenTest, FormatsFollowTheBufferAndAlphaSizes)
{
    Screen& screen = Screen::instance();
    EXPECT_EQ(screen.chooseFormat(screen.getDisplay(), screen.getConfig()), SCREEN_FORMAT_RGBA8888);
    // Whatever else this EGL offers: 16-bit configurations without alpha are RGB565.
    EGLint count = 0;
    eglGetConfigs(screen.getDisplay(), nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglGetConfigs(screen.getDisplay(), configs.data(), count, &count);
    int checked = 0;
    for (EGLConfig config : configs)
    {
        if (attribute(config, EGL_BUFFER_SIZE) == 16 && attribute(config, EGL_ALPHA_SIZE) == 0)
        {
            EXPECT_EQ(screen.chooseFormat(screen.getDisplay(), config), SCREEN_FORMAT_RGB565);
            ++checked;
        }
        if (attribute(config, EGL_BUFFER_SIZE) == 30)
        {
            EXPECT_EQ(screen.chooseFormat(screen.getDisplay(), config), SCREEN_FORMAT_BYTE);
        }
    }
    if (checked == 0)
        GTEST_LOG_(INFO) << "no 16-bit configuration here";
}

TEST_F(ScreenTest, CleaningForTheVideoLeavesAnAlmostTransparentWindow)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Screen::instance().cleanScreenForVideo();
    EXPECT_EQ(g_eglSwapStatus, EGL_TRUE);
    for (const std::array<int, 2>& at : {std::array<int, 2>{0, 0}, std::array<int, 2>{512, 300}, std::array<int, 2>{1023, 599}})
    {
        unsigned char pixel[4] = {9, 9, 9, 9};
        glReadPixels(at[0], at[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // 0.0025 of 255 rounds to 1 in every channel.
        EXPECT_EQ(pixel[0], 1);
        EXPECT_EQ(pixel[1], 1);
        EXPECT_EQ(pixel[2], 1);
        EXPECT_EQ(pixel[3], 1);
    }
}

TEST(ScreenLifetimeTest, DestroyReleasesEverythingAndTheScreenComesUpAgain)
{
    Screen& screen = Screen::instance();
    ASSERT_TRUE(screen.init());
    screen.destroy();
    EXPECT_EQ(screen.getDisplay(), EGL_NO_DISPLAY);
    EXPECT_EQ(screen.getSurface(), EGL_NO_SURFACE);
    EXPECT_EQ(screen.getWindow(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    ASSERT_TRUE(screen.init());
    screen.destroy();
}

TEST(ScreenLifetimeTest, NoMatchingConfigurationFailsTheStartWithALogLine)
{
    Screen& screen = Screen::instance();
    const EGLint saved = Screen::egl_conf_attr[4];
    Screen::egl_conf_attr[4] = 3;
    ::testing::internal::CaptureStdout();
    const bool started = screen.init();
    const std::string text = ::testing::internal::GetCapturedStdout();
    Screen::egl_conf_attr[4] = saved;
    EXPECT_FALSE(started);
    EXPECT_NE(text.find("no EGL configuration"), std::string::npos) << text;
    screen.destroy();
    EXPECT_EQ(screen.getDisplay(), EGL_NO_DISPLAY);
}

} // namespace

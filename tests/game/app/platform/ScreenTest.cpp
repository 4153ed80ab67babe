// The game's window, headless: the configuration it picks (with the depth and stencil buffers
// the 3D view draws with), the window and surface it makes, the clears before the intro, and
// its release.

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

// Brings the game's window up and examines it from outside, through EGL, OpenGL ES and window
// property queries and by reading pixels back. The fixture calls init before each test, which
// leaves the window's context current, so the tests can draw and read without setting one up. The
// ScreenLifetimeTest cases at the end use no fixture, because init and destroy are themselves what
// they check, a failing start included. Screen is a single instance and its wanted attributes are
// static, so whatever a test changes there it must put back.
class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::testing::reset();
        ASSERT_TRUE(Screen::instance().init());
    }
    void TearDown() override { Screen::instance().destroy(); }

    // The value starts at -1, which is no valid size, so a query that fails without writing cannot
    // pass for an expected size.
    static EGLint attribute(EGLConfig config, EGLint name)
    {
        EGLint value = -1;
        eglGetConfigAttrib(Screen::instance().getDisplay(), config, name, &value);
        return value;
    }
};

TEST_F(ScreenTest, PicksAnRgba8888SingleSampleOpenGLES2ConfigurationWithDepthAndStencil)
{
    Screen& screen = Screen::instance();
    ASSERT_NE(screen.getConfig(), nullptr);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_RED_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_GREEN_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_BLUE_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_ALPHA_SIZE), 8);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_SAMPLES), 0);
    // The renderable type is a mask that may name several APIs, so only the one bit is tested.
    EXPECT_TRUE(attribute(screen.getConfig(), EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES2_BIT);
    // Mesa offers both: a 24-bit depth buffer and an 8-bit stencil buffer.
    EXPECT_EQ(attribute(screen.getConfig(), EGL_DEPTH_SIZE), 24);
    EXPECT_EQ(attribute(screen.getConfig(), EGL_STENCIL_SIZE), 8);

    // The context is current and speaks OpenGL ES (Mesa gives 3.2 for a request of 2).
    EXPECT_EQ(eglGetCurrentContext(), screen.getContext());
    // glGetString gives null when no context is current, so this also shows that init left one.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // rfind with position 0 can match at the very start only, which makes this a test for the
    // prefix.
    EXPECT_EQ(std::string(version).rfind("OpenGL ES ", 0), 0u) << version;
    EGLint client = 0;
    eglQueryContext(screen.getDisplay(), screen.getContext(), EGL_CONTEXT_CLIENT_VERSION, &client);
    EXPECT_GE(client, 2);
    // The surface drawn to has them.
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_EQ(depthBits, 24);
    EXPECT_EQ(stencilBits, 8);
}

// Mesa lists its first RGBA8888 configurations without depth or stencil: the choice must come
// from the attributes, never from the order.
TEST_F(ScreenTest, TheConfigurationIsChosenByItsDepthAndStencilNotByItsPlaceInTheList)
{
    Screen& screen = Screen::instance();
    EGLint count = 0;
    // Without an array the call only reports how many configurations there are; the second call
    // fills the vector sized from that.
    eglGetConfigs(screen.getDisplay(), nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglGetConfigs(screen.getDisplay(), configs.data(), count, &count);
    int candidates = 0;
    for (EGLConfig config : configs)
    {
        EGLint surface = 0;
        platform::eglGetConfigAttrib(screen.getDisplay(), config, EGL_SURFACE_TYPE, &surface);
        // Leaves the configurations that meet the same demands as the chosen one: drawable to a
        // window, OpenGL ES 2, 8 bits in each channel and no multisampling. Depth and stencil are
        // left out, since they are what is compared.
        if (!(surface & EGL_WINDOW_BIT) || !(attribute(config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES2_BIT) ||
            attribute(config, EGL_RED_SIZE) != 8 || attribute(config, EGL_GREEN_SIZE) != 8 ||
            attribute(config, EGL_BLUE_SIZE) != 8 || attribute(config, EGL_ALPHA_SIZE) != 8 ||
            attribute(config, EGL_SAMPLES) != 0)
            continue;
        ++candidates;
        // None serves better than the one chosen.
        EXPECT_GE(Screen::depthStencilRank(attribute(config, EGL_DEPTH_SIZE), attribute(config, EGL_STENCIL_SIZE)),
                  Screen::depthStencilRank(attribute(screen.getConfig(), EGL_DEPTH_SIZE),
                                           attribute(screen.getConfig(), EGL_STENCIL_SIZE)));
    }
    // With one candidate the comparison above would only set the chosen configuration against
    // itself.
    EXPECT_GT(candidates, 1);

    // From best to worst: both buffers first (24 depth bits, then 16, then deeper), then the
    // best of what lacks one.
    const std::vector<std::array<EGLint, 2>> order = {{24, 8}, {24, 16}, {16, 8}, {32, 8}, {24, 0},
                                                      {16, 0}, {8, 8},   {0, 8},  {0, 0}};
    // A lower rank is better. Each pair must be strictly in order, so the whole list is. A 24-bit
    // depth buffer without stencil comes before 8/8, because 8 depth bits do not count as a usable
    // depth buffer.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(Screen::depthStencilRank(order[i - 1][0], order[i - 1][1]),
                  Screen::depthStencilRank(order[i][0], order[i][1]))
            << order[i - 1][0] << "/" << order[i - 1][1] << " before " << order[i][0] << "/" << order[i][1];
    // 16 depth bits with 8 stencil bits are enough; missing stencil or a depth of only 8 bits is
    // not.
    EXPECT_TRUE(Screen::hasDepthAndStencil(16, 8));
    EXPECT_FALSE(Screen::hasDepthAndStencil(24, 0));
    EXPECT_FALSE(Screen::hasDepthAndStencil(8, 8));

    // Wanted values that no configuration has exactly give none.
    const EGLint multisampled[5] = {8, 8, 8, 8, 3};
    // The last of the five values is the sample count. EGL's own choice treats sizes as minimums,
    // so a 4-sample configuration would satisfy a request for 3; an exact match does not accept
    // it.
    EXPECT_EQ(screen.chooseConfig(screen.getDisplay(), multisampled), nullptr);
    const EGLint tenBits[5] = {10, 10, 10, 8, 0};
    EXPECT_EQ(screen.chooseConfig(screen.getDisplay(), tenBits), nullptr);
}

// Compiles one shader, which the caller has to delete. A compile error is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value.
GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

// The window the game starts with, not a test context: a near box drawn first and a far wall
// drawn over the whole screen after it, with the depth test as the 3D view uses it. The box
// stays in front.
TEST_F(ScreenTest, ANearBoxDrawnBeforeAFarWallStaysInFront)
{
    const GLuint program = glCreateProgram();
    // Positions go through unchanged with w = 1, so the corners given below are already in clip
    // space, where x, y and z run from -1 to 1.
    const GLuint vertex = compile(GL_VERTEX_SHADER, "attribute vec3 position;\n"
                                                    "void main() { gl_Position = vec4(position, 1.0); }\n");
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, "precision mediump float;\n"
                                                        "uniform vec4 colour;\n"
                                                        "void main() { gl_FragColor = colour; }\n");
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // A binding takes effect at the next link, so it must come before glLinkProgram. The vertex
    // calls below rely on index 0.
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    glUseProgram(program);
    const GLint colour = glGetUniformLocation(program, "colour");

    glViewport(0, 0, 1024, 600);
    glClearColor(0, 0, 0, 1);
    // 1.0 is the farthest depth, so whatever is drawn first passes the test.
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnableVertexAttribArray(0);
    // Draws a square centred on the screen; `half` is half its side in clip space. The corner
    // array is read from program memory during glDrawArrays, so it has to live until that call,
    // which it does as both are in the same lambda.
    auto quad = [&](float half, float depth, float red, float green, float blue)
    {
        const float corners[] = {-half, -half, depth, half, -half, depth, -half, half, depth, half, half, depth};
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, corners);
        glUniform4f(colour, red, green, blue, 1.0f);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    // Clip depth z becomes (z + 1) / 2 in the buffer: the box at -0.5 stores 0.25 and the wall at
    // 0.5 arrives with 0.75. The wall fails the test where the box is; without a depth buffer it
    // would cover the box.
    quad(0.25f, -0.5f, 1, 0, 0); // the box, near
    quad(1.0f, 0.5f, 0, 0, 1);   // the wall, far, drawn last
    glFinish();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto pixel = [](int x, int y)
    {
        std::array<unsigned char, 4> value{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, value.data());
        return value;
    };
    // The box spans a quarter of the window each way, x 384 to 640 and y 225 to 375. The centre
    // lies in it and (20, 20) lies outside.
    EXPECT_EQ(pixel(512, 300), (std::array<unsigned char, 4>{255, 0, 0, 255})) << "the box";
    EXPECT_EQ(pixel(20, 20), (std::array<unsigned char, 4>{0, 0, 255, 255})) << "the wall";

    glDisable(GL_DEPTH_TEST);
    glDisableVertexAttribArray(0);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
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
    // Each pair is a property number and the value the window must have for it.
    for (const auto& property : expected)
    {
        screen_get_window_property_iv(window, property[0], &value);
        EXPECT_EQ(value, property[1]) << property[0];
    }

    // The EGL surface must agree with the window's size and be the one that drawing goes to.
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
        // The buffer size is the sum of the colour bits, so 16 with no alpha leaves all of them to
        // red, green and blue.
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
    // Which configurations exist depends on the EGL in use, so finding no 16-bit one is logged and
    // does not fail the test.
    if (checked == 0)
        GTEST_LOG_(INFO) << "no 16-bit configuration here";
}

TEST_F(ScreenTest, CleaningForTheVideoLeavesAnAlmostTransparentWindow)
{
    // Opaque red goes in first, so a clean that did nothing would read back as 255 in the red
    // channel instead of 1.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Screen::instance().cleanScreenForVideo();
    EXPECT_EQ(g_eglSwapStatus, EGL_TRUE);
    // Two opposite corners and the middle, so a clear limited to a part of the window would show.
    for (const std::array<int, 2>& at : {std::array<int, 2>{0, 0}, std::array<int, 2>{512, 300}, std::array<int, 2>{1023, 599}})
    {
        // Starts at 9, so a read that writes nothing is not mistaken for the expected 1.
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
    ::testing::internal::CaptureStderr();
    const bool started = screen.init();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    // Mesa has a configuration with both buffers: no warning.
    EXPECT_EQ(errors.find("warning"), std::string::npos) << errors;
    screen.destroy();
    EXPECT_EQ(screen.getDisplay(), EGL_NO_DISPLAY);
    EXPECT_EQ(screen.getSurface(), EGL_NO_SURFACE);
    EXPECT_EQ(screen.getWindow(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // The same instance must start again from what destroy left behind, so no stale handle may
    // remain in it.
    ASSERT_TRUE(screen.init());
    screen.destroy();
}

TEST(ScreenLifetimeTest, NoMatchingConfigurationFailsTheStartWithALogLine)
{
    Screen& screen = Screen::instance();
    const EGLint saved = Screen::egl_conf_attr[4];
    // Asks for 3 samples, which no configuration offers, to make init fail at its choice.
    Screen::egl_conf_attr[4] = 3;
    ::testing::internal::CaptureStdout();
    const bool started = screen.init();
    const std::string text = ::testing::internal::GetCapturedStdout();
    // Put back before anything is checked, as every later start of the screen reads the same
    // array.
    Screen::egl_conf_attr[4] = saved;
    EXPECT_FALSE(started);
    EXPECT_NE(text.find("no EGL configuration"), std::string::npos) << text;
    // destroy must also work after a start that got only part of the way, and give back the
    // display.
    screen.destroy();
    EXPECT_EQ(screen.getDisplay(), EGL_NO_DISPLAY);
}

} // namespace

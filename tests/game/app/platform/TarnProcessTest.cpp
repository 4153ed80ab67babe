// The program itself, as a process: headless it runs the requested number of frames and ends
// with status 0; under Xvfb it opens a real 1024x600 X11 window, runs frames, pauses while the
// window is unmapped, and ends with status 0 when the window is asked to close.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/app/SampleFolder.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts `argv[0]` in `folder` with the variables set (an empty value unsets one), its output
// into `outputPath`. Returns the process id, or -1.
pid_t launch(const std::vector<std::string>& arguments, const std::string& folder,
             const std::vector<std::pair<std::string, std::string>>& variables, const std::string& outputPath)
{
    pid_t child = fork();
    if (child != 0)
        return child;
    for (const auto& [name, value] : variables)
    {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        _exit(126);
    if (!outputPath.empty())
    {
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0)
            _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        close(out);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The child's exit status, or -1 when it has not ended within the time (it is then killed).
int waitFor(pid_t child, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;)
    {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (Clock::now() > end)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the program's output holds `text` (after `from`), or the limit passes; the
// position of the text, or npos. Waiting on what the program says keeps the test independent
// of how fast a loaded machine runs it.
std::size_t waitForText(const std::string& path, const std::string& text, std::chrono::milliseconds limit,
                        std::size_t from = 0)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        const std::size_t at = readFile(path).find(text, from);
        if (at != std::string::npos || std::chrono::steady_clock::now() >= end)
            return at;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// "tarn: N frames run ..." → N, or -1.
long framesRun(const std::string& output)
{
    std::smatch match;
    static const std::regex line("tarn: ([0-9]+) frames run");
    return std::regex_search(output, match, line) ? std::stol(match[1]) : -1;
}

TEST(TarnProcessTest, HeadlessRunsTheRequestedFramesAndEndsWithStatus0)
{
    tarn::test::TempFolder folder{"tarn_run"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(tarn::test::writeSampleFolder(folder.path()));
    const std::string output = folder / "output.txt";
    pid_t child = launch({TARN_PROGRAM}, folder.path(),
                         {{"DISPLAY", ""}, {"TARN_EXIT_AFTER_FRAMES", "3"}, {"TARN_PPS_ROOT", folder / "pps"}}, output);
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitFor(child, 60s), 0) << readFile(output);
    const std::string text = readFile(output);
    EXPECT_NE(text.find("tarn: 3 frames run headless (1024x600 pbuffer); ended on the exit request"), std::string::npos)
        << text;
}

TEST(TarnProcessTest, WithoutApplicationDataItSaysSoAndEndsWithStatus1)
{
    tarn::test::TempFolder folder{"tarn_nodata"};
    ASSERT_TRUE(folder.valid());
    const std::string output = folder / "output.txt";
    pid_t child = launch({TARN_PROGRAM}, folder.path(),
                         {{"DISPLAY", ""}, {"TARN_EXIT_AFTER_FRAMES", "3"}, {"TARN_PPS_ROOT", folder / "pps"}}, output);
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitFor(child, 60s), 1) << readFile(output);
    EXPECT_NE(readFile(output).find("tarn: no application data here (app/native/data/Constants.bin is missing)"),
              std::string::npos)
        << readFile(output);
}

class Xvfb
{
public:
    // Starts a server on a free display; false when there is no Xvfb or it does not come up.
    bool start()
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return false;
        const std::string fd = std::to_string(pipeFds[1]);
        Server = launch({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, "", {}, "");
        close(pipeFds[1]);
        if (Server <= 0)
        {
            close(pipeFds[0]);
            return false;
        }
        std::string number;
        pollfd wait{pipeFds[0], POLLIN, 0};
        const auto end = Clock::now() + 15s;
        while (Clock::now() < end && number.find('\n') == std::string::npos)
        {
            if (poll(&wait, 1, 100) > 0)
            {
                char buffer[32];
                ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
                if (count <= 0)
                    break;
                number.append(buffer, static_cast<std::size_t>(count));
            }
        }
        close(pipeFds[0]);
        if (number.find('\n') == std::string::npos)
            return false;
        Name = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    ~Xvfb()
    {
        if (Server > 0)
        {
            kill(Server, SIGTERM);
            waitFor(Server, 10s);
        }
    }

    std::string Name;

private:
    pid_t Server = -1;
};

// The top-level window named "tarn", or 0.
Window findTarnWindow(Display* display)
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name)
        {
            if (std::strcmp(name, "tarn") == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

TEST(TarnProcessTest, RunsInAnX11WindowUnderXvfbAndEndsOnTheWindowCloseRequest)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0 && std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no Xvfb";
    Xvfb server;
    if (!server.start())
        GTEST_SKIP() << "Xvfb does not start here";
    Display* display = XOpenDisplay(server.Name.c_str());
    ASSERT_NE(display, nullptr) << server.Name;

    tarn::test::TempFolder folder{"tarn_x11"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(tarn::test::writeSampleFolder(folder.path()));
    const std::string output = folder / "output.txt";
    const auto launched = Clock::now();
    pid_t child = launch({TARN_PROGRAM}, folder.path(),
                         {{"DISPLAY", server.Name}, {"TARN_EXIT_AFTER_FRAMES", ""}, {"TARN_PPS_ROOT", folder / "pps"}},
                         output);
    ASSERT_GT(child, 0);

    Window window = 0;
    XWindowAttributes attributes{};
    const auto end = Clock::now() + 30s;
    int earlyStatus = 0;
    while (Clock::now() < end)
    {
        if (waitpid(child, &earlyStatus, WNOHANG) == child)
        {
            XCloseDisplay(display);
            FAIL() << "tarn ended before its window appeared (status " << earlyStatus << ")\n" << readFile(output);
        }
        window = findTarnWindow(display);
        if (window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            break;
        window = 0;
        std::this_thread::sleep_for(20ms);
    }
    if (!window)
    {
        kill(child, SIGKILL);
        waitFor(child, 10s);
        XCloseDisplay(display);
        FAIL() << "no tarn window appeared\n" << readFile(output);
    }
    EXPECT_EQ(attributes.width, 1024);
    EXPECT_EQ(attributes.height, 600);

    // Let it run some frames; unmapping the window pauses the game and mapping it resumes;
    // then ask the window to close as a window manager would.
    // The game's frames run once the top-level automat has been entered (after the intro).
    EXPECT_NE(waitForText(output, "iFPS: enter state", 30s), std::string::npos) << readFile(output);
    XUnmapWindow(display, window);
    XFlush(display);
    const std::size_t pausedAt = waitForText(output, "appPause()", 30s);
    XMapWindow(display, window);
    XFlush(display);
    waitForText(output, "appResume()", 30s, pausedAt == std::string::npos ? 0 : pausedAt);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &request);
    XFlush(display);

    const int status = waitFor(child, 30s);
    const double seconds = std::chrono::duration<double>(Clock::now() - launched).count();
    const std::string text = readFile(output);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("frames run in a 1024x600 X11 window; ended on the exit request"), std::string::npos) << text;
    EXPECT_GT(framesRun(text), 0) << text;
    // Xvfb's swap returns at once: the window holds the game to the tablet's 60 frames a
    // second, or every frame's 10 ms minimum would run game time many times faster than real.
    EXPECT_LE(framesRun(text), static_cast<long>(seconds * 60.0 * 1.1) + 5) << seconds << " s\n" << text;
    const std::size_t paused = text.find("appPause()");
    EXPECT_NE(paused, std::string::npos) << text;
    EXPECT_NE(text.find("appResume()", paused == std::string::npos ? 0 : paused), std::string::npos) << text;
    EXPECT_EQ(findTarnWindow(display), 0u) << "the window is gone";
    XCloseDisplay(display);
}

} // namespace

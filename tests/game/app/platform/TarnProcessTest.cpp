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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

TEST(TarnProcessTest, HelpPrintsTheUsageAndOtherArgumentsAreRefused)
{
    const struct
    {
        std::vector<std::string> arguments;
        int status;
        const char* said;
    } cases[] = {
        {{"--help"}, 0, "usage: tarn [-h|--help]"},
        {{"-h"}, 0, "usage: tarn [-h|--help]"},
        {{"--bogus"}, 2, "tarn: unknown argument \"--bogus\""},
        {{"-h", "level1"}, 2, "tarn: unknown argument \"level1\""},
        {{"--help", "-h"}, 2, "tarn: -h or --help once"},
    };
    tarn::test::TempFolder folder{"tarn_arguments"};
    ASSERT_TRUE(folder.valid());
    const std::string output = folder / "output.txt";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments[0]);
        std::vector<std::string> arguments{TARN_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // In an empty folder: neither asks the game to run, so neither looks for its data.
        pid_t child = launch(arguments, folder.path(), {{"DISPLAY", ""}, {"TARN_PPS_ROOT", folder / "pps"}}, output);
        ASSERT_GT(child, 0);
        EXPECT_EQ(waitFor(child, 60s), c.status) << readFile(output);
        const std::string text = readFile(output);
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        if (c.status == 0)
        {
            // Every variable the program and its platform read.
            for (const char* variable : {"TARN_EXIT_AFTER_FRAMES", "TARN_TAPS", "TARN_SCREENSHOT=", "TARN_SCREENSHOT_FRAME",
                                         "TARN_LOG", "TARN_SOUND_OUTPUT", "TARN_SOUND_WAV", "TARN_ALSA_DEVICE",
                                         "TARN_PPS_ROOT", "DISPLAY"})
                EXPECT_NE(text.find(variable), std::string::npos) << variable;
        }
    }
}

// The game's log (its traces, the line of every file it opens, the engine's archive look-ups and
// its information lines) is always on, with no level or switch.
TEST(TarnProcessTest, TheGamesLogIsAlwaysOn)
{
    tarn::test::TempFolder folder{"tarn_quiet"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(tarn::test::writeSampleFolder(folder.path()));
    const std::string output = folder / "output.txt";
    const struct
    {
        const char* level;
        int status;
    } cases[] = {{"", 0}, {"warning", 0}, {"debug", 0}, {"loud", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("TARN_LOG=") + c.level);
        pid_t child = launch({TARN_PROGRAM}, folder.path(),
                             {{"DISPLAY", ""}, {"TARN_LOG", c.level}, {"TARN_EXIT_AFTER_FRAMES", "3"},
                              {"TARN_PPS_ROOT", folder / "pps"}},
                             output);
        ASSERT_GT(child, 0);
        EXPECT_EQ(waitFor(child, 60s), c.status) << readFile(output);
        const std::string text = readFile(output);
        if (c.status != 0)
        {
            EXPECT_NE(text.find("tarn: TARN_LOG=\"loud\" is not a log level"), std::string::npos) << text;
            continue;
        }
        EXPECT_NE(text.find("iFPS: enter state"), std::string::npos) << text;
        EXPECT_NE(text.find("tarn: 3 frames run headless"), std::string::npos) << text;
        for (const char* line : {"SEFE TEST RUTA KORIN : app/native/data/", "GET RESOURCE PATH : app/native/data/Res.array \n",
                                 "Test logic --------------------------", "stateautomat resid = ", "simpleFilename:",
                                 "CZipReader::openFile", "Korin Engine version", "Available OpenGL extensions"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// The sample is the data a newcomer runs first: a default run into its level prints the game's
// log, the engine's start-up report, information lines and look-up traces, the states, the sound
// driver's steps, the exit line, the platform's own lines and the online client's trace that the sample has no online configuration, and no warning, so that any warning
// there means damage. The one exception is the texture manager's pair of lines for each of the
// menus' CPU bitmaps, which are alpha first (A8R8G8B8) and become textures in the driver's byte
// order.
TEST(TarnProcessTest, ADefaultRunIntoTheSampleLevelPrintsNoWarning)
{
    tarn::test::TempFolder folder{"tarn_clean"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(tarn::test::writeSampleFolder(folder.path()));
    const std::string output = folder / "output.txt";
    pid_t child = launch({TARN_PROGRAM}, folder.path(),
                         {{"DISPLAY", ""}, {"TARN_LOG", ""}, {"TARN_EXIT_AFTER_FRAMES", "400"}, {"TARN_FRAME_MS", "16"},
                          {"TARN_TAPS", "150:224,228;200:224,228;330:832,532"}, {"TARN_PPS_ROOT", folder / "pps"}},
                         output);
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitFor(child, 300s), 0) << readFile(output);
    const std::string text = readFile(output);
    EXPECT_NE(text.find("iFPS: enter state Gameplay"), std::string::npos) << text;
    EXPECT_EQ(framesRun(text), 400) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        bool expected = false;
        // The game's log as a clean run prints it (a line without its own line end runs into the
        // next), then the states, pause and resume, the exit line and the platform's lines.
        for (const char* start :
             {"SEFE TEST RUTA KORIN : app/native/data/", "GET RESOURCE PATH : app/native/data/", "stateautomat resid = ",
              "Test logic --------------------------", "FlashMenu->FocusGain", "Win32 MenuManager::LoadSWF()",
              "Win32 : Hud::UnPause()", "LoadProfile(), File data/profile.sav not found", "iFPS: enter state ",
              "iFPS: leave state ", "appPause()", "appResume()", "****entering DriverQSA ", "tarn: 400 frames run headless",
              "platform: ", "[KestrelSereverConfig] load config - oconf.bar not found ",
              // The engine's start-up report and its information lines: the driver, its
              // extensions, the textures and selectors it made.
              "Korin Engine version ", "video::createOpenGLES2Driver()", "init opengles driver()", "init shader",
              "OpenGL|ES driver version = ", "Driver informations:", "    Vendor : ", "    Renderer : ",
              "    Driver : ", "    OpenGL|ES driver version is ", "    GLSL|ES ", "Available OpenGL extensions:",
              "\tGL_", "Loaded texture: ", "Needed ",
              // The archive reader's and the texture binder's look-up traces.
              "simpleFilename: ", "FileList.Length: ", "entry.simpleFileName.length(): ", "file index ",
              "CZipReader::openFile(", "bindResult: ", "GLName: ", "691 GLName: "})
            expected = expected || line.rfind(start, 0) == 0;
        const auto bitmapUpload = [&line](const std::string& start, const std::string& end) {
            return line.rfind(start, 0) == 0 && line.size() >= end.size() &&
                   line.compare(line.size() - end.size(), end.size(), end) == 0;
        };
        expected = expected ||
                   bitmapUpload("creating bitmap_info_ogl_0x",
                                ": A8R8G8B8 is not a supported texture pixel format; using R8G8B8A8 instead") ||
                   bitmapUpload("adding texture bitmap_info_ogl_0x",
                                ": slow path pixel format conversion from A8R8G8B8 to R8G8B8A8");
        EXPECT_TRUE(expected) << line;
    }
}

// How a test damages a file of the sample folder.
enum class Damage
{
    // The same length of other bytes, as a failed copy leaves an archive (its index stays whole).
    Garbage,
    // The first half only, as an interrupted copy leaves it.
    Cut,
    // The loading screen's start button renamed: a movie that reads whole but lacks the button.
    NoStartButton,
};

bool damageFile(const std::string& path, Damage damage)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2)
        return false;
    switch (damage)
    {
    case Damage::Garbage:
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        break;
    case Damage::Cut:
        bytes.resize(bytes.size() / 2);
        break;
    case Damage::NoStartButton:
    {
        const std::string name = "btn_loading";
        std::size_t at = bytes.find(name);
        if (at == std::string::npos)
            return false;
        for (; at != std::string::npos; at = bytes.find(name, at))
            bytes[at + name.size() - 1] = 'X';
        break;
    }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

TEST(TarnProcessTest, ADamagedFileTheGameNeedsEndsTheRunWithStatus1NamingIt)
{
    // The loading screen is the first to load the in-game movie: PLAY, NEW GAME.
    const char* const toLoading = "150:224,228;200:224,228";
    const struct
    {
        const char* file;
        Damage damage;
        const char* taps;
        int status;
        const char* said;
        // A loose copy the game would take instead of the archive's damaged member, removed.
        const char* looseCopy;
    } cases[] = {
        {"app/native/data/3d.pak", Damage::Garbage, "", 1,
         "tarn: the front end's reel_effects.bdae cannot be read from the data archive app/native/data/3d.pak",
         "app/native/reel_effects.bdae"},
        {"app/native/data/swf/ingame960_hd.swf", Damage::Cut, toLoading, 1,
         "tarn: the in-game menu file app/native/data/swf/ingame960_hd.swf cannot be read (its data ends before",
         nullptr},
        // Read whole, the movie would leave the loading screen waiting for ever: refused as a cut one.
        {"app/native/data/swf/ingame960_hd.swf", Damage::NoStartButton, toLoading, 1,
         "tarn: the in-game menu file app/native/data/swf/ingame960_hd.swf cannot be used (its loading screen has "
         "no start button btn_loading",
         nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        tarn::test::TempFolder folder{"tarn_damaged"};
        ASSERT_TRUE(folder.valid());
        ASSERT_TRUE(tarn::test::writeSampleFolder(folder.path()));
        ASSERT_TRUE(damageFile(folder / c.file, c.damage));
        if (c.looseCopy)
            ASSERT_TRUE(std::filesystem::remove(folder / c.looseCopy)) << c.looseCopy;
        const std::string output = folder / "output.txt";
        pid_t child = launch({TARN_PROGRAM}, folder.path(),
                             {{"DISPLAY", ""}, {"TARN_LOG", ""}, {"TARN_EXIT_AFTER_FRAMES", "260"},
                              {"TARN_TAPS", c.taps}, {"TARN_PPS_ROOT", folder / "pps"}},
                             output);
        ASSERT_GT(child, 0);
        EXPECT_EQ(waitFor(child, 120s), c.status) << readFile(output);
        const std::string text = readFile(output);
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_EQ(text.find("ended on the exit request") != std::string::npos, c.status == 0) << text;
    }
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

// The program in a window of an Xvfb server of its own, seen through a connection of the test.
class TarnWindow
{
public:
    // Starts the program and waits for its window to be viewable and its automat to be entered;
    // false (with the reason in Problem) when something is missing or goes wrong.
    bool start(const char* folderName, std::vector<std::pair<std::string, std::string>> variables = {})
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0 && std::system("command -v Xvfb >/dev/null 2>&1") != 0)
            return skip("no Xvfb");
        if (!Server.start())
            return skip("Xvfb does not start here");
        Connection = XOpenDisplay(Server.Name.c_str());
        if (!Connection)
            return fail("no connection to " + Server.Name);
        if (!Folder.emplace(folderName).valid() || !tarn::test::writeSampleFolder(Folder->path()))
            return fail("no sample folder");
        Output = *Folder / "output.txt";
        Launched = Clock::now();
        variables.insert(variables.begin(), {{"DISPLAY", Server.Name},
                                             {"TARN_EXIT_AFTER_FRAMES", ""},
                                             {"TARN_PPS_ROOT", *Folder / "pps"}});
        Child = launch({TARN_PROGRAM}, Folder->path(), variables, Output);
        if (Child <= 0)
            return fail("no process");
        const auto end = Clock::now() + 30s;
        int earlyStatus = 0;
        while (Clock::now() < end)
        {
            if (waitpid(Child, &earlyStatus, WNOHANG) == Child)
            {
                Child = -1;
                return fail("tarn ended before its window appeared (status " + std::to_string(earlyStatus) + ")\n" +
                            readFile(Output));
            }
            Id = findTarnWindow(Connection);
            if (Id && XGetWindowAttributes(Connection, Id, &Attributes) && Attributes.map_state == IsViewable)
                break;
            Id = 0;
            std::this_thread::sleep_for(20ms);
        }
        if (!Id)
            return fail("no tarn window appeared\n" + readFile(Output));
        // The game's frames run once the top-level automat has been entered (after the intro).
        if (waitForText(Output, "iFPS: enter state", 30s) == std::string::npos)
            return fail("no state entered\n" + readFile(Output));
        return true;
    }

    // The program's exit status (-1 when it had to be killed) and output.
    int finish(std::chrono::seconds limit)
    {
        const int status = waitFor(Child, limit);
        Child = -1;
        Seconds = std::chrono::duration<double>(Clock::now() - Launched).count();
        Text = readFile(Output);
        return status;
    }

    ~TarnWindow()
    {
        if (Child > 0)
        {
            kill(Child, SIGKILL);
            waitFor(Child, 10s);
        }
        if (Connection)
            XCloseDisplay(Connection);
    }

    Xvfb Server;
    Display* Connection = nullptr;
    std::optional<tarn::test::TempFolder> Folder;
    std::string Output;
    pid_t Child = -1;
    Window Id = 0;
    XWindowAttributes Attributes{};
    Clock::time_point Launched;
    double Seconds = 0.0;
    std::string Text;
    bool Skip = false;
    std::string Problem;

private:
    bool fail(const std::string& problem)
    {
        Problem = problem;
        return false;
    }
    bool skip(const std::string& problem)
    {
        Skip = true;
        return fail(problem);
    }
};

TEST(TarnProcessTest, RunsInAnX11WindowUnderXvfbAndEndsOnTheWindowCloseRequest)
{
    TarnWindow tarn;
    if (!tarn.start("tarn_x11"))
    {
        if (tarn.Skip)
            GTEST_SKIP() << tarn.Problem;
        FAIL() << tarn.Problem;
    }
    Display* display = tarn.Connection;
    const Window window = tarn.Id;
    const std::string& output = tarn.Output;
    EXPECT_EQ(tarn.Attributes.width, 1024);
    EXPECT_EQ(tarn.Attributes.height, 600);

    // Let it run some frames; unmapping the window pauses the game and mapping it resumes;
    // then ask the window to close as a window manager would.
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

    const int status = tarn.finish(30s);
    const double seconds = tarn.Seconds;
    const std::string& text = tarn.Text;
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
}

// Without a window manager nothing asks the game to close: a client destroys its window. The game
// has nothing left to show and ends as on a close request.
TEST(TarnProcessTest, AWindowDestroyedFromOutsideEndsTheRunAsACloseDoes)
{
    // Mesa's X11 software path asks the server the size of the drawable at the last flush and
    // keeps the error reply it gets for a window that is gone: a leak of the GL library, not of
    // the game, which the leak check of a sanitized build would report as a failed run.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    TarnWindow tarn;
    if (!tarn.start("tarn_x11_destroyed",
                    {{"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"}}))
    {
        if (tarn.Skip)
            GTEST_SKIP() << tarn.Problem;
        FAIL() << tarn.Problem;
    }
    XDestroyWindow(tarn.Connection, tarn.Id);
    XFlush(tarn.Connection);
    EXPECT_EQ(tarn.finish(30s), 0) << tarn.Text;
    EXPECT_NE(tarn.Text.find("frames run in a 1024x600 X11 window; ended on the exit request"), std::string::npos)
        << tarn.Text;
}

} // namespace

#pragma once
// A match host for a test: the sample's tarn of this build, headless in its own sample folder,
// driven by its taps. The including test defines TARN_PROGRAM.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarn {
namespace test {

// Starts tarn in `folder`/host with the taps and the frame count, its output in `folder`/host.log
// and host.err (its traces shown); the child's pid, or −1 when it could not be forked.
inline pid_t startHostProcess(const std::string& folder, const std::string& taps, int frames)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir((folder + "/host").c_str()) != 0)
        _exit(126);
    std::freopen((folder + "/host.log").c_str(), "w", stdout);
    std::freopen((folder + "/host.err").c_str(), "w", stderr);
    unsetenv("DISPLAY");
    unsetenv("TARN_SCREENSHOT");
    setenv("EGL_PLATFORM", "surfaceless", 1);
    setenv("TARN_LOG", "debug", 1);
    setenv("TARN_TAPS", taps.c_str(), 1);
    setenv("TARN_EXIT_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
    execl(TARN_PROGRAM, TARN_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
}

} // namespace test
} // namespace tarn

#include "game/app/platform/FrameStepClock.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/os.h"
#include "game/app/platform/TarnGame.h"
#include "platform/bps.h"
#include "platform/egl.h"

namespace {

// Where the clock starts: where the play tests' frame clock starts, so that a list of touches
// plays alike in a test and in the program.
constexpr std::uint64_t k_startMs = 10000;

// What the clock took the place of, given back by uninstall.
korin::os::Timer::RealTimeSource s_previousSource = nullptr;
TarnGame::SleepFunction s_previousSleep = nullptr;

} // namespace

bool FrameStepClock::parseStep(const char* text, std::uint32_t& stepMs)
{
    stepMs = 0;
    std::uint64_t value = 0;
    if (!platform::parseFrameCount(text, value) || value > k_mostStepMs)
        return false;
    stepMs = static_cast<std::uint32_t>(value);
    return true;
}

bool FrameStepClock::installFromEnvironment()
{
    const char* text = std::getenv("TARN_FRAME_MS");
    if (!text || !*text)
        return false;
    std::uint32_t step = 0;
    if (!parseStep(text, step))
    {
        std::fprintf(stderr, "tarn: TARN_FRAME_MS=\"%s\" is not a frame step (whole milliseconds from 1 to %u); ignored\n",
                     text, k_mostStepMs);
        return false;
    }
    if (!platform::isHeadless())
    {
        std::fprintf(stderr, "tarn: TARN_FRAME_MS is for headless runs; a window keeps the wall clock\n");
        return false;
    }
    s_stepMs = step;
    s_beforeFirstFrame = 0;
    s_slept = 0;
    if (korin::os::Timer::RealTime != &FrameStepClock::read)
    {
        s_previousSource = korin::os::Timer::RealTime;
        s_previousSleep = TarnGame::Sleep;
    }
    korin::os::Timer::RealTime = &FrameStepClock::read;
    TarnGame::Sleep = &FrameStepClock::sleep;
    return true;
}

void FrameStepClock::uninstall()
{
    if (!isInstalled())
        return;
    s_stepMs = 0;
    korin::os::Timer::RealTime = s_previousSource;
    TarnGame::Sleep = s_previousSleep;
}

std::uint32_t FrameStepClock::read()
{
    const std::uint64_t frames = platform::presentedFrames();
    // Wraps at 2^32 like the wall clock's milliseconds.
    const auto now = static_cast<std::uint32_t>(k_startMs + s_beforeFirstFrame + s_slept + frames * s_stepMs);
    if (frames == 0)
        ++s_beforeFirstFrame;
    return now;
}

void FrameStepClock::sleep(unsigned microseconds) { s_slept += microseconds / 1000; }

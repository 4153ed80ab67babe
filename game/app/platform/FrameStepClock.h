#pragma once
// TARN_FRAME_MS=N in a headless run: the engine's clock moves N milliseconds with every presented
// frame instead of with the wall clock, and the loop's sleeps move it by what they ask. A run
// scripted by frames (TARN_TAPS, TARN_EXIT_AFTER_FRAMES) then plays the same on a fast and on
// a loaded machine. Before the first frame of the loop (the intro movie) every read of the clock
// moves it a millisecond on, as real time would.

#include <cstdint>

class FrameStepClock
{
public:
    // The step TARN_FRAME_MS gives: a whole number of milliseconds from 1 to k_mostStepMs.
    static constexpr std::uint32_t k_mostStepMs = 1000;
    static bool parseStep(const char* text, std::uint32_t& stepMs);

    // Reads TARN_FRAME_MS and, headless, puts the clock in place of the wall clock. A value that
    // is no step, or one given to a run in a window, is said on standard error and ignored.
    // True when the clock is in place.
    static bool installFromEnvironment();
    // The wall clock again.
    static void uninstall();
    static bool isInstalled() { return s_stepMs != 0; }

private:
    static std::uint32_t read();
    static void sleep(unsigned microseconds);

    static inline std::uint32_t s_stepMs = 0;
    static inline std::uint64_t s_beforeFirstFrame = 0;
    static inline std::uint64_t s_slept = 0;
};

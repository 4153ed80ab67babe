#pragma once
// Process-wide engine services that exist without a device: log front end,
// random generator and clock.

#include <cstdarg>
#include <cstdint>

#include "engine/core/ELogLevel.h"

namespace korin {

class ILogger;

namespace os {

class Printer
{
public:
    static void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void setLogLevel(ELOG_LEVEL level);
    // ELL_NONE when there is no logger.
    static ELOG_LEVEL getLogLevel();
    // Formats to standard output and ends the line; no logger. These are debug traces: they
    // show only when the console shows debug lines (base/ConsoleLog.h).
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void vprint(const char* format, va_list arguments);

    // The process-wide logger, set by the device; null until then.
    static ILogger* Logger;
};

class Randomizer
{
public:
    // Next value of the engine's fixed-seed congruential generator, in 1 ... 2147483398.
    static int rand();
    static void reset();

    static std::int32_t Seed;
};

class Timer
{
public:
    typedef std::uint32_t u32;

    static u32 getRealTime();
    static u32 getMicroSeconds();
    static void initTimer();
    static void initVirtualTimer();
    static u32 getTime();
    static void setTime(u32 time);
    static void stopTimer();
    static void startTimer();
    static bool isStopped();
    static void setSpeed(float speed);
    static float getSpeed();
    static void tick();

    // Where real time comes from: null means the wall clock. Tests install their own source.
    typedef u32 (*RealTimeSource)();
    static RealTimeSource RealTime;

    static u32 StartRealTime;
    static u32 StaticTime;
    static u32 LastVirtualTime;
    static float VirtualTimerSpeed;
    static int VirtualTimerStopCounter;
    static unsigned TickCount;
};

} // namespace os
} // namespace korin

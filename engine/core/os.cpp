#include "engine/core/os.h"

#include <sys/time.h>

#include <cstdio>

#include "base/ConsoleLog.h"
#include "engine/ILogger.h"

namespace korin {
namespace os {

// ---- Printer ----

ILogger* Printer::Logger = nullptr;

void Printer::log(const char* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, hint, level);
}

void Printer::log(const wchar_t* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::logf(ELOG_LEVEL level, const char* format, ...)
{
    if (!Logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    Logger->vlogf(level, format, arguments);
    va_end(arguments);
}

void Printer::logf(const char* format, ...)
{
    if (!Logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    Logger->vlogf(ELL_INFORMATION, format, arguments);
    va_end(arguments);
}

void Printer::setLogLevel(ELOG_LEVEL level)
{
    if (Logger)
        Logger->setLogLevel(level);
}

ELOG_LEVEL Printer::getLogLevel()
{
    return Logger ? Logger->getLogLevel() : ELL_NONE;
}

void Printer::print(const char* format, ...)
{
    // Lines printed without a level belong to the game's log: always shown in the game, debug
    // lines in the tools.
    if (!tarn::console::gameLogShown())
        return;
    va_list arguments;
    va_start(arguments, format);
    vprint(format, arguments);
    va_end(arguments);
}

void Printer::vprint(const char* format, va_list arguments)
{
    std::vprintf(format, arguments);
    std::printf("\n");
}

// ---- Randomizer ----

std::int32_t Randomizer::Seed = 0x0F0F0F0F;

int Randomizer::rand()
{
    // Multiplicative congruential generator (multiplier 40692, modulus 2147483399),
    // kept within 32 bits by Schrage's decomposition of the modulus.
    const std::int32_t m = 2147483399;
    const std::int32_t a = 40692;
    const std::int32_t q = 52774; // m / a
    const std::int32_t r = 3791;  // m % a
    Seed = a * (Seed % q) - r * (Seed / q);
    if (Seed < 0)
        Seed += m;
    return Seed;
}

void Randomizer::reset() { Seed = 0x0F0F0F0F; }

// ---- Timer ----

Timer::RealTimeSource Timer::RealTime = nullptr;
Timer::u32 Timer::StartRealTime = 0;
Timer::u32 Timer::StaticTime = 0;
Timer::u32 Timer::LastVirtualTime = 0;
float Timer::VirtualTimerSpeed = 1.0f;
int Timer::VirtualTimerStopCounter = 0;
unsigned Timer::TickCount = 0;

Timer::u32 Timer::getRealTime()
{
    if (RealTime)
        return RealTime();
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<u32>(static_cast<unsigned long long>(tv.tv_sec) * 1000u + tv.tv_usec / 1000);
}

Timer::u32 Timer::getMicroSeconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<u32>(static_cast<unsigned long long>(tv.tv_sec) * 1000000u + tv.tv_usec);
}

void Timer::initTimer() { initVirtualTimer(); }

void Timer::initVirtualTimer() { StartRealTime = StaticTime = getRealTime(); }

Timer::u32 Timer::getTime()
{
    if (isStopped())
        return LastVirtualTime;
    const float elapsed = static_cast<float>(static_cast<u32>(StaticTime - StartRealTime)) * VirtualTimerSpeed;
    // A scaled time beyond what 32 bits hold saturates instead of converting out of range.
    u32 scaled = 0;
    if (elapsed >= 4294967296.0f)
        scaled = 0xFFFFFFFFu;
    else if (elapsed > 0.0f)
        scaled = static_cast<u32>(elapsed);
    return LastVirtualTime + scaled;
}

void Timer::setTime(u32 time)
{
    StartRealTime = StaticTime = getRealTime();
    LastVirtualTime = time;
}

void Timer::stopTimer()
{
    if (!isStopped())
        LastVirtualTime = getTime();
    --VirtualTimerStopCounter;
}

void Timer::startTimer()
{
    ++VirtualTimerStopCounter;
    if (VirtualTimerStopCounter == 0)
        setTime(LastVirtualTime);
}

bool Timer::isStopped() { return VirtualTimerStopCounter != 0; }

void Timer::setSpeed(float speed)
{
    // Fold the time elapsed so far into the virtual time, so a change of speed makes no jump.
    setTime(getTime());
    // A negative speed (or one that is not a number) stands the virtual time still.
    VirtualTimerSpeed = speed >= 0.0f ? speed : 0.0f;
}

float Timer::getSpeed() { return VirtualTimerSpeed; }

void Timer::tick()
{
    StaticTime = getRealTime();
    ++TickCount;
}

} // namespace os
} // namespace korin

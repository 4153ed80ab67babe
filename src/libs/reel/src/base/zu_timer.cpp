/*
 * Reads the system clock and splits times into local calendar fields. get_ticks counts
 * milliseconds, while get_systime and the field getters work in whole seconds; get_time turns
 * seconds into milliseconds. The profiling clock stays at zero and the profiler's functions do
 * nothing.
 */
#include "src/libs/reel/src/base/zu_timer.h"

#include <ctime>
#include <sys/time.h>

namespace reel {

namespace zu_timer {

namespace {
std::tm local_time(std::uint64_t seconds)
{
    const std::time_t system_time = static_cast<std::time_t>(static_cast<std::uint32_t>(seconds));
    std::tm fields = {};
    localtime_r(&system_time, &fields);
    return fields;
}
} // namespace

// This is wall-clock time, so it can jump when the system clock is set.
std::uint64_t get_ticks()
{
    timeval now = {};
    gettimeofday(&now, nullptr);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_usec) / 1000;
}

double ticks_to_seconds(std::uint64_t ticks) { return static_cast<double>(ticks) / 1000.0; }

void sleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // nanosleep needs the nanoseconds below one billion: 1500 ms becomes 1 s and 500000000 ns.
    timespec wait = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

std::uint64_t get_systime() { return static_cast<std::uint64_t>(std::time(nullptr)); }
std::uint64_t get_time(std::uint64_t seconds) { return seconds * 1000; }
// Times here are whole seconds, so there is no millisecond part.
int get_milli(std::uint64_t) { return 0; }
int get_seconds(std::uint64_t seconds) { return local_time(seconds).tm_sec; }
int get_minutes(std::uint64_t seconds) { return local_time(seconds).tm_min; }
int get_hours(std::uint64_t seconds) { return local_time(seconds).tm_hour; }
int get_date(std::uint64_t seconds) { return local_time(seconds).tm_mday; }
int get_day(std::uint64_t seconds) { return local_time(seconds).tm_wday; }
// Months count from 0 for January.
int get_month(std::uint64_t seconds) { return local_time(seconds).tm_mon; }
// Years count from 1900, so 2024 gives 124.
int get_year(std::uint64_t seconds) { return local_time(seconds).tm_year; }
int get_fullyear(std::uint64_t seconds) { return local_time(seconds).tm_year + 1900; }

std::uint64_t get_profile_ticks() { return 0; }
// Profile ticks are converted as microseconds: 1500000 gives 1.5 seconds.
double profile_ticks_to_seconds(std::uint64_t ticks) { return static_cast<double>(ticks) / 1000000.0; }
double profile_ticks_to_milliseconds(std::uint64_t ticks) { return static_cast<double>(ticks) / 1000.0; }

} // namespace zu_timer

namespace profiler {
void set_enabled(bool) {}
void begin_event(const char*) {}
void end_event() {}
void dump() {}
} // namespace profiler

} // namespace reel

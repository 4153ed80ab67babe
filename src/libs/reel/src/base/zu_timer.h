#pragma once
// The player's clock and calendar, and its profiling hooks (empty on this platform).

#include <cstdint>

namespace reel {

namespace zu_timer {

// Milliseconds of the system time of day.
std::uint64_t get_ticks();
double ticks_to_seconds(std::uint64_t ticks);
void sleep(int milliseconds);

// Seconds since 1970.
std::uint64_t get_systime();
std::uint64_t get_time(std::uint64_t seconds);
int get_milli(std::uint64_t seconds);
// Calendar fields of a time in seconds, in local time (the low 32 bits are the system time).
int get_seconds(std::uint64_t seconds);
int get_minutes(std::uint64_t seconds);
int get_hours(std::uint64_t seconds);
int get_date(std::uint64_t seconds);
int get_day(std::uint64_t seconds);
int get_month(std::uint64_t seconds);
int get_year(std::uint64_t seconds);
int get_fullyear(std::uint64_t seconds);

std::uint64_t get_profile_ticks();
double profile_ticks_to_seconds(std::uint64_t ticks);
double profile_ticks_to_milliseconds(std::uint64_t ticks);

} // namespace zu_timer

namespace profiler {
void set_enabled(bool enabled);
void begin_event(const char* name);
void end_event();
void dump();
} // namespace profiler

} // namespace reel

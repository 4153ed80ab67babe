#pragma once
// The Date class: new Date() holds the current time in whole seconds, and its getters read it
// back broken down in local time. No setters, no arithmetic, no parsing: constructor arguments
// are refused with a log line and the date is still the current time.

#include <cstdint>

#include "src/libs/reel/src/as_object.h"

namespace reel {

class player;
struct fn_call;

class as_date : public as_object
{
public:
    // Of the call's environment's player, at the current system time.
    explicit as_date(const fn_call& fn);
    // A date of the player at the given time (seconds since the epoch).
    as_date(player* owner, std::uint64_t seconds);

    bool is(int code) const override { return code == 31 || code == 0; }

    // Seconds since the epoch.
    std::uint64_t get_time() const { return m_time; }

private:
    std::uint64_t m_time;
};

void as_global_date_ctor(const fn_call& fn);
void as_date_getdate(const fn_call& fn);
void as_date_getday(const fn_call& fn);
void as_date_getfullyear(const fn_call& fn);
void as_date_gethours(const fn_call& fn);
void as_date_getmilli(const fn_call& fn);
void as_date_getminutes(const fn_call& fn);
void as_date_getmonth(const fn_call& fn);
void as_date_getseconds(const fn_call& fn);
void as_date_gettime(const fn_call& fn);
void as_date_getyear(const fn_call& fn);

} // namespace reel

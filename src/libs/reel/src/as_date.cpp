/*
 * Holds one moment in time and answers script questions about it. The time is read once, when the
 * object is made, so getters called one after another describe the same moment. Every getter
 * passes a small conversion function to one shared helper, which checks the this object, reads the
 * stored seconds and writes the number into the call's result.
 */
#include "src/libs/reel/src/as_date.h"

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_timer.h"

namespace reel {

namespace {

// The getters need a Date to read: called on anything else they answer nothing.
void answer_field(const fn_call& fn, double (*field)(std::uint64_t seconds))
{
    as_object* self = fn.m_this_ptr;
    // Script can call a getter on an object of another kind, so the type code is tested before the
    // cast below. On a mismatch the result is left untouched.
    if (!self || !self->is(31) || !fn.m_result)
        return;
    fn.m_result->set_double(field(static_cast<as_date*>(self)->get_time()));
}

// These wrappers give the timer functions one common signature, returning double, so that a single
// function pointer type in answer_field fits them all.
double date_of(std::uint64_t t) { return zu_timer::get_date(t); }
double day_of(std::uint64_t t) { return zu_timer::get_day(t); }
double fullyear_of(std::uint64_t t) { return zu_timer::get_fullyear(t); }
double hours_of(std::uint64_t t) { return zu_timer::get_hours(t); }
double milli_of(std::uint64_t t) { return zu_timer::get_milli(t); }
double minutes_of(std::uint64_t t) { return zu_timer::get_minutes(t); }
double month_of(std::uint64_t t) { return zu_timer::get_month(t); }
double seconds_of(std::uint64_t t) { return zu_timer::get_seconds(t); }
double time_of(std::uint64_t t) { return static_cast<double>(zu_timer::get_time(t)); }
double year_of(std::uint64_t t) { return zu_timer::get_year(t); }

} // namespace

// Delegates to the other constructor, so the object is complete, methods included, before the
// arguments are looked at.
as_date::as_date(const fn_call& fn) : as_date(fn.m_env ? fn.m_env->get_player() : nullptr, zu_timer::get_systime())
{
    if (fn.m_nargs > 0)
        log_error("Additional parameters are not supported yet\n");
}

as_date::as_date(player* owner, std::uint64_t seconds) : as_object(owner), m_time(seconds)
{
    // The table is static and built once, but its methods are installed on each new Date. A
    // further getter needs an entry here as well as its function.
    static const struct
    {
        const char* name;
        as_c_function_ptr native;
    } getters[] = {{"getDate", as_date_getdate},       {"getDay", as_date_getday},
                   {"getFullYear", as_date_getfullyear}, {"getHours", as_date_gethours},
                   {"getMilliseconds", as_date_getmilli}, {"getMinutes", as_date_getminutes},
                   {"getMonth", as_date_getmonth},     {"getSeconds", as_date_getseconds},
                   {"getTime", as_date_gettime},       {"getYear", as_date_getyear}};
    for (const auto& getter : getters)
        builtin_native(getter.name, getter.native);
}

void as_global_date_ctor(const fn_call& fn)
{
    // The local reference owns the new object until the result takes it; without a result slot the
    // date is released on return.
    smart_ptr<as_date> date = new (swf::MEMHINT_DEFAULT) as_date(fn);
    if (date && fn.m_result)
        fn.m_result->set_as_object(date.get_ptr());
}

void as_date_getdate(const fn_call& fn) { answer_field(fn, date_of); }
void as_date_getday(const fn_call& fn) { answer_field(fn, day_of); }
void as_date_getfullyear(const fn_call& fn) { answer_field(fn, fullyear_of); }
void as_date_gethours(const fn_call& fn) { answer_field(fn, hours_of); }
void as_date_getmilli(const fn_call& fn) { answer_field(fn, milli_of); }
void as_date_getminutes(const fn_call& fn) { answer_field(fn, minutes_of); }
void as_date_getmonth(const fn_call& fn) { answer_field(fn, month_of); }
void as_date_getseconds(const fn_call& fn) { answer_field(fn, seconds_of); }
void as_date_gettime(const fn_call& fn) { answer_field(fn, time_of); }
void as_date_getyear(const fn_call& fn) { answer_field(fn, year_of); }

} // namespace reel

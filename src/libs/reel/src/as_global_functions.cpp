#include "src/libs/reel/src/as_global_functions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"

namespace reel {

namespace {

// What parseInt and parseFloat answer for a text that is no number: the quiet NaN with the
// sign bit set.
double parse_failure()
{
    const std::uint64_t bits = 0xFFF8000000000000ull;
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

root* block_root(const fn_call& fn)
{
    player* p = fn.m_env ? fn.m_env->get_player() : nullptr;
    return p ? p->get_root() : nullptr;
}

void change_flags(as_value* v, int set, int clear)
{
    v->set_flags(static_cast<std::uint8_t>((v->get_flags() & ~clear) | set));
}

void change_named(as_object* object, const as_value& name, int set, int clear)
{
    if (!name.is_string())
        return;
    if (as_value* member = object->find_own_member(zu_stringi(name.to_zu_string())))
        change_flags(member, set, clear);
}

} // namespace

void as_global_get_version(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_string(get_reel_version());
}

void as_global_assetpropflags(const fn_call& fn)
{
    as_object* object = fn.arg(0).to_object();
    if (!object)
    {
        log_error("error: assetpropflags for NULL object\n");
        return;
    }
    smart_ptr<as_object> hold(object);
    smart_ptr<as_object> names = fn.arg(1).to_object();
    int set = int_arg(fn, 2) & 7;
    int clear = int_arg(fn, 3) & 7;
    if (fn.m_nargs == 3)
    {
        // Flash 5 movies clear everything that is not set when no clear bits are given.
        root* r = block_root(fn);
        clear = r && r->get_movie_version() == 5 ? 7 : 0;
    }
    if (set == 0 && clear == 0)
    {
        set = 1;
        names = nullptr;
    }
    if (!names)
    {
        for (auto& e : object->get_members())
            change_flags(&e.second, set, clear);
        return;
    }
    // The string values among the names object's own members name members. The elements of
    // an array are no members (they live beside its member table), so they name nothing.
    array<as_value> listed;
    for (const auto& e : names->get_members())
        listed.push_back(e.second);
    for (int i = 0; i < listed.size(); ++i)
        change_named(object, listed[i], set, clear);
}

void as_global_get_active_controller(const fn_call& fn)
{
    root* r = block_root(fn);
    if (r && fn.m_result)
        fn.m_result->set_int(r->m_active_controller);
}

void as_global_parse_int(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    if (fn.m_nargs == 2)
        log_error("parseInt: radix is not yet supported\n");
    int n = 0;
    // Only string values are read: parseInt(42) is NaN.
    if (fn.m_nargs >= 1 && string_to_number(&n, fn.arg(0).to_string()))
        fn.m_result->set_int(n);
    else
        fn.m_result->set_double(parse_failure());
}

void as_global_parse_float(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    double n = 0.0;
    if (fn.m_nargs == 1 && string_to_number(&n, fn.arg(0).to_string()))
        fn.m_result->set_double(n);
    else
        fn.m_result->set_double(parse_failure());
}

void as_global_isnan(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_bool(fn.m_nargs != 1 || std::isnan(fn.arg(0).to_number()));
}

} // namespace reel

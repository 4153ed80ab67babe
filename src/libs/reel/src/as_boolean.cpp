/*
 * Converts a script call's argument or this value to a boolean and writes the answer into the
 * call's result slot, so a call made without such a slot does nothing at all.
 */
#include "src/libs/reel/src/as_boolean.h"

#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_value.h"

namespace reel {

void as_global_boolean_ctor(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_bool(fn.m_nargs == 1 && fn.arg(0).to_bool());
}

void as_boolean_to_string(const fn_call& fn)
{
    if (fn.m_result && fn.m_this_value)
        fn.m_result->set_string(fn.m_this_value->to_bool() ? "true" : "false");
}

void as_boolean_valueof(const fn_call& fn)
{
    if (fn.m_result && fn.m_this_value && fn.m_this_value->is_bool())
        fn.m_result->set_bool(fn.m_this_value->to_bool());
}

} // namespace reel

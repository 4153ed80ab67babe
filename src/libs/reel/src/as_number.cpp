/*
 * Converts values to numbers and numbers to text, reading the number from the call's this value
 * and choosing between printf formatting and hand-made digits by whether a radix was given.
 */
#include "src/libs/reel/src/as_number.h"

#include <cmath>
#include <cstdio>

#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_value.h"

namespace reel {

namespace {

const char s_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int MAX_RADIX = sizeof(s_digits) - 1;

} // namespace

void as_global_number_ctor(const fn_call& fn)
{
    if (fn.m_result)
        fn.m_result->set_double(fn.m_nargs == 1 ? fn.arg(0).to_number() : 0.0);
}

void as_number_to_string(const fn_call& fn)
{
    if (!fn.m_result || !fn.m_this_value)
        return;
    const double v = fn.m_this_value->to_number();
    if (fn.m_nargs <= 0)
    {
        // Tested before formatting because the text printf gives for NaN differs between
        // platforms.
        if (std::isnan(v))
        {
            fn.m_result->set_string("NaN");
            return;
        }
        char text[50];
        std::snprintf(text, sizeof(text), "%.14g", v);
        fn.m_result->set_string(text);
        return;
    }
    const int radix = int_arg(fn, 0);
    if (radix < 2 || radix > MAX_RADIX)
    {
        fn.m_result->set_string("");
        return;
    }
    // The magnitude in 32 bits unsigned: the most negative integer has no positive twin.
    const int n = to_int(v);
    unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    // 32 binary digits, a sign and the terminator at most.
    char text[34];
    int at = sizeof(text) - 1;
    text[at] = '\0';
    // The lowest digit comes out first, so the text is built from the end of the buffer backwards.
    // The body runs once even for 0, which gives "0". For -10 in radix 16, magnitude 10 gives "A"
    // and the sign then makes "-A".
    do
    {
        text[--at] = s_digits[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude > 0);
    if (n < 0)
        text[--at] = '-';
    fn.m_result->set_string(text + at);
}

void as_number_valueof(const fn_call& fn)
{
    if (fn.m_result && fn.m_this_value && fn.m_this_value->is_number_type())
        fn.m_result->set_double(fn.m_this_value->to_number());
}

} // namespace reel

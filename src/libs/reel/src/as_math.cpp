/*
 * Builds the Math object and implements its functions on top of the C++ math library. math_init
 * fills a plain as_object from two tables, one of constants and one of natives. Each native reads
 * its arguments with number_arg, computes in double precision and hands the number to answer;
 * those with one argument mostly go through unary. No state is kept here, apart from the generator
 * that math_random draws from.
 */
#include "src/libs/reel/src/as_math.h"

#include <cmath>

#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_random.h"

namespace reel {

namespace {

double number_arg(const fn_call& fn, int n) { return fn.arg(n).to_number(); }

// A call made without a result slot still computes its value, which is then dropped.
void answer(const fn_call& fn, double v)
{
    if (fn.m_result)
        fn.m_result->set_double(v);
}

// f is a plain function pointer, so the lambdas passed in must not capture anything. They also
// settle which overload of the library function is meant, the one for double.
void unary(const fn_call& fn, double (*f)(double)) { answer(fn, f(number_arg(fn, 0))); }

struct math_constant
{
    const char* name;
    double value;
};

const math_constant s_constants[] = {
    {"e", 2.718281828459045},     {"ln2", 0.6931471805599453},   {"log2e", 1.4426950408889634},
    {"ln10", 2.302585092994046},  {"log10e", 0.4342944819032518}, {"pi", 3.141592653589793},
    {"sqrt1_2", 0.7071067811865476}, {"sqrt2", 1.4142135623730951},
};

struct math_function
{
    const char* name;
    as_c_function_ptr native;
};

// A new native needs an entry here to be reachable from scripts, and its name in lower case like
// the others.
const math_function s_functions[] = {
    {"abs", math_fabs},   {"acos", math_acos},   {"asin", math_asin},   {"atan", math_atan},
    {"ceil", math_ceil},  {"cos", math_cos},     {"exp", math_exp},     {"floor", math_floor},
    {"log", math_log},    {"random", math_random}, {"round", math_round}, {"sin", math_sin},
    {"sqrt", math_sqrt},  {"tan", math_tan},     {"atan2", math_atan2}, {"max", math_max},
    {"min", math_min},    {"pow", math_pow},
};

} // namespace

smart_ptr<as_object> math_init(player* p)
{
    // The smart pointer holds the object while its members are added; if the allocation fails, the
    // null pointer is returned as it is.
    smart_ptr<as_object> math = new (swf::MEMHINT_DEFAULT) as_object(p);
    if (!math)
        return math;
    // Room for all 26 members at once.
    math->get_members().set_raw_capacity(32);
    for (const math_constant& c : s_constants)
    {
        as_value v(c.value);
        math->builtin_member(zu_stringi(c.name), v);
    }
    for (const math_function& f : s_functions)
    {
        as_value v;
        v.set_as_c_function(f.native);
        math->builtin_member(zu_stringi(f.name), v);
    }
    return math;
}

// The divisor is the largest 32-bit draw, not the number of possible draws, so both ends of the
// range can come out. A draw of 1073741824 gives about 0.25.
double math_random_unit(std::uint32_t draw) { return static_cast<double>(draw) / 4294967295.0; }

void math_fabs(const fn_call& fn) { unary(fn, [](double x) { return std::fabs(x); }); }
void math_acos(const fn_call& fn) { unary(fn, [](double x) { return std::acos(x); }); }
void math_asin(const fn_call& fn) { unary(fn, [](double x) { return std::asin(x); }); }
void math_atan(const fn_call& fn) { unary(fn, [](double x) { return std::atan(x); }); }
void math_ceil(const fn_call& fn) { unary(fn, [](double x) { return std::ceil(x); }); }
void math_cos(const fn_call& fn) { unary(fn, [](double x) { return std::cos(x); }); }
void math_exp(const fn_call& fn) { unary(fn, [](double x) { return std::exp(x); }); }
void math_floor(const fn_call& fn) { unary(fn, [](double x) { return std::floor(x); }); }
void math_log(const fn_call& fn) { unary(fn, [](double x) { return std::log(x); }); }
void math_sin(const fn_call& fn) { unary(fn, [](double x) { return std::sin(x); }); }
void math_sqrt(const fn_call& fn) { unary(fn, [](double x) { return std::sqrt(x); }); }
void math_tan(const fn_call& fn) { unary(fn, [](double x) { return std::tan(x); }); }

void math_random(const fn_call& fn) { answer(fn, math_random_unit(zu_random::next_random())); }

// Not the same as std::round, which takes halves away from zero: 2.5 gives floor(3.0) = 3, and
// -2.6 gives floor(-2.1) = -3.
void math_round(const fn_call& fn) { answer(fn, std::floor(number_arg(fn, 0) + 0.5)); }

void math_atan2(const fn_call& fn) { answer(fn, std::atan2(number_arg(fn, 0), number_arg(fn, 1))); }

void math_max(const fn_call& fn)
{
    // Both arguments are converted before the comparison. With NaN the comparison is false and b
    // wins: (NaN, 3) gives 3, but (3, NaN) gives NaN.
    const double a = number_arg(fn, 0), b = number_arg(fn, 1);
    answer(fn, a > b ? a : b);
}

void math_min(const fn_call& fn)
{
    // The same rule as in math_max: a NaN in either place makes the comparison false, so the
    // second argument is the answer.
    const double a = number_arg(fn, 0), b = number_arg(fn, 1);
    answer(fn, a < b ? a : b);
}

void math_pow(const fn_call& fn) { answer(fn, std::pow(number_arg(fn, 0), number_arg(fn, 1))); }

} // namespace reel

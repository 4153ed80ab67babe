// The Math object: its constants and functions as hidden lower-case members reached in any
// letter case, rounding, the unordered comparisons of min and max, and argument conversion.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_math.h"
#include "src/libs/reel/src/as_value.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_value;

// Runs the script Math object through the same member lookup and function call that a script would
// use. Math() finds the object in the globals, and Apply() finds a function on it, calls it and
// hands the result back as a double. The tests compare those doubles exactly, or test for NaN and
// infinity where equality cannot serve. Random numbers are checked by range, with the conversion
// to the unit interval tested directly at its two ends.
class MathTest : public tarn::test::ReelScriptTest
{
protected:
    reel::as_object* Math()
    {
        // The returned pointer outlives this local value, so it is good only as long as the global
        // object keeps its Math member.
        as_value v;
        Global()->get_member(reel::zu_stringi("Math"), &v);
        return v.to_object();
    }
    // Math.<name>(args...) as a number.
    double Apply(const char* name, const std::vector<as_value>& args)
    {
        as_value f;
        if (!Math()->get_member(reel::zu_stringi(name), &f) || !f.to_function())
        {
            // A missing function is recorded as a failure here because the 0.0 returned would
            // satisfy rows that expect 0. The fatal ASSERT macros cannot be used in a method that
            // returns a value.
            ADD_FAILURE() << "no function " << name;
            return 0.0;
        }
        const as_value r = Call(f.to_function(), nullptr, args);
        // Checked before the conversion, since to_number() would also accept a numeric string and
        // hide a wrong result type.
        EXPECT_TRUE(r.is_number_type()) << name;
        return r.to_number();
    }
};

TEST_F(MathTest, ConstantsInAnyCaseAndHidden)
{
    reel::as_object* math = Math();
    ASSERT_NE(nullptr, math);
    const struct
    {
        const char* name;
        double value;
    } constants[] = {{"PI", 3.141592653589793}, {"pi", 3.141592653589793}, {"SQRT1_2", 0.7071067811865476},
                     {"E", 2.718281828459045}, {"LN2", 0.6931471805599453}, {"Log2E", 1.4426950408889634},
                     {"LN10", 2.302585092994046}, {"LOG10E", 0.4342944819032518}, {"SQRT2", 1.4142135623730951}};
    for (const auto& c : constants)
    {
        as_value v;
        ASSERT_TRUE(math->get_member(reel::zu_stringi(c.name), &v)) << c.name;
        EXPECT_EQ(c.value, v.to_number()) << c.name;
    }
    // Eight distinct constants, PI being listed twice above, and the eighteen functions called in
    // the tests below.
    EXPECT_EQ(26, math->get_members().size());
    reel::as_environment env(Player.get_ptr());
    math->enumerate(&env);
    // Nothing was pushed on the stack by enumerate(), which shows that the members are hidden.
    EXPECT_EQ(0, env.get_stack_size());
    // Stored in lower case.
    for (const auto& e : math->get_members())
        EXPECT_STREQ(e.first.m_string->c_str(), e.first.m_string->utf8_to_lower().c_str());
    // The functions are natives of no player, so they answer no "call".
    as_value f, call;
    ASSERT_TRUE(math->get_member(reel::zu_stringi("Floor"), &f));
    EXPECT_TRUE(f.is_function());
    EXPECT_FALSE(f.to_function()->get_member(reel::zu_stringi("call"), &call));
}

TEST_F(MathTest, Rounding)
{
    // The rows follow floor(x + 0.5): -2.5 gives floor(-2.0) = -2, and -1.6 gives floor(-1.1) =
    // -2. For 0.49999999999999994 the sum already rounds to 1.0 as a double, hence 1.
    const struct
    {
        double in, out;
    } rows[] = {{2.5, 3}, {-2.5, -2}, {-0.5, 0}, {0.49999999999999994, 1}, {1.4, 1}, {-1.6, -2}};
    for (const auto& row : rows)
        EXPECT_EQ(row.out, Apply("round", {as_value(row.in)})) << row.in;
    EXPECT_TRUE(std::isnan(Apply("round", {})));
}

TEST_F(MathTest, FunctionsConvertTheirArguments)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A comparison with NaN is false, and the second argument is then the result: 1 here, NaN when
    // the order is swapped.
    EXPECT_EQ(1, Apply("min", {as_value(nan), as_value(1)}));
    EXPECT_TRUE(std::isnan(Apply("min", {as_value(1), as_value(nan)})));
    EXPECT_EQ(1, Apply("max", {as_value(nan), as_value(1)}));
    EXPECT_TRUE(std::isnan(Apply("max", {as_value(1), as_value(nan)})));
    // Only the first two count.
    EXPECT_EQ(2, Apply("max", {as_value(1), as_value(2), as_value(9)}));
    EXPECT_EQ(1, Apply("min", {as_value(1), as_value(2), as_value(-9)}));
    // A missing second argument gives the same result as an explicit NaN there.
    EXPECT_TRUE(std::isnan(Apply("max", {as_value(1)})));
    EXPECT_EQ(M_PI / 2, Apply("atan2", {as_value(1), as_value(0)}));
    EXPECT_EQ(4, Apply("sqrt", {as_value("16")}));
    // Text that is not a number converts to NaN, which the function passes on.
    EXPECT_TRUE(std::isnan(Apply("sqrt", {as_value("sixteen")})));
    EXPECT_TRUE(std::isnan(Apply("abs", {})));
    EXPECT_EQ(3, Apply("abs", {as_value(-3)}));
    EXPECT_EQ(1, Apply("ceil", {as_value(true)}));
    EXPECT_EQ(-2, Apply("floor", {as_value(-1.5)}));
    EXPECT_EQ(8, Apply("pow", {as_value(2), as_value(3)}));
    EXPECT_EQ(1, Apply("exp", {as_value(0)}));
    EXPECT_EQ(0, Apply("log", {as_value(1)}));
    EXPECT_EQ(0, Apply("sin", {as_value(0)}));
    EXPECT_EQ(1, Apply("cos", {as_value(0)}));
    EXPECT_EQ(0, Apply("tan", {as_value(0)}));
    EXPECT_EQ(0, Apply("asin", {as_value(0)}));
    EXPECT_EQ(0, Apply("acos", {as_value(1)}));
    EXPECT_EQ(0, Apply("atan", {as_value(0)}));
    EXPECT_TRUE(std::isinf(Apply("log", {as_value(0)})));
}

TEST_F(MathTest, RandomCoversBothEnds)
{
    EXPECT_EQ(0.0, reel::math_random_unit(0));
    // The largest 32-bit value maps to exactly 1.0, so the upper end is included and floor(random
    // * n) can reach n.
    EXPECT_EQ(1.0, reel::math_random_unit(4294967295u));
    for (int i = 0; i < 100; ++i)
    {
        const double r = Apply("random", {});
        EXPECT_GE(r, 0.0);
        EXPECT_LE(r, 1.0);
    }
}

} // namespace

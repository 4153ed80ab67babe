// Number and Boolean: the global conversions, and the methods that number and boolean values
// find in their method maps, radix conversion among them.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_boolean.h"
#include "src/libs/reel/src/as_number.h"
#include "src/libs/reel/src/as_value.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_value;
using tarn::test::Text;

class NumberBooleanTest : public tarn::test::ReelScriptTest
{
};

TEST_F(NumberBooleanTest, NumberToStringWithAndWithoutRadix)
{
    const double inf = std::numeric_limits<double>::infinity();
    char infText[50];
    // The C standard lets printf spell infinity as "inf" or "infinity", so the expected text is
    // made at run time with the local library's spelling.
    std::snprintf(infText, sizeof(infText), "%.14g", inf);
    // With a radix the fraction is dropped toward zero: 3.9 becomes 3, "11" in base 2, and -5.5
    // becomes "-101". A negative value is a minus sign before the digits of its magnitude, which
    // for -2147483648 is 80000000, one more than a signed 32-bit integer can hold. 1e300 stops at
    // 7FFFFFFF, and NaN gives "0" here although it gives "NaN" without a radix.
    const struct
    {
        double value;
        // An empty list means no radix and gives the decimal text with up to 14 significant
        // digits, so 123456789012345678 ends in ...1235e+17. One undefined argument is a radix
        // that can't be used and gives "". Radixes 1 and 37 lie just outside the accepted 2 to 36;
        // "16" and 16.9 both count as 16.
        std::vector<as_value> args;
        std::string text;
    } rows[] = {
        {255, {as_value(16)}, "FF"},
        {35, {as_value(36)}, "Z"},
        {3.9, {as_value(2)}, "11"},
        {5, {as_value(2)}, "101"},
        {0, {as_value(16)}, "0"},
        {10, {as_value(1)}, ""},
        {10, {as_value(37)}, ""},
        {10, {as_value()}, ""},
        {255, {as_value("16")}, "FF"},
        {255, {as_value(16.9)}, "FF"},
        {-255, {as_value(16)}, "-FF"},
        {-5.5, {as_value(2)}, "-101"},
        {-2147483648.0, {as_value(16)}, "-80000000"},
        {1e300, {as_value(16)}, "7FFFFFFF"},
        {std::nan(""), {as_value(10)}, "0"},
        {0.1, {}, "0.1"},
        {1e21, {}, "1e+21"},
        {123456789012345678.0, {}, "1.2345678901235e+17"},
        {0.00001, {}, "1e-05"},
        {std::nan(""), {}, "NaN"},
        {inf, {}, infText},
        {-inf, {}, std::string("-") + infText},
    };
    for (const auto& row : rows)
    {
        const as_value r = CallOn(reel::as_number_to_string, as_value(row.value), row.args);
        // Holds for the rows with a bad radix too: they answer an empty string, not undefined.
        EXPECT_TRUE(r.is_string());
        EXPECT_EQ(row.text, Text(r)) << row.value;
    }
    // The this value is converted: a boolean or a numeric string works too.
    EXPECT_EQ("1", Text(CallOn(reel::as_number_to_string, as_value(true), {})));
    EXPECT_EQ("1010", Text(CallOn(reel::as_number_to_string, as_value("10"), {as_value(2)})));
}

TEST_F(NumberBooleanTest, GlobalConversions)
{
    // Just one argument is converted; none or two give 0 and false. The boolean doesn't follow
    // from the number: "x", "" and NaN all convert to NaN, yet "x" and NaN are true and "" is
    // false.
    const struct
    {
        std::vector<as_value> args;
        std::string number, boolean;
    } rows[] = {
        {{}, "0", "false"},
        {{as_value(1), as_value(2)}, "0", "false"},
        {{as_value("12")}, "12", "true"},
        {{as_value(0)}, "0", "false"},
        {{as_value("x")}, "NaN", "true"},
        {{as_value("")}, "NaN", "false"},
        {{as_value(std::nan(""))}, "NaN", "true"},
        {{as_value()}, "NaN", "false"},
        {{as_value(true)}, "1", "true"},
    };
    for (const auto& row : rows)
    {
        const as_value n = CallOn(reel::as_global_number_ctor, as_value(), row.args);
        const as_value b = CallOn(reel::as_global_boolean_ctor, as_value(), row.args);
        // The kinds are checked apart from the texts, since a string "0" or "false" would read the
        // same.
        EXPECT_TRUE(n.is_number_type());
        EXPECT_TRUE(b.is_bool());
        EXPECT_EQ(row.number, Text(n));
        EXPECT_EQ(row.boolean, Text(b));
    }
}

TEST_F(NumberBooleanTest, MethodsAreFoundOnPrimitivesAndGuardTheirThis)
{
    as_value method;
    // The capitals show that the method lookup ignores case.
    ASSERT_TRUE(as_value(7).get_member(reel::zu_string("TOSTRING"), &method));
    // The cast is unchecked and relies on the method found being a native function; comparing the
    // native pointers then proves which one it wraps.
    EXPECT_EQ(reel::as_number_to_string, static_cast<reel::as_c_function*>(method.to_function())->get_native());
    ASSERT_TRUE(as_value(true).get_member(reel::zu_string("valueOf"), &method));
    EXPECT_EQ(reel::as_boolean_valueof, static_cast<reel::as_c_function*>(method.to_function())->get_native());
    EXPECT_FALSE(as_value(7).get_member(reel::zu_string("toFixed"), &method));

    EXPECT_EQ("true", Text(CallOn(reel::as_boolean_to_string, as_value(true), {})));
    // toString converts its this value, so the number 0 reads as "false", whereas valueOf below
    // refuses the number 1.
    EXPECT_EQ("false", Text(CallOn(reel::as_boolean_to_string, as_value(0), {})));
    EXPECT_EQ("7", Text(CallOn(reel::as_number_valueof, as_value(7), {})));
    EXPECT_TRUE(CallOn(reel::as_number_valueof, as_value(7), {}).is_number_type());
    EXPECT_TRUE(CallOn(reel::as_boolean_valueof, as_value(false), {}).is_bool());
    // valueOf on a value of another kind answers nothing.
    EXPECT_TRUE(CallOn(reel::as_number_valueof, as_value("7"), {}).is_undefined());
    EXPECT_TRUE(CallOn(reel::as_boolean_valueof, as_value(1), {}).is_undefined());
    EXPECT_TRUE(CallOn(reel::as_number_valueof, as_value(NewObject().get_ptr()), {}).is_undefined());

    // A call without a this value or a result slot does nothing.
    reel::as_environment env(Player.get_ptr());
    as_value result;
    // The first call has a result slot but no this value, the second a this value but no slot. The
    // second has nothing to check afterwards: it passes by returning without touching the null
    // slot. One result serves all four natives, so it must still be undefined from the round
    // before.
    for (reel::as_c_function_ptr native : {reel::as_number_to_string, reel::as_number_valueof,
                                           reel::as_boolean_to_string, reel::as_boolean_valueof})
    {
        native(reel::fn_call(&result, nullptr, nullptr, &env, 0, -1, "test"));
        EXPECT_TRUE(result.is_undefined());
        const as_value self(3);
        native(reel::fn_call(nullptr, nullptr, &self, &env, 0, -1, "test"));
    }
}

} // namespace

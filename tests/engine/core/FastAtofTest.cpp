#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/fast_atof.h"

TEST(FastAtof, ReadsNumbersAndReportsWhereItStopped)
{
    struct Case
    {
        const char* text;
        float value;
        int stop; // characters read
    };
    const Case cases[] = {
        {"2", 2.f, 1},
        {"0.5", 0.5f, 3},
        {"1.5e-2", 0.015f, 6},
        {"-.5", -0.5f, 3},
        {"12abc", 12.f, 2},
        {"1.5e2,", 150.f, 5},
        // The float writer's own texts come back: exponents with and without a fraction.
        {"1e5", 100000.f, 3},
        {"1e-05", 0.00001f, 5},
        {"1.23457e+06", 1234570.f, 11},
        // Only a lower-case 'e' starts an exponent.
        {"2.5E3", 2.5f, 3},
        {"3.40282e+38", 3.40282e+38f, 11},
        {"1.17549e-38", 1.17549e-38f, 11},
        // Right after the integer digits, an 'e' without exponent digits is not part of the number;
        // after a fraction the 'e' and a '-' are read even without digits (an exponent of 0).
        {"1e", 1.f, 1},
        {"1e+", 1.f, 1},
        {"1.5ex", 1.5f, 4},
        {"1.5e-, 3", 1.5f, 5},
        // No '+' and no leading white space.
        {"+2", 0.f, 0},
        {" 1", 0.f, 0},
        {"", 0.f, 0},
        {".", 0.f, 1},
        // Long runs neither wrap nor index past the scale table.
        {"4294967296", 4294967296.f, 10},
        {"0.1234567890123456789", 0.123456789f, 21},
        {"7.00000000000000000009", 7.f, 22},
        {"0e99999", 0.f, 7},
    };
    for (const Case& c : cases)
    {
        float value = -99.f;
        const char* end = korin::core::fast_atof_move(c.text, value);
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.stop) << c.text;
    }
}

// The mantissa is a float and the exponent scales it by powf(10, e) in float arithmetic.
TEST(FastAtof, ExponentScalesTheFloatMantissaByPowf)
{
    const struct
    {
        const char* text;
        float mantissa;
        float exponent;
    } cases[] = {{"1.07919e-18", 1.07919f, -18.f}, {"1.07919e-35", 1.07919f, -35.f}, {"1.07919e-16", 1.07919f, -16.f},
                 {"6.02214e+23", 6.02214f, 23.f}, {"4.5e7", 4.5f, 7.f}};
    for (const auto& c : cases)
    {
        const float expected = c.mantissa * std::pow(10.f, c.exponent);
        EXPECT_EQ(korin::core::fast_atof(c.text), expected) << c.text;
    }
}

TEST(FastAtof, SignAndOverflow)
{
    float value = 1.f;
    korin::core::fast_atof_move("-0", value);
    EXPECT_EQ(value, 0.f);
    EXPECT_TRUE(std::signbit(value));

    EXPECT_TRUE(std::isinf(korin::core::fast_atof("1e99999")));
    EXPECT_TRUE(std::isinf(korin::core::fast_atof("99999999999999999999999999999999999999999")));
    EXPECT_LT(korin::core::fast_atof("-1e400"), 0.f);
    EXPECT_FLOAT_EQ(korin::core::fast_atof_table[0], 0.f);
    EXPECT_FLOAT_EQ(korin::core::fast_atof_table[15], 1e-15f);
}

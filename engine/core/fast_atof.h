#pragma once
// The engine's float parser for texts it reads back from its own files: numbers in
// attribute values, number lists and XML attributes. Faster than the system library
// and independent of the locale.

#include <cmath>
#include <cstdint>
#include <limits>

namespace korin {
namespace core {

// Entry n is the float nearest 10^-n: the scale of a fraction of n digits.
inline constexpr float fast_atof_table[16] = {0.f,     0.1f,    0.01f,    0.001f,    0.0001f,    0.00001f,
                                              0.000001f, 0.0000001f, 0.00000001f, 0.000000001f, 0.0000000001f,
                                              0.00000000001f, 0.000000000001f, 0.0000000000001f,
                                              0.00000000000001f, 0.000000000000001f};

// Reads a number at `text`: an optional '-', decimal digits, optionally '.' and fraction
// digits, optionally an exponent: a lower-case 'e', an optional sign and digits. No '+' in
// front and no leading white space: such a text reads as 0. The mantissa is a float, scaled by
// powf(10, exponent) in float arithmetic; the sign is applied last, so "-0" gives -0.0.
// Returns where the number stopped. After a fraction the 'e' (and a '-') belong to the number
// even without digits, an exponent of 0; right after the integer digits an 'e' counts only
// when exponent digits follow.
//
// The float writer writes "%g" texts, "1e-05" and "1.23457e+06" among them: an exponent behind
// the integer digits and an exponent with '+' are read, or a saved float outside 1e-4 to 1e6
// would come back as another number. Long digit runs neither wrap nor scale past the table.
inline const char* fast_atof_move(const char* text, float& out)
{
    bool negative = false;
    if (*text == '-')
    {
        negative = true;
        ++text;
    }

    // Integer part: exact in double far beyond what a float can hold; never wraps.
    double integer = 0.0;
    while (*text >= '0' && *text <= '9')
    {
        integer = integer * 10.0 + (*text - '0');
        ++text;
    }
    float value = integer > static_cast<double>(std::numeric_limits<float>::max())
                      ? std::numeric_limits<float>::infinity()
                      : static_cast<float>(integer);

    bool fraction = false;
    if (*text == '.')
    {
        fraction = true;
        ++text;
        // Nine digits fit the 32-bit accumulator; further digits are below float precision
        // and are read over without being added.
        std::uint32_t digitsValue = 0;
        int digits = 0;
        while (*text >= '0' && *text <= '9')
        {
            if (digits < 9)
            {
                digitsValue = digitsValue * 10u + static_cast<std::uint32_t>(*text - '0');
                ++digits;
            }
            ++text;
        }
        value += static_cast<float>(digitsValue) * fast_atof_table[digits];
    }

    if (*text == 'e')
    {
        const char* p = text + 1;
        bool negativeExponent = false;
        if (*p == '-' || (*p == '+' && p[1] >= '0' && p[1] <= '9'))
        {
            negativeExponent = *p == '-';
            ++p;
        }
        if (fraction || (*p >= '0' && *p <= '9'))
        {
            int exponent = 0;
            while (*p >= '0' && *p <= '9')
            {
                // Far past the float range already; the cap keeps the int from overflowing.
                if (exponent < 10000)
                    exponent = exponent * 10 + (*p - '0');
                ++p;
            }
            // Zero stays zero however large the exponent (no 0 * infinity).
            if (value != 0.f)
                value *= std::pow(10.f, static_cast<float>(negativeExponent ? -exponent : exponent));
            text = p;
        }
    }

    out = negative ? -value : value;
    return text;
}

inline float fast_atof(const char* text)
{
    float value = 0.f;
    fast_atof_move(text, value);
    return value;
}

} // namespace core
} // namespace korin

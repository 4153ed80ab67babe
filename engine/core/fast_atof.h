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
// digits, optionally an exponent ('e' or 'E', an optional sign, digits). No '+' in front and
// no leading white space: such a text reads as 0. The sign is applied last, so "-0" gives -0.0.
// Returns where the number stopped: an 'e' that is not followed by exponent digits is left
// unread. The float writer produces exponents ("1e-05", "1.23457e+06"), so they are read back.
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
    double value = integer;

    if (*text == '.')
    {
        ++text;
        // Nine digits fit the 32-bit accumulator; further digits are below float precision
        // and are read over without being added.
        std::uint32_t fraction = 0;
        int digits = 0;
        while (*text >= '0' && *text <= '9')
        {
            if (digits < 9)
            {
                fraction = fraction * 10u + static_cast<std::uint32_t>(*text - '0');
                ++digits;
            }
            ++text;
        }
        value = static_cast<double>(static_cast<float>(integer) + static_cast<float>(fraction) * fast_atof_table[digits]);
    }

    if (*text == 'e' || *text == 'E')
    {
        const char* p = text + 1;
        bool negativeExponent = false;
        if (*p == '-' || *p == '+')
        {
            negativeExponent = *p == '-';
            ++p;
        }
        if (*p >= '0' && *p <= '9')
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
            if (value != 0.0)
                value *= std::pow(10.0, negativeExponent ? -exponent : exponent);
            text = p;
        }
    }

    float result;
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        result = std::numeric_limits<float>::infinity();
    else
        result = static_cast<float>(value);
    out = negative ? -result : result;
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

#pragma once
// Conversions of values that come from HUD data: sums and products are made wide and brought
// back into the int range, and a float that no int can hold (or that is not a number) becomes
// the nearest int (0), so that no layout, however odd, overflows.

#include <climits>
#include <cstdint>

inline int clampToInt(std::int64_t value)
{
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

inline int clampToInt(double value)
{
    if (value != value)
        return 0;
    return value >= static_cast<double>(INT_MAX) ? INT_MAX
           : value <= static_cast<double>(INT_MIN) ? INT_MIN
                                                    : static_cast<int>(value);
}

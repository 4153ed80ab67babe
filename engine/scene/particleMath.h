#pragma once
// Small numeric steps the generic particle system's emitters and affectors share: turns by whole
// degrees, float-to-integer conversions that stay defined for any value, and the per-particle
// random variation of the size and spin affectors.

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/os.h"

namespace korin {
namespace scene {
namespace particleMath {

// Cosine and sine of an angle in degrees, converted in double precision and rounded to float.
inline void cosSinDegrees(double degrees, float& c, float& s)
{
    const double radians = degrees * 0.017453292519943295;
    c = static_cast<float>(std::cos(radians));
    s = static_cast<float>(std::sin(radians));
}

// Truncation toward zero into 32-bit unsigned; values outside the range (and NaN) saturate
// instead of leaving the conversion undefined.
inline std::uint32_t toUnsigned(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Truncation toward zero into 32-bit signed, saturating; NaN gives 0.
inline std::int32_t toSigned(float value)
{
    if (value != value)
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The random variation a new particle takes from an affector's variation in percent:
// (rand() mod ⌊variation × 100⌋) ÷ 100. A variation below 0.01 gives no whole step to draw
// from and counts as none.
inline float drawVariation(float variation)
{
    if (!(variation > 0.0f))
        return 0.0f;
    const std::int32_t steps = toSigned(variation * 100.0f);
    if (steps <= 0)
        return 0.0f;
    return static_cast<float>(os::Randomizer::rand() % steps) / 100.0f;
}

} // namespace particleMath
} // namespace scene
} // namespace korin

#pragma once
// Constants and scalar helpers shared by the engine's geometry types.

#include <climits>
#include <cmath>

namespace korin
{
namespace core
{

// Tolerance of float comparisons: matrix inversion, line-plane tests, equals().
constexpr float ROUNDING_ERROR_32 = 0.000001f;
constexpr double ROUNDING_ERROR_64 = 0.00000001;

constexpr float PI = 3.14159265359f;
constexpr double PI64 = 3.1415926535897932384626433832795028841971693993751;
constexpr float HALF_PI = PI / 2.0f;

constexpr float DEGTORAD = PI / 180.0f;
constexpr float RADTODEG = 180.0f / PI;
constexpr double DEGTORAD64 = PI64 / 180.0;
constexpr double RADTODEG64 = 180.0 / PI64;

template <class T> constexpr const T& min_(const T& a, const T& b) { return a < b ? a : b; }

template <class T> constexpr const T& max_(const T& a, const T& b) { return a < b ? b : a; }

template <class T> constexpr const T& clamp(const T& value, const T& low, const T& high)
{
    return min_(max_(value, low), high);
}

inline bool equals(float a, float b, float tolerance = ROUNDING_ERROR_32)
{
    return a + tolerance >= b && a - tolerance <= b;
}

inline bool equals(double a, double b, double tolerance = ROUNDING_ERROR_64)
{
    return a + tolerance >= b && a - tolerance <= b;
}

inline bool equals(int a, int b, int tolerance = 0) { return a + tolerance >= b && a - tolerance <= b; }

inline bool iszero(float a, float tolerance = ROUNDING_ERROR_32) { return std::fabs(a) <= tolerance; }
inline bool iszero(double a, double tolerance = ROUNDING_ERROR_64) { return std::fabs(a) <= tolerance; }
inline bool iszero(int a, int tolerance = 0) { return (a < 0 ? -a : a) <= tolerance; }

// Square roots in the element type's own precision; integer elements go through double
// and are truncated.
inline float squareroot(float a) { return std::sqrt(a); }
inline double squareroot(double a) { return std::sqrt(a); }
inline int squareroot(int a) { return static_cast<int>(std::sqrt(static_cast<double>(a))); }

inline float reciprocal_squareroot(float a) { return 1.0f / std::sqrt(a); }
inline double reciprocal_squareroot(double a) { return 1.0 / std::sqrt(a); }

// Float to int toward zero; values an int cannot hold are clamped, NaN gives 0.
inline int truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.f)
        return INT_MAX;
    if (value <= -2147483648.f)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace core
} // namespace korin

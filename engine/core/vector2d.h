/*
 * Does per-component arithmetic, length and blending on an X, Y pair. The plain operators return a
 * new vector, while the compound ones, set(), normalize() and interpolate() change this one and
 * return it, so calls can be chained. Lengths are built from squares computed in T, so an integer
 * T must have room for them.
 */
#pragma once
// Two-component vector of the engine.

#include <type_traits>

#include "engine/core/korinMath.h"

namespace korin
{
namespace core
{

template <class T> class vector2d
{
public:
    constexpr vector2d() : X(0), Y(0) {}
    constexpr vector2d(T x, T y) : X(x), Y(y) {}
    // Explicit, so a bare number is not silently taken as a vector.
    constexpr explicit vector2d(T n) : X(n), Y(n) {}

    vector2d operator-() const { return vector2d(-X, -Y); }

    vector2d operator+(const vector2d& o) const { return vector2d(X + o.X, Y + o.Y); }
    vector2d& operator+=(const vector2d& o)
    {
        X += o.X;
        Y += o.Y;
        return *this;
    }
    vector2d operator-(const vector2d& o) const { return vector2d(X - o.X, Y - o.Y); }
    vector2d& operator-=(const vector2d& o)
    {
        X -= o.X;
        Y -= o.Y;
        return *this;
    }
    // Per component, not a dot product: (2, 3) * (4, 5) is (8, 15), while dotProduct() gives 23.
    vector2d operator*(const vector2d& o) const { return vector2d(X * o.X, Y * o.Y); }
    vector2d& operator*=(const vector2d& o)
    {
        X *= o.X;
        Y *= o.Y;
        return *this;
    }
    vector2d operator*(T v) const { return vector2d(X * v, Y * v); }
    vector2d& operator*=(T v)
    {
        X *= v;
        Y *= v;
        return *this;
    }
    vector2d operator/(const vector2d& o) const { return vector2d(X / o.X, Y / o.Y); }
    vector2d& operator/=(const vector2d& o)
    {
        X /= o.X;
        Y /= o.Y;
        return *this;
    }
    vector2d operator/(T v) const { return vector2d(X / v, Y / v); }
    // The divisor is a copy, so v /= v.X divides both components by the old X.
    vector2d& operator/=(T v)
    {
        X /= v;
        Y /= v;
        return *this;
    }

    // Exact comparison; equals() compares with a tolerance.
    bool operator==(const vector2d& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const vector2d& o) const { return !(*this == o); }
    // The tolerance applies to each axis separately, not to the distance. The core:: prefix is
    // needed because the bare name would find this member.
    bool equals(const vector2d& o, T tolerance = static_cast<T>(ROUNDING_ERROR_32)) const
    {
        return core::equals(X, o.X, tolerance) && core::equals(Y, o.Y, tolerance);
    }

    vector2d& set(T x, T y)
    {
        X = x;
        Y = y;
        return *this;
    }
    vector2d& set(const vector2d& o)
    {
        X = o.X;
        Y = o.Y;
        return *this;
    }

    T getLength() const { return squareroot(X * X + Y * Y); }
    T getLengthSQ() const { return X * X + Y * Y; }
    T dotProduct(const vector2d& o) const { return X * o.X + Y * o.Y; }
    T getDistanceFrom(const vector2d& o) const { return (*this - o).getLength(); }
    // Saves the root when comparing distances: (0, 0) to (3, 4) gives 25, to be held against a
    // squared radius.
    T getDistanceFromSQ(const vector2d& o) const { return (*this - o).getLengthSQ(); }

    // Scales by 1 / sqrt(squared length); a vector of length 0 stays as it is.
    vector2d& normalize()
    {
        using S = std::conditional_t<std::is_floating_point_v<T>, T, double>;
        // An integer T switches to double here, since a reciprocal length below 1 would be cut to
        // 0.
        const S length = static_cast<S>(X * X + Y * Y);
        if (length == 0)
            return *this;
        const S scale = reciprocal_squareroot(length);
        // For an integer T the cast drops fractions, so (3, 4) scales to 0.6 and 0.8 and ends as
        // (0, 0).
        X = static_cast<T>(X * scale);
        Y = static_cast<T>(Y * scale);
        return *this;
    }

    // This vector at d = 1, other at d = 0.
    vector2d getInterpolated(const vector2d& other, float d) const
    {
        // The weights add up to 1: X 10 blended with other X 20 at d = 0.25 is 15 + 2.5 = 17.5.
        // Values of d outside 0 to 1 extrapolate.
        const float inv = 1.0f - d;
        return vector2d(static_cast<T>(other.X * inv + X * d), static_cast<T>(other.Y * inv + Y * d));
    }

    // a at d = 1, b at d = 0; the result is stored in this vector.
    vector2d& interpolate(const vector2d& a, const vector2d& b, float d)
    {
        // Each line reads just its own component, so a or b may be this vector.
        X = static_cast<T>(b.X + (a.X - b.X) * d);
        Y = static_cast<T>(b.Y + (a.Y - b.Y) * d);
        return *this;
    }

    T X;
    T Y;
};

// Allows the number on the left. It is cast to T before multiplying, so 0.5 times an integer
// vector gives zeros.
template <class S, class T>
requires std::is_arithmetic_v<S> vector2d<T>
operator*(S scalar, const vector2d<T>& v) { return v * static_cast<T>(scalar); }

} // namespace core
} // namespace korin

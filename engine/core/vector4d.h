/*
 * Holds four components of type T and does arithmetic on them, treating W like the other three.
 * The plain operators return a new vector, while the assigning forms change this one and return it
 * so that calls can be chained. Lengths come from the sum of squares, and comparison is either
 * exact or within a tolerance.
 */
#pragma once
// Four-component vector of the engine: shader parameters and colours as floats.

#include <type_traits>

#include "engine/core/korinMath.h"

namespace korin
{
namespace core
{

template <class T> class vector4d
{
public:
    constexpr vector4d() : X(0), Y(0), Z(0), W(0) {}
    constexpr vector4d(T x, T y, T z, T w) : X(x), Y(y), Z(z), W(w) {}
    constexpr explicit vector4d(T n) : X(n), Y(n), Z(n), W(n) {}

    vector4d operator-() const { return vector4d(-X, -Y, -Z, -W); }

    vector4d operator+(const vector4d& o) const { return vector4d(X + o.X, Y + o.Y, Z + o.Z, W + o.W); }
    vector4d& operator+=(const vector4d& o)
    {
        // Each component reads only its own counterpart, so adding a vector to itself is fine.
        X += o.X;
        Y += o.Y;
        Z += o.Z;
        W += o.W;
        return *this;
    }
    vector4d operator-(const vector4d& o) const { return vector4d(X - o.X, Y - o.Y, Z - o.Z, W - o.W); }
    vector4d& operator-=(const vector4d& o)
    {
        X -= o.X;
        Y -= o.Y;
        Z -= o.Z;
        W -= o.W;
        return *this;
    }
    vector4d operator*(const vector4d& o) const { return vector4d(X * o.X, Y * o.Y, Z * o.Z, W * o.W); }
    vector4d& operator*=(const vector4d& o)
    {
        X *= o.X;
        Y *= o.Y;
        Z *= o.Z;
        W *= o.W;
        return *this;
    }
    vector4d operator*(T v) const { return vector4d(X * v, Y * v, Z * v, W * v); }
    vector4d& operator*=(T v)
    {
        // The factor arrives by value, so scaling a vector by its own X uses the old X for all
        // four components.
        X *= v;
        Y *= v;
        Z *= v;
        W *= v;
        return *this;
    }
    vector4d operator/(T v) const { return vector4d(X / v, Y / v, Z / v, W / v); }
    vector4d& operator/=(T v)
    {
        X /= v;
        Y /= v;
        Z /= v;
        W /= v;
        return *this;
    }

    // Exact comparison; equals() compares with a tolerance.
    bool operator==(const vector4d& o) const { return X == o.X && Y == o.Y && Z == o.Z && W == o.W; }
    bool operator!=(const vector4d& o) const { return !(*this == o); }
    bool equals(const vector4d& o, T tolerance = static_cast<T>(ROUNDING_ERROR_32)) const
    {
        // The qualification is needed: inside the class the plain name finds this member and hides
        // the scalar function.
        return core::equals(X, o.X, tolerance) && core::equals(Y, o.Y, tolerance) && core::equals(Z, o.Z, tolerance) &&
               core::equals(W, o.W, tolerance);
    }

    vector4d& set(T x, T y, T z, T w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
        return *this;
    }

    T dotProduct(const vector4d& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }
    T getLengthSQ() const { return X * X + Y * Y + Z * Z + W * W; }
    T getLength() const { return squareroot(getLengthSQ()); }

    T X;
    T Y;
    T Z;
    T W;
};

// Allows the scalar on the left. It is converted to T before multiplying, so 2.5 times an int
// vector (1, 2, 3, 4) gives (2, 4, 6, 8).
template <class S, class T>
requires std::is_arithmetic_v<S> vector4d<T>
operator*(S scalar, const vector4d<T>& v) { return v * static_cast<T>(scalar); }

} // namespace core
} // namespace korin

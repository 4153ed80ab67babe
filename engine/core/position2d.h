/*
 * Gives a 2D point component-wise arithmetic: the plain operators return a new point, while the
 * compound forms change the point in place and return it for chaining. A size acts as an offset,
 * its width applied to X and its height to Y.
 */
#pragma once
// A point in 2D, in screen pixels or in fractions of the screen.

#include "engine/core/dimension2d.h"

namespace korin
{
namespace core
{

template <class T> class position2d
{
public:
    constexpr position2d() : X(0), Y(0) {}
    constexpr position2d(T x, T y) : X(x), Y(y) {}

    position2d operator-() const { return position2d(-X, -Y); }
    position2d operator+(const position2d& o) const { return position2d(X + o.X, Y + o.Y); }
    position2d& operator+=(const position2d& o)
    {
        X += o.X;
        Y += o.Y;
        return *this;
    }
    position2d operator-(const position2d& o) const { return position2d(X - o.X, Y - o.Y); }
    position2d& operator-=(const position2d& o)
    {
        X -= o.X;
        Y -= o.Y;
        return *this;
    }
    // From one corner of a rectangle this reaches the opposite one: (10, 20) plus 30 by 40 gives
    // (40, 60).
    position2d operator+(const dimension2d<T>& d) const { return position2d(X + d.Width, Y + d.Height); }
    position2d& operator+=(const dimension2d<T>& d)
    {
        X += d.Width;
        Y += d.Height;
        return *this;
    }
    position2d operator-(const dimension2d<T>& d) const { return position2d(X - d.Width, Y - d.Height); }
    position2d& operator-=(const dimension2d<T>& d)
    {
        X -= d.Width;
        Y -= d.Height;
        return *this;
    }
    position2d operator*(T v) const { return position2d(X * v, Y * v); }
    // With an integer T each quotient is cut toward zero, so (7, -7) / 2 gives (3, -3), and v must
    // not be zero.
    position2d operator/(T v) const { return position2d(X / v, Y / v); }

    // Compares exactly, without a tolerance, so fractions that differ only by rounding are
    // unequal.
    bool operator==(const position2d& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const position2d& o) const { return !(*this == o); }

    T X;
    T Y;
};

} // namespace core
} // namespace korin

/*
 * Keeps a rectangle as two public corners and works out size, area and centre from them on each
 * call, so writing a corner directly leaves nothing stale. The tests and clipAgainst() expect
 * ordered corners, with upper-left not beyond lower-right on either axis. Constructors store what
 * they are given, so corners from an unordered source, such as a drag in any direction, need
 * repair() first.
 */
#pragma once
// Axis-aligned 2D rectangle given by its upper-left and lower-right corners.

#include "engine/core/dimension2d.h"
#include "engine/core/position2d.h"

namespace korin
{
namespace core
{

template <class T> class rect
{
public:
    constexpr rect() : UpperLeftCorner(0, 0), LowerRightCorner(0, 0) {}
    constexpr rect(T x, T y, T x2, T y2) : UpperLeftCorner(x, y), LowerRightCorner(x2, y2) {}
    constexpr rect(const position2d<T>& upperLeft, const position2d<T>& lowerRight)
        : UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight)
    {
    }
    // The far corner is position plus size: position (10, 20) with size (30, 40) ends at (40, 60),
    // and getWidth() gives 30 again.
    constexpr rect(const position2d<T>& pos, const dimension2d<T>& size)
        : UpperLeftCorner(pos), LowerRightCorner(pos.X + size.Width, pos.Y + size.Height)
    {
    }

    rect operator+(const position2d<T>& pos) const
    {
        rect r(*this);
        return r += pos;
    }
    rect& operator+=(const position2d<T>& pos)
    {
        UpperLeftCorner += pos;
        LowerRightCorner += pos;
        return *this;
    }
    rect operator-(const position2d<T>& pos) const
    {
        rect r(*this);
        return r -= pos;
    }
    rect& operator-=(const position2d<T>& pos)
    {
        UpperLeftCorner -= pos;
        LowerRightCorner -= pos;
        return *this;
    }

    bool operator==(const rect& o) const
    {
        return UpperLeftCorner == o.UpperLeftCorner && LowerRightCorner == o.LowerRightCorner;
    }
    bool operator!=(const rect& o) const { return !(*this == o); }

    // A plain difference, negative while the corners are swapped. For an integer T it is one less
    // than the number of columns isPointInside() accepts: 0 to 10 is width 10 but holds 11 values.
    T getWidth() const { return LowerRightCorner.X - UpperLeftCorner.X; }
    T getHeight() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }
    dimension2d<T> getSize() const { return dimension2d<T>(getWidth(), getHeight()); }
    T getArea() const { return getWidth() * getHeight(); }
    // For an integer T the halving drops the fraction toward zero: corners 0 and 5 give 2.
    position2d<T> getCenter() const
    {
        return position2d<T>((UpperLeftCorner.X + LowerRightCorner.X) / 2,
                             (UpperLeftCorner.Y + LowerRightCorner.Y) / 2);
    }

    // Corners included on both sides.
    bool isPointInside(const position2d<T>& pos) const
    {
        return UpperLeftCorner.X <= pos.X && UpperLeftCorner.Y <= pos.Y && LowerRightCorner.X >= pos.X &&
               LowerRightCorner.Y >= pos.Y;
    }

    // True when the two rectangles share an area (touching edges do not count).
    bool isRectCollided(const rect& other) const
    {
        // Each comparison rules out a gap on one side, and all four must hold. The spans 0 to 10
        // and 10 to 20 fail because 10 > 10 is false.
        return LowerRightCorner.Y > other.UpperLeftCorner.Y && UpperLeftCorner.Y < other.LowerRightCorner.Y &&
               LowerRightCorner.X > other.UpperLeftCorner.X && UpperLeftCorner.X < other.LowerRightCorner.X;
    }

    // Cuts this rectangle to the part inside other; a rectangle wholly outside becomes empty.
    void clipAgainst(const rect& other)
    {
        // The far corner takes the smaller coordinate and the near corner the larger, which gives
        // the intersection.
        if (other.LowerRightCorner.X < LowerRightCorner.X)
            LowerRightCorner.X = other.LowerRightCorner.X;
        if (other.LowerRightCorner.Y < LowerRightCorner.Y)
            LowerRightCorner.Y = other.LowerRightCorner.Y;
        if (other.UpperLeftCorner.X > UpperLeftCorner.X)
            UpperLeftCorner.X = other.UpperLeftCorner.X;
        if (other.UpperLeftCorner.Y > UpperLeftCorner.Y)
            UpperLeftCorner.Y = other.UpperLeftCorner.Y;
        // Without an overlap the near corner has now passed the far one, so it is pulled back to
        // give size 0 instead of a negative one. Cutting 0 to 10 against 20 to 30 gives near 20
        // and far 10, then near 10.
        if (UpperLeftCorner.Y > LowerRightCorner.Y)
            UpperLeftCorner.Y = LowerRightCorner.Y;
        if (UpperLeftCorner.X > LowerRightCorner.X)
            UpperLeftCorner.X = LowerRightCorner.X;
    }

    // Swaps corner coordinates where the upper-left one lies beyond the lower-right one.
    void repair()
    {
        // The axes are handled separately, so (10, 0)-(0, 5) becomes (0, 0)-(10, 5) with Y
        // unchanged.
        if (LowerRightCorner.X < UpperLeftCorner.X)
        {
            const T t = LowerRightCorner.X;
            LowerRightCorner.X = UpperLeftCorner.X;
            UpperLeftCorner.X = t;
        }
        if (LowerRightCorner.Y < UpperLeftCorner.Y)
        {
            const T t = LowerRightCorner.Y;
            LowerRightCorner.Y = UpperLeftCorner.Y;
            UpperLeftCorner.Y = t;
        }
    }

    bool isValid() const { return LowerRightCorner.X >= UpperLeftCorner.X && LowerRightCorner.Y >= UpperLeftCorner.Y; }

    // Grows the rectangle just enough to hold p. To bound a set of points, start with both corners
    // on the first point: a default rectangle already holds (0, 0), so adding (5, 5) and (8, 9) to
    // it gives (0, 0)-(8, 9).
    void addInternalPoint(const position2d<T>& p)
    {
        if (p.X > LowerRightCorner.X)
            LowerRightCorner.X = p.X;
        if (p.Y > LowerRightCorner.Y)
            LowerRightCorner.Y = p.Y;
        if (p.X < UpperLeftCorner.X)
            UpperLeftCorner.X = p.X;
        if (p.Y < UpperLeftCorner.Y)
            UpperLeftCorner.Y = p.Y;
    }

    position2d<T> UpperLeftCorner;
    position2d<T> LowerRightCorner;
};

} // namespace core
} // namespace korin

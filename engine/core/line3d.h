#pragma once
// A 3D segment from start to end.

#include "engine/core/vector3d.h"

namespace korin
{
namespace core
{

template <class T> class line3d
{
public:
    constexpr line3d() : start(0, 0, 0), end(0, 0, 0) {}
    constexpr line3d(T xa, T ya, T za, T xb, T yb, T zb) : start(xa, ya, za), end(xb, yb, zb) {}
    constexpr line3d(const vector3d<T>& s, const vector3d<T>& e) : start(s), end(e) {}

    line3d operator+(const vector3d<T>& p) const { return line3d(start + p, end + p); }
    line3d& operator+=(const vector3d<T>& p)
    {
        start += p;
        end += p;
        return *this;
    }
    line3d operator-(const vector3d<T>& p) const { return line3d(start - p, end - p); }
    line3d& operator-=(const vector3d<T>& p)
    {
        start -= p;
        end -= p;
        return *this;
    }

    bool operator==(const line3d& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line3d& o) const { return !(*this == o); }

    void setLine(const vector3d<T>& s, const vector3d<T>& e)
    {
        start = s;
        end = e;
    }
    void setLine(T xa, T ya, T za, T xb, T yb, T zb)
    {
        start.set(xa, ya, za);
        end.set(xb, yb, zb);
    }

    T getLength() const { return start.getDistanceFrom(end); }
    T getLengthSQ() const { return start.getDistanceFromSQ(end); }
    vector3d<T> getMiddle() const { return (start + end) / static_cast<T>(2); }
    vector3d<T> getVector() const { return end - start; }

    // Meant for points on the line: true when point lies between the ends (inclusive).
    bool isPointBetweenStartAndEnd(const vector3d<T>& point) const { return point.isBetweenPoints(start, end); }

    // The point of the segment closest to p, clamped to the ends. A segment of length 0
    // has only one point, its start.
    vector3d<T> getClosestPoint(const vector3d<T>& p) const
    {
        const vector3d<T> v = end - start;
        const T d = v.getLength();
        if (d == 0)
            return start;
        const T t = (p - start).dotProduct(v) / d;
        if (t < 0)
            return start;
        if (t > d)
            return end;
        return start + v * (t / d);
    }

    vector3d<T> start;
    vector3d<T> end;
};

} // namespace core
} // namespace korin

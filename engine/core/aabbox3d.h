#pragma once
// Axis-aligned 3D box given by its minimum and maximum corners.

#include "engine/core/line3d.h"
#include "engine/core/vector3d.h"

namespace korin
{
namespace core
{

template <class T> class aabbox3d
{
public:
    constexpr aabbox3d() : MinEdge(-1, -1, -1), MaxEdge(1, 1, 1) {}
    constexpr aabbox3d(const vector3d<T>& min, const vector3d<T>& max) : MinEdge(min), MaxEdge(max) {}
    constexpr explicit aabbox3d(const vector3d<T>& point) : MinEdge(point), MaxEdge(point) {}
    constexpr aabbox3d(T minx, T miny, T minz, T maxx, T maxy, T maxz)
        : MinEdge(minx, miny, minz), MaxEdge(maxx, maxy, maxz)
    {
    }

    bool operator==(const aabbox3d& o) const { return MinEdge == o.MinEdge && MaxEdge == o.MaxEdge; }
    bool operator!=(const aabbox3d& o) const { return !(*this == o); }

    // The box shrinks to the single point.
    void reset(T x, T y, T z)
    {
        MaxEdge.set(x, y, z);
        MinEdge = MaxEdge;
    }
    void reset(const vector3d<T>& point) { MinEdge = MaxEdge = point; }
    void reset(const aabbox3d& box) { *this = box; }

    void addInternalPoint(const vector3d<T>& p) { addInternalPoint(p.X, p.Y, p.Z); }
    void addInternalPoint(T x, T y, T z)
    {
        if (x > MaxEdge.X)
            MaxEdge.X = x;
        if (y > MaxEdge.Y)
            MaxEdge.Y = y;
        if (z > MaxEdge.Z)
            MaxEdge.Z = z;
        if (x < MinEdge.X)
            MinEdge.X = x;
        if (y < MinEdge.Y)
            MinEdge.Y = y;
        if (z < MinEdge.Z)
            MinEdge.Z = z;
    }

    // Adds the other box's MaxEdge and then its MinEdge as points.
    void addInternalBox(const aabbox3d& b)
    {
        addInternalPoint(b.MaxEdge);
        addInternalPoint(b.MinEdge);
    }

    vector3d<T> getCenter() const { return (MinEdge + MaxEdge) / static_cast<T>(2); }
    vector3d<T> getExtent() const { return MaxEdge - MinEdge; }
    bool isEmpty() const { return MinEdge == MaxEdge; }
    T getVolume() const
    {
        const vector3d<T> e = getExtent();
        return e.X * e.Y * e.Z;
    }
    T getArea() const
    {
        const vector3d<T> e = getExtent();
        return 2 * (e.X * e.Y + e.X * e.Z + e.Y * e.Z);
    }

    // Swaps coordinates per axis where MinEdge lies above MaxEdge.
    void repair()
    {
        T t;
        if (MinEdge.X > MaxEdge.X)
        {
            t = MinEdge.X;
            MinEdge.X = MaxEdge.X;
            MaxEdge.X = t;
        }
        if (MinEdge.Y > MaxEdge.Y)
        {
            t = MinEdge.Y;
            MinEdge.Y = MaxEdge.Y;
            MaxEdge.Y = t;
        }
        if (MinEdge.Z > MaxEdge.Z)
        {
            t = MinEdge.Z;
            MinEdge.Z = MaxEdge.Z;
            MaxEdge.Z = t;
        }
    }

    bool isValid() const { return MinEdge.X <= MaxEdge.X && MinEdge.Y <= MaxEdge.Y && MinEdge.Z <= MaxEdge.Z; }

    // This box at d = 1, other at d = 0.
    aabbox3d getInterpolated(const aabbox3d& other, float d) const
    {
        const float inv = 1.0f - d;
        return aabbox3d(other.MinEdge * inv + MinEdge * d, other.MaxEdge * inv + MaxEdge * d);
    }

    // The faces count as inside.
    bool isPointInside(const vector3d<T>& p) const
    {
        return p.X >= MinEdge.X && p.X <= MaxEdge.X && p.Y >= MinEdge.Y && p.Y <= MaxEdge.Y && p.Z >= MinEdge.Z &&
               p.Z <= MaxEdge.Z;
    }

    // The faces count as outside.
    bool isPointTotalInside(const vector3d<T>& p) const
    {
        return p.X > MinEdge.X && p.X < MaxEdge.X && p.Y > MinEdge.Y && p.Y < MaxEdge.Y && p.Z > MinEdge.Z &&
               p.Z < MaxEdge.Z;
    }

    // Boxes that touch intersect.
    bool intersectsWithBox(const aabbox3d& o) const
    {
        return MinEdge.X <= o.MaxEdge.X && MinEdge.Y <= o.MaxEdge.Y && MinEdge.Z <= o.MaxEdge.Z &&
               MaxEdge.X >= o.MinEdge.X && MaxEdge.Y >= o.MinEdge.Y && MaxEdge.Z >= o.MinEdge.Z;
    }

    // True when this box lies inside other (faces may touch).
    bool isFullInside(const aabbox3d& o) const
    {
        return MinEdge.X >= o.MinEdge.X && MinEdge.Y >= o.MinEdge.Y && MinEdge.Z >= o.MinEdge.Z &&
               MaxEdge.X <= o.MaxEdge.X && MaxEdge.Y <= o.MaxEdge.Y && MaxEdge.Z <= o.MaxEdge.Z;
    }

    // The eight corners: corner k takes the maximum on X when k & 4, on Y when k & 1 and
    // on Z when k & 2; corner 0 is MinEdge and corner 7 MaxEdge.
    void getEdges(vector3d<T>* out) const
    {
        const vector3d<T> c = getCenter();
        const vector3d<T> h = c - MaxEdge;
        out[0].set(c.X + h.X, c.Y + h.Y, c.Z + h.Z);
        out[1].set(c.X + h.X, c.Y - h.Y, c.Z + h.Z);
        out[2].set(c.X + h.X, c.Y + h.Y, c.Z - h.Z);
        out[3].set(c.X + h.X, c.Y - h.Y, c.Z - h.Z);
        out[4].set(c.X - h.X, c.Y + h.Y, c.Z + h.Z);
        out[5].set(c.X - h.X, c.Y - h.Y, c.Z + h.Z);
        out[6].set(c.X - h.X, c.Y + h.Y, c.Z - h.Z);
        out[7].set(c.X - h.X, c.Y - h.Y, c.Z - h.Z);
    }

    // Slab test of a segment. On true, the segment's points from parameter tEnter to tLeave
    // (0 = start, 1 = end) lie inside the box.
    bool intersectsWithSegment(const line3d<T>& s, T& tEnter, T& tLeave) const
    {
        tEnter = 0;
        tLeave = 1;
        return intersectsWithLine_impl_1d(MinEdge.X, MaxEdge.X, s.start.X, s.end.X, tEnter, tLeave) &&
               intersectsWithLine_impl_1d(MinEdge.Y, MaxEdge.Y, s.start.Y, s.end.Y, tEnter, tLeave) &&
               intersectsWithLine_impl_1d(MinEdge.Z, MaxEdge.Z, s.start.Z, s.end.Z, tEnter, tLeave);
    }

    // One axis of the slab test: narrows [tEnter, tLeave] to the part of the segment between
    // min and max on this axis. Never divides for a segment of length 0 along the axis.
    static bool intersectsWithLine_impl_1d(T min, T max, T start, T end, T& tEnter, T& tLeave)
    {
        const T len = end - start;
        T t0;
        T t1;
        if (end > start)
        {
            if (max < start || end < min)
                return false;
            t0 = start < min ? (min - start) / len : 0;
            t1 = max < end ? (max - start) / len : 1;
        }
        else
        {
            if (max < end || start < min)
                return false;
            t0 = max < start ? (max - start) / len : 0;
            t1 = end < min ? (min - start) / len : 1;
        }
        if (t0 > tEnter)
            tEnter = t0;
        if (t1 < tLeave)
            tLeave = t1;
        return tEnter <= tLeave;
    }

    vector3d<T> MinEdge;
    vector3d<T> MaxEdge;
};

} // namespace core
} // namespace korin

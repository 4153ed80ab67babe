#pragma once
// Triangle of three 3D points, with the line tests of picking and collision.

#include "engine/core/korinMath.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

namespace korin
{
namespace core
{

template <class T> class triangle3d
{
public:
    constexpr triangle3d() {}
    constexpr triangle3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
        : pointA(a), pointB(b), pointC(c)
    {
    }

    bool operator==(const triangle3d& o) const
    {
        return pointA == o.pointA && pointB == o.pointB && pointC == o.pointC;
    }
    bool operator!=(const triangle3d& o) const { return !(*this == o); }

    void set(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
    {
        pointA = a;
        pointB = b;
        pointC = c;
    }

    // The plane through the three points (normal as plane3d::setPlane orders it).
    plane3d<T> getPlane() const { return plane3d<T>(pointA, pointB, pointC); }

    // Inside or on an edge; the point is not tested against the triangle's plane.
    bool isPointInside(const vector3d<T>& p) const
    {
        return isOnSameSide(p, pointA, pointB, pointC) && isOnSameSide(p, pointB, pointA, pointC) &&
               isOnSameSide(p, pointC, pointA, pointB);
    }

    // True when p1 and p2 lie on the same side of the line through a and b; a point on that
    // line counts as the same side.
    static bool isOnSameSide(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& a, const vector3d<T>& b)
    {
        const vector3d<T> bminusa = b - a;
        const vector3d<T> cp1 = bminusa.crossProduct(p1 - a);
        const vector3d<T> cp2 = bminusa.crossProduct(p2 - a);
        return cp1.dotProduct(cp2) >= 0;
    }

    // Meets the unbounded line through linePoint along lineVect with the triangle's plane;
    // false (out untouched) when the line is parallel to it.
    bool getIntersectionOfPlaneWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                        vector3d<T>& outIntersection) const
    {
        const vector3d<T> normal = getPlane().Normal;
        const T t2 = normal.dotProduct(lineVect);
        if (iszero(t2, static_cast<T>(ROUNDING_ERROR_32)))
            return false;
        const T d = normal.dotProduct(pointA);
        const T t = -(normal.dotProduct(linePoint) - d) / t2;
        outIntersection = linePoint + lineVect * t;
        return true;
    }

    // The plane intersection when it lies inside the triangle. out is written whenever the
    // line meets the plane, also when the point then lies outside.
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                 vector3d<T>& outIntersection) const
    {
        return getIntersectionOfPlaneWithLine(linePoint, lineVect, outIntersection) && isPointInside(outIntersection);
    }

    vector3d<T> pointA;
    vector3d<T> pointB;
    vector3d<T> pointC;
};

} // namespace core
} // namespace korin

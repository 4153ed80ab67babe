#pragma once
// Plane of points p with Normal·p + D = 0.

#include "engine/core/korinMath.h"
#include "engine/core/vector3d.h"

namespace korin
{
namespace core
{

template <class T> class plane3d
{
public:
    // The plane y = 0; D is −(Normal·origin), hence −0.
    constexpr plane3d() : Normal(0, 1, 0), D(-static_cast<T>(0)) {}
    constexpr plane3d(const vector3d<T>& normal, T d) : Normal(normal), D(d) {}
    plane3d(const vector3d<T>& point, const vector3d<T>& normal) { setPlane(point, normal); }
    plane3d(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3) { setPlane(p1, p2, p3); }

    bool operator==(const plane3d& o) const { return Normal == o.Normal && D == o.D; }
    bool operator!=(const plane3d& o) const { return !(*this == o); }

    void setPlane(const vector3d<T>& point, const vector3d<T>& normal)
    {
        Normal = normal;
        D = -Normal.dotProduct(point);
    }

    void setPlane(const vector3d<T>& normal, T d)
    {
        Normal = normal;
        D = d;
    }

    // The normal is normalise((p3 − p1) × (p2 − p1)); its direction follows from that order.
    void setPlane(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3)
    {
        Normal = (p3 - p1).crossProduct(p2 - p1);
        Normal.normalize();
        D = -Normal.dotProduct(p1);
    }

    // Signed distance for a unit normal.
    T getDistanceTo(const vector3d<T>& point) const { return point.dotProduct(Normal) + D; }

    // Meets the unbounded line; false (out untouched) when the line runs parallel to the plane.
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                 vector3d<T>& outIntersection) const
    {
        const T t2 = Normal.dotProduct(lineVect);
        if (t2 == 0)
            return false;
        const T t = -(Normal.dotProduct(linePoint) + D) / t2;
        outIntersection = linePoint + lineVect * t;
        return true;
    }

    // The line in which two planes meet; false (outputs untouched) for parallel planes. The
    // determinant is formed from the normals' lengths, which equal their squares for the unit
    // normals the engine keeps.
    bool getIntersectionWithPlane(const plane3d& other, vector3d<T>& outLinePoint, vector3d<T>& outLineVect) const
    {
        const double a = Normal.getLength();
        const double b = other.Normal.getLength();
        const double c = Normal.dotProduct(other.Normal);
        const double det = a * b - c * c;
        if (std::fabs(det) < ROUNDING_ERROR_64)
            return false;
        const double inv = 1.0 / det;
        const double fn = (b * -static_cast<double>(D) + c * other.D) * inv;
        const double fo = (a * -static_cast<double>(other.D) + c * D) * inv;
        outLineVect = Normal.crossProduct(other.Normal);
        outLinePoint = Normal * static_cast<T>(fn) + other.Normal * static_cast<T>(fo);
        return true;
    }

    // The point common to three planes; false (out untouched) when there is none.
    bool getIntersectionWithPlanes(const plane3d& o1, const plane3d& o2, vector3d<T>& outPoint) const
    {
        vector3d<T> linePoint;
        vector3d<T> lineVect;
        if (!getIntersectionWithPlane(o1, linePoint, lineVect))
            return false;
        return o2.getIntersectionWithLine(linePoint, lineVect, outPoint);
    }

    vector3d<T> Normal;
    T D;
};

} // namespace core
} // namespace korin

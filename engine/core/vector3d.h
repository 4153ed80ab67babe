/*
 * Supplies the 3D arithmetic that the quaternion and triangle code builds on: per-component
 * operators, dot and cross products, lengths, blending and turns about an axis. Methods that
 * change the vector return it for chaining, except the two rotations, which return nothing. Those
 * rotations take degrees and share one private helper that works on a pair of components.
 */
#pragma once
// Three-component vector of the engine: points, directions, Euler angles, scales.

#include <cmath>
#include <type_traits>

#include "engine/core/korinMath.h"

namespace korin
{
namespace core
{

template <class T> class vector3d
{
public:
    constexpr vector3d() : X(0), Y(0), Z(0) {}
    constexpr vector3d(T x, T y, T z) : X(x), Y(y), Z(z) {}
    constexpr explicit vector3d(T n) : X(n), Y(n), Z(n) {}

    vector3d operator-() const { return vector3d(-X, -Y, -Z); }

    vector3d operator+(const vector3d& o) const { return vector3d(X + o.X, Y + o.Y, Z + o.Z); }
    vector3d& operator+=(const vector3d& o)
    {
        X += o.X;
        Y += o.Y;
        Z += o.Z;
        return *this;
    }
    vector3d operator-(const vector3d& o) const { return vector3d(X - o.X, Y - o.Y, Z - o.Z); }
    vector3d& operator-=(const vector3d& o)
    {
        X -= o.X;
        Y -= o.Y;
        Z -= o.Z;
        return *this;
    }
    // Scales each axis by its own factor; use dotProduct() or crossProduct() for the vector
    // products.
    vector3d operator*(const vector3d& o) const { return vector3d(X * o.X, Y * o.Y, Z * o.Z); }
    vector3d& operator*=(const vector3d& o)
    {
        X *= o.X;
        Y *= o.Y;
        Z *= o.Z;
        return *this;
    }
    vector3d operator*(T v) const { return vector3d(X * v, Y * v, Z * v); }
    vector3d& operator*=(T v)
    {
        X *= v;
        Y *= v;
        Z *= v;
        return *this;
    }
    vector3d operator/(const vector3d& o) const { return vector3d(X / o.X, Y / o.Y, Z / o.Z); }
    vector3d& operator/=(const vector3d& o)
    {
        X /= o.X;
        Y /= o.Y;
        Z /= o.Z;
        return *this;
    }
    vector3d operator/(T v) const { return vector3d(X / v, Y / v, Z / v); }
    // Taken by value, so dividing by one of this vector's own components uses its old value
    // throughout.
    vector3d& operator/=(T v)
    {
        X /= v;
        Y /= v;
        Z /= v;
        return *this;
    }

    // Exact comparison; equals() compares with a tolerance.
    bool operator==(const vector3d& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
    bool operator!=(const vector3d& o) const { return !(*this == o); }
    // Passes when each axis differs by no more than the tolerance, so the total distance may be
    // somewhat larger.
    bool equals(const vector3d& o, T tolerance = static_cast<T>(ROUNDING_ERROR_32)) const
    {
        return core::equals(X, o.X, tolerance) && core::equals(Y, o.Y, tolerance) && core::equals(Z, o.Z, tolerance);
    }

    vector3d& set(T x, T y, T z)
    {
        X = x;
        Y = y;
        Z = z;
        return *this;
    }
    vector3d& set(const vector3d& o)
    {
        X = o.X;
        Y = o.Y;
        Z = o.Z;
        return *this;
    }

    T getLength() const { return squareroot(X * X + Y * Y + Z * Z); }
    T getLengthSQ() const { return X * X + Y * Y + Z * Z; }
    T dotProduct(const vector3d& o) const { return X * o.X + Y * o.Y + Z * o.Z; }
    // Perpendicular to both operands, and zero when they are parallel. (1, 0, 0) × (0, 1, 0) is
    // (0, 0, 1), and swapping the operands flips the sign, so callers such as the quaternion's
    // vector rotation depend on the order.
    vector3d crossProduct(const vector3d& o) const
    {
        return vector3d(Y * o.Z - Z * o.Y, Z * o.X - X * o.Z, X * o.Y - Y * o.X);
    }
    T getDistanceFrom(const vector3d& o) const { return (*this - o).getLength(); }
    T getDistanceFromSQ(const vector3d& o) const { return (*this - o).getLengthSQ(); }

    // Inclusive: the ends count as between.
    bool isBetweenPoints(const vector3d& begin, const vector3d& end) const
    {
        // Compares the distance to each end with the distance between the ends, all squared. This
        // does not test that the point is on the segment: between (0, 0, 0) and (10, 0, 0), the
        // point (5, 3, 0) gives 34 twice against 100 and passes, while (11, 0, 0) gives 121 and
        // fails. On the line itself the test is exact apart from rounding.
        const T f = (end - begin).getLengthSQ();
        return getDistanceFromSQ(begin) <= f && getDistanceFromSQ(end) <= f;
    }

    // Scales by 1 / sqrt(squared length); a vector of length 0 stays as it is.
    vector3d& normalize()
    {
        using S = std::conditional_t<std::is_floating_point_v<T>, T, double>;
        const S length = static_cast<S>(X * X + Y * Y + Z * Z);
        // Returning here avoids the reciprocal of 0, which would spoil all three components.
        if (length == 0)
            return *this;
        const S scale = reciprocal_squareroot(length);
        X = static_cast<T>(X * scale);
        Y = static_cast<T>(Y * scale);
        Z = static_cast<T>(Z * scale);
        return *this;
    }

    // A zero vector stays zero whatever length is asked for, because normalize() leaves it alone.
    // A negative length reverses the direction: (3, 4, 0) set to −10 becomes about (−6, −8, 0).
    vector3d& setLength(T newLength)
    {
        normalize();
        return *this *= newLength;
    }

    // Reverses this vector in place, where the unary minus returns a reversed copy.
    vector3d& invert()
    {
        X = -X;
        Y = -Y;
        Z = -Z;
        return *this;
    }

    // Turns the point about the Y axis through centre; the angle is in degrees.
    void rotateXZBy(double degrees, const vector3d& centre = vector3d())
    {
        // X is passed first, so a positive angle turns +X toward +Z: (1, 0, 0) by 90 degrees goes
        // to about (0, 0, 1). Y is unchanged and centre.Y plays no part.
        rotatePair(X, Z, centre.X, centre.Z, degrees);
    }

    // Turns the point about the X axis through centre; the angle is in degrees.
    void rotateYZBy(double degrees, const vector3d& centre = vector3d())
    {
        // Here a positive angle turns +Y toward +Z, and X is left alone.
        rotatePair(Y, Z, centre.Y, centre.Z, degrees);
    }

    // This vector at d = 1, other at d = 0.
    vector3d getInterpolated(const vector3d& other, float d) const
    {
        // The argument order matches interpolate(): a.getInterpolated(b, d) and interpolate(a, b,
        // d) describe the same blend.
        const float inv = 1.0f - d;
        return vector3d(static_cast<T>(other.X * inv + X * d), static_cast<T>(other.Y * inv + Y * d),
                        static_cast<T>(other.Z * inv + Z * d));
    }

    // a at d = 1, b at d = 0; the result is stored in this vector.
    vector3d& interpolate(const vector3d& a, const vector3d& b, float d)
    {
        // Starts at b and adds the share d of the way to a: from 20 toward 10 at 0.25 gives 17.5.
        X = static_cast<T>(b.X + (a.X - b.X) * d);
        Y = static_cast<T>(b.Y + (a.Y - b.Y) * d);
        Z = static_cast<T>(b.Z + (a.Z - b.Z) * d);
        return *this;
    }

    T X;
    T Y;
    T Z;

private:
    // Turns (a, b) about (centreA, centreB), from the a axis toward the b axis.
    static void rotatePair(T& a, T& b, T centreA, T centreB, double degrees)
    {
        const double angle = degrees * DEGTORAD64;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        // Both offsets are taken before a is overwritten, since the new b needs the old a as well.
        // Turning (3, 1) about (1, 1) by 90 degrees has offsets 2 and 0 and lands at about (1, 3).
        const T da = a - centreA;
        const T db = b - centreB;
        a = static_cast<T>(c * da - s * db + centreA);
        b = static_cast<T>(s * da + c * db + centreB);
    }
};

// The constraint limits the left operand to arithmetic types, so this overload stays out of
// vector-by-vector products.
template <class S, class T>
requires std::is_arithmetic_v<S> vector3d<T>
operator*(S scalar, const vector3d<T>& v) { return v * static_cast<T>(scalar); }

} // namespace core
} // namespace korin

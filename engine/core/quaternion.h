#pragma once
// Rotation quaternion (X, Y, Z, W), W being the scalar part; angles are in radians.
//
// The product a·b rotates by b first and by a afterwards, and rotating a vector with q gives
// the same result as transforming it by the matrix getMatrix_transposed builds from q.

#include <cmath>

#include "engine/core/korinMath.h"
#include "engine/core/matrix4.h"
#include "engine/core/vector3d.h"

namespace korin
{
namespace core
{

class quaternion
{
public:
    // The identity.
    constexpr quaternion() : X(0), Y(0), Z(0), W(1) {}
    constexpr quaternion(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}
    explicit quaternion(const CMatrix4<float>& m) { *this = m; }

    bool operator==(const quaternion& o) const { return X == o.X && Y == o.Y && Z == o.Z && W == o.W; }
    bool operator!=(const quaternion& o) const { return !(*this == o); }
    bool equals(const quaternion& o, float tolerance = ROUNDING_ERROR_32) const
    {
        return core::equals(X, o.X, tolerance) && core::equals(Y, o.Y, tolerance) && core::equals(Z, o.Z, tolerance) &&
               core::equals(W, o.W, tolerance);
    }

    // The rotation part of m (the reverse of getMatrix_transposed), normalised.
    quaternion& operator=(const CMatrix4<float>& m)
    {
        const float t = m[0] + m[5] + m[10];
        if (t > 0)
        {
            const float s = std::sqrt(t + 1.0f);
            W = s * 0.5f;
            const float f = 0.5f / s;
            X = (m[9] - m[6]) * f;
            Y = (m[2] - m[8]) * f;
            Z = (m[4] - m[1]) * f;
        }
        else if (m[0] > m[5] && m[0] > m[10])
        {
            const float s = std::sqrt(m[0] + 1.0f - m[5] - m[10]);
            X = s * 0.5f;
            const float f = 0.5f / s;
            Y = (m[1] + m[4]) * f;
            Z = (m[8] + m[2]) * f;
            W = (m[9] - m[6]) * f;
        }
        else if (m[5] > m[10])
        {
            const float s = std::sqrt(m[5] + 1.0f - m[0] - m[10]);
            Y = s * 0.5f;
            const float f = 0.5f / s;
            X = (m[1] + m[4]) * f;
            Z = (m[6] + m[9]) * f;
            W = (m[2] - m[8]) * f;
        }
        else
        {
            const float s = std::sqrt(m[10] + 1.0f - m[0] - m[5]);
            Z = s * 0.5f;
            const float f = 0.5f / s;
            X = (m[2] + m[8]) * f;
            Y = (m[6] + m[9]) * f;
            W = (m[4] - m[1]) * f;
        }
        return normalize();
    }

    // Rotation by b first, then by this one. Not normalised.
    quaternion operator*(const quaternion& b) const
    {
        quaternion r;
        r.W = W * b.W - X * b.X - Y * b.Y - Z * b.Z;
        r.X = W * b.X + X * b.W + Z * b.Y - Y * b.Z;
        r.Y = W * b.Y + Y * b.W + X * b.Z - Z * b.X;
        r.Z = W * b.Z + Z * b.W + Y * b.X - X * b.Y;
        return r;
    }
    quaternion& operator*=(const quaternion& b) { return *this = *this * b; }

    quaternion operator*(float s) const { return quaternion(X * s, Y * s, Z * s, W * s); }
    quaternion& operator*=(float s)
    {
        X *= s;
        Y *= s;
        Z *= s;
        W *= s;
        return *this;
    }

    quaternion operator+(const quaternion& b) const { return quaternion(X + b.X, Y + b.Y, Z + b.Z, W + b.W); }

    // The vector rotated by this quaternion: with q = (X, Y, Z), u = v × q and u2 = u × q,
    // v + 2·W·u + 2·u2.
    vector3d<float> operator*(const vector3d<float>& v) const
    {
        const vector3d<float> q(X, Y, Z);
        const vector3d<float> u = v.crossProduct(q);
        const vector3d<float> u2 = u.crossProduct(q);
        return v + u * (2.0f * W) + u2 * 2.0f;
    }

    float dotProduct(const quaternion& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }

    quaternion& set(float x, float y, float z, float w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
        return *this;
    }

    // From Euler angles in radians, normalised. A single axis is set by passing 0 for the others.
    quaternion& set(float x, float y, float z)
    {
        double angle = x * 0.5;
        const double sr = std::sin(angle);
        const double cr = std::cos(angle);
        angle = y * 0.5;
        const double sp = std::sin(angle);
        const double cp = std::cos(angle);
        angle = z * 0.5;
        const double sy = std::sin(angle);
        const double cy = std::cos(angle);
        const double cpcy = cp * cy;
        const double spcy = sp * cy;
        const double cpsy = cp * sy;
        const double spsy = sp * sy;
        X = static_cast<float>(sr * cpcy - cr * spsy);
        Y = static_cast<float>(cr * spcy + sr * cpsy);
        Z = static_cast<float>(cr * cpsy - sr * spcy);
        W = static_cast<float>(cr * cpcy + sr * spsy);
        return normalize();
    }
    quaternion& set(const vector3d<float>& euler) { return set(euler.X, euler.Y, euler.Z); }

    // Scales to length 1; a quaternion whose squared length is exactly 1 keeps its bits.
    quaternion& normalize()
    {
        const float n = X * X + Y * Y + Z * Z + W * W;
        if (n == 1.0f)
            return *this;
        return *this *= 1.0f / std::sqrt(n);
    }

    // The rotation matrix of a unit quaternion, zero translation, flag clear.
    void getMatrix_transposed(CMatrix4<float>& out) const
    {
        float* m = out.pointer();
        m[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
        m[1] = 2.0f * X * Y - 2.0f * Z * W;
        m[2] = 2.0f * X * Z + 2.0f * Y * W;
        m[3] = 0.0f;
        m[4] = 2.0f * X * Y + 2.0f * Z * W;
        m[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
        m[6] = 2.0f * Y * Z - 2.0f * X * W;
        m[7] = 0.0f;
        m[8] = 2.0f * X * Z - 2.0f * Y * W;
        m[9] = 2.0f * Y * Z + 2.0f * X * W;
        m[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
        m[11] = 0.0f;
        m[12] = 0.0f;
        m[13] = 0.0f;
        m[14] = 0.0f;
        m[15] = 1.0f;
        out.setDefinitelyIdentityMatrix(false);
    }

    quaternion& makeIdentity() { return set(0.0f, 0.0f, 0.0f, 1.0f); }

    // The conjugate: the inverse rotation of a unit quaternion.
    quaternion& makeInverse()
    {
        X = -X;
        Y = -Y;
        Z = -Z;
        return *this;
    }

    // The rotation of angle (radians) about a unit axis.
    quaternion& fromAngleAxis(float angle, const vector3d<float>& axis)
    {
        const float half = 0.5f * angle;
        const float s = std::sin(half);
        return set(s * axis.X, s * axis.Y, s * axis.Z, std::cos(half));
    }

    // Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc; t is not
    // clamped. The result is stored here and returned. Always in line: out of line, the two
    // quaternions passed by value reach it as halves that the first full read waits on, and an
    // animator's frame makes one slerp per bone.
    [[gnu::always_inline]] quaternion& slerp(quaternion q1, quaternion q2, float t)
    {
        float d = q1.dotProduct(q2);
        if (d < 0.0f)
        {
            q1 *= -1.0f;
            d = -d;
        }
        if (1.0f - d >= 0.05f)
        {
            const float theta = std::acos(d);
            const float sinTheta = std::sin(theta);
            const float s1 = std::sin(theta * (1.0f - t)) / sinTheta;
            const float s2 = std::sin(theta * t) / sinTheta;
            return *this = q1 * s1 + q2 * s2;
        }
        // Close rotations: a straight blend, brought back to length 1.
        *this = q1 * (1.0f - t) + q2 * t;
        const float n = X * X + Y * Y + Z * Z + W * W;
        if (n != 1.0f)
        {
            const float length = std::sqrt(n);
            X /= length;
            Y /= length;
            Z /= length;
            W /= length;
        }
        return *this;
    }

    // The shortest-arc quaternion between two directions: with a and b the normalised
    // directions, s = √((1 + a·b)·2), (X, Y, Z) = (a × b) / s and W = s / 2 (not normalised
    // further). Opposite directions give a half turn about an axis perpendicular to from.
    // Under this engine's vector rotation (operator*, getMatrix_transposed) it is the
    // conjugate of the result that takes from onto to.
    quaternion& rotationFromTo(const vector3d<float>& from, const vector3d<float>& to)
    {
        vector3d<float> a(from);
        vector3d<float> b(to);
        a.normalize();
        b.normalize();
        const float d = a.dotProduct(b);
        if (d >= 1.0f)
            return makeIdentity();
        if (d <= -1.0f)
        {
            vector3d<float> axis = from.crossProduct(vector3d<float>(1.0f, 0.0f, 0.0f));
            if (axis.getLengthSQ() == 0.0f)
                axis = from.crossProduct(vector3d<float>(0.0f, 1.0f, 0.0f));
            axis.normalize();
            return fromAngleAxis(PI, axis);
        }
        const float s = std::sqrt((1.0f + d) * 2.0f);
        const vector3d<float> c = a.crossProduct(b) / s;
        return set(c.X, c.Y, c.Z, s * 0.5f);
    }

    float X;
    float Y;
    float Z;
    float W;
};

} // namespace core
} // namespace korin

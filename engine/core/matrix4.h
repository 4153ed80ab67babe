#pragma once
// 4x4 transformation matrix of the engine.
//
// A point p transforms as x' = x·M[0] + y·M[4] + z·M[8] + M[12] (and likewise for y' with
// M[1], M[5], M[9], M[13] and z' with M[2], M[6], M[10], M[14]): M[4·i + j] is the factor of
// input component i in output component j, and the translation lies in M[12..14].
// The product a·b applies b first and a afterwards.
//
// Beside the elements each matrix carries a flag that promises it is the identity. The flag
// lets products, inversions and box transforms skip their work. It is a promise, not a cache:
// when set the elements are those of the identity; when clear the matrix may still happen to
// be one. Every operation that writes elements from a computation, and every non-const access
// to the elements, clears it; copies carry it.

#include <cmath>
#include <cstddef>
#include <new>

#include "engine/core/aabbox3d.h"
#include "engine/core/korinMath.h"
#include "engine/core/vector3d.h"

namespace korin
{
namespace core
{

// How a matrix starts: NOTHING and COPY leave the elements as they are (with the flag clear),
// IDENTITY writes the identity and sets the flag.
enum E_MATRIX4_CONSTRUCTOR
{
    EM4CONST_NOTHING = 0,
    EM4CONST_COPY,
    EM4CONST_IDENTITY
};

namespace detail
{

// Storage of a matrix: the sixteen elements, the identity flag and three reserved bytes that
// stay 0, so that a matrix compared or hashed as raw memory has no undefined bytes.
template <class T> class CMatrix4Base
{
public:
    T& operator[](std::size_t index)
    {
        definitelyIdentityMatrix = false;
        return M[index];
    }
    const T& operator[](std::size_t index) const { return M[index]; }

    T* pointer()
    {
        definitelyIdentityMatrix = false;
        return M;
    }
    const T* pointer() const { return M; }

    bool getDefinitelyIdentityMatrix() const { return definitelyIdentityMatrix; }
    void setDefinitelyIdentityMatrix(bool isIdentity) { definitelyIdentityMatrix = isIdentity; }

    // Takes sixteen elements in storage order; clears the flag.
    void setM(const T* data)
    {
        for (int i = 0; i < 16; ++i)
            M[i] = data[i];
        definitelyIdentityMatrix = false;
    }

    // r = a·b: r[4·i + j] = Σk a[4·k + j]·b[4·i + k]. r must be neither a nor b.
    static void mult(const T* a, const T* b, T* r)
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r[4 * i + j] =
                    a[j] * b[4 * i] + a[4 + j] * b[4 * i + 1] + a[8 + j] * b[4 * i + 2] + a[12 + j] * b[4 * i + 3];
    }

    // this = a·b without looking at the flags; neither a nor b may be this matrix.
    CMatrix4Base& setbyproduct_nocheck(const CMatrix4Base& a, const CMatrix4Base& b)
    {
        mult(a.M, b.M, M);
        definitelyIdentityMatrix = false;
        return *this;
    }

    // this = this·b. A flagged b changes nothing; a flagged this becomes a copy of b. The
    // product goes through a scratch copy, so b may be this matrix.
    CMatrix4Base& multEq(const CMatrix4Base& b)
    {
        if (b.definitelyIdentityMatrix)
            return *this;
        if (definitelyIdentityMatrix)
            return *this = b;
        T r[16];
        mult(M, b.M, r);
        for (int i = 0; i < 16; ++i)
            M[i] = r[i];
        definitelyIdentityMatrix = false;
        return *this;
    }

    // Two flagged matrices are equal without a look at their elements; otherwise the
    // elements are compared exactly.
    bool operator==(const CMatrix4Base& o) const
    {
        if (definitelyIdentityMatrix && o.definitelyIdentityMatrix)
            return true;
        for (int i = 0; i < 16; ++i)
            if (M[i] != o.M[i])
                return false;
        return true;
    }
    bool operator!=(const CMatrix4Base& o) const { return !(*this == o); }

protected:
    // Elements left as they are, flag clear.
    constexpr CMatrix4Base() : definitelyIdentityMatrix(false), Reserved{} {}
    // The identity, flagged.
    constexpr explicit CMatrix4Base(E_MATRIX4_CONSTRUCTOR) : M{}, definitelyIdentityMatrix(true), Reserved{}
    {
        M[0] = M[5] = M[10] = M[15] = 1;
    }

    T M[16];
    bool definitelyIdentityMatrix;
    unsigned char Reserved[3];
};

} // namespace detail

template <class T> class CMatrix4 : public detail::CMatrix4Base<T>
{
    typedef detail::CMatrix4Base<T> Base;
    using Base::definitelyIdentityMatrix;
    using Base::M;

public:
    // The identity, flagged.
    constexpr CMatrix4() : Base(EM4CONST_IDENTITY) {}
    constexpr explicit CMatrix4(E_MATRIX4_CONSTRUCTOR constructor) : Base()
    {
        if (constructor == EM4CONST_IDENTITY)
            makeIdentity();
    }

    // Matrices live in a pool of fixed-size cells (defined for float with the pool; other
    // element types use the general heap). Null when the pool cannot grow.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

    constexpr CMatrix4& makeIdentity()
    {
        for (int i = 0; i < 16; ++i)
            M[i] = 0;
        M[0] = M[5] = M[10] = M[15] = 1;
        definitelyIdentityMatrix = true;
        return *this;
    }

    // True for a flagged matrix and for one whose elements are exactly those of the identity.
    bool isIdentity() const
    {
        if (definitelyIdentityMatrix)
            return true;
        for (int i = 0; i < 16; ++i)
            if (M[i] != ((i % 5) == 0 ? T(1) : T(0)))
                return false;
        return true;
    }

    // Elements within tolerance of each other.
    bool equals(const CMatrix4& o, T tolerance = static_cast<T>(ROUNDING_ERROR_32)) const
    {
        for (int i = 0; i < 16; ++i)
            if (!core::equals(M[i], o.M[i], tolerance))
                return false;
        return true;
    }

    // this·b: a flagged this gives a copy of b, a flagged b a copy of this, otherwise the
    // full product with the flag clear.
    CMatrix4 operator*(const CMatrix4& b) const
    {
        if (definitelyIdentityMatrix)
            return b;
        if (b.definitelyIdentityMatrix)
            return *this;
        CMatrix4 r(EM4CONST_NOTHING);
        r.setbyproduct_nocheck(*this, b);
        return r;
    }

    CMatrix4& operator*=(const CMatrix4& b)
    {
        this->multEq(b);
        return *this;
    }

    // this = a·b with the flag rules of operator*; a and b may be this matrix.
    CMatrix4& setbyproduct(const CMatrix4& a, const CMatrix4& b) { return *this = a * b; }

    CMatrix4& setTranslation(const vector3d<T>& translation)
    {
        M[12] = translation.X;
        M[13] = translation.Y;
        M[14] = translation.Z;
        definitelyIdentityMatrix = false;
        return *this;
    }
    vector3d<T> getTranslation() const { return vector3d<T>(M[12], M[13], M[14]); }

    // Writes the scale on the diagonal; the rest stays.
    CMatrix4& setScale(const vector3d<T>& scale)
    {
        M[0] = scale.X;
        M[5] = scale.Y;
        M[10] = scale.Z;
        definitelyIdentityMatrix = false;
        return *this;
    }
    CMatrix4& setScale(T scale) { return setScale(vector3d<T>(scale, scale, scale)); }

    // Lengths of the images of the three axes.
    vector3d<T> getScale() const
    {
        return vector3d<T>(squareroot(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]),
                           squareroot(M[4] * M[4] + M[5] * M[5] + M[6] * M[6]),
                           squareroot(M[8] * M[8] + M[9] * M[9] + M[10] * M[10]));
    }

    // Writes the rotation part (elements 0-2, 4-6, 8-10) from Euler angles in radians; the
    // image of the Z axis is (cos X·sin Y, −sin X, cos X·cos Y) when Z is 0.
    CMatrix4& setRotationRadians(const vector3d<T>& rotation)
    {
        const double cr = std::cos(rotation.X);
        const double sr = std::sin(rotation.X);
        const double cp = std::cos(rotation.Y);
        const double sp = std::sin(rotation.Y);
        const double cy = std::cos(rotation.Z);
        const double sy = std::sin(rotation.Z);
        const double srsp = sr * sp;
        const double crsp = cr * sp;
        M[0] = static_cast<T>(cp * cy);
        M[1] = static_cast<T>(cp * sy);
        M[2] = static_cast<T>(-sp);
        M[4] = static_cast<T>(srsp * cy - cr * sy);
        M[5] = static_cast<T>(srsp * sy + cr * cy);
        M[6] = static_cast<T>(sr * cp);
        M[8] = static_cast<T>(crsp * cy + sr * sy);
        M[9] = static_cast<T>(crsp * sy - sr * cy);
        M[10] = static_cast<T>(cr * cp);
        definitelyIdentityMatrix = false;
        return *this;
    }

    CMatrix4& setRotationDegrees(const vector3d<T>& rotation)
    {
        return setRotationRadians(vector3d<T>(static_cast<T>(rotation.X * DEGTORAD64),
                                              static_cast<T>(rotation.Y * DEGTORAD64),
                                              static_cast<T>(rotation.Z * DEGTORAD64)));
    }

    // Full point transform: rotation, scale and translation, no homogeneous divide.
    void transformVect(vector3d<T>& v) const
    {
        const vector3d<T> in(v);
        transformVect(v, in);
    }
    void transformVect(vector3d<T>& out, const vector3d<T>& in) const
    {
        out.X = in.X * M[0] + in.Y * M[4] + in.Z * M[8] + M[12];
        out.Y = in.X * M[1] + in.Y * M[5] + in.Z * M[9] + M[13];
        out.Z = in.X * M[2] + in.Y * M[6] + in.Z * M[10] + M[14];
    }
    // Homogeneous transform of the point (x, y, z, 1) into four components.
    void transformVect(T* out, const vector3d<T>& in) const
    {
        for (int j = 0; j < 4; ++j)
            out[j] = in.X * M[j] + in.Y * M[4 + j] + in.Z * M[8 + j] + M[12 + j];
    }

    // The 3x3 part only (no translation).
    void rotateVect(vector3d<T>& v) const
    {
        const vector3d<T> in(v);
        v.X = in.X * M[0] + in.Y * M[4] + in.Z * M[8];
        v.Y = in.X * M[1] + in.Y * M[5] + in.Z * M[9];
        v.Z = in.X * M[2] + in.Y * M[6] + in.Z * M[10];
    }

    // The transposed 3x3 part: the inverse rotation for a pure rotation.
    void inverseRotateVect(vector3d<T>& v) const
    {
        const vector3d<T> in(v);
        v.X = in.X * M[0] + in.Y * M[1] + in.Z * M[2];
        v.Y = in.X * M[4] + in.Y * M[5] + in.Z * M[6];
        v.Z = in.X * M[8] + in.Y * M[9] + in.Z * M[10];
    }

    void translateVect(vector3d<T>& v) const
    {
        v.X += M[12];
        v.Y += M[13];
        v.Z += M[14];
    }

    // v becomes (Σk v[k]·M[4·k + j]) for j = 0..3, from the old values.
    void multiplyWith1x4Matrix(T* v) const
    {
        const T in[4] = {v[0], v[1], v[2], v[3]};
        for (int j = 0; j < 4; ++j)
            v[j] = in[0] * M[j] + in[1] * M[4 + j] + in[2] * M[8 + j] + in[3] * M[12 + j];
    }

    // Transforms the two corners only and re-sorts each axis: for a rotation the result is
    // not the bounding box of all eight transformed corners.
    void transformBox(aabbox3d<T>& box) const
    {
        if (definitelyIdentityMatrix)
            return;
        transformVect(box.MinEdge);
        transformVect(box.MaxEdge);
        box.repair();
    }

    // out[4·i + j] = M[4·j + i]; out takes this matrix's flag. out may be this matrix.
    void getTransposed(CMatrix4& out) const
    {
        T t[16];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                t[4 * i + j] = M[4 * j + i];
        for (int i = 0; i < 16; ++i)
            out.M[i] = t[i];
        out.definitelyIdentityMatrix = definitelyIdentityMatrix;
    }
    CMatrix4 getTransposed() const
    {
        CMatrix4 r(EM4CONST_NOTHING);
        getTransposed(r);
        return r;
    }

    // The inverse by cofactors. A flagged matrix is copied. When |determinant| is at most
    // ROUNDING_ERROR_32 the result is false and out is not touched. out may be this matrix.
    bool getInverse(CMatrix4& out) const
    {
        if (definitelyIdentityMatrix)
        {
            out = *this;
            return true;
        }

        const T* m = M;
        // 2x2 sub-determinants of the first two and of the last two groups of four.
        const T s0 = m[0] * m[5] - m[4] * m[1];
        const T s1 = m[0] * m[6] - m[4] * m[2];
        const T s2 = m[0] * m[7] - m[4] * m[3];
        const T s3 = m[1] * m[6] - m[5] * m[2];
        const T s4 = m[1] * m[7] - m[5] * m[3];
        const T s5 = m[2] * m[7] - m[6] * m[3];
        const T c5 = m[10] * m[15] - m[14] * m[11];
        const T c4 = m[9] * m[15] - m[13] * m[11];
        const T c3 = m[9] * m[14] - m[13] * m[10];
        const T c2 = m[8] * m[15] - m[12] * m[11];
        const T c1 = m[8] * m[14] - m[12] * m[10];
        const T c0 = m[8] * m[13] - m[12] * m[9];

        const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
        if (iszero(det, static_cast<T>(ROUNDING_ERROR_32)))
            return false;
        const T inv = 1 / det;

        T r[16];
        r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * inv;
        r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inv;
        r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * inv;
        r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inv;
        r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inv;
        r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * inv;
        r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inv;
        r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * inv;
        r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * inv;
        r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inv;
        r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * inv;
        r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inv;
        r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inv;
        r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * inv;
        r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inv;
        r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * inv;

        for (int i = 0; i < 16; ++i)
            out.M[i] = r[i];
        out.definitelyIdentityMatrix = false;
        return true;
    }

    // In place; on failure false and the matrix unchanged.
    bool makeInverse() { return getInverse(*this); }
};

template <class T> void* CMatrix4<T>::operator new(std::size_t size) noexcept
{
    return ::operator new(size, std::nothrow);
}

template <class T> void CMatrix4<T>::operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

// Float matrices come from the engine's matrix pool (matrix4.cpp).
template <> void* CMatrix4<float>::operator new(std::size_t size) noexcept;
template <> void CMatrix4<float>::operator delete(void* p, std::size_t size) noexcept;

// The process-wide identity, flagged, ready before main.
extern const CMatrix4<float> IdentityMatrix;

} // namespace core
} // namespace korin

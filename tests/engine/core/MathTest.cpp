#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/matrixPool.h"
#include "engine/core/plane3d.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"

using namespace korin::core;

typedef vector3d<float> v3;
typedef CMatrix4<float> mat;

// Stored layouts that raw-memory users (animation tracks, parameter blocks) rely on.
static_assert(sizeof(v3) == 12);
static_assert(sizeof(quaternion) == 16);
static_assert(sizeof(aabbox3d<float>) == 24);
static_assert(sizeof(plane3d<float>) == 16);
static_assert(sizeof(mat) == 68);

namespace
{

mat fromElements(std::initializer_list<float> e)
{
    mat m(EM4CONST_NOTHING);
    m.setM(std::vector<float>(e).data());
    return m;
}

mat translation(float x, float y, float z)
{
    mat m;
    m.setTranslation(v3(x, y, z));
    return m;
}

mat rotationDegrees(float x, float y, float z)
{
    mat m;
    m.setRotationDegrees(v3(x, y, z));
    return m;
}

// Point transform written out from the element order: x' = x·M[0] + y·M[4] + z·M[8] + M[12].
v3 byElements(const mat& m, const v3& p)
{
    return v3(p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12], p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13],
              p.X * m[2] + p.Y * m[6] + p.Z * m[10] + m[14]);
}

v3 transformed(const mat& m, v3 p)
{
    m.transformVect(p);
    return p;
}

void expectNear(const v3& actual, const v3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

void expectSameBits(const mat& a, const mat& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::memcmp(&a.pointer()[i], &b.pointer()[i], sizeof(float)), 0) << "element " << i;
    EXPECT_EQ(a.getDefinitelyIdentityMatrix(), b.getDefinitelyIdentityMatrix());
}

// ---------------------------------------------------------------------------------------------
// Matrices

TEST(MathMatrix, PointTransformAndProductOrder)
{
    const mat T = translation(10, 20, 30);
    const mat R = rotationDegrees(0, 0, 90); // X axis onto Y axis

    // T·R rotates first and translates afterwards; R·T the other way round.
    expectNear(transformed(T * R, v3(1, 0, 0)), v3(10, 21, 30));
    expectNear(transformed(R * T, v3(1, 0, 0)), v3(-20, 11, 30));

    // The element formula R[4i + j] = Σk a[4k + j]·b[4i + k], and a·b = b first, then a.
    const mat a = fromElements({1, 2, 0, 0, -1, 0.5f, 3, 0, 0.25f, 1, 2, 0, 4, -2, 1, 1});
    const mat b = fromElements({0.5f, 0, 1, 0, 2, 1, 0, 0, 0, -1, 3, 0, -3, 5, 0.5f, 1});
    const mat ab = a * b;
    EXPECT_FALSE(ab.getDefinitelyIdentityMatrix());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + j] * b[4 * i + k];
            EXPECT_FLOAT_EQ(ab[4 * i + j], sum) << i << "," << j;
        }
    const v3 points[] = {v3(0, 0, 0), v3(1, 2, 3), v3(-4, 0.5f, 7)};
    for (const v3& p : points)
    {
        expectNear(transformed(ab, p), transformed(a, transformed(b, p)), 1e-4f);
        expectNear(transformed(a, p), byElements(a, p));
    }

    // Euler rotation in degrees: the Z axis goes to (cos X·sin Y, −sin X, cos X·cos Y) when Z is 0.
    const mat e = rotationDegrees(30, 50, 0);
    const float x = 30 * DEGTORAD, y = 50 * DEGTORAD;
    expectNear(v3(e[8], e[9], e[10]), v3(std::cos(x) * std::sin(y), -std::sin(x), std::cos(x) * std::cos(y)));

    // The 1x4 product and the vector helpers follow the same element order.
    float v[4] = {1, 2, 3, 0.5f};
    a.multiplyWith1x4Matrix(v);
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(v[j], 1 * a[j] + 2 * a[4 + j] + 3 * a[8 + j] + 0.5f * a[12 + j]);
    v3 r(1, 0, 0);
    T.rotateVect(r);
    EXPECT_EQ(r, v3(1, 0, 0));
    T.translateVect(r);
    EXPECT_EQ(r, v3(11, 20, 30));
    r.set(0, 1, 0);
    R.inverseRotateVect(r);
    expectNear(r, v3(1, 0, 0));
}

TEST(MathMatrix, IdentityFlagRulesOfProducts)
{
    const mat flagged; // identity, flagged
    const mat unflaggedIdentity = fromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const mat m = fromElements({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
    ASSERT_TRUE(flagged.getDefinitelyIdentityMatrix());
    ASSERT_FALSE(unflaggedIdentity.getDefinitelyIdentityMatrix());
    ASSERT_TRUE(unflaggedIdentity.isIdentity());

    struct Case
    {
        const char* name;
        const mat& a;
        const mat& b;
        const mat& expected; // bits and flag
    };
    const mat mm = [&]
    {
        mat r(EM4CONST_NOTHING);
        r.setbyproduct_nocheck(m, m);
        return r;
    }();
    const Case cases[] = {
        {"flagged·m copies m", flagged, m, m},
        {"m·flagged copies m", m, flagged, m},
        {"flagged·flagged stays flagged", flagged, flagged, flagged},
        // Unflagged identities go through the full product: the flag stays clear.
        {"unflagged·flagged copies the unflagged", unflaggedIdentity, flagged, unflaggedIdentity},
        {"m·m full product", m, m, mm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectSameBits(c.a * c.b, c.expected);

        mat eq(c.a);
        eq.multEq(c.b);
        expectSameBits(eq, c.expected);

        mat byProduct(EM4CONST_NOTHING);
        byProduct.setbyproduct(c.a, c.b);
        expectSameBits(byProduct, c.expected);
    }

    // unflagged·unflagged identity gives the identity elements without the promise.
    const mat ii = unflaggedIdentity * unflaggedIdentity;
    EXPECT_TRUE(ii.isIdentity());
    EXPECT_FALSE(ii.getDefinitelyIdentityMatrix());

    // multEq with a flagged b leaves a (and its flag) alone.
    mat a(unflaggedIdentity);
    a.multEq(flagged);
    EXPECT_FALSE(a.getDefinitelyIdentityMatrix());

    // a·a in place: computed as from a copy of a.
    mat self(m);
    self.multEq(self);
    expectSameBits(self, mm);
    mat selfOp(m);
    selfOp *= selfOp;
    expectSameBits(selfOp, mm);
    mat selfSet(m);
    selfSet.setbyproduct(selfSet, selfSet);
    expectSameBits(selfSet, mm);

    // setbyproduct_nocheck ignores the flags and always clears the result's.
    mat nocheck(EM4CONST_NOTHING);
    nocheck.setbyproduct_nocheck(flagged, flagged);
    EXPECT_TRUE(nocheck.isIdentity());
    EXPECT_FALSE(nocheck.getDefinitelyIdentityMatrix());

    // Element access: a non-const access clears the flag, a const one does not; copies carry it.
    mat access;
    const mat& constAccess = access;
    EXPECT_EQ(constAccess[5], 1.0f);
    EXPECT_TRUE(access.getDefinitelyIdentityMatrix());
    mat copy(access);
    EXPECT_TRUE(copy.getDefinitelyIdentityMatrix());
    EXPECT_EQ(access[5], 1.0f);
    EXPECT_FALSE(access.getDefinitelyIdentityMatrix());
    access.makeIdentity();
    EXPECT_TRUE(access.getDefinitelyIdentityMatrix());
    access.setTranslation(v3(0, 0, 0));
    EXPECT_FALSE(access.getDefinitelyIdentityMatrix());

    mat nothing(EM4CONST_NOTHING), copyKind(EM4CONST_COPY), identityKind(EM4CONST_IDENTITY);
    EXPECT_FALSE(nothing.getDefinitelyIdentityMatrix());
    EXPECT_FALSE(copyKind.getDefinitelyIdentityMatrix());
    EXPECT_TRUE(identityKind.getDefinitelyIdentityMatrix());
    EXPECT_TRUE(identityKind.isIdentity());

    EXPECT_TRUE(IdentityMatrix.getDefinitelyIdentityMatrix());
    EXPECT_TRUE(IdentityMatrix.isIdentity());
}

TEST(MathMatrix, TransposeAndInverse)
{
    const mat m = fromElements({1, 2, 3, 4, 0, 1, 5, 6, 0, 0, 1, 7, 0, 0, 0, 1});
    mat t(EM4CONST_NOTHING);
    m.getTransposed(t);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(t[4 * i + j], m[4 * j + i]);
    EXPECT_FALSE(t.getDefinitelyIdentityMatrix());
    mat flaggedT(EM4CONST_NOTHING);
    IdentityMatrix.getTransposed(flaggedT);
    EXPECT_TRUE(flaggedT.getDefinitelyIdentityMatrix());

    // The inverse fails when |det| is at most 0.000001 and then leaves out untouched.
    struct Case
    {
        float det;
        bool invertible;
    };
    const Case cases[] = {{0.0000005f, false}, {-0.0000005f, false}, {0.0f, false},
                          {0.000002f, true},   {-0.000002f, true},   {1.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.det);
        const mat d = fromElements({c.det, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        mat out = fromElements({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        const mat before(out);
        EXPECT_EQ(d.getInverse(out), c.invertible);
        mat inPlace(d);
        EXPECT_EQ(inPlace.makeInverse(), c.invertible);
        if (c.invertible)
        {
            EXPECT_FALSE(out.getDefinitelyIdentityMatrix());
            EXPECT_FLOAT_EQ(static_cast<const mat&>(out)[0], 1.0f / c.det);
            EXPECT_TRUE((d * out).equals(IdentityMatrix, 1e-5f));
            expectSameBits(inPlace, out);
        }
        else
        {
            expectSameBits(out, before);
            expectSameBits(inPlace, d);
        }
    }

    // A general affine matrix: M·M⁻¹ = M⁻¹·M = I, and the inverse undoes the point transform.
    mat g = translation(3, -2, 8) * rotationDegrees(20, -35, 110);
    mat s;
    s.setScale(v3(2, 0.5f, 3));
    g = g * s;
    mat gi(EM4CONST_NOTHING);
    ASSERT_TRUE(g.getInverse(gi));
    EXPECT_TRUE((g * gi).equals(IdentityMatrix, 1e-5f));
    EXPECT_TRUE((gi * g).equals(IdentityMatrix, 1e-5f));
    expectNear(transformed(gi, transformed(g, v3(1, 2, 3))), v3(1, 2, 3), 1e-4f);
    expectNear(g.getScale(), v3(2, 0.5f, 3));

    // A flagged matrix inverts to a flagged copy.
    mat fi = fromElements({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    EXPECT_TRUE(IdentityMatrix.getInverse(fi));
    EXPECT_TRUE(fi.getDefinitelyIdentityMatrix());
    EXPECT_TRUE(fi.isIdentity());
}

TEST(MathMatrix, TransformBoxMovesTwoCornersAndResorts)
{
    struct Case
    {
        const char* name;
        mat m;
        aabbox3d<float> in;
        aabbox3d<float> expected;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        // 90° about X: (x, y, z) → (x, −z, y).
        {"90 about X", rotationDegrees(90, 0, 0), {0, 0, 0, 1, 2, 3}, {0, -3, 0, 1, 0, 2}},
        // 90° about Z: (x, y, z) → (−y, x, z).
        {"90 about Z", rotationDegrees(0, 0, 90), {0, 0, 0, 1, 2, 3}, {-2, 0, 0, 0, 1, 3}},
        // 45° about Z: only the corners (0,0,0) and (1,2,3) move, so the box is smaller than
        // the bound of all eight corners (which would reach x = −√2 and y = 2.12).
        {"45 about Z", rotationDegrees(0, 0, 45), {0, 0, 0, 1, 2, 3}, {h - 2 * h, 0, 0, 0, h + 2 * h, 3}},
        {"translation", translation(1, 1, 1), {0, 0, 0, 1, 2, 3}, {1, 1, 1, 2, 3, 4}},
        // A flagged matrix does nothing at all, not even re-sort a reversed box.
        {"flagged identity", mat(), {1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        aabbox3d<float> box = c.in;
        c.m.transformBox(box);
        expectNear(box.MinEdge, c.expected.MinEdge);
        expectNear(box.MaxEdge, c.expected.MaxEdge);
    }
}

TEST(MathMatrix, NewMatrixComesFromThePool)
{
    mat* m = new mat;
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(korin::memory::Matrix4Pool.is_from(m));
    EXPECT_TRUE(m->getDefinitelyIdentityMatrix());
    EXPECT_TRUE(m->isIdentity());
    m->setTranslation(v3(1, 2, 3));
    EXPECT_EQ(m->getTranslation(), v3(1, 2, 3));
    delete m;

    // The released cell is the head of the free list again.
    mat* again = new mat(EM4CONST_IDENTITY);
    EXPECT_EQ(again, m);
    EXPECT_TRUE(again->isIdentity());
    delete again;

    // Arrays and other element types use the general heap.
    CMatrix4<double>* d = new CMatrix4<double>;
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(korin::memory::Matrix4Pool.is_from(d));
    EXPECT_TRUE(d->getDefinitelyIdentityMatrix());
    delete d;
}

// ---------------------------------------------------------------------------------------------
// Quaternions

quaternion euler(float x, float y, float z)
{
    quaternion q;
    q.set(x, y, z);
    return q;
}

mat matrixOf(const quaternion& q)
{
    mat m(EM4CONST_NOTHING);
    q.getMatrix_transposed(m);
    return m;
}

TEST(MathQuaternion, ProductOrderAndVectorRotation)
{
    const quaternion qs[] = {euler(0.3f, 0, 0), euler(0, 1.1f, 0), euler(0, 0, -0.7f), euler(0.4f, -1.2f, 2.5f),
                             quaternion()};
    const v3 vs[] = {v3(1, 0, 0), v3(0, 1, 0), v3(0.5f, -2, 3)};

    for (const quaternion& a : qs)
        for (const quaternion& b : qs)
            for (const v3& v : vs)
            {
                // Rotating by a·b is rotating by b first, then by a; matrices agree.
                expectNear((a * b) * v, a * (b * v), 1e-5f);
                expectNear(a * v, transformed(matrixOf(a), v), 1e-5f);
                expectNear(transformed(matrixOf(a * b), v), transformed(matrixOf(a) * matrixOf(b), v), 1e-5f);
            }

    const mat m = matrixOf(quaternion(1, 2, 3, 4));
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[1], 2.0f * 1 * 2 - 2.0f * 3 * 4);

    // The product itself, written out.
    const quaternion a(1, 2, 3, 4), b(-2, 0.5f, 1, 3);
    const quaternion p = a * b;
    EXPECT_FLOAT_EQ(p.W, 4 * 3 - 1 * -2 - 2 * 0.5f - 3 * 1);
    EXPECT_FLOAT_EQ(p.X, 4 * -2 + 1 * 3 + 3 * 0.5f - 2 * 1);
    EXPECT_FLOAT_EQ(p.Y, 4 * 0.5f + 2 * 3 + 1 * 1 - 3 * -2);
    EXPECT_FLOAT_EQ(p.Z, 4 * 1 + 3 * 3 + 2 * -2 - 1 * 0.5f);
}

TEST(MathQuaternion, EulerSetAndMatrixRoundTrip)
{
    struct Angles
    {
        float x, y, z;
    };
    const Angles angles[] = {{0.3f, 0, 0}, {0, -0.9f, 0}, {0, 0, 2.0f}, {0.3f, 0.5f, -0.7f}, {3.0f, -1.4f, 0.2f}};
    for (const Angles& e : angles)
    {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        const quaternion q = euler(e.x, e.y, e.z);
        // The formula, in double precision, then normalised.
        const double sr = std::sin(e.x * 0.5), cr = std::cos(e.x * 0.5);
        const double sp = std::sin(e.y * 0.5), cp = std::cos(e.y * 0.5);
        const double sy = std::sin(e.z * 0.5), cy = std::cos(e.z * 0.5);
        EXPECT_NEAR(q.X, sr * cp * cy - cr * sp * sy, 1e-6);
        EXPECT_NEAR(q.Y, cr * sp * cy + sr * cp * sy, 1e-6);
        EXPECT_NEAR(q.Z, cr * cp * sy - sr * sp * cy, 1e-6);
        EXPECT_NEAR(q.W, cr * cp * cy + sr * sp * sy, 1e-6);

        // One factor per axis, multiplied X·Y·Z, gives the same rotation.
        EXPECT_TRUE(q.equals(euler(e.x, 0, 0) * euler(0, e.y, 0) * euler(0, 0, e.z), 1e-6f));

        // The rotation matrix of q is the transpose of the matrix's own Euler rotation.
        mat r;
        r.setRotationRadians(v3(e.x, e.y, e.z));
        EXPECT_TRUE(matrixOf(q).equals(r.getTransposed(), 1e-6f));
    }
    const quaternion single = euler(0.3f, 0, 0);
    EXPECT_FLOAT_EQ(single.X, std::sin(0.15f));
    EXPECT_EQ(single.Y, 0.0f);
    EXPECT_FLOAT_EQ(single.W, std::cos(0.15f));

    // Matrix to quaternion, through each of the four branches (trace > 0; M[0], M[5] or
    // M[10] largest): q or −q comes back.
    const quaternion qs[] = {euler(0.3f, 0.5f, -0.7f), quaternion(1, 0, 0, 0),   quaternion(0, 1, 0, 0),
                             quaternion(0, 0, 1, 0),   euler(3.0f, 0.1f, 0.05f), euler(0.1f, 3.0f, 0.2f),
                             euler(0.05f, 0.2f, 3.0f)};
    for (const quaternion& q : qs)
    {
        SCOPED_TRACE(testing::Message() << q.X << "," << q.Y << "," << q.Z << "," << q.W);
        quaternion back(matrixOf(q));
        if (back.dotProduct(q) < 0)
            back *= -1.0f;
        EXPECT_TRUE(back.equals(q, 1e-5f));
    }
}

TEST(MathQuaternion, Normalize)
{
    quaternion q(0, 0, 0, 2);
    q.normalize();
    EXPECT_EQ(q, quaternion(0, 0, 0, 1));

    quaternion unit(0.6f, 0.8f, 0, 0);
    ASSERT_EQ(unit.X * unit.X + unit.Y * unit.Y + unit.Z * unit.Z + unit.W * unit.W, 1.0f);
    const quaternion before(unit);
    unit.normalize();
    EXPECT_EQ(std::memcmp(&unit, &before, sizeof(quaternion)), 0);

    quaternion q2(1, 2, 3, 4);
    q2.normalize();
    EXPECT_NEAR(q2.dotProduct(q2), 1.0f, 1e-6f);

    // A zero quaternion is not guarded: its components become NaN (no trap, no crash).
    quaternion zero(0, 0, 0, 0);
    zero.normalize();
    EXPECT_TRUE(std::isnan(zero.W));
}

TEST(MathQuaternion, RotationFromTo)
{
    struct Case
    {
        v3 from, to;
        quaternion expected;
    };
    const float h = std::sqrt(0.5f);
    const float c = std::cos(HALF_PI);
    const Case cases[] = {
        // Opposite along X: from × (1,0,0) is zero, the Y axis gives the axis (0,0,1).
        {v3(1, 0, 0), v3(-1, 0, 0), quaternion(0, 0, 1, c)},
        {v3(0, 1, 0), v3(0, -1, 0), quaternion(0, 0, -1, c)},
        {v3(0, 0, 3), v3(0, 0, -2), quaternion(0, 1, 0, c)},
        {v3(2, 0, 0), v3(5, 0, 0), quaternion()},
        {v3(1, 0, 0), v3(0, 1, 0), quaternion(0, 0, h, h)},
        {v3(0, 0, 1), v3(0, 2, 2), quaternion(-std::sin(PI / 8), 0, 0, std::cos(PI / 8))},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.from.X << "," << k.from.Y << "," << k.from.Z);
        quaternion q;
        q.rotationFromTo(k.from, k.to);
        EXPECT_TRUE(q.equals(k.expected, 1e-6f)) << q.X << " " << q.Y << " " << q.Z << " " << q.W;

        // The vector rotation of this engine turns the other way round: the conjugate takes
        // from onto to.
        quaternion inverse(q);
        inverse.makeInverse();
        v3 to(k.to);
        to.normalize();
        v3 from(k.from);
        from.normalize();
        expectNear(inverse * from, to);
    }
    quaternion opposite;
    opposite.rotationFromTo(v3(1, 0, 0), v3(-1, 0, 0));
    EXPECT_EQ(opposite.W, std::cos(HALF_PI));
}

TEST(MathQuaternion, Slerp)
{
    const quaternion a;                        // identity
    const quaternion b = euler(0, 0, HALF_PI); // 90° about Z
    struct Case
    {
        quaternion q1, q2;
        float t;
        quaternion expected;
    };
    const quaternion b45 = euler(0, 0, HALF_PI / 2);
    const quaternion close = euler(0, 0, 0.1f);
    const Case cases[] = {
        {a, b, 0.0f, a},
        {a, b, 1.0f, b},
        {a, b, 0.5f, b45},
        // −b is the same rotation: the shorter arc is taken (from −a, the negated start).
        {a, b * -1.0f, 0.5f, b45 * -1.0f},
        // Close rotations blend straight and come back normalised.
        {a, close, 0.5f, euler(0, 0, 0.05f)},
    };
    for (const Case& c : cases)
    {
        quaternion r(1, 2, 3, 4);
        const quaternion& back = r.slerp(c.q1, c.q2, c.t);
        EXPECT_EQ(&back, &r);
        EXPECT_TRUE(r.equals(c.expected, 1e-5f)) << c.t << ": " << r.X << " " << r.Y << " " << r.Z << " " << r.W;
    }
}

// ---------------------------------------------------------------------------------------------
// Vectors, boxes, lines, triangles, planes

TEST(MathVector, NormalizeAndRotateInDegrees)
{
    v3 zero;
    EXPECT_EQ(&zero.normalize(), &zero);
    EXPECT_EQ(zero, v3(0, 0, 0));
    v3 n(3, 0, 4);
    n.normalize();
    expectNear(n, v3(0.6f, 0, 0.8f), 1e-7f);
    vector2d<float> n2(0, -5);
    EXPECT_EQ(&n2.normalize(), &n2);
    EXPECT_EQ(n2, vector2d<float>(0, -1));
    vector2d<float> z2;
    EXPECT_EQ(z2.normalize(), vector2d<float>(0, 0));
    vector3d<int> ni(0, 4, 0);
    EXPECT_EQ(ni.normalize(), vector3d<int>(0, 1, 0));

    EXPECT_EQ(v3(1, 2, 3).crossProduct(v3(4, 5, 6)), v3(-3, 6, -3));
    EXPECT_EQ(v3(1, 2, 3).getInterpolated(v3(3, 2, 1), 0.25f), v3(2.5f, 2, 1.5f));

    struct Case
    {
        bool xz; // rotateXZBy, else rotateYZBy
        double degrees;
        v3 point, centre, expected;
    };
    const Case cases[] = {
        {true, 90, v3(1, 5, 0), v3(0, 0, 0), v3(0, 5, 1)},
        {true, 180, v3(1, 5, 0), v3(0, 0, 0), v3(-1, 5, 0)},
        {true, -90, v3(2, 0, 1), v3(1, 0, 1), v3(1, 0, 0)},
        {true, 360, v3(1, 2, 3), v3(0, 0, 0), v3(1, 2, 3)},
        {false, 90, v3(7, 1, 0), v3(0, 0, 0), v3(7, 0, 1)},
        {false, 90, v3(0, 2, 1), v3(0, 1, 1), v3(0, 1, 2)},
        {false, 45, v3(0, 1, 0), v3(0, 0, 0), v3(0, std::sqrt(0.5f), std::sqrt(0.5f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.xz ? "XZ " : "YZ ") << c.degrees);
        v3 p = c.point;
        if (c.xz)
            p.rotateXZBy(c.degrees, c.centre);
        else
            p.rotateYZBy(c.degrees, c.centre);
        expectNear(p, c.expected);
    }
}

TEST(MathBox, SegmentEdgesAndGrowth)
{
    const aabbox3d<float> unit(0, 0, 0, 1, 1, 1);
    struct Case
    {
        line3d<float> segment;
        bool hit;
        float tEnter, tLeave;
    };
    const Case cases[] = {
        {{-1, 0.5f, 0.5f, 2, 0.5f, 0.5f}, true, 1.0f / 3, 2.0f / 3},
        {{2, 0.5f, 0.5f, -1, 0.5f, 0.5f}, true, 1.0f / 3, 2.0f / 3},
        {{0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f}, true, 0, 1},
        {{0.5f, -1, 0.5f, 0.5f, 0.5f, 0.5f}, true, 2.0f / 3, 1},
        {{-1, 2, 0.5f, 2, 2, 0.5f}, false, 0, 0},
        {{-2, 0.5f, 0.5f, -1, 0.5f, 0.5f}, false, 0, 0},
        // Passes the X slab and the Y slab, but at different times.
        {{-1, 0, 0.5f, 0, 3, 0.5f}, false, 0, 0},
        // Zero length on every axis: inside or not, and never a division.
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 0, 1},
        {{2, 2, 2, 2, 2, 2}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.segment.start.X << "," << c.segment.start.Y << " → " << c.segment.end.X
                                        << "," << c.segment.end.Y);
        float tEnter = -5, tLeave = -5;
        EXPECT_EQ(unit.intersectsWithSegment(c.segment, tEnter, tLeave), c.hit);
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(tEnter, c.tEnter);
            EXPECT_FLOAT_EQ(tLeave, c.tLeave);
        }
    }

    // Corner k: max X when k & 4, max Y when k & 1, max Z when k & 2.
    const aabbox3d<float> box(1, 2, 3, 4, 6, 8);
    v3 edges[8];
    box.getEdges(edges);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(edges[k], v3(k & 4 ? 4 : 1, k & 1 ? 6 : 2, k & 2 ? 8 : 3)) << "corner " << k;

    aabbox3d<float> grown(0, 0, 0, 1, 1, 1);
    grown.addInternalBox(aabbox3d<float>(-1, 0.5f, 0.2f, 0.5f, 3, 0.4f));
    EXPECT_EQ(grown, aabbox3d<float>(-1, 0, 0, 1, 3, 1));
    EXPECT_TRUE(grown.isPointInside(v3(1, 3, 1)));
    EXPECT_FALSE(grown.isPointTotalInside(v3(1, 3, 1)));
    EXPECT_EQ(grown.getCenter(), v3(0, 1.5f, 0.5f));
}

TEST(MathLine, ClosestPointIsClampedToTheSegment)
{
    struct Case
    {
        line3d<float> line;
        v3 p, expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 10, 0, 0}, v3(4, 3, -2), v3(4, 0, 0)},
        {{0, 0, 0, 10, 0, 0}, v3(-4, 3, 0), v3(0, 0, 0)},
        {{0, 0, 0, 10, 0, 0}, v3(14, 1, 1), v3(10, 0, 0)},
        {{2, 2, 2, 2, 2, 6}, v3(5, 5, 3), v3(2, 2, 3)},
        // A segment of length 0 is its start; nothing is divided by its length.
        {{1, 2, 3, 1, 2, 3}, v3(5, 5, 5), v3(1, 2, 3)},
    };
    for (const Case& c : cases)
    {
        const v3 r = c.line.getClosestPoint(c.p);
        EXPECT_TRUE(std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Z));
        expectNear(r, c.expected);
    }
}

TEST(MathTriangle, InsideTestsAndLineIntersection)
{
    const triangle3d<float> tri(v3(0, 0, 0), v3(4, 0, 0), v3(0, 4, 0));
    struct Inside
    {
        v3 p;
        bool inside;
    };
    const Inside points[] = {
        {v3(1, 1, 0), true},  {v3(2, 0, 0), true}, // on an edge
        {v3(0, 0, 0), true},                       // a corner
        {v3(2, 2, 0), true},                       // on the hypotenuse
        {v3(1, 1, 7), true},                       // off the plane: not tested against it
        {v3(3, 3, 0), false}, {v3(-0.1f, 1, 0), false}, {v3(1, -1, 0), false},
    };
    for (const Inside& c : points)
        EXPECT_EQ(tri.isPointInside(c.p), c.inside) << c.p.X << "," << c.p.Y << "," << c.p.Z;

    EXPECT_TRUE(triangle3d<float>::isOnSameSide(v3(1, 1, 0), v3(0, 4, 0), v3(0, 0, 0), v3(4, 0, 0)));
    EXPECT_FALSE(triangle3d<float>::isOnSameSide(v3(1, -1, 0), v3(0, 4, 0), v3(0, 0, 0), v3(4, 0, 0)));

    struct Line
    {
        v3 point, vect;
        bool plane, hit;
        v3 expected;
    };
    const v3 untouched(-9, -9, -9);
    const Line lines[] = {
        {v3(1, 1, 5), v3(0, 0, -1), true, true, v3(1, 1, 0)},
        // The line is unbounded: the plane lies behind the point.
        {v3(1, 1, 5), v3(0, 0, 2), true, true, v3(1, 1, 0)},
        {v3(3, 3, 5), v3(0, 0, -1), true, false, v3(3, 3, 0)},
        // Parallel to the plane (|n·v| ≤ 0.000001): out is not touched.
        {v3(1, 1, 5), v3(1, 0, 0), false, false, untouched},
        {v3(1, 1, 5), v3(1, 0, 0.0000005f), false, false, untouched},
    };
    for (const Line& c : lines)
    {
        SCOPED_TRACE(testing::Message() << c.point.X << "," << c.point.Y << " along " << c.vect.X << "," << c.vect.Z);
        v3 out = untouched;
        EXPECT_EQ(tri.getIntersectionOfPlaneWithLine(c.point, c.vect, out), c.plane);
        expectNear(out, c.expected);
        v3 out2 = untouched;
        EXPECT_EQ(tri.getIntersectionWithLine(c.point, c.vect, out2), c.hit);
        expectNear(out2, c.expected);
    }
}

TEST(MathPlane, SetPlaneAndIntersections)
{
    plane3d<float> p;
    EXPECT_EQ(p.Normal, v3(0, 1, 0));
    EXPECT_TRUE(std::signbit(p.D));

    p.setPlane(v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0));
    EXPECT_EQ(p.Normal, v3(0, 0, -1));
    EXPECT_EQ(p.D, 0.0f);

    const plane3d<float> q(v3(1, 0, 5), v3(2, 0, 5), v3(1, 3, 5));
    expectNear(q.Normal, v3(0, 0, -1));
    EXPECT_FLOAT_EQ(q.D, 5.0f);
    EXPECT_FLOAT_EQ(q.getDistanceTo(v3(0, 0, 2)), 3.0f);
    // The triangle's plane has the same orientation.
    EXPECT_EQ(triangle3d<float>(v3(1, 0, 5), v3(2, 0, 5), v3(1, 3, 5)).getPlane(), q);

    v3 out(-9, -9, -9);
    EXPECT_TRUE(q.getIntersectionWithLine(v3(3, 4, 0), v3(0, 0, 2), out));
    expectNear(out, v3(3, 4, 5));
    out.set(-9, -9, -9);
    EXPECT_FALSE(q.getIntersectionWithLine(v3(3, 4, 0), v3(1, 1, 0), out));
    EXPECT_EQ(out, v3(-9, -9, -9));

    // x = 1, y = 2, z = 3 meet in (1, 2, 3); two parallel planes meet nowhere.
    const plane3d<float> px(v3(1, 0, 0), -1), py(v3(0, 1, 0), -2), pz(v3(0, 0, 1), -3);
    EXPECT_TRUE(px.getIntersectionWithPlanes(py, pz, out));
    expectNear(out, v3(1, 2, 3));
    out.set(-9, -9, -9);
    EXPECT_FALSE(px.getIntersectionWithPlanes(plane3d<float>(v3(1, 0, 0), 4), pz, out));
    EXPECT_EQ(out, v3(-9, -9, -9));
}

TEST(MathRect, SizeInsideAndClip)
{
    rect<int> r(10, 20, 50, 60);
    EXPECT_EQ(r.getWidth(), 40);
    EXPECT_EQ(r.getHeight(), 40);
    EXPECT_TRUE(r.isPointInside(position2d<int>(10, 60)));
    EXPECT_FALSE(r.isPointInside(position2d<int>(9, 30)));
    EXPECT_TRUE(r.isRectCollided(rect<int>(49, 59, 70, 70)));
    EXPECT_FALSE(r.isRectCollided(rect<int>(50, 20, 70, 70)));
    r.clipAgainst(rect<int>(0, 0, 30, 100));
    EXPECT_EQ(r, rect<int>(10, 20, 30, 60));
    r.clipAgainst(rect<int>(100, 100, 200, 200));
    EXPECT_EQ(r.getArea(), 0);
    EXPECT_EQ(rect<int>(position2d<int>(1, 2), dimension2d<int>(3, 4)), rect<int>(1, 2, 4, 6));
}

} // namespace

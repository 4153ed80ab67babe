/*
 * Places regions under a matrix, draws random points from them and tests points for membership.
 * The constructors derive values such as squared radii, cross vectors and the inverse squared axis
 * length, which within() and generate() then read, so a radius or axis changed by hand leaves them
 * stale. Randomness for generate() comes from the caller's PSRandom, so the number and order of
 * draws here also decide what later users of that generator receive. Where transform() acts, it
 * rewrites the placement fields, and later generate() calls use the new placement.
 */
#include "engine/ps/PDomain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korin {
namespace ps {

// Vectors multiply from the left: elements 0-2, 4-6 and 8-10 are the images of the x, y and z
// axes. The translation in 12-14 is left out, as directions and edges need.
pVec linearPart(const core::CMatrix4<float>& m, const pVec& v)
{
    return pVec(v.X * m[0] + v.Y * m[4] + v.Z * m[8], v.X * m[1] + v.Y * m[5] + v.Z * m[9],
                v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
}

pVec fullTransform(const core::CMatrix4<float>& m, const pVec& v)
{
    return linearPart(m, v) + pVec(m[12], m[13], m[14]);
}

namespace {

// Unit vectors across the axis of a cylinder or cone.
void crossVectors(const pVec& d, pVec& u, pVec& v)
{
    pVec a = d;
    a.normalize();
    // The x axis is the reference unless the axis nearly coincides with it; then the subtraction
    // below would leave almost nothing to normalise, so y takes over.
    const pVec reference = std::fabs(a.X) > 0.999f ? pVec(0, 1, 0) : pVec(1, 0, 0);
    // Removes the part along the axis. For a = (0,1,0) this leaves u = (1,0,0), and v becomes
    // (0,0,1).
    u = reference - a * reference.dotProduct(a);
    u.normalize();
    v = u.crossProduct(a);
}

// Lets a dot product with d be turned into a fraction of d without a root. A zero vector gives 0
// instead of a division by zero.
float inverseSquare(const pVec& d)
{
    const float lengthSq = d.getLengthSQ();
    return lengthSq != 0 ? 1.0f / lengthSq : 0.0f;
}

} // namespace

// ---- box ----

PDBox::PDBox(const pVec& a, const pVec& b)
    : p0(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z)),
      p1(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z))
{
    e = p1 - p0;
    extents = e;
    // The edges are kept as vectors, not lengths, so that transform() can tilt them and generate()
    // still works.
    U = pVec(e.X, 0, 0);
    V = pVec(0, e.Y, 0);
    W = pVec(0, 0, e.Z);
    Size = e.X + e.Y + e.Z;
}

PDBox::PDBox(float x, float y, float z)
    : p0(-x / 2, -y / 2, -z / 2), p1(x / 2, y / 2, z / 2), e(x, y, z), Size(x + y + z), extents(x, y, z),
      U(x, 0, 0), V(0, y, 0), W(0, 0, z)
{
}

bool PDBox::within(const pVec& x) const
{
    return p0.X <= x.X && x.X <= p1.X && p0.Y <= x.Y && x.Y <= p1.Y && p0.Z <= x.Z && x.Z <= p1.Z;
}

pVec PDBox::generate(PSRandom& random) const
{
    // Each draw has its own statement because the evaluation order inside one expression is not
    // fixed, and the sequence must be repeatable.
    const float r1 = random.Randf();
    const float r2 = random.Randf();
    const float r3 = random.Randf();
    return p0 + U * r1 + V * r2 + W * r3;
}

void PDBox::transform(const core::CMatrix4<float>& m)
{
    // Starts from the local extents, not from p0 and p1, so repeated calls do not accumulate.
    // Since U, V and W are the transformed edges, p0 + U + V + W is again p1.
    const pVec half = extents * 0.5f;
    p0 = fullTransform(m, -half);
    p1 = fullTransform(m, half);
    U = linearPart(m, pVec(extents.X, 0, 0));
    V = linearPart(m, pVec(0, extents.Y, 0));
    W = linearPart(m, pVec(0, 0, extents.Z));
    e = p1 - p0;
}

// ---- sphere ----

PDSphere::PDSphere(const pVec& centre, float a, float b) : c(centre)
{
    radOut = std::max(a, b);
    radIn = std::min(a, b);
    radOutSqr = radOut * radOut;
    radInSqr = radIn * radIn;
    radDif = radOut - radIn;
    // Equal radii mean a surface without thickness, sized by its area; otherwise the size is the
    // volume between the radii. Radii 2 and 1 give 4.18879 * (8 - 1), about 29.32.
    shell = radIn == radOut;
    if (shell)
        Size = static_cast<float>(12.566370614359172 * radOutSqr);
    else
        Size = static_cast<float>(4.1887903296220665 * radOut * radOut * radOut) -
               static_cast<float>(4.1887903296220665 * radIn * radIn * radIn);
}

bool PDSphere::within(const pVec& x) const
{
    const float d = (x - c).getLengthSQ();
    return radInSqr <= d && d <= radOutSqr;
}

pVec PDSphere::generate(PSRandom& random) const
{
    pVec w;
    // Keeps only points inside a ball of radius 0.5, since normalising points from the whole cube
    // would favour directions towards its corners. The number of draws therefore varies.
    do
    {
        const float r1 = random.Randf();
        const float r2 = random.Randf();
        const float r3 = random.Randf();
        w = pVec(r1 - 0.5f, r2 - 0.5f, r3 - 0.5f);
    } while (w.getLengthSQ() > 0.25f);
    w.normalize();
    if (shell)
        return c + w * radOut;
    const float r4 = random.Randf();
    // The distance is linear in r4, not weighted by volume: radii 0 and 1 with r4 = 0.5 give 0.5,
    // although that inner ball holds an eighth of the volume.
    return c + w * (radIn + r4 * radDif);
}

// Takes the translation only: the centre is replaced, and the radii ignore any scale.
void PDSphere::transform(const core::CMatrix4<float>& m) { c = pVec(m[12], m[13], m[14]); }

// ---- cylinder ----

PDCylinder::PDCylinder(float h, float radius)
    : apo(0, -h / 2, 0), axis(0, h, 0), radOut(radius), radIn(0), radOutSqr(radius * radius), radInSqr(0),
      radDif(radius), height(h), shell(false)
{
    axisLenInvSqr = inverseSquare(axis);
    crossVectors(axis, u, v);
    Size = static_cast<float>(std::fabs(h) * 3.141592653589793 * radius * radius);
}

PDCylinder::PDCylinder(const pVec& e0, const pVec& e1, float a, float b) : apo(e0), axis(e1 - e0), height(0)
{
    radOut = std::max(a, b);
    radIn = std::min(a, b);
    radOutSqr = radOut * radOut;
    radInSqr = radIn * radIn;
    radDif = radOut - radIn;
    shell = radIn == radOut;
    axisLenInvSqr = inverseSquare(axis);
    crossVectors(axis, u, v);
    const double length = axis.getLength();
    // A shell is sized by its side area, anything else by the volume between the two radii.
    Size = shell ? static_cast<float>(length * 2 * 3.141592653589793 * radOut)
                 : static_cast<float>(length * 3.141592653589793 * (radOutSqr - radInSqr));
}

bool PDCylinder::within(const pVec& x) const
{
    const pVec w = x - apo;
    // t runs from 0 at apo to 1 at the far end, and what is left after removing axis * t is the
    // offset across. With axis (0,4,0) and w = (1,2,0), t is 8/16 = 0.5 and d is 1.
    const float t = w.dotProduct(axis) * axisLenInvSqr;
    if (t < 0 || t > 1)
        return false;
    const float d = (w - axis * t).getLengthSQ();
    return radInSqr <= d && d <= radOutSqr;
}

pVec PDCylinder::generate(PSRandom& random) const
{
    const float r1 = random.Randf();
    const float r2 = random.Randf();
    const float r3 = random.Randf();
    const float theta = r2 * 2.0f * 3.1415927f;
    const float rho = radIn + r3 * radDif;
    return apo + axis * r1 + u * (rho * std::cos(theta)) + v * (rho * std::sin(theta));
}

void PDCylinder::transform(const core::CMatrix4<float>& m)
{
    // Rebuilds the upright local cylinder before applying the matrix, so calls do not accumulate.
    // u and v pass through the matrix too, which makes generate() follow its rotation and scale.
    apo = pVec(0, -height / 2, 0);
    axis = pVec(0, height, 0);
    crossVectors(axis, u, v);
    axisLenInvSqr = height != 0 ? 1.0f / (height * height) : 0.0f;
    apo = fullTransform(m, apo);
    axis = linearPart(m, axis);
    u = linearPart(m, u);
    v = linearPart(m, v);
}

// ---- point, line ----

void PDPoint::transform(const core::CMatrix4<float>& m) { p += pVec(m[12], m[13], m[14]); }

PDLine::PDLine(const pVec& e0, const pVec& e1) : p0(e0), vec(e1 - e0)
{
    const double lengthSq = double(vec.X) * vec.X + double(vec.Y) * vec.Y + double(vec.Z) * vec.Z;
    len = static_cast<float>(std::sqrt(lengthSq));
    // A zero-length line keeps its zero vector rather than dividing by zero.
    vecNrm = len != 0 ? vec / len : vec;
}

bool PDLine::within(const pVec& x) const
{
    const pVec w = x - p0;
    // A line of length 0 holds no point: the quotient is never below the tolerance.
    const float along = w.dotProduct(vecNrm);
    // A point in line with vec projects to its full distance from p0; a sideways offset or a place
    // behind p0 makes the projection smaller. The gap is taken relative to the length.
    const float quotient = std::fabs(along - w.getLength()) / len;
    return quotient < 1e-7f;
}

pVec PDLine::generate(PSRandom& random) const { return p0 + vec * random.Randf(); }

void PDLine::transform(const core::CMatrix4<float>& m)
{
    p0 = fullTransform(m, p0);
    vec = linearPart(m, vec);
    vecNrm = linearPart(m, vecNrm);
}

// ---- cone ----

PDCone::PDCone(const pVec& a, const pVec& baseCentre, float r0, float r1) : apex(a), axis(baseCentre - a)
{
    radOut = std::max(r0, r1);
    radIn = std::min(r0, r1);
    radOutSqr = radOut * radOut;
    radInSqr = radIn * radIn;
    radDif = radOut - radIn;
    equalRadii = radIn == radOut;
    axisLenInvSqr = inverseSquare(axis);
    crossVectors(axis, u, v);
    const float length = axis.getLength();
    if (equalRadii)
        Size = static_cast<float>(std::sqrt(double(axis.getLengthSQ()) + radOutSqr) * 3.141592653589793 * radOut);
    else
        Size = static_cast<float>(radOutSqr * 1.0471975824055166 * length - length * radInSqr * 1.0471975824055166);
}

bool PDCone::within(const pVec& x) const
{
    const pVec w = x - apex;
    const float t = w.dotProduct(axis) * axisLenInvSqr;
    if (t < 0 || t > 1)
        return false;
    const float d = (w - axis * t).getLengthSQ();
    // Both radii grow linearly from the apex: with radii 2 and 1, halfway along the axis the
    // offset must lie between 0.5 and 1.
    return (t * radIn) * (t * radIn) <= d && d <= (t * radOut) * (t * radOut);
}

pVec PDCone::generate(PSRandom& random) const
{
    const float r1 = random.Randf();
    const float r2 = random.Randf();
    const float r3 = random.Randf();
    const float theta = r2 * 2.0f * 3.1415927f;
    const float rho = radIn + r3 * radDif;
    // r1 sets the place along the axis and also scales the radius, which keeps the point inside
    // the widening cone.
    return apex + axis * r1 + u * (rho * std::cos(theta) * r1) + v * (rho * std::sin(theta) * r1);
}

// ---- blob ----

PDBlob::PDBlob(const pVec& centre, float sigma) : c(centre), stdev(sigma)
{
    // The small addend keeps both scales finite when sigma is 0.
    const float s = sigma + 1e-12f;
    Scale2 = -0.5f / (s * s);
    Scale1 = 0.3989423f / s;
}

bool PDBlob::within(const pVec& x) const
{
    const float d = (x - c).getLengthSQ();
    return std::exp(d * Scale2) * Scale1 > static_cast<float>(std::rand()) / 32767.0f;
}

pVec PDBlob::generate(PSRandom& random) const
{
    // Two pairs by the polar method; the second pair's second value is not used.
    float a, b, s;
    // Accepts only pairs inside the unit circle, and not its centre, where log(s) / s has no
    // finite value.
    do
    {
        a = 2 * random.Randf() - 1;
        b = 2 * random.Randf() - 1;
        s = a * a + b * b;
    } while (!(s > 0 && s <= 1));
    const float f = std::sqrt(-2 * std::log(s) / s);
    float a2, b2, s2;
    do
    {
        a2 = 2 * random.Randf() - 1;
        b2 = 2 * random.Randf() - 1;
        s2 = a2 * a2 + b2 * b2;
    } while (!(s2 > 0 && s2 <= 1));
    const float g = std::sqrt(-2 * std::log(s2) / s2);
    return c + pVec(f * a, f * b, g * a2) * stdev;
}

void PDBlob::transform(const core::CMatrix4<float>& m) { c = pVec(m[12], m[13], m[14]); }

} // namespace ps
} // namespace korin

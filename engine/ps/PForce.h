/*
 * Implements each force as a PForceProxy specialisation that joins the common PForce interface to
 * a holder of one kind of parameter block. apply() reads the block and the node's matrix afresh on
 * each call, so edits and node movement count from the next call, and the transformation pointer
 * must be set by then. Gravity changes velocities and wind changes positions; a deflector reads
 * both to test the coming step, velocity * deltaTime, against its plane. The context supplies the
 * time step and, to deflectors, the random generator. Only deflectors carry state from one call to
 * the next.
 */
#pragma once
// Forces acting on the particles of a system: gravity accelerates them along a direction or
// towards a point, wind pushes their positions, a deflector is a bounded plane they bounce off.
// Each force object points at the parameter block of the force node that made it; the block's
// first field is the node's absolute transformation, which places and orients the force.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/matrix4.h"
#include "engine/ps/IParticleContext.h"

namespace korin {
namespace ps {

typedef core::vector3d<float> pVec;

struct SGravityParameters
{
    core::CMatrix4<float>* transformation = nullptr;
    float strength = 0;
    // Exponential fall-off per unit of distance; 0 or less means none.
    float decay = 0;
    // 0 planar (along the node's z axis), else spherical (towards the node).
    std::int32_t type = 0;
};

struct SWindParameters
{
    core::CMatrix4<float>* transformation = nullptr;
    float strength = 0;
    float decay = 0;
    float turbulence = 0;
    float frequency = 0;
    float scale = 0;
    std::int32_t type = 0;
};

struct SDeflectorParameters
{
    core::CMatrix4<float>* transformation = nullptr;
    // Share of the speed along the normal that is given back after a hit.
    float bounce = 0;
    // Relative to bounce: bounce 0.5 with variation 0.4 gives factors from 0.4 to 0.6 for draws
    // between 0 and 1.
    float variation = 0;
    float chaos = 0;
    float friction = 0;
    float inheritVelocity = 0;
    // Full size along the node's x axis, as length is along y; apply() halves both.
    float width = 0;
    float length = 0;
};

template <class P>
class PForce
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PForce(void* forceTarget, std::int32_t forcePriority) : target(forceTarget), priority(forcePriority) {}
    virtual ~PForce() = default;
    virtual void apply(iterator first, iterator last, IParticleContext<P>* context) = 0;

    // The parameter block of the force node: identifies the node.
    void* target;
    // Gravity and wind 0, deflectors 1: every gravity and wind acts before any deflector.
    std::int32_t priority;
};

// Ascending priority.
template <class P>
struct SortPriorityForce
{
    // Forces of equal priority compare as equivalent, so their mutual order is left to the sorting
    // algorithm.
    bool operator()(const PForce<P>* a, const PForce<P>* b) const { return a->priority < b->priority; }
};

namespace detail {

// Takes its argument by value because normalize() changes the vector in place.
inline pVec normalized(pVec v) { return v.normalize(); }

inline float distance(const pVec& v)
{
    return static_cast<float>(std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z));
}

// The strength and direction of a gravity or wind at a point.
inline void fieldAt(core::CMatrix4<float>& m, float strength, float decay, std::int32_t type, const pVec& p,
                    float& f, pVec& dir)
{
    f = 1000.0f * strength;
    const pVec T(m[12], m[13], m[14]);
    if (type != 0)
    {
        const pVec w = T - p;
        const float dist = distance(w);
        // At the node itself w is zero and stays so: no pull, and no division by zero.
        dir = dist != 0 ? w / dist : w;
        // With strength 1, decay 0.01 and distance 100, f drops from 1000 to 1000 * exp(-1), about
        // 368.
        if (decay > 0)
            f *= std::exp(-decay * dist);
        return;
    }
    // Normalised so that a scaled node does not change the strength.
    dir = normalized(pVec(m[8], m[9], m[10]));
    // Planar decay counts the distance from the plane through the node across dir, equally on both
    // sides.
    if (decay > 0)
        f *= std::exp(-decay * std::fabs((p - T).dotProduct(dir)));
}

// Turns a vector by three random angles of up to ±90°·spread each (about z, about x, then in
// the x-z plane).
template <class Draw>
pVec spread(const pVec& in, float s, Draw&& draw)
{
    const float range = 180.0f * s;
    // Written as a negated test so that a NaN also leaves the vector alone. No numbers are drawn
    // in this case.
    if (!(range > 0))
        return in;
    // A spread of 1 and a draw of 1 give 180 * 0.5 = 90 degrees, converted to radians here.
    // Separate statements fix the order of the draws.
    const double a1 = double(range * (draw() - 0.5f)) * 0.017453292519943295;
    const double a2 = double(range * (draw() - 0.5f)) * 0.017453292519943295;
    const double a3 = double(range * (draw() - 0.5f)) * 0.017453292519943295;
    // Each rotation works on the result of the one before, so their order matters; the length of
    // the vector is kept.
    const double x1 = in.X * std::cos(a1) - in.Y * std::sin(a1);
    const double y1 = in.X * std::sin(a1) + in.Y * std::cos(a1);
    const double y2 = y1 * std::cos(a2) - in.Z * std::sin(a2);
    const double z1 = y1 * std::sin(a2) + in.Z * std::cos(a2);
    const double x2 = x1 * std::cos(a3) - z1 * std::sin(a3);
    const double z2 = x1 * std::sin(a3) + z1 * std::cos(a3);
    return pVec(static_cast<float>(x2), static_cast<float>(y2), static_cast<float>(z2));
}

} // namespace detail

struct PGravity
{
    explicit PGravity(SGravityParameters* p) : params(p) {}
    SGravityParameters* params;
};

struct PWind
{
    explicit PWind(SWindParameters* p) : params(p) {}
    SWindParameters* params;
};

struct PDeflector
{
    // Starts from the node's present matrix, so the first apply does not take the node's whole
    // offset from a default matrix for movement.
    PDeflector(SDeflectorParameters* p) : params(p), previous(p && p->transformation ? *p->transformation : core::CMatrix4<float>()) {}
    SDeflectorParameters* params;
    // The node's transformation at the end of the last apply.
    core::CMatrix4<float> previous;
};

// Declared without a body, so only the specialisations below can be instantiated.
template <class P, class X>
class PForceProxy;

template <class P>
class PForceProxy<P, PGravity> : public PForce<P>, public PGravity
{
public:
    typedef typename PForce<P>::iterator iterator;
    explicit PForceProxy(SGravityParameters* p) : PForce<P>(p, 0), PGravity(p) {}

    void apply(iterator first, iterator last, IParticleContext<P>* context) override
    {
        core::CMatrix4<float>& m = *params->transformation;
        const float dt = context->deltaTime;
        for (iterator it = first; it != last; ++it)
        {
            float f;
            pVec dir;
            detail::fieldAt(m, params->strength, params->decay, params->type, it->position, f, dir);
            // With strength 0.01 and a step of 0.1, f is 10 and the velocity gains 1 along dir.
            it->velocity += dir * (dt * f);
        }
    }
};

template <class P>
class PForceProxy<P, PWind> : public PForce<P>, public PWind
{
public:
    typedef typename PForce<P>::iterator iterator;
    explicit PForceProxy(SWindParameters* p) : PForce<P>(p, 0), PWind(p) {}

    void apply(iterator first, iterator last, IParticleContext<P>* context) override
    {
        core::CMatrix4<float>& m = *params->transformation;
        const float dt = context->deltaTime;
        for (iterator it = first; it != last; ++it)
        {
            float f;
            pVec dir;
            detail::fieldAt(m, params->strength, params->decay, params->type, it->position, f, dir);
            pVec D = dir * (dt * f);
            if (params->turbulence > 0)
            {
                // Turbulence draws from the process-wide generator: it is not replayed.
                const float k = params->turbulence * (params->frequency * dt);
                D.X += k * (static_cast<float>(std::rand()) * 3.0518509e-5f);
                D.Y += k * (static_cast<float>(std::rand()) * 3.0518509e-5f);
                D.Z += k * (static_cast<float>(std::rand()) * 3.0518509e-5f);
            }
            // Velocity is left alone, so a particle keeps no momentum from the wind. D already
            // contains one dt: with f = 10 and dt = 0.1, D is 1 and the particle moves 0.1.
            it->position += D * dt;
        }
    }
};

template <class P>
class PForceProxy<P, PDeflector> : public PForce<P>, public PDeflector
{
public:
    typedef typename PForce<P>::iterator iterator;
    explicit PForceProxy(SDeflectorParameters* p) : PForce<P>(p, 1), PDeflector(p) {}

    void apply(iterator first, iterator last, IParticleContext<P>* context) override
    {
        core::CMatrix4<float>& m = *params->transformation;
        const float dt = context->deltaTime;
        // Only the normal is made unit length, so that dot products with it are distances. X and Y
        // keep their lengths, which also enter the half sizes and cancel out of a and b.
        const pVec n = detail::normalized(pVec(m[8], m[9], m[10]));
        const pVec X(m[0], m[1], m[2]);
        const pVec Y(m[4], m[5], m[6]);
        const pVec T(m[12], m[13], m[14]);
        const float halfLength = Y.getLength() * params->length * 0.5f;
        const float halfWidth = X.getLength() * params->width * 0.5f;
        const pVec prevT(previous[12], previous[13], previous[14]);
        const pVec prevX(previous[0], previous[1], previous[2]);
        const pVec prevY(previous[4], previous[5], previous[6]);
        const float bounce = params->bounce;
        const float bv = bounce * params->variation;
        const float friction = params->friction;
        PSRandom& random = context->getPRand();
        for (iterator it = first; it != last; ++it)
        {
            pVec& v = it->velocity;
            const pVec s = v * dt;
            const float ns = n.dotProduct(s);
            // The step is parallel to the plane or the particle is at rest; dividing by ns would
            // be meaningless.
            if (ns == 0)
                continue;
            // Fraction of this step at which the plane is reached: 2 in front of it with a step of
            // -4 along n gives -2 / -4 = 0.5. Zero is excluded, so a particle already on the plane
            // is not caught.
            const float t = n.dotProduct(T - it->position) / ns;
            if (!(t > 0 && t <= 1))
                continue;
            const pVec hit = it->position + s * t;
            const pVec q = hit - T;
            const float a = -Y.dotProduct(q) / halfLength;
            const float b = X.dotProduct(q) / halfWidth;
            // A degenerate rectangle gives no number here: such a hit passes through.
            if (!(a >= -1 && a <= 1 && b >= -1 && b <= 1))
                continue;
            // A number is drawn only when there is variation, so turning it on or off shifts the
            // later random sequence.
            const float beta = bv != 0 ? bounce + bv * (random.Randf() - 0.5f) : bounce;
            const float vn = -v.dotProduct(n);
            // Splits the velocity into a part along the plane and a part along n. For v =
            // (3,0,-4), n = (0,0,1) and beta 0.5, vn is 4, vt is (3,0,0) and N is 2.
            const pVec vt = v + n * vn;
            const float N = vn * beta;
            float phi;
            // phi is the share of the sliding speed that is kept. The two end values are handled
            // apart; at friction 1 the logarithm below would be infinite.
            if (friction == 0)
                phi = 1;
            else if (friction == 1)
                phi = 0;
            else
            {
                const float L = vt.getLength();
                // (1 - friction) raised to the time left after the hit: friction 0.5, t 0.5 and dt
                // 0.1 give 0.5^0.05, about 0.966.
                const float e = std::exp(std::log(1 - friction) * (1 - t) * dt);
                if (N >= 0.07f * L)
                    phi = 1 - friction;
                else if (N < 0.035f * L)
                    phi = e;
                else
                {
                    // w goes from 0 at the lower threshold to 1 at the upper, so phi has no jump
                    // at either. L = 0 is caught by the branches above and never divides here.
                    const float w = N / (0.035f * L) - 1;
                    phi = (1 - w) * e + w * (1 - friction);
                }
            }
            pVec out = vt * phi + n * N;
            if (params->chaos > 0)
            {
                out = detail::spread(out, params->chaos, [&random] { return random.Randf(); });
                const float d = out.dotProduct(n);
                // The random turn may point the particle into the plane; mirroring fixes that, a d
                // of -1 becoming +1.
                if (d < 0)
                    out -= n * (2 * d);
            }
            if (params->inheritVelocity > 0)
            {
                // The place that a and b mark on the plane in its previous pose, exact for unit
                // axes. The minus on prevY undoes the one in a.
                const pVec prev = prevT + (-prevY) * (a * halfLength) + prevX * (b * halfWidth);
                out += (hit - prev) * params->inheritVelocity;
            }
            // v refers to the particle itself, so it is written only once everything derived from
            // the old velocity is done.
            v = out;
            // Lifts the particle off the plane so that its next step does not start exactly on it.
            it->position = hit + n * 0.3f;
        }
        // Stored after the loop because each particle must be compared with the same earlier pose;
        // it also happens when no particle was hit.
        previous = m;
    }
};

} // namespace ps
} // namespace korin

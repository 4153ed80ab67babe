/*
 * Turns particle positions about a pivot by the time passed since the last call. It works out one
 * cosine and sine per axis, then turns each particle's offset from the pivot and adds the pivot
 * back. Velocities are left alone.
 */
#include "engine/scene/CParticleRotationAffector.h"

#include "engine/scene/particleMath.h"

namespace korin {
namespace scene {

CParticleRotationAffector::CParticleRotationAffector(const core::vector3d<float>& speed,
                                                     const core::vector3d<float>& pivotPoint)
    : PivotPoint(pivotPoint), Speed(speed)
{
}

void CParticleRotationAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (LastTime == 0)
    {
        LastTime = now;
        return;
    }
    const float seconds = static_cast<float>(now - LastTime) / 1000.0f;
    // Moved on before the early return, so time spent disabled is not made up in one large turn
    // later.
    LastTime = now;
    if (!Enabled || count == 0 || !particles)
        return;

    // The step's turns are the same for every particle.
    float cx = 1.0f, sx = 0.0f, cy = 1.0f, sy = 0.0f, cz = 1.0f, sz = 0.0f;
    if (Speed.X != 0.0f)
        particleMath::cosSinDegrees(seconds * Speed.X, cx, sx);
    // A speed of 90 over a step of 500 ms gives 0.5 * 90 = 45 degrees.
    if (Speed.Y != 0.0f)
        particleMath::cosSinDegrees(seconds * Speed.Y, cy, sy);
    if (Speed.Z != 0.0f)
        particleMath::cosSinDegrees(seconds * Speed.Z, cz, sz);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        core::vector3d<float> p = particles[i].position - PivotPoint;
        // The order X, Y, Z is part of the result: turns about different axes do not commute.
        if (Speed.X != 0.0f)
            p = core::vector3d<float>(p.X, p.Y * cx - p.Z * sx, p.Y * sx + p.Z * cx);
        if (Speed.Y != 0.0f)
            p = core::vector3d<float>(p.X * cy - p.Z * sy, p.Y, p.X * sy + p.Z * cy);
        if (Speed.Z != 0.0f)
            p = core::vector3d<float>(p.X * cz - p.Y * sz, p.X * sz + p.Y * cz, p.Z);
        particles[i].position = PivotPoint + p;
    }
}

} // namespace scene
} // namespace korin

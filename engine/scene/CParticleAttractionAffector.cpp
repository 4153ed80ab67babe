/*
 * Moves each particle along the straight line to or from the point, by a distance that depends on
 * speed and elapsed time but not on how far away the particle is.
 */
#include "engine/scene/CParticleAttractionAffector.h"

namespace korin {
namespace scene {

CParticleAttractionAffector::CParticleAttractionAffector(const core::vector3d<float>& point, float speed, bool attract,
                                                         bool affectX, bool affectY, bool affectZ)
    : Point(point), Speed(speed), AffectX(affectX), AffectY(affectY), AffectZ(affectZ), Attract(attract)
{
}

void CParticleAttractionAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (LastTime == 0)
    {
        LastTime = now;
        return;
    }
    // Milliseconds to seconds: calls at 5000 and 5016 give 0.016, and a speed of 10 then moves a
    // particle 0.16 units.
    const float seconds = static_cast<float>(now - LastTime) / 1000.0f;
    // The clock moves on while disabled, so enabling again does not make up for the pause.
    LastTime = now;
    if (!Enabled || count == 0 || !particles)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        core::vector3d<float>& position = particles[i].position;
        core::vector3d<float> step = Point - position;
        step.normalize();
        step *= Speed * seconds;
        if (!Attract)
            step = -step;
        // A switched-off axis drops its share of the step; the other axes are not lengthened to
        // make up for it.
        if (AffectX)
            position.X += step.X;
        if (AffectY)
            position.Y += step.Y;
        if (AffectZ)
            position.Z += step.Z;
    }
}

} // namespace scene
} // namespace korin

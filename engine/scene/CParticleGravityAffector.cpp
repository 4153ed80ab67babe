/*
 * Recomputes each particle's velocity from its age, and writes and reads the two settings behind
 * that. affect works from startTime and startVelocity rather than the current velocity, so
 * repeated calls do not add up, and an earlier change to velocity is overwritten.
 */
#include "engine/scene/CParticleGravityAffector.h"

namespace korin {
namespace scene {

CParticleGravityAffector::CParticleGravityAffector(const core::vector3d<float>& gravity, std::uint32_t timeForceLost)
    : TimeForceLost(static_cast<float>(timeForceLost)), Gravity(gravity)
{
}

void CParticleGravityAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!Enabled || !particles)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        SParticle& particle = particles[i];
        float t = static_cast<float>(now - particle.startTime) / TimeForceLost;
        // A particle of age 0 with no time to lose the force (0 ÷ 0) counts as new: t = 0.
        if (!(t > 0.0f))
            t = 0.0f;
        else if (t > 1.0f)
            t = 1.0f;
        // At age 250 of 1000, t is 0.25: a start of 0.02 and a gravity of -0.04 give 0.02 - 0.06 ×
        // 0.75 = -0.025.
        particle.velocity = particle.startVelocity + (Gravity - particle.startVelocity) * (1.0f - t);
    }
}

void CParticleGravityAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addVector3d("Gravity", Gravity, false);
    out->addFloat("TimeForceLost", TimeForceLost, false);
}

std::int32_t CParticleGravityAffector::deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                                             io::SAttributeReadWriteOptions*)
{
    std::int32_t index = startIndex;
    std::int32_t at = 0;
    // Reading follows the order written above and stops at the first mismatch, so Gravity can be
    // replaced while TimeForceLost keeps its old value.
    if (!nextAttributeIs(in, index, "Gravity", at))
        return index;
    Gravity = in->getVector3d(at);
    if (!nextAttributeIs(in, index, "TimeForceLost", at))
        return index;
    TimeForceLost = in->getFloat(at);
    return index;
}

} // namespace scene
} // namespace korin

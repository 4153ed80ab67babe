/*
 * Sets each particle's spin angle from its age, as a fraction of a full turn per period. The angle
 * is computed afresh on each step and does not add up, so it is independent of the frame rate. The
 * attribute methods store the spin time and the variation.
 */
#include "engine/scene/CParticleSpinAffector.h"

#include "engine/scene/particleMath.h"

namespace korin {
namespace scene {

// The fallback for 0 is applied here alone; a time of 0 set later stops the spin instead.
CParticleSpinAffector::CParticleSpinAffector(std::uint32_t spinTime, float variation)
    : SpinTime(spinTime == 0 ? 1000 : spinTime), Variation(variation)
{
}

void CParticleSpinAffector::setSpinTime(float spinTime) { SpinTime = particleMath::toUnsigned(spinTime); }

void CParticleSpinAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!Enabled || !particles)
        return;
    const float spinTime = static_cast<float>(SpinTime);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        SParticle& particle = particles[i];
        // The node passes one time to the emitter and the affectors, so this picks out new
        // particles. A fresh draw on each step would make the angle jump.
        if (particle.startTime == now)
            particle.spinVariation = particleMath::drawVariation(Variation);
        particle.spin = 0.0f;
        // 1000 ms with a variation of 20 gives a period of 800.
        const std::int32_t period = particleMath::toSigned(spinTime + spinTime * particle.spinVariation / -100.0f);
        // Guards the remainder and the division below; the spin stays at the 0 just set.
        if (period <= 0)
            continue;
        const std::int32_t age = static_cast<std::int32_t>(now - particle.startTime);
        // In radians: age 200 of a period of 800 is a quarter turn, about 1.57.
        particle.spin = static_cast<float>(age % period) / static_cast<float>(period) * 3.1415927f * 2.0f;
    }
}

void CParticleSpinAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addFloat("SpinTime", static_cast<float>(SpinTime), false);
    out->addFloat("Variation", Variation, false);
}

std::int32_t CParticleSpinAffector::deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions*)
{
    std::int32_t index = startIndex;
    std::int32_t at = 0;
    if (!nextAttributeIs(in, index, "SpinTime", at))
        return index;
    SpinTime = particleMath::toUnsigned(in->getFloat(at));
    if (!nextAttributeIs(in, index, "Variation", at))
        return index;
    Variation = in->getFloat(at);
    return index;
}

} // namespace scene
} // namespace korin

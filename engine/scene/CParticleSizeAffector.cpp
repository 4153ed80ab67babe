/*
 * Sets each particle's size from its age and remaining life. It takes the target size less the
 * particle's own variation, then scales it down near birth and near death. The attribute methods
 * write and read the four settings in one fixed order.
 */
#include "engine/scene/CParticleSizeAffector.h"

#include "engine/scene/particleMath.h"

namespace korin {
namespace scene {

CParticleSizeAffector::CParticleSizeAffector(float targetSize, float variation, std::uint32_t growForTime,
                                             std::uint32_t fadeForTime)
    : TargetSize(targetSize), Variation(variation), GrowForTime(static_cast<float>(growForTime)),
      FadeForTime(static_cast<float>(fadeForTime))
{
}

void CParticleSizeAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!Enabled || !particles)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        SParticle& particle = particles[i];
        // Emitted in this step: its variation is drawn now and kept for its life.
        if (particle.startTime == now)
            particle.sizeVariation = particleMath::drawVariation(Variation);
        // A target of 10 and a variation of 20 give 10 + 10 * 20 / -100 = 8; a negative variation
        // would enlarge it.
        const float size = TargetSize + TargetSize * particle.sizeVariation / -100.0f;
        particle.size = size;
        const float age = static_cast<float>(now - particle.startTime);
        // With a size of 8 and 1000 ms to grow, a particle aged 250 ms gets 8 * 0.25 = 2.
        if (GrowForTime > 0.0f && GrowForTime > age)
            particle.size = size * (age / GrowForTime);
        const float left = static_cast<float>(particle.endTime - now);
        // Starts again from the full size, so where growing and fading overlap the fade replaces
        // the grown value.
        if (FadeForTime > 0.0f && FadeForTime > left)
            particle.size = size * (left / FadeForTime);
    }
}

void CParticleSizeAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addFloat("TargetSize", TargetSize, false);
    out->addFloat("Variation", Variation, false);
    out->addFloat("GrowForTime", GrowForTime, false);
    out->addFloat("FadeForTime", FadeForTime, false);
}

std::int32_t CParticleSizeAffector::deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions*)
{
    std::int32_t index = startIndex;
    std::int32_t at = 0;
    // Paired with names by position, in the order serializeAttributes writes them; change all
    // three together.
    float* const fields[] = {&TargetSize, &Variation, &GrowForTime, &FadeForTime};
    const char* const names[] = {"TargetSize", "Variation", "GrowForTime", "FadeForTime"};
    // Stops at the first name that does not match. The fields not reached keep their values, and
    // the node scans on from the returned index.
    for (int i = 0; i < 4 && nextAttributeIs(in, index, names[i], at); ++i)
        *fields[i] = in->getFloat(at);
    return index;
}

} // namespace scene
} // namespace korin

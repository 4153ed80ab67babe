#include "engine/scene/CParticleFadeOutAffector.h"

#include <algorithm>

namespace korin {
namespace scene {

namespace {

std::uint32_t fadeChannel(std::uint32_t start, std::uint32_t target, float amount)
{
    const float value =
        static_cast<float>(start) + amount * (static_cast<float>(target) - static_cast<float>(start));
    return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f));
}

} // namespace

CParticleFadeOutAffector::CParticleFadeOutAffector(const video::SColor& targetColor, std::uint32_t fadeOutTime)
    : TargetColor(targetColor), FadeOutTime(fadeOutTime == 0 ? 1.0f : static_cast<float>(fadeOutTime))
{
}

void CParticleFadeOutAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!Enabled || !particles)
        return;
    // The time left is never negative: a fade-out time of 0 or less (or no number) fades no
    // particle, and the quotient below is only taken by a positive time.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        SParticle& particle = particles[i];
        // Unsigned: a particle past its end time has a very large time left and keeps its colour.
        const float left = static_cast<float>(particle.endTime - now);
        if (!(left < FadeOutTime))
            continue;
        const float d = std::clamp(left / FadeOutTime, 0.0f, 1.0f);
        const float amount = 1.0f - d;
        const video::SColor& start = particle.startColor;
        particle.color = video::SColor(fadeChannel(start.getAlpha(), TargetColor.getAlpha(), amount),
                                       fadeChannel(start.getRed(), TargetColor.getRed(), amount),
                                       fadeChannel(start.getGreen(), TargetColor.getGreen(), amount),
                                       fadeChannel(start.getBlue(), TargetColor.getBlue(), amount));
    }
}

void CParticleFadeOutAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addColor("TargetColor", TargetColor, false);
    out->addFloat("FadeOutTime", FadeOutTime, false);
}

std::int32_t CParticleFadeOutAffector::deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                                             io::SAttributeReadWriteOptions*)
{
    std::int32_t index = startIndex;
    std::int32_t at = 0;
    if (!nextAttributeIs(in, index, "TargetColor", at))
        return index;
    TargetColor = in->getColor(at);
    if (!nextAttributeIs(in, index, "FadeOutTime", at))
        return index;
    FadeOutTime = in->getFloat(at);
    return index;
}

} // namespace scene
} // namespace korin

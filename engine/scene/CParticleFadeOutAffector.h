#pragma once
// Fades a particle's colour from its start colour towards a target colour over the last
// milliseconds of its life.

#include "engine/scene/IParticleAffector.h"

namespace korin {
namespace scene {

class IParticleFadeOutAffector : public IParticleAffector
{
public:
    virtual void setTargetColor(const video::SColor& targetColor) = 0;
    virtual void setFadeOutTime(float fadeOutTime) = 0;
    virtual const video::SColor& getTargetColor() const = 0;
    virtual float getFadeOutTime() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_FADE_OUT; }
};

class CParticleFadeOutAffector : public IParticleFadeOutAffector
{
public:
    // A fade-out time of 0 becomes 1.
    CParticleFadeOutAffector(const video::SColor& targetColor, std::uint32_t fadeOutTime);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    using IParticleAffector::deserializeAttributes;
    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    // "TargetColor", then "FadeOutTime".
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options = nullptr) override;
    void setTargetColor(const video::SColor& targetColor) override { TargetColor = targetColor; }
    void setFadeOutTime(float fadeOutTime) override { FadeOutTime = fadeOutTime; }
    const video::SColor& getTargetColor() const override { return TargetColor; }
    float getFadeOutTime() const override { return FadeOutTime; }

private:
    video::SColor TargetColor;
    float FadeOutTime;
};

} // namespace scene
} // namespace korin

#pragma once
// Gives particles a spin angle that turns once per spin time, the period lengthened or
// shortened by a random variation in percent drawn when they are new.

#include "engine/scene/IParticleAffector.h"

namespace korin {
namespace scene {

class IParticleSpinAffector : public IParticleAffector
{
public:
    virtual void setSpinTime(float spinTime) = 0;
    virtual void setVariation(float variation) = 0;
    virtual float getSpinTime() const = 0;
    virtual float getVariation() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SPIN; }
};

class CParticleSpinAffector : public IParticleSpinAffector
{
public:
    // A spin time of 0 becomes 1000 ms.
    CParticleSpinAffector(std::uint32_t spinTime, float variation);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    using IParticleAffector::deserializeAttributes;
    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    // "SpinTime" (truncated to whole ms), then "Variation".
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options = nullptr) override;
    // Truncated to whole milliseconds.
    void setSpinTime(float spinTime) override;
    void setVariation(float variation) override { Variation = variation; }
    float getSpinTime() const override { return static_cast<float>(SpinTime); }
    float getVariation() const override { return Variation; }

private:
    std::uint32_t SpinTime;
    float Variation;
};

} // namespace scene
} // namespace korin

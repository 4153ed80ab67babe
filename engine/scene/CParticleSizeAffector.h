/*
 * Declares the size settings and the affector that applies them on each step. The target and both
 * times are read anew for each particle in affect, so changing them alters living particles too,
 * while a changed variation reaches only particles that are still to be emitted.
 */
#pragma once
// Gives particles a target size, less a random variation in percent drawn when they are new,
// growing into it after emission and shrinking out of it before they die.

#include "engine/scene/IParticleAffector.h"

namespace korin {
namespace scene {

// Reports EPAT_SIZE, the value that is saved with the affector and picks this class again when a
// node is read back.
class IParticleSizeAffector : public IParticleAffector
{
public:
    virtual void setTargetSize(float targetSize) = 0;
    virtual void setVariation(float variation) = 0;
    // In milliseconds, as a float, although the constructor takes whole numbers.
    virtual void setGrowForTime(float growForTime) = 0;
    virtual void setFadeForTime(float fadeForTime) = 0;
    virtual float getTargetSize() const = 0;
    virtual float getVariation() const = 0;
    virtual float getGrowForTime() const = 0;
    virtual float getFadeForTime() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SIZE; }
};

class CParticleSizeAffector : public IParticleSizeAffector
{
public:
    // A time of 0 switches the growing or the fading off.
    CParticleSizeAffector(float targetSize, float variation, std::uint32_t growForTime, std::uint32_t fadeForTime);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    using IParticleAffector::deserializeAttributes;
    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    // "TargetSize", "Variation", "GrowForTime", then "FadeForTime".
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options = nullptr) override;
    void setTargetSize(float targetSize) override { TargetSize = targetSize; }
    // Living particles keep the variation drawn at their birth.
    void setVariation(float variation) override { Variation = variation; }
    void setGrowForTime(float growForTime) override { GrowForTime = growForTime; }
    void setFadeForTime(float fadeForTime) override { FadeForTime = fadeForTime; }
    float getTargetSize() const override { return TargetSize; }
    float getVariation() const override { return Variation; }
    float getGrowForTime() const override { return GrowForTime; }
    float getFadeForTime() const override { return FadeForTime; }

private:
    float TargetSize;
    float Variation;
    // Held as a float because affect compares it with a float age and divides by it.
    float GrowForTime;
    float FadeForTime;
};

} // namespace scene
} // namespace korin

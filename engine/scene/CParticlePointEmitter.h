#pragma once
// The emitter that starts every particle at the node's origin, at most one per call.

#include "engine/scene/CParticleEmitterBase.h"

namespace korin {
namespace scene {

class CParticlePointEmitter : public CParticleEmitterBase<IParticleEmitter>
{
public:
    CParticlePointEmitter(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                          std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                          const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                          std::int32_t maxAngleDegrees);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    using IParticleEmitter::deserializeAttributes;
    std::uint32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray) override;
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options = nullptr) override;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_POINT; }
    virtual std::uint32_t getMinLifeTime() const { return Emission.MinLifeTime; }
    virtual std::uint32_t getMaxLifeTime() const { return Emission.MaxLifeTime; }
    virtual std::int32_t getMaxAngleDegrees() const { return Emission.MaxAngleDegrees; }

private:
    // Handed out on every emission; its position stays at the origin.
    SParticle Particle;
};

} // namespace scene
} // namespace korin

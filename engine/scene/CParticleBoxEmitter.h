#pragma once
// The emitter that starts particles anywhere inside a box of node space.

#include "engine/core/aabbox3d.h"
#include "engine/scene/CParticleEmitterBase.h"

namespace korin {
namespace scene {

class IParticleBoxEmitter : public IParticleEmitter
{
public:
    virtual void setBox(const core::aabbox3d<float>& box) = 0;
    virtual const core::aabbox3d<float>& getBox() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_BOX; }
};

class CParticleBoxEmitter : public CParticleEmitterBase<IParticleBoxEmitter>
{
public:
    CParticleBoxEmitter(const core::aabbox3d<float>& box, const core::vector3d<float>& direction,
                        std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                        const video::SColor& minStartColor, const video::SColor& maxStartColor,
                        std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    using IParticleEmitter::deserializeAttributes;
    std::uint32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray) override;
    // Reads "Box" as the half extent of a box centred on the origin (a component of 0 or less
    // becomes 1), then the shared emitter attributes.
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options = nullptr) override;
    void setBox(const core::aabbox3d<float>& box) override { Box = box; }
    const core::aabbox3d<float>& getBox() const override { return Box; }
    virtual std::uint32_t getMinLifeTime() const { return Emission.MinLifeTime; }
    virtual std::uint32_t getMaxLifeTime() const { return Emission.MaxLifeTime; }
    virtual std::int32_t getMaxAngleDegrees() const { return Emission.MaxAngleDegrees; }

private:
    core::aabbox3d<float> Box;
};

} // namespace scene
} // namespace korin

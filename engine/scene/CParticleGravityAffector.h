#pragma once
// Blends a particle's velocity between a gravity vector, which a new particle takes, and its
// start velocity, which it has again once the time the force is lost has passed.

#include "engine/scene/IParticleAffector.h"

namespace korin {
namespace scene {

class IParticleGravityAffector : public IParticleAffector
{
public:
    virtual void setTimeForceLost(float timeForceLost) = 0;
    virtual void setGravity(const core::vector3d<float>& gravity) = 0;
    virtual float getTimeForceLost() const = 0;
    virtual const core::vector3d<float>& getGravity() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_GRAVITY; }
};

class CParticleGravityAffector : public IParticleGravityAffector
{
public:
    CParticleGravityAffector(const core::vector3d<float>& gravity, std::uint32_t timeForceLost);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    using IParticleAffector::deserializeAttributes;
    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    // "Gravity", then "TimeForceLost".
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options = nullptr) override;
    void setTimeForceLost(float timeForceLost) override { TimeForceLost = timeForceLost; }
    void setGravity(const core::vector3d<float>& gravity) override { Gravity = gravity; }
    float getTimeForceLost() const override { return TimeForceLost; }
    const core::vector3d<float>& getGravity() const override { return Gravity; }

private:
    float TimeForceLost;
    core::vector3d<float> Gravity;
};

} // namespace scene
} // namespace korin

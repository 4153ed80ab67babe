#pragma once
// Turns particles about a pivot point at a speed in degrees per second about each axis.
// Time-stepped: its first call only records the time.

#include "engine/scene/IParticleAffector.h"

namespace korin {
namespace scene {

class IParticleRotationAffector : public IParticleAffector
{
public:
    virtual void setPivotPoint(const core::vector3d<float>& point) = 0;
    virtual void setSpeed(const core::vector3d<float>& speed) = 0;
    virtual const core::vector3d<float>& getPivotPoint() const = 0;
    virtual const core::vector3d<float>& getSpeed() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ROTATE; }
};

class CParticleRotationAffector : public IParticleRotationAffector
{
public:
    CParticleRotationAffector(const core::vector3d<float>& speed, const core::vector3d<float>& pivotPoint);

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    void setPivotPoint(const core::vector3d<float>& point) override { PivotPoint = point; }
    void setSpeed(const core::vector3d<float>& speed) override { Speed = speed; }
    const core::vector3d<float>& getPivotPoint() const override { return PivotPoint; }
    const core::vector3d<float>& getSpeed() const override { return Speed; }

private:
    core::vector3d<float> PivotPoint;
    core::vector3d<float> Speed;
    // 0 until the first call.
    std::uint32_t LastTime = 0;
};

} // namespace scene
} // namespace korin

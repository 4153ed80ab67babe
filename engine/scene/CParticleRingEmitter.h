/*
 * Declares the ring's shape interface and the class that stores the shape beside the shared
 * emission settings. A changed centre, radius or thickness takes effect with the next particle
 * placed, since emitt reads the members as it goes. The particle node reads the same values back
 * to clone the emitter.
 */
#pragma once
// The emitter that starts particles on a ring of some thickness in the XZ plane around a centre.

#include "engine/scene/CParticleEmitterBase.h"

namespace korin {
namespace scene {

// Reports EPET_RING for its implementations, the value cloneEmitter switches on.
class IParticleRingEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3d<float>& center) = 0;
    virtual void setRadius(float radius) = 0;
    virtual void setRingThickness(float ringThickness) = 0;
    virtual const core::vector3d<float>& getCenter() const = 0;
    virtual float getRadius() const = 0;
    virtual float getRingThickness() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_RING; }
};

class CParticleRingEmitter : public CParticleEmitterBase<IParticleRingEmitter>
{
public:
    CParticleRingEmitter(const core::vector3d<float>& center, float radius, float ringThickness,
                         const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                         std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                         const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                         std::int32_t maxAngleDegrees);

    // Its direction deviates about the centre rather than the origin.
    std::uint32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray) override;
    void setCenter(const core::vector3d<float>& center) override { Center = center; }
    void setRadius(float radius) override { Radius = radius; }
    void setRingThickness(float ringThickness) override { RingThickness = ringThickness; }
    // Refers to the member, so a later setCenter shows through a kept reference.
    const core::vector3d<float>& getCenter() const override { return Center; }
    float getRadius() const override { return Radius; }
    float getRingThickness() const override { return RingThickness; }
    // This getter and the next two belong to the class and not to the interface, so reading them
    // takes a cast to CParticleRingEmitter.
    virtual std::uint32_t getMinLifeTime() const { return Emission.MinLifeTime; }
    virtual std::uint32_t getMaxLifeTime() const { return Emission.MaxLifeTime; }
    virtual std::int32_t getMaxAngleDegrees() const { return Emission.MaxAngleDegrees; }

private:
    core::vector3d<float> Center;
    float Radius;
    // The full width of the band: emitt halves it before drawing an offset from Radius.
    float RingThickness;
};

} // namespace scene
} // namespace korin

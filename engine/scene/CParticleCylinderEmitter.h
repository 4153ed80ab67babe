/*
 * Declares the cylinder emitter as an interface for its shape settings and a class that stores
 * them. The class gets its direction, rate and colour accessors, its timing and its particle
 * buffer from CParticleEmitterBase. The shape fields are plain values that emitt reads for each
 * particle, so a setter needs no rebuild and takes effect with the next batch.
 */
#pragma once
// The emitter that starts particles on a disc (or its rim) in the XZ plane around a centre,
// pushed along an axis by a random part of the cylinder's length.

#include "engine/scene/CParticleEmitterBase.h"

namespace korin {
namespace scene {

class IParticleCylinderEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3d<float>& center) = 0;
    virtual void setNormal(const core::vector3d<float>& normal) = 0;
    virtual void setRadius(float radius) = 0;
    virtual void setLength(float length) = 0;
    virtual void setOutlineOnly(bool outlineOnly) = 0;
    virtual const core::vector3d<float>& getCenter() const = 0;
    virtual const core::vector3d<float>& getNormal() const = 0;
    virtual float getRadius() const = 0;
    virtual float getLength() const = 0;
    virtual bool getOutlineOnly() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_CYLINDER; }
};

// The base template derives from the interface passed to it, so its shared accessors override the
// ones inherited through that interface in a single line of inheritance.
class CParticleCylinderEmitter : public CParticleEmitterBase<IParticleCylinderEmitter>
{
public:
    // The normal is the axis, used as given: its length scales the offset along it.
    CParticleCylinderEmitter(const core::vector3d<float>& center, float radius, const core::vector3d<float>& normal,
                             float length, bool outlineOnly, const core::vector3d<float>& direction,
                             std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                             const video::SColor& minStartColor, const video::SColor& maxStartColor,
                             std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees);

    // On a non-zero return outArray points into this emitter's own buffer, which the next due
    // emission clears and refills, so copy the particles before then. When no batch is due the
    // result is 0 and outArray is left as it was.
    std::uint32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray) override;
    void setCenter(const core::vector3d<float>& center) override { Center = center; }
    void setNormal(const core::vector3d<float>& normal) override { Normal = normal; }
    void setRadius(float radius) override { Radius = radius; }
    // A length of 0 keeps the particles on the disc; the number for the shift is still drawn.
    void setLength(float length) override { Length = length; }
    void setOutlineOnly(bool outlineOnly) override { OutlineOnly = outlineOnly; }
    const core::vector3d<float>& getCenter() const override { return Center; }
    const core::vector3d<float>& getNormal() const override { return Normal; }
    float getRadius() const override { return Radius; }
    float getLength() const override { return Length; }
    bool getOutlineOnly() const override { return OutlineOnly; }
    // The base template has accessors for direction, rate and colours but not for life time and
    // angle, so these three read the shared settings directly.
    virtual std::uint32_t getMinLifeTime() const { return Emission.MinLifeTime; }
    virtual std::uint32_t getMaxLifeTime() const { return Emission.MaxLifeTime; }
    virtual std::int32_t getMaxAngleDegrees() const { return Emission.MaxAngleDegrees; }

private:
    core::vector3d<float> Center;
    float Radius;
    core::vector3d<float> Normal;
    float Length;
    // When true, the distance is the fixed Radius instead of a random part of it.
    bool OutlineOnly;
};

} // namespace scene
} // namespace korin

/*
 * Splits the affector into an abstract interface for its settings and one class that stores them
 * and moves the particles. The setters only store a value, which the next call of affect reads, so
 * settings can change between calls without restarting the clock.
 */
#pragma once
// Pulls particles towards a point, or pushes them away, at a speed in units per second, on the
// chosen axes. Time-stepped: its first call only records the time.

#include "engine/scene/IParticleAffector.h"

namespace korin {
namespace scene {

// Lets callers adjust the point, speed, direction and axes without depending on the class that
// implements them; it fixes the affector type for every implementation.
class IParticleAttractionAffector : public IParticleAffector
{
public:
    virtual void setPoint(const core::vector3d<float>& point) = 0;
    virtual void setAttract(bool attract) = 0;
    virtual void setAffectX(bool affect) = 0;
    virtual void setAffectY(bool affect) = 0;
    virtual void setAffectZ(bool affect) = 0;
    virtual const core::vector3d<float>& getPoint() const = 0;
    virtual bool getAttract() const = 0;
    virtual bool getAffectX() const = 0;
    virtual bool getAffectY() const = 0;
    virtual bool getAffectZ() const = 0;
    virtual void setSpeed(float speed) = 0;
    virtual float getSpeed() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ATTRACT; }
};

class CParticleAttractionAffector : public IParticleAttractionAffector
{
public:
    CParticleAttractionAffector(const core::vector3d<float>& point, float speed, bool attract, bool affectX,
                                bool affectY, bool affectZ);

    // `now` is in milliseconds and should not run backwards between calls, because the unsigned
    // difference to the previous call is the time step. Positions are changed in place.
    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    void setPoint(const core::vector3d<float>& point) override { Point = point; }
    void setAttract(bool attract) override { Attract = attract; }
    void setAffectX(bool affect) override { AffectX = affect; }
    void setAffectY(bool affect) override { AffectY = affect; }
    void setAffectZ(bool affect) override { AffectZ = affect; }
    const core::vector3d<float>& getPoint() const override { return Point; }
    bool getAttract() const override { return Attract; }
    bool getAffectX() const override { return AffectX; }
    bool getAffectY() const override { return AffectY; }
    bool getAffectZ() const override { return AffectZ; }
    void setSpeed(float speed) override { Speed = speed; }
    float getSpeed() const override { return Speed; }

private:
    core::vector3d<float> Point;
    // Multiplied by the elapsed seconds to give the step length; a negative value reverses the
    // direction that Attract selects.
    float Speed;
    bool AffectX;
    bool AffectY;
    bool AffectZ;
    bool Attract;
    // 0 until the first call.
    std::uint32_t LastTime = 0;
};

} // namespace scene
} // namespace korin

#pragma once
// What the emitters of the generic particle system share: the direction, rate, start colour,
// life and angle settings with their accessors, the timing of emissions and the filling of one
// particle (velocity, end time, colour). Emitters differ only in where a particle starts.

#include <cstdint>
#include <vector>

#include "engine/core/korinMemory.h"
#include "engine/scene/IParticleEmitter.h"

namespace korin {
namespace scene {

// The settings of every emitter and the time gathered since its last emission. The
// constructor and the setters store values as given: only reading attributes corrects them.
struct SParticleEmission
{
    SParticleEmission(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                      std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                      const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                      std::int32_t maxAngleDegrees);

    // Gathers the time since the last call and draws this call's rate. True when more than one
    // interval (1000 / rate ms) has gathered; `interval` is then that interval.
    bool due(std::uint32_t timeSinceLastCall, float& interval);
    // The batch for the gathered time, ⌊time / interval + 0.5⌋ capped at twice the maximum
    // rate; the gathered time starts again from 0.
    std::uint32_t takeBatch(float interval);
    // Everything of a particle after its position, in the order of the random draws: velocity,
    // end time, colour, then the start fields. A ring turns its direction about `pivot`; every
    // other emitter about the origin (null).
    void fill(SParticle& particle, std::uint32_t now, const core::vector3d<float>* pivot) const;

    // The float remainder of the next random number by `extent`, in [0, extent) for a positive
    // extent. A zero extent gives 0 (the number is still drawn, so the sequence stays the same).
    static float randomOffset(float extent);
    // The next random number's remainder by `modulus`, as whole degrees.
    static std::int32_t randomDegrees(std::int32_t modulus);

    // The attributes the point and box emitters share (after the box's own "Box"): written in
    // this order, read by name with the corrections that keep a read emitter working (rates
    // 1..200 with minimum ≤ maximum, maximum life ≥ minimum life, a non-zero direction). The
    // read returns the index of "MaxAngleDegrees", −1 when it is absent.
    void writeAttributes(io::IAttributes* out) const;
    std::int32_t readAttributes(io::IAttributes* in);

    core::vector3d<float> Direction;
    std::uint32_t MinParticlesPerSecond;
    std::uint32_t MaxParticlesPerSecond;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    std::uint32_t MinLifeTime;
    std::uint32_t MaxLifeTime;
    std::int32_t MaxAngleDegrees;
    std::uint32_t Time = 0;
};

template <class Interface> class CParticleEmitterBase : public Interface
{
public:
    void setDirection(const core::vector3d<float>& direction) override { Emission.Direction = direction; }
    void setMinParticlesPerSecond(std::uint32_t minPPS) override { Emission.MinParticlesPerSecond = minPPS; }
    void setMaxParticlesPerSecond(std::uint32_t maxPPS) override { Emission.MaxParticlesPerSecond = maxPPS; }
    void setMinStartColor(const video::SColor& color) override { Emission.MinStartColor = color; }
    void setMaxStartColor(const video::SColor& color) override { Emission.MaxStartColor = color; }
    const core::vector3d<float>& getDirection() const override { return Emission.Direction; }
    std::uint32_t getMinParticlesPerSecond() const override { return Emission.MinParticlesPerSecond; }
    std::uint32_t getMaxParticlesPerSecond() const override { return Emission.MaxParticlesPerSecond; }
    const video::SColor& getMinStartColor() const override { return Emission.MinStartColor; }
    const video::SColor& getMaxStartColor() const override { return Emission.MaxStartColor; }

protected:
    CParticleEmitterBase(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                         std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                         const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                         std::int32_t maxAngleDegrees)
        : Emission(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                   minLifeTime, maxLifeTime, maxAngleDegrees)
    {
    }

    // The batch emission of the shaped emitters: `place` writes each particle's start position
    // before the rest is filled. The buffer keeps its storage from call to call.
    template <class Place>
    std::uint32_t emitBatch(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray,
                            const core::vector3d<float>* pivot, Place place)
    {
        float interval = 0.0f;
        if (!Emission.due(timeSinceLastCall, interval))
            return 0;
        Buffer.clear();
        const std::uint32_t amount = Emission.takeBatch(interval);
        Buffer.reserve(amount);
        for (std::uint32_t i = 0; i < amount; ++i)
        {
            SParticle particle;
            place(particle.position);
            Emission.fill(particle, now, pivot);
            Buffer.push_back(particle);
        }
        outArray = Buffer.data();
        return amount;
    }

    SParticleEmission Emission;
    std::vector<SParticle, core::SAllocator<SParticle>> Buffer;
};

} // namespace scene
} // namespace korin

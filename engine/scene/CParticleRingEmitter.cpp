/*
 * Places new particles on a flat ring. The constructor stores the shape and passes the rest to the
 * shared base; emitt leaves the batch to emitBatch and supplies a function that picks one position
 * from a random distance and a random angle.
 */
#include "engine/scene/CParticleRingEmitter.h"

#include "engine/core/os.h"
#include "engine/scene/particleMath.h"

namespace korin {
namespace scene {

CParticleRingEmitter::CParticleRingEmitter(const core::vector3d<float>& center, float radius, float ringThickness,
                                           const core::vector3d<float>& direction,
                                           std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                           const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                           std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                           std::int32_t maxAngleDegrees)
    : CParticleEmitterBase(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                           minLifeTime, maxLifeTime, maxAngleDegrees),
      Center(center), Radius(radius), RingThickness(ringThickness)
{
}

std::uint32_t CParticleRingEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray)
{
    return emitBatch(now, timeSinceLastCall, outArray, &Center, [&](core::vector3d<float>& position) {
        // Drawn in thousandths of a unit and scaled back: a thickness of 4 passes 4 * 0.5 * 1000 =
        // 2000.
        float u = SParticleEmission::randomOffset(RingThickness * 0.5f * 1000.0f) * 0.001f;
        // The random sign puts particles on both sides of Radius.
        if (os::Randomizer::rand() % 2 == 1)
            u = -u;
        const float d = Radius + u;
        // Tenths of a degree round the vertical axis through the centre.
        const float degrees = static_cast<float>(SParticleEmission::randomDegrees(3600)) * 0.1f;
        float c = 0.0f;
        float s = 0.0f;
        particleMath::cosSinDegrees(degrees, c, s);
        // Turns the offset (d, d) in X and Z by the angle: with d = 2 and 90 degrees, X lies 2
        // below the centre and Z 2 above it.
        position.X = Center.X + d * c - d * s;
        position.Y = Center.Y;
        position.Z = Center.Z + d * s + d * c;
    });
}

} // namespace scene
} // namespace korin

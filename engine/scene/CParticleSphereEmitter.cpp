/*
 * Places new particles around a centre by turning a diagonal offset through three random angles.
 * The constructor stores centre and radius; emitBatch calls on the function given by emitt for the
 * positions.
 */
#include "engine/scene/CParticleSphereEmitter.h"

#include "engine/scene/particleMath.h"

namespace korin {
namespace scene {

CParticleSphereEmitter::CParticleSphereEmitter(const core::vector3d<float>& center, float radius,
                                               const core::vector3d<float>& direction,
                                               std::uint32_t minParticlesPerSecond,
                                               std::uint32_t maxParticlesPerSecond,
                                               const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                               std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                               std::int32_t maxAngleDegrees)
    : CParticleEmitterBase(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                           minLifeTime, maxLifeTime, maxAngleDegrees),
      Center(center), Radius(radius)
{
}

std::uint32_t CParticleSphereEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray)
{
    // Passes null where the ring emitter passes its centre.
    return emitBatch(now, timeSinceLastCall, outArray, nullptr, [&](core::vector3d<float>& position) {
        // The radius goes in as thousandths and the draw is scaled back, so a radius of 2 passes
        // 2000.
        const float d = SParticleEmission::randomOffset(Radius * 1000.0f) * 0.001f;
        // The point (d, d, d) from the centre, turned about Z, then X, then Y through it.
        float c = 0.0f;
        float s = 0.0f;
        // Whole degrees here, not tenths as on the ring.
        particleMath::cosSinDegrees(SParticleEmission::randomDegrees(360), c, s);
        const float x1 = d * c - d * s;
        const float y1 = d * s + d * c;
        particleMath::cosSinDegrees(SParticleEmission::randomDegrees(360), c, s);
        // Works on y1, the result of the first turn, with Z still at d. For d = 1 and a first turn
        // of 90 degrees, x1 is -1 and y1 is 1.
        const float y2 = y1 * c - d * s;
        const float z2 = y1 * s + d * c;
        particleMath::cosSinDegrees(SParticleEmission::randomDegrees(360), c, s);
        const float x3 = x1 * c - z2 * s;
        const float z3 = x1 * s + z2 * c;
        // The turns keep the offset's length, so the distance from the centre depends on d alone.
        position = Center + core::vector3d<float>(x3, y2, z3);
    });
}

} // namespace scene
} // namespace korin

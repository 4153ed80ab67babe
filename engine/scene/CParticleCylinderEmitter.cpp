/*
 * Places each particle from up to three random draws: a distance, a turn about the vertical axis
 * and a shift along Normal. Timing and the other particle fields come from emitBatch, which runs
 * the lambda before it fills the rest, so these draws come ahead of those for velocity, life and
 * colour.
 */
#include "engine/scene/CParticleCylinderEmitter.h"

#include "engine/scene/particleMath.h"

namespace korin {
namespace scene {

CParticleCylinderEmitter::CParticleCylinderEmitter(const core::vector3d<float>& center, float radius,
                                                   const core::vector3d<float>& normal, float length, bool outlineOnly,
                                                   const core::vector3d<float>& direction,
                                                   std::uint32_t minParticlesPerSecond,
                                                   std::uint32_t maxParticlesPerSecond,
                                                   const video::SColor& minStartColor,
                                                   const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                                   std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : CParticleEmitterBase(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                           minLifeTime, maxLifeTime, maxAngleDegrees),
      Center(center), Radius(radius), Normal(normal), Length(length), OutlineOnly(outlineOnly)
{
}

std::uint32_t CParticleCylinderEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                                              SParticle*& outArray)
{
    return emitBatch(now, timeSinceLastCall, outArray, nullptr, [&](core::vector3d<float>& position) {
        // The draw is a whole number, so the remainder is taken in thousandths to allow fractions:
        // a radius of 2 and a draw of 12345 give fmod(12345, 2000) = 345, scaled back to 0.345.
        // With OutlineOnly no number is drawn here.
        const float d = OutlineOnly ? Radius : SParticleEmission::randomOffset(Radius * 1000.0f) * 0.001f;
        // The corner (d, d) of the disc's square turned about the vertical axis: its distance
        // from the axis is d·√2.
        float c = 0.0f;
        float s = 0.0f;
        particleMath::cosSinDegrees(SParticleEmission::randomDegrees(360), c, s);
        position.X = Center.X + d * c - d * s;
        position.Y = Center.Y;
        position.Z = Center.Z + d * s + d * c;
        const float along = SParticleEmission::randomOffset(Length * 1000.0f) * 0.001f;
        // The disc itself stays level; only this shift follows Normal. With a normal of (0, 2, 0)
        // and a length of 3 it stays below 6.
        position += Normal * along;
    });
}

} // namespace scene
} // namespace korin

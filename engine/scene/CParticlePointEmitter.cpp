/*
 * Emits single particles out of one member that is filled anew for each emission. The shared
 * Emission object decides in due whether a particle is owed, fills in its values, and also reads
 * and writes the attributes. The class adds the storage and the limit of one per call.
 */
#include "engine/scene/CParticlePointEmitter.h"

namespace korin {
namespace scene {

CParticlePointEmitter::CParticlePointEmitter(const core::vector3d<float>& direction,
                                             std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                             const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                             std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                             std::int32_t maxAngleDegrees)
    : CParticleEmitterBase(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                           minLifeTime, maxLifeTime, maxAngleDegrees),
      Particle()
{
}

std::uint32_t CParticlePointEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray)
{
    float interval = 0.0f;
    // On this path outArray is left as the caller set it, so the caller must go by the returned
    // count.
    if (!Emission.due(timeSinceLastCall, interval))
        return 0;
    // One particle whatever time gathered: the rest of it is dropped.
    Emission.fill(Particle, now, nullptr);
    Emission.Time = 0;
    // Points at the member, whose content lasts until the next emission. The particle node copies
    // it straight away.
    outArray = &Particle;
    return 1;
}

void CParticlePointEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    Emission.writeAttributes(out);
}

// The start index is ignored; Emission is given just the attribute set.
std::int32_t CParticlePointEmitter::deserializeAttributes(std::int32_t, io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions*)
{
    return Emission.readAttributes(in);
}

} // namespace scene
} // namespace korin

/*
 * Starts particles at random points of an axis-aligned box, and writes and reads the box size
 * together with the shared emitter settings. emitBatch decides whether a batch is due and fills in
 * everything except the position, which the lambda here supplies. Box is read again on each call,
 * so a new box applies from the next batch.
 */
#include "engine/scene/CParticleBoxEmitter.h"

#include "engine/io/IAttributes.h"

namespace korin {
namespace scene {

CParticleBoxEmitter::CParticleBoxEmitter(const core::aabbox3d<float>& box, const core::vector3d<float>& direction,
                                         std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                         const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                         std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                         std::int32_t maxAngleDegrees)
    : CParticleEmitterBase(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                           minLifeTime, maxLifeTime, maxAngleDegrees),
      Box(box)
{
}

std::uint32_t CParticleBoxEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray)
{
    const core::vector3d<float> extent = Box.MaxEdge - Box.MinEdge;
    return emitBatch(now, timeSinceLastCall, outArray, nullptr, [&](core::vector3d<float>& position) {
        // The draw is a whole number reduced by the extent: a minimum edge of -5, an extent of 10
        // and a draw of 37 give -5 + 7 = 2.
        position.X = Box.MinEdge.X + SParticleEmission::randomOffset(extent.X);
        position.Y = Box.MinEdge.Y + SParticleEmission::randomOffset(extent.Y);
        position.Z = Box.MinEdge.Z + SParticleEmission::randomOffset(extent.Z);
    });
}

void CParticleBoxEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    // Only the size is stored, halved: edges at 0 and 10 give 5.
    out->addVector3d("Box", (Box.MaxEdge - Box.MinEdge) * 0.5f, false);
    Emission.writeAttributes(out);
}

std::int32_t CParticleBoxEmitter::deserializeAttributes(std::int32_t, io::IAttributes* in,
                                                        io::SAttributeReadWriteOptions*)
{
    if (!in)
        return -1;
    // Each axis is corrected by itself: (4, 0, 2) becomes (4, 1, 2), so X then runs from -4 to 4.
    core::vector3d<float> half = in->getVector3d("Box");
    if (half.X <= 0.0f)
        half.X = 1.0f;
    if (half.Y <= 0.0f)
        half.Y = 1.0f;
    if (half.Z <= 0.0f)
        half.Z = 1.0f;
    Box = core::aabbox3d<float>(-half.X, -half.Y, -half.Z, half.X, half.Y, half.Z);
    return Emission.readAttributes(in);
}

} // namespace scene
} // namespace korin

#pragma once
// The particle record of the generic particle system: what its emitters create, its affectors
// change and its scene node moves and ages.

#include <cstdint>

#include "engine/core/vector3d.h"
#include "engine/video/SColor.h"

namespace korin {
namespace scene {

struct SParticle
{
    // Node space, or world space when the node's particles are global.
    core::vector3d<float> position;
    // Units per millisecond; the node adds velocity × elapsed milliseconds every step.
    core::vector3d<float> velocity;
    // Engine time of the emission, ms.
    std::uint32_t startTime;
    // Engine time after which the node removes the particle, ms.
    std::uint32_t endTime;
    video::SColor color;
    video::SColor startColor;
    // The velocity at emission; the node turns it by its absolute rotation when it takes it.
    core::vector3d<float> startVelocity;
    // Kept by the size affector: the current size and the random reduction in percent.
    float size;
    float sizeVariation;
    // Kept by the spin affector: the angle in radians and the random period variation in percent.
    float spin;
    float spinVariation;
};

} // namespace scene
} // namespace korin

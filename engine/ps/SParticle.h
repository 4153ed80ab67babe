#pragma once
// The particle record of the Collada particle systems, and the systems' own random generator.

#include <cstdint>

#include "engine/core/vector3d.h"
#include "engine/video/SColor.h"

namespace korin {
namespace ps {

// Twenty-five 32-bit fields, stored by value and contiguously. A particle lives while
// 0 <= age < lifeTime.
struct SParticle
{
    core::vector3d<float> position;
    // Units per second.
    core::vector3d<float> velocity;
    video::SColor color;
    // Texture-coordinate transform, two rows of three: u' = a·u + b·v + c, v' = d·u + e·v + f.
    float texMatrix[6];
    // Start offset into the colour and texture tracks, and the life-mapped length, seconds.
    float animOffset;
    float animLength;
    float age;
    float lifeTime;
    float size;
    float baseSize;
    // Seconds per full turn (0: no spin) and the current angle in radians.
    float spinTime;
    float spinAngle;
    core::vector3d<float> spinAxis;
    // Squared distance to the eye, for the back-to-front order.
    float sortKey;

    // What a newly appended particle holds before the models initialise it.
    static SParticle appended()
    {
        SParticle p;
        p.position = core::vector3d<float>(0, 0, 0);
        p.velocity = core::vector3d<float>(0, 0, 0);
        p.color = video::SColor(255, 255, 255, 255);
        p.texMatrix[0] = 1;
        p.texMatrix[1] = 0;
        p.texMatrix[2] = 0;
        p.texMatrix[3] = 0;
        p.texMatrix[4] = 1;
        p.texMatrix[5] = 0;
        p.animOffset = 0;
        p.animLength = 0;
        p.age = 0;
        p.lifeTime = 0;
        p.size = 0;
        p.baseSize = 0;
        p.spinTime = 0;
        p.spinAngle = 0;
        p.spinAxis = core::vector3d<float>(0, 0, 0);
        p.sortKey = 0;
        return p;
    }
    bool isAlive() const { return age >= 0 && age < lifeTime; }
};
static_assert(sizeof(SParticle) == 100, "a particle is twenty-five 32-bit fields");

// The minimal-standard Lehmer generator (48271 modulo 2^31 − 1) by Schrage's method, so that a
// system replays the same particles from its seed on every platform.
struct PSRandom
{
    std::int32_t state = 123456789;

    PSRandom() = default;
    explicit PSRandom(std::int32_t seed) : state(seed) {}

    std::int32_t next()
    {
        state = 48271 * (state % 44488) - 3399 * (state / 44488);
        if (state < 0)
            state += 2147483647;
        return state;
    }
    // In (0, 1).
    float Randf() { return static_cast<float>(static_cast<double>(next()) / 2147483647.0); }
};

} // namespace ps
} // namespace korin

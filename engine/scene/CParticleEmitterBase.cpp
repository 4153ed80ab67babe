/*
 * Decides when an emitter owes particles, how many, and what each one carries besides its
 * position. An emission calls due first, which adds to Time and yields the interval, then
 * takeBatch with that interval, which empties Time, then fill once per particle. The settings are
 * shared by all these steps. The random numbers come from one sequence, so adding, dropping or
 * reordering a draw changes every later value. Reading attributes corrects the settings that the
 * arithmetic here depends on.
 */
#include "engine/scene/CParticleEmitterBase.h"

#include <algorithm>
#include <cmath>

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/particleMath.h"

namespace korin {
namespace scene {

namespace {

// One channel of the start colour: min + s × (max − min), kept within 0..255 and truncated.
std::uint32_t blendChannel(std::uint32_t low, std::uint32_t high, float s)
{
    // With low 100, high 200 and s = 0.75 the result is 175. The subtraction is done in float
    // because high may be smaller than low, which would wrap in unsigned arithmetic.
    const float value = static_cast<float>(low) + s * (static_cast<float>(high) - static_cast<float>(low));
    if (value < 0.0f)
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<std::uint32_t>(value);
}

} // namespace

SParticleEmission::SParticleEmission(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                                     std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                                     const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                     std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : Direction(direction), MinParticlesPerSecond(minParticlesPerSecond), MaxParticlesPerSecond(maxParticlesPerSecond),
      MinStartColor(minStartColor), MaxStartColor(maxStartColor), MinLifeTime(minLifeTime), MaxLifeTime(maxLifeTime),
      MaxAngleDegrees(maxAngleDegrees)
{
}

bool SParticleEmission::due(std::uint32_t timeSinceLastCall, float& interval)
{
    Time += timeSinceLastCall;
    std::uint32_t pps = MinParticlesPerSecond;
    // The maximum itself is not drawn: 5 and 10 give rates from 5 to 9. Equal rates skip the draw,
    // since the remainder by 0 is undefined.
    if (MinParticlesPerSecond != MaxParticlesPerSecond)
        pps = MinParticlesPerSecond +
              static_cast<std::uint32_t>(os::Randomizer::rand()) % (MaxParticlesPerSecond - MinParticlesPerSecond);
    // A rate of 0 gives an endless interval: nothing is due.
    interval = 1000.0f / static_cast<float>(pps);
    // The comparison is strict: at 50 per second the interval is 20 ms, so 20 ms gathered is not
    // enough but 21 is. On false, Time is kept and counts towards the next call.
    return static_cast<float>(Time) > interval;
}

std::uint32_t SParticleEmission::takeBatch(float interval)
{
    // Rounds to the nearest count: 50 ms at an interval of 20 gives floor(2.5 + 0.5) = 3. The
    // remainder is not carried over.
    const float amount = std::floor(static_cast<float>(Time) / interval + 0.5f);
    Time = 0;
    // Capped in double before converting, so a tiny interval (a reversed rate range) cannot
    // overflow the conversion.
    const double cap = 2.0 * static_cast<double>(MaxParticlesPerSecond);
    return static_cast<std::uint32_t>(std::min(static_cast<double>(amount), cap));
}

void SParticleEmission::fill(SParticle& particle, std::uint32_t now, const core::vector3d<float>* pivot) const
{
    core::vector3d<float> velocity = Direction;
    // An angle of 0 keeps Direction exactly and draws no numbers; it would also make the span
    // below 0, which cannot be a divisor.
    if (MaxAngleDegrees != 0)
    {
        // Three turns by whole degrees in [−max, max − 1]: about Z, then X, then Y. Computed in
        // 64 bits so that any angle setting stays defined.
        const std::int64_t span = 2 * static_cast<std::int64_t>(MaxAngleDegrees);
        float c[3];
        float s[3];
        for (int i = 0; i < 3; ++i)
        {
            // For a maximum of 10 the span is 20, so a draw of 37 gives 17 - 10 = 7 degrees.
            const std::int64_t degrees = static_cast<std::int64_t>(os::Randomizer::rand()) % span - MaxAngleDegrees;
            particleMath::cosSinDegrees(static_cast<double>(degrees), c[i], s[i]);
        }
        const core::vector3d<float> centre = pivot ? *pivot : core::vector3d<float>(0.0f, 0.0f, 0.0f);
        // The pivot is subtracted before the turns and added back after them, so the vector turns
        // around that point; each turn works on the result of the one before.
        const core::vector3d<float> v = Direction - centre;
        const float x1 = v.X * c[0] - v.Y * s[0];
        const float y1 = v.X * s[0] + v.Y * c[0];
        const float y2 = y1 * c[1] - v.Z * s[1];
        const float z2 = y1 * s[1] + v.Z * c[1];
        const float x3 = x1 * c[2] - z2 * s[2];
        const float z3 = x1 * s[2] + z2 * c[2];
        velocity = core::vector3d<float>(x3, y2, z3) + centre;
    }
    particle.velocity = velocity;

    // Equal life times need their own branch to avoid a remainder by 0. Otherwise the maximum is
    // excluded: 1000 and 1500 give a life of 1000 to 1499.
    if (MinLifeTime == MaxLifeTime)
        particle.endTime = now + MaxLifeTime;
    else
        particle.endTime =
            now + MinLifeTime + static_cast<std::uint32_t>(os::Randomizer::rand()) % (MaxLifeTime - MinLifeTime);

    float t = static_cast<float>(os::Randomizer::rand() % 100) / 100.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    // t runs from 0 to 0.99, so s runs from 1 down to 0.01. All four channels share this one s,
    // which keeps the colour on the straight blend between the two settings.
    const float s = 1.0f - t;
    particle.color = video::SColor(blendChannel(MinStartColor.getAlpha(), MaxStartColor.getAlpha(), s),
                                   blendChannel(MinStartColor.getRed(), MaxStartColor.getRed(), s),
                                   blendChannel(MinStartColor.getGreen(), MaxStartColor.getGreen(), s),
                                   blendChannel(MinStartColor.getBlue(), MaxStartColor.getBlue(), s));

    particle.startTime = now;
    // The start fields keep the values at birth, because the gravity and fade-out affectors
    // compute from them on each call while overwriting velocity and color.
    particle.startColor = particle.color;
    particle.startVelocity = velocity;
    particle.size = 0.0f;
    particle.sizeVariation = 0.0f;
    particle.spin = 0.0f;
    particle.spinVariation = 0.0f;
}

float SParticleEmission::randomOffset(float extent)
{
    const float number = static_cast<float>(os::Randomizer::rand());
    // The remainder by zero has no value; a flat extent places on its one plane.
    return extent == 0.0f ? 0.0f : std::fmod(number, extent);
}

std::int32_t SParticleEmission::randomDegrees(std::int32_t modulus) { return os::Randomizer::rand() % modulus; }

void SParticleEmission::writeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    out->addVector3d("Direction", Direction, false);
    out->addInt("MinParticlesPerSecond", static_cast<int>(MinParticlesPerSecond), false);
    out->addInt("MaxParticlesPerSecond", static_cast<int>(MaxParticlesPerSecond), false);
    out->addColor("MinStartColor", MinStartColor, false);
    out->addColor("MaxStartColor", MaxStartColor, false);
    out->addInt("MinLifeTime", static_cast<int>(MinLifeTime), false);
    out->addInt("MaxLifeTime", static_cast<int>(MaxLifeTime), false);
    out->addInt("MaxAngleDegrees", MaxAngleDegrees, false);
}

std::int32_t SParticleEmission::readAttributes(io::IAttributes* in)
{
    if (!in)
        return -1;
    Direction = in->getVector3d("Direction");
    // A zero direction would leave particles without motion, as turning a zero vector about the
    // origin changes nothing.
    if (Direction.getLength() == 0.0f)
        Direction = core::vector3d<float>(0.0f, 0.01f, 0.0f);

    MinParticlesPerSecond = static_cast<std::uint32_t>(in->getInt("MinParticlesPerSecond"));
    MaxParticlesPerSecond = static_cast<std::uint32_t>(in->getInt("MaxParticlesPerSecond"));
    if (MinParticlesPerSecond == 0)
        MinParticlesPerSecond = 1;
    // The maximum is limited before the minimum is compared with it, so 500 and 1000 end as 200
    // and 200. A negative attribute turns into a huge unsigned value and is brought down by the
    // same steps.
    if (MaxParticlesPerSecond == 0)
        MaxParticlesPerSecond = 1;
    else if (MaxParticlesPerSecond > 200)
        MaxParticlesPerSecond = 200;
    if (MinParticlesPerSecond > MaxParticlesPerSecond)
        MinParticlesPerSecond = MaxParticlesPerSecond;

    MinStartColor = in->getColor("MinStartColor");
    MaxStartColor = in->getColor("MaxStartColor");

    MinLifeTime = static_cast<std::uint32_t>(in->getInt("MinLifeTime"));
    MaxLifeTime = static_cast<std::uint32_t>(in->getInt("MaxLifeTime"));
    // Keeps the subtraction in fill from wrapping; equal values take its fixed-life branch.
    if (MaxLifeTime < MinLifeTime)
        MaxLifeTime = MinLifeTime;

    MaxAngleDegrees = in->getInt("MaxAngleDegrees");
    return in->findAttribute("MaxAngleDegrees");
}

} // namespace scene
} // namespace korin

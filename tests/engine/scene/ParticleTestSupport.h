#pragma once
// What the generic particle-system tests share: the engine's random generator started from
// its seed, the engine clock held still at a chosen time, particles made by hand, and
// emitters and affectors that hand out and record what the node does with them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/core/os.h"
#include "engine/scene/IParticleAffector.h"
#include "engine/scene/IParticleEmitter.h"
#include "tests/support/FakeClock.h"

namespace particle_test {

using namespace korin;
using namespace korin::scene;
using V = core::vector3d<float>;

inline const video::SColor OpaqueBlack(255, 0, 0, 0);
inline const video::SColor OpaqueWhite(255, 255, 255, 255);

class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::initSharedStringHeap(true);
        os::Randomizer::reset();
        while (os::Timer::isStopped())
            os::Timer::startTimer();
        setNow(1000);
    }
    void TearDown() override { core::initSharedStringHeap(false); }

    // The engine's virtual time reads `ms` until set again: the fake real clock stands still.
    void setNow(std::uint32_t ms) { os::Timer::setTime(ms); }

    tarn::test::FakeClock Clock{5000};
};

inline SParticle makeParticle(const V& position, std::uint32_t startTime, std::uint32_t endTime,
                              const V& velocity = V(0, 0, 0), video::SColor color = video::SColor(0xFF808080))
{
    SParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.startVelocity = velocity;
    p.startTime = startTime;
    p.endTime = endTime;
    p.color = p.startColor = color;
    return p;
}

inline float horizontalDistance(const V& p, const V& centre)
{
    return std::sqrt((p.X - centre.X) * (p.X - centre.X) + (p.Z - centre.Z) * (p.Z - centre.Z));
}

// Hands out the particles it is given, once per call while any are queued.
class ScriptedEmitter : public IParticleEmitter
{
public:
    std::uint32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray) override
    {
        Calls.push_back({now, timeSinceLastCall});
        Out = Next;
        Next.clear();
        if (Out.empty())
            return 0;
        outArray = Out.data();
        return static_cast<std::uint32_t>(Out.size());
    }
    void setDirection(const V&) override {}
    void setMinParticlesPerSecond(std::uint32_t) override {}
    void setMaxParticlesPerSecond(std::uint32_t value) override { MaxRate = value; }
    void setMinStartColor(const video::SColor&) override {}
    void setMaxStartColor(const video::SColor&) override {}
    const V& getDirection() const override { return Direction; }
    std::uint32_t getMinParticlesPerSecond() const override { return 1; }
    std::uint32_t getMaxParticlesPerSecond() const override { return MaxRate; }
    const video::SColor& getMinStartColor() const override { return Color; }
    const video::SColor& getMaxStartColor() const override { return Color; }

    struct Call
    {
        std::uint32_t Now;
        std::uint32_t Since;
    };
    std::vector<SParticle> Next;
    std::vector<SParticle> Out;
    std::vector<Call> Calls;
    std::uint32_t MaxRate = 10;
    V Direction;
    video::SColor Color;
};

// Records each call: the time and the particles it saw.
class RecordingAffector : public IParticleAffector
{
public:
    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override
    {
        Calls.push_back({now, std::vector<SParticle>(particles, particles + count)});
    }
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_NONE; }

    struct Call
    {
        std::uint32_t Now;
        std::vector<SParticle> Seen;
    };
    std::vector<Call> Calls;
};

} // namespace particle_test

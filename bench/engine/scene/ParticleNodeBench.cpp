// The generic particle-system node:
// - one simulation step at 16 250 particles with the six affectors (attraction, fade-out,
//   gravity, rotation, size, spin), against a plain loop applying the same formulas to an
//   array of the same records;
// - removing every other particle in one step of the node, against std::remove_if over the
//   same array followed by the same movement.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/os.h"
#include "engine/scene/CParticleAttractionAffector.h"
#include "engine/scene/CParticleFadeOutAffector.h"
#include "engine/scene/CParticleGravityAffector.h"
#include "engine/scene/CParticleRotationAffector.h"
#include "engine/scene/CParticleSizeAffector.h"
#include "engine/scene/CParticleSpinAffector.h"
#include "engine/scene/CParticleSystemSceneNode.h"

namespace {

using namespace korin;
using namespace korin::scene;
using V = core::vector3d<float>;

// The batch is as large as the node's own limit, so the node is filled to the brim. The 16250 in
// the benchmark names goes with this value and has to be changed by hand if the limit changes.
constexpr std::uint32_t Count = CParticleSystemSceneNode::MaxParticles;

// Hands a prepared batch to the node once.
class BatchEmitter : public IParticleEmitter
{
public:
    // Gives out the batch on the first call that finds one and returns 0 afterwards, whatever
    // times are passed in. The particles handed over live in `Out`, a member, so the pointer stays
    // good after the call returns.
    std::uint32_t emitt(std::uint32_t, std::uint32_t, SParticle*& out) override
    {
        if (Batch.empty())
            return 0;
        // Swapping moves the storage without copying 16 250 records, and clearing `Batch`
        // afterwards is what makes the next call return 0.
        Out.swap(Batch);
        Batch.clear();
        out = Out.data();
        return static_cast<std::uint32_t>(Out.size());
    }
    void setDirection(const V&) override {}
    void setMinParticlesPerSecond(std::uint32_t) override {}
    void setMaxParticlesPerSecond(std::uint32_t) override {}
    void setMinStartColor(const video::SColor&) override {}
    void setMaxStartColor(const video::SColor&) override {}
    const V& getDirection() const override { return Direction; }
    // Both rates are fixed because the setters ignore their arguments, and `emitt` does not look
    // at them.
    std::uint32_t getMinParticlesPerSecond() const override { return 1; }
    std::uint32_t getMaxParticlesPerSecond() const override { return 1; }
    const video::SColor& getMinStartColor() const override { return Color; }
    const video::SColor& getMaxStartColor() const override { return Color; }

    std::vector<SParticle> Batch;
    std::vector<SParticle> Out;
    // The getters return references, so a direction and a colour have to exist as members even
    // though nothing sets them.
    V Direction;
    video::SColor Color;
};

// Particles spread over a cube, every other one dying at `shortEnd`.
std::vector<SParticle> makeParticles(std::uint32_t start, std::uint32_t shortEnd, std::uint32_t longEnd)
{
    std::vector<SParticle> particles(Count);
    for (std::uint32_t i = 0; i < Count; ++i)
    {
        SParticle& p = particles[i];
        p = SParticle();
        // Fills a grid of 25 × 25 × 26 points, one unit apart: particle 700 lands at (0, 3, 1) and
        // the last one, 16 249, at (24, 24, 25).
        p.position = V(float(i % 25), float((i / 25) % 25), float(i / 625));
        p.velocity = p.startVelocity = V(0.001f, 0.002f * float(i % 7), -0.001f);
        // Ages run from 0 to 2999 ms, so the size and gravity formulas see particles on both sides
        // of their 500 and 1000 ms limits. `start` must be at least 2999, or the unsigned
        // subtraction wraps.
        p.startTime = start - i % 3000;
        // Odd indices get `shortEnd`, which makes 8 125 of the 16 250. A caller that wants no
        // deaths passes the same far-off time twice.
        p.endTime = i % 2 ? shortEnd : longEnd;
        p.color = p.startColor = video::SColor(255, i % 256, (i * 7) % 256, (i * 13) % 256);
    }
    return particles;
}

// A local node holding the particles, its clock started at `start`.
CParticleSystemSceneNode* makeNode(std::vector<SParticle> particles, std::uint32_t start)
{
    CParticleSystemSceneNode* node = new CParticleSystemSceneNode(true, -1, V(), V(), V(1, 1, 1));
    node->setParticlesAreGlobal(false);
    BatchEmitter* emitter = new BatchEmitter();
    emitter->Batch = std::move(particles);
    node->setEmitter(emitter);
    // The node keeps the emitter from here on, so the local reference is given up. The batch has
    // to be filled in before this point.
    emitter->drop();
    // Two calls 1 ms apart give the node an elapsed time in which to take the batch. It must have
    // done so by the second call, because the emitter is removed right after it. The last time
    // seen is `start`, so the caller's next step is measured from there.
    node->doParticleSystem(start - 1);
    node->doParticleSystem(start);
    node->setEmitter(nullptr);
    return node;
}

// The six affectors' parameters, shared by the node and the plain loop.
const V AttractPoint(10, 10, 10);
// Units per second, while the particle velocities are per millisecond. With steps of 16 ms the
// pull is 5 × 0.016 = 0.08 units a step.
constexpr float AttractSpeed = 5.0f;
// The times are floats because the plain loop divides by them; `addAffectors` casts them back to
// whole milliseconds.
constexpr float FadeTime = 1000.0f;
const V Gravity(0, -0.03f, 0);
constexpr float ForceLost = 1000.0f;
const V RotationSpeed(0, 30, 0);
constexpr float TargetSize = 4.0f;
constexpr float GrowFor = 500.0f;
constexpr std::uint32_t SpinTime = 1000;

void addAffectors(CParticleSystemSceneNode* node)
{
    // The plain loop applies its formulas in this same order. Attraction and rotation both change
    // the position, so swapping them in one place would make the two benchmarks compute different
    // things.
    IParticleAffector* affectors[] = {
        node->createAttractionAffector(AttractPoint, AttractSpeed, true, true, true, true),
        node->createFadeOutParticleAffector(video::SColor(0), std::uint32_t(FadeTime)),
        node->createGravityAffector(Gravity, std::uint32_t(ForceLost)),
        node->createRotationAffector(RotationSpeed, V(0, 0, 0)),
        node->createSizeAffector(TargetSize, 0, std::uint32_t(GrowFor), 0),
        node->createSpinAffector(SpinTime, 0)};
    for (IParticleAffector* a : affectors)
    {
        node->addAffector(a);
        // Each create call hands its caller a reference; dropping it leaves the node as the
        // holder.
        a->drop();
    }
}

void BM_ParticleNodeStep16250(benchmark::State& state)
{
    std::uint32_t now = 100000;
    // Both end times lie near the top of the 32-bit range, so at 16 ms a step the clock needs
    // about 268 million steps to reach them. The particle count therefore stays constant while
    // timing.
    CParticleSystemSceneNode* node = makeNode(makeParticles(now, 0xFFFFFFF0u, 0xFFFFFFF0u), now);
    addAffectors(node);
    node->doParticleSystem(now += 16); // the time-stepped affectors start their clocks
    for (auto _ : state)
    {
        node->doParticleSystem(now += 16);
        benchmark::DoNotOptimize(node->getBoundingBox());
    }
    state.SetItemsProcessed(state.iterations() * Count);
    node->drop();
}

// Moves `start` towards `target` by the fraction `amount`: 200 towards 0 by 0.25 gives 150. The
// clamp comes before the cast because converting a negative float to an unsigned type is
// undefined.
std::uint32_t channel(std::uint32_t start, std::uint32_t target, float amount)
{
    return std::uint32_t(std::clamp(float(start) + amount * (float(target) - float(start)), 0.0f, 255.0f));
}

void BM_PlainAffectorLoop16250(benchmark::State& state)
{
    std::uint32_t now = 100000;
    std::vector<SParticle> particles = makeParticles(now, 0xFFFFFFF0u, 0xFFFFFFF0u);
    const float dt = 16.0f;
    for (auto _ : state)
    {
        now += 16;
        const float seconds = dt / 1000.0f;
        // The turn is the same for every particle in a step, 30 × 0.016 = 0.48 degrees, so sine
        // and cosine are worked out once, outside the particle loop.
        const double angle = double(seconds * RotationSpeed.Y) * 0.017453292519943295;
        const float c = float(std::cos(angle));
        const float s = float(std::sin(angle));
        // The box starts as the single point at the origin, so the origin stays inside it wherever
        // the particles are.
        core::aabbox3d<float> box(0, 0, 0, 0, 0, 0);
        for (SParticle& p : particles)
        {
            V d = AttractPoint - p.position;
            d.normalize();
            p.position += d * (AttractSpeed * seconds);
            const float left = float(p.endTime - now);
            // With end times this far away the branch is not entered here, so the test itself is
            // the cost of fading in this loop. Where it is entered, 250 ms left would give an
            // amount of 0.75.
            if (left < FadeTime)
            {
                const float amount = 1.0f - std::clamp(left / FadeTime, 0.0f, 1.0f);
                p.color = video::SColor(channel(p.startColor.getAlpha(), 0, amount),
                                        channel(p.startColor.getRed(), 0, amount),
                                        channel(p.startColor.getGreen(), 0, amount),
                                        channel(p.startColor.getBlue(), 0, amount));
            }
            const float age = float(now - p.startTime);
            const float t = std::clamp(age / ForceLost, 0.0f, 1.0f);
            // Blends from gravity back to the start velocity: at age 250 gravity still has a
            // weight of 0.75, and from 1000 ms on the start velocity alone is left. Working from
            // `startVelocity` keeps the result from piling up over the steps.
            p.velocity = p.startVelocity + (Gravity - p.startVelocity) * (1.0f - t);
            // Turns about the Y axis through the origin. The new vector is built whole before it
            // is assigned, so both sums use the old X and Z.
            p.position = V(p.position.X * c - p.position.Z * s, p.position.Y, p.position.X * s + p.position.Z * c);
            p.size = GrowFor > age ? TargetSize * (age / GrowFor) : TargetSize;
            const std::int32_t period = std::int32_t(SpinTime);
            // One full turn per 1000 ms of age: at 250 ms the spin is a quarter turn, about 1.57
            // radians.
            p.spin = float(std::int32_t(now - p.startTime) % period) / float(period) * 3.1415927f * 2.0f;
            p.position += p.velocity * dt;
            box.addInternalPoint(p.position);
        }
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_ParticleRemoveHalf(benchmark::State& state)
{
    const std::uint32_t now = 100000;
    // Odd particles end at 100005. `makeNode` stops the clock at 100000 with everything alive, and
    // the timed step to 100010 passes their end.
    const std::vector<SParticle> particles = makeParticles(now, now + 5, 0xFFFFFFF0u);
    for (auto _ : state)
    {
        // The step uses up the node's short-lived particles, so each iteration needs a fresh node.
        // Building and dropping it are kept out of the measured time.
        state.PauseTiming();
        CParticleSystemSceneNode* node = makeNode(particles, now);
        state.ResumeTiming();
        node->doParticleSystem(now + 10);
        benchmark::DoNotOptimize(node->getNumberOfParticles());
        state.PauseTiming();
        node->drop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_RemoveIfHalf(benchmark::State& state)
{
    const std::uint32_t now = 100000;
    const std::vector<SParticle> particles = makeParticles(now, now + 5, 0xFFFFFFF0u);
    std::vector<SParticle> work;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Assigning into the same vector reuses its storage, and erasing does not shrink the
        // capacity, so only the first copy has to allocate.
        work = particles;
        state.ResumeTiming();
        const std::uint32_t at = now + 10;
        work.erase(std::remove_if(work.begin(), work.end(), [&](const SParticle& p) { return at > p.endTime; }),
                   work.end());
        core::aabbox3d<float> box(0, 0, 0, 0, 0, 0);
        for (SParticle& p : work)
        {
            // The factor 10 is `at - now` in milliseconds and has to change together with that
            // offset.
            p.position += p.velocity * 10.0f;
            box.addInternalPoint(p.position);
        }
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(work.size());
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

BENCHMARK(BM_ParticleNodeStep16250);
BENCHMARK(BM_PlainAffectorLoop16250);
BENCHMARK(BM_ParticleRemoveHalf);
BENCHMARK(BM_RemoveIfHalf);

BENCHMARK_MAIN();

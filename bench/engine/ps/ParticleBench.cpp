// Particle systems:
// - 10 systems of 1 000 particles under a gravity and a deflector, advanced one frame at a
//   time, against a plain loop doing the same arithmetic (age, gravity, the deflector's plane
//   test, motion, sort keys and the back-to-front sort) over arrays of the same records;
// - baking 1 000 billboards into interleaved vertices, against copying the same bytes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ps/PSManager.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CVertexStreams.h"

namespace {

using namespace korin;
using namespace korin::ps;

constexpr int Systems = 10;
constexpr int Particles = 1000;
constexpr float Frame = 1.0f / 60.0f;

struct Deleter
{
    void operator()(IParticleSystem<SParticle>* system) const { delete system; }
};

// The parameter blocks point to the two matrices, and the force proxies are given the addresses of
// the blocks, so a Scene has to stay where it was built. The systems are declared last and
// therefore destroyed before the matrices and blocks.
struct Scene
{
    Scene()
    {
        gravityMatrix.setRotationDegrees(core::vector3d<float>(90, 0, 0));
        gravity = {&gravityMatrix, 0.005f, 0, 0};
        floor.setRotationDegrees(core::vector3d<float>(-90, 0, 0));
        // The plain loop has this floor written out as the plane y = -3 with normal (0, 1, 0), and
        // the deflector's 0.5 as its bounce factor; a change here has to be repeated there.
        floor.setTranslation(core::vector3d<float>(0, -3, 0));
        deflector = {&floor, 0.5f, 0, 0, 0.2f, 0, 20, 20};
        for (int s = 0; s < Systems; ++s)
        {
            IParticleSystem<SParticle>* system = PSManager::getInstance().createBillboardSystem<SParticle>();
            system->setParameter("MaxParticles", Particles);
            // At this rate a frame of 1/60 asks for about 16,667 particles, far above the limit of
            // 1,000. Both update benchmarks count 1,000 particles per system in their item totals.
            system->setParameter("BirthRate", 1e6f);
            system->setParameter("Life", 1e6f);
            system->setParameter("Speed", 2.0f);
            system->addPForce(new PForceProxy<SParticle, PGravity>(&gravity));
            system->addPForce(new PForceProxy<SParticle, PDeflector>(&deflector));
            system->init();
            system->update(Frame);
            systems.emplace_back(system);
        }
    }
    core::CMatrix4<float> gravityMatrix, floor;
    SGravityParameters gravity;
    SDeflectorParameters deflector;
    std::vector<std::unique_ptr<IParticleSystem<SParticle>, Deleter>> systems;
};

void BM_ParticleUpdate10x1000(benchmark::State& state)
{
    Scene scene;
    // update takes a running time, not a step. The Scene constructor has already advanced to
    // Frame, so the first timed update gets 2 * Frame.
    float t = Frame;
    for (auto _ : state)
    {
        t += Frame;
        for (auto& system : scene.systems)
            system->update(t);
        benchmark::DoNotOptimize(scene.systems[0]->particles.data());
    }
    state.SetItemsProcessed(state.iterations() * Systems * Particles);
}

void BM_PlainParticleLoop10x1000(benchmark::State& state)
{
    Scene scene;
    std::vector<std::vector<SParticle>> arrays;
    // Copies the particles as the constructor's first update left them, so the plain loop works on
    // the same kind of records and as many of them as the systems hold.
    for (auto& system : scene.systems)
        arrays.emplace_back(system->particles.begin(), system->particles.end());
    const core::vector3d<float> g(0, -5, 0), n(0, 1, 0), eye(0, 0, 0);
    for (auto _ : state)
    {
        for (auto& particles : arrays)
        {
            for (SParticle& p : particles)
            {
                p.age += Frame;
                p.velocity += g * Frame;
                const core::vector3d<float> s = p.velocity * Frame;
                const float ns = n.dotProduct(s);
                // Zero means a step parallel to the floor, or no step at all; the division below
                // needs it excluded.
                if (ns != 0)
                {
                    // The fraction of this step at which the particle meets the floor. From y =
                    // -2.9 with a vertical speed of -12, the step is -0.2 and hit is -0.1 / -0.2 =
                    // 0.5, so the speed turns into +6.
                    const float hit = (-3 - p.position.Y) / ns;
                    if (hit > 0 && hit <= 1)
                        p.velocity.Y = -p.velocity.Y * 0.5f;
                }
                // Uses the speed after the bounce, so the particle above ends the frame at -2.9 +
                // 0.1 = -2.8 instead of passing through the floor.
                p.position += p.velocity * Frame;
                p.sortKey = (eye - p.position).getLengthSQ();
            }
            // The largest squared distance comes first, which is back to front. The arrays are
            // sorted in place, so each frame starts from the order the last one left.
            std::sort(particles.begin(), particles.end(),
                      [](const SParticle& a, const SParticle& b) { return a.sortKey > b.sortKey; });
        }
        benchmark::DoNotOptimize(arrays[0].data());
    }
    state.SetItemsProcessed(state.iterations() * Systems * Particles);
}

constexpr std::uint32_t BillboardMask = 0x60003;

// Holds a template of four vertices and an output with room for four vertices per particle. The
// system is never initialised or updated: its particles are pushed in by hand, so both baking
// benchmarks have exactly 1,000.
struct Baking
{
    Baking() : driver(nullptr), system(PSManager::getInstance().createBillboardSystem<SParticle>())
    {
        const std::uint32_t noPosition = BillboardMask & ~std::uint32_t(video::EVAM_POSITION);
        templateStreams = video::CVertexStreams::allocate(noPosition);
        output = video::CVertexStreams::allocate(noPosition);
        // The stride found here also sizes the output memory, which is right only while both
        // stream sets are made with the same two masks.
        stride = templateStreams->setupStreams(
            driver.createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true), BillboardMask);
        // Must have its final size before its pointer goes to the buffer, since a later assign
        // could move the memory. The same holds for outMemory.
        templateMemory.assign(4 * stride, 0);
        templateStreams->getStream(video::EVA_POSITION)->Buffer->reset(4 * stride, templateMemory.data(), false);
        templateStreams->setVertexCount(4);
        outMemory.assign(std::size_t(Particles) * 4 * stride, 0);
        output->setupStreams(driver.createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true),
                             BillboardMask);
        output->getStream(video::EVA_POSITION)->Buffer->reset(static_cast<std::uint32_t>(outMemory.size()),
                                                              outMemory.data(), false);
        SParticle p = SParticle::appended();
        p.size = 1;
        p.lifeTime = 1;
        for (int i = 0; i < Particles; ++i)
        {
            // A grid of 10 by 100 with three spin angles in turn: i = 238 lies at (8, 23) with
            // spin 0.5.
            p.position = core::vector3d<float>(static_cast<float>(i % 10), static_cast<float>(i / 10), 0);
            p.spinAngle = (i % 3) * 0.5f;
            system->particles.push_back(p);
        }
    }
    ~Baking() { delete system; }
    // Declared first so that it is destroyed last, after the streams whose buffers it created.
    video::CNullDriver driver;
    IParticleSystem<SParticle>* system;
    boost::intrusive_ptr<video::CVertexStreams> templateStreams, output;
    std::uint32_t stride = 0;
    std::vector<unsigned char> templateMemory, outMemory;
};

void BM_BillboardBake1000(benchmark::State& state)
{
    Baking b;
    const core::CMatrix4<float> view;
    for (auto _ : state)
    {
        CParticleSystemBaker<SParticle, PSBillboardColorBaker<SParticle>, PSBillboardPositionBaker<SParticle>>::bake(
            *b.system, *b.templateStreams, *b.output, view);
        benchmark::DoNotOptimize(b.outMemory.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.outMemory.size()));
}

void BM_MemcpyBillboards1000(benchmark::State& state)
{
    // Built only for its output memory, so that the copy writes as many bytes as the bake and the
    // two byte rates can be compared directly.
    Baking b;
    std::vector<unsigned char> source(b.outMemory.size(), 1);
    for (auto _ : state)
    {
        std::memcpy(b.outMemory.data(), source.data(), source.size());
        benchmark::DoNotOptimize(b.outMemory.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.outMemory.size()));
}

BENCHMARK(BM_ParticleUpdate10x1000);
BENCHMARK(BM_PlainParticleLoop10x1000);
BENCHMARK(BM_BillboardBake1000);
BENCHMARK(BM_MemcpyBillboards1000);

} // namespace

BENCHMARK_MAIN();

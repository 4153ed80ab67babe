// Ray queries against a hilly floor of 49,928 triangles (158 × 158 tiles), through the oct-tree
// selector against the flat selector over the same mesh: each iteration is one segment of a
// fixed pool of 100,000 (vertical drops as floors cast them, and slanted ones). And ellipsoid
// collision steps walking over the same floor under gravity, through either selector.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/scene/COctTreeTriangleSelector.h"
#include "engine/scene/CSceneCollisionManager.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CNullDriver.h"

namespace {

using namespace korin;
using V = core::vector3d<float>;

constexpr int RayCount = 100000;
constexpr float TileSize = 2.0f;
// 158 × 158 tiles of two triangles give the 49,928, and at 2 units a tile the floor is 316 units
// wide.
constexpr unsigned Tiles = 158;

struct Floor
{
    Floor()
    {
        Driver = new video::CNullDriver(nullptr);
        Mesh = scene::createHillPlaneMesh(video::EVAM_POSITION, Driver, core::dimension2d<float>(TileSize, TileSize),
                                          core::dimension2d<std::uint32_t>(Tiles, Tiles), nullptr, nullptr, 8.0f,
                                          core::dimension2d<float>(4, 4), core::dimension2d<float>(1, 1));
        Flat = new scene::CTriangleSelector(Mesh, nullptr, false);
        OctTree = new scene::COctTreeTriangleSelector(Mesh.get(), nullptr, 32, false);
        Collision = new scene::CSceneCollisionManager(nullptr, nullptr);

        // A fixed seed gives the same pool on each run, so results can be compared between runs.
        std::mt19937 random(7);
        // Half the floor's width, 158, so the start points are spread over a square as large as
        // the floor.
        const float half = TileSize * Tiles / 2;
        std::uniform_real_distribution<float> across(-half, half);
        std::uniform_real_distribution<float> step(-20, 20);
        for (int i = 0; i < RayCount; ++i)
        {
            const V start(across(random), 50, across(random));
            // Odd rays drop straight down; even ones drift up to 20 units sideways in X and in Z
            // while falling 100.
            const V end = i % 2 ? V(start.X, -50, start.Z) : V(start.X + step(random), -50, start.Z + step(random));
            Rays.push_back(core::line3d<float>(start, end));
        }
        // Room for every triangle of the floor, so even a query returning all of them fits.
        Scratch.resize(static_cast<std::size_t>(Flat->getTriangleCount()));
    }

    video::CNullDriver* Driver;
    boost::intrusive_ptr<scene::CMesh> Mesh;
    scene::CTriangleSelector* Flat;
    scene::COctTreeTriangleSelector* OctTree;
    scene::CSceneCollisionManager* Collision;
    std::vector<core::line3d<float>> Rays;
    std::vector<core::triangle3d<float>> Scratch;
};

// Allocated once and left alive to the end of the process, so no destructor runs at exit.
Floor& floor()
{
    static Floor* f = new Floor();
    return *f;
}

// Walks the pool in the same order for either selector, so both answer the same queries. The floor
// is fetched before the loop, which keeps building it out of the measured time.
void rays(benchmark::State& state, scene::ITriangleSelector* selector)
{
    Floor& f = floor();
    std::size_t next = 0;
    std::int64_t hits = 0;
    for (auto _ : state)
    {
        std::int32_t count = 0;
        selector->getTriangles(f.Scratch.data(), static_cast<std::int32_t>(f.Scratch.size()), count, f.Rays[next],
                               nullptr);
        hits += count;
        // Goes back to the first ray after the last, since a run may need more than 100,000
        // iterations.
        next = (next + 1) % f.Rays.size();
    }
    // Using the sum once at the end keeps the queries' counts from being optimised away.
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

void BM_RayOctTree(benchmark::State& state) { rays(state, floor().OctTree); }
void BM_RayFlat(benchmark::State& state) { rays(state, floor().Flat); }

// An ellipsoid of a walker's size pacing across the hills, one step per iteration.
void steps(benchmark::State& state, scene::ITriangleSelector* selector)
{
    Floor& f = floor();
    V position(-100, 20, 0);
    core::triangle3d<float> touched;
    bool falling = false;
    for (auto _ : state)
    {
        // Each step starts from the position the last one returned, so the walk follows the
        // ground. It asks for 0.3 units in X and 0.1 in Z, with gravity pulling 0.5 down.
        position = f.Collision->getCollisionResultPosition(selector, position, V(0.5f, 1.0f, 0.5f), V(0.3f, 0, 0.1f),
                                                           touched, falling, 0.0005f, V(0, -0.5f, 0));
        // Turns back well before the edge at 158. Crossing 200 units takes about 667 unhindered
        // steps, in which Z drifts only some 67 units, so the walk stays over the floor.
        if (position.X > 100)
            position = V(-100, 20, 0);
    }
    benchmark::DoNotOptimize(position);
    state.SetItemsProcessed(state.iterations());
}

void BM_EllipsoidStepOctTree(benchmark::State& state) { steps(state, floor().OctTree); }
void BM_EllipsoidStepFlat(benchmark::State& state) { steps(state, floor().Flat); }

} // namespace

BENCHMARK(BM_RayOctTree);
BENCHMARK(BM_RayFlat);
BENCHMARK(BM_EllipsoidStepOctTree);
BENCHMARK(BM_EllipsoidStepFlat);
BENCHMARK_MAIN();

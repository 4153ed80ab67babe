// Floor following: one tick of 32 soldiers walking on the sample level's floor, each taking its
// step and finding the floor under its new place with the object's own UpdateFloor (the retest
// of last tick's triangle first, a cast onto the floor's oct-tree when it left it), against a
// plain loop of vertical ray-triangle tests over every triangle of the floor. Both stand the
// walkers on the height they found; the casts keep off the grid's tile edges as in play. Items
// are walkers.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/game/LevelBenchFiles.h"
#include "game/app/Constants.h"
#include "tests/game/characters/SampleFloorWalk.h"

using namespace tarn::test::floorwalk;

namespace {

struct Setup
{
    std::string Folder;
    std::unique_ptr<SampleFloor> Floor;
    std::vector<std::unique_ptr<Walker>> Walkers;
    FloorGameplay Play;

    Setup()
    {
        Folder = tarn::bench::makeBenchFolder("floor_follow");
        const std::string constants = walkConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Floor = std::make_unique<SampleFloor>();
        if (!Floor->Make(Folder))
        {
            std::fprintf(stderr, "the sample floor could not be made\n");
            std::exit(1);
        }
        Play.Level = &Floor->Level;
        Gameplay::s_instance = &Play;
        Walkers = Floor->Walkers();
    }

    static Setup& get()
    {
        static Setup* setup = new Setup();
        return *setup;
    }
};

void BM_UpdateFloorWalkers(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state)
        for (auto& walker : s.Walkers)
        {
            walker->Step();
            walker->UpdateFloor(true);
            walker->StandAt(walker->GetFloor().position.Y);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.Walkers.size()));
    state.counters["triangles"] = static_cast<double>(s.Floor->Triangles.size());
}

void BM_PlainFloorLoop(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state)
        for (auto& walker : s.Walkers)
        {
            walker->Step();
            walker->StandAt(s.Floor->Plain(walker->GetPosition()));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.Walkers.size()));
}

} // namespace

BENCHMARK(BM_UpdateFloorWalkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFloorLoop)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

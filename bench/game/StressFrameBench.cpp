// The frame's cost as a level grows: stress levels of the authoring kit (a square grid of rooms,
// soldiers in two teams fighting each other and the player) loaded in their eighteen steps on
// the null driver, and one frame in play as the gameplay state runs it (the world's update, its
// render preparation and the scene's draw walk), the player standing in the first room. Soldiers
// 1, 4 and 16 in 16 rooms; rooms 4, 16 and 64 with 4 soldiers. The table at the end gives each
// frame's main-thread CPU and the soldiers still alive. Then the long fight: 20,000 frames of 16
// soldiers in 64 rooms, the first and last thousand frames' cost and the memory grown between.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "game/characters/Character.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/StressLevelWriter.h"

namespace
{

constexpr int k_frameMs = 33;
// Updates before the measured frames: past the hidden first updates and the crates' settling,
// so that the soldiers have seen each other.
constexpr int k_warmUpdates = 60;

// One stress level loaded; only one at a time, as the game has one world.
struct StressLevel
{
    StressLevel(int rooms, int soldiers)
        : content(tarn::test::stress::stressLevel(rooms, soldiers)), folder(true, optionsFor(content))
    {
        if (folder.path.empty())
        {
            error = "the level folder cannot be written";
            return;
        }
        harness = std::make_unique<LevelLoadHarness>(folder.path.c_str());
        const auto loadStart = std::chrono::steady_clock::now();
        const bool done = harness->IsReady() && harness->Load(folder.level.worldId);
        loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
        if (!done || !harness->GetWorld())
        {
            error = "the level does not load: " + harness->GetError();
            return;
        }
        harness->GetWorld()->Start();
        for (int i = 0; i < k_warmUpdates; ++i)
        {
            korin::os::Timer::tick();
            harness->Update(k_frameMs);
        }
        for (int k = 0; k < soldiers; ++k)
        {
            int count = 0;
            if (auto* soldier = dynamic_cast<Character*>(harness->GetWorld()->GetGameObjectByName(
                    nullptr, count, tarn::test::stress::soldierName(k).c_str())))
                this->soldiers.push_back(soldier);
        }
        if (static_cast<int>(this->soldiers.size()) != soldiers)
            error = "the level lacks some of its soldiers";
    }

    static tarn::test::LevelFolderOptions optionsFor(const tarn::test::sample::LevelContent& content)
    {
        tarn::test::LevelFolderOptions options;
        options.content = &content;
        return options;
    }

    int alive() const
    {
        int count = 0;
        for (const Character* soldier : soldiers)
            count += soldier->IsAlive() ? 1 : 0;
        return count;
    }

    tarn::test::sample::LevelContent content;
    tarn::test::LevelFolderOnDisk folder;
    std::unique_ptr<LevelLoadHarness> harness;
    std::vector<Character*> soldiers;
    // The eighteen load steps' wall time.
    double loadMs = 0;
    std::string error;
};

StressLevel& level(int rooms, int soldiers)
{
    static std::unique_ptr<StressLevel> loaded;
    static std::pair<int, int> key{-1, -1};
    if (!loaded || key != std::make_pair(rooms, soldiers))
    {
        loaded.reset();
        loaded = std::make_unique<StressLevel>(rooms, soldiers);
        key = {rooms, soldiers};
    }
    return *loaded;
}

// (rooms, soldiers) -> (CPU µs a frame, soldiers alive), printed at the end.
std::map<std::pair<int, int>, std::pair<double, int>>& table()
{
    static std::map<std::pair<int, int>, std::pair<double, int>> rows;
    return rows;
}

void BM_StressFrame(benchmark::State& state)
{
    const int rooms = static_cast<int>(state.range(0)), soldiers = static_cast<int>(state.range(1));
    StressLevel& loaded = level(rooms, soldiers);
    if (!loaded.error.empty())
    {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    World* world = loaded.harness->GetWorld();
    CustomSceneManager* scene = loaded.harness->GetSceneManager();
    korin::video::IVideoDriver* driver = scene->getVideoDriver();
    const double start = static_cast<double>(std::clock());
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        korin::os::Timer::tick();
        world->Update(k_frameMs);
        world->PrepareRender();
        driver->beginScene();
        scene->drawAll();
        driver->endScene();
        ++frames;
    }
    const double cpu = (static_cast<double>(std::clock()) - start) * 1e6 / CLOCKS_PER_SEC;
    state.counters["rooms"] = rooms;
    state.counters["alive"] = loaded.alive();
    state.counters["load_ms"] = loaded.loadMs;
    table()[{rooms, soldiers}] = {frames > 0 ? cpu / static_cast<double>(frames) : 0.0, loaded.alive()};
}

// Resident memory (bytes) from /proc; 0 where it cannot be read.
double residentBytes()
{
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// The long fight: 20,000 frames of 16 soldiers in 64 rooms in one go. Its counters are the CPU a
// frame of the first and of the last thousand frames and the resident memory's growth between
// their ends, which should stay near 0.
constexpr int k_longFrames = 20000;
constexpr int k_window = 1000;

void BM_StressLongFight(benchmark::State& state)
{
    StressLevel& loaded = level(64, 16);
    if (!loaded.error.empty())
    {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    World* world = loaded.harness->GetWorld();
    CustomSceneManager* scene = loaded.harness->GetSceneManager();
    korin::video::IVideoDriver* driver = scene->getVideoDriver();
    for (auto _ : state)
    {
        double first = 0, last = 0, memoryFirst = 0, memoryLast = 0;
        std::clock_t windowStart = std::clock();
        for (int frame = 1; frame <= k_longFrames; ++frame)
        {
            korin::os::Timer::tick();
            world->Update(k_frameMs);
            world->PrepareRender();
            driver->beginScene();
            scene->drawAll();
            driver->endScene();
            if (frame % k_window != 0)
                continue;
            const double cpu = (static_cast<double>(std::clock() - windowStart)) * 1e6 / CLOCKS_PER_SEC / k_window;
            if (frame == k_window)
            {
                first = cpu;
                memoryFirst = residentBytes();
            }
            last = cpu;
            windowStart = std::clock();
        }
        memoryLast = residentBytes();
        state.counters["first_us"] = first;
        state.counters["last_us"] = last;
        state.counters["grown_kb"] = (memoryLast - memoryFirst) / 1024;
        state.counters["alive"] = loaded.alive();
    }
}

// Soldiers in 16 rooms, then rooms with 4 soldiers (16 rooms with 4 is loaded once for both),
// then the budget case of 16 soldiers in 64 rooms, which the long fight goes on with.
BENCHMARK(BM_StressFrame)
    ->Args({16, 1})
    ->Args({16, 16})
    ->Args({16, 4})
    ->Args({4, 4})
    ->Args({64, 4})
    ->Args({64, 16})
    ->ArgNames({"rooms", "soldiers"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StressLongFight)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!table().empty())
    {
        std::printf("\nstress frame, main-thread CPU per frame (null driver)\n%6s %9s %12s %6s\n", "rooms", "soldiers",
                    "CPU/frame", "alive");
        for (const auto& [key, row] : table())
            std::printf("%6d %9d %9.1f us %6d\n", key.first, key.second, row.first, row.second);
    }
    return 0;
}

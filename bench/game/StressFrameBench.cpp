// The frame's cost as a level grows: stress levels of the authoring kit (a square grid of rooms,
// soldiers in two teams fighting each other and the player) loaded in their eighteen steps, and
// one frame in play as the gameplay state runs it (the world's update, its render preparation and
// the scene's draw walk), the player standing in the first room. Soldiers 1, 4, 16 and 32 in 64
// rooms; rooms 4, 16, 64 and 256 with 16 soldiers; on the null driver, and on OpenGL ES 2
// (headless Mesa) for what the draw costs the main thread when a real driver turns it into GL
// calls. The load of the 64-room level has a benchmark of its own. The table at the end gives
// each size's main-thread CPU a frame on both drivers, what the frame updated and drew, the load
// and the heap the level took, then the growth per soldier and per room. Then the long fight:
// 20,000 frames of 16 soldiers in 64 rooms, the first and last thousand frames' cost and the
// memory grown between. Every level plays on the frame clock from a fixed seed, so that each
// size plays the same fight on every run and only the times differ between runs.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/AppPath.h"
#include "bench/game/GLSceneDevice.h"
#include "bench/game/LevelFrame.h"
#include "bench/game/ProcessMemory.h"
#include "bench/game/StressFight.h"
#include "engine/core/os.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "tests/support/GLContext.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/StressLevelWriter.h"

namespace
{

using tarn::bench::heapBytes;
using tarn::bench::threadCpuUs;

constexpr int k_frameMs = 33;
// Updates before the measured frames: past the hidden first updates and the crates' settling,
// so that the soldiers have seen each other.
constexpr int k_warmUpdates = 60;
// Frames measured after the warm-up: 33 s of game time, the same window at every size (left to
// the benchmark library, the count, and so the part of the fight measured, differed by size).
constexpr int k_measuredFrames = 1000;
constexpr int k_width = 1024, k_height = 600;

enum class Driver
{
    Null,
    GL
};

// The program's one GL context, opened at first use and kept to the end: the GL levels draw
// into its 1024 × 600 pbuffer in turn. Null with the reason when this machine has none.
tarn::test::GLContext* glContext(std::string& failure)
{
    static tarn::test::GLContext context;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        context.open(k_width, k_height);
    }
    failure = context.failure();
    return context.isOpen() ? &context : nullptr;
}

// The application over a level folder on the GL device, which the load harness then uses as a
// running application's: the folder's resource index and constants with it.
class GLApplication
{
public:
    explicit GLApplication(const std::string& folder) : m_folder(folder)
    {
        if (!glContext(m_error))
        {
            m_error = "no headless GL context: " + m_error;
            return;
        }
        m_savedAppPath = m_gAppPath;
        m_gAppPath = m_folder.data();
        m_app = std::make_unique<tarn::bench::StatelessApplication>();
        m_app->SetResolution(k_width, k_height);
        m_app->Init(new tarn::bench::GLSceneDevice<CustomSceneManager>());
        korin::video::IVideoDriver* driver = m_app->GetVideoDriver();
        if (!driver)
        {
            m_error = "no OpenGL ES 2 driver";
            return;
        }
        driver->onResize(korin::core::dimension2d<std::int32_t>(k_width, k_height));
        driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, k_width, k_height));
        FileManager::Init();
        LoadConstants();
    }
    ~GLApplication()
    {
        if (!m_app)
            return;
        SceneObject::DiscardGlowMaterial();
        FileManager::Destroy();
        FreeConstants();
        m_app.reset();
        m_gAppPath = m_savedAppPath;
    }
    GLApplication(const GLApplication&) = delete;
    GLApplication& operator=(const GLApplication&) = delete;

    const std::string& error() const { return m_error; }

private:
    std::string m_folder;
    char* m_savedAppPath = nullptr;
    std::unique_ptr<tarn::bench::StatelessApplication> m_app;
    std::string m_error;
};

// Loads a level in its eighteen steps, adding each step's wall time (ms) to `stepMs` and calling
// `between` after each step, outside its time. False when the load stopped short: the last step
// lets the descriptor go, so one still held means it did not get there.
template <class Between>
bool loadInSteps(LevelLoadHarness& harness, int worldId, double* stepMs, Between between)
{
    if (!harness.IsReady())
        return false;
    for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
    {
        const auto stepStart = std::chrono::steady_clock::now();
        harness.RunStep(step, worldId);
        stepMs[step] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stepStart).count();
        between();
    }
    return harness.GetWorld() && harness.GetGameplay() && !harness.GetGameplay()->GetLoadingDescriptor();
}

// One stress level loaded; only one at a time, as the game has one world.
struct StressLevel
{
    StressLevel(int rooms, int soldiers, Driver driver = Driver::Null)
        : content(tarn::test::stress::stressLevel(rooms, soldiers)), folder(true, optionsFor(content))
    {
        if (folder.path.empty())
        {
            error = "the level folder cannot be written";
            return;
        }
        // The heap before anything of the level's is made; the folder's bytes are not the game's.
        heapBefore = heapBytes();
        heapPeak = heapBefore;
        if (driver == Driver::GL)
        {
            gl = std::make_unique<GLApplication>(folder.path);
            if (!gl->error().empty())
            {
                error = gl->error();
                return;
            }
        }
        harness = std::make_unique<LevelLoadHarness>(folder.path.c_str());
        // The heap is read between the steps for its peak.
        double steps[LevelLoadHarness::k_loadSteps] = {};
        const bool loadedAll = loadInSteps(*harness, folder.level.worldId, steps, [this] { notePeak(); });
        for (double ms : steps)
            loadMs += ms;
        if (!loadedAll)
        {
            error = "the level does not load: " + harness->GetError();
            return;
        }
        harness->GetWorld()->Start();
        tarn::bench::seedFight();
        for (int i = 0; i < k_warmUpdates; ++i)
        {
            clock.advance(k_frameMs);
            korin::os::Timer::tick();
            harness->Update(k_frameMs);
            notePeak();
        }
        heapLive = heapBytes();
        // Every soldier comes from a spawner: the spawners keep as many standing as the level has.
        int kept = 0;
        for (const SpawnPoint* point : tarn::bench::stressSpawners(*harness->GetWorld(), soldiers))
            kept += point->GetMaxAlive();
        if (kept != soldiers)
            error = "the level's spawners keep " + std::to_string(kept) + " soldiers standing, not " +
                    std::to_string(soldiers);
    }
    ~StressLevel()
    {
        // The world goes before the application that holds its device.
        harness.reset();
        gl.reset();
    }
    StressLevel(const StressLevel&) = delete;
    StressLevel& operator=(const StressLevel&) = delete;

    static tarn::test::LevelFolderOptions optionsFor(const tarn::test::sample::LevelContent& content)
    {
        tarn::test::LevelFolderOptions options;
        options.content = &content;
        return options;
    }

    void notePeak() { heapPeak = std::max(heapPeak, heapBytes()); }

    int alive() const { return tarn::bench::standingSoldiers(*harness->GetWorld()); }

    // First: the engine's clock is the frames' from before the level's device is made, so that
    // every run of a size plays the same fight.
    tarn::bench::FrameClock clock;
    tarn::test::sample::LevelContent content;
    tarn::test::LevelFolderOnDisk folder;
    std::unique_ptr<GLApplication> gl;
    std::unique_ptr<LevelLoadHarness> harness;
    // The eighteen load steps' wall time.
    double loadMs = 0;
    // The heap in use before the load, its highest reading through the load, the warm-up and
    // the measured frames, and what was in use after the warm-up.
    double heapBefore = 0, heapPeak = 0, heapLive = 0;
    std::string error;
};

// The level loaded now, and what it was loaded for.
std::unique_ptr<StressLevel>& loadedLevel()
{
    static std::unique_ptr<StressLevel> loaded;
    return loaded;
}

StressLevel& level(int rooms, int soldiers, Driver driver = Driver::Null)
{
    static std::tuple<int, int, Driver> key{-1, -1, Driver::Null};
    std::unique_ptr<StressLevel>& loaded = loadedLevel();
    if (!loaded || key != std::make_tuple(rooms, soldiers, driver))
    {
        loaded.reset();
        loaded = std::make_unique<StressLevel>(rooms, soldiers, driver);
        key = {rooms, soldiers, driver};
    }
    return *loaded;
}

// One line of the closing table; NaN where a figure was not measured in this run.
struct Row
{
    double cpuUs[2] = {NAN, NAN};
    double alive = NAN;
    double updated = NAN, drawn = NAN;
    double loadMs = NAN;
    double heapLive = NAN, heapPeak = NAN;
};

std::map<std::pair<int, int>, Row>& table()
{
    static std::map<std::pair<int, int>, Row> rows;
    return rows;
}

// The 64-room level's load by step (ms, the mean over the load benchmark's iterations).
std::array<double, LevelLoadHarness::k_loadSteps>& loadSteps()
{
    static std::array<double, LevelLoadHarness::k_loadSteps> steps{};
    return steps;
}

void stressFrame(benchmark::State& state, Driver driver)
{
    const int rooms = static_cast<int>(state.range(0)), soldiers = static_cast<int>(state.range(1));
    // The soldiers fight, so a frame's cost depends on how far the fight has gone: every run
    // plays the same window of a freshly loaded level (the warm-up, then k_measuredFrames).
    loadedLevel().reset();
    StressLevel& loaded = level(rooms, soldiers, driver);
    if (!loaded.error.empty())
    {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    World* world = loaded.harness->GetWorld();
    CustomSceneManager* scene = loaded.harness->GetSceneManager();
    GameObjectManager* objects = world->GetGameObjectManager();
    const double start = threadCpuUs();
    std::int64_t frames = 0, updated = 0, drawn = 0;
    for (auto _ : state)
    {
        tarn::bench::playFightFrame(loaded.clock, *world, *scene, k_frameMs);
        // The frame ends where a swap would wait for it, so that Mesa's queue stays one frame deep.
        if (driver == Driver::GL)
            glFinish();
        ++frames;
        updated += objects ? objects->GetObjectsUpdated() : 0;
        drawn += scene->GetRoomsDrawn();
    }
    const double cpu = threadCpuUs() - start;
    loaded.notePeak();
    const double perFrame = frames > 0 ? 1.0 / static_cast<double>(frames) : 0.0;
    state.counters["alive"] = loaded.alive();
    state.counters["updated"] = static_cast<double>(updated) * perFrame;
    state.counters["drawn"] = static_cast<double>(drawn) * perFrame;
    state.counters["load_ms"] = loaded.loadMs;
    Row& row = table()[{rooms, soldiers}];
    row.cpuUs[static_cast<int>(driver)] = cpu * perFrame;
    // What the game does is the same on both drivers; the null driver's figures stand for it
    // (on Mesa the heap holds the driver's own buffers too).
    if (driver == Driver::Null)
    {
        state.counters["heap_kb"] = (loaded.heapLive - loaded.heapBefore) / 1024;
        state.counters["peak_kb"] = (loaded.heapPeak - loaded.heapBefore) / 1024;
        row.alive = loaded.alive();
        row.updated = static_cast<double>(updated) * perFrame;
        row.drawn = static_cast<double>(drawn) * perFrame;
        row.loadMs = loaded.loadMs;
        row.heapLive = loaded.heapLive - loaded.heapBefore;
        row.heapPeak = loaded.heapPeak - loaded.heapBefore;
    }
}

void BM_StressFrame(benchmark::State& state) { stressFrame(state, Driver::Null); }
void BM_StressFrameGL(benchmark::State& state) { stressFrame(state, Driver::GL); }

// The load of a level in its eighteen steps on a fresh null device each time (as the first load
// after the menus: nothing of the level's is held yet); the device's making and the unload are
// outside the time.
void BM_StressLoad(benchmark::State& state)
{
    const int rooms = static_cast<int>(state.range(0)), soldiers = static_cast<int>(state.range(1));
    const tarn::test::sample::LevelContent content = tarn::test::stress::stressLevel(rooms, soldiers);
    const tarn::test::LevelFolderOnDisk folder(true, StressLevel::optionsFor(content));
    if (folder.path.empty())
    {
        state.SkipWithError("the level folder cannot be written");
        return;
    }
    // A load makes its own application: none may run meanwhile.
    loadedLevel().reset();
    std::array<double, LevelLoadHarness::k_loadSteps> steps{};
    std::int64_t loads = 0;
    for (auto _ : state)
    {
        LevelLoadHarness harness(folder.path.c_str());
        double timed[LevelLoadHarness::k_loadSteps] = {};
        if (!loadInSteps(harness, folder.level.worldId, timed, [] {}))
        {
            state.SkipWithError(("the level does not load: " + harness.GetError()).c_str());
            return;
        }
        double total = 0;
        for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
        {
            steps[step] += timed[step];
            total += timed[step];
        }
        state.SetIterationTime(total / 1e3);
        ++loads;
    }
    if (rooms == 64 && loads > 0)
        for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
            loadSteps()[step] = steps[step] / static_cast<double>(loads);
}

// The long fight (the same as stress_long_fight's, frame for frame): 20,000 frames of 16 soldiers
// in 64 rooms in one go. Its counters are the CPU a frame of the first and of the last thousand
// frames, the soldiers standing at the end, and the resident memory's and the heap's growth
// between the ends of those windows, which should stay near 0.
constexpr int k_longFrames = 20000;
constexpr int k_window = 1000;

void BM_StressLongFight(benchmark::State& state)
{
    // One world at a time.
    loadedLevel().reset();
    for (auto _ : state)
    {
        tarn::bench::LongFight fight(64, 16);
        if (!fight.error().empty())
        {
            state.SkipWithError(fight.error().c_str());
            return;
        }
        const tarn::bench::FightWindow first = fight.play(k_window);
        tarn::bench::FightWindow last = first;
        for (int played = k_window; played < k_longFrames; played += k_window)
            last = fight.play(k_window);
        state.counters["first_us"] = first.cpuUs;
        state.counters["last_us"] = last.cpuUs;
        state.counters["grown_kb"] = (last.resident - first.resident) / 1024;
        state.counters["heap_grown_kb"] = (last.heap - first.heap) / 1024;
        state.counters["standing"] = last.standing;
    }
}

// Soldiers 1 to 32 in 64 rooms, then rooms 4 to 256 with 16 soldiers (64 rooms with 16 soldiers,
// the budget case, is loaded once for both), then 16 rooms with 4 soldiers, which the older
// pairs compare against; the same sizes on GL. The long fight goes on with the budget case.
void stressSizes(benchmark::internal::Benchmark* bench)
{
    for (const auto& [rooms, soldiers] : {std::pair{64, 1}, {64, 4}, {64, 32}, {64, 16}, {4, 16}, {16, 16}, {256, 16}, {16, 4}})
        bench->Args({rooms, soldiers});
    bench->ArgNames({"rooms", "soldiers"})->Iterations(k_measuredFrames)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_StressFrame)->Apply(stressSizes);
BENCHMARK(BM_StressFrameGL)->Apply(stressSizes);
BENCHMARK(BM_StressLoad)->Args({64, 16})->ArgNames({"rooms", "soldiers"})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StressLongFight)->Iterations(1)->Unit(benchmark::kMillisecond);

// The closing table and the growth between its ends: per soldier from 1 to 32 in 64 rooms, per
// room from 4 to 256 with 16 soldiers.
void printTable()
{
    const auto& steps = loadSteps();
    double total = 0;
    for (double ms : steps)
        total += ms;
    if (total > 0)
    {
        std::printf("\nload of the 64-room level by step (%.1f ms):", total);
        for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
            std::printf(" %d:%.1f", step, steps[step]);
        std::printf(" ms\n");
    }
    const auto& rows = table();
    if (rows.empty())
        return;
    // A figure with its unit, or "-" where it was not measured in this run.
    const auto cell = [](double value, const char* format) {
        char text[32] = "-";
        if (!std::isnan(value))
            std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    std::printf("\nstress frame: main-thread CPU a frame on the null driver and on GL (Mesa); soldiers alive, objects\n"
                "updated and rooms drawn a frame, the load's wall time, and the heap the level holds after the\n"
                "warm-up and at its peak (load, warm-up and frames), over the heap before its load\n");
    std::printf("%6s %9s %11s %11s %6s %8s %6s %9s %10s %10s\n", "rooms", "soldiers", "null CPU", "GL CPU", "alive",
                "updated", "drawn", "load", "heap", "peak heap");
    for (const auto& [key, row] : rows)
        std::printf("%6d %9d %11s %11s %6s %8s %6s %9s %10s %10s\n", key.first, key.second,
                    cell(row.cpuUs[0], "%.1f us").c_str(), cell(row.cpuUs[1], "%.1f us").c_str(), cell(row.alive, "%.0f").c_str(),
                    cell(row.updated, "%.1f").c_str(), cell(row.drawn, "%.1f").c_str(), cell(row.loadMs, "%.1f ms").c_str(),
                    cell(row.heapLive / 1024, "%.0f KB").c_str(), cell(row.heapPeak / 1024, "%.0f KB").c_str());
    const auto growth = [&](const char* what, std::pair<int, int> from, std::pair<int, int> to, int count) {
        if (!rows.count(from) || !rows.count(to))
            return;
        const Row &a = rows.at(from), &b = rows.at(to);
        std::printf("per %s (%d rooms %d soldiers to %d rooms %d soldiers): null CPU %s, GL CPU %s, heap %s, peak heap %s\n",
                    what, from.first, from.second, to.first, to.second,
                    cell((b.cpuUs[0] - a.cpuUs[0]) / count, "%+.2f us").c_str(),
                    cell((b.cpuUs[1] - a.cpuUs[1]) / count, "%+.2f us").c_str(),
                    cell((b.heapLive - a.heapLive) / 1024 / count, "%+.1f KB").c_str(),
                    cell((b.heapPeak - a.heapPeak) / 1024 / count, "%+.1f KB").c_str());
    };
    growth("soldier", {64, 1}, {64, 32}, 31);
    growth("room", {4, 16}, {256, 16}, 252);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}

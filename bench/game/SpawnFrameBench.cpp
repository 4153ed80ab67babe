// One frame of the sample level on the null driver, as the gameplay state runs it (the world's
// update, its render preparation and the scene's draw walk), with the player standing in the
// hall's spawn zone, the gallery's guard, and the hall's spawner open with its two alerted
// soldiers; against the application's own frame in the same program (its timing, touch, sound
// and state hooks, with nothing drawn on the null driver). The level is the sample folder the
// game runs on (SampleAppFolder.h), loaded once, in its eighteen steps, through the load harness
// over its own application.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/game/LevelFrame.h"
#include "bench/game/SampleAppFolder.h"
#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/characters/Character.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"

namespace
{

constexpr int k_frameMs = 33;
// World updates the spawner gets to bring both soldiers in (two longest delays, and some).
constexpr int k_mostSpawnUpdates = 300;

GameObject* byName(World* world, const char* name)
{
    int count = 0;
    return world->GetGameObjectByName(nullptr, count, name);
}

// The level loaded once for the whole program, its spawner run until both soldiers are in.
struct SpawnLevel
{
    SpawnLevel()
    {
        if (!folder.ready())
        {
            error = folder.error();
            return;
        }
        harness = std::make_unique<LevelLoadHarness>(folder.app().c_str());
        if (!harness->IsReady() || !harness->Load(tarn::bench::SampleAppFolder::levelId("sample.array")) ||
            !harness->GetWorld())
        {
            error = "the level does not load: " + harness->GetError();
            return;
        }
        World* world = harness->GetWorld();
        world->Start();
        // Past the hidden first updates, as in play.
        harness->Update(k_frameMs, 4);
        Character* player = world->GetMainCharacter();
        point = dynamic_cast<SpawnPoint*>(byName(world, "sp_hall"));
        GameObject* zone = byName(world, "zone_spawn");
        if (!player || !point || !zone)
        {
            error = "no player, sp_hall or zone_spawn in the level";
            return;
        }
        player->WarpToObject(zone, 0);
        for (int i = 0; i < k_mostSpawnUpdates && point->GetNumAlive() < 2; ++i)
        {
            korin::os::Timer::tick();
            harness->Update(k_frameMs);
        }
        if (point->GetNumAlive() < 2)
            error = "the hall's spawner did not spawn its two soldiers";
    }

    tarn::bench::SampleAppFolder folder;
    std::unique_ptr<LevelLoadHarness> harness;
    SpawnPoint* point = nullptr;
    std::string error;
};

SpawnLevel& level()
{
    static SpawnLevel loaded;
    return loaded;
}

void BM_SampleLevelFrameWithSpawner(benchmark::State& state)
{
    SpawnLevel& loaded = level();
    if (!loaded.error.empty())
    {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    World* world = loaded.harness->GetWorld();
    CustomSceneManager* scene = loaded.harness->GetSceneManager();
    for (auto _ : state)
    {
        tarn::bench::playLevelFrame(*world, *scene, k_frameMs);
    }
    state.counters["spawned"] = loaded.point->GetNumSpawned();
}

void BM_BareApplicationFrame(benchmark::State& state)
{
    SpawnLevel& loaded = level();
    if (!loaded.error.empty() || !Application::s_instance)
    {
        state.SkipWithError(loaded.error.empty() ? "no application" : loaded.error.c_str());
        return;
    }
    for (auto _ : state)
    {
        korin::os::Timer::tick();
        Application::s_instance->Update();
    }
}

BENCHMARK(BM_SampleLevelFrameWithSpawner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareApplicationFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

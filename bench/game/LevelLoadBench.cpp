// Loading the sample level in the gameplay state's eighteen load steps on the null driver (and
// unloading it), against reading the same level's resource files alone: its 3D objects
// through the engine's resource-file manager and its other files (descriptor, room files,
// grids, metatypes, objects, and the HUD's layouts and state machines, which every load reads
// again) through the resource streams. The level is the sample folder the game runs on
// (SampleAppFolder.h: its archives, textures and save folder), so that the load decodes the
// textures and saves the checkpoint as the game's does. Both let go of the level's 3D files
// at the end of each round, so that every round reads them again; the engine's own files
// (built-in effects) stay loaded, as they do in the game.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/collada/CResFileManager.h"
#include "game/app/FileManager.h"
#include "game/app/ResStream.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneObject.h"
#include "bench/game/SampleAppFolder.h"
#include "tools/writers/LevelFolderWriter.h"

namespace {

using tarn::bench::SampleAppFolder;

// The level's 3D objects and its other files, by resource id in the folder's index.
std::vector<int> objectsOf()
{
    std::vector<int> ids;
    for (const char* name : {"sample.bdae", "sample_light.bdae", "sample_lod.bdae", "sample_sky.bdae",
                             "sample_crate.bdae", "sample_floor0.bdae"})
        if (const int id = SampleAppFolder::levelId(name); id >= 0)
            ids.push_back(id);
    ids.push_back(tarn::test::k_levelObjectivePointerId);
    return ids;
}

// Unloads the level's 3D files from the engine's cache.
void unloadObjects()
{
    for (int id : objectsOf())
        if (const char* path = FileManager::s_mgr->_GetDvdName(id))
            korin::collada::CResFileManager::Inst->unload(path, true);
}

std::vector<int> othersOf()
{
    std::vector<int> ids;
    for (const char* name : {"sample.array", "sample.room", "sample.wmap", "sample_objects.bin", "sample_floor0.pf"})
        if (const int id = SampleAppFolder::levelId(name); id >= 0)
            ids.push_back(id);
    ids.push_back(tarn::test::k_levelMetatypeFileId);
    // The HUD's files and the state machines.
    for (int id : SampleAppFolder::levelIds({"data/hud/", "data/automat/"}))
        ids.push_back(id);
    return ids;
}

// Reads each of the files through the resource streams, whole, into `bytes`.
void readStreams(const std::vector<int>& ids, std::vector<char>& bytes)
{
    for (int id : ids)
    {
        ResStream stream(id);
        bytes.resize(static_cast<std::size_t>(stream.IsValid() ? stream.Size() : 0));
        if (!bytes.empty())
            stream.Read(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}

SampleAppFolder& folder()
{
    static SampleAppFolder f;
    return f;
}

// The harness over the sample folder; null (the run skipped) when it cannot load.
std::unique_ptr<LevelLoadHarness> harnessFor(benchmark::State& state)
{
    if (!folder().ready())
    {
        state.SkipWithError(folder().error().c_str());
        return nullptr;
    }
    auto harness = std::make_unique<LevelLoadHarness>(folder().app().c_str());
    if (!harness->IsReady())
    {
        state.SkipWithError(harness->GetError().c_str());
        return nullptr;
    }
    return harness;
}

void BM_LoadSampleLevel(benchmark::State& state)
{
    std::unique_ptr<LevelLoadHarness> made = harnessFor(state);
    if (!made)
        return;
    LevelLoadHarness& harness = *made;
    const int worldId = SampleAppFolder::levelId("sample.array");
    if (!harness.Load(worldId) || !harness.GetWorld())
    {
        state.SkipWithError("the sample level does not load");
        return;
    }
    harness.Unload();
    unloadObjects();
    for (auto _ : state)
    {
        harness.Load(worldId);
        benchmark::DoNotOptimize(harness.GetWorld());
        harness.Unload();
        unloadObjects();
    }
}

void BM_ReadLevelFiles(benchmark::State& state)
{
    // The same application, device and index as the load, without a world.
    std::unique_ptr<LevelLoadHarness> made = harnessFor(state);
    if (!made)
        return;
    const std::vector<int> objects = objectsOf();
    const std::vector<int> others = othersOf();
    std::vector<char> bytes;
    for (auto _ : state)
    {
        for (int id : objects)
            benchmark::DoNotOptimize(SceneObject::LoadSharedResFile(id));
        readStreams(others, bytes);
        unloadObjects();
    }
}

// The level's files above are only part of what a load reads: its characters, weapons, doors
// and arms bring their own 3D files and animations. These are the 3D files of the folder that
// one load leaves in the engine's cache, found once by loading the level.
std::vector<std::string> loadedObjectPaths(LevelLoadHarness& harness)
{
    std::vector<std::string> paths;
    korin::collada::CResFileManager* files = korin::collada::CResFileManager::Inst;
    if (!files)
        return paths;
    // What the engine keeps from its start (its built-in effects) is not the load's.
    std::vector<bool> before(static_cast<std::size_t>(FileManager::s_mgr->_GetNumMappings()), false);
    for (int id = 0; id < FileManager::s_mgr->_GetNumMappings(); ++id)
    {
        const char* path = FileManager::s_mgr->_GetDvdName(id);
        before[static_cast<std::size_t>(id)] = path && std::strncmp(path, "data/3d/", 8) == 0 && files->get(path, false);
    }
    harness.Load(SampleAppFolder::levelId("sample.array"));
    for (int id = 0; id < FileManager::s_mgr->_GetNumMappings(); ++id)
    {
        const char* path = FileManager::s_mgr->_GetDvdName(id);
        if (!before[static_cast<std::size_t>(id)] && path && std::strncmp(path, "data/3d/", 8) == 0 &&
            files->get(path, false))
            paths.push_back(path);
    }
    harness.Unload();
    unloadObjects();
    for (const std::string& path : paths)
        files->unload(path.c_str(), true);
    return paths;
}

// Every 3D file a load reads, through the resource-file manager, and the level's other files
// through the resource streams: the whole of what the load reads, without building anything.
void BM_ReadAllLoadedFiles(benchmark::State& state)
{
    std::unique_ptr<LevelLoadHarness> made = harnessFor(state);
    if (!made)
        return;
    LevelLoadHarness& harness = *made;
    const std::vector<std::string> paths = loadedObjectPaths(harness);
    const std::vector<int> others = othersOf();
    std::vector<char> bytes;
    for (auto _ : state)
    {
        for (const std::string& path : paths)
            if (const int id = FileManager::s_mgr->_GetIdFromDvdName(path.c_str()); id >= 0)
                benchmark::DoNotOptimize(SceneObject::LoadSharedResFile(id));
        readStreams(others, bytes);
        for (const std::string& path : paths)
            korin::collada::CResFileManager::Inst->unload(path.c_str(), true);
    }
    state.counters["files3d"] = static_cast<double>(paths.size());
}

BENCHMARK(BM_LoadSampleLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLevelFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllLoadedFiles)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

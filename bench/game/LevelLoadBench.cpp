// Loading the writer-made level in the gameplay state's eighteen load steps on the null driver
// (and unloading it), against reading the same level's resource files alone: its 3D objects
// through the engine's resource-file manager and its other files (descriptor, room files,
// grids, metatypes, objects, and the HUD's layouts and state machines, which every load reads
// again) through the resource streams. Both let go of the level's 3D files
// at the end of each round, so that every round reads them again; the engine's own files
// (built-in effects) stay loaded, as they do in the game.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/collada/CResFileManager.h"
#include "game/app/FileManager.h"
#include "game/app/ResStream.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneObject.h"
#include "tools/writers/LevelFolderWriter.h"

namespace {

// The level's 3D objects and its other files, by resource id.
std::vector<int> objectsOf(const tarn::test::LevelFolder& level)
{
    std::vector<int> ids = {level.mainId, level.lightId, level.lodId, level.skyId, level.crateId,
                            tarn::test::k_levelObjectivePointerId};
    ids.insert(ids.end(), level.floorIds.begin(), level.floorIds.end());
    return ids;
}

// Unloads the level's 3D files from the engine's cache.
void unloadObjects(const tarn::test::LevelFolder& level)
{
    for (int id : objectsOf(level))
        if (const char* path = FileManager::s_mgr->_GetDvdName(id))
            korin::collada::CResFileManager::Inst->unload(path, true);
}

std::vector<int> othersOf(const tarn::test::LevelFolder& level)
{
    std::vector<int> ids = {level.worldId, level.roomId, level.wmapId, level.objectSetId,
                            tarn::test::k_levelMetatypeFileId};
    ids.insert(ids.end(), level.gridIds.begin(), level.gridIds.end());
    // The HUD's files, by their paths in the index.
    for (const auto& file : level.files)
        if (file.first.rfind("data/hud/", 0) == 0 || file.first.rfind("data/automat/", 0) == 0)
            if (const int id = FileManager::s_mgr->_GetIdFromDvdName(file.first.c_str()); id >= 0)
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

tarn::test::LevelFolderOnDisk& folder()
{
    static tarn::test::LevelFolderOnDisk f(false);
    return f;
}

void BM_LoadSampleLevel(benchmark::State& state)
{
    LevelLoadHarness harness(folder().path.c_str());
    if (!harness.IsReady())
    {
        state.SkipWithError(harness.GetError().c_str());
        return;
    }
    for (auto _ : state)
    {
        harness.Load(folder().level.worldId);
        benchmark::DoNotOptimize(harness.GetWorld());
        harness.Unload();
        unloadObjects(folder().level);
    }
}

void BM_ReadLevelFiles(benchmark::State& state)
{
    // The same application, device and index as the load, without a world.
    LevelLoadHarness harness(folder().path.c_str());
    if (!harness.IsReady())
    {
        state.SkipWithError(harness.GetError().c_str());
        return;
    }
    const std::vector<int> objects = objectsOf(folder().level);
    const std::vector<int> others = othersOf(folder().level);
    std::vector<char> bytes;
    for (auto _ : state)
    {
        for (int id : objects)
            benchmark::DoNotOptimize(SceneObject::LoadSharedResFile(id));
        readStreams(others, bytes);
        unloadObjects(folder().level);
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
    harness.Load(folder().level.worldId);
    for (const auto& file : folder().level.files)
        if (file.first.rfind("data/3d/", 0) == 0 && files->get(file.first.c_str(), false))
            paths.push_back(file.first);
    harness.Unload();
    unloadObjects(folder().level);
    for (const std::string& path : paths)
        files->unload(path.c_str(), true);
    return paths;
}

// Every 3D file a load reads, through the resource-file manager, and the level's other files
// through the resource streams: the whole of what the load reads, without building anything.
void BM_ReadAllLoadedFiles(benchmark::State& state)
{
    LevelLoadHarness harness(folder().path.c_str());
    if (!harness.IsReady())
    {
        state.SkipWithError(harness.GetError().c_str());
        return;
    }
    const std::vector<std::string> paths = loadedObjectPaths(harness);
    const std::vector<int> others = othersOf(folder().level);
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

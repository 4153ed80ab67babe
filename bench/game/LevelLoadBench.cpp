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

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/IDevice.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/collada/CResFileManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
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
    // The textures the driver holds with the level loaded and once it is let go (a load decodes
    // again those the unload let go).
    korin::video::CTextureManager* textures = harness.GetDevice()->getVideoDriver()->getTextureManager();
    state.counters["textures_loaded"] = static_cast<double>(textures->getTextures().size());
    harness.Unload();
    unloadObjects();
    state.counters["textures_after"] = static_cast<double>(textures->getTextures().size());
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
// and arms bring their own 3D files and animations, and its models their textures. These are
// the 3D files of the folder that one load leaves in the engine's cache and the files of the
// textures it leaves with the driver (the unload lets both go, so every load reads them again),
// found once by loading the level.
struct LoadedFiles
{
    std::vector<std::string> objects;
    std::vector<std::string> textures;
};

LoadedFiles loadedFiles(LevelLoadHarness& harness)
{
    LoadedFiles loaded;
    korin::collada::CResFileManager* files = korin::collada::CResFileManager::Inst;
    if (!files)
        return loaded;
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
            loaded.objects.push_back(path);
    }
    const auto& textures = harness.GetDevice()->getVideoDriver()->getTextureManager()->getTextures();
    for (auto it = textures.idBegin(); it != textures.idEnd(); ++it)
        if (!it->second.Properties.SourcePath.empty())
            loaded.textures.push_back(it->second.Properties.SourcePath.c_str());
    harness.Unload();
    unloadObjects();
    for (const std::string& path : loaded.objects)
        files->unload(path.c_str(), true);
    return loaded;
}

// Every 3D file a load reads, through the resource-file manager, every texture file through
// the device's file system (read whole, not decoded), and the level's other files through the
// resource streams: the whole of what the load reads, without building anything.
void BM_ReadAllLoadedFiles(benchmark::State& state)
{
    std::unique_ptr<LevelLoadHarness> made = harnessFor(state);
    if (!made)
        return;
    const LoadedFiles loaded = loadedFiles(*made);
    const std::vector<int> others = othersOf();
    korin::io::IFileSystem* fileSystem = made->GetDevice()->getFileSystem().get();
    std::vector<char> bytes;
    for (auto _ : state)
    {
        for (const std::string& path : loaded.objects)
            if (const int id = FileManager::s_mgr->_GetIdFromDvdName(path.c_str()); id >= 0)
                benchmark::DoNotOptimize(SceneObject::LoadSharedResFile(id));
        for (const std::string& path : loaded.textures)
            if (korin::io::IReadFile* file = fileSystem->createAndOpenFile(path.c_str()))
            {
                bytes.resize(static_cast<std::size_t>(std::max(0L, file->getSize())));
                if (!bytes.empty())
                    file->read(bytes.data(), static_cast<unsigned>(bytes.size()));
                benchmark::DoNotOptimize(bytes.data());
                file->drop();
            }
        readStreams(others, bytes);
        for (const std::string& path : loaded.objects)
            korin::collada::CResFileManager::Inst->unload(path.c_str(), true);
    }
    state.counters["files3d"] = static_cast<double>(loaded.objects.size());
    state.counters["textures"] = static_cast<double>(loaded.textures.size());
}

BENCHMARK(BM_LoadSampleLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLevelFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllLoadedFiles)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

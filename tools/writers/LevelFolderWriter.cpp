#include "tools/writers/LevelFolderWriter.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>

#include <stdlib.h>

#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/FloorWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/PathGridWriter.h"
#include "tools/writers/RecordWriter.h"
#include "tools/writers/RoomFileWriter.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

namespace {

std::uint32_t int32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// The object set with only the records whose names are in `names`. Each record is its size and
// its bytes, which start with the class, the metatype and the name (its length, its bytes); a set
// that does not read so comes back whole.
std::string keptRecords(const std::string& set, const std::vector<std::string>& names)
{
    if (set.size() < 4)
        return set;
    std::vector<std::string> kept;
    std::size_t at = 4;
    for (std::uint32_t n = int32At(set, 0); n > 0; --n)
    {
        if (set.size() - at < 4)
            return set;
        const std::size_t size = int32At(set, at);
        at += 4;
        if (size < 12 || set.size() - at < size)
            return set;
        const std::string record = set.substr(at, size);
        at += size;
        const std::size_t nameLength = int32At(record, 8);
        if (record.size() - 12 < nameLength)
            return set;
        if (std::find(names.begin(), names.end(), record.substr(12, nameLength)) != names.end())
            kept.push_back(record);
    }
    RecordWriter out;
    out.int32(static_cast<std::int32_t>(kept.size()));
    for (const std::string& record : kept)
        out.int32(static_cast<std::int32_t>(record.size())).raw(record);
    return out.bytes();
}

} // namespace

std::string levelFilePath(const std::string& name)
{
    // The sample level's layout: 3D files with the engine's, the others with the levels.
    const bool object = name.size() > 5 && name.compare(name.size() - 5, 5, ".bdae") == 0;
    return (object ? "data/3d/" : "data/level/") + name;
}

std::string* LevelFolder::file(const std::string& path)
{
    for (auto& entry : files)
        if (entry.first == path)
            return &entry.second;
    return nullptr;
}

void LevelFolder::rewriteDescriptor()
{
    for (auto& entry : files)
        if (entry.first == levelFilePath("sample.array"))
            entry.second = descriptor.finish();
}

bool LevelFolder::write(const std::string& folder) const
{
    for (const auto& entry : files)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / entry.first;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (!writeWholeFile(path.string(), entry.second.data(), entry.second.size()))
            return false;
    }
    return true;
}

LevelFolderOnDisk::LevelFolderOnDisk(bool inMemory, const LevelFolderOptions& options) : level(levelFolder(options))
{
    std::error_code error;
    const std::filesystem::path shared("/dev/shm");
    const std::filesystem::path parent =
        inMemory && std::filesystem::is_directory(shared, error) ? shared : std::filesystem::temp_directory_path(error);
    std::string pattern = (parent / "tarn_level_XXXXXX").string();
    if (mkdtemp(pattern.data()))
        path = pattern;
    if (!path.empty() && !level.write(path))
    {
        std::filesystem::remove_all(path, error);
        path.clear();
    }
}

LevelFolderOnDisk::~LevelFolderOnDisk()
{
    std::error_code error;
    if (!path.empty())
        std::filesystem::remove_all(path, error);
}

void LevelFolderOnDisk::put(const std::string& relative, const char* bytes, std::size_t size) const
{
    std::ofstream out(std::filesystem::path(path) / relative, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
}

void LevelFolderOnDisk::restore(const std::string& relative)
{
    if (const std::string* original = level.file(relative))
        put(relative, original->data(), original->size());
}

LevelFolder levelFolder(const LevelFolderOptions& options)
{
    LevelFolder level;
    // The sample level's files, less those the options leave out; the floors past the first and
    // grid files other than one grid for one floor are made here.
    const auto kept = [&options](const std::string& path) {
        return !((!options.wmap && path == levelFilePath("sample.wmap")) ||
                 (!options.light && path == levelFilePath("sample_light.bdae")) ||
                 (!options.lod && path == levelFilePath("sample_lod.bdae")) ||
                 (!options.sky && path == levelFilePath("sample_sky.bdae")) ||
                 (!options.crates && path == levelFilePath("sample_crate.bdae")) ||
                 (!options.dynamic && path == levelFilePath("sample_dynamic.bdae")) ||
                 (options.gridsPerFile != 1 && path == levelFilePath("sample_floor0.pf")));
    };
    const std::vector<sample::SampleFile> sampleFiles = sample::levelFiles();
    ResArrayWriter index;
    // Resource ids are entry numbers: the fixed ids the game asks for among fillers.
    std::map<int, std::string> fixed;
    for (const sample::SampleFile& file : sampleFiles)
        if (file.fixedId >= 0)
            fixed[file.fixedId] = file.path;
    std::map<std::string, int> ids;
    for (int id = 0; id <= fixed.rbegin()->first; ++id)
    {
        const bool named = fixed.count(id) && kept(fixed[id]);
        // Fillers as the application folder has them: those between the sounds stay in the audio
        // folder, whose ids the sound manager counts from its first file.
        index.add(named ? fixed[id] : sample::placeholderPath(id));
        if (named)
            ids[fixed[id]] = id;
    }
    for (const sample::SampleFile& file : sampleFiles)
        if (file.fixedId < 0 && kept(file.path))
            ids[file.path] = index.add(file.path);
    const auto idOf = [&ids](const std::string& path) { return ids.count(path) ? ids.at(path) : -1; };
    const std::vector<std::string> bytes = sample::levelFileBytes(idOf, options.content);
    for (std::size_t i = 0; i < sampleFiles.size(); ++i)
        if (kept(sampleFiles[i].path))
            level.files.push_back({sampleFiles[i].path, bytes[i]});

    if (!options.keptObjects.empty())
        if (std::string* set = level.file(levelFilePath("sample_objects.bin")))
            *set = keptRecords(*set, options.keptObjects);

    level.worldId = idOf(levelFilePath("sample.array"));
    level.mainId = idOf(levelFilePath("sample.bdae"));
    level.roomId = idOf(levelFilePath("sample.room"));
    level.wmapId = idOf(levelFilePath("sample.wmap"));
    level.lightId = idOf(levelFilePath("sample_light.bdae"));
    level.lodId = idOf(levelFilePath("sample_lod.bdae"));
    level.skyId = idOf(levelFilePath("sample_sky.bdae"));
    level.crateId = idOf(levelFilePath("sample_crate.bdae"));
    level.objectSetId = idOf(levelFilePath("sample_objects.bin"));
    level.objectivesId = idOf(levelFilePath("sample_objectives.bin"));
    for (int i = 0; i < options.floors; ++i)
    {
        const std::string floor = "sample_floor" + std::to_string(i);
        const int floorId = i == 0 ? idOf(levelFilePath(floor + ".bdae")) : index.add(levelFilePath(floor + ".bdae"));
        level.floorIds.push_back(floorId);
        if (i > 0)
        {
            FloorDesc desc;
            desc.name = "floor" + std::to_string(i);
            desc.pieces.push_back(FloorPiece::flat(-400, 0, 400, 2400, 10.0f + 1000.0f * static_cast<float>(i), 4));
            level.files.push_back({levelFilePath(floor + ".bdae"), floorScene({desc})});
        }
        if (i == 0 && options.gridsPerFile == 1)
        {
            level.gridIds.push_back(idOf(levelFilePath(floor + ".pf")));
            continue;
        }
        if (options.gridsPerFile < 0)
            continue;
        level.gridIds.push_back(index.add(levelFilePath(floor + ".pf")));
        PathGridFile grids;
        for (int g = 0; g < options.gridsPerFile; ++g)
            grids.grids.push_back(PathGridRecord::fromMap(std::vector<std::string>(24, std::string(8, '.')), 100, -350,
                                                          50, 10 + 1000 * i));
        level.files.push_back({levelFilePath(floor + ".pf"), grids.finish()});
    }

    // The level's own descriptor in place of the sample's first one.
    WorldDescriptorRecord& d = level.descriptor;
    d.objects3D = {level.mainId};
    d.lodObject = level.lodId;
    d.lodDistance = options.lod ? 1200 : 0;
    d.skyBox = level.skyId;
    if (options.crates)
        d.sharedPools.push_back(WorldPoolEntry{3, 0, level.crateId});
    if (options.content && options.content->sharedPools)
        for (const WorldPoolEntry& pool : options.content->sharedPools(sample::levelMeshes(idOf)))
            d.sharedPools.push_back(pool);
    d.floors = level.floorIds;
    d.objectSets = {level.objectSetId};
    level.rewriteDescriptor();

    // The engine's built-in materials and the level's shaders.
    level.files.push_back({"DefaultEffects.bdae", bdae::builtInEffects("shaders/")});
    for (const auto& list : {bdae::builtInShaders(), bdae::levelShaders()})
        for (const auto& [shaderPath, source] : list)
            level.files.push_back({"shaders/" + shaderPath, source});
    level.files.push_back({"data/Res.array", index.finish()});

    // Every constant the game's load reads (the HUD's included): each group's first constants
    // hold their own index, as in the sample folder; the sample level's own values over them;
    // the bullet traces' colours and width.
    ConstantsWriter constants;
    for (int group = 0; group < 100; ++group)
        for (int index = 0; index < 64; ++index)
            constants.set(group, index, index);
    sample::levelConstants(constants, 0);
    constants.set(3, 0, static_cast<std::int32_t>(0xFFFFF0C0u));
    constants.set(3, 1, 0x00FFF0C0);
    constants.set(3, 2, 3);
    level.files.push_back({"data/Constants.bin", constants.finish()});
    return level;
}

} // namespace test
} // namespace tarn

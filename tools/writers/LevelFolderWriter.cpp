#include "tools/writers/LevelFolderWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <stdlib.h>

#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/FloorWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/PathGridWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/RoomFileWriter.h"

namespace tarn {
namespace test {

namespace {

std::string int32s(const std::vector<std::int32_t>& values)
{
    std::string bytes;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return bytes;
}

// Two lights of the level: an ambient one and a sun.
std::string lightScene()
{
    using namespace bdae;
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc lights = db.library(Lights, 2);
    db.light(lights, "ambient", 0, 0x404040FFu, 1, {});
    db.light(lights + LightSize, "sun", 1, 0xFFF0D0FFu, 1, {});
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "lights", "Lights");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 2, NodeSize);
    const char* names[2] = {"ambient", "sun"};
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        const float at[3] = {0, 1000.0f * static_cast<float>(i), 0};
        db.node(nodes + i * NodeSize, std::string(names[i]) + "_node", names[i], std::string(names[i]) + "_node", at);
        db.instanceUrl(db.nodeInstance(db.libraryAt(nodes + i * NodeSize + 64, 1, 8), 4), std::string("#") + names[i]);
    }
    db.sceneInstance(db.library(Scene, 1), 6, "#lights");
    return file.finish();
}

} // namespace

std::string levelFilePath(const std::string& name) { return "data/level/" + name; }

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
        if (entry.first == levelFilePath("sample_world.array"))
            entry.second = descriptor.finish();
}

bool LevelFolder::write(const std::string& folder) const
{
    for (const auto& entry : files)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / entry.first;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(entry.second.data(), static_cast<std::streamsize>(entry.second.size()));
        if (!out)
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
    ResArrayWriter index;
    // Resource ids are entry numbers: the fixed ids the game asks for among fillers.
    for (int id = 0; id <= k_levelMetatypeFileId; ++id)
    {
        if (id == k_levelChapterTableId)
            index.add(levelFilePath("chapters.bin"));
        else if (id == k_levelObjectivePointerId)
            index.add(levelFilePath("objective_pointer.bdae"));
        else if (id == k_levelMetatypeFileId)
            index.add(levelFilePath("metatypes.bin"));
        else
            index.add("data/unused/r" + std::to_string(id) + ".bin");
    }
    const std::string& base = options.base;
    level.worldId = index.add(levelFilePath("sample_world.array"));
    level.mainId = index.add(levelFilePath(base + ".bdae"));
    level.roomId = index.add(levelFilePath(base + ".room"));
    if (options.wmap)
        level.wmapId = index.add(levelFilePath(base + ".wmap"));
    if (options.light)
        level.lightId = index.add(levelFilePath(base + "_light.bdae"));
    if (options.lod)
        level.lodId = index.add(levelFilePath(base + "_lod.bdae"));
    if (options.sky)
        level.skyId = index.add(levelFilePath(base + "_sky.bdae"));
    if (options.crates)
        level.crateId = index.add(levelFilePath("crate.bdae"));
    for (int i = 0; i < options.floors; ++i)
    {
        const std::string floor = base + "_floor" + std::to_string(i);
        level.floorIds.push_back(index.add(levelFilePath(floor + ".bdae")));
        if (options.gridsPerFile >= 0)
            level.gridIds.push_back(index.add(levelFilePath(floor + ".pf")));
    }
    level.objectSetId = index.add(levelFilePath(base + "_objects.bin"));

    LevelLayout layout = bdae::corridorLayout();
    LevelDetail crate;
    crate.room = "hall";
    crate.name = "crate_HD";
    crate.centre[0] = 200;
    crate.centre[1] = 50;
    crate.centre[2] = 300;
    layout.details.push_back(crate);
    layout.multis.push_back({"hall", "gallery"});
    auto& files = level.files;
    files.push_back({levelFilePath(base + ".bdae"), bdae::levelScene(layout, "shaders/")});
    files.push_back({levelFilePath(base + ".room"),
                     roomfile::roomFile(roomfile::mapOfLevel(layout, 200), roomfile::masksOfLevel(layout))});
    if (options.wmap)
    {
        RoomDescriptorRecord gallery;
        gallery.room = "room_gallery";
        const std::int32_t fields[12] = {255, 40, 60, 40, 255, 30, 2, 3000, 60, 30, 500, -1};
        std::copy(fields, fields + 12, gallery.fields);
        files.push_back({levelFilePath(base + ".wmap"), roomfile::descriptorFile({gallery})});
    }
    if (options.light)
        files.push_back({levelFilePath(base + "_light.bdae"), lightScene()});
    if (options.lod)
    {
        LevelLayout lod;
        lod.rooms.push_back(layout.rooms[2]);
        files.push_back({levelFilePath(base + "_lod.bdae"), bdae::levelScene(lod, "shaders/")});
    }
    if (options.sky)
        files.push_back({levelFilePath(base + "_sky.bdae"), bdae::skyScene("shaders/", 0x80A0E0)});
    if (options.crates)
        files.push_back({levelFilePath("crate.bdae"), bdae::fileWithTriangle()});
    files.push_back({levelFilePath("objective_pointer.bdae"), bdae::fileWithTriangle()});
    for (int i = 0; i < options.floors; ++i)
    {
        const std::string floor = base + "_floor" + std::to_string(i);
        FloorDesc desc;
        desc.name = "floor" + std::to_string(i);
        desc.pieces.push_back(FloorPiece::flat(-400, 0, 400, 2400, 10.0f + 1000.0f * static_cast<float>(i), 4));
        files.push_back({levelFilePath(floor + ".bdae"), floorScene({desc})});
        if (options.gridsPerFile < 0)
            continue;
        PathGridFile grids;
        for (int g = 0; g < options.gridsPerFile; ++g)
            grids.grids.push_back(PathGridRecord::fromMap(std::vector<std::string>(24, std::string(8, '.')), 100, -350,
                                                          50, 10 + 1000 * i));
        files.push_back({levelFilePath(floor + ".pf"), grids.finish()});
    }
    // No metatypes and no objects: the object classes are not made yet.
    files.push_back({levelFilePath("metatypes.bin"), int32s({0})});
    files.push_back({levelFilePath(base + "_objects.bin"), int32s({0})});
    ChapterTableRecord chapters;
    chapters.chapters.push_back({level.worldId});
    files.push_back({levelFilePath("chapters.bin"), chapters.finish()});

    WorldDescriptorRecord& d = level.descriptor;
    d.objects3D = {level.mainId};
    d.lodObject = level.lodId;
    d.lodDistance = options.lod ? 1200 : 0;
    d.skyBox = level.skyId;
    if (options.crates)
        d.sharedPools.push_back(WorldPoolEntry{3, 0, level.crateId});
    d.floors = level.floorIds;
    d.objectSets = {level.objectSetId};
    files.push_back({levelFilePath("sample_world.array"), d.finish()});

    // The engine's built-in materials and the level's shaders.
    files.push_back({"DefaultEffects.bdae", bdae::builtInEffects("shaders/")});
    for (const auto& list : {bdae::builtInShaders(), bdae::levelShaders()})
        for (const auto& [shaderPath, source] : list)
            files.push_back({"shaders/" + shaderPath, source});
    files.push_back({"data/Res.array", index.finish()});

    // The constants the world's load and update read, with values that draw.
    ConstantsWriter constants;
    const std::pair<std::pair<int, int>, int> values[] = {
        {{4, 0}, 100},      {{6, 50}, 40},       {{72, 1}, 1},         {{72, 2}, 2},         {{19, 12}, 1 << 12},
        {{19, 20}, 1 << 20}, {{19, 22}, 1 << 22}, {{20, 3}, 1 << 3},    {{21, 2}, 2},         {{21, 6}, 6},
        {{21, 7}, 7},       {{23, 0}, 0},        {{23, 1}, 1},         {{23, 2}, 2},         {{62, 0}, 1},
        {{62, 1}, 1000},    {{62, 2}, 3},        {{24, 3}, 3},         {{24, 4}, 4},         {{24, 12}, 12},
        {{38, 789}, 789},   {{38, 790}, 790},    {{38, 891}, 891},     {{13, 0}, 0},         {{13, 1}, 1},
        {{13, 2}, 2},       {{3, 0}, static_cast<int>(0xFFFFF0C0u)}, {{3, 1}, 0x00FFF0C0},          {{3, 2}, 3}};
    for (const auto& value : values)
        constants.set(value.first.first, value.first.second, value.second);
    files.push_back({"data/Constants.bin", constants.finish()});
    return level;
}

} // namespace test
} // namespace tarn

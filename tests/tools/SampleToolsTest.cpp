// The tools on the sample application folder mkapp writes, as a user runs them: every resource
// file through every verb of its tool (a fault in any of them fails under the sanitizers), a
// level check that writes nothing and reports every level file the load refused or cut, and the
// failures that must end with status 1 and a message on standard error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/IEventReceiver.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include "tools/writers/CheckPointWriter.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/PakWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {
namespace {

namespace fs = std::filesystem;

// The sample folder, written once for all the tests here.
const TempFolder& sampleRoot()
{
    static const TempFolder folder{"tarn_sample_tools"};
    static const bool written = folder.valid() && runTool(TARN_MKAPP, "'" + folder.path() + "'").status == 0;
    EXPECT_TRUE(written) << "mkapp did not write the sample";
    return folder;
}

std::string app() { return sampleRoot() / "app/native"; }

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Standard error alone (standard output is dropped), with the exit status. The arguments hold
// no double quote.
ToolRun errorsOf(const std::string& tool, const std::string& arguments)
{
    return runTool("/bin/sh", "-c \"" + quoted(tool) + " " + arguments + " 2>&1 >/dev/null\"");
}

// A report of a sanitizer (or a crash) in what a tool printed.
bool faulted(const ToolRun& run)
{
    return run.status < 0 || run.status > 2 || run.out.find("runtime error:") != std::string::npos ||
           run.out.find("Sanitizer") != std::string::npos;
}

// The files under `folder` whose names end in `tail`, in name order; of files with the same bytes
// (the sample's animations share many) only the first.
std::vector<std::string> filesEndingIn(const std::string& folder, const std::string& tail)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = entry.path().string();
        if (entry.is_regular_file() && name.size() > tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> found;
    std::vector<std::string> contents;
    for (const std::string& name : names)
    {
        std::string bytes = readBytes(name);
        if (std::find(contents.begin(), contents.end(), bytes) != contents.end())
            continue;
        contents.push_back(std::move(bytes));
        found.push_back(name);
    }
    return found;
}

// The worlds of the sample's chapters, from the chapter table as the level tool prints it.
std::vector<std::string> sampleWorlds()
{
    const ToolRun run = runTool(TARN_LEVEL, "dump chapters " + quoted(app() + "/data/level/chapters.bin"));
    std::vector<std::string> worlds;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
    {
        const std::size_t at = line.find("worlds):");
        std::istringstream ids(at == std::string::npos ? "" : line.substr(at + 8));
        for (long id = 0; ids >> id;)
            worlds.push_back(std::to_string(id));
    }
    return worlds;
}

// The members of the game data archive pair <app>/<base>.pak and .header, read back from its
// index (the sample stores its members uncompressed); empty when a record cannot be read.
std::vector<PakMember> pakMembers(const std::string& base)
{
    const std::string pak = readBytes(app() + "/" + base + ".pak");
    const std::string header = readBytes(app() + "/" + base + ".header");
    std::size_t at = 0;
    bool good = true;
    const auto number = [&](std::size_t offset)
    {
        std::uint32_t value = 0;
        good = good && offset + 4 <= header.size();
        if (good)
            std::memcpy(&value, header.data() + offset, 4);
        return value;
    };
    const auto text = [&]()
    {
        const std::uint32_t length = number(at);
        at += 4;
        good = good && at + length <= header.size();
        const std::string value = good ? header.substr(at, length) : std::string();
        at += length;
        return value;
    };
    const std::uint32_t count = number(0);
    at = 4;
    std::vector<PakMember> members;
    for (std::uint32_t i = 0; good && i < count; ++i)
    {
        at += 4;
        const std::size_t local = at;
        at += 30;
        const std::uint32_t method = number(local + 8) & 0xFFFF, size = number(local + 18);
        text();
        const std::string lookup = text();
        const std::string stored = text();
        const std::uint32_t position = number(at);
        at += 4;
        good = good && method == 0 && position + static_cast<std::size_t>(size) <= pak.size();
        if (good)
            members.push_back(PakMember{stored, pak.substr(position, size), false, lookup});
    }
    if (!good)
        members.clear();
    return members;
}

// A file of the sample's level replaced with `bytes` where the game reads it: the file itself
// and, for the 3D files, its copy in the 3D archive, which the game asks first. The archive's
// files are kept as they were for restore.
class LevelFileReplaced
{
public:
    LevelFileReplaced(const std::string& file, const std::string& bytes)
        : m_path(app() + "/" + file), m_whole(readBytes(m_path)), m_pak(readBytes(app() + "/data/3d.pak")),
          m_header(readBytes(app() + "/data/3d.header"))
    {
        EXPECT_TRUE(writeBytes(m_path, bytes)) << file;
        std::vector<PakMember> members = pakMembers("data/3d");
        EXPECT_FALSE(members.empty());
        const std::string lookup = pakLookupName(file);
        bool member = false;
        for (PakMember& m : members)
        {
            if (m.lookupName == lookup)
            {
                m.data = bytes;
                member = true;
            }
        }
        if (member && file.rfind("data/3d/", 0) == 0)
            EXPECT_TRUE(writePakPair(app(), "data/3d", members).written) << file;
    }
    ~LevelFileReplaced()
    {
        EXPECT_TRUE(writeBytes(m_path, m_whole));
        EXPECT_TRUE(writeBytes(app() + "/data/3d.pak", m_pak));
        EXPECT_TRUE(writeBytes(app() + "/data/3d.header", m_header));
    }
    LevelFileReplaced(const LevelFileReplaced&) = delete;
    LevelFileReplaced& operator=(const LevelFileReplaced&) = delete;
    const std::string& Whole() const { return m_whole; }

private:
    std::string m_path, m_whole, m_pak, m_header;
};

struct Job
{
    std::string tool;
    std::string arguments;
    // Empty: the run must end with 0; else it may also end with 1, printing this.
    std::string refusal = "";
};

// Every resource file of the sample through every verb of its tool, two runs at a time. The files
// are the sample's own, so each verb must take them (render may turn down a file without a scene);
// anything a sanitizer reports, or a signal, fails.
TEST(SampleToolsTest, EveryResourceFileGoesThroughEveryVerb)
{
    ASSERT_TRUE(fs::is_directory(app()));
    const std::string picture = sampleRoot() / "picture.png";
    std::vector<Job> jobs;
    for (const std::string& file : filesEndingIn(app(), ".bdae"))
    {
        jobs.push_back({TARN_BDAE, "check " + quoted(file)});
        jobs.push_back({TARN_BDAE, "dump " + quoted(file)});
        jobs.push_back({TARN_BDAE, "render " + quoted(file) + " " + quoted(picture) + " 64 40", "has no visual scene"});
    }
    for (const std::string& file : filesEndingIn(app(), ".swf"))
    {
        jobs.push_back({TARN_SWF, "dump " + quoted(file)});
        jobs.push_back({TARN_SWF, "run " + quoted(file) + " 2"});
        jobs.push_back({TARN_SWF, "render " + quoted(file) + " " + quoted(picture)});
    }
    for (const std::string& file : filesEndingIn(app(), ".scene"))
        jobs.push_back({TARN_SCENE, "render " + quoted(file) + " " + quoted(picture) + " 64 40"});
    const std::vector<std::pair<std::string, std::string>> dumps = {
        {".room", "room"},         {".wmap", "wmap"},           {"chapters.bin", "chapters"},
        {".array", "descriptor"},  {".pf", "grid"},             {"_objects.bin", "objects"},
        {"metatypes.bin", "objects"}, {"_objectives.bin", "objectives"}, {".dope", "dope"}};
    for (const auto& [tail, what] : dumps)
        for (const std::string& file : filesEndingIn(app(), tail))
            if (what != "descriptor" || file.find("/data/level/") != std::string::npos)
                jobs.push_back({TARN_LEVEL, "dump " + what + " " + quoted(file)});
    const std::vector<std::string> worlds = sampleWorlds();
    ASSERT_FALSE(worlds.empty());
    for (const std::string& world : worlds)
        jobs.push_back({TARN_LEVEL, "check " + quoted(app()) + " " + world});

    // Pictures of the render verbs go to separate files so that two runs do not share one.
    std::vector<ToolRun> runs(jobs.size());
    for (std::size_t first = 0; first < jobs.size(); first += 2)
    {
        std::vector<std::future<ToolRun>> pair;
        for (std::size_t i = first; i < std::min(first + 2, jobs.size()); ++i)
        {
            std::string arguments = jobs[i].arguments;
            const std::size_t at = arguments.find(quoted(picture));
            if (at != std::string::npos)
                arguments.replace(at, quoted(picture).size(), quoted(picture + std::to_string(i % 2) + ".png"));
            pair.push_back(
                std::async(std::launch::async, [&jobs, i, arguments] { return runTool(jobs[i].tool, arguments); }));
        }
        for (std::size_t i = first; i < std::min(first + 2, jobs.size()); ++i)
            runs[i] = pair[i - first].get();
    }
    for (std::size_t i = 0; i < jobs.size(); ++i)
    {
        const std::string what = fs::path(jobs[i].tool).filename().string() + " " + jobs[i].arguments;
        EXPECT_FALSE(faulted(runs[i])) << what << "\n" << runs[i].out;
        // swf run lays texts out with the device fonts the game and render have.
        if (jobs[i].tool == std::string(TARN_SWF) && jobs[i].arguments.rfind("run ", 0) == 0)
            EXPECT_EQ(runs[i].out.find("missing glyph"), std::string::npos) << what << "\n" << runs[i].out;
        // The figures' and weapons' models in the folders under data/3d name the level's
        // textures, which lie in data/3d itself: the game finds them by their simple names in its
        // archives, as the level check does; bdae reads a file by its path with the engine's own
        // file system (it needs no application folder's index), finds none, and says so.
        const bool textureElsewhere = jobs[i].tool == std::string(TARN_BDAE) &&
                                      runs[i].out.find("Could not find texture file: level_") != std::string::npos;
        if (runs[i].status == 1 && !jobs[i].refusal.empty())
            EXPECT_TRUE(runs[i].out.find(jobs[i].refusal) != std::string::npos || textureElsewhere)
                << what << "\n" << runs[i].out;
        else
            EXPECT_EQ(runs[i].status, 0) << what << "\n" << runs[i].out;
    }
}

// A folder holding save files and one holding none, each the working folder of a check: the
// saves keep every byte and nothing is made beside them.
TEST(SampleToolsTest, LevelCheckWritesNothing)
{
    const std::vector<std::string> worlds = sampleWorlds();
    ASSERT_FALSE(worlds.empty());
    TempFolder saves{"tarn_level_saves"};
    TempFolder empty{"tarn_level_empty"};
    fs::create_directories(saves / "data");
    const std::string settings = std::string("settings\0\x01\x02", 11), checkpoint = std::string(40, '\x07');
    ASSERT_TRUE(writeBytes(saves / "data/SaveGame.bin", settings));
    ASSERT_TRUE(writeBytes(saves / "data/CheckPoint.bin", checkpoint));
    for (const TempFolder* folder : {&saves, &empty})
    {
        const std::string check = std::string(TARN_LEVEL) + " check " + app() + " " + worlds[0];
        const ToolRun run = runTool("/bin/sh", "-c " + quoted("cd " + folder->path() + " && exec " + check));
        EXPECT_EQ(run.status, 0) << run.out;
    }
    EXPECT_EQ(readBytes(saves / "data/SaveGame.bin"), settings);
    EXPECT_EQ(readBytes(saves / "data/CheckPoint.bin"), checkpoint);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(saves.path()))
        left.push_back(entry.path().lexically_relative(saves.path()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data", "data/CheckPoint.bin", "data/SaveGame.bin"}));
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

// The level's models name their textures by simple name, and the check finds them where the
// game does (in the 3D archive, through the resource index), also for the models in the folders
// under data/3d: the sample's check names no texture missing. A texture gone from the folder
// and from the archive, which the game would not find either, is named: status 1.
TEST(SampleToolsTest, LevelCheckFindsTheTexturesTheGameFinds)
{
    const std::vector<std::string> worlds = sampleWorlds();
    ASSERT_FALSE(worlds.empty());
    for (const std::string& world : worlds)
    {
        const ToolRun run = runTool(TARN_LEVEL, "check " + quoted(app()) + " " + world);
        EXPECT_EQ(run.status, 0) << world << "\n" << run.out;
        EXPECT_EQ(run.out.find("Could not find texture file"), std::string::npos) << world << "\n" << run.out;
    }

    const std::string texture = app() + "/data/3d/level_wood.png";
    const std::string pak = readBytes(app() + "/data/3d.pak"), header = readBytes(app() + "/data/3d.header");
    const std::string image = readBytes(texture);
    ASSERT_FALSE(image.empty());
    std::vector<PakMember> members = pakMembers("data/3d");
    const std::size_t before = members.size();
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const PakMember& m) { return m.lookupName == "level_wood.png"; }),
                  members.end());
    ASSERT_EQ(members.size() + 1, before) << "the archive holds the texture once";
    ASSERT_TRUE(writePakPair(app(), "data/3d", members).written);
    ASSERT_TRUE(fs::remove(texture));
    const ToolRun missing = errorsOf(TARN_LEVEL, "check " + quoted(app()) + " " + worlds[0]);
    EXPECT_TRUE(writeBytes(texture, image));
    EXPECT_TRUE(writeBytes(app() + "/data/3d.pak", pak));
    EXPECT_TRUE(writeBytes(app() + "/data/3d.header", header));
    EXPECT_EQ(missing.status, 1) << missing.out;
    EXPECT_NE(missing.out.find("a texture the game cannot find either: Could not find texture file: level_wood.png"),
              std::string::npos)
        << missing.out;
}

// Each level file cut short or emptied: the load goes on without it, so the check names the file
// and ends with status 1.
TEST(SampleToolsTest, LevelCheckReportsEveryFileTheLoadRefusedOrCut)
{
    const std::vector<std::string> worlds = sampleWorlds();
    ASSERT_FALSE(worlds.empty());
    struct Case
    {
        const char* file;
        // The bytes kept: a fraction of the file in tenths (0: empty).
        int tenths;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"data/level/sample_objects.bin", 3, "its object set sample_objects_bin: entry"},
        // An empty file is read as an empty buffer: its reader names what the file lacks.
        {"data/level/sample_objects.bin", 0, "its object set sample_objects_bin: no entry count"},
        {"data/level/metatypes.bin", 5, "its metatype file metatypes_bin: entry"},
        {"data/level/sample_objectives.bin", 5, "its objectives resource sample_objectives_bin is missing or refused"},
        {"data/level/sample.room", 5, "its room file sample_room: the room map is refused"},
        {"data/level/sample.room", 0, "its room file sample_room: the room map is refused"},
        {"data/level/sample.wmap", 5, "its room descriptor file sample_wmap: record count 1 passes the file"},
        {"data/3d/soldier/soldier_animations.dope", 3, "its dope file soldier_animations_dope: sheet"},
        {"data/3d/soldier/soldier_animations.dope", 0, "its dope file soldier_animations_dope"},
        {"data/3d/sample_lod.bdae", 5, "its LOD object sample_lod_bdae is missing or refused"},
        {"data/3d/sample_dynamic.bdae", 0, "its dynamic rooms object sample_dynamic_bdae is refused"},
        {"data/3d/sample_sky.bdae", 5, "its sky box sample_sky_bdae is missing or refused"},
        {"data/level/sample_floor0.pf", 5, "floor 0 has no path-finding grid"},
    };
    for (const Case& c : cases)
    {
        const std::string whole = readBytes(app() + "/" + c.file);
        ASSERT_FALSE(whole.empty()) << c.file;
        ToolRun run;
        {
            const LevelFileReplaced cut(c.file, whole.substr(0, whole.size() * c.tenths / 10));
            run = errorsOf(TARN_LEVEL, "check " + quoted(app()) + " " + worlds[0]);
        }
        EXPECT_EQ(run.status, 1) << c.file << " " << c.tenths << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.file << " " << c.tenths << "\n" << run.out;
    }
    // The whole level again: nothing to report.
    const ToolRun whole = errorsOf(TARN_LEVEL, "check " + quoted(app()) + " " + worlds[0]);
    EXPECT_EQ(whole.status, 0) << whole.out;
    EXPECT_EQ(whole.out, "");
}

// Damage that leaves every record readable but loses part of the level: an object whose class
// id no longer names a class (the game drops the entry and goes on, so the mission's exit zone
// is lost and the mission can never end), and a room descriptor record naming no room (the game
// logs it and leaves the record out). The check names the object or the record, status 1.
TEST(SampleToolsTest, LevelCheckNamesTheObjectsAndRecordsTheLoadLeftOut)
{
    const std::vector<std::string> worlds = sampleWorlds();
    ASSERT_FALSE(worlds.empty());
    struct Case
    {
        const char* file;
        // Damages the file's bytes; false when the bytes are not as the sample writes them.
        bool (*damage)(std::string& bytes);
        const char* message;
    };
    const std::vector<Case> cases = {
        {"data/level/sample_objects.bin",
         [](std::string& bytes)
         {
             // The class id opens the entry that holds the zone's name.
             const std::size_t name = bytes.find("zone_exit");
             std::int32_t count = 0;
             if (name == std::string::npos || bytes.size() < 4)
                 return false;
             std::memcpy(&count, bytes.data(), 4);
             std::size_t at = 4;
             for (std::int32_t i = 0; i < count && at + 8 <= bytes.size(); ++i)
             {
                 std::int32_t size = 0;
                 std::memcpy(&size, bytes.data() + at, 4);
                 if (name < at + 4 + static_cast<std::size_t>(size))
                 {
                     const std::int32_t unknownClass = 0x3FFF1234;
                     std::memcpy(&bytes[at + 4], &unknownClass, 4);
                     return true;
                 }
                 at += 4 + static_cast<std::size_t>(size);
             }
             return false;
         },
         "which makes no object: the game drops it"},
        {"data/level/sample.wmap",
         [](std::string& bytes)
         {
             const std::size_t name = bytes.find("room_");
             if (name == std::string::npos || name + 5 >= bytes.size())
                 return false;
             bytes[name + 5] = '#';
             return true;
         },
         "its room descriptor file sample_wmap: no room for the record 0 (\"room_#"},
    };
    for (const Case& c : cases)
    {
        const std::string path = app() + "/" + c.file;
        const std::string whole = readBytes(path);
        std::string damaged = whole;
        ASSERT_TRUE(c.damage(damaged)) << c.file;
        ASSERT_TRUE(writeBytes(path, damaged));
        const ToolRun run = errorsOf(TARN_LEVEL, "check " + quoted(app()) + " " + worlds[0]);
        ASSERT_TRUE(writeBytes(path, whole));
        EXPECT_EQ(run.status, 1) << c.file << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.file << "\n" << run.out;
    }
    const ToolRun run = errorsOf(TARN_LEVEL, "check " + quoted(app()) + " " + worlds[0]);
    EXPECT_EQ(run.status, 0) << run.out;
}

// A file whose second node claims children it does not hold: loaded whole, but the engine leaves
// that node out when it builds the scene.
std::string sceneWithANodeOutsideTheFile()
{
    using namespace bdae;
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    const BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    const BdaeLoc nodes = db.libraryAt(scenes + 8, 2, NodeSize);
    db.node(nodes, "kept", "Kept", "kept");
    db.node(nodes + NodeSize, "dropped", "Dropped", "dropped");
    db.sceneInstance(db.library(Scene, 1), 6, "#scene");
    std::string bytes = file.finish();
    // The children's count; their array pointer stays null.
    const std::int32_t children = 5;
    std::memcpy(&bytes[file.fileOffset(nodes + NodeSize + 56)], &children, 4);
    return bytes;
}

// A LOD object whose second node claims children it does not hold: the engine loads it and
// leaves that node out when it builds the scene, and the load goes on with the rest, so the check
// names the part with the engine's reason, status 1.
TEST(SampleToolsTest, LevelCheckReportsWhatTheEngineLeftOutOfALevelObject)
{
    const std::vector<std::string> worlds = sampleWorlds();
    ASSERT_FALSE(worlds.empty());
    ToolRun run;
    {
        const LevelFileReplaced lod("data/3d/sample_lod.bdae", sceneWithANodeOutsideTheFile());
        ASSERT_FALSE(lod.Whole().empty());
        run = errorsOf(TARN_LEVEL, "check " + quoted(app()) + " " + worlds[0]);
    }
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("its LOD object: scene records lie outside the resource file"), std::string::npos)
        << run.out;
}

// A checkpoint as the sample's game saves it, under its working folder beside "app/native": the
// dump reads it with that game's constants table (two ammunition types), says which, and reads
// every field where the game does. Without a table to find it refuses, and a table that does not
// match the file shows as bytes left over: status 1, not a quiet misreading.
TEST(SampleToolsTest, ACheckPointIsDumpedWithTheConstantsOfItsGame)
{
    TempFolder work{"tarn_level_checkpoint"};
    fs::create_directories(work / "data");
    fs::create_directories(work / "app/native/data");
    fs::copy_file(app() + "/data/Constants.bin", work / "app/native/data/Constants.bin");
    CheckPointData data;
    data.section = 1;
    data.ammo = {90, 2};
    data.stats[0] = 1;
    data.stats[1] = 0;
    ASSERT_TRUE(writeBytes(work / "data/CheckPoint.bin", CheckPointWriter::file(data)));

    const ToolRun run = runTool(TARN_LEVEL, "dump checkpoint " + quoted(work / "data/CheckPoint.bin"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("constants " + (work / "app/native/data/Constants.bin")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ammunition 90 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nkills 1\nflash kills 0\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("trailing"), std::string::npos) << run.out;

    // No table beside it: refused, with the way to give one.
    TempFolder alone{"tarn_level_checkpoint_alone"};
    ASSERT_TRUE(writeBytes(alone / "CheckPoint.bin", CheckPointWriter::file(data)));
    const ToolRun refused = errorsOf(TARN_LEVEL, "dump checkpoint " + quoted(alone / "CheckPoint.bin"));
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("--constants"), std::string::npos) << refused.out;

    // A table of another game, with no ammunition types: the fields slide, and bytes are left.
    ConstantsWriter other;
    other.set(1, 1, 0);
    ASSERT_TRUE(writeBytes(alone / "Other.bin", other.finish()));
    const ToolRun mismatched = errorsOf(TARN_LEVEL, "dump checkpoint " + quoted(alone / "CheckPoint.bin") +
                                                        " --constants " + quoted(alone / "Other.bin"));
    EXPECT_EQ(mismatched.status, 1) << mismatched.out;
    EXPECT_NE(mismatched.out.find("8 bytes after the last field"), std::string::npos) << mismatched.out;
}

// Files a tool cannot do what it is asked with: status 1 and the reason on standard error, the
// same rule for every verb.
TEST(SampleToolsTest, FailuresEndWithStatusOneAndAMessage)
{
    TempFolder folder{"tarn_tool_failures"};
    const std::string movie = readBytes(app() + "/data/swf/frontend960_hd.swf");
    const std::string scene = readBytes(app() + "/Terrain.scene");
    ASSERT_GT(movie.size(), 3000u);
    ASSERT_GT(scene.size(), 1000u);
    ASSERT_TRUE(writeBytes(folder / "cut.swf", movie.substr(0, 3000)));
    ASSERT_TRUE(writeBytes(folder / "cut.scene", scene.substr(0, 1000)));
    for (const char* picture : {"TerrainHeight.png", "TerrainTexture.png"})
        fs::copy_file(app() + "/" + picture, folder / picture);
    ASSERT_TRUE(writeBytes(folder / "empty.dope", ""));
    // A level's 3D file away from the application folder's shaders.
    fs::copy_file(app() + "/data/3d/sample.bdae", folder / "sample.bdae");
    std::string terminal = "\x1b]0;title\x07";
    terminal += std::string(200, '\0');
    ASSERT_TRUE(writeBytes(folder / "terminal.bdae", terminal));
    // The same control sequence by its 8-bit introducer: alone, or UTF-8 encoded (which a UTF-8
    // terminal obeys); a letter of UTF-8 text stays as it is.
    for (const auto& [name, magic] : {std::pair<const char*, std::string>{"csi.bdae", "\x9B"
                                                                                      "2JA"},
                                      {"csi8.bdae", "\xC2\x9B"
                                                    "2J"},
                                      {"letter.bdae", "\xC3\xA9"
                                                      "AB"}})
        ASSERT_TRUE(writeBytes(folder / name, magic + std::string(200, '\0')));
    ASSERT_TRUE(writeBytes(folder / "dropped.bdae", sceneWithANodeOutsideTheFile()));
    // Files that end before what they hold is read: a resource file, a movie inside its header,
    // and every level file a dump reads (an empty one is said to be empty).
    const std::string mainObject = readBytes(app() + "/data/3d/sample.bdae");
    ASSERT_GT(mainObject.size(), 3000u);
    ASSERT_TRUE(writeBytes(folder / "cut.bdae", mainObject.substr(0, 3000)));
    ASSERT_TRUE(writeBytes(folder / "header.swf", movie.substr(0, 5)));
    ASSERT_TRUE(writeBytes(folder / "empty", ""));
    ASSERT_TRUE(writeBytes(folder / "empty.scene", ""));
    ASSERT_TRUE(writeBytes(folder / "text.scene", "a scene in words\n"));
    for (const char* file : {"chapters.bin", "sample.room", "sample.array", "sample_objectives.bin"})
    {
        const std::string whole = readBytes(app() + "/data/level/" + file);
        ASSERT_GT(whole.size(), 8u) << file;
        ASSERT_TRUE(writeBytes(folder / (std::string("cut_") + file), whole.substr(0, whole.size() / 2)));
    }
    ASSERT_TRUE(writeBytes(folder / "cut_checkpoint.bin", CheckPointWriter::file(CheckPointData{}).substr(0, 5)));
    const std::string constants = " --constants " + quoted(app() + "/data/Constants.bin");
    // The terrain scene without its height map, and without its texture.
    for (const auto& [kept, without] :
         {std::pair<const char*, const char*>{"TerrainTexture.png", "flat"}, {"TerrainHeight.png", "bare"}})
    {
        fs::create_directories(folder / without);
        fs::copy_file(app() + "/Terrain.scene", folder / without + "/Terrain.scene");
        fs::copy_file(app() + "/" + kept, folder / without + "/" + kept);
    }
    // A file where a folder is to be made.
    ASSERT_TRUE(writeBytes(folder / "file", "x"));

    struct Case
    {
        const char* tool;
        std::string arguments;
        std::string message;
    };
    const std::string out = quoted(folder / "out.png");
    // Into a folder that does not exist.
    const std::string nowherePath = (folder / "no") + "/out.png";
    const std::string nowhere = quoted(nowherePath);
    ASSERT_TRUE(writeBytes(folder / "huge.dope", std::string("\0\0\0\0\xF0\xFF\xFF\xFF", 8) + std::string(16, 'x')));
    const std::vector<Case> cases = {
        {TARN_SCENE, "render " + quoted(folder / "cut.scene") + " " + out + " 64 40",
         "ends before the elements it opens are closed"},
        {TARN_SWF, "dump " + quoted(folder / "cut.swf"), "is cut short"},
        {TARN_SWF, "run " + quoted(folder / "cut.swf"), "is cut short"},
        {TARN_SWF, "render " + quoted(folder / "cut.swf") + " " + out, "is cut short"},
        {TARN_BDAE, "render " + quoted(folder / "sample.bdae") + " " + out + " 64 40", "shader shaders/"},
        {TARN_BDAE, "dump " + quoted(folder / "terminal.bdae"), "refused: bad magic \"\\x1B]0;\""},
        {TARN_BDAE, "dump " + quoted(folder / "csi.bdae"), "refused: bad magic \"\\x9B2JA\""},
        {TARN_BDAE, "dump " + quoted(folder / "csi8.bdae"), "refused: bad magic \"\\xC2\\x9B2J\""},
        {TARN_BDAE, "dump " + quoted(folder / "letter.bdae"),
         "refused: bad magic \"\xC3\xA9"
         "AB\""},
        {TARN_BDAE, "check " + quoted(folder / "dropped.bdae"), "scene records lie outside the resource file"},
        {TARN_LEVEL, "dump dope " + quoted(folder / "empty.dope"), "an empty file: no dope sheet"},
        // Sizes read from a file are unsigned.
        {TARN_LEVEL, "dump dope " + quoted(folder / "huge.dope"), "has a name of 4294967280 bytes, past the file"},
        // Each verb names the real cause of a file it cannot open or write.
        {TARN_SWF, "render " + quoted(folder / "missing.swf") + " " + out,
         "cannot open " + (folder / "missing.swf") + ": No such file or directory"},
        {TARN_SWF, "render " + quoted(app() + "/data/swf/frontend960_hd.swf") + " " + nowhere,
         "cannot write " + nowherePath + ": No such file or directory"},
        {TARN_BDAE, "render " + quoted(app() + "/data/3d/sample.bdae") + " " + nowhere + " 64 40",
         "cannot write " + nowherePath + ": No such file or directory"},
        {TARN_SCENE, "render " + quoted(app() + "/Terrain.scene") + " " + nowhere + " 64 40",
         "cannot write " + nowherePath + ": No such file or directory"},
        {TARN_SCENE, "render " + quoted(folder / "missing.scene") + " " + out,
         "scene: " + (folder / "missing.scene") + ": cannot read the file (No such file or directory)"},
        {TARN_BDAE, "render " + quoted(folder / "missing.bdae") + " " + out,
         "bdae: " + (folder / "missing.bdae") + ": cannot read the file (No such file or directory)"},
        {TARN_LEVEL, "rooms " + quoted(folder / "missing.bdae") + " " + quoted(folder / "out.room"),
         "level: " + (folder / "missing.bdae") + ": cannot read the file (No such file or directory)"},
        {TARN_LEVEL, "rooms " + quoted(app() + "/data/3d/sample.bdae") + " " + quoted(nowherePath + ".room"),
         "level: " + nowherePath + ".room: cannot be written (No such file or directory)"},
        {TARN_MKAPP, quoted(folder / "file/sample"), "mkapp: cannot create " + (folder / "file") + ": File exists"},
        // A resource file cut short: the loader's reason, as check gives it.
        {TARN_BDAE, "render " + quoted(folder / "cut.bdae") + " " + out,
         "bdae: " + (folder / "cut.bdae") + ": refused: total size differs from the file's size"},
        {TARN_LEVEL, "rooms " + quoted(folder / "cut.bdae") + " " + quoted(folder / "out.room"),
         "not a 3D object the engine loads: Resource file " + (folder / "cut.bdae") +
             " refused: total size differs from the file's size"},
        // A movie that starts with its signature but ends inside its header is cut, not another kind of file.
        {TARN_SWF, "dump " + quoted(folder / "header.swf"), "is cut short: its 5 bytes end inside the 8-byte header"},
        {TARN_SWF, "run " + quoted(folder / "header.swf"), "is cut short: its 5 bytes end inside the 8-byte header"},
        {TARN_SWF, "render " + quoted(folder / "header.swf") + " " + out,
         "is cut short: its 5 bytes end inside the 8-byte header"},
        // A scene file with nothing in it, or no XML at all, is not one cut short.
        {TARN_SCENE, "render " + quoted(folder / "empty.scene") + " " + out, "an empty file: no scene"},
        {TARN_SCENE, "render " + quoted(folder / "text.scene") + " " + out,
         "cannot read the scene file: it holds no XML element"},
        // What the scene names and the engine cannot load fails the picture, the height map as the texture.
        {TARN_SCENE, "render " + quoted(folder / "flat/Terrain.scene") + " " + out + " 64 40",
         "the terrain's height map did not load"},
        {TARN_SCENE, "render " + quoted(folder / "bare/Terrain.scene") + " " + out + " 64 40",
         "cannot load the terrain texture TerrainTexture.png\n"},
        // Every dump names where its reader stopped and why; an empty file is said to be empty.
        {TARN_LEVEL, "dump chapters " + quoted(folder / "empty"), "an empty file: no chapter table"},
        {TARN_LEVEL, "dump room " + quoted(folder / "empty"), "an empty file: no room map"},
        {TARN_LEVEL, "dump descriptor " + quoted(folder / "empty"), "an empty file: no world descriptor"},
        {TARN_LEVEL, "dump objectives " + quoted(folder / "empty"), "an empty file: no objectives"},
        {TARN_LEVEL, "dump checkpoint " + quoted(folder / "empty"), "an empty file: no checkpoint"},
        {TARN_LEVEL, "dump chapters " + quoted(folder / "cut_chapters.bin"),
         "the table is damaged (the reading stopped at byte 8 of 8: chapter 0: world count: 2 does not fit the 0 "
         "bytes left)"},
        {TARN_LEVEL, "dump room " + quoted(folder / "cut_sample.room"),
         "the room map is refused (the reading stopped at byte "},
        {TARN_LEVEL, "dump descriptor " + quoted(folder / "cut_sample.array"),
         "the world descriptor is refused (the reading stopped at byte "},
        {TARN_LEVEL, "dump objectives " + quoted(folder / "cut_sample_objectives.bin"),
         "not an objectives resource the game reads (the reading stopped at byte "},
        {TARN_LEVEL, "dump checkpoint " + quoted(folder / "cut_checkpoint.bin") + constants,
         "not a checkpoint file the game reads (the reading stopped at byte 4 of 5: the file ends inside its "
         "header)"},
    };
    for (const Case& c : cases)
    {
        const ToolRun run = errorsOf(c.tool, c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
    // A movie cut short has one end: where its data stops, in the player's line as in the tool's.
    const ToolRun cut = runTool(TARN_SWF, "dump " + quoted(folder / "cut.swf"));
    const auto numberAfter = [&](const std::string& text) {
        const std::size_t at = cut.out.find(text);
        return at == std::string::npos ? -1 : std::atoi(cut.out.c_str() + at + text.size());
    };
    EXPECT_EQ(numberAfter("data ends at "), 3000) << cut.out;
    EXPECT_EQ(numberAfter("ends at byte "), 3000) << cut.out;
    // The terminal's escape never reaches it, and no offsets are printed for a file without the
    // magic.
    const ToolRun dump = runTool(TARN_BDAE, "dump " + quoted(folder / "terminal.bdae"));
    EXPECT_EQ(dump.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(dump.out.find("offset table"), std::string::npos) << dump.out;
    // The same level file under the application folder finds its shaders there, as the game does.
    const ToolRun level =
        errorsOf(TARN_BDAE, "render " + quoted(app() + "/data/3d/sample.bdae") + " " + out + " 64 40");
    EXPECT_EQ(level.status, 0) << level.out;
    EXPECT_EQ(level.out, "");
}

// Wrong usage says what was wrong, then gives the usage: status 2, and nothing is done.
TEST(SampleToolsTest, WrongUsageSaysWhatWasWrongBeforeTheUsage)
{
    TempFolder folder{"tarn_tool_usage"};
    const std::string scene = quoted(app() + "/Terrain.scene"), out = quoted(folder / "out.png");
    const struct
    {
        const char* tool;
        std::string arguments;
        std::string line;
    } cases[] = {
        {TARN_BDAE, "", "bdae: no verb given\n"},
        {TARN_BDAE, "list x", "bdae: unknown verb list\n"},
        {TARN_BDAE, "check a b", "bdae: extra argument b after check FILE\n"},
        {TARN_BDAE, "render a " + out + " 64", "bdae: WIDTH 64 without HEIGHT\n"},
        {TARN_BDAE, "render a " + out + " 64 40 9", "bdae: extra argument 9 after render FILE OUT.png WIDTH HEIGHT\n"},
        {TARN_BDAE, "dump --time 5 a", "bdae: --time is for render only\n"},
        {TARN_SWF, "play a", "swf: unknown verb play\n"},
        {TARN_SWF, "dump a b", "swf: extra argument b after dump FILE\n"},
        {TARN_SWF, "run a 2 3", "swf: extra argument 3 after run FILE FRAMES\n"},
        {TARN_SWF, "render a", "swf: render takes FILE and OUT.png\n"},
        {TARN_LEVEL, "make a b", "level: unknown verb make\n"},
        {TARN_LEVEL, "dump rooms a", "level: dump knows no kind of file rooms\n"},
        {TARN_LEVEL, "dump room a b", "level: extra argument b after dump room FILE\n"},
        {TARN_LEVEL, "check a", "level: check takes FOLDER and WORLD_ID\n"},
        {TARN_SCENE, "draw " + scene, "scene: unknown verb draw\n"},
        {TARN_SCENE, "render " + scene + " " + out + " 64", "scene: WIDTH 64 without HEIGHT\n"},
        {TARN_SCENE, "render " + scene + " " + out + " 64 40 9",
         "scene: extra argument 9 after render FILE OUT.png WIDTH HEIGHT\n"},
        // The folder, last, read as the count before it.
        {TARN_MKAPP, "--stress 4 " + quoted(folder / "root"),
         "mkapp: --stress 4 " + (folder / "root") + ": SOLDIERS is missing before the folder " + (folder / "root") +
             "\n"},
    };
    for (const auto& c : cases)
    {
        const ToolRun run = errorsOf(c.tool, c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.out;
        EXPECT_EQ(run.out.rfind(c.line + "usage: ", 0), 0u) << c.arguments << "\n" << run.out;
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Every tool reads TARN_LOG as the game does: a value that is no log level is refused with
// status 2 and a line on standard error before any work; the known ones are taken.
TEST(SampleToolsTest, EveryToolRefusesALogLevelItDoesNotKnow)
{
    TempFolder folder{"tarn_tool_log"};
    const std::string chapters = quoted(app() + "/data/level/chapters.bin");
    const std::string movie = quoted(app() + "/data/swf/frontend960_hd.swf");
    const struct
    {
        const char* name;
        const char* tool;
        std::string arguments;
    } tools[] = {
        {"mkapp", TARN_MKAPP, quoted(folder / "sample")},
        {"bdae", TARN_BDAE, "dump " + quoted(app() + "/data/3d/sample.bdae")},
        {"swf", TARN_SWF, "dump " + movie},
        {"level", TARN_LEVEL, "dump chapters " + chapters},
        {"scene", TARN_SCENE, "render " + quoted(app() + "/Terrain.scene") + " " + quoted(folder / "out.png") + " 8 8"},
    };
    for (const auto& t : tools)
    {
        SCOPED_TRACE(t.name);
        const ToolRun bogus =
            runTool("/bin/sh", "-c \"TARN_LOG=bogus " + quoted(t.tool) + " " + t.arguments + " 2>&1 >/dev/null\"");
        EXPECT_EQ(bogus.status, 2) << bogus.out;
        EXPECT_EQ(bogus.out, std::string(t.name) + ": TARN_LOG=\"bogus\" is not a log level (debug or warning)\n");
        EXPECT_FALSE(fs::exists(folder / "sample")) << "nothing is done after the refusal";
        const ToolRun known =
            runTool("/bin/sh", "-c \"TARN_LOG=warning " + quoted(t.tool) + " " + t.arguments + " >/dev/null 2>&1\"");
        EXPECT_EQ(known.status, 0) << known.out;
        fs::remove_all(folder / "sample");
    }
}

// The sample's front end holds textures: a device dropped while its file cache still holds the
// file gives them back to a whole driver (a tool drops its device so, with the file loaded).
TEST(SampleToolsTest, ADeviceGoesWhileItsCacheHoldsTexturedFiles)
{
    struct Quiet : korin::IEventReceiver
    {
        bool onEvent(const korin::SEvent& event) override { return event.EventType == korin::EET_LOG_TEXT_EVENT; }
    } quiet;
    struct NullDevice : HeadlessDevice
    {
        explicit NullDevice(const korin::SCreationParameters& parameters) : HeadlessDevice(parameters)
        {
            VideoDriver = new korin::video::CNullDriver(this);
        }
    };
    std::string root = app();
    char* saved = m_gAppPath;
    m_gAppPath = root.data();
    korin::SCreationParameters parameters;
    parameters.EventReceiver = &quiet;
    NullDevice* device = new NullDevice(parameters);
    int textures = 0;
    if (korin::collada::CResFile* file = device->getResFileManager()->load((root + "/FrontEnd3D.bdae").c_str()))
        for (const korin::collada::SImage& image : file->getRoot()->Images)
            textures += image.Texture.get() ? 1 : 0;
    device->drop();
    m_gAppPath = saved;
    EXPECT_GT(textures, 0);
}

} // namespace
} // namespace test
} // namespace tarn

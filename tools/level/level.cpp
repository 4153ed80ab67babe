// level: makes and prints a level's room files.
//   level rooms MAIN.bdae OUT.room [--tile N]   the room file of a level's main 3D object: the
//     room map computed from the rooms' collision and the portal visibility masks
//   level dump room FILE    prints a room file: the room lists, the map header, the tiles and
//     the masks that follow
//   level dump wmap FILE    prints a room descriptor file
//   level dump chapters FILE    prints a chapter table
//   level dump descriptor FILE  prints every field of a world descriptor
//   level dump checkpoint FILE [--constants Constants.bin]   prints a checkpoint file field by
//     field as the game reads it (as many ammunition types as constant 1/1 of the table given,
//     else of the table beside the file or in ../app/native/data/; refused without one)
//   level check FOLDER WORLD_ID   loads a world of an application folder in the gameplay
//     state's eighteen load steps on the null driver and prints what each step built, then
//     names every file of the level the load left out, refused or cut
//   level dump objectives FILE [--constants Constants.bin]   prints an objectives resource's
//     tree (record types 0 plain and 1 list, as in the sample folder, unless a constants table
//     gives them)
//   level dump dope FILE [--constants Constants.bin]   prints a dope resource's sheets and their
//     events as the game reads them (event kinds n = n, as in the sample folder, unless a
//     constants table gives them)
//   level dump grid FILE [--heights]   prints a "_pf" file's grids: each header and a map of its
//     tiles ('.' walkable, '#' blocked, 'j' jumpable, a hex digit for a connection), and the
//     tiles' heights when asked
//   level dump objects FILE [--metatypes FILE] [--constants Constants.bin]   prints every entry
//     of a level object file (or of the metatype file): its class, name, position and every
//     field of its record; the metatype file given names the metatypes the records refer to

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "base/ConsoleLog.h"
#include "base/ReplaceFile.h"
#include "engine/CKorinFactory.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CMaterialRendererManager.h"
#include "game/app/Application.h"
#include "game/app/CustomKorinFactory.h"
#include "game/world/AnimScript.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/app/FileManager.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/characters/PhysicalMap.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Structs.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/RoomDescriptor.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/SceneRoomMap.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "game/world/WorldDescriptor.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/ReadWhole.h"

namespace {

const char* const Usage = "usage: level rooms MAIN.bdae OUT.room [--tile N] | level dump room|wmap|chapters|descriptor FILE |\n"
                          "       level dump objectives|checkpoint|dope FILE [--constants Constants.bin] |\n"
                          "       level dump grid FILE [--heights] | level check FOLDER WORLD_ID |\n"
                          "       level dump objects FILE [--metatypes FILE] [--constants Constants.bin]\n"
                          "  rooms  compute the room file of a level's main 3D object: the room map from the rooms'\n"
                          "         collision (tiles N units wide, 200 unless given) and the portal masks\n"
                          "  dump   print a room file (room) or a room descriptor file (wmap) as text\n"
                          "         dump chapters: a chapter table; dump descriptor: every field of a world descriptor\n"
                          "         or an objectives resource's tree (objectives; record types 0 and 1, or those\n"
                          "         of the constants table given), or a checkpoint file (checkpoint; the\n"
                          "         ammunition types of the constants table given, else of the table beside the\n"
                          "         file or in ../app/native/data/, as the sample's game saves it)\n"
                          "         dump dope: a dope resource's sheets and events (event kinds of the constants\n"
                          "         table given, kind n = n without one); dump grid: a \"_pf\" file's grids and\n"
                          "         tile maps, with each tile's height when --heights is given\n"
                          "  check  load world WORLD_ID of the application folder FOLDER in the game's eighteen load\n"
                          "         steps on the null driver and print what each step built (the load's saves go\n"
                          "         to a temporary folder); status 1 naming every file of the level the load left\n"
                          "         out, refused or cut\n"
                          "  -h, --help  this text\n";

// Rooms get their collision from their own meshes only without drawing.
class ToolApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

using tarn::tools::readWhole;

// The engine's error lines while the level's own 3D files are built, each with the part being
// built: the engine leaves out of a scene what it cannot build (a node whose records lie outside
// its file) and the load goes on with the rest, loaded but cut, which no later look at the world
// shows. And the textures the load could not find, at any step. Every event goes on to the
// receiver this one stands in front of.
class BuildErrors : public korin::IEventReceiver
{
public:
    explicit BuildErrors(korin::IDevice* device) : Device(device), Next(device ? device->getEventReceiver() : nullptr)
    {
        if (Device)
            Device->setEventReceiver(this);
    }
    ~BuildErrors() override
    {
        if (Device && Device->getEventReceiver() == this)
            Device->setEventReceiver(Next);
    }
    BuildErrors(const BuildErrors&) = delete;
    BuildErrors& operator=(const BuildErrors&) = delete;

    bool onEvent(const korin::SEvent& event) override
    {
        if (event.EventType == korin::EET_LOG_TEXT_EVENT && event.LogEvent.Level == korin::ELL_ERROR &&
            event.LogEvent.Text)
        {
            // The files are opened through the game's file system, which finds a texture by its
            // simple name wherever the level's data holds it: a texture missing here is missing
            // in the game too, whichever step (a model of an object, the HUD) asked for it.
            if (std::strncmp(event.LogEvent.Text, "Could not find texture file", 27) == 0)
                add(std::string("a texture the game cannot find either: ") + event.LogEvent.Text);
            else if (Part)
                add(std::string("its ") + Part + ": " + event.LogEvent.Text);
        }
        return Next ? Next->onEvent(event) : false;
    }

    // The part of the level being built, or null while nothing of the level's own 3D files is.
    const char* Part = nullptr;
    std::vector<std::string> Lines;

private:
    void add(const std::string& line)
    {
        if (std::find(Lines.begin(), Lines.end(), line) == Lines.end())
            Lines.push_back(line);
    }

    korin::IDevice* Device;
    korin::IEventReceiver* Next;
};

// The level's own 3D files by the world step that builds them (1 to 9), null for none.
const char* builtPart(int worldStep)
{
    static const char* const parts[] = {
        "main 3D object", "rooms",        "light object", "LOD object", "dynamic rooms object or weather box",
        nullptr,          "shared pools", nullptr,        "floors"};
    return worldStep >= 1 && worldStep <= static_cast<int>(std::size(parts)) ? parts[worldStep - 1] : nullptr;
}

// A size or count as the file stores it, an unsigned 32-bit number: a negative int read from a
// file is a huge size there, not a negative one.
std::string stored(int value) { return std::to_string(static_cast<std::uint32_t>(value)); }

int refuse(const std::string& file, const std::string& reason)
{
    std::fprintf(stderr, "level: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

// Where the game's reader stopped in a file it refused, and why, for the dump's verdict.
std::string stoppedAt(int at, std::size_t size, const std::string& cause)
{
    return " (the reading stopped at byte " + std::to_string(at) + " of " + std::to_string(size) +
           (cause.empty() ? "" : ": " + cause) + ")";
}

// The load saves the settings and the checkpoint into "data" under the working folder, as the
// game does in its own. A check must leave the user's saves alone: the load runs in a fresh
// temporary folder, removed with everything in it afterwards.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        std::string pattern = (error ? std::filesystem::path("/tmp") : temp).string() + "/level-check-XXXXXX";
        const std::filesystem::path previous = std::filesystem::current_path(error);
        if (error || !::mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        m_previous = previous;
        std::filesystem::create_directory(m_path / "data", error);
        if (!error)
            std::filesystem::current_path(m_path, error);
        m_ready = !error;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        if (!m_previous.empty())
            std::filesystem::current_path(m_previous, error);
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool IsReady() const { return m_ready; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
    bool m_ready = false;
};

// Loads the constants table of the file given, or `defaults` (the sample folder's values)
// without one; false when the file cannot be read.
bool loadConstantsTable(const std::string& constantsFile, const tarn::test::ConstantsWriter& defaults,
                        std::string& error)
{
    std::string constants;
    if (constantsFile.empty())
        constants = defaults.finish();
    else if (!readWhole(constantsFile, constants, error))
        return false;
    LoadConstants(constants.data(), static_cast<int>(constants.size()));
    return true;
}

int makeRooms(const std::string& input, const std::string& output, int tile)
{
    // A file that cannot be read is named with the system's reason, not as one the engine refuses.
    {
        std::string bytes, error;
        if (!readWhole(input, bytes, error))
            return refuse(input, error);
    }
    // The engine opens files under the application folder: the input's own folder, where its
    // shaders lie too.
    const std::filesystem::path absolute = std::filesystem::absolute(input);
    std::string folder = absolute.parent_path().string();
    const std::string absoluteInput = absolute.string();
    char* savedRoot = m_gAppPath;
    m_gAppPath = folder.data();
    ToolApplication app;
    korin::IDevice* device = LevelLoadHarness::CreateNullDevice();
    auto* scene = static_cast<CustomSceneManager*>(device->getSceneManager());
    int status = 0;
    {
        korin::collada::CRootSceneNode* root = nullptr;
        std::vector<std::string> reasons;
        {
            BuildErrors errors(device);
            errors.Part = "main 3D object";
            const korin::collada::CColladaDatabase database(absoluteInput.c_str(), &CustomColladaFactory::factory);
            if (database.isValid())
                root = database.constructScene(scene->getVideoDriver());
            reasons = errors.Lines;
        }
        if (!root)
        {
            std::string why;
            for (const std::string& line : reasons)
                why += (why.empty() ? ": " : "; ") + line.substr(line.find(": ") + 2);
            status = refuse(input, "not a 3D object the engine loads" + why);
        }
        else
        {
            scene->getRootSceneNode()->addChild(root);
            root->drop();
            root->onAnimate(0);
            // The rooms' boxes are their meshes' boxes, as when the level object loads.
            for (const korin::scene::ISceneNode& child : root->getChildren())
            {
                auto* group = dynamic_cast<korin::collada::CSceneNode*>(const_cast<korin::scene::ISceneNode*>(&child));
                korin::core::aabbox3d<float> world;
                if (!group || !group->computeBoundingBox(world))
                    continue;
                const korin::core::vector3d<float> at = group->getAbsolutePosition();
                const_cast<korin::core::aabbox3d<float>&>(group->getBoundingBox()) =
                    korin::core::aabbox3d<float>(world.MinEdge - at, world.MaxEdge - at);
            }
            if (!scene->CreateRoomsAndPortalsToExport(root, tile) || !scene->GetRoomMap())
                status = refuse(input, "no room map could be computed from its rooms");
            else
            {
                BufferStream buffer(0, 0, nullptr);
                DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
                scene->GetRoomMap()->Export(stream);
                for (int i = 0; i < scene->GetNumRooms(); ++i)
                    scene->GetRooms()[i]->SavePortalToPortalMask(stream);
                // Replaced only once written whole: a full disk leaves no cut room file behind.
                char why[512] = {};
                if (!ReplaceFileWhole(output.c_str(), buffer.GetPtr() - buffer.Tell(),
                                      static_cast<std::size_t>(buffer.Size()), why, sizeof why))
                {
                    // The line names the step and the temporary file; the cause is what follows
                    // its last ": ".
                    const std::string line = why;
                    const std::size_t colon = line.rfind(": ");
                    status = refuse(output, "cannot be written (" +
                                                (colon == std::string::npos ? line : line.substr(colon + 2)) + ")");
                }
                else
                    std::printf("%d rooms, %d x %d tiles of %d, %d lists\n", scene->GetNumRooms(),
                                scene->GetRoomMap()->GetTilesX(), scene->GetRoomMap()->GetTilesZ(), tile,
                                scene->GetRoomMap()->GetRoomIndex()->GetNumLists());
            }
        }
        scene->clear();
    }
    device->drop();
    m_gAppPath = savedRoot;
    return status;
}

int dumpRoom(const std::string& file, std::string& bytes)
{
    if (bytes.empty())
        return refuse(file, "an empty file: no room map");
    ToolApplication app;
    korin::IDevice* device = LevelLoadHarness::CreateNullDevice();
    auto* scene = static_cast<CustomSceneManager*>(device->getSceneManager());
    int status = 0;
    {
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        SceneRoomMap map(*scene);
        BuildErrors errors(device);
        errors.Part = "room map";
        if (!map.LoadFromFile(stream))
        {
            // The map says why in its log line: "SceneRoomMap: room map refused: <cause>".
            const std::string line = errors.Lines.empty() ? "" : errors.Lines.back();
            const std::size_t cause = line.rfind("refused: ");
            status = refuse(file, "the room map is refused" +
                                      stoppedAt(stream.Tell(), bytes.size(),
                                                cause == std::string::npos ? "" : line.substr(cause + 9)));
        }
        else
        {
            const SceneRoomMap::RoomIndex* index = map.GetRoomIndex();
            std::printf("lists %d\n", index->GetNumLists());
            for (int i = 0; i < index->GetNumLists(); ++i)
            {
                std::printf("  list %d:", i);
                for (const auto& id : *index->GetIdList(i))
                    std::printf(" (room %d, floor %d)", id.room, id.floor);
                std::printf("\n");
            }
            const auto& o = map.GetOrigin();
            std::printf("tiles %d x %d, tile size %d, origin %g %g %g\n", map.GetTilesX(), map.GetTilesZ(),
                        map.GetTileSize(), o.X, o.Y, o.Z);
            for (int z = 0; z < map.GetTilesZ(); ++z)
            {
                std::printf("  z %4d:", z);
                for (int x = 0; x < map.GetTilesX(); ++x)
                {
                    const int n = map.GetTile(x, z);
                    if (n == SceneRoomMap::k_noList)
                        std::printf("   .");
                    else
                        std::printf(" %3d", n);
                }
                std::printf("\n");
            }
            std::printf("masks");
            int count = 0;
            while (stream.Size() - stream.Tell() >= 4)
            {
                std::printf(" %08x", static_cast<unsigned>(stream.ReadInt()));
                ++count;
            }
            std::printf("\n%d masks", count);
            if (stream.Size() != stream.Tell())
                std::printf(", %d trailing bytes", stream.Size() - stream.Tell());
            std::printf("\n");
        }
    }
    device->drop();
    return status;
}

// Reads a room descriptor file record by record as the game does; empty when the whole file
// reads, else why not. Prints the records when asked. With the level's rooms, a record that
// names none of them is a problem too: the game logs it and leaves the record out.
std::string readWmap(std::string& bytes, bool print, const CustomSceneManager* rooms = nullptr)
{
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    if (bytes.size() < 4)
        return "too short for a record count";
    const int count = stream.ReadInt();
    if (count < 0 || count > (stream.Size() - stream.Tell()) / 52)
        return "record count " + stored(count) + " passes the file";
    if (print)
        std::printf("records %d\n", count);
    std::string roomless;
    for (int i = 0; i < count; ++i)
    {
        Structs::RoomDescriptor record;
        if (!record.Read(stream))
            return "record " + std::to_string(i) + " is cut short";
        if (rooms && !(record.name && rooms->PickRoomByName(record.name)))
            roomless += (roomless.empty() ? "" : ", ") + std::to_string(i) + " (" +
                        (record.name ? "\"" + std::string(record.name) + "\"" : std::string("unnamed")) + ")";
        if (!print)
            continue;
        std::printf("  %s:", record.name ? record.name : "(unnamed)");
        for (std::int32_t field : record.fields)
            std::printf(" %d", field);
        std::printf("\n");
    }
    return roomless.empty() ? "" : "no room for the record " + roomless + "; the game leaves it out";
}

int dumpWmap(const std::string& file, std::string& bytes)
{
    const std::string problem = readWmap(bytes, true);
    return problem.empty() ? 0 : refuse(file, problem);
}

int dumpChapters(const std::string& file, std::string& bytes)
{
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    if (bytes.empty())
        return refuse(file, "an empty file: no chapter table");
    ChapterTable table;
    std::string why;
    const bool whole = table.Read(stream, &why);
    std::printf("chapters %d\n", table.GetChapterCount());
    for (int c = 0; c < table.GetChapterCount(); ++c)
    {
        const Structs::Chapter* chapter = table.GetChapter(c);
        std::printf("  chapter %d (%d worlds):", c, chapter->worldCount);
        for (int p = 0; p < chapter->worldCount; ++p)
            std::printf(" %d", chapter->worldIds[p]);
        std::printf("\n");
    }
    if (!whole)
        return refuse(file, "the table is damaged" + stoppedAt(stream.Tell(), bytes.size(), why));
    if (stream.Size() != stream.Tell())
        std::printf("%d trailing bytes\n", stream.Size() - stream.Tell());
    return 0;
}

void printList(const char* name, const std::int32_t* items, int count)
{
    std::printf("%s (%d):", name, count);
    for (int i = 0; i < count; ++i)
        std::printf(" %d", items[i]);
    std::printf("\n");
}

int dumpDescriptor(const std::string& file, std::string& bytes)
{
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    if (bytes.empty())
        return refuse(file, "an empty file: no world descriptor");
    Structs::WorldDescriptor d;
    std::string why;
    if (!d.Read(stream, &why))
        return refuse(file, "the world descriptor is refused" + stoppedAt(stream.Tell(), bytes.size(), why));
    const auto value = [](const char* name, std::int32_t v) { std::printf("%s: %d\n", name, v); };
    const char* lightNames[4] = {"default light alpha", "default light blue", "default light green",
                                 "default light red"};
    for (int i = 0; i < 4; ++i)
        value(lightNames[i], d.defaultLight[i]);
    value("briefing background", d.briefingBackground);
    printList("fail reasons", d.failReasons.items, d.failReasons.count);
    const char* fogNames[7] = {"default fog alpha", "default fog red",  "default fog factor",
                               "default fog distance 2", "default fog green", "default fog blue",
                               "default fog distance 1"};
    for (int i = 0; i < 7; ++i)
        value(fogNames[i], d.defaultFog[i]);
    value("jump-down limit", d.jumpDownLimit);
    value("briefing sound", d.briefingSound);
    value("engagement text", d.engagementText);
    value("title text", d.titleText);
    value("objectives text", d.objectivesText);
    value("situation text", d.situationText);
    value("intro character text", d.introCharacterText);
    value("intro time text", d.introTimeText);
    value("intro duration", d.introDuration);
    value("intro position text", d.introPositionText);
    value("intro title text", d.introTitleText);
    value("fall limit 1", d.fallLimit1);
    value("fall limit 2", d.fallLimit2);
    value("combat music", d.combatMusic);
    value("alert music", d.alertMusic);
    value("scripted music", d.scriptedMusic);
    value("calm music", d.calmMusic);
    printList("mission objectives", d.missionObjectives.items, d.missionObjectives.count);
    value("reserved 1", d.reserved[0]);
    value("reserved 2", d.reserved[1]);
    value("sky box", d.skyBox);
    value("sky box rotation", d.skyBoxRotation);
    value("sun glow", d.sunGlow);
    value("sun glow rotation", d.sunGlowRotation);
    value("weather box", d.weatherBox);
    value("weather box rotation", d.weatherBoxRotation);
    value("world flags", d.worldFlags);
    printList("object sets", d.objectSets.items, d.objectSets.count);
    std::printf("pool requirements (%d):", d.poolRequirementCount);
    for (int i = 0; i < d.poolRequirementCount; ++i)
        std::printf(" %d x metatype %d", d.poolRequirements[2 * i], d.poolRequirements[2 * i + 1]);
    std::printf("\n");
    printList("checkpoint sets", d.checkpointSets.items, d.checkpointSets.count);
    printList("3D objects", d.objects3D.items, d.objects3D.count);
    value("LOD object", d.lodObject);
    value("LOD distance", d.lodDistance);
    std::printf("shared pools (%d):", d.sharedPoolCount);
    for (int i = 0; i < d.sharedPoolCount; ++i)
        std::printf(" %d x resource %d flags 0x%x", d.sharedPools[i].count, d.sharedPools[i].resourceId,
                    static_cast<unsigned>(d.sharedPools[i].flags));
    std::printf("\n");
    value("multiplayer", d.multiplayer);
    value("objectives resource", d.objectivesResource);
    printList("floors", d.floors.items, d.floors.count);
    std::printf("extra strings (%d):", d.extraStringCount);
    for (int i = 0; i < d.extraStringCount; ++i)
        std::printf(" \"%s\"", d.extraStrings[i] ? d.extraStrings[i] : "");
    std::printf("\n");
    if (stream.Size() != stream.Tell())
        std::printf("%d trailing bytes\n", stream.Size() - stream.Tell());
    return 0;
}

std::string resourceName(int id)
{
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(id) : nullptr;
    return name ? name : "resource " + std::to_string(id);
}

void printObjective(const Objective& o, int depth, const char* role)
{
    std::printf("%*s%s %s: kind %d, text %d, title %d, completed %d, icon %d, icon frame %d, flag %d, sound %d",
                depth * 2, "", role, o.IsList() ? "list" : "objective", o.GetKind(), o.m_textId, o.m_titleId,
                o.m_completedId, o.m_iconSprite, o.m_iconAnim, o.m_hasProgressBar ? 1 : 0, o.m_soundId);
    std::printf(", target \"%s\", protected \"%s\", markers", o.GetTargetName().c_str(),
                o.GetProtectedName().c_str());
    for (int i = 0; i < o.GetMarkerCount(); ++i)
        std::printf(" \"%s\"", o.GetMarkerName(i).c_str());
    std::printf("\n");
    if (!o.IsList())
        return;
    const auto& list = static_cast<const ObjectiveList&>(o);
    for (int i = 0; i < list.GetChildCount(); ++i)
        printObjective(*list.GetChild(i), depth + 1, ("child " + std::to_string(i)).c_str());
    for (int i = 0; i < list.GetRestrictionCount(); ++i)
        printObjective(*list.GetRestriction(i), depth + 1, ("restriction " + std::to_string(i)).c_str());
}

int dumpObjectives(const std::string& file, std::string& bytes, const std::string& constantsFile)
{
    if (bytes.empty())
        return refuse(file, "an empty file: no objectives");
    // The sample folder's values: every constant of the kind and type groups is its index.
    tarn::test::ConstantsWriter defaults;
    for (int n = 0; n <= 1; ++n)
    {
        defaults.set(46, n, n);
        defaults.set(47, n, n);
    }
    std::string error;
    if (!loadConstantsTable(constantsFile, defaults, error))
        return refuse(constantsFile, error);
    if (!g_constants || g_constants->size() <= 47 || (*g_constants)[46].size() < 2 || (*g_constants)[47].size() < 2)
    {
        FreeConstants();
        return refuse(constantsFile, "the constants table lacks the objective kinds and types");
    }
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    int status = 0;
    {
        ObjectiveEngine engine;
        std::string why;
        if (!engine.LoadObjectives(stream, -1, &why))
            status =
                refuse(file, "not an objectives resource the game reads" + stoppedAt(stream.Tell(), bytes.size(), why));
        else
        {
            printObjective(*engine.GetRoot(), 0, "root");
            if (stream.Size() != stream.Tell())
                std::printf("%d trailing bytes\n", stream.Size() - stream.Tell());
        }
    }
    FreeConstants();
    return status;
}

// The constants table of the game that saved a checkpoint: the game saves "data/CheckPoint.bin"
// under its working folder, whose application folder is "app/native"; a table beside the file
// is taken first. Empty when there is none.
std::string constantsBesideCheckPoint(const std::string& file, std::string& lookedAt)
{
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    for (const std::filesystem::path& candidate :
         {folder / "Constants.bin", (folder.parent_path() / "app/native/data/Constants.bin").lexically_normal()})
    {
        lookedAt += (lookedAt.empty() ? "" : ", ") + candidate.string();
        std::error_code failed;
        if (std::filesystem::is_regular_file(candidate, failed))
            return candidate.string();
    }
    return {};
}

int dumpCheckPoint(const std::string& file, std::string& bytes, const std::string& givenConstants)
{
    if (bytes.empty())
        return refuse(file, "an empty file: no checkpoint");
    // How many ammunition counts the file holds is the table's (1/1): without the game's own
    // table every field after them would be read from the wrong place.
    std::string constantsFile = givenConstants;
    if (constantsFile.empty())
    {
        std::string lookedAt;
        constantsFile = constantsBesideCheckPoint(file, lookedAt);
        if (constantsFile.empty())
            return refuse(file, "no constants table found (looked at " + lookedAt +
                                    "): give the game's with --constants APP/data/Constants.bin");
        std::printf("constants %s\n", constantsFile.c_str());
    }
    tarn::test::ConstantsWriter defaults;
    std::string error;
    if (!loadConstantsTable(constantsFile, defaults, error))
        return refuse(constantsFile, error);
    if (!g_constants || g_constants->size() <= 1 || (*g_constants)[1].size() < 2)
    {
        FreeConstants();
        return refuse(constantsFile, "the constants table lacks the ammunition type count (1/1)");
    }
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    World::CheckPointData data;
    std::string why;
    const bool read = World::ReadCheckPointData(buffer, data, &why);
    FreeConstants();
    if (!read)
        return refuse(file, "not a checkpoint file the game reads" + stoppedAt(buffer.Tell(), bytes.size(), why));
    std::printf("version %d\n", data.version);
    std::printf("%s\n", data.IsSectionStart() ? "section start" : "checkpoint");
    if (!data.IsSectionStart())
        std::printf("counter %d\n", data.counter);
    std::printf("weapons available %d, current slot %d\n", data.availableWeapons, data.currentSlot);
    std::printf("grenades %d (25/2) %d (25/1)\n", data.grenades2, data.grenades1);
    std::printf("slots %zu\n", data.slotRounds.size());
    for (std::size_t i = 0; i < data.slotRounds.size(); ++i)
        std::printf("  slot %zu: rounds %d, available %d\n", i, data.slotRounds[i], data.slotAvailable[i]);
    std::printf("ammunition");
    for (std::int32_t ammo : data.ammo)
        std::printf(" %d", ammo);
    std::printf("\nmelee %s\n", data.melee ? "on" : "off");
    static const char* const names[] = {"kills",  "flash kills", "head shots",  "shots fired",           "hits",
                                        "melee kills", "air strikes", "weapon types", "kills with one magazine",
                                        "kill cams"};
    for (int i = 0; i < 10; ++i)
        std::printf("%s %d\n", names[i], data.stats[i]);
    std::printf("elapsed %.3f s\ntrophy flags", static_cast<double>(data.elapsedTime));
    for (bool flag : data.trophyFlags)
        std::printf(" %d", flag ? 1 : 0);
    std::printf("\n");
    if (!data.IsSectionStart())
    {
        std::printf("position %d %d %d\n", data.position[0], data.position[1], data.position[2]);
        std::printf("rotation %d %d %d (radians x 100)\n", data.rotation[0], data.rotation[1], data.rotation[2]);
        std::printf("objective %d\nally %d of %d\nhud", data.objective, data.allyHealth, data.allyMaxHealth);
        for (int state : data.hudStates)
            std::printf(" %d", state);
        std::printf("\n");
    }
    if (buffer.Size() != buffer.Tell())
        return refuse(file, std::to_string(buffer.Size() - buffer.Tell()) +
                                " bytes after the last field: the file does not match the constants table " +
                                constantsFile);
    return 0;
}

// ---- dope resources

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string describeEvent(const Structs::AnimDope& event)
{
    const auto is = [&](int n) { return event.kind == GetConstant(2, n); };
    if (const auto* sfx = dynamic_cast<const Structs::AnimDopeSfx*>(&event))
        return "sound " + inQuotes(sfx->name) + ", loop " + std::to_string(sfx->loop) + ", play " +
               std::to_string(sfx->play) + ", follow speed " + std::to_string(sfx->followSpeed);
    if (const auto* particles = dynamic_cast<const Structs::AnimDopeParticles*>(&event))
        return "particles " + inQuotes(particles->name1) + " " + inQuotes(particles->name2);
    if (const auto* fire = dynamic_cast<const Structs::AnimDopeFire*>(&event))
        return "fire, shot sound " + inQuotes(fire->sound) + ", second " + inQuotes(fire->sound2);
    if (const auto* call = dynamic_cast<const Structs::AnimDopeCallScript*>(&event))
        return "call script, target " + inQuotes(call->target) + ", instruction " + std::to_string(call->instruction) +
               ", parameter " + std::to_string(call->parameter);
    if (const auto* qte = dynamic_cast<const Structs::AnimDopeQTE*>(&event))
        return "quick-time event, dummy " + inQuotes(qte->dummy) + ", at " + std::to_string(qte->x) + " " +
               std::to_string(qte->y) + ", parameter " + std::to_string(qte->parameter) + ", active " +
               std::to_string(qte->active);
    if (is(10))
        return "step sound";
    if (is(5))
        return "melee";
    if (is(3))
        return "throw grenade";
    if (is(2))
        return "grab grenade";
    if (is(8))
        return "rocket";
    if (is(4))
        return "kick";
    return "kind " + std::to_string(event.kind);
}

// Reads the sheets as the game does (a sheet's header, then each event through the game's own
// record reader), printing them when asked; empty when every sheet reads, else why the game
// stops (it keeps the sheets before). A file without a sheet gives an object no events at all:
// it is refused like any other empty level file.
std::string readDopeSheets(DataStream& stream, bool print)
{
    if (stream.Size() == 0)
        return "an empty file: no dope sheet";
    const auto left = [&] { return stream.Size() - stream.Tell(); };
    int sheets = 0;
    while (stream.Tell() < stream.Size())
    {
        const std::string where = "sheet " + std::to_string(sheets);
        if (left() < 8)
            return where + " is cut short in its header";
        const int unused = stream.ReadInt();
        const int length = stream.ReadInt();
        if (length < 0 || length > left() - 4)
            return where + " has a name of " + stored(length) + " bytes, past the file";
        std::string name(static_cast<std::size_t>(length), '\0');
        if (length > 0)
            stream.Read(name.data(), length);
        const int count = stream.ReadInt();
        if (count < 0 || count > left() / 8)
            return where + " claims " + stored(count) + " events, which the file cannot hold";
        std::string key;
        if (length <= AnimScript::k_maxAnimationName)
        {
            for (char c : name)
                key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            key = inQuotes(key + "_bdae");
        }
        else
            key = "nothing (longer than " + std::to_string(AnimScript::k_maxAnimationName) + " bytes; the sheet is skipped)";
        if (print)
            std::printf("sheet %d: animation %s, looked up as %s, unused %d, %d event%s\n", sheets,
                        inQuotes(name).c_str(), key.c_str(), unused, count, count == 1 ? "" : "s");
        for (int e = 0; e < count; ++e)
        {
            const std::string event = where + ", event " + std::to_string(e);
            if (left() < 8)
                return event + " is cut short";
            const int frame = stream.ReadInt();
            const int kind = stream.Peek4();
            std::unique_ptr<Structs::AnimDope> record(AnimScript::ReadAnimDope(stream));
            if (!record)
            {
                bool known = false;
                for (int n = 0; n <= 10; ++n)
                    known = known || kind == GetConstant(2, n);
                return event + (known ? " (kind " + std::to_string(kind) + ") is cut short"
                                      : " has the unknown kind " + std::to_string(kind));
            }
            if (print)
                std::printf("  frame %d: %s\n", frame, describeEvent(*record).c_str());
        }
        ++sheets;
    }
    if (print)
        std::printf("%d sheet%s\n", sheets, sheets == 1 ? "" : "s");
    return "";
}

int dumpDope(const std::string& file, std::string& bytes, const std::string& constantsFile)
{
    // The sample folder's values: event kind n is constant 2/n = n.
    tarn::test::ConstantsWriter defaults;
    for (int n = 0; n <= 10; ++n)
        defaults.set(2, n, n);
    std::string error;
    if (!loadConstantsTable(constantsFile, defaults, error))
        return refuse(constantsFile, error);
    if (!g_constants || g_constants->size() <= 2 || (*g_constants)[2].size() < 11)
    {
        FreeConstants();
        return refuse(constantsFile, "the constants table lacks the event kinds (2/0 to 2/10)");
    }
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    const std::string problem = readDopeSheets(stream, true);
    FreeConstants();
    return problem.empty() ? 0 : refuse(file, problem);
}

// ---- path-finding grids

// Why the game refuses a "_pf" file it did not read: the same checks, in the reader's order.
std::string gridRefusal(std::string& bytes)
{
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    if (stream.Size() < 4)
        return "it holds no grid count";
    const int count = stream.ReadInt();
    if (count < 0)
        return "it gives " + stored(count) + " grids";
    for (int i = 0; i < count; ++i)
    {
        const char* error = nullptr;
        PathFindingGrid grid(stream, nullptr, &error);
        if (!grid.IsValid())
            return "grid " + std::to_string(i) + " is refused (" + (error ? error : "damaged") + ")";
    }
    return "it is refused";
}

char tileMark(PathFindingGrid::Tile tile)
{
    const int connection = PathFindingGrid::Connection(tile);
    if (connection != 0)
        return "0123456789abcdef"[connection];
    if (!PathFindingGrid::Walkable(tile))
        return '#';
    return PathFindingGrid::IsJumpable(tile) ? 'j' : '.';
}

int dumpGrid(const std::string& file, std::string& bytes, bool heights)
{
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    // The grids before a damaged one are printed, as the game keeps them; the damage follows.
    std::vector<std::unique_ptr<PathFindingGrid>> grids;
    const bool whole = PathFindingGrid::ReadFile(stream, nullptr, file.c_str(), grids);
    std::printf("grids %zu\n", grids.size());
    for (std::size_t g = 0; g < grids.size(); ++g)
    {
        PathFindingGrid& grid = *grids[g];
        std::printf("grid %zu: %d x %d tiles of %d, origin x %g, origin z %g, base height %g\n", g, grid.GetWidth(),
                    grid.GetHeight(), grid.GetTileSize(), static_cast<double>(grid.GetOriginX()),
                    static_cast<double>(grid.GetOriginZ()), static_cast<double>(grid.GetBaseHeight()));
        for (int r = 0; r < grid.GetHeight(); ++r)
        {
            std::string row;
            for (int c = 0; c < grid.GetWidth(); ++c)
                row += tileMark(*grid.GetRealTile(c, r));
            std::printf("  row %4d: %s\n", r, row.c_str());
        }
        if (!heights)
            continue;
        for (int r = 0; r < grid.GetHeight(); ++r)
        {
            std::printf("  heights %4d:", r);
            for (int c = 0; c < grid.GetWidth(); ++c)
                std::printf(" %d", PathFindingGrid::Height(*grid.GetRealTile(c, r)));
            std::printf("\n");
        }
    }
    if (!whole)
        return refuse(file, gridRefusal(bytes));
    if (stream.Size() != stream.Tell())
        std::printf("%d trailing bytes\n", stream.Size() - stream.Tell());
    return 0;
}


// ---- level object files ----------------------------------------------------------------------

// The sample folder's class identifiers and the other constants the objects agree on.
tarn::test::ConstantsWriter objectConstants()
{
    tarn::test::ConstantsWriter constants;
    tarn::test::game::gameConstants([&constants](int group, int index, std::int32_t value) {
        constants.set(group, index, value);
    });
    return constants;
}

// The names of a metatype file's records by index; false, with the reason, for a file whose
// index the game refuses (a missing or negative count, an entry size past the file).
bool metatypeNames(std::string& bytes, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    const int count = stream.Size() >= 4 ? stream.ReadInt() : -1;
    if (count < 0)
    {
        error = "no metatype count, or a negative one";
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t left = static_cast<std::int64_t>(stream.Size()) - stream.Tell();
        const int size = left >= 4 ? stream.ReadInt() : -1;
        if (size < 0 || size > left - 4)
        {
            error = "metatype " + std::to_string(i) + " of " + std::to_string(count) + " lies outside the file";
            return false;
        }
        const int start = stream.Tell();
        BufferStream entry(0, size, bytes.data() + start);
        DataStream record(entry, DataStream::LITTLE_ENDIAN_DATA);
        Structs::GameObjectHeader header;
        names.push_back(header.Read(record) && header.name ? header.name : "");
        stream.Seek(start + size, 0);
    }
    return true;
}

bool refersToMetatypes(const std::string& field)
{
    const auto endsWith = [&field](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return field.size() >= n && field.compare(field.size() - n, n, tail) == 0;
    };
    return endsWith("etatype") || endsWith("etatypes") || field == "weapons";
}

void printField(const Structs::FieldRef& field, const std::vector<std::string>& metatypes)
{
    const bool named = !metatypes.empty() && refersToMetatypes(field.name);
    const auto metatypeName = [&metatypes, named](std::int32_t index) {
        if (named && index >= 0 && index < static_cast<std::int32_t>(metatypes.size()))
            std::printf(" (%s)", metatypes[static_cast<std::size_t>(index)].c_str());
    };
    // The scale is stored x, then z, then y.
    std::printf("  %s = ", std::strcmp(field.name, "scale") == 0 ? "scale (x, z, y)" : field.name);
    switch (field.kind)
    {
    case Structs::FieldRef::k_int:
    {
        const std::int32_t value = *static_cast<const std::int32_t*>(field.field);
        std::printf("%d", value);
        metatypeName(value);
        break;
    }
    case Structs::FieldRef::k_float:
        std::printf("%g", static_cast<double>(*static_cast<const float*>(field.field)));
        break;
    case Structs::FieldRef::k_vector:
    {
        const auto* v = static_cast<const Structs::SVector3*>(field.field);
        std::printf("(%d, %d, %d)", v->x, v->y, v->z);
        break;
    }
    case Structs::FieldRef::k_string:
    {
        const char* text = *static_cast<char* const*>(field.field);
        std::printf(text ? "\"%s\"" : "null", text);
        break;
    }
    case Structs::FieldRef::k_intList:
    {
        const auto& list = *static_cast<const std::vector<std::int32_t>*>(field.field);
        std::printf("[");
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            std::printf("%s%d", i ? ", " : "", list[i]);
            metatypeName(list[i]);
        }
        std::printf("]");
        break;
    }
    case Structs::FieldRef::k_floatList:
    {
        const auto& list = *static_cast<const std::vector<float>*>(field.field);
        std::printf("[");
        for (std::size_t i = 0; i < list.size(); ++i)
            std::printf("%s%g", i ? ", " : "", static_cast<double>(list[i]));
        std::printf("]");
        break;
    }
    case Structs::FieldRef::k_stringList:
    {
        const auto& list = *static_cast<const std::vector<char*>*>(field.field);
        std::printf("[");
        for (std::size_t i = 0; i < list.size(); ++i)
            std::printf(list[i] ? "%s\"%s\"" : "%snull", i ? ", " : "", list[i]);
        std::printf("]");
        break;
    }
    }
    std::printf("\n");
}

// An object a level object file's entry makes, as the file gives it; null `className` for an
// entry of a class that makes no object.
struct FileObject
{
    int entry = 0;
    int classId = -1;
    const char* className = nullptr;
    std::string name;
};

// Reads every entry of a level object file (or of the metatype file) through the game's record
// readers, printing each with its fields when asked; empty when every entry reads, else why the
// game stops. `objects`, when given, receives what each entry makes (the game drops an entry of a
// class that makes no object and goes on).
std::string readObjectEntries(std::string& bytes, const std::vector<std::string>& metatypes, bool print,
                              std::vector<FileObject>* objects = nullptr)
{
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    if (stream.Size() < 4)
        return "no entry count";
    const int count = stream.ReadInt();
    if (count < 0)
        return "an entry count of " + stored(count) + ", past the file";
    if (print)
        std::printf("%d entries\n", count);
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t left = static_cast<std::int64_t>(stream.Size()) - stream.Tell();
        const int size = left >= 4 ? stream.ReadInt() : -1;
        if (left < 4)
            return "entry " + std::to_string(i) + " of " + std::to_string(count) + " is missing";
        if (size < 0 || size > left - 4)
            return "entry " + std::to_string(i) + ": its size " + stored(size) + " runs past the file";
        const int start = stream.Tell();
        BufferStream entry(0, size, bytes.data() + start);
        DataStream record(entry, DataStream::LITTLE_ENDIAN_DATA);
        const int classId = size >= 4 ? record.Peek4() : -1;
        const char* className = GameObjectManager::GetClassName(classId);
        std::unique_ptr<Structs::GameObjectHeader> fields(GameObjectManager::NewRecordOfClass(classId));
        if (!fields)
        {
            if (objects)
            {
                // The name, where the entry holds one where every record does.
                Structs::GameObjectBasic basic;
                BufferStream again(0, size, bytes.data() + start);
                DataStream header(again, DataStream::LITTLE_ENDIAN_DATA);
                basic.ReadRecord(header);
                objects->push_back({i, classId, nullptr, basic.name ? basic.name : ""});
            }
            if (print)
                std::printf("entry %d: class %d makes no object, %d bytes skipped\n", i, classId, size);
            stream.Seek(start + size, 0);
            continue;
        }
        if (!fields->ReadRecord(record))
            return "entry " + std::to_string(i) + ": its " + className + " record runs past its " +
                   std::to_string(size) + " bytes";
        stream.Seek(start + size, 0);
        if (objects)
        {
            const auto* basic = static_cast<const Structs::GameObjectBasic*>(fields.get());
            objects->push_back({i, classId, className, basic->name ? basic->name : ""});
        }
        if (!print)
            continue;
        const auto* basic = static_cast<const Structs::GameObjectBasic*>(fields.get());
        std::printf("entry %d: %s \"%s\" at (%d, %d, %d), record %s, %d bytes", i, className,
                    basic->name ? basic->name : "", basic->position.x, basic->position.y, basic->position.z,
                    GameObjectManager::GetRecordTypeName(classId), size);
        if (record.Tell() != size)
            std::printf(", %d trailing", size - record.Tell());
        std::printf("\n");
        std::vector<Structs::FieldRef> list;
        fields->CollectFields(list);
        for (const Structs::FieldRef& field : list)
            printField(field, metatypes);
    }
    if (print && stream.Size() != stream.Tell())
        std::printf("%d trailing bytes\n", stream.Size() - stream.Tell());
    return "";
}


int dumpObjects(const std::string& file, std::string& bytes, const std::string& metatypesFile,
                const std::string& constantsFile)
{
    std::string error;
    if (!loadConstantsTable(constantsFile, objectConstants(), error))
        return refuse(constantsFile, error);
    std::vector<std::string> metatypes;
    if (!metatypesFile.empty())
    {
        std::string metatypeBytes;
        if (!readWhole(metatypesFile, metatypeBytes, error))
            return refuse(metatypesFile, error);
        if (!metatypeNames(metatypeBytes, metatypes, error))
            return refuse(metatypesFile, error);
    }
    const std::string problem = readObjectEntries(bytes, metatypes, true);
    return problem.empty() ? 0 : refuse(file, problem);
}

// A resource's bytes through the application's index, as the load reads them; false when the
// index lacks it or it cannot be read.
bool resourceBytes(int id, std::string& bytes)
{
    if (!FileManager::s_mgr || id < 0)
        return false;
    int size = 0;
    const void* data = FileManager::s_mgr->_Load(id, &size);
    if (data)
        bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(std::max(size, 0)));
    FileManager::s_mgr->_Unload(id);
    return data != nullptr;
}

// The objects of a level object file's entries that the loaded level lacks, each saying why: an
// entry of a class that makes no object, or an object the load dropped (a trigger zone of the
// name of one before it adds its box to that one and makes none). Named objects are looked up by
// class and name; unnamed ones are counted by class.
std::vector<std::string> droppedObjects(const std::vector<FileObject>& objects, const GameObjectManager* manager)
{
    std::vector<std::string> lost;
    const auto quoted = [](const FileObject& o) { return o.name.empty() ? std::string() : " \"" + o.name + "\""; };
    std::vector<GameObject*> loaded;
    for (GameObject* o = manager ? manager->GetFirstObject() : nullptr; o; o = o->GetNext())
        loaded.push_back(o);
    std::vector<int> unnamed;
    for (const FileObject& o : objects)
    {
        if (!o.className)
        {
            lost.push_back("entry " + std::to_string(o.entry) + quoted(o) + " is of class " +
                           std::to_string(o.classId) + ", which makes no object: the game drops it");
            continue;
        }
        const auto same = [&o](const GameObject* object) {
            return object->GetClassId() == o.classId &&
                   (o.name.empty() || (object->GetName() && o.name == object->GetName()));
        };
        if (o.name.empty())
        {
            // The n-th unnamed object of its class needs n loaded objects of the class.
            const long needed = std::count(unnamed.begin(), unnamed.end(), o.classId) + 1;
            unnamed.push_back(o.classId);
            if (std::count_if(loaded.begin(), loaded.end(), same) >= needed)
                continue;
        }
        else if (std::any_of(loaded.begin(), loaded.end(), same))
            continue;
        lost.push_back("entry " + std::to_string(o.entry) + ", " + o.className + quoted(o) +
                       ", is not among the loaded objects: the game dropped it");
    }
    return lost;
}

// Every part of the level its load left out, refused or cut, each naming the file; empty when
// the game has the whole level. The load keeps going without a part it cannot read (with a log
// line); the parts it leaves no trace of are read again here through the game's own readers.
std::vector<std::string> levelProblems(const LevelLoadHarness& harness, const WorldDescriptor& descriptor)
{
    if (!harness.GetWorld())
        return {"the load made no world"};
    std::vector<std::string> problems;
    const World& world = *harness.GetWorld();
    CustomSceneManager* scene = harness.GetSceneManager();
    const auto levelFile = [&descriptor](const char* suffix, std::string& name) {
        char text[256];
        if (!descriptor.MakeResourceName(text, sizeof text, suffix))
            return -1;
        name = text;
        return FileManager::s_mgr ? FileManager::s_mgr->_GetId(text) : -1;
    };
    const auto readWith = [&problems](const std::string& what, int id, auto reader) {
        std::string bytes;
        if (!resourceBytes(id, bytes))
            problems.push_back(what + " cannot be read");
        else if (const std::string problem = reader(bytes); !problem.empty())
            problems.push_back(what + ": " + problem);
    };
    std::string name;
    if (!world.GetMainObject())
    {
        problems.push_back("its main 3D object is missing or refused");
        return problems;
    }
    const int roomId = levelFile("_room", name);
    if (!scene || scene->GetNumRooms() == 0 || roomId < 0)
        problems.push_back("its room file " + name + " is missing or refused");
    else if (!scene->GetRoomMap())
        problems.push_back("its room file " + name + ": the room map is refused");
    else
    {
        // The masks follow the map, one for each portal of each room.
        int masks = 0;
        for (int i = 0; i < scene->GetNumRooms(); ++i)
            if (scene->GetRooms()[i]->GetType() == SceneRoom::k_typeRoom)
                masks += scene->GetRooms()[i]->GetNumPortals();
        readWith("its room file " + name, roomId, [&](std::string& bytes) -> std::string {
            BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
            DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
            SceneRoomMap map(*scene);
            if (!map.LoadFromFile(stream))
                return "the room map is refused";
            const int held = (stream.Size() - stream.Tell()) / 4;
            return held < masks ? "the portal masks are cut short (" + std::to_string(held) + " of " +
                                      std::to_string(masks) + ")"
                                : "";
        });
    }
    if (levelFile("_light_bdae", name) >= 0 && !world.GetLightObject())
        problems.push_back("its light object " + name + " is refused");
    else if (!world.GetLightObject())
        problems.push_back("its light object " + name + " is missing");
    if (descriptor.lodObject >= 0 && !world.GetLODObject())
        problems.push_back("its LOD object " + resourceName(descriptor.lodObject) + " is missing or refused");
    if (const int id = levelFile("_dynamic_bdae", name); id >= 0 && !world.GetDynamicObject())
        problems.push_back("its dynamic rooms object " + name + " is refused");
    if (const int id = levelFile("_wmap", name); id >= 0)
        readWith("its room descriptor file " + name, id,
                 [scene](std::string& bytes) { return readWmap(bytes, false, scene); });
    const int floors = world.GetPhysicalMap() ? world.GetPhysicalMap()->GetNumFloors() : 0;
    if (floors < descriptor.floors.count)
        problems.push_back(std::to_string(descriptor.floors.count - floors) + " of its " +
                           std::to_string(descriptor.floors.count) + " floors are missing or refused");
    for (int i = 0; i < world.GetGridCount(); ++i)
        if (!world.GetGrid(i))
            problems.push_back("floor " + std::to_string(i) +
                               " has no path-finding grid (its \"_pf\" file is missing, refused or short)");
    readWith("its metatype file " + resourceName(GameObjectManager::k_metatypeResourceId),
             GameObjectManager::k_metatypeResourceId,
             [](std::string& bytes) { return readObjectEntries(bytes, {}, false); });
    for (int i = 0; i < descriptor.objectSets.count && descriptor.objectSets.items; ++i)
    {
        const std::string set = "its object set " + resourceName(descriptor.objectSets.items[i]);
        std::vector<FileObject> objects;
        readWith(set, descriptor.objectSets.items[i],
                 [&objects](std::string& bytes) { return readObjectEntries(bytes, {}, false, &objects); });
        for (const std::string& lost : droppedObjects(objects, world.GetGameObjectManager()))
            problems.push_back(set + ": " + lost);
    }
    // The overlays the descriptor names: the load goes on without one it cannot make (with a log
    // line), and the level is drawn without its sky.
    if (descriptor.skyBox >= 0 && !world.GetSkyBox())
        problems.push_back("its sky box " + resourceName(descriptor.skyBox) + " is missing or refused");
    if (descriptor.sunGlow >= 0 && !world.GetSunGlow())
        problems.push_back("its sun glow " + resourceName(descriptor.sunGlow) + " is missing or refused");
    const ObjectiveEngine* objectives = harness.GetGameplay() ? harness.GetGameplay()->GetObjectiveEngine() : nullptr;
    if (descriptor.objectivesResource > 0 && (!objectives || !objectives->GetRoot()))
        problems.push_back("its objectives resource " + resourceName(descriptor.objectivesResource) +
                           " is missing or refused");
    // The dope files of the objects the load made, each read once.
    std::vector<int> dopes;
    for (GameObject* o = world.GetGameObjectManager() ? world.GetGameObjectManager()->GetFirstObject() : nullptr; o;
         o = o->GetNext())
        if (const int id = o->GetDopeFileId(); id >= 0 && std::find(dopes.begin(), dopes.end(), id) == dopes.end())
            dopes.push_back(id);
    for (int id : dopes)
        readWith("its dope file " + resourceName(id), id, [](std::string& bytes) {
            BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
            DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
            return readDopeSheets(stream, false);
        });
    return problems;
}

// The level's objects counted by class, in the order the classes first occur, with their names.
void printObjectsByClass(const GameObjectManager* manager)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> classes;
    for (GameObject* o = manager ? manager->GetFirstObject() : nullptr; o; o = o->GetNext())
    {
        const char* name = GameObjectManager::GetClassName(o->GetClassId());
        const std::string key = name ? name : "class " + std::to_string(o->GetClassId());
        auto found = std::find_if(classes.begin(), classes.end(), [&key](const auto& c) { return c.first == key; });
        if (found == classes.end())
            found = classes.insert(classes.end(), {key, {}});
        found->second.push_back(o->GetName() ? o->GetName() : "-");
    }
    for (const auto& [name, objects] : classes)
    {
        std::printf("         %s (%d):", name.c_str(), static_cast<int>(objects.size()));
        for (const std::string& object : objects)
            std::printf(" %s", object.c_str());
        std::printf("\n");
    }
}

// The game's engine factory in use while it lives; the one before it afterwards (the other
// verbs open the files they are given by path, with the engine's own file system).
class GameFactoryScope
{
public:
    GameFactoryScope() : m_previous(korin::CKorinFactory::s_instance), m_factory(new CustomKorinFactory()) {}
    ~GameFactoryScope() { korin::CKorinFactory::s_instance = m_previous; }
    GameFactoryScope(const GameFactoryScope&) = delete;
    GameFactoryScope& operator=(const GameFactoryScope&) = delete;

private:
    korin::CKorinFactory* m_previous;
    std::unique_ptr<CustomKorinFactory> m_factory;
};

int checkLevel(const std::string& folder, const std::string& worldText)
{
    char* end = nullptr;
    errno = 0;
    const long worldId = std::strtol(worldText.c_str(), &end, 10);
    if (worldText.empty() || *end || errno || worldId < 0 || worldId > 0x7FFFFFFF)
    {
        std::fprintf(stderr, "level: WORLD_ID takes a resource id (a whole number from 0)\n%s", Usage);
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return refuse(folder, "not a folder");
    const std::string absolute = std::filesystem::absolute(folder).string();
    // Declared before the load so that it outlives everything the load may save from.
    ScratchFolder scratch;
    if (!scratch.IsReady())
        return refuse(folder, "no temporary folder for the load's saves could be made");
    // The harness's device gets the game's file system, made by the game's own factory: the
    // load then finds every file where the game finds it (a model's textures by their simple
    // names, through the resource index and the data archives).
    GameFactoryScope gameFactory;
    LevelLoadHarness harness(absolute.c_str());
    if (!harness.IsReady())
        return refuse(folder, harness.GetError());
    if (!FileManager::s_mgr || FileManager::s_mgr->_GetNumMappings() <= 1)
        return refuse(folder, "no resource index (data/Res.array) could be read");
    const int id = static_cast<int>(worldId);
    std::string base;
    std::unique_ptr<WorldDescriptor> own;
    BuildErrors errors(harness.GetDevice());
    for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
    {
        errors.Part = builtPart(step - LevelLoadHarness::k_firstWorldStep + 1);
        harness.RunStep(step, id);
        errors.Part = nullptr;
        // The gameplay state keeps its descriptor to itself: the tool reads its own copy (before
        // the step's line, which the read's log lines would otherwise cut).
        if (step == 0)
            own.reset(new WorldDescriptor(id));
        World* world = harness.GetWorld();
        CustomSceneManager* scene = harness.GetSceneManager();
        std::printf("step %2d: ", step);
        const int worldStep = step - LevelLoadHarness::k_firstWorldStep + 1;
        if (step == 0)
        {
            const WorldDescriptor* descriptor = own.get();
            if (!descriptor->IsValid())
            {
                std::printf("world descriptor refused\n");
                return refuse(folder, "the world descriptor " + resourceName(id) + " is missing or refused");
            }
            char name[256];
            if (descriptor->GetBaseName(name, sizeof name))
                base = name;
            std::printf("world descriptor %s: main 3D object %s, %d floors, %d object sets, %d shared pools%s\n",
                        resourceName(id).c_str(),
                        descriptor->objects3D.count > 0 ? resourceName(descriptor->objects3D.items[0]).c_str() : "none",
                        descriptor->floors.count, descriptor->objectSets.count, descriptor->sharedPoolCount,
                        descriptor->multiplayer ? ", multiplayer" : "");
        }
        else if (step == 1)
            std::printf("the HUD's sprite texture\n");
        else if (step == 2)
            std::printf("empty world\n");
        else if (worldStep == 1)
            std::printf("main 3D object %s\n", world->GetMainObject() ? "loaded" : "missing");
        else if (worldStep == 2)
        {
            int rooms = 0, multis = 0, portals = 0, bypasses = 0;
            for (int i = 0; i < scene->GetNumRooms(); ++i)
            {
                SceneRoom* room = scene->GetRooms()[i];
                (room->GetType() == SceneRoom::k_typeMultiRoomObject ? multis : rooms) += 1;
                for (int p = 0; p < room->GetNumPortals(); ++p)
                    (room->GetPortals()[p]->GetType() == ScenePortal::k_typeBypass ? bypasses : portals) += 1;
            }
            const SceneRoomMap* map = scene->GetRoomMap();
            std::printf("%d room%s, %d multi-room object%s, %d portal%s (%d portal objects), %d bypass portal%s, ",
                        rooms, rooms == 1 ? "" : "s", multis, multis == 1 ? "" : "s", portals / 2,
                        portals / 2 == 1 ? "" : "s", portals, bypasses, bypasses == 1 ? "" : "s");
            if (map)
                std::printf("room map %d x %d tiles of %d\n", map->GetTilesX(), map->GetTilesZ(), map->GetTileSize());
            else
                std::printf("no room map\n");
        }
        else if (worldStep == 3)
            std::printf("light object %s\n", world->GetLightObject() ? "loaded" : "missing");
        else if (worldStep == 4)
            std::printf("LOD object %s\n", world->GetLODObject() ? "loaded" : "none");
        else if (worldStep == 5)
            std::printf("dynamic rooms %s, weather %s\n", world->GetDynamicObject() ? "loaded" : "none",
                        world->GetWeatherBox() ? "loaded" : "none");
        else if (worldStep == 6)
            std::printf("default room record, room records %s\n", base.empty() ? "none" : "read when present");
        else if (worldStep == 7)
        {
            const int pools = static_cast<int>(world->GetGraphicalPool().size());
            std::printf("%d shared pool%s:", pools, pools == 1 ? "" : "s");
            for (const auto& pool : world->GetGraphicalPool())
                std::printf(" %s (%d)", resourceName(pool.first).c_str(), static_cast<int>(pool.second.size()));
            std::printf("\n");
        }
        else if (worldStep == 8)
            std::printf("%s\n", scene->GetMainBatchNode() ? "static geometry batched" : "nothing batched (null driver)");
        else if (worldStep == 9)
        {
            const int floors = world->GetPhysicalMap() ? world->GetPhysicalMap()->GetNumFloors() : 0;
            std::printf("%d floor%s\n", floors, floors == 1 ? "" : "s");
        }
        else if (worldStep == 10)
        {
            int grids = 0;
            for (int i = 0; i < world->GetGridCount(); ++i)
                grids += world->GetGrid(i) ? 1 : 0;
            std::printf("%d grids, path finder over %d grids\n", grids,
                        world->GetPathFinding() ? world->GetPathFinding()->GetNumGrids() : 0);
        }
        else if (worldStep == 11 || worldStep == 12)
        {
            int objects = 0;
            if (world->GetGameObjectManager())
                for (GameObject* o = world->GetGameObjectManager()->GetFirstObject(); o; o = o->GetNext())
                    ++objects;
            std::printf("%d objects%s\n", objects, worldStep == 11 ? "" : " with the pooled ones");
        }
        else if (worldStep == 13)
            std::printf("animation sets compiled\n");
        else if (worldStep == 14)
        {
            std::printf("objects initialised; sky box %s, sun glow %s, objective pointer %s\n",
                        world->GetSkyBox() ? "loaded" : "none", world->GetSunGlow() ? "loaded" : "none",
                        world->GetObjectivePointer() ? "loaded" : "missing");
            printObjectsByClass(world->GetGameObjectManager());
        }
        else
            std::printf("load done\n");
    }
    std::vector<std::string> problems = levelProblems(harness, *own);
    problems.insert(problems.end(), errors.Lines.begin(), errors.Lines.end());
    for (const std::string& problem : problems)
        refuse(folder, "world " + std::to_string(id) + ": " + problem);
    return problems.empty() ? 0 : 1;
}

// What is wrong with the words of a command line, empty when nothing is: said before the usage.
std::string usageProblem(const std::vector<std::string>& words)
{
    static const char* const kinds[] = {"room",       "wmap", "chapters", "descriptor", "objectives",
                                        "checkpoint", "dope", "grid",     "objects"};
    if (words.empty())
        return "no verb given";
    const std::string& verb = words[0];
    if (verb == "dump")
    {
        if (words.size() < 2)
            return "dump takes a kind of file and FILE";
        if (std::find(std::begin(kinds), std::end(kinds), words[1]) == std::end(kinds))
            return "dump knows no kind of file " + words[1];
        if (words.size() < 3)
            return "dump " + words[1] + " takes a FILE";
    }
    else if (verb == "rooms" && words.size() < 3)
        return "rooms takes MAIN.bdae and OUT.room";
    else if (verb == "check" && words.size() < 3)
        return "check takes FOLDER and WORLD_ID";
    else if (verb != "rooms" && verb != "check")
        return "unknown verb " + verb;
    if (words.size() > 3)
        return "extra argument " + words[3] + " after " +
               (verb == "dump"    ? "dump " + words[1] + " FILE"
                : verb == "rooms" ? "rooms MAIN.bdae OUT.room"
                                  : "check FOLDER WORLD_ID");
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words;
    int tile = 200;
    std::string constantsFile;
    std::string metatypesFile;
    bool heights = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
        {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--tile")
        {
            char* end = nullptr;
            const char* value = i + 1 < argc ? argv[++i] : "";
            errno = 0;
            const long parsed = std::strtol(value, &end, 10);
            if (!*value || *end || errno || parsed < 1 || parsed > 100000)
            {
                std::fprintf(stderr, "level: --tile takes a whole number from 1 to 100000\n%s", Usage);
                return 2;
            }
            tile = static_cast<int>(parsed);
            continue;
        }
        if (arg == "--metatypes")
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "level: --metatypes takes a file\n%s", Usage);
                return 2;
            }
            metatypesFile = argv[++i];
            continue;
        }
        if (arg == "--heights")
        {
            heights = true;
            continue;
        }
        if (arg == "--constants")
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "level: --constants takes a file\n%s", Usage);
                return 2;
            }
            constantsFile = argv[++i];
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-')
        {
            std::fprintf(stderr, "level: unknown option %s\n%s", arg.c_str(), Usage);
            return 2;
        }
        words.push_back(arg);
    }
    // A log level the tool does not know would quietly show less than was asked for.
    if (tarn::console::refuseUnknownLevel("level"))
        return 2;
    const std::string wrong = usageProblem(words);
    if (!wrong.empty())
    {
        std::fprintf(stderr, "level: %s\n%s", wrong.c_str(), Usage);
        return 2;
    }
    if (words[0] == "check")
        return checkLevel(words[1], words[2]);
    if (words[0] == "rooms")
        return makeRooms(words[1], words[2], tile);
    std::string bytes, error;
    if (!readWhole(words[2], bytes, error))
        return refuse(words[2], error);
    const std::string& kind = words[1];
    const std::string& file = words[2];
    if (kind == "room")
        return dumpRoom(file, bytes);
    if (kind == "wmap")
        return dumpWmap(file, bytes);
    if (kind == "chapters")
        return dumpChapters(file, bytes);
    if (kind == "descriptor")
        return dumpDescriptor(file, bytes);
    if (kind == "objectives")
        return dumpObjectives(file, bytes, constantsFile);
    if (kind == "checkpoint")
        return dumpCheckPoint(file, bytes, constantsFile);
    if (kind == "dope")
        return dumpDope(file, bytes, constantsFile);
    if (kind == "grid")
        return dumpGrid(file, bytes, heights);
    return dumpObjects(file, bytes, metatypesFile, constantsFile);
}

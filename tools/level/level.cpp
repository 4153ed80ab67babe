// level: makes and prints a level's room files.
//   level rooms MAIN.bdae OUT.room [--tile N]   the room file of a level's main 3D object: the
//     room map computed from the rooms' collision and the portal visibility masks
//   level dump room FILE    prints a room file: the room lists, the map header, the tiles and
//     the masks that follow
//   level dump wmap FILE    prints a room descriptor file
//   level dump objectives FILE [--constants Constants.bin]   prints an objectives resource's
//     tree (record types 0 plain and 1 list, as in the sample folder, unless a constants table
//     gives them)

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CMaterialRendererManager.h"
#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/RoomDescriptor.h"
#include "game/world/SceneRoomMap.h"
#include "game/world/Objective.h"
#include "tools/writers/ConstantsWriter.h"

namespace {

const char* const Usage = "usage: level rooms MAIN.bdae OUT.room [--tile N] | level dump room|wmap FILE\n"
                          "       level dump objectives FILE [--constants Constants.bin]\n"
                          "  rooms  compute the room file of a level's main 3D object: the room map from the rooms'\n"
                          "         collision (tiles N units wide, 200 unless given) and the portal masks\n"
                          "  dump   print a room file (room) or a room descriptor file (wmap) as text\n"
                          "         or an objectives resource's tree (objectives; record types 0 and 1, or those\n"
                          "         of the constants table given)\n"
                          "  -h, --help  this text\n";

// A device without a window, for the null driver.
class ToolDevice : public korin::IDevice
{
public:
    ToolDevice() : IDevice(korin::SCreationParameters())
    {
        VideoDriver = korin::video::createNullDriver(this);
        if (VideoDriver && VideoDriver->getMaterialRendererManager())
            VideoDriver->getMaterialRendererManager()->setEffectProvider(&korin::collada::CColladaEffectProvider::Instance);
        if (VideoDriver)
            SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
    void yield() override {}
    void sleep(unsigned, bool) override {}
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizeAble(bool) override {}
    bool runImpl() override { return true; }
};

// Rooms get their collision from their own meshes only without drawing.
class ToolApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

bool readWhole(const std::string& path, std::string& bytes, std::string& error)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
    {
        error = std::string("cannot read the file (") + std::strerror(errno) + ")";
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        error = "cannot read the file";
    return !failed;
}

int refuse(const std::string& file, const std::string& reason)
{
    std::fprintf(stderr, "level: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

int makeRooms(const std::string& input, const std::string& output, int tile)
{
    // The engine opens files under the application folder: the input's own folder, where its
    // shaders lie too.
    const std::filesystem::path absolute = std::filesystem::absolute(input);
    std::string folder = absolute.parent_path().string();
    const std::string absoluteInput = absolute.string();
    char* savedRoot = m_gAppPath;
    m_gAppPath = folder.data();
    ToolApplication app;
    ToolDevice* device = new ToolDevice();
    auto* scene = static_cast<CustomSceneManager*>(device->getSceneManager());
    int status = 0;
    {
        korin::collada::CRootSceneNode* root = nullptr;
        {
            const korin::collada::CColladaDatabase database(absoluteInput.c_str(), &CustomColladaFactory::factory);
            if (database.isValid())
                root = database.constructScene(scene->getVideoDriver());
        }
        if (!root)
            status = refuse(input, "not a 3D object the engine loads");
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
                std::ofstream out(output, std::ios::binary);
                out.write(reinterpret_cast<const char*>(buffer.GetPtr()) - buffer.Tell(), buffer.Size());
                if (!out)
                    status = refuse(output, "cannot be written");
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
    ToolApplication app;
    ToolDevice* device = new ToolDevice();
    auto* scene = static_cast<CustomSceneManager*>(device->getSceneManager());
    int status = 0;
    {
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        SceneRoomMap map(*scene);
        if (!map.LoadFromFile(stream))
            status = refuse(file, "the room map is refused");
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

int dumpWmap(const std::string& file, std::string& bytes)
{
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    if (bytes.size() < 4)
        return refuse(file, "too short for a record count");
    const int count = stream.ReadInt();
    if (count < 0 || count > (stream.Size() - stream.Tell()) / 52)
        return refuse(file, "record count " + std::to_string(count) + " passes the file");
    std::printf("records %d\n", count);
    for (int i = 0; i < count; ++i)
    {
        Structs::RoomDescriptor record;
        if (!record.Read(stream))
            return refuse(file, "record " + std::to_string(i) + " is cut short");
        std::printf("  %s:", record.name ? record.name : "(unnamed)");
        for (std::int32_t field : record.fields)
            std::printf(" %d", field);
        std::printf("\n");
    }
    return 0;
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
    std::string constants;
    if (constantsFile.empty())
    {
        // The sample folder's values: every constant of the kind and type groups is its index.
        tarn::test::ConstantsWriter writer;
        for (int n = 0; n <= 1; ++n)
        {
            writer.set(46, n, n);
            writer.set(47, n, n);
        }
        constants = writer.finish();
    }
    else
    {
        std::string error;
        if (!readWhole(constantsFile, constants, error))
            return refuse(constantsFile, error);
    }
    LoadConstants(constants.data(), static_cast<int>(constants.size()));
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
        if (!engine.LoadObjectives(stream))
            status = refuse(file, "not an objectives resource the game reads");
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

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words;
    int tile = 200;
    std::string constantsFile;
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
    if (words.size() == 3 && words[0] == "rooms")
        return makeRooms(words[1], words[2], tile);
    if (words.size() == 3 && words[0] == "dump" && (words[1] == "room" || words[1] == "wmap"))
    {
        std::string bytes, error;
        if (!readWhole(words[2], bytes, error))
            return refuse(words[2], error);
        return words[1] == "room" ? dumpRoom(words[2], bytes) : dumpWmap(words[2], bytes);
    }
    if (words.size() == 3 && words[0] == "dump" && words[1] == "objectives")
    {
        std::string bytes, error;
        if (!readWhole(words[2], bytes, error))
            return refuse(words[2], error);
        return dumpObjectives(words[2], bytes, constantsFile);
    }
    std::fputs(Usage, stderr);
    return 2;
}

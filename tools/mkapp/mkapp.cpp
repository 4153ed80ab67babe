// Writes a minimal application folder "<root>/app/native" in the game's own formats: the
// constants table, the resource index, the five data archives with their indexes, the
// top-level state automat, the trophy table, an English language file, a short intro movie, the
// built-in effects, the SWF player's effects, the front end's menu movies with their font, its
// acts' 3D rooms and its 3D panel (with shaders and textures), a room for `bdae render`, the
// terrain scene "Terrain.scene" with its height map and texture, the sample level with its
// chapter table, world descriptors, level resources, in-game movies and HUD layout; and the
// empty save folder "<root>/data". The game started in <root> runs its start-up and its top-level states
// on it.
//
//   mkapp [-h|--help] [--stress ROOMS SOLDIERS] <root>
//
// --stress writes a large level in place of the sample mission (StressLevelWriter.h).
// --help also tells how the sample mission goes and how to play it with a mouse.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/ConsoleLog.h"
#include "tools/ReadWhole.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/FrontEndSceneWriter.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/MovieWriter.h"
#include "tools/writers/PakWriter.h"
#include "tools/writers/RecordWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/ParticleWriter.h"
#include "tools/writers/PostEffectWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/RoomFileWriter.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/StateAutomatWriter.h"
#include "tools/writers/StressLevelWriter.h"
#include "tools/writers/TerrainWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace tarn::test;

namespace
{

// Resource identifiers the game asks for by number.
constexpr int kTrophyResource = 3;
constexpr int kTopLevelAutomat = 4891;
constexpr int kFrontEndSwf = 5147;
// The front end's menu movie: the plain one on an 800 x 480 stage, and the variant the menu
// manager picks for screens from 900 pixels wide (its short name ends in "960_hd_swf").
constexpr const char* kFrontEndSwfPath = "data/swf/frontend.swf";
constexpr const char* kFrontEndWideSwfPath = "data/swf/frontend960_hd.swf";
// The default font of the movies' texts: a font name the index lacks is drawn with it.
constexpr int kDefaultFont = 6;
constexpr const char* kDefaultFontPath = "data/fonts/default.ttf";
// Where the font comes from: the DejaVu Sans of the Debian package the project depends on.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A room for `bdae render`, in the application folder (the front end shows its acts' rooms).
constexpr const char* kFrontEndScene = "FrontEnd3D.bdae";

// Constant groups the game reads.
constexpr int kGroupConditions = 56;
constexpr int kGroupSound = 62;
constexpr int kGroupAutomat = 64;

constexpr int kTrophyCount = 40;
// The intro movie's length (ms).
constexpr int kIntroMs = 200;

// Every group holds at least this many constants, each equal to its index unless set below.
constexpr int kGroupCount = 100;
constexpr int kGroupSize = 64;

// A condition of the game's top-level automat: owner conditions are negative (below −1), so
// that they never read as operators, numbers or the automat's built-in conditions.
std::int32_t condition(int n) { return -(n + 2); }
// A state type of the top-level automat.
std::int32_t stateType(int n) { return n; }

// The texts of the front end's and the in-game movies, each key once.
std::vector<std::pair<std::string, std::string>> menuTexts()
{
    std::vector<std::pair<std::string, std::string>> texts = FrontEndTexts();
    for (const auto& text : InGameTexts())
        if (std::none_of(texts.begin(), texts.end(), [&text](const auto& known) { return known.first == text.first; }))
            texts.push_back(text);
    // The bomb round's two bars: the round's clock and the defuse.
    texts.emplace_back("bomb_clock", "BOMB");
    texts.emplace_back("defuse", "DEFUSE");
    // The pick-up notice of an item the player can carry no more of.
    texts.emplace_back("ammo_full", "FULL");
    // The name a match gives a player whose profile has none (a new profile's): the score bars,
    // the kill messages and the results show it.
    texts.emplace_back("default_player", "PLAYER");
    // The banner of a match whose clock ran out on a tie: it goes on until one player leads.
    texts.emplace_back("sudden_death", "SUDDEN DEATH");
    // The results' title, with the winner's name, and what a client's results tell while the
    // host has not started the next match.
    texts.emplace_back("match_winner", "%s WINS");
    // The two teams' names (the results' title and team labels): the first team's score is the
    // HUD's blue bar, the second's its red one.
    texts.emplace_back("team_blue", "BLUE TEAM");
    texts.emplace_back("team_red", "RED TEAM");
    texts.emplace_back("match_waiting", "WAITING FOR THE HOST");
    // The match's message box once its connection is gone: the host left, the link was lost,
    // Wi-Fi went off.
    texts.emplace_back("host_left", "THE HOST HAS LEFT THE MATCH");
    texts.emplace_back("link_lost", "THE CONNECTION WAS LOST");
    texts.emplace_back("wifi_lost", "WI-FI IS OFF");
    return texts;
}

// The index of a key in "str_Menu" (its text id, the table being the first).
int menuTextIndex(const std::string& key)
{
    const auto texts = menuTexts();
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].first == key)
            return static_cast<int>(i);
    return -1;
}

std::string constantsTable()
{
    ConstantsWriter constants;
    for (int group = 0; group < kGroupCount; ++group)
        for (int index = 0; index < kGroupSize; ++index)
            constants.set(group, index, index);
    // Condition identifiers up to "the current state is done" and "auto start" (242).
    for (int n = 0; n <= 242; ++n)
        constants.set(kGroupConditions, n, condition(n));
    // Texts looked up by string-identifier constants.
    for (int n = kGroupSize; n <= 527; ++n)
        constants.set(83, n, n);
    for (int n = kGroupSize; n <= 99; ++n)
        constants.set(81, n, n);
    // Sound distances (game units): maximum, minimum, and the two reference distances.
    constants.set(kGroupSound, 3, 5000);
    constants.set(kGroupSound, 4, 100);
    constants.set(kGroupSound, 5, 1000);
    constants.set(kGroupSound, 6, 2000);
    // The two special sub-automat identifiers, away from every resource identifier.
    constants.set(kGroupAutomat, 1, 900001);
    constants.set(kGroupAutomat, 2, 900002);
    // The bomb round's bars are labelled by texts 81/10 and 81/12.
    constants.set(81, 10, menuTextIndex("bomb_clock"));
    constants.set(81, 12, menuTextIndex("defuse"));
    // The pick-up notice's text for an item already full.
    constants.set(81, 8, menuTextIndex("ammo_full"));
    // A match player's name when the profile has none.
    constants.set(83, 527, menuTextIndex("default_player"));
    // The sample level's constants; the start button's text is an entry of "str_Menu".
    sample::levelConstants(constants, menuTextIndex("start"));
    // The sudden death's banner reads text 81/111 (set after the level's constants, which pad
    // group 81 past its first hundred).
    constants.set(81, 111, menuTextIndex("sudden_death"));
    // The results' title (83/644), the team names it and the team labels show (83/642 the first
    // team's, 83/643 the second's) and their wait for the host, after a match that ended (83/34)
    // or one that was stopped (83/35).
    constants.set(83, 644, menuTextIndex("match_winner"));
    constants.set(83, 642, menuTextIndex("team_blue"));
    constants.set(83, 643, menuTextIndex("team_red"));
    constants.set(83, 34, menuTextIndex("match_waiting"));
    constants.set(83, 35, menuTextIndex("match_waiting"));
    // The match's message box: the host left (83/244), any other lost connection (83/59), Wi-Fi
    // off (83/53).
    constants.set(83, 244, menuTextIndex("host_left"));
    constants.set(83, 59, menuTextIndex("link_lost"));
    constants.set(83, 53, menuTextIndex("wifi_lost"));
    return constants.finish();
}

std::string bytesOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string int32Bytes(std::int32_t value)
{
    RecordWriter record;
    record.int32(value);
    return record.bytes();
}

// The front-end flow: a movie, the preloading of the front-end movie, the front-end menus, the
// loading of a level and gameplay; gameplay goes back to the menus, or reloads on a restart or
// a change of world.
std::string topLevelAutomat(int movieResource)
{
    const std::int32_t done = condition(26);
    AutomatState movie;
    movie.type = stateType(20);
    movie.name = "Movie";
    movie.extra = int32Bytes(movieResource);
    movie.transitions = {AutomatTransition({done}, 1)};

    AutomatState preloading;
    preloading.type = stateType(21);
    preloading.name = "Preloading";
    preloading.transitions = {AutomatTransition({done}, 2)};

    AutomatState frontEnd;
    frontEnd.type = stateType(4);
    frontEnd.name = "FrontEnd";
    frontEnd.extra = int32Bytes(kFrontEndSwf);
    frontEnd.transitions = {AutomatTransition({done}, 3)};

    AutomatState loading;
    loading.type = stateType(16);
    loading.name = "Loading";
    loading.transitions = {AutomatTransition({done}, 4)};

    AutomatState gameplay;
    gameplay.type = stateType(9);
    gameplay.name = "Gameplay";
    gameplay.transitions = {AutomatTransition({condition(231)}, 2), AutomatTransition({condition(235)}, 3),
                            AutomatTransition({condition(8)}, 3)};

    return buildStateAutomat({movie, preloading, frontEnd, loading, gameplay});
}

std::string trophyTable()
{
    RecordWriter record;
    record.int32(kTrophyCount);
    for (int i = 0; i < kTrophyCount; ++i)
        record.int32(i).int32(0).int32(0).int32(0);
    return record.bytes();
}

std::string englishTexts()
{
    // The menus' texts, looked up in the table "str_Menu" by the keys their fields carry; the
    // sample level's texts are the second table.
    LanguageTable menu{"Menu", {}};
    for (const auto& [key, text] : menuTexts())
        menu.texts.push_back(LanguageText{key, text});
    return buildLanguageFile({menu, sample::levelTexts()});
}

} // namespace

const char kUsage[] =
    "usage: mkapp <root>\n"
    "       mkapp --stress ROOMS SOLDIERS <root>\n"
    "Writes a sample application folder <root>/app/native and the empty save folder\n"
    "<root>/data, making every folder of the path that is missing; the game started\n"
    "in <root> runs on it.\n"
    "  -h, --help  print this text and how the sample mission goes\n"
    "  --stress ROOMS SOLDIERS  a large level in place of the sample mission: a square\n"
    "              grid of ROOMS rooms (4, 9, 16, ... up to 1024) joined by doorways,\n"
    "              SOLDIERS soldiers in two teams fighting each other and the player;\n"
    "              the objective is the marker in the far corner room\n";

// A count operand of --stress: a whole number, else −1.
static long countOperand(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || errno || value < 0)
        return -1;
    return value;
}

// Makes `path` and every folder above it that is missing, one at a time, so that a failure
// names the folder that could not be made (or the file standing in its place) with the
// system's reason; false with that folder in `failed`.
static bool makeFolders(const std::string& path, std::string& failed, std::error_code& error)
{
    std::filesystem::path made;
    for (const std::filesystem::path& part : std::filesystem::path(path))
    {
        made /= part;
        if (part.empty() || std::filesystem::is_directory(made, error))
            continue;
        error.clear();
        std::filesystem::create_directory(made, error);
        if (error)
        {
            failed = made.string();
            return false;
        }
    }
    error.clear();
    return true;
}

// What --help adds: the sample level's mission, and how to play it in a window.
const char kMission[] =
    "\n"
    "The sample mission (PLAY, NEW GAME, then the loading screen's start button):\n"
    "three rooms in a row. The hall: the player (rifle and pistol, two frags and a\n"
    "flash grenade), crates, a truck and, facing the door, the weapon rack \"rack_hall\"\n"
    "by the right wall (rifle, shotgun and launcher; standing at it shows their buttons,\n"
    "a tap swaps the weapon in hand for one), the sniper rifle's rack \"rack_sniper\" by\n"
    "the left wall (its sights zoom), and a spawner in the back right corner that sends two\n"
    "alerted soldiers while the player stands beside it. The door \"door_hall\" opens\n"
    "when the player steps up to it. The gallery: a waist-high wall, the ammunition box\n"
    "\"ammo_gallery\" (60 rounds and a frag) and the guard, who takes cover behind the\n"
    "wall and fights once he sees the player. The vault: a ramp straight ahead of its\n"
    "doorway up to a platform with a railing along its front, a turret and the exit\n"
    "\"zone_exit\", a green square on the platform's floor straight ahead of the ramp's\n"
    "top.\n"
    "Objectives, in order: \"Reach the gallery\", \"Kill the guard\", \"Climb the\n"
    "ramp\", then \"Reach the exit\" (\"obj_exit\", triggered on the platform); half a\n"
    "second later the level ends and the chapter goes on to its second section.\n"
    "In a window the mouse is one finger: hold the stick (bottom left) to walk, drag\n"
    "on the pad (right) to turn, hold FIRE (bottom right) to shoot; the reload and\n"
    "switch buttons are bottom middle, the sights and crouch buttons right, the pause\n"
    "button top right (positions on a 1024 x 600 screen).\n";

int main(int argc, char** argv)
{
    const char* root = nullptr;
    bool onlyOperands = false;
    bool stress = false;
    long stressRooms = 0, stressSoldiers = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (!onlyOperands && (argument == "-h" || argument == "--help"))
        {
            std::fputs(kUsage, stdout);
            std::fputs(kMission, stdout);
            return 0;
        }
        if (!onlyOperands && argument == "--")
        {
            onlyOperands = true;
            continue;
        }
        if (!onlyOperands && argument == "--stress")
        {
            if (i + 2 >= argc)
            {
                std::fprintf(stderr, "mkapp: --stress takes ROOMS and SOLDIERS\n%s", kUsage);
                return 2;
            }
            stressRooms = countOperand(argv[i + 1]);
            stressSoldiers = countOperand(argv[i + 2]);
            // "--stress 4 ROOT": the folder, last and no count, was read as SOLDIERS.
            if (stressSoldiers < 0 && !root && i + 3 == argc)
            {
                std::fprintf(stderr, "mkapp: --stress %s %s: SOLDIERS is missing before the folder %s\n%s", argv[i + 1],
                             argv[i + 2], argv[i + 2], kUsage);
                return 2;
            }
            const std::string refusal = stress::countsRefusal(stressRooms, stressSoldiers);
            if (!refusal.empty())
            {
                std::fprintf(stderr, "mkapp: --stress %s %s: %s\n%s", argv[i + 1], argv[i + 2], refusal.c_str(), kUsage);
                return 2;
            }
            stress = true;
            i += 2;
            continue;
        }
        if (!onlyOperands && argument.size() > 1 && argument[0] == '-')
        {
            std::fprintf(stderr, "mkapp: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        if (root)
        {
            std::fprintf(stderr, "mkapp: one folder only (%s, then %s)\n%s", root, argv[i], kUsage);
            return 2;
        }
        root = argv[i];
    }
    // A log level the tool does not know would quietly show less than was asked for.
    if (tarn::console::refuseUnknownLevel("mkapp"))
        return 2;
    if (!root || !*root)
    {
        std::fprintf(stderr, "mkapp: no folder given\n%s", kUsage);
        return 2;
    }
    const std::string app = std::string(root) + "/app/native";
    std::error_code error;
    // The application's data, and beside it the save folder "data" of the working folder.
    std::string failed;
    if (!makeFolders(app + "/data", failed, error) || !makeFolders(std::string(root) + "/data", failed, error))
    {
        std::fprintf(stderr, "mkapp: cannot create %s: %s\n", failed.c_str(), error.message().c_str());
        return 1;
    }

    // Resource identifiers are entry numbers: fill up to the highest one the game asks for.
    const std::string automatPath = "data/automat/toplevel.sa";
    const std::string trophyPath = "data/structs/trophies.bin";
    ResArrayWriter index;
    // The sample level's files, some at ids the game asks for.
    const std::vector<sample::SampleFile> levelFiles = sample::levelFiles();
    std::map<int, std::string> levelFixed;
    for (const sample::SampleFile& file : levelFiles)
        if (file.fixedId >= 0)
            levelFixed[file.fixedId] = file.path;
    // The front end's act backgrounds and its 3D panel, at the ids the front end asks for.
    const std::vector<frontend::FrontEndSceneFile> frontEndFiles = frontend::frontEndSceneFiles("shaders/");
    for (const frontend::FrontEndSceneFile& file : frontEndFiles)
        levelFixed[file.id] = file.path;
    const int lastFixed = std::max(kFrontEndSwf, levelFixed.empty() ? 0 : levelFixed.rbegin()->first);
    for (int id = 0; id <= lastFixed; ++id)
    {
        std::string path;
        if (levelFixed.count(id))
            path = levelFixed[id];
        else if (id == kTrophyResource)
            path = trophyPath;
        else if (id == kTopLevelAutomat)
            path = automatPath;
        else if (id == kFrontEndSwf)
            path = kFrontEndSwfPath;
        else if (id == kDefaultFont)
            path = kDefaultFontPath;
        else
            path = sample::placeholderPath(id);
        index.add(path);
    }
    const int movie = index.add("data/movies/intro.bik");
    index.add(kFrontEndWideSwfPath);
    index.add("data/texts/text.en.lang");

    // The files the engine and the SWF player open by name (effects, shaders, the front end's
    // room and its textures), as (path in the application folder, bytes). The game's file
    // system finds a name through the index and then in the archives, so each is also a member
    // of the 3D archive with an index entry; the loose copies are for the tools.
    std::vector<std::pair<std::string, std::string>> engineFiles = {
        {"DefaultEffects.bdae", tarn::test::bdae::builtInEffects("shaders/")},
        {"ShadowVolume.bdae", tarn::test::bdae::shadowVolumeEffects("shaders/")},
        {"reel_effects.bdae", tarn::test::bdae::reelEffects("shaders/")},
        {kFrontEndScene, tarn::test::bdae::roomScene("shaders/", {}, true)},
        {"Particles.bdae", tarn::test::bdae::particleScene("shaders/")},
        // The 3D view's post effects, made at start-up, with the lens's normal map; the blob
        // shadows' texture.
        {"PostEffect.bdae", tarn::test::bdae::postEffects("shaders/")},
        {"sphere_normal.tga", bytesOf(tarn::test::sphereNormalTga())},
        {"shadow.tga", bytesOf(tarn::test::shadowTga())},
        // The shader configuration: no lines to add before the shaders' sources.
        {"glsl.config", std::string()}};
    for (const auto& list :
         {tarn::test::bdae::builtInShaders(), tarn::test::bdae::reelShaders(), tarn::test::bdae::roomShaders(),
          tarn::test::bdae::particleShaders(), tarn::test::bdae::levelShaders(), tarn::test::bdae::postEffectShaders(),
          frontend::panelShaders()})
        for (const auto& shader : list)
            engineFiles.emplace_back("shaders/" + shader.first, shader.second);
    for (const auto& list : {tarn::test::bdae::roomTextures(), tarn::test::bdae::particleTextures()})
        for (const auto& texture : list)
            engineFiles.push_back(texture);
    std::vector<PakMember> members3d;
    for (const auto& [path, bytes] : engineFiles)
    {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        index.add("data/3d/" + name);
        members3d.push_back(PakMember{name, bytes, false, {}});
    }

    // The sample level's other files follow; every file is written where its index entry says,
    // and those under "data/3d/" are also members of the 3D archive.
    std::map<std::string, int> levelIds;
    for (const sample::SampleFile& file : levelFiles)
        levelIds[file.path] = file.fixedId >= 0 ? file.fixedId : index.add(file.path);
    const sample::LevelContent stressContent =
        stress ? stress::stressLevel(static_cast<int>(stressRooms), static_cast<int>(stressSoldiers))
               : sample::LevelContent();
    const std::vector<std::string> levelBytes = sample::levelFileBytes(
        [&levelIds](const std::string& path) { return levelIds.at(path); }, stress ? &stressContent : nullptr);
    for (const frontend::FrontEndSceneFile& file : frontEndFiles)
        members3d.push_back(PakMember{file.path.substr(file.path.find_last_of('/') + 1), file.bytes, false, {}});
    std::vector<PakMember> members2d = {{"empty.png", std::string(), false, {}}};
    std::vector<PakMember> membersAutomat;
    for (std::size_t i = 0; i < levelFiles.size(); ++i)
    {
        const std::string& path = levelFiles[i].path;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (path.rfind("data/3d/", 0) == 0)
            members3d.push_back(PakMember{name, levelBytes[i], false, {}});
        else if (path.rfind("data/2d/", 0) == 0)
            members2d.push_back(PakMember{name, levelBytes[i], false, {}});
        else if (path.rfind("data/automat/", 0) == 0)
            membersAutomat.push_back(PakMember{name, levelBytes[i], false, {}});
    }

    const std::string automat = topLevelAutomat(movie);
    const std::string trophies = trophyTable();

    // Every file is written even after one fails, so that the message names each that did.
    bool written = true;
    const auto put = [&written](const std::string& path, const std::string& bytes) {
        if (writeBytes(path, bytes))
            return;
        std::fprintf(stderr, "mkapp: cannot write %s\n", path.c_str());
        written = false;
    };
    const auto putPak = [&written, &app](const std::string& base, const std::vector<PakMember>& members) {
        if (writePakPair(app, base, members).written)
            return;
        std::fprintf(stderr, "mkapp: cannot write %s/%s.pak and .header\n", app.c_str(), base.c_str());
        written = false;
    };

    put(app + "/data/Constants.bin", constantsTable());
    put(app + "/data/Res.array", index.finish());
    // The state automat and the trophy table are read from the folder; their copies in the
    // archives are what the game's file system finds by name.
    put(app + "/" + automatPath, automat);
    put(app + "/" + trophyPath, trophies);

    // The engine's built-in material effects, the SWF player's blend-mode effects, and the
    // front end's 3D background (a small lit room), with their shaders and textures.
    std::filesystem::create_directories(app + "/shaders", error);
    for (const auto& [path, bytes] : engineFiles)
        put(app + "/" + path, bytes);

    // The front end's menus, and the font their texts are drawn with.
    std::filesystem::create_directories(app + "/data/swf", error);
    for (const auto& [path, width, height] :
         {std::tuple{kFrontEndSwfPath, 800, 480}, std::tuple{kFrontEndWideSwfPath, 1024, 600}})
    {
        const std::vector<std::uint8_t> bytes = FrontEndMenuMovie(width, height).file();
        put(app + "/" + path, std::string(bytes.begin(), bytes.end()));
    }
    std::filesystem::create_directories(app + "/data/fonts", error);
    // Copied through the kit's checked write: a full disk leaves the previous copy whole.
    std::string font, why;
    if (!tarn::tools::readWhole(kSystemFont, font, why))
        std::fprintf(stderr, "mkapp: no default font (%s: %s); the menus' texts will not show\n", kSystemFont,
                     why.c_str());
    else if (!writeBytes(app + "/" + kDefaultFontPath, font))
        std::fprintf(stderr, "mkapp: no default font (%s cannot be written); the menus' texts will not show\n",
                     kDefaultFontPath);

    // The sample level and the front end's 3D files: the loose files are what the resource
    // streams open.
    for (std::size_t i = 0; i < levelFiles.size(); ++i)
        put(app + "/" + levelFiles[i].path, levelBytes[i]);
    for (const frontend::FrontEndSceneFile& file : frontEndFiles)
        put(app + "/" + file.path, file.bytes);
    // Beside them the textures they name, for the tools (the game finds them in the archive).
    for (const auto& list : {tarn::test::bdae::roomTextures(), tarn::test::bdae::particleTextures()})
        for (const auto& [name, bytes] : list)
            put(app + "/data/3d/" + name, bytes);

    members3d.push_back(PakMember{"empty.bdae", std::string(), false, {}});
    putPak("data/3d", members3d);
    putPak("data/2d", members2d);
    membersAutomat.insert(membersAutomat.begin(), PakMember{"toplevel.sa", automat, false, {}});
    putPak("data/automat", membersAutomat);
    putPak("data/structs", {{"trophies.bin", trophies, true, {}}});
    putPak("data/texts", {{languageFileName("en"), englishTexts(), true, {}}});

    // A terrain scene for `scene render`: the height map, its texture and the scene file.
    {
        const TerrainScene terrain;
        const std::vector<std::uint8_t> heights = terrainHeightMapPng(terrain.size);
        const std::vector<std::uint8_t> texture = terrainTexturePng(256);
        put(app + "/" + terrain.heightMap, std::string(heights.begin(), heights.end()));
        put(app + "/" + terrain.texture, std::string(texture.begin(), texture.end()));
        put(app + "/Terrain.scene", terrainSceneXml(terrain));
    }

    // A short intro: the platform plays it before the first frame.
    MovieLayout intro;
    intro.duration = kIntroMs;
    std::filesystem::create_directories(app + "/data/intro", error);
    if (error || !WriteMovieFile(app + "/data/intro/logo.mp4", intro))
    {
        std::fprintf(stderr, "mkapp: cannot write the intro movie\n");
        return 1;
    }
    if (!written)
        return 1;

    std::printf("mkapp: wrote %s (%zu resources)\n", app.c_str(), index.entries().size());
    return 0;
}

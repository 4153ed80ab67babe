#include "tools/writers/SampleMatchWriter.h"

#include <cstdio>
#include <map>

#include "tools/writers/FloorWriter.h"
#include "tools/writers/LevelFloorWriter.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/PathGridWriter.h"
#include "tools/writers/RoomFileWriter.h"
#include "tools/writers/SoldierModel.h"
#include "tools/writers/WorldWriter.h"

namespace tarn {
namespace test {
namespace sample {

namespace {

using namespace game;

constexpr const char* kShaderFolder = "shaders/";
constexpr const char* kDescriptor = "data/level/match.array";
constexpr const char* kMain = "data/3d/match.bdae";
constexpr const char* kRooms = "data/level/match.room";
constexpr const char* kDescriptors = "data/level/match.wmap";
constexpr const char* kLights = "data/3d/match_light.bdae";
constexpr const char* kFloor = "data/3d/match_floor0.bdae";
constexpr const char* kGrid = "data/level/match_floor0.pf";
constexpr const char* kObjects = "data/level/match_objects.bin";
constexpr const char* kBombSiteAutomat = "data/automat/bomb_site.sa";
// The match's HUD movie, and its variant for the 1024-pixel screen.
constexpr const char* kMovie = "data/swf/ingamemp.swf";
constexpr const char* kWideMovie = "data/swf/ingamemp960_hd.swf";

// The yard's floor height and tile size (as the sample level's).
constexpr int kFloorHeight = 10;
constexpr int kTile = 100;

// Placed objects are visible and snap on the floor; soldiers also blend their moves and their
// changes of animation.
constexpr std::int32_t kPlaced = objectFlag(27) | objectFlag(25);
constexpr std::int32_t kSoldierFlags = kPlaced | objectFlag(7) | objectFlag(9);

} // namespace

LevelLayout yardLayout()
{
    LevelLayout layout;
    LevelRoom yard;
    yard.name = "yard";
    const float box[6] = {-400, 0, 0, 400, 400, 1600};
    std::copy(box, box + 6, yard.box);
    yard.floorHeight = kFloorHeight;
    yard.openTop = true;
    yard.wallColour = 0x907850;
    // Brick walls round a concrete yard; the low wall is brick too.
    yard.wallTexture = leveltexture::Bricks;
    yard.floorTexture = leveltexture::Concrete;
    layout.rooms.push_back(yard);
    wallsPastTiles(layout);
    // Waist-high, in the middle, with passages at both sides: the ends see each other over it.
    LevelBlock wall;
    wall.room = "yard";
    wall.x0 = -200;
    wall.x1 = 200;
    wall.z0 = 790;
    wall.z1 = 810;
    wall.height = 100;
    layout.blocks.push_back(wall);
    const float eye[3] = {0, 170, 200}, aim[3] = {0, 170, 1400};
    std::copy(eye, eye + 3, layout.eye);
    std::copy(aim, aim + 3, layout.aim);
    return layout;
}

namespace {

template <class Record> Record at(Record record, int x, int z, int mesh, int yaw = 0)
{
    record.position[0] = x;
    record.position[1] = kFloorHeight;
    record.position[2] = z;
    record.rotation[1] = yaw;
    record.flags = kPlaced;
    record.mesh = mesh;
    return record;
}

// A soldier with the rank-1 loadout: the rifle and the pistol with their ammunition, one frag;
// his health comes back as the mission's player's does (the match allows regeneration, and the
// host regenerates every player's soldier: its own from the player's record, the others' from
// their outfits').
void rankOneSoldier(CharacterRecord& record, const ObjectMeshes& meshes, int automat)
{
    record.flags = kSoldierFlags;
    record.mesh = meshes.soldier;
    record.animPrefix = soldier::AnimPrefix;
    record.motionNode = soldier::MotionNode;
    if (automat >= 0)
        record.automat = {automat};
    record.armsMetatype = MetaArms;
    record.weapons = {MetaRifle, MetaPistol};
    record.startAmmo = {90, 36};
    record.maxAmmo = {240, 96};
    record.startGrenades = {1, 0, 0};
    record.maxGrenades = {1, 0, 0};
    record.health = 100;
    record.regenRate = PlayerRegenRate;
    record.regenDelay = PlayerRegenDelay;
    record.showHealthBar = 1;
}

std::string matchObjectSet(const ObjectMeshes& meshes, int bombSiteAutomat)
{
    LevelObjectFile file;
    // The local player's soldier, at the first team's first point; its own figure is not drawn.
    CharacterRecord player =
        at(CharacterRecord(ClassCharacter, -1, "player"), MatchSpawns[0].x, MatchSpawns[0].z, meshes.soldier);
    rankOneSoldier(player, meshes, meshes.playerAutomat);
    player.flags &= ~objectFlag(27);
    // Respawnable (19/1): its automat's respawn after a death keeps it in the world's update,
    // which brings it back.
    player.flags |= objectFlag(1);
    // Hits (the pause menu's suicide among them) cost it health (character flag 7/2), and it can
    // be shot (object flag 19/23).
    player.flags |= objectFlag(23);
    player.characterFlags = MainCharacterFlag | characterFlag(2);
    player.teamMask = SidePlayer;
    player.displayName = "Player";
    file.add(player);
    for (const MatchSpawn& spawn : MatchSpawns)
    {
        SpawnPointMPRecord point = at(SpawnPointMPRecord(ClassSpawnPointMP, MetaSpawnPointMP, spawn.name), spawn.x,
                                      spawn.z, -1, spawn.yaw);
        point.team = spawn.team;
        point.teamValue = spawn.team;
        file.add(point);
    }
    // The flag bases, in each team's back corner, each the owner of its team's flag.
    const struct
    {
        const char* base;
        const char* flag;
        int team, x, z;
    } bases[2] = {{"flagbase_a", "flag_a", TeamFirst, -300, 80}, {"flagbase_b", "flag_b", TeamSecond, 300, 1520}};
    for (const auto& b : bases)
    {
        SpawnPointMPRecord base = at(SpawnPointMPRecord(ClassSpawnPointMP, MetaSpawnPointMP, b.base), b.x, b.z, -1);
        base.team = b.team;
        base.teamValue = b.team;
        base.isFlagBase = 1;
        base.targetName = b.flag;
        file.add(base);
        file.add(at(GameObjectBasicRecord(ClassGameObject, MetaFlag, b.flag), b.x, b.z,
                    meshes.flag >= 0 ? meshes.flag : meshes.item));
    }
    // The bomb site: the first team's side of the middle wall, across both of that team's lanes
    // (x −150 and 150), so that its players who walk straight ahead from their spawn points end
    // against the wall inside it; the second team's side of the wall stays outside. Its target,
    // a crate, stands between the lanes. The zone watches the local player alone (each device
    // its own) and only while it is the match's bomb (active).
    TriggerZoneRecord site = at(TriggerZoneRecord(ClassTriggerZone, BombSiteMetatype, "bomb_site"), BombSite.x,
                                BombSite.z, -1);
    site.zoneSizeX = BombSite.width;
    site.zoneSizeZ = BombSite.depth;
    site.zoneSizeY = 200;
    site.flags |= objectFlag(0);
    site.filterNames = {"player"};
    site.targetName = "bomb_target";
    if (bombSiteAutomat >= 0)
        site.automat = {bombSiteAutomat};
    file.add(site);
    file.add(at(GameObjectBasicRecord(ClassGameObject, BombTargetMetatype, "bomb_target"), 0, 720,
                meshes.crate >= 0 ? meshes.crate : meshes.item));
    return file.finish();
}

WorldDescriptorRecord descriptor(const std::function<int(const std::string&)>& idOf)
{
    WorldDescriptorRecord d;
    const std::int32_t light[4] = {255, 160, 160, 160};
    std::copy(light, light + 4, d.defaultLight);
    d.jumpDownLimit = 150;
    d.fallLimit1 = 300;
    d.fallLimit2 = 600;
    d.multiplayer = 1;
    d.objectSets = {idOf(kObjects)};
    d.checkpointSets = {idOf(kObjects)};
    d.objects3D = {idOf(kMain)};
    d.floors = {idOf(kFloor)};
    for (int n = 0; n < OutfitCount; ++n)
        d.poolRequirements.emplace_back(1, FirstOutfitMetatype + n);
    return d;
}

std::string movieBytes(int width, int height)
{
    const std::vector<std::uint8_t> bytes = MultiplayerHudMovie(width, height).file();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::vector<SampleFile> matchFiles()
{
    return {{kDescriptor, MatchWorld}, {kMain}, {kRooms},  {kDescriptors}, {kLights},
            {kFloor},                  {kGrid}, {kObjects}, {kMovie, MatchMovie}, {kWideMovie}, {kBombSiteAutomat}};
}

std::vector<std::string> matchFileBytes(const std::function<int(const std::string& path)>& idOf,
                                        const ObjectMeshes& meshes)
{
    LevelLayout layout = yardLayout();
    LevelLight sun;
    sun.name = "yard_lamp";
    const float sunAt[3] = {0, 600, 800};
    std::copy(sunAt, sunAt + 3, sun.position);
    // The sun's light baked into the yard's surfaces, as the level's lamps are into its rooms.
    layout.bakedLamps = {sun};
    layout.bakedAmbient = 0.6f;
    PathGridFile grid;
    grid.grids.push_back(levelGrid(layout, kTile));
    const std::map<std::string, std::string> bytes = {
        {kDescriptor, descriptor(idOf).finish()},
        {kMain, bdae::levelScene(layout, kShaderFolder)},
        {kRooms, roomfile::roomFile(roomfile::mapOfLevel(layout, RoomMapTile), roomfile::masksOfLevel(layout))},
        {kDescriptors, roomfile::descriptorFile({})},
        {kLights, bdae::lightScene({sun})},
        {kFloor, floorScene({levelFloor(layout, kTile)})},
        {kGrid, grid.finish()},
        {kObjects, matchObjectSet(meshes, idOf(kBombSiteAutomat))},
        {kBombSiteAutomat, bombSiteAutomat()},
        {kMovie, movieBytes(800, 480)},
        {kWideMovie, movieBytes(1024, 600)}};
    std::vector<std::string> files;
    for (const SampleFile& file : matchFiles())
        files.push_back(bytes.at(file.path));
    return files;
}

std::vector<std::string> outfitMetatypes(const ObjectMeshes& meshes)
{
    std::vector<std::string> records;
    for (int n = 0; n < OutfitCount; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "%sSlaveMP%02d", MatchBase, n);
        CharacterRecord outfit(ClassCharacter, FirstOutfitMetatype + n, name);
        rankOneSoldier(outfit, meshes, meshes.soldierAutomat);
        // Seen from outside, the soldier holds his weapons on his hand's hold node: the records
        // of the player's wait for the arms and, on a soldier, would stand where he stands,
        // drawn even while he is hidden.
        outfit.weapons = {MetaSoldierRifle, MetaSoldierPistol};
        // Another player's soldier takes the hits its player reports, as the local player does.
        outfit.flags |= objectFlag(23);
        // It is driven from the network (19/18): it stands, turns and walks where its player's
        // records put it, and its own automat and root motion never move it.
        outfit.flags |= objectFlag(18);
        outfit.characterFlags |= characterFlag(2);
        records.push_back(outfit.finish());
    }
    return records;
}

} // namespace sample
} // namespace test
} // namespace tarn

#include "tools/writers/StressLevelWriter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/ObjectivesWriter.h"
#include "tools/writers/SampleObjectsWriter.h"
#include "tools/writers/SoldierModel.h"
#include "tools/writers/WeaponModel.h"

namespace tarn {
namespace test {
namespace stress {

namespace {

using namespace game;

constexpr int kRoomSide = 800;
// The instances the game's own pool of a model holds.
constexpr int kGamePoolInstances = 8;
constexpr int kFloor = 10;
// The two soldier teams: the enemy side and the player's own. The world sorts its characters
// into the good, neutral and bad sides by these exact values and finds a character's enemies on
// the opposite side, so a third value would be nobody's enemy.
constexpr std::int32_t kTeams[2] = {SideEnemy, SidePlayer};
// Object flags 19/0 and 19/11: the world keeps updating the rooms of active objects that carry
// 19/11, so a fight (and its spawners) out of the player's sight goes on.
const std::int32_t kKeepsRoomActive = objectFlag(0) | objectFlag(11);
// The most objects a spawner keeps ready or alive at once.
constexpr int kMostAliveAPoint = 8;
static_assert(MaxSoldiers <= MostSpawners * kMostAliveAPoint, "every soldier needs a spawner to keep it standing");

int side(int rooms) { return static_cast<int>(std::lround(std::sqrt(static_cast<double>(rooms)))); }

// The rooms from a spawner of the first team to its pair's of the other team, along a column of
// rooms: the next room, through the doorway between them.
constexpr int kTeamGap = 1;

struct Spot
{
    int x, z, yaw;
};

// Where spawner k stands in a level of n × n rooms, and which way it turns. The pairs of points
// take lanes in turn: a column of rooms, the first team's point in one room and the other team's
// kTeamGap rooms on, both in the middle of their rooms' width, in line with the doorway between
// them, facing each other (a yaw of 0 looks along +z, 180 along −z). The lanes start in the row
// after the player's and go across the columns, then on in bands down them; past the last lane
// the pairs stand beside the first ones. So no soldier comes into a room with an enemy: each
// sees the other team through the doorway, a room away, and goes to meet it, the first ones and
// those brought back alike. (Soldiers that see no enemy would stand for good: a fight starts
// from sight.)
Spot spawnerSpot(int n, int k)
{
    const int gap = kTeamGap;
    // A level of two rows starts in the player's row, beside the player's room.
    const int start = n >= gap + 2 ? 1 : 0;
    std::vector<std::pair<int, int>> lanes;
    for (int first = start; first + gap < n; first += gap + 1)
        for (int column = 0; column < n; ++column)
            if (column != 0 || first != 0)
                lanes.emplace_back(column, first);
    const int pair = k / 2, team = k % 2, count = static_cast<int>(lanes.size());
    const auto [column, first] = lanes[static_cast<std::size_t>(pair % count)];
    // Pairs sharing a lane: along the room's width out from its middle, 100 apart, then seven
    // more 150 further from the other team.
    const int stack = pair / count, along = stack % 7, back = stack / 7;
    const int x = column * kRoomSide + 400 + 100 * ((along + 1) / 2) * (along % 2 == 1 ? 1 : -1);
    const int z = (first + team * gap) * kRoomSide + 400 + (team == 0 ? -150 : 150) * back;
    return {x, z, team == 0 ? 0 : 180};
}

// A record standing on the floor at (x, z), visible and snapped on the floor, turned by `yaw`.
template <class Record> Record standing(Record record, int x, int z, int mesh, int yaw = 0)
{
    record.position[0] = x;
    record.position[1] = kFloor;
    record.position[2] = z;
    record.rotation[1] = yaw;
    record.flags = objectFlag(27) | objectFlag(25);
    record.mesh = mesh;
    return record;
}

// A soldier of the sample's kind that fights the other side: the record of the metatype a team's
// spawners bring in.
CharacterRecord soldier(const std::string& name, int metatype, std::int32_t team, const sample::ObjectMeshes& meshes)
{
    CharacterRecord record = standing(CharacterRecord(ClassCharacter, metatype, name), 0, 0, meshes.soldier);
    record.flags |= objectFlag(7) | objectFlag(9) | objectFlag(23) | kKeepsRoomActive;
    record.animPrefix = soldier::AnimPrefix;
    record.motionNode = soldier::MotionNode;
    if (meshes.soldierAutomat >= 0)
        record.automat = {meshes.soldierAutomat};
    record.teamMask = team;
    record.weapons = {MetaSoldierRifle};
    // A reserve of −1 holds any amount: a soldier that lives long would otherwise run his 90
    // rounds dry and go on reloading an empty rifle, and a long fight would end with the
    // survivors standing empty-handed, nobody falling and no spawner bringing anyone in.
    record.startAmmo = {-1, 0};
    record.health = 100;
    record.characterFlags |= characterFlag(2);
    record.visibilityAngle = 90;
    record.visibilityDistance = 3000;
    record.hearingRange = 1500;
    record.objectiveReachRange = 40;
    record.flinchChance = 50;
    record.coverReachDistance = 800;
    record.coverEnemyDistance = 100;
    record.coverTimeMin = 6000;
    record.coverTimeMax = 9000;
    record.aimTimePercent = 300;
    return record;
}

// The first metatype index after the sample's: the two teams' spawned soldiers.
int firstSoldierMetatype(const sample::ObjectMeshes& meshes)
{
    return static_cast<int>(sample::metatypeRecords(meshes).size());
}

std::vector<std::string> metatypes(const sample::ObjectMeshes& meshes)
{
    std::vector<std::string> records = sample::metatypeRecords(meshes);
    const int first = static_cast<int>(records.size());
    for (int team = 0; team < 2; ++team)
        records.push_back(soldier(soldierName(team), first + team, kTeams[team], meshes).finish());
    return records;
}

std::string objectSet(int rooms, int soldiers, const sample::ObjectMeshes& meshes)
{
    const int n = side(rooms), firstMetatype = firstSoldierMetatype(meshes);
    LevelObjectFile file;
    file.add(sample::playerRecord(200, 400, meshes, 90));
    // The crate pool's three crates, settling onto the floor along the first room's north wall.
    for (int c = 0; c < 3; ++c)
    {
        GameObjectBasicRecord crate = standing(GameObjectBasicRecord(ClassGameObject, -1, "crate_" + std::to_string(c + 1)),
                                               300 + 120 * c, 680, meshes.crate, 15 * c);
        if (meshes.crateAutomat >= 0)
        {
            crate.animPrefix = sample::CrateAnimPrefix;
            crate.automat = {meshes.crateAutomat};
        }
        file.add(crate);
    }
    // Every soldier comes from a spawner, so that a fallen one comes back and as many stand at
    // the end of the fight as at its start (placed soldiers would fall for good). The spawners
    // come in pairs of the two teams in neighbouring rooms (spawnerSpot); a spawn takes the
    // point's place and turn. Each point keeps its soldiers standing (one, past MostSpawners
    // soldiers up to eight): it brings the first at once, and each next one 2 to 4 s after its
    // last spawn, that time running while it has fewer than its count (a fallen soldier counts
    // until his body goes). The character manager counts the player's enemies it saw updated
    // (16 at most) against the largest concurrency of its open points, and once they reach it,
    // removes the one farthest behind the camera for a spawn: the concurrency is every soldier
    // that can stand at once, above what it counts, so that no soldier of the fight is taken out
    // of it.
    const int points = spawnerCount(soldiers);
    const int mostStanding = std::max(soldiers, 17);
    for (int k = 0; k < points; ++k)
    {
        const int team = k % 2;
        const Spot spot = spawnerSpot(n, k);
        SpawnPointRecord point = standing(SpawnPointRecord(ClassSpawnPoint, -1, spawnerName(k)), spot.x, spot.z,
                                          meshes.spawnMarker, spot.yaw);
        point.flags |= kKeepsRoomActive;
        point.metatypes = {firstMetatype + team};
        point.maxConcurrent = mostStanding;
        point.maxAlive = spawnerSoldiers(soldiers, k);
        point.batchSize = 1;
        point.minDelay = 2000;
        point.maxDelay = 4000;
        // The soldiers keep their own flags.
        point.characterFlags = -1;
        point.objectFlags = -1;
        file.add(point);
    }
    // The spawners open once, for good: a zone in the first room watches a marker that stands in
    // it and never moves, and its one entry sends trigger 1 (which toggles a point; trigger 0
    // from a zone would stop it) to every "sp_" point. (A zone on the player would close them
    // again whenever the player stepped out.)
    if (points > 0)
    {
        file.add(standing(GameObjectBasicRecord(ClassGameObject, -1, "spawners_on"), 600, 200, -1));
        TriggerZoneRecord open = standing(TriggerZoneRecord(ClassTriggerZone, -1, "zone_spawners"), 600, 200, -1);
        open.flags = objectFlag(0) | objectFlag(25);
        open.zoneSizeX = open.zoneSizeZ = 100;
        open.zoneSizeY = 200;
        open.filterNames = {"spawners_on"};
        open.triggerNames = {"sp_"};
        open.notifyTargets = 1;
        open.triggerId = 1;
        file.add(open);
    }
    // An ammunition box by each room's south-west corner, for the player alone.
    for (int room = 0; room < rooms; ++room)
    {
        PickableObjectRecord ammo = standing(PickableObjectRecord(ClassPickableObject, -1, "ammo_" + std::to_string(room)),
                                             (room / n) * kRoomSide + 100, (room % n) * kRoomSide + 100,
                                             meshes.ammoBox >= 0 ? meshes.ammoBox : meshes.item);
        ammo.flags |= objectFlag(0);
        ammo.filterNames = {"player"};
        ammo.itemKinds = {AmmoKindRifle, ItemKindFrag};
        ammo.itemAmounts = {60, 1};
        ammo.zoneHalfSize = 60;
        ammo.triggerId = 0;
        if (meshes.pickupAutomat >= 0)
            ammo.automat = {meshes.pickupAutomat};
        file.add(ammo);
    }
    // The objective's marker in the far corner room, at eye height (reached by the player's eye).
    GameObjectBasicRecord goal = standing(GameObjectBasicRecord(ClassGameObject, -1, sample::GalleryMarker),
                                          (n - 1) * kRoomSide + 400, (n - 1) * kRoomSide + 400, -1);
    goal.position[1] = kFloor + 160;
    goal.flags &= ~objectFlag(25);
    file.add(goal);
    return file.finish();
}

} // namespace

std::string countsRefusal(long rooms, long soldiers)
{
    const long n = std::lround(std::sqrt(static_cast<double>(rooms > 0 ? rooms : 0)));
    if (rooms < MinRooms || rooms > MaxRooms || n * n != rooms)
        return "ROOMS takes a square from " + std::to_string(MinRooms) + " to " + std::to_string(MaxRooms) +
               " (4, 9, 16, ...)";
    const long most = std::min<long>(MaxSoldiers, SpotsPerRoom * (rooms - 1));
    if (soldiers < 0 || soldiers > most)
        return "SOLDIERS takes 0 to " + std::to_string(most) + " for " + std::to_string(rooms) + " rooms";
    return std::string();
}

int spawnerCount(int soldiers) { return std::clamp(soldiers, 0, MostSpawners); }

std::string spawnerName(int point) { return "sp_" + std::to_string(point); }

int spawnerSoldiers(int soldiers, int point)
{
    const int points = spawnerCount(soldiers);
    return point >= 0 && point < points ? (soldiers - point + points - 1) / points : 0;
}

std::string soldierName(int team) { return "soldier_t" + std::to_string(team); }

sample::LevelContent stressLevel(int rooms, int soldiers)
{
    sample::LevelContent content;
    content.layout = bdae::gridLayout(side(rooms));
    for (const LevelRoom& room : content.layout.rooms)
    {
        LevelDetail crate;
        crate.room = room.name;
        crate.name = room.name + "_crate_HD";
        crate.centre[0] = room.box[3] - 120;
        crate.centre[1] = 50;
        crate.centre[2] = room.box[5] - 120;
        content.layout.details.push_back(crate);
    }
    content.objects = [rooms, soldiers](const sample::ObjectMeshes& meshes) { return objectSet(rooms, soldiers, meshes); };
    const ObjectivesWriter writer;
    // Kind 2: done by reaching the target (the sample's reach kind).
    ObjectiveData reach = writer.plain(2, sample::GalleryMarker, sample::ObjectiveText);
    reach.titleText = sample::VaultTitleText;
    content.objectives = ObjectivesWriter::tree(writer.list({reach}));
    content.metatypes = metatypes;
    // Every soldier keeps its figure and its rifle, and the player and the level's other holders
    // keep theirs: the game's own pools of a model hold 8 instances (5 of a weapon's), and a
    // holder that loses its instance to another soldier may be taken out of play with its
    // spawner. Every spawner keeps its marker too: the spawners are updated every frame, and with
    // more of them than the marker's pool holds each update took a marker from another spawner,
    // detaching what that one carried (a walk over every object of the level). So does every
    // room's ammunition box, up to the most a pool holds: the rooms of a fight stay updated, and
    // their boxes took the box's model from each other the same way. Up to the game's own 8 a
    // model needs no entry.
    const int shared = std::min(soldiers + 8, MostSharedInstances);
    const int markers = spawnerCount(soldiers);
    const int boxes = std::min(rooms, MostSharedInstances);
    content.sharedPools = [shared, markers, boxes](const sample::ObjectMeshes& meshes) {
        std::vector<WorldPoolEntry> pools;
        for (const int model : {meshes.soldier, meshes.weapons[weapon::Rifle]})
            if (model >= 0 && shared > 0)
                pools.push_back(WorldPoolEntry{shared, 0, model});
        const int box = meshes.ammoBox >= 0 ? meshes.ammoBox : meshes.item;
        for (const auto& [model, count] : {std::pair{meshes.spawnMarker, markers}, std::pair{box, boxes}})
            if (model >= 0 && count > kGamePoolInstances)
                pools.push_back(WorldPoolEntry{count, 0, model});
        return pools;
    };
    return content;
}

} // namespace stress
} // namespace test
} // namespace tarn

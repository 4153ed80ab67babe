#include "tools/writers/StressLevelWriter.h"

#include <algorithm>
#include <cmath>

#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/ObjectivesWriter.h"
#include "tools/writers/SoldierModel.h"

namespace tarn {
namespace test {
namespace stress {

namespace {

using namespace game;

constexpr int kRoomSide = 800;
constexpr int kFloor = 10;
// The two soldier teams: neither shares a bit with the other or with the player's side.
constexpr std::int32_t kTeams[2] = {SideEnemy, SideEnemy << 1};

int side(int rooms) { return static_cast<int>(std::lround(std::sqrt(static_cast<double>(rooms)))); }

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

// A soldier of the sample's kind that fights whoever is not of its team.
CharacterRecord soldier(const std::string& name, int x, int z, int yaw, std::int32_t team, const sample::ObjectMeshes& meshes)
{
    CharacterRecord record = standing(CharacterRecord(ClassCharacter, -1, name), x, z, meshes.soldier, yaw);
    record.flags |= objectFlag(7) | objectFlag(9) | objectFlag(23);
    record.animPrefix = soldier::AnimPrefix;
    record.motionNode = soldier::MotionNode;
    if (meshes.soldierAutomat >= 0)
        record.automat = {meshes.soldierAutomat};
    record.teamMask = team;
    record.weapons = {MetaRifle};
    record.startAmmo = {90, 0};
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

std::string objectSet(int rooms, int soldiers, const sample::ObjectMeshes& meshes)
{
    const int n = side(rooms);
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
    // Soldiers come in pairs of the two teams, so that every room with soldiers holds a fight:
    // pair p stands in room 1 + p mod (rooms − 1), its row p / (rooms − 1) of eight, the first
    // team's soldier on the room's west side facing east, the other's on the east side facing west.
    for (int k = 0; k < soldiers; ++k)
    {
        const int pair = k / 2, room = 1 + pair % (rooms - 1), row = pair / (rooms - 1);
        const int across = 150 * (row / 4);
        const int x = (room / n) * kRoomSide + (k % 2 == 0 ? 175 + across : 625 - across);
        const int z = (room % n) * kRoomSide + 175 + 150 * (row % 4);
        file.add(soldier(soldierName(k), x, z, k % 2 == 0 ? 90 : 270, kTeams[k % 2], meshes));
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

std::string soldierName(int k) { return "soldier_" + std::to_string(k); }

std::string soldierRoom(int rooms, int k)
{
    const int n = side(rooms), room = 1 + (k / 2) % (rooms - 1);
    return "r" + std::to_string(room / n) + "c" + std::to_string(room % n);
}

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
    return content;
}

} // namespace stress
} // namespace test
} // namespace tarn

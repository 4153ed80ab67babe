#include "tools/writers/SampleObjectsWriter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

#include "tools/writers/GameConstants.h"
#include "tools/writers/DopeSheetWriter.h"
#include "tools/writers/GrenadeModel.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleMatchWriter.h"
#include "tools/writers/SoldierModel.h"
#include "tools/writers/FPArmsModel.h"
#include "tools/writers/StateAutomatWriter.h"
#include "tools/writers/TruckModel.h"
#include "tools/writers/TurretModel.h"
#include "tools/writers/WeaponModel.h"

namespace tarn {
namespace test {
namespace sample {

namespace {

using namespace game;

// The floor's height in the three rooms.
constexpr int kFloor = 10;
// The top of the vault's platform (120 above the floor).
constexpr int kPlatform = 130;
// The face of the rooms' west wall.
constexpr int kWestWall = -400 - static_cast<int>(WallGap);

// Object flags every placed object has: visible, snaps on the floor.
constexpr std::int32_t kPlaced = objectFlag(27) | objectFlag(25);

// A record standing at (x, floor, z), turned by `yaw` degrees, with its 3D object (−1 none).
template <class Record> Record placed(Record record, int x, int z, int mesh, int yaw = 0)
{
    record.position[0] = x;
    record.position[1] = kFloor;
    record.position[2] = z;
    record.rotation[1] = yaw;
    record.flags = kPlaced;
    record.mesh = mesh;
    return record;
}

// A soldier on the skinned figure: its animations by the soldier's prefix, its root motion on
// the motion node, animated with blended moves (object flag 19/7) and blended changes of
// animation (19/9).
CharacterRecord soldierRecord(const char* name, int x, int z, int mesh, int automat, int yaw)
{
    CharacterRecord record = placed(CharacterRecord(ClassCharacter, -1, name), x, z, mesh, yaw);
    record.flags |= objectFlag(7) | objectFlag(9);
    record.animPrefix = soldier::AnimPrefix;
    record.motionNode = soldier::MotionNode;
    // A flash that goes off in sight blinds the player and the soldiers alike.
    record.canBeFlashed = 1;
    if (automat >= 0)
        record.automat = {automat};
    return record;
}

// The fight of the guard and of the spawners' soldiers: it can be shot (object flag 19/23), hits
// cost it health (character flag 7/2) and make it flinch half of the time; it takes a cover zone
// within 800 whose front keeps the enemy 100 away, stays in cover (or, without one, fights where
// it stands) 12 to 15 s (twice the minimum plus up to the difference) before it goes after its
// enemy, and aims for three times the rifle's aim time (0.9 s before each burst, which with the
// pause after a burst leaves 1.6 s between two: time for a person to answer). Without a cover
// time it would go after its enemy at once, every time, and never get to aim.
void fightingSoldier(CharacterRecord& record)
{
    record.characterFlags |= characterFlag(2);
    record.flags |= objectFlag(23);
    record.flinchChance = 50;
    record.coverReachDistance = 800;
    record.coverEnemyDistance = 100;
    record.coverTimeMin = 6000;
    record.coverTimeMax = 9000;
    record.aimTimePercent = 300;
    // Going after its enemy, it stops SoldierAdvanceDistance short of him: the advance condition
    // (135) fails within that distance of the enemy it knows (no advance timer runs: -1 is below
    // the limit 0) and holds beyond it (a chance of 100), and the automat's advance ends when it
    // fails.
    record.advanceDistance = SoldierAdvanceDistance;
    record.advanceChance = 100;
    record.advanceLimit = 0;
    // Shooting on the move is open to it: the automat has it fire all the way into cover; out
    // of it, where it stands, one decision in a hundred is a shot of its own.
    record.autoShootDelay = 1;
}

GameObjectBasicRecord marker(const char* name, int x, int z)
{
    return placed(GameObjectBasicRecord(ClassGameObject, -1, name), x, z, -1);
}

// A zone's box: 100 units a side, explicit heights, tested on the objects named.
TriggerZoneRecord zone(const char* name, int x, int z, std::vector<std::string> filter, std::vector<std::string> targets)
{
    TriggerZoneRecord record = placed(TriggerZoneRecord(ClassTriggerZone, -1, name), x, z, -1);
    record.zoneSizeX = record.zoneSizeZ = 100;
    record.zoneSizeY = 200;
    record.filterNames = std::move(filter);
    record.triggerNames = std::move(targets);
    // Zones watch only while active.
    record.flags |= objectFlag(0);
    record.notifyTargets = 1;
    // Each entry and exit sends trigger 0 (what the door's and the exit's automats wait for).
    record.triggerId = 0;
    return record;
}

} // namespace

// The turret on the vault's platform, the player's turret gun and the truck in the hall.
TurretRecord turretRecord(const ObjectMeshes& meshes);
TurretRecord turretGunRecord(const ObjectMeshes& meshes);
VehicleRecord truckRecord(const ObjectMeshes& meshes);

std::vector<std::string> objectStandInPaths()
{
    return {"data/3d/sample_soldier.bdae", "data/3d/sample_item.bdae", "data/3d/sample_truck.bdae",
            "data/3d/sample_turret.bdae", "data/3d/sample_door.bdae", arms::ModelPath,
            "data/3d/fp/arms/eyelids.bdae", "data/3d/sample_impact.bdae", "data/3d/sample_blood.bdae"};
}

std::vector<StandIn> objectStandIns(const std::string& shaderFolder)
{
    const std::vector<std::string> paths = objectStandInPaths();
    return {{paths[0], soldier::soldierScene(shaderFolder)},
            {paths[1], bdae::propScene("item", {{{-10, 0, -10}, {10, 20, 10}, 0xC0C0C0}}, shaderFolder, "",
                                       {leveltexture::Metal})},
            {paths[2], truck::model(shaderFolder)},
            {paths[3], turret::model(shaderFolder)},
            // A door of wooden planks, a warmer brown than the crates.
            {paths[4], bdae::propScene("door",
                                       {{{-DoorPanelHalfWidth, 0, -DoorPanelHalfThickness},
                                         {DoorPanelHalfWidth, DoorPanelHeight, DoorPanelHalfThickness},
                                         0xF0C8A0}},
                                       shaderFolder, "door_panel",
                                       {leveltexture::Wood})},
            {paths[5], arms::armsScene(shaderFolder)},
            {paths[6], bdae::propScene("eyelids", {{{-30, -20, 8}, {30, 20, 9}, 0x100806}}, shaderFolder)},
            // A bullet's mark on a wall: a dark chip standing off its surface along the object's
            // +Z, which the shot turns along the wall's normal; a splash of blood.
            {paths[7], bdae::propScene("impact", {{{-4, -4, 0}, {4, 4, 1}, 0x1A1A1A}}, shaderFolder)},
            {paths[8], bdae::propScene("blood", {{{-6, -6, -6}, {6, 6, 6}, 0x8A0000}}, shaderFolder)}};
}

CharacterRecord playerRecord(int x, int z, const ObjectMeshes& meshes, int yaw)
{
    CharacterRecord player = soldierRecord("player", x, z, meshes.soldier, meshes.playerAutomat, yaw);
    // The player's own figure is not drawn (object flag 19/27 clear): the view is from its eyes.
    player.flags &= ~objectFlag(27);
    player.characterFlags = MainCharacterFlag;
    player.teamMask = SidePlayer;
    player.displayName = "Visitor";
    player.armsMetatype = MetaArms;
    // The rifle and the pistol in hand; the shotgun's, the launcher's and the sniper rifle's
    // slots stay locked until the player takes one from a rack in the hall.
    player.weapons = {MetaRifle, MetaPistol, MetaShotgun, MetaLauncher, MetaSniper};
    player.numAvailableWeapons = 2;
    // Rounds for the rifle and the pistol; no rocket until the launcher comes from the rack.
    player.startAmmo = {90, 0};
    player.maxAmmo = {240, 4};
    // Two frags (type 25/2, listed first) and a flash (25/1); the guard carries none, so that the
    // mission plays the same every time.
    player.startGrenades = {2, 1, 0};
    player.maxGrenades = {4, 2, 1};
    player.health = 100;
    player.regenRate = PlayerRegenRate;
    player.regenDelay = PlayerRegenDelay;
    player.showHealthBar = 1;
    // The gun it gets on turrets with.
    player.turretGunMetatype = MetaTurretGun;
    // The player can be shot (object flag 19/23), and hits cost it health (character flag 7/2).
    player.flags |= objectFlag(23);
    player.characterFlags |= characterFlag(2);
    return player;
}

std::string objectSet(const ObjectMeshes& meshes)
{
    LevelObjectFile file;

    // ---- the hall
    file.add(playerRecord(0, 100, meshes, 0));
    // Three crates on the crate pool's 3D object, settling onto the floor as the level starts.
    for (const auto& [name, x, z, yaw] : {std::tuple{"crate_1", -300, 200, 0}, std::tuple{"crate_2", -300, 320, 15},
                                          std::tuple{"crate_3", -180, 200, 40}})
    {
        GameObjectBasicRecord crate = placed(GameObjectBasicRecord(ClassGameObject, -1, name), x, z, meshes.crate, yaw);
        if (meshes.crateAutomat >= 0)
        {
            crate.animPrefix = CrateAnimPrefix;
            crate.automat = {meshes.crateAutomat};
        }
        file.add(crate);
    }
    // The door's zone: its own box in the hall, and a second record of the same name adding a
    // box past the doorway (a cube of half side 50 about (x, z, −y) of the record). The hall's
    // box spans the whole front of the door and a little of the wall beside it, from 150 before
    // the doorway up to it: a player walking up to the door anywhere along it (held about 25
    // short of the doorway while it is shut) opens it, not only one who comes straight down the
    // middle. It begins no farther out than the gallery's reach (below): the open door shows the
    // guard, who fires at once, and a player who stopped where the door began to open, 200 out,
    // was shot with "Reach the gallery" still on and no bar of the guard's health.
    TriggerZoneRecord doorFront = zone("zone_door", 0, 725, {"player"}, {"door_hall"});
    doorFront.zoneSizeX = 2 * DoorPanelHalfWidth + 90;
    doorFront.zoneSizeZ = 150;
    file.add(doorFront);
    TriggerZoneRecord doorSide = zone("zone_door", 0, 0, {"player"}, {"door_hall"});
    doorSide.position[0] = 0;
    doorSide.position[1] = -860;
    doorSide.position[2] = 60;
    doorSide.scaleX = 100;
    file.add(doorSide);
    // The three-button rack by the hall's west wall (on the right of a player facing the door:
    // the view's right is −x), off the walk to the door and clear of the truck's lane on the
    // east side (the room map's last column on that side lies past the hall's tiles): the rifle,
    // the shotgun and the launcher, each with its ammunition; it hands out the ammunition box.
    WeaponRackZoneRecord rack =
        placed(WeaponRackZoneRecord(ClassWeaponRack2, -1, "rack_hall"), -300, 600, meshes.rack3 >= 0 ? meshes.rack3 : meshes.item, 90);
    rack.flags |= objectFlag(0);
    rack.pickupMetatype = MetaAmmoBox;
    rack.buttonWeapons = {weapon::TypeOf[weapon::Rifle], weapon::TypeOf[weapon::Shotgun], weapon::TypeOf[weapon::Launcher]};
    rack.buttonAmmo = {60, 16, 2};
    // Its automat watches the player's weapon picks.
    rack.targetName = "player";
    if (meshes.rackAutomat >= 0)
        rack.automat = {meshes.rackAutomat};
    file.add(rack);
    // The sniper rifle on its own rack by the hall's east wall (the left facing the door), past
    // the truck's waypoint and clear of the walk to the door: far enough from the three-button
    // rack that the player never stands at both.
    WeaponRackZoneRecord sniperRack = placed(WeaponRackZoneRecord(ClassWeaponRack, -1, SniperRackName), 350, 700,
                                             meshes.racks[weapon::Sniper] >= 0 ? meshes.racks[weapon::Sniper] : meshes.item, -90);
    sniperRack.flags |= objectFlag(0);
    sniperRack.buttonWeapons = {weapon::TypeOf[weapon::Sniper]};
    sniperRack.buttonAmmo = {20};
    sniperRack.targetName = "player";
    if (meshes.rackAutomat >= 0)
        sniperRack.automat = {meshes.rackAutomat};
    file.add(sniperRack);
    file.add(truckRecord(meshes));
    // Along the hall's east side, off the walk from the player to the door: one waypoint straight
    // ahead, so that the truck never has to turn back onto a point it passed.
    file.add(marker("truck_wp_0", 240, 520));
    // The hall's spawner, in its back corner off the mission's route: closed until the player
    // steps into "zone_spawn" beside it, then two alerted soldiers, one at a time, 1 to 2 s
    // apart. The group's limit is the character budget while the point is open: the gallery's
    // guard counts in it too, so it leaves room for him and the point's two.
    SpawnGroupRecord group = placed(SpawnGroupRecord(ClassSpawnGroup, -1, "group_hall"), -360, 40, -1);
    group.maxConcurrent = 3;
    file.add(group);
    SpawnPointRecord spawn = placed(SpawnPointRecord(ClassSpawnPoint, -1, "sp_hall"), -340, 50, meshes.spawnMarker);
    spawn.metatypes = {MetaSoldier};
    spawn.groupName = "group_hall";
    spawn.maxConcurrent = 2;
    spawn.batchSize = 1;
    spawn.maxAlive = 2;
    spawn.totalLimit = 2;
    spawn.minDelay = 1000;
    spawn.maxDelay = 2000;
    spawn.spawnAlerted = 1;
    // The soldiers keep their own flags.
    spawn.characterFlags = -1;
    spawn.objectFlags = -1;
    file.add(spawn);
    // Its zone, beside it in the corner, clear of the crates: one trigger on entry and one on
    // leaving, so the point is open while the player stands in it.
    TriggerZoneRecord spawnZone = zone("zone_spawn", -230, 70, {"player"}, {"sp_hall"});
    spawnZone.zoneSizeX = spawnZone.zoneSizeZ = 120;
    spawnZone.triggerId = 1;
    file.add(spawnZone);

    // The air strike over the hall's east side, and its zone around the rack (west of the walk
    // from the player to the door, which never enters it). The zone counts the player in only
    // while he faces east, toward the strike: one who walks up to the rack looks at the rack and
    // its buttons, with the strike behind him, and it would be over before he turned round; it
    // comes down once he turns back toward the hall, in front of him. Turned east, the zone's box
    // takes its sizes across: 190 along x, 300 along z.
    GameObjectBasicRecord airStrike =
        placed(GameObjectBasicRecord(ClassGameObject, MetaAirStrike, AirStrikeName), AirStrikeX, AirStrikeZ, -1);
    if (meshes.airStrikeAutomat >= 0)
        airStrike.automat = {meshes.airStrikeAutomat};
    file.add(airStrike);
    TriggerZoneRecord airStrikeZone = zone(AirStrikeZone, -295, 600, {"player"}, {AirStrikeName});
    airStrikeZone.rotation[1] = -90;
    airStrikeZone.zoneSizeX = 300;
    airStrikeZone.zoneSizeZ = 190;
    airStrikeZone.testFacing = 1;
    file.add(airStrikeZone);

    // ---- the doorway
    GameObjectBasicRecord door = placed(GameObjectBasicRecord(ClassGameObject, -1, "door_hall"), 0, DoorZ, meshes.door);
    door.animPrefix = DoorAnimPrefix;
    if (meshes.doorAutomat >= 0)
        door.automat = {meshes.doorAutomat};
    file.add(door);

    // ---- the gallery
    // He stands at the gallery's back, behind the first spot of the low wall's cover: alerted, he
    // goes forward into it toward the doorway the player comes through, firing on the way.
    CharacterRecord guard = soldierRecord("guard", GuardX, GuardZ, meshes.soldier, meshes.soldierAutomat, 180);
    guard.teamMask = SideEnemy;
    guard.weapons = {MetaSoldierRifle};
    guard.startAmmo = {90, 0};
    guard.health = 100;
    guard.visibilityAngle = 90;
    guard.visibilityDistance = 3000;
    guard.hearingRange = 1500;
    // A go-to order is done within 40 units of its goal.
    guard.objectiveReachRange = 40;
    fightingSoldier(guard);
    file.add(guard);
    // Behind the low wall, facing the hall's doorway: 400 along the wall (three spots), 100 deep
    // and as high as the wall, so low cover. The enemy side's, of the plain kind.
    // (Its centre lies in the tile row past the wall's, which has floor, and off the floor
    // triangles' edge at x 0, where a floor cast straight down may miss both triangles: a zone
    // without a floor can be neither reached nor stood in.)
    CoverZoneRecord cover = placed(CoverZoneRecord(ClassCoverZone, -1, "cover_gallery"), 10, 1330, -1, 180);
    cover.scaleX = 400;
    cover.scaleZ = 100;
    cover.scaleY = 100;
    cover.coverKind = CoverPlain;
    cover.side = SideEnemy;
    file.add(cover);
    // Beside the low wall's right end, on the hall's side of it, on the way from the hall's
    // doorway to the vault's: 60 rifle rounds (kind 48/2, the rifle's ammunition type) and a frag
    // grenade (48/0). Gone once the player has walked in. The wall closes the two tile rows it
    // stands across (z 1100 to 1300), 90 units in front of its drawn faces, and to its end (x 200):
    // a walk from the doorway toward the wall's end is held at z 1100 and slides along that
    // border to the end's passage (x 200 to 400). The zone reaches AmmoBoxReach round the box
    // (x 160 to 340, z 960 to 1140): that slide and every straight walk from the doorway at the
    // box pass through it. Reaching 60 round x 280, the slide went past its corner, 50 units from
    // the drawn box, and gave nothing; and a player who stopped where the box had just gone out
    // of his view below stood outside it.
    PickableObjectRecord ammo =
        placed(PickableObjectRecord(ClassPickableObject, -1, "ammo_gallery"), AmmoBoxX, AmmoBoxZ, meshes.ammoBox >= 0 ? meshes.ammoBox : meshes.item);
    ammo.flags |= objectFlag(0);
    ammo.filterNames = {"player"};
    ammo.itemKinds = {AmmoKindRifle, ItemKindFrag};
    ammo.itemAmounts = {60, 1};
    ammo.zoneHalfSize = AmmoBoxReach;
    ammo.triggerId = 0;
    if (meshes.pickupAutomat >= 0)
        ammo.automat = {meshes.pickupAutomat};
    file.add(ammo);
    // The gallery counts as reached when the player's eyes come within about 122 units of its
    // marker: so it floats (it does not snap onto the floor, which lies farther than that below
    // the eyes), halfway between a standing and a crouched player's eye height, in the hall 85
    // before its wall, over the door's zone. Its reach takes in that zone's middle from its near
    // edge (z 650) and the door's width a little after, so the guard, whom the opening door
    // shows and who fires into the hall at once, is the objective from there: "Kill the guard"
    // and the bar of his health show as the player comes up to the door, a step before it
    // opens. In the doorway's passage, the marker was reached only well after the door had
    // opened: a newcomer who stopped at the door while it opened was shot there with neither
    // shown.
    GameObjectBasicRecord gallery = marker(GalleryMarker, 0, 730);
    gallery.position[1] = kFloor + static_cast<int>(arms::EyeHeight) - 20;
    gallery.flags &= ~objectFlag(25);
    file.add(gallery);

    // ---- the vault
    // The ramp's middle planks, on its west half (its right side seen from its foot): the enemy
    // side's soldiers jump down from them (the tile under them becomes jumpable) off the ramp's
    // side to the vault's floor beside it, 40 to 80 below, as they come down the ramp toward an
    // enemy on that floor. The ramp's other side runs along the east wall. The zone faces up the
    // ramp (yaw 0), away from the vault's doorway and from the floor beside the ramp: a soldier
    // fighting an enemy who comes from the gallery, or stands below it, finds no cover in it.
    constexpr int kJumpZ = (RampZ0 + RampZ1) / 2;
    constexpr int kRampHalf = (RampX1 - RampX0) / 2;
    InteractionZoneRecord jump = placed(InteractionZoneRecord(ClassInteractionZoneJumpDown, -1, "jump_vault"),
                                        RampX0 + kRampHalf / 2, kJumpZ, -1);
    jump.position[1] = kFloor + RampRise / 2;
    jump.scaleX = jump.scaleZ = kRampHalf - 10;
    jump.flags |= objectFlag(0);
    jump.side = SideEnemy;
    jump.animName = "jump_down";
    file.add(jump);
    // The railing along the platform's front, from the west wall to the ramp's side: an
    // anti-jump railing zone over the front row of the platform's tiles there. A soldier who
    // falls there falls over the railing; the player, whom the zone's automat holds from jumping
    // while he is in it, is stopped at the railing drawn there ("platform_edge"), where the
    // closed row under the platform's front begins.
    TriggerZoneRecord rail =
        placed(TriggerZoneRecord(ClassTriggerZone, MetaRailingZone, "rail_vault"), (kWestWall + RampX0) / 2, 2150, -1);
    rail.position[1] = kPlatform;
    rail.zoneSizeX = RampX0 - kWestWall;
    rail.zoneSizeZ = 100;
    rail.zoneSizeY = 200;
    rail.flags |= objectFlag(0);
    rail.filterNames = {"player"};
    rail.notifyTargets = 0;
    // Entering sends the count inside (1) and leaving sends 0, which the automat tells apart.
    rail.triggerId = -1;
    if (meshes.railingAutomat >= 0)
        rail.automat = {meshes.railingAutomat};
    file.add(rail);
    file.add(turretRecord(meshes));
    // The zone is the square drawn on the platform ("exit_mark"): stepping onto any part of it
    // ends the level.
    TriggerZoneRecord exit = zone(ExitZone, ExitMiddleX, ExitMiddleZ, {"player"}, {"obj_exit"});
    exit.zoneSizeX = ExitZoneSizeX;
    exit.zoneSizeZ = ExitZoneSizeZ;
    if (meshes.exitAutomat >= 0)
        exit.automat = {meshes.exitAutomat};
    file.add(exit);
    // The arrow points at the exit's marker, under the square's middle, level with the ground
    // under the platform: from across the vault it points at the square, and near it down onto
    // it. The objective counts as reached where the eyes come within about 120 units of its
    // marker, and the zone completes it too; only the zone ends the level. So the marker lies
    // where no eye on the platform reaches it, and the zone alone completes the objective, as
    // the level ends. Over the square, where it was, eyes lowered by a crouch or a look down
    // reached it from short of the zone: the mission completed, the banner showed "Reach the
    // exit" again, and nothing ended.
    GameObjectBasicRecord exitMarker = marker("obj_exit", ExitMiddleX, ExitMiddleZ);
    exitMarker.position[1] = kPlatform + ExitMarkerHeight;
    exitMarker.flags &= ~objectFlag(25);
    file.add(exitMarker);
    // The exit's square marked on the platform's floor: the zone's box.
    if (meshes.exitMarker >= 0)
    {
        GameObjectBasicRecord mark =
            placed(GameObjectBasicRecord(ClassGameObject, -1, "exit_mark"), ExitMiddleX, ExitMiddleZ, meshes.exitMarker);
        mark.position[1] = kPlatform;
        file.add(mark);
    }
    // The railing along the platform's walkable border, placed where the square is (on the
    // platform's top) and reaching forward to the border.
    if (meshes.platformEdge >= 0)
    {
        GameObjectBasicRecord edge =
            placed(GameObjectBasicRecord(ClassGameObject, -1, "platform_edge"), ExitMiddleX, ExitMiddleZ, meshes.platformEdge);
        edge.position[1] = kPlatform;
        file.add(edge);
    }
    file.add(marker(VaultMarker, 0, 2000));
    // The ramp's foot: the arrow points at its marker, which floats at eye height over the ramp
    // there. The objective is done when the player sets foot anywhere on the ramp ("zone_ramp"
    // triggers the marker), not only at the marker itself: a player who came on at its side, or
    // turned about under the marker, had the arrow point back through the wall behind him.
    TriggerZoneRecord rampZone = zone(RampZone, RampZoneX, RampZoneZ, {"player"}, {RampMarker});
    rampZone.zoneSizeX = RampZoneSizeX;
    rampZone.zoneSizeZ = RampZoneSizeZ;
    file.add(rampZone);
    GameObjectBasicRecord rampFoot = marker(RampMarker, RampFootX, RampFootZ);
    rampFoot.position[1] = kFloor + static_cast<int>(arms::EyeHeight) - 10 + (RampFootZ - RampZ0) * RampRise / (RampZ1 - RampZ0);
    rampFoot.flags &= ~objectFlag(25);
    file.add(rampFoot);
    return file.finish();
}

std::vector<std::string> metatypeRecords(const ObjectMeshes& meshes)
{
    std::vector<std::string> records(MetaCount);
    FPArmsRecord arms(ClassFPArms, MetaArms, "arms");
    arms.mesh = meshes.arms >= 0 ? meshes.arms : meshes.item;
    arms.animPrefix = arms::AnimPrefix;
    // The motion node's height stands the rig's root over the floor.
    arms.motionNode = arms::MotionNode;
    if (meshes.armsAutomat >= 0)
        arms.automat = {meshes.armsAutomat};
    arms.eyelidsMetatype = MetaEyelids;
    records[MetaArms] = arms.finish();
    GameObjectBasicRecord eyelids(ClassGameObject, MetaEyelids, "eyelids");
    eyelids.mesh = meshes.eyelids >= 0 ? meshes.eyelids : meshes.item;
    records[MetaEyelids] = eyelids.finish();
    for (const auto& [index, name, kind] :
         {std::tuple{MetaRifle, "rifle", weapon::Rifle}, std::tuple{MetaPistol, "pistol", weapon::Pistol},
          std::tuple{MetaShotgun, "shotgun", weapon::Shotgun}, std::tuple{MetaLauncher, "launcher", weapon::Launcher},
          std::tuple{MetaSniper, "sniper", weapon::Sniper}})
    {
        WeaponRecord record = weapon::record(kind, index, name);
        record.mesh = meshes.weapons[kind] >= 0 ? meshes.weapons[kind] : meshes.item;
        // Drawn in the hands (object flag 19/27).
        record.flags |= objectFlag(27);
        records[static_cast<std::size_t>(index)] = record.finish();
        // The soldiers' rifle and pistol: the same weapons, hung on the soldier's hand, where the
        // player's wait for the arms instead.
        if (kind == weapon::Rifle || kind == weapon::Pistol)
        {
            const bool rifle = kind == weapon::Rifle;
            record.metatype = rifle ? MetaSoldierRifle : MetaSoldierPistol;
            record.name = rifle ? "soldierrifle" : "soldierpistol";
            record.followNodeName = soldier::GunHoldNode;
            records[static_cast<std::size_t>(record.metatype)] = record.finish();
        }
    }
    for (const auto& [index, name, kind] : {std::tuple{MetaFrag, "frag", grenade::Frag},
                                            std::tuple{MetaFlash, "flash", grenade::Flash},
                                            std::tuple{MetaCannon, "cannon", grenade::Cannon}})
    {
        const int mesh = meshes.grenades[kind] >= 0 ? meshes.grenades[kind] : meshes.item;
        const int automat = kind == grenade::Flash ? meshes.flashAutomat : meshes.grenadeAutomat;
        records[static_cast<std::size_t>(index)] = grenade::record(kind, index, name, mesh, automat).finish();
    }
    records[MetaRocket] =
        grenade::rocketRecord(MetaRocket, "rocket", meshes.rocket >= 0 ? meshes.rocket : meshes.item, meshes.rocketAutomat)
            .finish();
    GameObjectBasicRecord impact(ClassGameObject, MetaImpact, "impact");
    impact.mesh = meshes.impact >= 0 ? meshes.impact : meshes.item;
    records[MetaImpact] = impact.finish();
    GameObjectBasicRecord blood(ClassGameObject, MetaBlood, "blood");
    blood.mesh = meshes.blood >= 0 ? meshes.blood : meshes.item;
    records[MetaBlood] = blood.finish();
    GameObjectBasicRecord explosion(ClassGameObject, MetaExplosion, "explosion");
    explosion.mesh = meshes.explosion >= 0 ? meshes.explosion : meshes.item;
    // Drawn (object flag 19/27): a respawn takes the record's flags.
    explosion.flags = objectFlag(27);
    if (meshes.explosionAutomat >= 0)
        explosion.automat = {meshes.explosionAutomat};
    records[MetaExplosion] = explosion.finish();
    for (const auto& [index, name, ammoHeld, kind] : {std::tuple{MetaRackRifle, "rackrifle", 60, weapon::Rifle},
                                                      std::tuple{MetaRackPistol, "rackpistol", 24, weapon::Pistol}})
    {
        WeaponRackZoneRecord rack(ClassWeaponRack, index, name);
        rack.mesh = meshes.racks[kind] >= 0 ? meshes.racks[kind] : meshes.item;
        rack.buttonWeapons = {weapon::TypeOf[kind]};
        rack.buttonAmmo = {ammoHeld};
        records[static_cast<std::size_t>(index)] = rack.finish();
    }
    // The spawners' soldier: the guard's figure, animations and automat.
    CharacterRecord soldier = soldierRecord("soldier", 0, 0, meshes.soldier, meshes.soldierAutomat, 0);
    soldier.metatype = MetaSoldier;
    soldier.teamMask = SideEnemy;
    soldier.weapons = {MetaSoldierRifle};
    soldier.startAmmo = {90, 0};
    soldier.health = 80;
    soldier.visibilityAngle = 90;
    soldier.visibilityDistance = 3000;
    soldier.hearingRange = 1500;
    fightingSoldier(soldier);
    records[MetaSoldier] = soldier.finish();
    SpawnPointMPRecord spawnMP(ClassSpawnPointMP, MetaSpawnPointMP, "spawnmp");
    records[MetaSpawnPointMP] = spawnMP.finish();
    TriggerZoneRecord lone(ClassTriggerZone, MetaLoneZone, "lonezone");
    records[MetaLoneZone] = lone.finish();
    for (const auto& [index, name] : {std::pair{MetaKnife, "knife"}, std::pair{MetaLeg, "leg"}})
    {
        GameObjectBasicRecord part(ClassGameObject, index, name);
        part.mesh = meshes.item;
        records[static_cast<std::size_t>(index)] = part.finish();
    }
    // The box a rack hands out: 30 rifle rounds. A match flag.
    PickableObjectRecord box(ClassPickableObject, MetaAmmoBox, "ammobox");
    box.mesh = meshes.ammoBox >= 0 ? meshes.ammoBox : meshes.item;
    box.flags = objectFlag(0) | objectFlag(27) | objectFlag(25);
    box.itemKinds = {AmmoKindRifle};
    box.itemAmounts = {30};
    box.zoneHalfSize = 50;
    records[MetaAmmoBox] = box.finish();
    GameObjectBasicRecord flag(ClassGameObject, MetaFlag, "flag");
    flag.mesh = meshes.flag >= 0 ? meshes.flag : meshes.item;
    records[MetaFlag] = flag.finish();
    records[MetaTurretGun] = turretGunRecord(meshes).finish();
    // The multiplayer map's ten outfits follow the sample's metatypes.
    for (std::string& outfit : outfitMetatypes(meshes))
        records.push_back(std::move(outfit));
    return records;
}

std::string metatypeFile(const ObjectMeshes& meshes) { return metatypeFile(metatypeRecords(meshes)); }

std::string metatypeFile(std::vector<std::string> records)
{
    LevelObjectFile file;
    file.records = std::move(records);
    return file.finish();
}

namespace {

// A plain object state of the sample's automats: state type 59/1, an entry instruction.
AutomatState objectState(const char* name, int instruction, int argument, std::vector<AutomatTransition> transitions)
{
    ObjectStateFields fields;
    fields.instructionId = instruction;
    fields.instructionArgument = argument;
    AutomatState state;
    state.type = stateType(1);
    state.name = name;
    state.extra = objectStateTail(fields);
    state.transitions = std::move(transitions);
    return state;
}

// Condition 39: trigger 0 was set (read once); condition 18: the state's animation ended.
constexpr std::int32_t kTriggered0 = 39;
constexpr std::int32_t kEndOfAnim = 18;

} // namespace

// The door starts closed: its first states close its portal (58/56) and make it obstruct
// (58/157), so the doorway is shut and blocked from the door's first update; then it waits.
// Triggered, it opens the doorway, then slides aside (its sound on entry) until the end of the
// animation (condition 18), and stays open.
std::string doorAutomat()
{
    AutomatState opening = objectState("opening", instructionId(177), DoorSound, {AutomatTransition({kEndOfAnim}, 6)});
    AutomatState open = objectState("open", -1, 0, {});
    ObjectStateFields fields;
    fields.instructionId = instructionId(177);
    fields.instructionArgument = DoorSound;
    fields.animName = "open";
    opening.extra = objectStateTail(fields);
    fields = ObjectStateFields();
    fields.animName = "idle_open";
    open.extra = objectStateTail(fields);
    return buildStateAutomat({
        objectState("close_portal", instructionId(56), 0, {AutomatTransition({sa::Always}, 1)}),
        objectState("obstruct", instructionId(157), 0, {AutomatTransition({sa::Always}, 2)}),
        objectState("closed", -1, 0, {AutomatTransition({kTriggered0}, 3)}),
        objectState("open_portal", instructionId(159), 0, {AutomatTransition({sa::Always}, 4)}),
        objectState("stop_obstructing", instructionId(70), 0, {AutomatTransition({sa::Always}, 5)}),
        opening,
        open,
    });
}

// A crate settles (its animation "settle") until the animation ends (condition 18), then rests.
std::string crateAutomat()
{
    AutomatState settle = objectState("settle", -1, 0, {AutomatTransition({kEndOfAnim}, 1)});
    AutomatState rest = objectState("rest", -1, 0, {});
    ObjectStateFields fields;
    fields.animName = "settle";
    settle.extra = objectStateTail(fields);
    fields.animName = "rest";
    rest.extra = objectStateTail(fields);
    return buildStateAutomat({settle, rest});
}

namespace {

constexpr int kDoorOpenMs = 500;
constexpr int kDoorKeys = 8;

} // namespace

std::vector<std::string> doorAnimationNames() { return {"open", "idle_open"}; }

std::string doorAnimationPath(const std::string& name)
{
    return "data/3d/door/animations/" + std::string(DoorAnimPrefix) + name + ".bdae";
}

namespace {

// An animation resource moving one node of a prop: `keys` + 1 evenly spaced position keys over
// `ms`, the node's offset at each key given by `place` of the key's share of the time (0 to 1).
std::string nodePositionAnimation(const std::string& node, int ms, int keys,
                                  const std::function<std::array<float, 3>(float)>& place)
{
    std::vector<std::int32_t> times;
    std::vector<float> places;
    for (int k = 0; k <= keys; ++k)
    {
        const std::array<float, 3> at = place(static_cast<float>(k) / static_cast<float>(keys));
        times.push_back(ms * k / keys);
        places.insert(places.end(), at.begin(), at.end());
    }
    return bdae::positionAnimationFile(node + "_position", node, ms, times, places);
}

} // namespace

std::string doorAnimationFile(const std::string& name)
{
    const bool opening = name == "open";
    if (!opening && name != "idle_open")
        return std::string();
    // The prop's one node, "door_panel", slides along +X (the wall's direction) with an easing start
    // and stop; the standing animation holds the end.
    return nodePositionAnimation("door_panel", kDoorOpenMs, kDoorKeys, [opening](float p) {
        const float eased = opening ? p * p * (3.f - 2.f * p) : 1.f;
        return std::array<float, 3>{eased * DoorPanelSlide, 0.f, 0.f};
    });
}

std::string doorDopeSheet()
{
    DopeSheetWriter writer;
    // Once, unlooped, at the speed it was recorded at.
    writer.sheet(std::string(DoorAnimPrefix) + "open").sound(0, DoorSlideSoundName, 0, 1, 0);
    return writer.finish();
}

namespace {

// The settling crate falls the last 6 units in its first 250 ms, as a body falls (from rest,
// the drop growing with the square of the time), and lies still for the rest of its 400 ms.
constexpr float kCrateDrop = 6.f;
constexpr int kCrateLandMs = 250;
constexpr int kCrateSettleMs = 400;
constexpr int kCrateKeys = 8;

} // namespace

std::vector<std::string> crateAnimationNames() { return {"settle", "rest"}; }

std::string crateAnimationPath(const std::string& name)
{
    return "data/3d/crate/animations/" + std::string(CrateAnimPrefix) + name + ".bdae";
}

std::string crateAnimationFile(const std::string& name)
{
    const bool settling = name == "settle";
    if (!settling && name != "rest")
        return std::string();
    // The crate prop's one node is "crate".
    return nodePositionAnimation("crate", kCrateSettleMs, kCrateKeys, [settling](float p) {
        const float falling = std::min(p * kCrateSettleMs / kCrateLandMs, 1.f);
        return std::array<float, 3>{0.f, settling ? kCrateDrop * (1.f - falling * falling) : 0.f, 0.f};
    });
}

std::string crateDopeSheet()
{
    DopeSheetWriter writer;
    writer.sheet(std::string(CrateAnimPrefix) + "settle").sound(CrateThudFrame, CrateThudSoundName, 0, 1, 0);
    return writer.finish();
}

namespace {

// An idle state (59/12) of the soldier's automats: its animation and an alternative one.
AutomatState idleState(const char* name, const char* anim, const char* alternative, std::vector<AutomatTransition> transitions)
{
    ObjectStateFields fields;
    fields.animName = anim;
    fields.blendTime = 200;
    AutomatState state;
    state.type = stateType(12);
    state.name = name;
    state.extra = extraNameStateTail(fields, alternative);
    state.transitions = std::move(transitions);
    return state;
}

// Conditions of a character's automat: a go-to order runs (103), crouched (160), walking (68)
// and running (69).
constexpr std::int32_t kGoingTo = 103;
constexpr std::int32_t kCrouched = 160;
constexpr std::int32_t kWalking = 68;
constexpr std::int32_t kRunning = 69;
// The player holds the trigger (208); the character shoots (209), reloads (212) or switches
// weapons (233); the state's animation ended (18).
constexpr std::int32_t kPressingTrigger = 208;
constexpr std::int32_t kShooting = 209;
constexpr std::int32_t kReloading = 212;
constexpr std::int32_t kSwitching = 233;
constexpr std::int32_t kAnimEnded = 18;
// The owner's grenade actions: grabbing (237), putting away (238) and throwing (239).
constexpr std::int32_t kGrabbingGrenade = 237;
constexpr std::int32_t kReleasingGrenade = 238;
constexpr std::int32_t kThrowingGrenade = 239;
// The character gets on a turret (242) or off it (243).
constexpr std::int32_t kGrabbingTurret = 242;
constexpr std::int32_t kReleasingTurret = 243;
// The player swaps for a rack's weapon (234).
constexpr std::int32_t kSwappingWeapon = 234;
// The player's health (102); a match is played (48); the player's loadout is chosen or its
// respawn time has run out (49).
constexpr std::int32_t kPlayerHealth = 102;
constexpr std::int32_t kInMatch = 48;
constexpr std::int32_t kSpawnAllowed = 49;

} // namespace

namespace {

// The soldier's fight, by condition: awareness level (98), has a cover zone (116), stands in
// it (118), the cover's time is up (131), the shoot target is an enemy (94) and aimed at (96),
// the weapon is empty (279), should jump down (66), landed (115), should flinch (143) and how
// (145–148), is blinded by a flash (158), and the seven death types (150–156).
constexpr std::int32_t kAwareness = 98;
constexpr std::int32_t kHasCover = 116;
constexpr std::int32_t kInCover = 118;
constexpr std::int32_t kCoverTimedOut = 131;
// The advance condition: false within the record's advance distance of the enemy it knows.
constexpr std::int32_t kAdvancing = 135;
constexpr std::int32_t kTargetIsEnemy = 94;
constexpr std::int32_t kAimed = 96;
constexpr std::int32_t kEmpty = 279;
// The reserve of the current weapon's ammunition type (282); on a turret (163).
constexpr std::int32_t kReserveAmmo = 282;
constexpr std::int32_t kOnTurret = 163;
constexpr std::int32_t kShouldJumpDown = 66;
constexpr std::int32_t kLanded = 115;
constexpr std::int32_t kShouldInteract = 201;
constexpr std::int32_t kFlinch = 143;
constexpr std::int32_t kFlinchSmall = 145;
constexpr std::int32_t kFlinchMedium = 146;
constexpr std::int32_t kFlinchBig = 147;
constexpr std::int32_t kFlinchMelee = 148;
constexpr std::int32_t kBlinded = 158;
constexpr std::int32_t kDeathFirst = 150;
constexpr std::int32_t kDeathLast = 156;

// The soldier automat's states, by index.
enum SoldierState
{
    kIdle,
    kMove,
    kCrouch,
    kCrouchMove,
    kStepAside,
    kRetreat,
    kShoot,
    kCoverSearch,
    kCoverSearchAgain,
    kToCover,
    kTakeCover,
    kChooseTarget,
    kAim,
    kBurstShot,
    kShotEnd,
    kBurstPause,
    kReload,
    kReloadFill,
    kReloadEnd,
    kAdvance,
    kJumpDown,
    kFlinchChoice,
    kFlinchSmallState,
    kFlinchMediumState,
    kFlinchBigState,
    kFlinchEnd,
    kDeathFall,
    kDeathHeavy,
    kDeathOverEdge,
    kDead,
    // (Added after the others, so the earlier states keep their indices.)
    kLand,
    kBlind,
    kGoToCover,
    kAdvanceEnd,
};

// A state of the soldier's automat: its type (59/n), animation and entry instruction (58/n,
// −1 none). Animations played once (a shot, a flinch, a death) are plain states (59/1), whose
// animation ends; stands are idle states (59/12).
AutomatState soldierState(int type, const char* name, const char* anim, int instruction, std::vector<AutomatTransition> transitions,
                          int argument = 0)
{
    ObjectStateFields fields;
    fields.animName = anim;
    fields.blendTime = 200;
    fields.instructionId = instruction >= 0 ? instructionId(instruction) : -1;
    fields.instructionArgument = argument;
    AutomatState state;
    state.type = stateType(type);
    state.name = name;
    // An idle state's alternative is its own animation: no other stand breaks into it.
    if (type == 12)
        state.extra = extraNameStateTail(fields, anim);
    else if (type == 19)
        state.extra = moveStateTail(fields, "walk_back", "walk_left", "walk_right", true);
    else
        state.extra = objectStateTail(fields);
    state.transitions = std::move(transitions);
    return state;
}

// What every living state tests first: a death of each type to its animation (the seven types
// share three: the plain and head-shot falls, the heavy ones, the falls over an edge), then a
// flinch, then a flash's blindness (a blinded soldier does nothing else, shots included).
std::vector<AutomatTransition> fighting(std::vector<AutomatTransition> own, bool flinches = true, bool blinds = true)
{
    std::vector<AutomatTransition> all;
    for (std::int32_t death = kDeathFirst; death <= kDeathLast; ++death)
    {
        // 150 type 1, 151 type 2, 152 type 3, 153 type 5, 154 type 6, 155 type 7, 156 type 4.
        const int to = death == 150 || death == 156 ? kDeathFall : death <= 152 ? kDeathHeavy : kDeathOverEdge;
        all.push_back(AutomatTransition({death}, to));
    }
    if (flinches)
        all.push_back(AutomatTransition({kFlinch}, kFlinchChoice));
    if (blinds)
        all.push_back(AutomatTransition({kBlinded}, kBlind));
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

AutomatTransition after(int ms, int to) { return AutomatTransition({sa::Greater, sa::TimeInState, sa::Number(ms)}, to); }

} // namespace

std::string soldierAutomat()
{
    ObjectStateFields walk;
    walk.animName = "walk_forward";
    walk.blendTime = 200;
    AutomatState move;
    move.type = stateType(19);
    move.name = "move";
    // The move state's sides are those of the walk's direction in the body's frame: positive x
    // is the soldier's right.
    move.extra = moveStateTail(walk, "walk_back", "walk_left", "walk_right", true);
    move.transitions = fighting({AutomatTransition({sa::Not, kGoingTo}, kIdle), AutomatTransition({kCrouched}, kCrouchMove)});
    ObjectStateFields crouchWalk;
    crouchWalk.animName = "crouch_walk";
    crouchWalk.blendTime = 200;
    AutomatState crouchMove;
    crouchMove.type = stateType(19);
    crouchMove.name = "crouch_move";
    crouchMove.extra = moveStateTail(crouchWalk, "crouch_walk_back", "crouch_walk_left", "crouch_walk_right", true);
    crouchMove.transitions =
        fighting({AutomatTransition({sa::Not, kGoingTo}, kCrouch), AutomatTransition({sa::Not, kCrouched}, kMove)});
    // Scripted moves, for those who drive the guard: trigger 1 steps aside, trigger 2 retreats;
    // the move state walks to the goal the instruction chose, and without one it stands again.
    const auto scripted = [](const char* name, int instruction) {
        return soldierState(12, name, "idle", instruction,
                            fighting({AutomatTransition({kGoingTo}, kMove), AutomatTransition({sa::Always}, kIdle)}));
    };
    // A go-to order of a script outranks the fight: the soldier walks it, then takes up the
    // fight again.
    const AutomatTransition ordered({kGoingTo}, kMove);
    // Calm: the stand asks for an awareness record on entry, and the soldier leaves it for the
    // fight once it knows of an enemy (awareness 3).
    AutomatState idle = idleState("idle", "idle", "idle_alt",
                                  fighting({AutomatTransition({kShooting}, kShoot), ordered, AutomatTransition({kCrouched}, kCrouch),
                                            AutomatTransition({kTriggered0 + 1}, kStepAside),
                                            AutomatTransition({kTriggered0 + 2}, kRetreat),
                                            AutomatTransition({sa::GreaterEqual, kAwareness, sa::Number(3)}, kCoverSearch)}));
    {
        ObjectStateFields fields;
        fields.animName = "idle";
        fields.blendTime = 200;
        fields.instructionId = instructionId(191);
        idle.extra = extraNameStateTail(fields, "idle_alt");
    }
    // The cover search looks at one zone per entry; a soldier that finds none after two looks
    // fights where it stands.
    const auto search = [&](const char* name, int next) {
        return soldierState(12, name, "idle", 110,
                            fighting({ordered, AutomatTransition({kHasCover}, kGoToCover), after(300, next)}));
    };
    // In cover: crouched (58/59), a target chosen (58/212), aimed at for the weapon's aim time
    // times the soldier's factor (58/8), then shots in bursts (58/271 with the crouched shot's
    // "fire" event, 58/92 after each) while the target is an enemy and the aim holds, each burst
    // aimed anew after its pause; an empty
    // weapon is reloaded (58/270, 58/167, 58/91); once the cover's time is up the soldier goes
    // after the enemy it lost (58/209, toward the enemy's spot) until it comes within its advance
    // distance of him.
    const std::vector<AutomatTransition> coverLeft = {ordered, AutomatTransition({kCoverTimedOut}, kAdvance)};
    const auto inCover = [&](std::vector<AutomatTransition> own) {
        std::vector<AutomatTransition> all = coverLeft;
        all.insert(all.end(), own.begin(), own.end());
        return fighting(all);
    };
    // A jump down at an interaction zone (59/14) the soldier stands in and has not used yet:
    // entering the state sets should-jump-down, 58/278 starts the jump, and the state's
    // animation carries the soldier off the ledge (the zone names no user, so its own
    // animation stays unresolved). When it has played, 58/117 lands it on the
    // floor below, which clears should-jump-down, and the fight goes on from a cover search.
    const AutomatTransition jump({kShouldInteract}, kJumpDown);
    // Flinch: the strength's animation, the flinch stopped on entry (58/289), then back to the
    // cover, or to the search without one.
    const auto flinch = [](const char* name, const char* anim) {
        return soldierState(1, name, anim, 289, fighting({AutomatTransition({kAnimEnded}, kFlinchEnd)}, false));
    };
    const auto death = [](const char* name, const char* anim) {
        return soldierState(1, name, anim, -1, {AutomatTransition({kAnimEnded}, kDead)});
    };
    return buildStateAutomat({
        idle,
        move,
        // Crouched where a walk ended (after a jump down, say), a soldier that knows of an
        // enemy takes up the fight again.
        idleState("crouch", "crouch_idle", "",
                  fighting({AutomatTransition({sa::Not, kCrouched}, kIdle), AutomatTransition({kGoingTo}, kCrouchMove),
                            AutomatTransition({sa::GreaterEqual, kAwareness, sa::Number(3)}, kCoverSearch)})),
        crouchMove,
        scripted("step_aside", 208),
        scripted("retreat", 210),
        // A shot, standing: the soldier's own "shoot" with its "fire" event, until the shot ends.
        idleState("shoot", "shoot", "", fighting({AutomatTransition({sa::Not, kShooting}, kIdle)})),
        search("cover_search", kCoverSearchAgain),
        search("cover_search_again", kTakeCover),
        // On the way to cover the soldier keeps firing (58/115 on): at its shoot target, or at the
        // enemy it sees ahead, a round each time its weapon's shot has played, as long as its
        // record lets it shoot on the move at all (a positive auto-shoot chance).
        soldierState(19, "to_cover", "walk_forward", 115,
                     fighting({jump, AutomatTransition({kInCover}, kTakeCover), AutomatTransition({sa::Not, kHasCover}, kCoverSearch)}),
                     1),
        soldierState(12, "take_cover", "cover_idle", 59, fighting({AutomatTransition({sa::Always}, kChooseTarget)})),
        soldierState(12, "choose_target", "cover_idle", 212,
                     inCover({AutomatTransition({kEmpty}, kReload), AutomatTransition({kTargetIsEnemy}, kAim), after(400, kTakeCover)})),
        soldierState(12, "aim", "cover_idle", 8,
                     inCover({AutomatTransition({kEmpty}, kReload), AutomatTransition({sa::Not, kTargetIsEnemy}, kChooseTarget),
                              AutomatTransition({kAimed}, kBurstShot)})),
        soldierState(1, "burst_shot", "crouch_shoot", 271, fighting({AutomatTransition({kAnimEnded}, kShotEnd)})),
        // Three shots in four go on with the burst; the others pause it.
        soldierState(12, "shot_end", "", 92,
                     inCover({AutomatTransition({kEmpty}, kReload),
                              AutomatTransition({sa::And, sa::And, kTargetIsEnemy, kAimed, sa::Less, sa::Random, sa::Number(75)},
                                                kBurstShot),
                              AutomatTransition({sa::Always}, kBurstPause)})),
        // The pause after a burst (700 ms) lowers the weapon (58/347): the next burst is aimed
        // anew, the weapon's aim time times the soldier's factor, so a target under fire gets
        // time between bursts to answer or to get out of the way.
        soldierState(12, "burst_pause", "cover_idle", 347, inCover({after(700, kChooseTarget)})),
        soldierState(12, "reload", "cover_idle", 270, fighting({after(1500, kReloadFill)})),
        soldierState(12, "reload_fill", "cover_idle", 167, fighting({AutomatTransition({sa::Always}, kReloadEnd)})),
        soldierState(12, "reload_end", "cover_idle", 91, fighting({AutomatTransition({sa::Always}, kChooseTarget)})),
        soldierState(19, "advance", "walk_forward", 209,
                     fighting({jump, AutomatTransition({sa::Not, kGoingTo}, kCoverSearch),
                               AutomatTransition({sa::Not, kAdvancing}, kAdvanceEnd), after(4000, kCoverSearch)})),
        soldierState(14, "jump_down", "jump_down", 278, fighting({AutomatTransition({kAnimEnded}, kLand)}, false, false)),
        soldierState(12, "flinch", "", -1,
                     fighting({AutomatTransition({kFlinchSmall}, kFlinchSmallState), AutomatTransition({kFlinchMedium}, kFlinchMediumState),
                               AutomatTransition({kFlinchBig}, kFlinchBigState), AutomatTransition({kFlinchMelee}, kFlinchMediumState),
                               AutomatTransition({sa::Always}, kFlinchEnd)},
                              false)),
        flinch("flinch_small", "flinch_small"),
        flinch("flinch_medium", "flinch_medium"),
        flinch("flinch_big", "flinch_big"),
        soldierState(12, "flinch_end", "", 289,
                     fighting({AutomatTransition({kInCover}, kTakeCover), AutomatTransition({kHasCover}, kGoToCover),
                               AutomatTransition({sa::Always}, kCoverSearch)},
                              false)),
        death("death_fall", "death_1"),
        death("death_heavy", "death_2"),
        death("death_over_edge", "death_3"),
        // Dead: the spawner's count of its dead (58/132); the last pose of the death stays.
        soldierState(12, "dead", "", 132, {}),
        soldierState(12, "land", "idle", 117,
                     fighting({AutomatTransition({sa::And, sa::Not, kShouldJumpDown, kLanded}, kCoverSearch)}, false, false)),
        // Blinded: he stands in his pain until he sees again, then looks for cover.
        soldierState(12, "blinded", "flinch_big", -1,
                     fighting({AutomatTransition({sa::Not, kBlinded}, kCoverSearch)}, false, false)),
        // The cover found becomes the soldier's goal (58/302), and it sets off.
        soldierState(12, "go_to_cover", "idle", 302, fighting({ordered, AutomatTransition({sa::Always}, kToCover)})),
        // Within its advance distance of the enemy the advance gives its go-to up (58/100) and
        // the soldier fights from there.
        soldierState(12, "advance_end", "idle", 100, fighting({AutomatTransition({sa::Always}, kCoverSearch)})),
    });
}

std::string playerAutomat()
{
    const auto moving = [](const char* name, const char* anim, std::vector<AutomatTransition> transitions) {
        ObjectStateFields fields;
        fields.animName = anim;
        fields.blendTime = 200;
        AutomatState state;
        state.type = stateType(1);
        state.name = name;
        state.extra = objectStateTail(fields);
        state.transitions = std::move(transitions);
        return state;
    };
    // Holding the trigger starts the shot from any state (state 4); letting go ends it
    // (state 5), then the player stands or moves again.
    const AutomatTransition trigger({kPressingTrigger}, 4);
    // An empty weapon with rounds in reserve reloads instead (58/270, state 15): the launcher,
    // whose clip is the rocket in hand, comes from the rack without one, and a FIRE that did
    // nothing until the reload button was pressed reads as a broken gun. A clip that runs dry
    // under the held trigger ends the shot, and the reload follows. The turret's gun has heat,
    // not a clip to reload.
    const std::vector<std::int32_t> reloadable = {sa::And, kEmpty,    sa::And,     sa::Not,      kReloading, sa::And,
                                                  sa::Not, kOnTurret, sa::Greater, kReserveAmmo, sa::Number(0)};
    std::vector<std::int32_t> pressedEmpty = {sa::And, kPressingTrigger};
    pressedEmpty.insert(pressedEmpty.end(), reloadable.begin(), reloadable.end());
    const AutomatTransition reloadOnTrigger(pressedEmpty, 15);
    AutomatState shoot = objectState("shoot", instructionId(271), 0,
                                     {AutomatTransition({sa::Not, kPressingTrigger}, 5), AutomatTransition(reloadable, 5)});
    AutomatState shootEnd = objectState("shoot_end", instructionId(92), 0, {AutomatTransition({sa::Always}, 0)});
    // Getting on a turret (action 21) and off it (22) from any stance: the gun taken (58/161)
    // and the player put on the turret (58/86); the gun put away (58/166) and the action ended
    // (58/90).
    const AutomatTransition grab({kGrabbingTurret}, 6);
    const AutomatTransition release({kReleasingTurret}, 8);
    // A swap at a rack (action 17): the rack's weapon taken (58/169) and the swap ended (58/93).
    const AutomatTransition swap({kSwappingWeapon}, 10);
    // In a match a dead player comes back once it may (58/199: unspawned and respawned at its
    // next update, which asks the match for the respawn), then waits to live; a respawn the
    // match has not granted within a few seconds is asked for again.
    const AutomatTransition dead({sa::And, kInMatch, sa::Not, kPlayerHealth}, 12);
    return buildStateAutomat({
        idleState("idle", "idle", "idle_alt",
                  {dead, reloadOnTrigger, trigger, AutomatTransition({kCrouched}, 3), AutomatTransition({kRunning}, 2),
                   AutomatTransition({kWalking}, 1), grab, release, swap}),
        moving("walk", "walk_forward",
               {reloadOnTrigger, trigger, AutomatTransition({kCrouched}, 3), AutomatTransition({sa::Not, kWalking}, 0),
                AutomatTransition({kRunning}, 2), grab, release, swap}),
        moving("run", "run",
               {reloadOnTrigger, trigger, AutomatTransition({kCrouched}, 3), AutomatTransition({sa::Not, kWalking}, 0),
                AutomatTransition({sa::Not, kRunning}, 1), grab, release, swap}),
        moving("crouch", "crouch_idle",
               {reloadOnTrigger, trigger, AutomatTransition({sa::Not, kCrouched}, 0), grab, release, swap}),
        shoot,
        shootEnd,
        objectState("grab_turret", instructionId(161), 0, {AutomatTransition({sa::Always}, 7)}),
        objectState("grab_turret_end", instructionId(86), 0, {AutomatTransition({sa::Always}, 0)}),
        objectState("release_turret", instructionId(166), 0, {AutomatTransition({sa::Always}, 9)}),
        objectState("release_turret_end", instructionId(90), 0, {AutomatTransition({sa::Always}, 0)}),
        objectState("swap", instructionId(169), 0, {AutomatTransition({sa::Always}, 11)}),
        objectState("swap_end", instructionId(93), 0, {AutomatTransition({sa::Always}, 0)}),
        // Dead for 0.6 s of the world's time at least (about 2 s, the death's slow motion
        // running it at 30 %): the match marks the loadout chosen as the player dies, so a
        // respawn allowed at once would undo a death before it showed.
        objectState("dead", -1, 0,
                    {AutomatTransition({kPlayerHealth}, 0),
                     AutomatTransition({sa::And, kSpawnAllowed, sa::Greater, sa::TimeInState, sa::Number(600)}, 13)}),
        objectState("respawn", instructionId(199), 0, {AutomatTransition({sa::Always}, 14)}),
        objectState("respawn_wait", -1, 0, {AutomatTransition({kPlayerHealth}, 0), after(3000, 12)}),
        // The reload is waited for: entered at once, the shot of a trigger still held would be
        // refused while the reload runs and never start after it. A reload that is refused or
        // ends lets the player stand again, and a trigger still held then fires.
        objectState("reload", instructionId(270), 0, {AutomatTransition({sa::Not, kReloading}, 0)}),
    });
}

std::string armsAutomat()
{
    const auto state = [](int type, const char* name, const char* anim, std::vector<AutomatTransition> transitions,
                          int blendTime = 200) {
        ObjectStateFields fields;
        fields.animName = anim;
        fields.blendTime = blendTime;
        AutomatState out;
        // The arms' plain states are of type 5: type 1 is their dead state, which the match
        // reads as "the player waits for a respawn".
        const int own = type == 1 ? 5 : type;
        out.type = stateType(own);
        out.name = name;
        out.extra = own == 5 ? objectStateTail(fields) : extraNameStateTail(fields, "");
        out.transitions = std::move(transitions);
        return out;
    };
    // The arms read the owner's conditions: walking (68), running (69) and crouched (160), and
    // its actions: a shot, a reload and a weapon switch, which the arms play from any state.
    // And the grenade's: its grab (action 13), its throw (15) and its putting away (14).
    // A dead player's arms wait in their dead state (17) until the player lives again. Outside
    // a match the death fails the mission first (18): the failure screen offers the restart
    // from the checkpoint.
    const AutomatTransition fails({sa::And, sa::Not, kInMatch, sa::Not, kPlayerHealth}, 18);
    const AutomatTransition dies({sa::Not, kPlayerHealth}, 17);
    const std::vector<AutomatTransition> actions = {fails, dies, AutomatTransition({kShooting}, 5), AutomatTransition({kReloading}, 6),
                                                    AutomatTransition({kSwitching}, 9), AutomatTransition({kGrabbingGrenade}, 12),
                                                    AutomatTransition({kThrowingGrenade}, 14),
                                                    AutomatTransition({kReleasingGrenade}, 16)};
    const auto with = [&actions](std::vector<AutomatTransition> own) {
        own.insert(own.begin(), actions.begin(), actions.end());
        return own;
    };
    // A per-weapon state (type 0): the arms' "<name>_<weapon>" of the weapon in hand, and the
    // weapon's own animation with it.
    const auto perWeapon = [](const char* name, const char* anim, const char* weaponAnim, int blendTime,
                              std::vector<AutomatTransition> transitions) {
        ObjectStateFields fields;
        fields.animName = anim;
        fields.blendTime = blendTime;
        AutomatState out;
        out.type = stateType(0);
        out.name = name;
        out.extra = extraNameStateTail(fields, weaponAnim);
        out.transitions = std::move(transitions);
        return out;
    };
    // The shot: "shoot_fp_<weapon>", the weapon's own "Shoot_fp" with it; its "fire" events fire.
    const AutomatState shoot = perWeapon("shoot", "shoot_fp*", "Shoot_fp", 50, {AutomatTransition({sa::Not, kShooting}, 1)});
    // The reload: "reload_<weapon>" (the launcher's takes and loads a rocket).
    const AutomatState reload = perWeapon("reload", "reload*", "", 200,
                                          {AutomatTransition({sa::Not, kReloading}, 1), AutomatTransition({kAnimEnded}, 7)});
    // The reload's and the switch's work is done once their animation has played: the clip
    // refilled from the reserve (58/167, the whole clip) and the reload ended (58/91); the
    // next weapon taken (58/170) and the switch ended (58/94).
    const auto step = [](const char* name, int instruction, int next) {
        return objectState(name, instructionId(instruction), 0, {AutomatTransition({sa::Always}, next)});
    };
    return buildStateAutomat({
        state(3, "wake", "", {AutomatTransition({sa::Greater, sa::TimeInState, sa::Number(400)}, 1)}),
        state(1, "idle", "idle",
              with({AutomatTransition({kCrouched}, 4), AutomatTransition({kRunning}, 3), AutomatTransition({kWalking}, 2)})),
        state(1, "walk", "walk",
              with({AutomatTransition({kCrouched}, 4), AutomatTransition({sa::Not, kWalking}, 1),
                    AutomatTransition({kRunning}, 3)})),
        state(0, "run", "run",
              with({AutomatTransition({kCrouched}, 4), AutomatTransition({sa::Not, kWalking}, 1),
                    AutomatTransition({sa::Not, kRunning}, 2)})),
        state(1, "crouch", "crouch", with({AutomatTransition({sa::Not, kCrouched}, 1)})),
        shoot,
        reload,
        step("reload_fill", 167, 8),
        step("reload_end", 91, 1),
        state(1, "switch", "switch", {AutomatTransition({sa::Not, kSwitching}, 1), AutomatTransition({kAnimEnded}, 10)}),
        step("switch_take", 170, 11),
        step("switch_end", 94, 1),
        // The grenade: the grab's event puts it in the hand, which holds it until the throw or
        // the putting away; the throw's event lets it go and the throw ends with its animation
        // (58/95); putting it away is done at once (58/165).
        // Their animations start at once, without a cross-fade: their events belong to them from
        // the first frame.
        state(1, "grenade_grab", "grenade_grab",
              {AutomatTransition({kThrowingGrenade}, 14), AutomatTransition({kReleasingGrenade}, 16),
               AutomatTransition({sa::Not, kGrabbingGrenade}, 1), AutomatTransition({kAnimEnded}, 13)},
              0),
        state(1, "grenade_hold", "idle",
              {AutomatTransition({kThrowingGrenade}, 14), AutomatTransition({kReleasingGrenade}, 16),
               AutomatTransition({sa::Not, kGrabbingGrenade}, 1)}),
        state(1, "grenade_throw", "grenade_throw",
              {AutomatTransition({sa::Not, kThrowingGrenade}, 1), AutomatTransition({kAnimEnded}, 15)}, 0),
        step("grenade_throw_end", 95, 1),
        step("grenade_put_away", 165, 1),
        objectState("dead", -1, 0, {AutomatTransition({kPlayerHealth}, 0)}),
        // The mission failed (58/109) for the world's first fail reason: the player was killed.
        objectState("mission_failed", instructionId(109), KilledFailReason, {AutomatTransition({sa::Always}, 17)}),
    });
}

std::string pickupAutomat()
{
    return buildStateAutomat({
        objectState("wait", -1, 0, {AutomatTransition({kTriggered0}, 1)}),
        objectState("taken", instructionId(350), 0, {}),
    });
}

std::string rackAutomat()
{
    // Condition 188: the player's distance on the floor; 220 to 222: the player's pick of
    // button 0 to 2.
    constexpr std::int32_t kPlayerDistance = 188;
    constexpr std::int32_t kPick0 = 220;
    // A swap is performed by the player's automat in the frames after the pick.
    constexpr int kSwapMs = 300;
    const auto pick = [](int button) {
        return objectState("pick", instructionId(229), button, {AutomatTransition({sa::Always}, 5)});
    };
    return buildStateAutomat({
        objectState("away", -1, 0, {AutomatTransition({sa::Less, kPlayerDistance, sa::Number(RackReach)}, 1)}),
        objectState("show", instructionId(78), 0,
                    {AutomatTransition({sa::Greater, kPlayerDistance, sa::Number(RackReach + 50)}, 6),
                     AutomatTransition({kPick0}, 2), AutomatTransition({kPick0 + 1}, 3),
                     AutomatTransition({kPick0 + 2}, 4)}),
        pick(0),
        pick(1),
        pick(2),
        objectState("swapping", -1, 0, {AutomatTransition({sa::Greater, sa::TimeInState, sa::Number(kSwapMs)}, 1)}),
        objectState("hide", instructionId(131), 0, {AutomatTransition({sa::Always}, 0)}),
    });
}

std::string exitAutomat()
{
    return buildStateAutomat({
        objectState("wait", -1, 0, {AutomatTransition({kTriggered0}, 1)}),
        objectState("done", -1, 0, {AutomatTransition({sa::Greater, sa::TimeInState, sa::Number(500)}, 2)}),
        objectState("end", instructionId(46), 0, {}),
    });
}

std::string railingAutomat()
{
    // 58/153 and 58/154 enter and leave an anti-jump zone of the player's, a railing's with a
    // nonzero argument.
    constexpr std::int32_t kRailing = 1;
    return buildStateAutomat({
        objectState("outside", -1, 0, {AutomatTransition({kTriggered0 + 1}, 1)}),
        objectState("inside", instructionId(153), kRailing, {AutomatTransition({kTriggered0}, 2)}),
        objectState("left", instructionId(154), kRailing, {AutomatTransition({sa::Always}, 0)}),
    });
}

std::string bombSiteAutomat()
{
    // Condition 323: the triggerer is a character of the first team. Instruction 55 clears the
    // triggers, 276 and 43 start and cancel the triggerer's defuse.
    constexpr std::int32_t kTriggererDefends = 323;
    return buildStateAutomat({
        // Entering counts 1 (trigger 1), leaving back to 0 (trigger 0); a leave noticed while
        // clear is dropped, so that it cannot cancel the next defuse at once.
        objectState("clear", instructionId(55), 0,
                    {AutomatTransition({kTriggered0 + 1}, 1), AutomatTransition({kTriggered0}, 4)}),
        objectState("entered", -1, 0,
                    {AutomatTransition({kTriggererDefends}, 2), AutomatTransition({sa::Always}, 0)}),
        objectState("defusing", instructionId(276), 0, {AutomatTransition({kTriggered0}, 3)}),
        objectState("left", instructionId(43), 0, {AutomatTransition({sa::Always}, 0)}),
        objectState("emptied", -1, 0, {AutomatTransition({sa::Always}, 0)}),
    });
}

// A grenade flies until its explosion test holds (condition 56/248), then deals its blast
// (58/61 over the blast radius, with the record's melee damage), is heard by the thrower's
// enemies (58/75), plays the explosion, blinds for a flash grenade (58/112), and unspawns
// (58/350) back into the pool.
std::string grenadeAutomat(bool flash)
{
    std::vector<AutomatState> states = {
        objectState("flying", -1, 0, {AutomatTransition({conditionConstant(248)}, 1)}),
        objectState("blast", instructionId(61), grenade::BlastRadius, {AutomatTransition({sa::Always}, 2)}),
        objectState("heard", instructionId(75), 0, {AutomatTransition({sa::Always}, 3)}),
        objectState("sound", instructionId(177), grenade::ExplosionSound, {AutomatTransition({sa::Always}, 4)}),
    };
    if (flash)
        states.push_back(objectState("flash", instructionId(112), grenade::FlashRadius, {AutomatTransition({sa::Always}, 5)}));
    else
        // The frag's fireball where it went off (58/262: an object of the metatype, here).
        states.push_back(objectState("fireball", instructionId(262), MetaExplosion, {AutomatTransition({sa::Always}, 5)}));
    states.push_back(objectState("end", instructionId(350), 0, {}));
    return buildStateAutomat(states);
}

// A rocket flies until it hits (condition 56/57), then explodes the same way, leaves its
// fireball and unspawns.
std::string rocketAutomat()
{
    return buildStateAutomat({
        objectState("flying", -1, 0, {AutomatTransition({conditionConstant(57)}, 1)}),
        objectState("blast", instructionId(61), grenade::RocketRadius, {AutomatTransition({sa::Always}, 2)}),
        objectState("heard", instructionId(75), 0, {AutomatTransition({sa::Always}, 3)}),
        objectState("sound", instructionId(177), grenade::ExplosionSound, {AutomatTransition({sa::Always}, 4)}),
        objectState("fireball", instructionId(262), MetaExplosion, {AutomatTransition({sa::Always}, 5)}),
        objectState("end", instructionId(350), 0, {}),
    });
}

// The explosion object shows its fireball for a moment, then goes back to its pool (58/350).
std::string explosionAutomat()
{
    return buildStateAutomat({
        objectState("burning", -1, 0,
                    {AutomatTransition({sa::Greater, sa::TimeInState, sa::Number(grenade::ExplosionShowMs)}, 1)}),
        objectState("end", instructionId(350), 0, {}),
    });
}

std::string airStrikeAutomat()
{
    std::vector<AutomatState> states = {objectState("wait", -1, 0, {AutomatTransition({kTriggered0}, 1)})};
    for (int n = 1; n <= AirStrikeRockets; ++n)
        states.push_back(objectState(
            "drop", instructionId(80), AirStrikeRadius,
            {AutomatTransition({sa::Greater, sa::TimeInState, sa::Number(n < AirStrikeRockets ? AirStrikeSpacingMs : 0)},
                               n + 1)}));
    states.push_back(objectState("done", -1, 0, {}));
    return buildStateAutomat(states);
}

// ---- the turret and the truck

namespace {

// Conditions of the turret's automat: the player asked to leave the turret it uses (165); of the
// truck's: its objective reached (52) and a target left (83).
constexpr std::int32_t kLeaveTurret = 165;
constexpr std::int32_t kObjectiveReached = 52;
constexpr std::int32_t kHasTarget = 83;

// The heat-locked machine gun: its limits (60° to each side, 20° down, 30° up), a quick lag
// behind the view and 10 rounds a second.
TurretRecord turretBase(TurretRecord record, const ObjectMeshes& meshes)
{
    record.mesh = meshes.turret;
    record.flags |= objectFlag(27);
    record.modelPattern = "turret";
    record.weaponType = 0;
    record.clipSize = 100;
    record.roundsPerMinute = 600;
    record.sideLimit = TurretSideLimit;
    record.pitchMin = TurretPitchDown;
    record.pitchMax = TurretPitchUp;
    record.follow = 100;
    record.damping = 400;
    record.friction = 10;
    // A weapon reads nine cone values for each stance; the gun does not spread.
    record.coneCrouched.assign(9, 0);
    record.coneStanding.assign(9, 0);
    record.coneCrouchedAiming.assign(9, 0);
    record.coneStandingAiming.assign(9, 0);
    return record;
}

} // namespace

TurretRecord turretRecord(const ObjectMeshes& meshes)
{
    // At the back of the vault's platform, at its west end, away from the ramp and the square
    // straight ahead of it, facing the gallery (yaw 180°), free (object flag 19/17) for whoever
    // gets on it.
    TurretRecord turret = turretBase(placed(TurretRecord(ClassTurret, -1, TurretName), -330, 2240, meshes.turret, 180), meshes);
    turret.position[1] = kPlatform;
    turret.flags |= objectFlag(17);
    if (meshes.turretAutomat >= 0)
        turret.automat = {meshes.turretAutomat};
    return turret;
}

TurretRecord turretGunRecord(const ObjectMeshes& meshes)
{
    return turretBase(TurretRecord(ClassTurret, MetaTurretGun, "turretgun"), meshes);
}

VehicleRecord truckRecord(const ObjectMeshes& meshes)
{
    // Along the hall's east side facing the door, clear of the walk from the player to the
    // door; it drives to its waypoint (240, 520) and stops within 40 of it.
    VehicleRecord record = placed(VehicleRecord(ClassVehicle, -1, TruckName), 240, 150, meshes.truck);
    record.teamMask = SidePlayer;
    record.health = 500;
    record.targetName = "truck_wp_%d";
    record.animPrefix = truck::AnimPrefix;
    record.motionNode = truck::MotionNode;
    record.maxSpeed = 200;
    record.acceleration = 150;
    record.maxSteer = 25;
    record.steerRate = 60;
    record.steerReturnRate = 90;
    record.arrivalDistance = TruckArrivalDistance;
    record.passDistance = 0;
    record.hitPitchImpulse = 2;
    record.hitRollImpulse = 2;
    record.pitchSpringAngle = 4;
    record.rollSpringAngle = 3;
    record.pitchSpringStiffness = record.rollSpringStiffness = 40;
    record.pitchSpringDamping = record.rollSpringDamping = 300;
    record.engineSound = TruckEngineSound;
    record.engineSoundParam = 25;
    if (meshes.truckAutomat >= 0)
        record.automat = {meshes.truckAutomat};
    return record;
}

std::string truckAutomat()
{
    const auto state = [](int type, const char* name, const char* anim, const char* target,
                          std::vector<AutomatTransition> transitions) {
        ObjectStateFields fields;
        fields.animName = anim;
        fields.blendTime = 200;
        fields.targetName = target;
        AutomatState out;
        out.type = stateType(type);
        out.name = name;
        out.extra = type == 19 ? moveStateTail(fields, "", "", "", false) : objectStateTail(fields);
        out.transitions = std::move(transitions);
        return out;
    };
    // Waiting until triggered, driving to the first waypoint, then to each next one while one
    // is left (its objective counts once the truck has driven half a second toward it: it first
    // drives on to the point it was steering at), and standing at the last.
    return buildStateAutomat({
        state(1, "idle", "idle", "", {AutomatTransition({kTriggered0}, 1)}),
        state(19, "drive", "drive", "first", {AutomatTransition({kObjectiveReached}, 2)}),
        state(1, "next", "", "next", {AutomatTransition({kHasTarget}, 3), AutomatTransition({sa::Always}, 4)}),
        state(19, "drive_on", "drive", "",
              {AutomatTransition({sa::And, kObjectiveReached, sa::Greater, sa::TimeInState, sa::Number(500)}, 2)}),
        state(1, "stop", "idle", "", {}),
    });
}

std::string turretAutomat()
{
    // Triggered (the player touched it), the player gets on (58/145); asked to leave (the HUD's
    // exit button), it gets off (58/148) and the turret waits again.
    return buildStateAutomat({
        objectState("free", -1, 0, {AutomatTransition({kTriggered0}, 1)}),
        objectState("grab", instructionId(145), 0, {AutomatTransition({sa::Always}, 2)}),
        objectState("used", -1, 0, {AutomatTransition({kLeaveTurret}, 3)}),
        objectState("release", instructionId(148), 0, {AutomatTransition({sa::Always}, 0)}),
    });
}

} // namespace sample
} // namespace test
} // namespace tarn

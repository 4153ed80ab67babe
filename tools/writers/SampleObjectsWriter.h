#pragma once
// The sample level's object set and its metatype file (resource 5149), and the box stand-ins of
// the 3D objects their records name. Between them every record type occurs at least once.
//
// The object set, by room (the hall from z 0, the gallery from z 800, the vault from z 1600):
// - hall: "player" (the main character, a soldier), three crates drawn from the crate pool, "zone_door"
//   as two records of one name (the second adds a box to the first), "rack_hall", the sniper
//   rifle's rack by the right wall, "truck_hall" with its waypoint, "sp_hall" and "group_hall" in the back corner, "zone_spawn";
// - the hall-gallery doorway: "door_hall";
// - gallery: "guard" (a soldier at the back, who goes into cover behind the low wall),
//   "cover_gallery", "ammo_gallery" (on the walk past the wall's right end), the gallery's
//   objective marker;
// - vault: "jump_vault", "rail_vault", "turret_vault", "zone_ramp" and
//   "marker_ramp", and on the platform "zone_exit",
//   "obj_exit" and the vault's objective marker.
// The metatype file holds the arms, the rifle and the pistol, three grenades, the rocket, the
// impact and blood marks, a single-weapon rack per weapon, a spawnable soldier, a multiplayer
// spawn point, a trigger zone that never merges, the player's knife and leg, the ammunition box a
// rack hands out and a match flag, at the indices of GameConstants.h.

#include <string>
#include <vector>

#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/WeaponModel.h"

namespace tarn {
namespace test {
namespace sample {

// Where the gallery's guard stands before he is alerted: at the gallery's back, behind the first
// spot of the low wall's cover zone, so that he goes into it toward the hall's doorway.
constexpr int GuardX = -128;
constexpr int GuardZ = 1560;
// The gallery's ammunition box: beside the low wall's right end (as the wall runs across the
// gallery; its left end seen from the hall's doorway), on the doorway's side of it, and how far
// its zone reaches round it in x and z.
constexpr int AmmoBoxX = 250;
constexpr int AmmoBoxZ = 1050;
constexpr int AmmoBoxReach = 90;

// The player's health comes back at 10 points a second from 3 seconds after the last hit (the
// mission's player and the match's players alike).
constexpr int PlayerRegenRate = 10;
constexpr int PlayerRegenDelay = 3000;

// Resource ids of the 3D objects the records name.
struct ObjectMeshes
{
    int crate = -1;
    int soldier = -1;
    int item = -1;
    int truck = -1;
    int turret = -1;
    int door = -1;
    // The automats of the door and of the exit zone.
    int doorAutomat = -1;
    // The crates' automat (−1: the crates stand without one).
    int crateAutomat = -1;
    int exitAutomat = -1;
    // The automat of the railing along the vault's platform's front.
    int railingAutomat = -1;
    // The automats of the guard and of the player.
    int soldierAutomat = -1;
    int playerAutomat = -1;
    // The first-person arms, their eyelids and the arms' automat.
    int arms = -1;
    int eyelids = -1;
    int armsAutomat = -1;
    // The weapons' models and their single-weapon racks' models, by weapon kind (−1: the item's).
    int weapons[weapon::KindCount] = {-1, -1, -1, -1, -1};
    int racks[weapon::KindCount] = {-1, -1, -1, -1, -1};
    // The ammunition box, the three-button rack, the match flag and the pick-up's automat.
    int ammoBox = -1;
    int rack3 = -1;
    int flag = -1;
    int pickupAutomat = -1;
    // The three-button rack's automat.
    int rackAutomat = -1;
    // The spawn points' marker, and the exit's; the stripes on the vault platform's edge.
    int spawnMarker = -1;
    int exitMarker = -1;
    int platformEdge = -1;
    // The grenades' models by kind (GrenadeModel.h), the rocket's, and their automats (−1: the
    // item's model, no automat).
    int grenades[3] = {-1, -1, -1};
    int rocket = -1;
    int grenadeAutomat = -1;
    int flashAutomat = -1;
    int rocketAutomat = -1;
    // The automats of the truck and of the turret.
    int truckAutomat = -1;
    int turretAutomat = -1;
    // The pooled impact and blood marks (−1: the item's).
    int impact = -1;
    int blood = -1;
    // The explosion object and its automat.
    int explosion = -1;
    int explosionAutomat = -1;
    // The hall's air strike's automat.
    int airStrikeAutomat = -1;
};

// The stand-in 3D objects: paths and bytes, in the order of ObjectMeshes after the crate (the
// arms' model and the eyelids after the door).
struct StandIn
{
    std::string path;
    std::string bytes;
};
std::vector<StandIn> objectStandIns(const std::string& shaderFolder);
// Paths of the stand-ins only (no bytes made).
std::vector<std::string> objectStandInPaths();

// The sample's player at (x, z), facing `yaw`: its figure, automat, weapons, ammunition,
// grenades and health as the mission starts (the stress level places the same player).
CharacterRecord playerRecord(int x, int z, const ObjectMeshes& meshes, int yaw);

std::string objectSet(const ObjectMeshes& meshes);
// The door's automat: closed until triggered (trigger 0), then its doorway opens, it stops
// obstructing and plays its sound, and it stays open.
std::string doorAutomat();
// The exit zone's automat: waiting until triggered, then 500 ms later the level ends.
std::string exitAutomat();
// The railing zone's automat, for a zone that watches the player alone and sends the count of
// those inside as its trigger: while he is inside, he may not jump down (58/153 and 58/154 with
// a railing's argument), so a ledge with a railing holds him as the railing drawn along it does.
std::string railingAutomat();
// A bomb site's automat, for a zone that watches the local player alone and sends the count of
// those inside as its trigger: a first-team player who enters starts defusing (58/276), and
// cancels (58/43) on leaving; the second team's players do nothing there.
std::string bombSiteAutomat();
// A pick-up's automat: waiting until entered (trigger 0), then it is gone (58/350).
std::string pickupAutomat();
// The hall's single-weapon rack of the scoped sniper rifle.
constexpr const char* SniperRackName = "rack_sniper";
// The racks' automat: their buttons shown on the HUD while the player stands within
// RackReach of it, hidden once farther than RackReach + 50; a press of button n (the player's
// weapon pick n, which it ends) swaps the player's weapon for the button's (58/229 n), and the
// buttons are shown again with what the swap left on them.
constexpr int RackReach = 200;
std::string rackAutomat();
// The soldier's automat (the guard's): standing (state type 59/12, its idle and alternative
// idle) until a go-to order is running (condition 103), then walking it (59/19, walking forward,
// back and to either side, blended by the direction of the path) until the order is done; both
// crouched (condition 160) the same way on the crouched idle and walk. No combat. From the stand,
// trigger 1 steps aside (instruction 58/208) and trigger 2 retreats (58/210), then walks there.
std::string soldierAutomat();
// The player's automat: standing until the movement stick walks it (condition 68), running
// while the stick is pushed past the walk (69), crouched (160) whatever it does. Plain states:
// the player moves by its speed.
std::string playerAutomat();
// The arms' automat: the eyes open (the eyelid state, 59/3) for 400 ms, then the hands follow
// the player's stance: idle, walking, running (the weapon state 59/0, on the walk's animation
// until a weapon gives it its own) and crouched.
std::string armsAutomat();
// The door's latch, which its automat plays as the door starts opening (instruction 58/177), and
// the slide its dope sheet plays at the opening animation's first frame.
constexpr int DoorSound = 4762;
constexpr int DoorSlideSound = 4763;
// The slide's resource name, as the dope sheet names it.
constexpr const char* DoorSlideSoundName = "lvl_4763_door_slide_wav";
// The door's dope resource ("door_animations_dope", the name the game derives from the
// animations' folder): the slide at frame 0 of "door_open".
constexpr const char* DoorDopePath = "data/3d/door/door_animations.dope";
std::string doorDopeSheet();
// The door stands in the hall's doorway, on the line of the wall between the hall and the gallery.
constexpr int DoorZ = 825;
// The door's panel, in its own coordinates: 240 wide about its middle, so that closed its sides
// reach 5 into the doorway's jambs (230 apart); 300 high from the floor, so that its top stands in the wall
// above the 250-high opening; 10 thick about the wall line, halfway between the 20-thick wall's
// faces. No face of the panel then lies in a face of the wall, where the two would fight for the
// same pixels and the wall would show through the panel in stripes (or the panel through the
// wall), neither closed nor open.
constexpr int DoorPanelHalfWidth = 120;
constexpr int DoorPanelHeight = 300;
constexpr int DoorPanelHalfThickness = 5;
// The door slides open along the hall's wall: "door_open" moves it its own width (DoorPanelSlide)
// aside in half a second, into the wall past the jamb, and "door_idle_open" keeps it there (one
// resource each, under the door's "animations" folder).
constexpr int DoorPanelSlide = 2 * DoorPanelHalfWidth;
constexpr const char* DoorAnimPrefix = "door_";
std::vector<std::string> doorAnimationNames();
std::string doorAnimationPath(const std::string& name);
std::string doorAnimationFile(const std::string& name);
// The crates settle at the start: "crate_settle" drops the crate's box the last few units onto
// the floor in its first quarter second, then "crate_rest" keeps it there; the crates' dope
// sheet thuds as the box lands (frame 7, 233 ms). The automat plays one, then the other.
constexpr const char* CrateAnimPrefix = "crate_";
constexpr int CrateThudSound = 4764;
constexpr const char* CrateThudSoundName = "lvl_4764_crate_thud_wav";
constexpr int CrateThudFrame = 7;
constexpr const char* CrateDopePath = "data/3d/crate/crate_animations.dope";
std::vector<std::string> crateAnimationNames();
std::string crateAnimationPath(const std::string& name);
std::string crateAnimationFile(const std::string& name);
std::string crateAutomat();
std::string crateDopeSheet();
// The metatype file's records, by index (an empty record where a slot is unused), and the file.
std::vector<std::string> metatypeRecords(const ObjectMeshes& meshes);
std::string metatypeFile(const ObjectMeshes& meshes);
std::string metatypeFile(std::vector<std::string> records);

// The names the set gives the objects the objectives lead to (see SampleLevelWriter.h).
constexpr const char* ExitZone = "zone_exit";
// The exit: the green square on the vault's platform, as wide as the ramp (x 200 to 400) and
// straight ahead of it, from z 2150 (50 past the ramp's top) to 2350; the zone that ends the
// level is the square itself. So a player who walks straight on from anywhere on the ramp's top
// steps onto it, and wherever his feet are on it he is in the zone.
constexpr int ExitZoneX0 = 200;
constexpr int ExitZoneSizeX = 200;
constexpr int ExitMiddleX = ExitZoneX0 + ExitZoneSizeX / 2;
constexpr int ExitZoneZ0 = 2150;
constexpr int ExitZoneSizeZ = 200;
constexpr int ExitMiddleZ = ExitZoneZ0 + ExitZoneSizeZ / 2;
// The exit's marker, which the objective arrow points at, under the square's middle: its height
// over the platform's top (below it, out of every eye's reach; see the record).
constexpr int ExitMarkerHeight = -130;

// The grenades' automat (the flash grenade's blinds as well) and the rocket's: flying until the
// explosion test or the hit, then the blast, the explosion's sound, and back into the pool.
std::string grenadeAutomat(bool flash);
std::string rocketAutomat();
// The explosion object: its fireball shown for grenade::ExplosionShowMs, then back to its pool.
std::string explosionAutomat();
// How far short of its enemy a soldier going after him stops (its record's advance distance).
constexpr int SoldierAdvanceDistance = 400;
// ---- the air strike
// "airstrike_hall" calls in an air strike on the hall's east side, off the walk to the door and
// clear of the truck: once the player stands in "zone_airstrike" around the hall's rack facing
// east (the zone tests the facing), it drops AirStrikeRockets rockets, AirStrikeSpacingMs apart,
// each from high above the open hall onto a spot within AirStrikeRadius of it. The player who
// turns from the rack back toward the hall sees them fall and burst in front of him, too far off
// to be hurt where he stands.
constexpr const char* AirStrikeName = "airstrike_hall";
constexpr const char* AirStrikeZone = "zone_airstrike";
constexpr int AirStrikeX = 270;
constexpr int AirStrikeZ = 640;
constexpr int AirStrikeRadius = 100;
constexpr int AirStrikeRockets = 3;
constexpr int AirStrikeSpacingMs = 400;
// Its automat: waiting until triggered (trigger 0), then each rocket dropped (58/80 with the
// radius) in turn, then done.
std::string airStrikeAutomat();
// ---- the turret and the truck
// "turret_vault" at the back of the vault's platform facing the gallery, its gun turning 60°
// to each side, 20° down and 30° up; the player's turret gun (metatype MetaTurretGun) has the
// same limits.
constexpr const char* TurretName = "turret_vault";
constexpr int TurretSideLimit = 60;
constexpr int TurretPitchDown = 20;
constexpr int TurretPitchUp = 30;
// "truck_hall" along the hall's east side: triggered, it drives to its waypoint "truck_wp_0"
// and stops within its arrival distance of it; its engine sound.
constexpr const char* TruckName = "truck_hall";
constexpr int TruckArrivalDistance = 40;
constexpr int TruckEngineSound = 4730;
// The truck's automat: idle until triggered (trigger 0), then driving (59/19) to each of its
// waypoints in turn, then stopped.
std::string truckAutomat();
// The turret's automat: free until triggered, then the player gets on (58/145); the player's
// request to leave (the HUD's "ExitTurret") gets it off (58/148).
std::string turretAutomat();

} // namespace sample
} // namespace test
} // namespace tarn

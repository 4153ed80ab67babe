#pragma once
// The sample level of the sample application folder, as files of the resource index: the
// campaign's chapter table (one chapter of two sections: "sample.array", then "sample2.array",
// the same level seen from "start_eye2"), both world descriptors, the level's main object and
// the resources named after it ("sample_room", "sample_light_bdae", "sample_wmap", the gallery's
// fan "sample_dynamic_bdae"), its low-detail object, floor and path-finding grid, sky box, crate
// pool, object set and metatype file (SampleObjectsWriter.h) with their box stand-ins, the
// objectives, the objective pointer, the in-game movies, the HUD's sprite sheet and banks, layout
// table and layout (every control and read-out of the HUD), the soldier's animations, dope sheet and
// automats, and the sounds the game plays by id (the front end's music among them). Paths
// first (some at the ids the game asks for), then the bytes once every path has its id.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SampleObjectsWriter.h"
#include "tools/writers/WorldWriter.h"

namespace tarn {
namespace test {
namespace sample {

// Ids the game asks for by number.
constexpr int ChapterTable = 2;
constexpr int SpriteTexture = 34;
constexpr int ObjectivePointer = 1466;
constexpr int HudLayouts = 5123;
constexpr int InGameMovie = 5144;
constexpr int Metatypes = 5149;

// The level's texts are the language file's second table ("Level"): text id (1 << 16) | n.
constexpr int TextTable = 1;
constexpr int TitleText = (TextTable << 16) | 0;
constexpr int ObjectivesText = (TextTable << 16) | 1;
constexpr int SituationText = (TextTable << 16) | 2;
constexpr int EngagementText = (TextTable << 16) | 3;
constexpr int IntroTitleText = (TextTable << 16) | 4;
constexpr int IntroPositionText = (TextTable << 16) | 5;
constexpr int IntroCharacterText = (TextTable << 16) | 6;
constexpr int IntroTimeText = (TextTable << 16) | 7;
constexpr int ObjectiveText = (TextTable << 16) | 8;
// The mission: "reach the gallery", "kill the guard", "climb the ramp", then "reach the vault"
// (ObjectiveText), each with a title.
constexpr int GalleryObjectiveText = (TextTable << 16) | 9;
constexpr int GalleryTitleText = (TextTable << 16) | 10;
constexpr int VaultTitleText = (TextTable << 16) | 11;
// The guard's objective: its text and title.
constexpr int GuardObjectiveText = (TextTable << 16) | 12;
constexpr int GuardTitleText = (TextTable << 16) | 13;
// Why the mission failed: the world's fail reasons, by index (the player's death is the first).
constexpr int KilledText = (TextTable << 16) | 14;
constexpr int KilledFailReason = 0;
// The objects the two objectives lead to (markers of the object set).
constexpr const char* GalleryMarker = "marker_gallery";
constexpr const char* VaultMarker = "marker_vault";
// Between the guard and the exit, "climb the ramp" leads to the foot of the vault's ramp (a
// marker at eye height over it, which "zone_ramp" triggers), with a title.
constexpr int RampObjectiveText = (TextTable << 16) | 15;
constexpr int RampTitleText = (TextTable << 16) | 16;
constexpr const char* RampMarker = "marker_ramp";
// The ramp: straight ahead of the vault's doorway, as wide as its passage (x 200 to 400), its
// side along the vault's east wall, rising 120 from the floor at z 1800 to the platform's top at
// z 2100 (three tiles, 40 each), with the 100-deep strip of floor between the passage and its
// foot. On its west side the floor runs beside its first two tiles, and the platform's front
// stands beside its top one. Out of the passage the way to the exit's square is one straight
// line: with the ramp in the vault's middle, 300 off the passage's line, players came out facing
// the floor beside it, walked up that floor to the platform's front and lost minutes there
// before they found the planks. (Before that a ramp rose across the vault along a side wall, its
// foot against the wall the player came in through: it could be stepped onto only from its side.)
constexpr int RampX0 = 200;
constexpr int RampX1 = 400;
constexpr int RampZ0 = 1800;
constexpr int RampZ1 = 2100;
constexpr int RampRise = 120;
// Where the ramp's foot is: its marker, over the ramp's first tile.
constexpr int RampFootX = (RampX0 + RampX1) / 2;
constexpr int RampFootZ = 1840;
// The zone that completes "climb the ramp": the whole ramp, wherever a player stands on its
// planks (to 10 onto the platform, where its top meets it), and no floor beside or before it. A
// zone that reached onto the floor along the ramp's side completed the objective for a player who
// stood below the ramp's high part, and the arrow then led him to the exit over the platform's
// railing, which cannot be reached from there.
constexpr const char* RampZone = "zone_ramp";
constexpr int RampZoneX = (RampX0 + RampX1) / 2;
constexpr int RampZoneZ = (RampZ0 + RampZ1 + 10) / 2;
constexpr int RampZoneSizeX = RampX1 - RampX0;
constexpr int RampZoneSizeZ = RampZ1 - RampZ0 + 10;

// The gallery's fan ("sample_dynamic.bdae", node "dynamic_gallery"): its hub on the back wall and
// its blades' length. It turns high in the back wall's corner on the right seen from the hall,
// over no one's head (a bare bar there was taken for a floating rifle), its blades' circle clear
// of the guard's post, the walls and the ceiling.
constexpr float FanHub[3] = {-300, 310, 1605};
constexpr float FanRadius = 80;

// Where the HUD's pause button is on a 1024 x 600 screen (pixels): its centre and the
// side of its square touch zone.
constexpr int PauseButtonX = 970;
constexpr int PauseButtonY = 50;
constexpr int PauseButtonZone = 80;

// The HUD's movement stick, bottom left on a 1024 x 600 screen: its centre, the reach of its tip
// (pixels from the centre at which the stick is pushed all the way) and the side of the tip's
// square touch zone.
constexpr int MoveStickX = 150;
constexpr int MoveStickY = 460;
constexpr int MoveStickReach = 60;
constexpr int MoveStickZone = 160;
// The stick's dead zone (pixels) and its sensitivity (percent): pushed all the way, past the
// dead zone, it gives a deflection of about 1 (60 / 52 × 0.86); the player walks up to 60 % of
// that (6/76) and runs beyond.
constexpr int MoveStickDeadZone = 8;
constexpr int MoveStickSensitivity = 86;
// The camera pad, right, clear of the loading screen's start button: its centre and the side of
// its touch zone; the pad and the mark that follows the finger on it.
constexpr int CameraPadX = 820;
constexpr int CameraPadY = 330;
constexpr int CameraPadZone = 200;
constexpr const char* CameraPadName = "Thumbstick_camera_pad";
constexpr const char* CameraPadMarkName = "Thumbstick_camera_mark";
// The pad's sensitivities (percent) at the options' middle camera speed, and the turn they give
// per pixel dragged through the HUD's camera gain of 5 % (27/55): 0.007 radians (0.40 degrees)
// across, 0.0045 (0.26 degrees) up and down.
constexpr int CameraPadSensitivityX = 1400;
constexpr int CameraPadSensitivityY = 900;
// The HUD's camera gain in percent (27/55), which the sample's constants give it.
constexpr int CameraGainPercent = 5;
constexpr float CameraGain = CameraGainPercent * 0.01f;
constexpr float CameraPadTurnX = 0.01f * CameraPadSensitivityX * 0.01f * CameraGain;
constexpr float CameraPadTurnY = 0.01f * CameraPadSensitivityY * 0.01f * CameraGain;
// The crouch button, right, above the camera pad: its centre and the side of its touch zone.
constexpr int CrouchButtonX = 975;
constexpr int CrouchButtonY = 180;
constexpr int CrouchButtonZone = 80;

// The sample's constants that the HUD's pause button reads: its automat's instruction that
// raises a HUD event (58/214), the HUD event of the pause (57/20) and the HUD's clip rectangle.
constexpr int RaiseHudEvent = 214;
constexpr int PauseEvent = 20;
// The HUD event of the crouch button (57/6).
constexpr int CrouchEvent = 6;

// The weapon buttons, right, around the camera pad on a 1024 x 600 screen: their centres and the
// side of their square touch zones. The fire button raises its event in every frame it is held
// (57/22); the reload (57/21), switch (57/28) and sights (57/35) buttons once a touch.
// The touch zone of the action and weapon-rack buttons.
constexpr int PickupButtonZone = 70;
constexpr int FireButtonX = 955;
constexpr int FireButtonY = 510;
constexpr int FireButtonZone = 90;
constexpr int ReloadButtonX = 690;
constexpr int ReloadButtonY = 545;
constexpr int SwitchButtonX = 590;
constexpr int SwitchButtonY = 545;
constexpr int SightsButtonX = 975;
constexpr int SightsButtonY = 300;
constexpr int WeaponButtonZone = 70;
constexpr int FireEvent = 22;
constexpr int ReloadEvent = 21;
constexpr int SwitchEvent = 28;
constexpr int SightsEvent = 35;
// The turret's exit button, top middle, raises the HUD's event 8 (leave the turret).
constexpr int ExitTurretButtonX = 512;
constexpr int ExitTurretButtonY = 90;
constexpr int ExitTurretEvent = 8;
// The grenade buttons, bottom middle: the grenade button throws a grenade of the selected type
// (57/32), the switch button selects the next type the player throws (57/27: from the frag,
// selected from the start, to the flash and back), the throw-back button (shown while an enemy's
// grenade lies near the player) throws it back (57/29), and the throw area (shown while a grenade is held without the grenade lock)
// throws at the marker (57/33). Their centres; the zones are WeaponButtonZone wide, the throw
// area's GrenadeAreaZone.
constexpr int GrenadeButtonX = 490;
constexpr int GrenadeButtonY = 545;
constexpr int GrenadeSwitchButtonX = 290;
constexpr int GrenadeSwitchButtonY = 545;
constexpr int GrenadeSwitchEvent = 27;
constexpr int ThrowbackButtonX = 390;
constexpr int ThrowbackButtonY = 545;
constexpr int GrenadeAreaX = 512;
constexpr int GrenadeAreaY = 300;
constexpr int GrenadeAreaZone = 240;
constexpr int GrenadeEvent = 32;
constexpr int ThrowbackEvent = 29;
constexpr int GrenadeAreaEvent = 33;

// The HUD's read-outs on a 1024 x 600 screen: the ammunition panel between the reload and fire
// buttons (its centre), the clip's first digit and the reserve's (smaller) first digit on it;
// the objective target's health bar and the match timer, top middle (the y of their centres).
// Numbers are right-aligned: a clip of 30 in three positions leaves the first one blank.
constexpr int AmmoPanelX = 815;
constexpr int AmmoPanelY = 548;
constexpr int ClipReadOutX = 768;
constexpr int ReserveReadOutX = 848;
constexpr int TargetBarY = 74;
constexpr int TimerY = 30;
// The reticle's arms at rest, pixels from its centre, until the weapon's cone spreads them.
constexpr int ReticleArmRest = 14;

struct SampleFile
{
    // Relative to the application folder. Files under "data/3d/" are also members of the 3D
    // archive (the engine opens them by name).
    std::string path;
    // The id the game asks for, or −1 for any.
    int fixedId = -1;
};

// How far every wall's face stands past the border of the tiles a player may walk on: farther
// than the eyes' near plane reaches (about 10 units), so that eyes at the border never see
// through a wall.
constexpr float WallGap = 15;
// The thickness of a room's walls, drawn inside its box.
constexpr float RoomWall = 10;
// The vault's platform, 120 above its floor: walkable from the ramp's top (z 2100) to the far
// wall. West of the ramp the row of tiles beside its top tile (z 2000 to 2100) is closed and the
// platform drawn over it from WallGap past the floor's last tile, as the thick walls are: a
// player on the floor there is held at z 2000, the slate front 15 ahead of him
// (PlatformFrontZ). One on the platform is held at z 2100, where its railing stands. East of the
// ramp there is no front: the ramp runs along the vault's east wall.
constexpr int PlatformZ = RampZ1;
constexpr float PlatformFrontZ = static_cast<float>(PlatformZ - 100) + WallGap;
// The railing along the platform's walkable border, from the west wall to the ramp's side, 12
// thick, its back 2 short of the border: from 30 under the platform's top to 50 over it, past a
// standing player's eyes on the floor (he sees a railing over a step up, not the platform's top
// as floor), knee-high to one on the platform.
constexpr float RailZ1 = static_cast<float>(PlatformZ) - 2;
constexpr float RailZ0 = RailZ1 - 12;
constexpr float RailBelowTop = 30, RailAboveTop = 50;
// The exit's square lies straight ahead of the ramp, as wide as it.
static_assert(ExitZoneX0 == RampX0 && ExitZoneSizeX == RampX1 - RampX0 && ExitZoneZ0 > PlatformZ);
// The room map's tiles: small enough that their borders fall on the walls, which stand WallGap
// past the walkable tiles.
constexpr int RoomMapTile = 50;
// Grows the rooms' boxes past the walkable tiles they hold (the grid keeps the same tiles), so
// that each wall's face stands WallGap past their border. The rooms follow one another along z:
// the wall a room shares with the one before it moves to the middle of the closed row beyond
// that room's tiles, where the next room's tiles begin at the row's far border.
void wallsPastTiles(LevelLayout& layout);
// The level's rooms and obstacles, from which its main objects, rooms, floor and grid are made.
LevelLayout levelLayout();
// The boxes of the railing along the vault's platform, in the level's coordinates.
std::vector<PropBox> platformRailing();
// Every file of the sample level.
std::vector<SampleFile> levelFiles();
// A level written in place of the sample's own, on the sample's models, automats, HUD and
// sounds: its rooms (the floor, grid, room map and low-detail node follow them), its object set
// on the sample's meshes, and its objectives file. It plays alone in the chapter.
struct LevelContent
{
    LevelLayout layout;
    std::function<std::string(const ObjectMeshes& meshes)> objects;
    std::string objectives;
    // The metatype file's records in place of the sample's (empty function: the sample's).
    std::function<std::vector<std::string>(const ObjectMeshes& meshes)> metatypes;
    // Shared 3D-object pools the world descriptor adds to the sample's (empty function: none).
    std::function<std::vector<WorldPoolEntry>(const ObjectMeshes& meshes)> sharedPools;
};
// The ids of the models and automats the object set names, from the ids the paths got.
ObjectMeshes levelMeshes(const std::function<int(const std::string& path)>& idOf);
// The bytes of each file of levelFiles(), in the same order; `idOf` gives the id each path got.
// With `content`, its level in place of the sample's.
std::vector<std::string> levelFileBytes(const std::function<int(const std::string& path)>& idOf,
                                        const LevelContent* content = nullptr);
// The index entry of an id no file of the sample takes: in the audio folder between its first
// and its last sound (the sound manager numbers a sound by its place in the folder), under
// "data/unused/" elsewhere.
std::string placeholderPath(int id);
// Adds every file of the sample level to an index that holds fewer entries than the lowest
// fixed id: the ids up to the highest fixed one are filled in order (a fixed file at its id, a
// placeholder "data/unused/r<id>.bin" elsewhere), the other files follow. Returns the files'
// bytes in levelFiles() order.
std::vector<std::string> indexLevelFiles(ResArrayWriter& index);
// The constants the world, the HUD's pause button, the loading screen and the soldiers read,
// with values that draw. Text id constant 83/582 (the start button's text) names the "str_Menu" entry
// `startTextIndex`.
void levelConstants(ConstantsWriter& constants, int startTextIndex);
// The English texts of the level ("Level", table TextTable).
LanguageTable levelTexts();

} // namespace sample
} // namespace test
} // namespace tarn

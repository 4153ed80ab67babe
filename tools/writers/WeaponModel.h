#pragma once
// The sample's firearms: a rifle, a pistol, a shotgun, a rocket launcher and a scoped sniper
// rifle, as level object records. Their types are the group-71 indices the game's families test
// (the rifle an assault weapon, the pistol a pistol, the shotgun a shotgun, the launcher the
// rocket launcher, the sniper rifle the scoped type whose sights open the scope).

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/LevelObjectWriter.h"

namespace tarn
{
namespace test
{
namespace weapon
{

enum Kind
{
    Rifle,
    Pistol,
    Shotgun,
    Launcher,
    Sniper,
};
constexpr int KindCount = 5;

// Group-71 indices of the kinds.
constexpr std::int32_t TypeOf[KindCount] = {0, 3, 14, 23, 25};
// The model pattern of each kind: its animations are "<pattern>Shoot_fp" and so on.
constexpr const char* PatternOf[KindCount] = {"rifle_", "pistol_", "shotgun_", "launcher_", "sniper_"};

// The kind's record, class 21/17, of the given metatype and name.
WeaponRecord record(Kind kind, std::int32_t metatype, const std::string& name);

// ---- models: a body of boxes along +Z (the barrel, pointing where the hands that hold it face)
// with the nodes the game looks for: "muzzle_flash" at the barrel's end (a flat square the flash
// shows), "red_dot" over the body, the sights camera "<pattern>sights" (a Collada camera) behind
// it looking at "<pattern>sights_target" far ahead, with "UpVector" above it,
// and for the launcher "HoldRocket" in the tube. The sniper rifle carries a scope tube over its
// body; its sights camera looks along the tube's axis, and the dummies "ScopeCenter" (on the axis
// at the tube's front) and "ScopeBorder" (on the front rim) give the scope's centre and radius on
// the screen. Shaders lie under `shaderFolder` ("" or ending
// in '/').
std::string model(Kind kind, const std::string& shaderFolder);
// The animations, each its own resource "<pattern><name>": the kick of a shot and the still
// pose, for the arms' view ("Shoot_fp", "Idle_fp") and for a soldier's hands ("Shoot", "Idle").
constexpr const char* AnimationNames[] = {"Shoot_fp", "Idle_fp", "Shoot", "Idle"};
// The resource name of a kind's animation (lower case, as the game resolves it).
std::string animationName(Kind kind, const std::string& name);
// The animation's file; empty for a name of none.
std::string animationFile(Kind kind, const std::string& name);
// The single-weapon rack: the weapon's body lying on a low stand.
std::string rackModel(Kind kind, const std::string& shaderFolder);

// The weapons' dope sheets: the rifle's shot in a soldier's hands (the animation of the owner
// prefix given) carries its "fire" event, so the rifle fires by itself when its holder plays it
// on the move. The resource is "weapons_animations_dope", the name the game derives from the
// animations' folder.
constexpr const char* DopeSheetPath = "data/3d/weapons/weapons_animations.dope";
std::string dopeSheet(const std::string& soldierPrefix);

// ---- the sample's files
// The model's and the rack's files.
std::string modelPath(Kind kind);
std::string rackPath(Kind kind);
// An animation's file, named by the resource the game resolves for a weapon in the hands of an
// owner of the animation prefix given ("" for a weapon resolving through its pattern alone).
std::string animationPath(Kind kind, const std::string& name, const std::string& ownerPrefix);

} // namespace weapon
} // namespace test
} // namespace tarn

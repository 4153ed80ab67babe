#pragma once
// The player's first-person arms: a rig of named nodes with the first-person camera under its
// cut-scene node, the forearm that holds the gun (coloured boxes held out in front of the eyes),
// the nodes the loader prunes, its animations (one resource each, under AnimationFolder: a gentle
// bob of the hands, faster on the move, lower crouched), their dope sheet and the eyelids object.
//
// The rig faces +Z, as the soldier does; the camera looks along +Z. The game stands the rig's root
// over the floor by the height of the motion node (MotionNode), and across from the player by
// the arms' offset (5 units across, 61.8 up and 23.9 back, turned by the view's pitch and yaw,
// its height then dropped), and it turns the rig about its root by the pitch. The offset
// turns the other way round than the rig: looking down carries the root back by as much as it
// carries a point 61.8 over the root forward. So the camera stands 61.8 over the root and 23.9
// before it (EyeX, EyeOverRoot, EyeZ), the two carries cancel, and the eyes stay over the
// player's feet at any pitch: a look up or down no longer swings them out over the floor ahead or
// behind. The root stands RootHeight over the floor, the eyes EyeHeight. The turn still moves the
// eyes on their lever of 66 units about the root, straight down: by 52 units all the way down (60
// degrees), by 10 all the way up.

#include <array>
#include <string>
#include <vector>

namespace tarn {
namespace test {
namespace arms {

// The eyes over the floor.
constexpr float EyeHeight = 165.0f;
// The camera's place from the rig's root: over it by the arms' offset's height, and forward and
// to the side by the offset's, so that the eyes stand over the owner's feet at any pitch.
constexpr float EyeOverRoot = 61.8f;
constexpr float EyeX = 5.0f;
constexpr float EyeZ = 23.9f;
// The rig's root over the floor, the height of its motion node.
constexpr float RootHeight = EyeHeight - EyeOverRoot;
constexpr const char* MotionNode = "Bip01";

// The gun hold's aim: while the view moves into a gun's own sights camera the HUD turns it
// 0.0095 radians to the side and down for every 1/30 s of the 250 ms move, about 0.071 radians
// each way. The hold ("HandGunHold") points the gun in toward the line of sight by that much, so
// that the sights, at the end of the turn, look where the eyes looked before it.
constexpr float HoldAimAngle = 0.0095f * 250.0f / (1000.0f / 30.0f);
// The hold's rotation as a quaternion (x, y, z, w).
std::array<float, 4> holdAim();

// The records' animation prefix: a state's animation "walk" is the resource "arms_walk.bdae".
constexpr const char* AnimPrefix = "arms_";
constexpr const char* AnimationFolder = "data/3d/fp/arms/animations/";
// The dope sheet ("arms_animations_fp_dope": the folder above the animations, and "fp_" for the
// first-person folder).
constexpr const char* DopeSheetPath = "data/3d/fp/arms/arms_animations_fp.dope";
constexpr const char* ModelPath = "data/3d/fp/arms/arms.bdae";

struct ArmsAnimation
{
    const char* name;
    int cycleMs;
    // How far the hands bob up and down, and how low they sit.
    float bob, drop;
};
const std::vector<ArmsAnimation>& armsAnimations();
// The shot of each weapon the arms hold, "shoot_fp_<weapon>" (the weapon's model pattern names
// which one it plays), with the sounds its "fire" event plays: the shot and the shot muffled.
struct ArmsShot
{
    const char* animation;
    const char* sound;
    const char* secondSound;
};
const std::vector<ArmsShot>& armsShots();
// The frames (of 1/30 s) of the grenade events: the grab's in "grenade_grab", the throw's in
// "grenade_throw".
constexpr int GrenadeGrabFrame = 8;
constexpr int GrenadeThrowFrame = 9;
// The frames of the launcher's reload at which the rocket is taken into the hand and loaded.
constexpr int RocketTakeFrame = 10;
constexpr int RocketLoadFrame = 25;
std::string animationPath(const std::string& name);
// The bytes of an animation's resource; empty for a name of none.
std::string animationFile(const std::string& name);

// Every node of the rig by name, parents before children.
const std::vector<std::string>& nodeNames();

// The rig; its shaders ("Level.vsh", "Level.fsh" of levelShaders) lie under `shaderFolder`.
std::string armsScene(const std::string& shaderFolder);
// The dope sheet: a sheet for each animation, empty but for the shots' "fire" events and the
// grenades' grab and throw events (the arms time their footsteps themselves).
std::string armsDopeSheet();

} // namespace arms
} // namespace test
} // namespace tarn

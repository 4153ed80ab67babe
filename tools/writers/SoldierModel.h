#pragma once
// The soldier: a skinned figure of coloured boxes, one box per limb, on the named skeleton the
// game looks its body nodes up in, its animations (one resource each, under AnimationFolder)
// and the dope sheet that puts step sounds at the frames its feet come down.
//
// The figure stands 180 units tall on the origin and faces +Z, its left hand toward +X. The
// motion node "Bip01" stays on the floor and carries the root motion: the walks cover the
// distance the game's speed constants give (SoldierSpeed), so that a soldier walked by its
// animations and one moved by the speed constants keep the same pace. Every animation moves the
// same channels (the motion node's and the hips' positions, every bone's rotation), so that any
// two of them blend.

#include <string>
#include <vector>

namespace tarn {
namespace test {
namespace soldier {

// The speed constants of group 6, c / 360 units per millisecond: crouched (6/25), running
// (6/30), sprinting (6/31) and walking (6/32).
constexpr int CrouchSpeed = 29;
constexpr int RunSpeed = 144;
constexpr int SprintSpeed = 216;
constexpr int WalkSpeed = 54;

constexpr const char* MotionNode = "Bip01";
// The right hand's hold node: its axes keep a held rifle level and pointing ahead.
constexpr const char* GunHoldNode = "HandGunHold";
// The records' animation prefix: a state's animation "walk_forward" is the resource
// "soldier_walk_forward.bdae" of the animation folder.
constexpr const char* AnimPrefix = "soldier_";
constexpr const char* AnimationFolder = "data/3d/soldier/animations/";
// The dope sheet's resource ("soldier_animations_dope", the name the game derives from the
// animations' folder).
constexpr const char* DopeSheetPath = "data/3d/soldier/soldier_animations.dope";
// Where the hips stand when the soldier stands still.
constexpr float HipHeight = 95.0f;
// The ankles' height above the floor in the bind pose (the foot nodes).
constexpr float AnkleHeight = 7.0f;

// The animations, by the name the automats give them (the resource adds the prefix).
struct SoldierAnimation
{
    const char* name;
    int cycleMs;
    // Root motion over one cycle, in the figure's frame (+Z forward, +X to its left).
    float moveX, moveZ;
};
const std::vector<SoldierAnimation>& soldierAnimations();
// The resource path of an animation.
std::string animationPath(const std::string& name);
// The bytes of an animation's resource; empty for a name of none.
std::string animationFile(const std::string& name);
// The frames (30 a second) at which a foot comes down in an animation; none for a stand.
std::vector<int> footDownFrames(const std::string& name);

// Every bone, parents before children.
const std::vector<std::string>& boneNames();

// The skinned figure; its shaders ("Level.vsh", "Level.fsh" of levelShaders) lie under
// `shaderFolder` ("" or ending in '/').
std::string soldierScene(const std::string& shaderFolder);
// The figure with one of its animations as its own clip: what `bdae render --time` poses.
std::string soldierPreview(const std::string& shaderFolder, const std::string& animation);
// The dope sheet: a step sound at each foot-down frame of every walk.
std::string soldierDopeSheet();

} // namespace soldier
} // namespace test
} // namespace tarn

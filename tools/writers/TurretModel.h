#pragma once
// The sample's mounted gun: a base with the gun on its pivot "MasterTurret" (the node the game
// turns for the gun's pitch and yaw), and the scene writer of box nodes in a tree that the
// turret and the truck share.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace test {
namespace turret {

// One node of a box tree: its parent (−1 the scene's top), its position in the parent's frame
// and, when `box` is set, a box from `lo` to `hi` in its own frame, in `colour` (0xRRGGBB): with a
// `texture` (a file name of leveltexture) that texture tinted by the colour, textured and lit as
// the level's props are; without one the flat colour.
struct TreeNode
{
    std::string name;
    int parent = -1;
    std::array<float, 3> at = {0, 0, 0};
    bool box = false;
    std::array<float, 3> lo = {0, 0, 0};
    std::array<float, 3> hi = {0, 0, 0};
    std::uint32_t colour = 0;
    std::string texture = {};
};
// A scene "id" of the nodes, parents listed before their children. Shaders lie under
// `shaderFolder` ("" or ending in '/'). A node's id is nodeId(its name): an animation's track
// targets that id, and the game tells a node's tracks by its name followed by "-".
inline std::string nodeId(const std::string& name) { return name + "-node"; }
std::string treeScene(const std::string& id, const std::vector<TreeNode>& nodes, const std::string& shaderFolder);

// The pivot the gun turns on, 100 above the base's foot; the barrel points along +Z.
constexpr const char* GunNode = "MasterTurret";
constexpr float PivotHeight = 100.f;
std::string model(const std::string& shaderFolder);

// The gun's shot, "<prefix>turretShoot_fp": the barrel kicks back and returns over one round
// (ShotMs, 600 rounds a minute), and the shot's "fire" event, on its second frame, fires the gun
// (the gun loops it while its user shoots). The prefixes are its owners' animation prefixes:
// none for the level's turret, the soldier's for the player's turret gun.
constexpr int ShotMs = 100;
constexpr const char* ShotName = "turretShoot_fp";
const std::vector<std::string>& shotOwnerPrefixes();
std::string shotAnimationPath(const std::string& ownerPrefix);
std::string shotAnimationFile();
// The dope sheet of the shots ("turret_animations_fp_dope": the folder above the animations and
// "fp_"), with the shot's sound by its resource name.
constexpr const char* DopeSheetPath = "data/3d/fp/turret/turret_animations_fp.dope";
std::string shotDopeSheet(const std::string& soundResource);

} // namespace turret
} // namespace test
} // namespace tarn

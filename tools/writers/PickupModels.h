#pragma once
// The 3D objects of the sample's pick-ups, racks and match flags, as flat-coloured box props:
// - the ammunition box, AmmoBoxWidth wide, AmmoBoxHeight high and AmmoBoxDepth deep, olive drab
//   steel with a yellow band and yellow marks, standing on its origin: high enough that a player
//   walking up to it keeps it in view until it is near, and unlike the wooden crates;
// - the three-button weapon rack, a stand 180 wide with three pegs, one per button, in the
//   colours of the rifle's, the shotgun's and the launcher's buttons;
// - the match flag, a pole 200 high with a square cloth near its top ("flag_cloth").

#include <string>

namespace tarn {
namespace test {
namespace pickup {

std::string ammoBoxModel(const std::string& shaderFolder);
std::string rackModel(const std::string& shaderFolder);
std::string flagModel(const std::string& shaderFolder);

// The sample's files.
constexpr const char* AmmoBoxPath = "data/3d/pickups/ammo_box.bdae";
constexpr const char* RackPath = "data/3d/pickups/rack3.bdae";
constexpr const char* FlagPath = "data/3d/pickups/flag.bdae";

// Dimensions the tests and the level data read.
constexpr int AmmoBoxWidth = 60;
constexpr int AmmoBoxHeight = 56;
constexpr int AmmoBoxDepth = 40;
constexpr int RackWidth = 180;
constexpr int FlagHeight = 200;

} // namespace pickup
} // namespace test
} // namespace tarn

#include "tools/writers/TruckModel.h"

#include <cstdint>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/TurretModel.h"

namespace tarn {
namespace test {
namespace truck {

namespace {
constexpr int kCycleMs = 1000;
constexpr int kCycleFrames = 30;
} // namespace

std::string model(const std::string& shaderFolder)
{
    using turret::TreeNode;
    std::vector<TreeNode> nodes(11);
    // Olive-painted steel plates, tyres of dark rubber (concrete's grain darkened).
    using leveltexture::Metal;
    nodes[0] = {MotionNode, -1};
    nodes[1] = {"DummyBody", 0};
    nodes[2] = {"truck_chassis", 1, {0, 0, 0}, true, {-90, 30, -180}, {90, 110, 180}, 0xA0B478, Metal};
    nodes[3] = {"truck_cab", 1, {0, 0, 0}, true, {-80, 110, 60}, {80, 170, 170}, 0x90A468, Metal};
    nodes[4] = {"GunLeft", 1, {-60, 150, 0}};
    nodes[5] = {"GunRight", 1, {60, 150, 0}};
    nodes[6] = {"TankCanon", 1, {0, 170, 120}};
    nodes[7] = {"Dummy_Wheel_FP", 0, {-85, 0, 130}};
    nodes[8] = {"truck_wheel_fp", 7, {0, 0, 0}, true, {-12, 0, -30}, {12, 50, 30}, 0x383838, leveltexture::Concrete};
    nodes[9] = {"Dummy_Wheel_FD", 0, {85, 0, 130}};
    nodes[10] = {"truck_wheel_fd", 9, {0, 0, 0}, true, {-12, 0, -30}, {12, 50, 30}, 0x383838, leveltexture::Concrete};
    return turret::treeScene("truck", nodes, shaderFolder);
}

std::vector<std::string> animationNames() { return {"drive", "idle"}; }

std::string animationPath(const std::string& name)
{
    return "data/3d/truck/animations/" + std::string(AnimPrefix) + name + ".bdae";
}

std::string animationFile(const std::string& name)
{
    const bool drive = name == "drive";
    if (!drive && name != "idle")
        return std::string();
    // The motion node goes straight ahead over the cycle (or stays put): the game takes its
    // movement as the truck's own. A key at every exported frame (1/30 s), as an exporter samples
    // it: a game step longer than a frame plays the keys without interpolating between them, and
    // a cycle of two keys would then hold the truck where it is.
    std::vector<std::int32_t> times;
    std::vector<float> places;
    for (int k = 0; k <= kCycleFrames; ++k)
    {
        times.push_back(kCycleMs * k / kCycleFrames);
        const float z = drive ? DriveSpeed * static_cast<float>(kCycleMs) / 1000.f * static_cast<float>(k) / kCycleFrames : 0.f;
        places.insert(places.end(), {0.f, 0.f, z});
    }
    // The track targets the node's id, as the motion filter tells a node's tracks.
    return bdae::positionAnimationFile(std::string(MotionNode) + "_position", turret::nodeId(MotionNode), kCycleMs,
                                       times, places);
}

} // namespace truck
} // namespace test
} // namespace tarn

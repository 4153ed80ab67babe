#pragma once
// The sample's truck: a body on the spring node "DummyBody" (with the gun mounts "GunLeft",
// "GunRight" and the cannon's "TankCanon"), front wheels on "Dummy_Wheel_FP" and
// "Dummy_Wheel_FD", all under the motion node the driving animation moves forward.

#include <string>
#include <vector>

namespace tarn {
namespace test {
namespace truck {

constexpr const char* MotionNode = "truck_root";
// The record's animation prefix: a state's "drive" is the resource "truck_drive.bdae".
constexpr const char* AnimPrefix = "truck_";
// The driving animation's root motion: units a second forward at animation speed 1 (the
// vehicle's speed scales it).
constexpr float DriveSpeed = 100.f;

std::string model(const std::string& shaderFolder);
// "drive" (forward at DriveSpeed, looped) and "idle" (standing).
std::vector<std::string> animationNames();
std::string animationPath(const std::string& name);
// The animation's file; empty for a name of none.
std::string animationFile(const std::string& name);

} // namespace truck
} // namespace test
} // namespace tarn

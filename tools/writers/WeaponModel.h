#pragma once
// The sample's firearms: a rifle, a pistol, a shotgun and a rocket launcher, as level object
// records. Their types are the group-71 indices the game's families test (the rifle an assault
// weapon, the pistol a pistol, the shotgun a shotgun, the launcher the rocket launcher).

#include <cstdint>
#include <string>

#include "tools/writers/LevelObjectWriter.h"

namespace tarn {
namespace test {
namespace weapon {

enum Kind
{
    Rifle,
    Pistol,
    Shotgun,
    Launcher,
};
constexpr int KindCount = 4;

// Group-71 indices of the kinds.
constexpr std::int32_t TypeOf[KindCount] = {0, 3, 14, 23};
// The model pattern of each kind: its animations are "<pattern>Shoot_fp" and so on.
constexpr const char* PatternOf[KindCount] = {"rifle_", "pistol_", "shotgun_", "launcher_"};

// The kind's record, class 21/17, of the given metatype and name.
WeaponRecord record(Kind kind, std::int32_t metatype, const std::string& name);

} // namespace weapon
} // namespace test
} // namespace tarn

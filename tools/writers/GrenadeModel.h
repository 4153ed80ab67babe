#pragma once
// The sample's thrown and launched projectiles: the frag, flash and cannon grenades (38/793,
// 38/791, 38/786) and the rocket, as level object records and models. A grenade is a small box
// coloured by its kind; the rocket a long box whose body is the child node "Rocket" (the node the
// game turns to the launcher's orientation), so that the same model serves in a hand and in
// flight (38/1305 to 38/1313); and the explosion object a blast leaves.

#include <cstdint>
#include <string>

#include "tools/writers/LevelObjectWriter.h"

namespace tarn {
namespace test {
namespace grenade {

enum Kind
{
    Frag,
    Flash,
    Cannon,
};
constexpr int KindCount = 3;

// The grenades' flight: 20 units across (a radius of 10), a 3-second fuse, falling at 980 units
// per second squared (the record's gravity is added to the upward speed, so it is negative), at
// rest below 60 units per second.
constexpr std::int32_t Size = 20;
constexpr std::int32_t FuseMs = 3000;
constexpr std::int32_t Gravity = -980;
constexpr std::int32_t RestSpeed = 60;
// The blast: the frag's and the cannon's damage at the centre (the record's melee damage, which
// the explosion instruction deals) and its reach past a character's half size; the flash blinds
// within its radius and hurts little.
constexpr std::int32_t BlastDamage[KindCount] = {100, 5, 150};
constexpr std::int32_t BlastRadius = 250;
constexpr std::int32_t FlashRadius = 600;
// The rocket's speed (units per second) and blast.
constexpr std::int32_t RocketSpeed = 2000;
constexpr std::int32_t RocketDamage = 200;
constexpr std::int32_t RocketRadius = 300;
// Sounds: the grenade bouncing (the game's own id) and the explosion.
constexpr int BounceSound = 4844;
constexpr int ExplosionSound = 4845;

// The kind's record, class 21/5, of the given metatype and name, on the model and automat given
// (−1 none).
GrenadeRecord record(Kind kind, std::int32_t metatype, const std::string& name, int mesh, int automat);
// The rocket's record, class 21/9.
RocketRecord rocketRecord(std::int32_t metatype, const std::string& name, int mesh, int automat);

// ---- models (shaders under `shaderFolder`, "" or ending in '/')
std::string model(Kind kind, const std::string& shaderFolder);
std::string rocketModel(const std::string& shaderFolder);
// The explosion object (38/661, and the frag's blast 38/665): a fireball of orange and yellow
// boxes that shows where a grenade or rocket went off or an exploding vehicle bursts, for
// ExplosionShowMs, then goes back to its pool. It deals no damage (the grenade's or rocket's
// own explosion does).
constexpr std::int32_t ExplosionShowMs = 600;
std::string explosionModel(const std::string& shaderFolder);

// ---- the sample's files
std::string modelPath(Kind kind);
std::string rocketModelPath();
std::string explosionModelPath();

} // namespace grenade
} // namespace test
} // namespace tarn

#pragma once
// Writes "CheckPoint.bin": version, the profile's chapter, section and difficulty, the
// checkpoint counter (−1 a section start), the player's equipment (available weapon count,
// current slot, the two grenade counts, the slot count N and N (rounds, available) pairs, one
// ammunition count per type, melee enabled), the level statistics (ten counters, the elapsed
// time as a float, five trophy flags) and, for a checkpoint, position, rotation (radians × 100),
// current objective, ally health and maximum and nine HUD element states. Little-endian int32
// values, booleans as one byte. The slot count is written as given, so a file may claim more
// slots than it holds.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct CheckPointData
{
    std::int32_t version = 8;
    std::int32_t chapter = 0;
    std::int32_t section = 0;
    std::int32_t difficulty = 0;
    // −1: a section start; otherwise the checkpoint's number.
    std::int32_t counter = -1;
    std::int32_t availableWeapons = 0;
    std::int32_t currentSlot = -1;
    // Grenades of the types 25/2 and 25/1, in that order.
    std::int32_t grenades2 = 0;
    std::int32_t grenades1 = 0;
    struct Slot
    {
        std::int32_t rounds = 0;
        std::int32_t available = 0;
    };
    // The count written before the slots; the slots' own count unless set (≥ 0 or −1 …).
    bool slotCountSet = false;
    std::int32_t slotCount = 0;
    std::vector<Slot> slots;
    // One per ammunition type (constant 1/1 of them).
    std::vector<std::int32_t> ammo;
    bool melee = false;
    // Kills, flash kills, head shots, shots fired, hits, melee kills, air strikes, weapon types
    // used, kills with one magazine, kill cams.
    std::int32_t stats[10] = {};
    float elapsedTime = 0.f;
    bool trophyFlags[5] = {true, true, true, true, false};
    // Checkpoints only.
    std::int32_t position[3] = {};
    std::int32_t rotation[3] = {};
    std::int32_t objective = -1;
    std::int32_t allyHealth = 0;
    std::int32_t allyMaxHealth = 0;
    std::int32_t hudStates[9] = {};
};

class CheckPointWriter
{
public:
    // The whole file: a section start ends after the statistics, a checkpoint (counter other
    // than −1) carries the rest.
    static std::string file(const CheckPointData& data);
};

} // namespace test
} // namespace tarn

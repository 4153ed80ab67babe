// Writes starting records for the character-record fuzz target: the edge records of the
// character's four bytes — no weapon (slot 31), the highest health (1,023 tenths), health 0 on a
// young and an old life, every action code and every hit type.

#include "fuzz/seed_main.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// x = 100, z = −100, yaw 0, floor 0; then the character's fields. The eleventh byte is the
// copy's age in tens of milliseconds.
std::string record(int health, int attacker, int hitType, int action, int slot, int stanceBits, int age)
{
    std::string out = {char(100), char(0), char(0x9C), char(0xFF), char(0), char(0)};
    out += static_cast<char>(health & 0xFF);
    out += static_cast<char>(((health >> 8) & 3) | ((attacker & 0xF) << 2) | ((hitType & 3) << 6));
    out += static_cast<char>(((hitType >> 2) & 1) | ((action & 7) << 1) | ((slot & 0xF) << 4));
    out += static_cast<char>(((slot >> 4) & 1) | ((stanceBits & 0xF) << 1));
    out += static_cast<char>(age);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> seeds = {
        record(573, 1, 0, 0, 31, 0, 200), // no weapon
        record(1023, 1, 0, 0, 0, 0, 200), // the highest health
        record(0, 1, 0, 0, 1, 0, 40),     // a death 400 ms into a life
        record(0, 1, 0, 0, 1, 0, 100),    // and 1,000 ms into it
        record(500, 15, 0, 0, 2, 0xF, 200),
    };
    for (int action = 0; action <= 7; ++action)
        seeds.push_back(record(800, 1, 0, action, 1, 1, 200));
    for (int hitType = 0; hitType <= 7; ++hitType)
        seeds.push_back(record(300, 1, hitType, 4, 1, 0, 200));
    return fuzz::writeSeeds(argc, argv, seeds);
}

// Writes starting records for the object-record fuzz target: the edge values of the record — a
// yaw of π and just above −π, x = 40000, a position 999 and 1001 units off, the unknown floor,
// and the arms pitch at both ends.

#include "fuzz/seed_main.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string record(int x, int z, int yaw, int pitch, int floor)
{
    const auto ux = static_cast<std::uint16_t>(x), uz = static_cast<std::uint16_t>(z);
    std::string out;
    out += static_cast<char>(ux & 0xFF);
    out += static_cast<char>(ux >> 8);
    out += static_cast<char>(uz & 0xFF);
    out += static_cast<char>(uz >> 8);
    out += static_cast<char>(static_cast<std::int8_t>(yaw));
    out += static_cast<char>(((floor & 0xF) << 4) | (pitch & 0xF));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = {
        record(0, 0, 127, 0, 0),      record(0, 0, -127, 0, 0),    record(40000, 0, 0, 0, 3),
        record(999, 0, 0, 0, 1),      record(1001, 0, 0, 0, 1),    record(0, 0, 0, 0, -1),
        record(-32768, 32767, -128, -8, 7), record(12, -12, 5, 7, 2),
    };
    return fuzz::writeSeeds(argc, argv, seeds);
}

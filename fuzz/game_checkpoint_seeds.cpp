// Writes starting inputs for the checkpoint fuzz target: section starts and checkpoints of the
// target's player (three slots, four ammunition types), files cut short at every field group,
// another version, counters below −1 and slot counts of −1 and a million.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/CheckPointWriter.h"

using namespace tarn::test;

namespace {

CheckPointData player(int counter)
{
    CheckPointData d;
    d.counter = counter;
    d.availableWeapons = 2;
    d.currentSlot = 1;
    d.grenades2 = 3;
    d.grenades1 = 1;
    d.slots = {{30, 1}, {1, 1}, {12, 0}};
    d.ammo = {90, 40, 0, 4};
    d.melee = true;
    d.stats[0] = 12;
    d.elapsedTime = 300.5f;
    d.position[0] = 1200;
    d.rotation[1] = 314;
    d.objective = 1;
    d.allyHealth = 10;
    d.allyMaxHealth = 100;
    return d;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    const std::string sectionStart = CheckPointWriter::file(player(-1));
    const std::string checkpoint = CheckPointWriter::file(player(3));
    out.push_back(sectionStart);
    out.push_back(checkpoint);
    out.push_back(CheckPointWriter::file(player(-9)));
    // Cut short: inside the header, the slots, the statistics and the checkpoint's fields.
    for (std::size_t cut : {std::size_t(2), std::size_t(20), std::size_t(50), sectionStart.size() - 3,
                            checkpoint.size() - 1})
        out.push_back(checkpoint.substr(0, cut));
    CheckPointData other = player(3);
    other.version = 7;
    out.push_back(CheckPointWriter::file(other));
    for (int count : {-1, 1000000, 5})
    {
        CheckPointData d = player(3);
        d.slotCountSet = true;
        d.slotCount = count;
        out.push_back(CheckPointWriter::file(d));
    }
    // More slots than the player has, all of them in the file.
    CheckPointData many = player(2);
    many.slots.assign(9, {7, 1});
    out.push_back(CheckPointWriter::file(many));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }

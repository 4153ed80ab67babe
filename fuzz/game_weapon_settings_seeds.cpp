// Writes starting messages for the weapon tuning fuzz target: the encoder's stream of each of
// the sample's weapons, the rifle's with band counts of 0, 1 and 2^31, and the rifle's cut at
// every field.

#include "fuzz/seed_main.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/game_weapon_settings_common.h"

int main(int argc, char** argv)
{
    fuzz::loadWeaponConstants();
    std::vector<std::string> seeds;
    {
        fuzz::Armoury armoury;
        for (const auto& weapon : armoury.weapons)
            seeds.push_back(fuzz::Armoury::Message(*weapon));
    }
    const std::string rifle = seeds[0];
    // The band count follows the byte, the type and 132 bytes of fields.
    constexpr std::size_t k_bandCount = 1 + 4 + 132;
    for (const std::uint32_t count : {0u, 1u, 0x80000000u})
    {
        std::string changed = rifle;
        std::memcpy(&changed[k_bandCount], &count, 4);
        seeds.push_back(changed);
    }
    for (std::size_t cut = 5; cut < rifle.size(); ++cut)
        seeds.push_back(rifle.substr(0, cut));
    return fuzz::writeSeeds(argc, argv, seeds);
}

// Writes starting inputs for the save-file and lobby-text fuzz targets into the folder given.

#include "fuzz/seed_main.h"
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/writers/SaveGameWriter.h"

using namespace tarn::test;

namespace {

// The macro the build defines picks one target's set; with neither defined the list stays empty.
std::vector<std::string> seeds()
{
    std::vector<std::string> out;
#if defined(TARN_SEEDS_game_save_settings)
    SaveGameData plain;
    plain.trophies = {0, 1, 0, 0, 1, 0, 0, 0};
    out.push_back(buildSaveGame(plain));
    SaveGameData rich = plain;
    rich.playlist = std::string(300, 'p');
    rich.name = "A long multiplayer name";
    rich.wifiXP = 600000;
    rich.onlinePrimary = 24;
    rich.marker = 1;
    out.push_back(buildSaveGame(rich));
    // The division rounds down, so a 101-byte save would keep its first 50 bytes and end partway
    // through.
    const std::string full = buildSaveGame(plain);
    out.push_back(full.substr(0, full.size() / 2));
#elif defined(TARN_SEEDS_game_match_param)
    out.push_back("2|1|20|10|3|1|0|1|4|8");
    // Ten fields like the line above, but 300 and 258 do not fit in a byte and one is negative.
    out.push_back("4|13|300|-1|258|7|9|0|31|17");
    // Ends after two of the ten fields.
    out.push_back("1|2");
#endif
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }

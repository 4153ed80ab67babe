// The player's save file read from any bytes: loaded into a fresh profile, written back, and
// the written file loaded again, which must give the same bytes once more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/game_profile_fuzz_common.h"
#include "game/app/GameSettings.h"

namespace {

class FuzzProfile : public GameSettings
{
public:
    FuzzProfile() = default;
};

std::string g_savePath;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SetUp()
{
    fuzz::setUpProfileFolder();
    g_savePath = GameSettings::getDefaultSaveFile();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    (void)ready;
    fuzz::writeFile(g_savePath, data, size);

    FuzzProfile first;
    const bool loaded = first.LoadSettings();
    first.GetTimeInSeconds(3);
    first.GetRankOnline();
    first.ValidateMPSettings();
    if (!first.SaveSettings())
        std::abort();
    const std::string written = readAll(g_savePath);

    FuzzProfile second;
    if (!second.LoadSettings())
        std::abort();
    if (!second.SaveSettings() || readAll(g_savePath) != written)
        std::abort();
    (void)loaded;
    return 0;
}

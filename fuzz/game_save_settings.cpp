// The player's save file read from any bytes: loaded into a fresh profile, written back, and
// the written file loaded again, which must give the same bytes once more.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SaveGameWriter.h"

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

// Resource 3 is a trophy resource of 8 trophies; the constants are those the profile reads.
bool SetUp()
{
    fuzz::quietStdout();
    const std::string folder = fuzz::makeAppFolder();
    std::filesystem::create_directories(folder + "/data");
    if (chdir(folder.c_str()) != 0)
        std::abort();
    Application::CreateInstance();

    tarn::test::ResArrayWriter index;
    index.add("data/zero.bin");
    index.add("data/one.bin");
    index.add("data/two.bin");
    index.add("data/trophies.bin");
    const std::string indexBytes = index.finish();
    fuzz::writeFile(folder + "/data/Res.array", reinterpret_cast<const unsigned char*>(indexBytes.data()),
                    indexBytes.size());
    const std::string trophies = tarn::test::buildTrophyResource(8, 8);
    fuzz::writeFile(folder + "/data/trophies.bin", reinterpret_cast<const unsigned char*>(trophies.data()),
                    trophies.size());
    FileManager::Init();

    tarn::test::ConstantsWriter constants;
    for (int n = 0; n <= 25; ++n)
        constants.set(71, n, n);
    for (int i = 0; i <= 199; ++i)
        constants.set(81, i, i);
    for (int i = 0; i <= 15; ++i)
        constants.set(45, i, i);
    for (int i = 0; i <= 45; ++i)
        constants.set(68, i, i % 8);
    constants.set(68, 35, 2);
    constants.set(68, 36, 4);
    constants.set(83, 527, 0);
    const std::string constantBytes = constants.finish();
    LoadConstants(constantBytes.data(), static_cast<int>(constantBytes.size()));

    g_savePath = GameSettings::getDefaultSaveFile();
    return true;
}

} // namespace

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

#pragma once
// Shared by the profile fuzz targets: the application folder as the profile reads it, made the
// working folder (the profile's files lie in its "data"), with a resource index whose resource 3
// is a trophy resource of 8 trophies, and the constants the profile reads.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SaveGameWriter.h"

namespace fuzz {

// `extra` (path, name) entries follow the first four in the index, from resource 4 on; `more`
// adds constants before the profile's own are set.
inline void setUpProfileFolder(const std::vector<std::pair<std::string, std::string>>& extra = {},
                               const std::function<void(tarn::test::ConstantsWriter&)>& more = {})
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
    for (const auto& entry : extra)
        index.add(entry.first, entry.second);
    const std::string indexBytes = index.finish();
    fuzz::writeFile(folder + "/data/Res.array", reinterpret_cast<const unsigned char*>(indexBytes.data()),
                    indexBytes.size());
    const std::string trophies = tarn::test::buildTrophyResource(8, 8);
    fuzz::writeFile(folder + "/data/trophies.bin", reinterpret_cast<const unsigned char*>(trophies.data()),
                    trophies.size());
    FileManager::Init();

    tarn::test::ConstantsWriter constants;
    if (more)
        more(constants);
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
}

} // namespace fuzz

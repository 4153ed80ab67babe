#pragma once
// Pictures a play test keeps for a person to look at: with TARN_SCREENSHOT set, the frame just
// presented is written there and copied beside it under a suffix, so that one run leaves
// several pictures.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "game/app/platform/Screen.h"

namespace tarn {
namespace test {

// Keeps the picture TARN_SCREENSHOT names under `suffix` before its extension; nothing when the
// variable is not set.
inline void screenshotAs(const char* suffix)
{
    const char* base = std::getenv("TARN_SCREENSHOT");
    if (!base || !Screen::instance().writeScreenshot())
        return;
    const std::string path = base;
    std::error_code ignored;
    std::filesystem::copy_file(path, path.substr(0, path.rfind('.')) + suffix + ".png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
}

} // namespace test
} // namespace tarn

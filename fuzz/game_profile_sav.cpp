// "profile.sav" from any bytes: loaded, saved and loaded again, which must give the same name,
// password and remember flag.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "fuzz/temp_folder.h"
#include "game/multiplayer/MerlinManager.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

void quiet(const char*, void*) {}

// A folder of its own for the profile; it goes, with the profile in it, when the process ends.
const std::string& folder()
{
    static const std::string path = []
    {
        static char name[512];
        std::snprintf(name, sizeof name, "%s", fuzz::tempPath("profile_fuzz_XXXXXX").c_str());
        if (!mkdtemp(name))
            std::abort();
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(name, ignored);
            });
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KS_DEBUG_SetSink(&quiet, nullptr);
    MerlinManager::SetProfileFolder(folder().c_str());
    const std::string path = MerlinManager::ProfilePath();
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    static MerlinManager* online = new MerlinManager();
    if (!online->LoadProfile())
        return 0;
    const std::string name = online->GetUserName();
    const std::string password = online->GetPassword();
    const bool remember = online->m_autoLogin;
    if (name.size() > 16 || password.size() > 16 || !online->SaveProfile() || !online->LoadProfile())
        std::abort();
    if (name != online->GetUserName() || online->m_autoLogin != remember ||
        (remember ? password != online->GetPassword() : online->GetPassword()[0] != '\0'))
        std::abort();
    return 0;
}

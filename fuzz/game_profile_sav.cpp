// "profile.sav" from any bytes: loaded, saved and loaded again, which must give the same name,
// password and remember flag.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "game/multiplayer/MerlinManager.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

void quiet(const char*, void*) {}

const std::string& folder()
{
    static const std::string path = []
    {
        char name[] = "/tmp/profile_fuzz_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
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

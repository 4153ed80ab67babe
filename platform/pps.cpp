/*
 * Picks the PPS root folder from the environment at the first request and keeps it in one
 * process-wide Root, where `decided` tells whether a choice stands; an explicit path replaces that
 * choice, and a null or empty one makes it afresh.
 */
#include "platform/pps.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct Root
{
    char path[512] = {};
    bool isDefault = true;
    bool decided = false;
};

Root& root()
{
    static Root instance;
    return instance;
}

void useDefault(Root& state)
{
    const char* variable = std::getenv("TARN_PPS_ROOT");
    if (variable && *variable && std::strlen(variable) < sizeof(state.path))
    {
        std::snprintf(state.path, sizeof(state.path), "%s", variable);
        state.isDefault = false;
        return;
    }
    const char* temporary = std::getenv("TMPDIR");
    // The 400-character limit leaves room in the 512-byte path for "/tarn-pps-", the process id
    // and the terminator, so the name is not cut.
    if (!temporary || !*temporary || std::strlen(temporary) > 400)
        temporary = "/tmp";
    std::snprintf(state.path, sizeof(state.path), "%s/tarn-pps-%ld", temporary, static_cast<long>(getpid()));
    state.isDefault = true;
}

void stripTrailingSeparators(char* path)
{
    std::size_t length = std::strlen(path);
    // Stopping at one character keeps "/" itself; "/srv//" becomes "/srv".
    while (length > 1 && path[length - 1] == '/')
        path[--length] = '\0';
}

} // namespace

const char* ppsRoot()
{
    Root& state = root();
    if (!state.decided)
    {
        useDefault(state);
        stripTrailingSeparators(state.path);
        state.decided = true;
    }
    return state.path;
}

bool setPpsRoot(const char* path)
{
    Root& state = root();
    if (!path || !*path)
    {
        state.decided = false;
        ppsRoot();
        return true;
    }
    if (std::strlen(path) >= sizeof(state.path))
        return false;
    std::snprintf(state.path, sizeof(state.path), "%s", path);
    stripTrailingSeparators(state.path);
    state.isDefault = false;
    state.decided = true;
    return true;
}

bool ppsRootIsDefault()
{
    // Makes the choice first: before it, `isDefault` still holds its initial true.
    ppsRoot();
    return root().isDefault;
}

} // namespace platform

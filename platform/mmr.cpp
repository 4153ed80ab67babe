/*
 * Runs a playback clock for movie tracks and mirrors it into small text files under the PPS root,
 * one folder per context. A track is reduced here to its duration, and time passes only as the
 * difference between two clock readings. The calls that attach, play, stop and seek change a
 * context's fields and then publish them; refreshRenderer does the same for contexts that are
 * simply running. Each context is listed twice, in its connection and in a process-wide list, and
 * both must agree until it is destroyed.
 */
#include "platform/mmr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "platform/MovieDuration.h"
#include "platform/PlatformInternal.h"
#include "platform/pps.h"

struct MmrConnection
{
    std::vector<MmrContext*> contexts;
};

// Owned by its connection. The raw pointers in the two lists are dropped by forget before the
// context is deleted.
struct MmrContext
{
    MmrConnection* connection = nullptr;
    std::string name;
    std::string folder;
    std::string statePath;
    std::string statusPath;
    std::vector<unsigned> outputs;
    // Only ever counts up, so a detached output's number is not handed out again by this context.
    unsigned nextOutput = 0;

    bool inputAttached = false;
    std::uint32_t duration = 0;
    bool playing = false;
    // While playing: the position at the clock time playback last started or was moved.
    std::uint32_t position = 0;
    // Meaningful only while playing; mmr_play sets it afresh after a pause.
    std::uint32_t startedAt = 0;

    // What the PPS objects say now, to write them only when that changes.
    std::string writtenState;
    std::string writtenStatus;

    mmr_error_info_t error{MMR_ERROR_NONE, ""};
};

namespace {

constexpr std::size_t kMaxContextName = 63;
constexpr std::size_t kMaxOutputs = 8;

std::vector<MmrContext*>& contexts()
{
    static std::vector<MmrContext*> all;
    return all;
}

std::uint32_t now() { return korin::os::Timer::getRealTime(); }

int fail(MmrContext* context, int code, const char* message)
{
    if (context)
        context->error = {code, message};
    return -1;
}

int succeed(MmrContext* context)
{
    context->error = {MMR_ERROR_NONE, ""};
    return 0;
}

// The name becomes a single folder name, so a slash is refused, and refusing a leading dot also
// rules out "." and "..". "movie.1" passes, "a/b" does not.
bool validName(const char* name)
{
    if (!name || !*name || name[0] == '.')
        return false;
    std::size_t length = std::strlen(name);
    if (length > kMaxContextName)
        return false;
    for (std::size_t i = 0; i < length; ++i)
    {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Makes each prefix that ends before a slash, then the whole path: "/a/b" makes "/a" and then
// "/a/b". The leading slash is skipped, since the prefix before it is empty and mkdir would fail.
bool makeFolders(const std::string& path, mode_t mode)
{
    std::string partial;
    partial.reserve(path.size());
    for (std::size_t i = 0; i <= path.size(); ++i)
    {
        if (i == path.size() || (path[i] == '/' && i > 0))
        {
            if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            partial.push_back(path[i]);
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the end result must be
    // checked to be a folder.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Rewrites one object when its text changed. A failed write leaves the old text in place
// and is tried again at the next refresh.
void writeObject(const std::string& path, std::string& written, const std::string& text)
{
    if (written == text)
        return;
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the condition so that the file is closed even after a short write;
    // buffered text may also fail only here.
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        written = text;
}

// Where playback is now; ends playback at the end of the track.
void advance(MmrContext& context)
{
    if (!context.playing)
        return;
    const std::uint32_t time = now();
    // The 32-bit difference survives a wrap of the clock: started at 4294967290 and read at 10, it
    // gives 16. The sum is 64 bits wide so that it cannot wrap back below the duration.
    const std::uint64_t position = std::uint64_t(context.position) + std::uint32_t(time - context.startedAt);
    // The start moves along with the position; otherwise the next call would add the same elapsed
    // time again.
    context.startedAt = time;
    if (position >= context.duration)
    {
        context.position = context.duration;
        context.playing = false;
    }
    else
        context.position = static_cast<std::uint32_t>(position);
}

// Advancing first keeps the two objects in step: a track that has just run out is written as
// "stopped" with its full duration as the position.
void publish(MmrContext& context)
{
    advance(context);
    const char* state = !context.inputAttached ? "idle" : (context.playing ? "playing" : "stopped");
    char status[64];
    std::snprintf(status, sizeof(status), "@status\nposition::%" PRIu32 "\n", context.position);
    writeObject(context.statePath, context.writtenState, std::string("@state\nstate::") + state + "\n");
    writeObject(context.statusPath, context.writtenStatus, status);
}

void removeObjects(MmrContext& context)
{
    std::remove(context.statePath.c_str());
    std::remove(context.statusPath.c_str());
    // The context's folder, then its empty parents up to the root (the root too when it is the
    // per-process default).
    std::string root = platform::ppsRoot();
    std::string folder = context.folder;
    while (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0)
    {
        // rmdir refuses a folder that is not empty, so the climb ends at the first parent another
        // context still uses.
        if (rmdir(folder.c_str()) != 0)
            return;
        std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            return;
        folder.resize(slash);
    }
    if (folder == root && platform::ppsRootIsDefault())
        rmdir(folder.c_str());
}

void forget(MmrContext* context)
{
    auto& all = contexts();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (*it == context)
        {
            all.erase(it);
            break;
        }
    if (context->connection)
    {
        auto& owned = context->connection->contexts;
        for (auto it = owned.begin(); it != owned.end(); ++it)
            if (*it == context)
            {
                owned.erase(it);
                break;
            }
    }
}

} // namespace

namespace platform {
namespace detail {

// Without this call a playing context's position would reach its file only when some other call
// touched that context.
void refreshRenderer()
{
    for (MmrContext* context : contexts())
        publish(*context);
}

} // namespace detail
} // namespace platform

mmr_connection_t* mmr_connect(const char* /*name*/) { return new MmrConnection; }

void mmr_disconnect(mmr_connection_t* connection)
{
    if (!connection)
        return;
    // Destroying a context takes it out of this very list through forget, which is what ends the
    // loop.
    while (!connection->contexts.empty())
        mmr_context_destroy(connection->contexts.back());
    delete connection;
}

mmr_context_t* mmr_context_create(mmr_connection_t* connection, const char* name, int /*flags*/, mode_t mode)
{
    if (!connection || !validName(name))
    {
        errno = EINVAL;
        return nullptr;
    }
    // Names are unique across all connections, because the folder depends on the name alone.
    for (MmrContext* existing : contexts())
        if (existing->name == name)
        {
            errno = EEXIST;
            return nullptr;
        }

    MmrContext* context = new MmrContext;
    context->connection = connection;
    context->name = name;
    context->folder = std::string(platform::ppsRoot()) + "/services/multimedia/renderer/context/" + name;
    context->statePath = context->folder + "/state";
    context->statusPath = context->folder + "/status";
    if (!makeFolders(context->folder, mode & 0777))
    {
        platform::detail::log("cannot make the renderer's PPS folder %s (%s)", context->folder.c_str(),
                              std::strerror(errno));
        delete context;
        // Set last, since logging and freeing may change errno.
        errno = EIO;
        return nullptr;
    }
    // Listed before the first publish, so that mmr_context_destroy can undo everything if the
    // writing fails.
    connection->contexts.push_back(context);
    contexts().push_back(context);
    publish(*context);
    // The published texts are never empty, so an empty copy means that its write failed.
    if (context->writtenState.empty() || context->writtenStatus.empty())
    {
        platform::detail::log("cannot write the renderer's PPS objects in %s", context->folder.c_str());
        mmr_context_destroy(context);
        errno = EIO;
        return nullptr;
    }
    return context;
}

int mmr_context_destroy(mmr_context_t* context)
{
    if (!context)
        return -1;
    forget(context);
    // Needs the paths held in the context, so it must come before the delete.
    removeObjects(*context);
    delete context;
    return 0;
}

int mmr_output_attach(mmr_context_t* context, const char* url, const char* type)
{
    if (!context)
        return -1;
    if (!url || !*url || !type || (std::strcmp(type, "video") != 0 && std::strcmp(type, "audio") != 0))
        return fail(context, MMR_ERROR_INVALID_PARAMETER, "output needs a URL and the type \"video\" or \"audio\"");
    if (context->outputs.size() >= kMaxOutputs)
        return fail(context, MMR_ERROR_RESOURCE, "too many outputs");
    const unsigned id = context->nextOutput++;
    context->outputs.push_back(id);
    succeed(context);
    return static_cast<int>(id);
}

int mmr_output_detach(mmr_context_t* context, unsigned outputId)
{
    if (!context)
        return -1;
    for (auto it = context->outputs.begin(); it != context->outputs.end(); ++it)
        if (*it == outputId)
        {
            context->outputs.erase(it);
            return succeed(context);
        }
    return fail(context, MMR_ERROR_INVALID_PARAMETER, "no such output");
}

int mmr_input_attach(mmr_context_t* context, const char* url, const char* type)
{
    if (!context)
        return -1;
    if (!url || !*url || !type || std::strcmp(type, "track") != 0)
        return fail(context, MMR_ERROR_INVALID_PARAMETER, "input needs a URL and the type \"track\"");
    if (std::strncmp(url, "file://", 7) == 0)
        url += 7;
    // The old track goes before the new one is read, so a failed attach leaves the context idle
    // with no input.
    if (context->inputAttached)
        mmr_input_detach(context);

    std::uint32_t duration = 0;
    switch (platform::readMovieFileDuration(url, duration))
    {
    case platform::MovieStatus::Ok:
        break;
    case platform::MovieStatus::Missing:
        publish(*context);
        return fail(context, MMR_ERROR_MEDIA_UNAVAILABLE, "the track does not open");
    default:
        publish(*context);
        return fail(context, MMR_ERROR_UNSUPPORTED_MEDIA, "the track is not a movie with a known duration");
    }
    context->inputAttached = true;
    context->duration = duration;
    context->position = 0;
    context->playing = false;
    publish(*context);
    return succeed(context);
}

int mmr_input_detach(mmr_context_t* context)
{
    if (!context)
        return -1;
    if (!context->inputAttached)
        return fail(context, MMR_ERROR_INVALID_STATE, "no input");
    context->inputAttached = false;
    context->playing = false;
    context->position = 0;
    context->duration = 0;
    publish(*context);
    return succeed(context);
}

int mmr_play(mmr_context_t* context)
{
    if (!context)
        return -1;
    if (!context->inputAttached)
        return fail(context, MMR_ERROR_INVALID_STATE, "no input to play");
    // Brings the clock up to date first, so a track that ended since the last refresh counts as
    // stopped below. At its end, play succeeds but changes nothing until a seek back; a track
    // already playing is not restarted.
    publish(*context);
    if (!context->playing && context->position < context->duration)
    {
        context->playing = true;
        context->startedAt = now();
    }
    publish(*context);
    return succeed(context);
}

int mmr_stop(mmr_context_t* context)
{
    if (!context)
        return -1;
    if (!context->inputAttached)
        return fail(context, MMR_ERROR_INVALID_STATE, "no input to stop");
    // Must precede clearing the flag, as advance ignores a stopped context. With position 1000,
    // started at 5000 and stopped at 5400, it keeps 1400, where a later play resumes.
    advance(*context);
    context->playing = false;
    publish(*context);
    return succeed(context);
}

int mmr_seek(mmr_context_t* context, const char* position)
{
    if (!context)
        return -1;
    if (!context->inputAttached)
        return fail(context, MMR_ERROR_INVALID_STATE, "no input to seek in");
    // strtoull itself would accept leading spaces and signs, so the first character must be a
    // digit.
    if (!position || *position < '0' || *position > '9')
        return fail(context, MMR_ERROR_INVALID_PARAMETER, "the position is not a number of milliseconds");
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(position, &end, 10);
    // Compared at full width before the narrowing below. The duration itself is allowed; a playing
    // track moved there stops at the publish.
    if (errno != 0 || *end != '\0' || value > context->duration)
        return fail(context, MMR_ERROR_INVALID_PARAMETER, "the position is outside the track");
    // Settles whether the track had already ended: if so it stays stopped at the new position,
    // otherwise it plays on from there.
    advance(*context);
    context->position = static_cast<std::uint32_t>(value);
    context->startedAt = now();
    publish(*context);
    return succeed(context);
}

// The result points into the context: later calls overwrite it, and it dies with the context.
const mmr_error_info_t* mmr_error_info(mmr_context_t* context)
{
    static const mmr_error_info_t noContext{MMR_ERROR_INVALID_PARAMETER, "no context"};
    return context ? &context->error : &noContext;
}

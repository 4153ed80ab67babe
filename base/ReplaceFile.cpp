#include "base/ReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Says which step failed and why, when the caller wants to know. On a read-only folder every
// step fails alike (removing a temporary file that is not there reports the read-only mount
// first), so the cause is said of the target rather than of the step.
void explain(char* why, std::size_t whySize, const char* step, const char* path, int error, const char* target)
{
    if (!why || whySize == 0)
        return;
    if (error == EROFS)
        std::snprintf(why, whySize, "cannot write %s: its folder is read-only (%s)", target, std::strerror(error));
    else
        std::snprintf(why, whySize, "%s %s: %s", step, path, std::strerror(error));
}

// Every byte, through short writes and interruptions; the error of the first failed write.
int writeAll(int descriptor, const unsigned char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t done = ::write(descriptor, bytes, size);
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (done == 0)
            return EIO;
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

} // namespace

bool TemporaryFileName(const char* path, char* out, std::size_t outSize)
{
    if (!path || !path[0] || !out || outSize == 0)
        return false;
    const int written = std::snprintf(out, outSize, "%s.tmp", path);
    return written > 0 && static_cast<std::size_t>(written) < outSize;
}

bool ReplaceFileWhole(const char* path, const void* bytes, std::size_t size, char* why, std::size_t whySize)
{
    if (why && whySize > 0)
        why[0] = '\0';
    char temporary[4096];
    if (!TemporaryFileName(path, temporary, sizeof(temporary)) || (size > 0 && !bytes))
    {
        explain(why, whySize, "cannot write", path ? path : "(no path)", EINVAL, path);
        return false;
    }
    // A temporary file of a write that was killed before its rename is of no use: it is never
    // read, and on a full disk it holds the room the new file needs.
    if (::unlink(temporary) != 0 && errno != ENOENT)
    {
        explain(why, whySize, "cannot remove the stale", temporary, errno, path);
        return false;
    }
    const int descriptor = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
    {
        explain(why, whySize, "cannot create", temporary, errno, path);
        return false;
    }
    int error = writeAll(descriptor, static_cast<const unsigned char*>(bytes), size);
    const char* step = "cannot write";
    // On the disk before it takes the target's name: a crash after the rename must not find a
    // target that is still empty.
    if (error == 0 && ::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS)
    {
        error = errno;
        step = "cannot flush";
    }
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR)
    {
        error = errno;
        step = "cannot close";
    }
    if (error == 0 && std::rename(temporary, path) != 0)
    {
        error = errno;
        explain(why, whySize, "cannot rename over", path, error, path);
        ::unlink(temporary);
        return false;
    }
    if (error != 0)
    {
        explain(why, whySize, step, temporary, error, path);
        ::unlink(temporary);
        return false;
    }
    return true;
}

#pragma once
// A disk that fills up, for one process: while the guard lives the system refuses every write
// that would take a file past `bytes` (the write fails with EFBIG, as a full disk's fails with
// ENOSPC, and a part of the bytes may be written first). SIGXFSZ, which would end the process,
// is ignored meanwhile. Standard output redirected to a file is written past the limit only
// after the guard ends, so logs captured with CaptureStdout are read back after it.

#include <signal.h>
#include <sys/resource.h>

namespace tarn {
namespace test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        Saved.rlim_cur = Saved.rlim_max = RLIM_INFINITY;
        getrlimit(RLIMIT_FSIZE, &Saved);
        Handler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        Active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Saved);
        signal(SIGXFSZ, Handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test then proves nothing).
    bool active() const { return Active; }

private:
    rlimit Saved;
    void (*Handler)(int) = nullptr;
    bool Active = false;
};

} // namespace test
} // namespace tarn

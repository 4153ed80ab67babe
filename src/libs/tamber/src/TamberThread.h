#pragma once
// Runs one callback over and over on a POSIX thread of its own, with a short sleep between calls,
// until it is stopped. The sleep aims at a loop of about 10 ms on average: 20 ms minus the
// previous loop minus the callback's own time, kept between 1 and 10 ms.

#include <cstdint>
#include <pthread.h>

#include "src/libs/tamber/src/TamberLocks.h"

namespace tamber
{

class TamberThread
{
public:
    using Callback = void (*)(void* userData1, void* userData2);

    // Starts the thread at once; a null callback starts none. The name (at most 63 characters,
    // "TamberThread" when null) is kept for diagnostics.
    TamberThread(Callback callback, void* userData1, void* userData2, const char* name);
    ~TamberThread();
    TamberThread(const TamberThread&) = delete;
    TamberThread& operator=(const TamberThread&) = delete;

    // Ends the loop and waits for the thread, so a callback that is running finishes first. Must
    // not be called by a holder of a lock that the callback takes. Called from the thread's own
    // callback it cannot wait: the loop then ends when the callback returns, without touching
    // this object again, so the object may be destroyed right after Stop() returns.
    void Stop();

    static std::uint64_t GetCurThreadId();
    static void Sleep(int milliseconds);
    static void* Update(void* thread);

    // The sleep after a loop that started at `start` (the previous one at `lastStart`) and whose
    // callback ended at `end`, all in seconds: 1 to 10 milliseconds.
    static int ComputeSleep(double lastStart, double start, double end);

    const char* GetName() const { return m_name; }
    // True when a thread was started and has not been joined yet.
    bool IsStarted();

    // Where the loop reads the time and how it sleeps: _GetTime and Sleep unless a test replaces
    // them to drive the loop deterministically. Null restores the real ones; set them only while
    // no thread runs.
    using Clock = double (*)();
    using Sleeper = void (*)(int milliseconds);
    static void SetClock(Clock clock);
    static void SetSleeper(Sleeper sleeper);

private:
    void* funcUpdate();
    void _Update();

    Callback m_callback = nullptr;
    void* m_userData1 = nullptr;
    void* m_userData2 = nullptr;
    Mutex m_mutex;
    bool m_enabled = false;
    bool m_running = false;
    double m_lastStart = 0.0;
    char m_name[64] = {};
    pthread_t m_thread{};
    // Set when pthread_create succeeded, cleared once joined: a thread that never started is not
    // joined, and none is joined twice.
    bool m_started = false;
};

} // namespace tamber

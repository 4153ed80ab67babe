#pragma once
// The online library's worker thread: Start runs Prepare, then repeats Kernel on a thread of its
// own until Stop sets the stop flag; Stop waits for the current Kernel step and calls Finish.

#include <atomic>
#include <pthread.h>

class Thread
{
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Returns a negative value to refuse the start.
    virtual int Prepare() = 0;
    // One step of the thread's work.
    virtual void Kernel() = 0;
    // Called once the thread has been stopped.
    virtual void Finish() = 0;

    // 0 when the thread runs, −1 when Prepare refused or the thread could not be created.
    int Start();
    // 0 when the thread has ended, −1 when waiting for it failed (Finish runs in both cases).
    int Stop();
    void Run();
    // 1 while the thread is started, not told to stop and not yet ended.
    int IsCurrectThreadRunning() const;

    static void* threadfun(void* object);

protected:
    std::atomic<bool> m_stop{true};

private:
    pthread_t m_thread{};
    bool m_started = false;
    std::atomic<bool> m_running{false};
};

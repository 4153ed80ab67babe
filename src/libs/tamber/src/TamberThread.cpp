#include "src/libs/tamber/src/TamberThread.h"

#include <cstdio>
#include <unistd.h>

#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberTime.h"

namespace tamber
{

namespace
{
TamberThread::Clock g_clock = nullptr;
TamberThread::Sleeper g_sleeper = nullptr;

double Now() { return g_clock ? g_clock() : _GetTime(); }

// Set by a Stop() that the loop's own callback makes: the loop of this thread then returns without
// touching its object again, which the callback's caller may delete as soon as Stop() returns.
thread_local bool* t_stoppedFromCallback = nullptr;
} // namespace

TamberThread::TamberThread(Callback callback, void* userData1, void* userData2, const char* name)
    : m_callback(callback), m_userData1(userData1), m_userData2(userData2), m_enabled(true), m_running(true),
      m_lastStart(0.0)
{
    std::snprintf(m_name, sizeof(m_name), "%s", name ? name : "TamberThread");
    if (!callback)
    {
        m_running = false;
        return;
    }
    m_started = pthread_create(&m_thread, nullptr, &TamberThread::Update, this) == 0;
    if (!m_started)
        Log("thread \"%s\" could not be started", m_name);
}

TamberThread::~TamberThread() { Stop(); }

void TamberThread::Stop()
{
    m_mutex.Lock();
    m_enabled = false;
    m_running = false;
    const bool join = m_started;
    m_started = false;
    m_mutex.Unlock();
    if (!join)
        return;
    if (!pthread_equal(m_thread, pthread_self()))
    {
        pthread_join(m_thread, nullptr);
        return;
    }
    // The thread cannot wait for itself: from its own callback the loop ends once the callback
    // returns, without reading this object again, and the thread cleans up after itself.
    if (t_stoppedFromCallback)
        *t_stoppedFromCallback = true;
    pthread_detach(m_thread);
}

bool TamberThread::IsStarted()
{
    ScopedLock lock(m_mutex);
    return m_started;
}

std::uint64_t TamberThread::GetCurThreadId() { return static_cast<std::uint64_t>(pthread_self()); }

void TamberThread::Sleep(int milliseconds)
{
    if (g_sleeper)
        g_sleeper(milliseconds);
    else
        usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

void TamberThread::SetClock(Clock clock) { g_clock = clock; }

void TamberThread::SetSleeper(Sleeper sleeper) { g_sleeper = sleeper; }

void* TamberThread::Update(void* thread) { return static_cast<TamberThread*>(thread)->funcUpdate(); }

void* TamberThread::funcUpdate()
{
    _Update();
    return nullptr;
}

int TamberThread::ComputeSleep(double lastStart, double start, double end)
{
    const double loop = (start - lastStart) * 1000.0;
    const double work = (end - start) * 1000.0;
    // Each product is cut to whole milliseconds on its own; a clock jump cannot overflow them.
    const long long loopMs = loop > 1e9 ? 1000000000LL : (loop < -1e9 ? -1000000000LL : static_cast<long long>(loop));
    const long long workMs = work > 1e9 ? 1000000000LL : (work < -1e9 ? -1000000000LL : static_cast<long long>(work));
    const long long sleep = 20 - loopMs - workMs;
    if (sleep <= 0)
        return 1;
    if (sleep >= 10)
        return 10;
    return static_cast<int>(sleep);
}

void TamberThread::_Update()
{
    bool stoppedFromCallback = false;
    t_stoppedFromCallback = &stoppedFromCallback;
    for (;;)
    {
        m_mutex.Lock();
        const bool running = m_running;
        const bool enabled = m_enabled;
        m_mutex.Unlock();
        if (!running)
            break;

        const double start = Now();
        if (enabled)
            m_callback(m_userData1, m_userData2);
        if (stoppedFromCallback)
            break;
        const double end = Now();
        const int sleep = ComputeSleep(m_lastStart, start, end);
        m_lastStart = start;
        Sleep(sleep);
    }
    t_stoppedFromCallback = nullptr;
}

} // namespace tamber

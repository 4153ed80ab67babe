// The sound thread: its sleep between callbacks, stopping while a callback runs, and a thread that
// has nothing to run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/TamberMemory.h"
#include "src/libs/tamber/src/TamberThread.h"
#include "src/libs/tamber/src/TamberTime.h"

using tamber::TamberThread;

namespace
{

// A clock in ticks of 1/1024 s (exact in binary, so every difference is exact) that only the
// callback and the sleeps move.
std::atomic<std::int64_t> g_ticks{0};
std::mutex g_sleepsLock;
std::vector<int> g_sleeps;

double FakeClock() { return 1000.0 + static_cast<double>(g_ticks.load()) / 1024.0; }
void FakeSleep(int milliseconds)
{
    {
        std::lock_guard<std::mutex> lock(g_sleepsLock);
        g_sleeps.push_back(milliseconds);
    }
    g_ticks += milliseconds;
    std::this_thread::yield();
}

class SoundThread : public ::testing::Test
{
protected:
    ~SoundThread() override
    {
        TamberThread::SetClock(nullptr);
        TamberThread::SetSleeper(nullptr);
    }
};

} // namespace

TEST_F(SoundThread, SleepIsTwentyMillisecondsLessTheLastLoopAndTheCallbackClamped)
{
    const double base = 1000.0;
    const double tick = 1.0 / 1024.0;
    struct Case
    {
        double lastStart;
        double start;
        double end;
        int sleep;
    };
    const Case cases[] = {
        {0.0, base, base, 1},                          // the first loop
        {base, base + 13 * tick, base + 15 * tick, 7}, // 20 − 12 − 1
        {base, base + 5 * tick, base + 5 * tick, 10},  // 20 − 4 − 0 = 16, clamped
        {base, base + 1 * tick, base + 27 * tick, 1},  // a 25 ms callback
        {base, base + 20 * tick, base + 21 * tick, 1}, // 20 − 19 − 0 = 1
        {base, base + 21 * tick, base + 21 * tick, 1}, // 20 − 20 = 0, clamped
        {base + 1.0, base, base, 10},                  // the clock went back
    };
    for (const Case& c : cases)
        EXPECT_EQ(TamberThread::ComputeSleep(c.lastStart, c.start, c.end), c.sleep)
            << c.start - c.lastStart << " " << c.end - c.start;
}

TEST_F(SoundThread, TheLoopSleepsByItsOwnTimings)
{
    g_ticks = 0;
    g_sleeps.clear();
    TamberThread::SetClock(&FakeClock);
    TamberThread::SetSleeper(&FakeSleep);

    // Ticks each callback takes.
    static const std::int64_t script[] = {0, 26, 0, 0, 3, 0};
    static std::atomic<int> calls{0};
    calls = 0;
    auto callback = [](void*, void*)
    {
        const int call = calls++;
        if (call < 6)
            g_ticks += script[call];
    };
    {
        TamberThread thread(callback, nullptr, nullptr, "test");
        for (;;)
        {
            std::lock_guard<std::mutex> lock(g_sleepsLock);
            if (g_sleeps.size() >= 6)
                break;
        }
        thread.Stop();
    }
    std::lock_guard<std::mutex> lock(g_sleepsLock);
    // A first loop of 1 ms; a 25 ms callback and the long loop after it leave 1 ms; a quick
    // callback after a short loop would sleep 20 ms and is clamped to 10; then 20 − 9 − 2 and
    // 20 − 11 − 0.
    const std::vector<int> expected = {1, 1, 1, 10, 9, 9};
    EXPECT_EQ(std::vector<int>(g_sleeps.begin(), g_sleeps.begin() + 6), expected);
}

TEST_F(SoundThread, StopWaitsForARunningCallback)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool release = false;
        int calls = 0;
        std::vector<std::string> events;
    } shared;
    auto callback = [](void* data, void*)
    {
        Shared& s = *static_cast<Shared*>(data);
        std::unique_lock<std::mutex> lock(s.lock);
        // The loop may come round again before the stopper gets to run (a loaded machine):
        // only the first call is the one the stop has to wait for.
        if (++s.calls > 1)
            return;
        s.entered = true;
        s.changed.notify_all();
        s.changed.wait(lock, [&] { return s.release; });
        s.events.push_back("callback returned");
    };
    TamberThread thread(callback, &shared, nullptr, "stopping");
    {
        std::unique_lock<std::mutex> lock(shared.lock);
        shared.changed.wait(lock, [&] { return shared.entered; });
    }
    std::thread stopper(
        [&]
        {
            thread.Stop();
            std::lock_guard<std::mutex> lock(shared.lock);
            shared.events.push_back("stop returned");
        });
    // Give a Stop that does not wait the chance to return first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        shared.release = true;
        shared.changed.notify_all();
    }
    stopper.join();
    ASSERT_EQ(shared.events.size(), 2u);
    EXPECT_EQ(shared.events[0], "callback returned");
    EXPECT_EQ(shared.events[1], "stop returned");
    EXPECT_FALSE(thread.IsStarted());
    // Stopping again (and the destructor after it) joins nothing.
    thread.Stop();
}

TEST_F(SoundThread, ACallbackMayStopAndDestroyItsOwnThread)
{
    // The owner's pattern when its own thread ends it: stop, then free the object at once.
    struct Shared
    {
        TamberThread* thread = nullptr;
        std::atomic<int> calls{0};
        std::atomic<bool> ready{false};
        std::atomic<bool> deleted{false};
    } shared;
    auto callback = [](void* data, void*)
    {
        Shared& s = *static_cast<Shared*>(data);
        if (++s.calls > 1)
            return;
        while (!s.ready.load())
            std::this_thread::yield();
        s.thread->Stop();
        tamber::TamberDelete(s.thread);
        s.deleted = true;
    };
    shared.thread = tamber::TamberNew<TamberThread>(callback, &shared, nullptr, "self-stopping");
    ASSERT_NE(shared.thread, nullptr);
    shared.ready = true;
    for (int i = 0; i < 5000 && !shared.deleted.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(shared.deleted.load());
    // The loop must neither run the callback again nor touch the freed object (the sanitizers
    // watch); give it the time of several loops to do either.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(shared.calls.load(), 1);
}

TEST_F(SoundThread, ANullCallbackStartsNoThreadAndNamesAreCut)
{
    TamberThread idle(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(idle.IsStarted());
    EXPECT_STREQ(idle.GetName(), "TamberThread");
    idle.Stop();

    const std::string longName(70, 'n');
    TamberThread named(nullptr, nullptr, nullptr, longName.c_str());
    EXPECT_EQ(std::string(named.GetName()), longName.substr(0, 63));
}

TEST(TamberTime, DifferencesNeverGoBackwards)
{
    EXPECT_EQ(tamber::GetTimeDT(5.0, 3.0), 0.0);
    EXPECT_EQ(tamber::GetTimeDT(3.0, 5.0), 2.0);
    const double now = tamber::_GetTime();
    EXPECT_GT(now, 1.0e9);
}

/*
 * Works on the one control block that control() returns: each function takes its mutex, then
 * changes the block or copies something out of it. The functions that change the capture mode, the
 * gate or the credits notify `changed` before they return, so that sleeping threads look again.
 * The pacers listed in the block are stepped by release() and queuedBytes() with that mutex
 * already held.
 */
#include "platform/qsa/testing.h"

#include <chrono>

#include "platform/qsa/QsaInternal.h"

namespace platform
{
namespace qsa
{
namespace testing
{

using detail::control;

void reset()
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.memoryCapture = false;
    c.gated = false;
    c.credits = 0;
    for (int i = 0; i < static_cast<int>(Call::Count); ++i)
    {
        c.armed[i] = false;
        c.failure[i] = 0;
        c.counts[i] = 0;
    }
    c.captured.clear();
    c.writeSizes.clear();
    c.lastParams = snd_pcm_channel_params_t{};
    // Waiters test their conditions again: a waitForCapturedBytes() in progress now compares with
    // an empty capture.
    c.changed.notify_all();
}

void useMemoryCapture(bool gated)
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.memoryCapture = true;
    c.gated = gated;
    c.credits = 0;
    c.changed.notify_all();
}

void release(int fragments)
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Zero or a negative number adds no credit, but the pacers are still stepped and the waiters
    // woken.
    if (fragments > 0)
        c.credits += fragments;
    const auto now = std::chrono::steady_clock::now();
    for (detail::Pacer* pacer : c.pacers)
        pacer->consumeLocked(now);
    c.changed.notify_all();
}

void openGate()
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.gated = false;
    c.credits = 0;
    c.changed.notify_all();
}

void failNext(Call call, int result)
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    const int index = static_cast<int>(call);
    // Call::Count is refused too: it is the number of calls, not a call.
    if (index < 0 || index >= static_cast<int>(Call::Count))
        return;
    // The flag is separate from the result because 0 is a valid result for a write and so cannot
    // mean "nothing pending".
    c.armed[index] = true;
    c.failure[index] = result;
}

int calls(Call call)
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    const int index = static_cast<int>(call);
    return index >= 0 && index < static_cast<int>(Call::Count) ? c.counts[index] : 0;
}

std::vector<std::uint8_t> captured()
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.captured;
}

std::vector<int> writeSizes()
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.writeSizes;
}

bool waitForCapturedBytes(std::size_t bytes)
{
    auto& c = control();
    // wait_for() needs a lock it can release while asleep, or no writer could add bytes. It tests
    // the size first, so it returns at once when enough is already there.
    std::unique_lock<std::mutex> lock(c.mutex);
    return c.changed.wait_for(lock, std::chrono::seconds(20), [&] { return c.captured.size() >= bytes; });
}

snd_pcm_channel_params_t lastParams()
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.lastParams;
}

int openChannels()
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.openChannels;
}

int queuedBytes()
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Each pacer consumes up to the same moment before it is asked, so the sum does not include
    // bytes due to have been played by now.
    const auto now = std::chrono::steady_clock::now();
    std::int64_t total = 0;
    for (detail::Pacer* pacer : c.pacers)
    {
        pacer->consumeLocked(now);
        total += pacer->queuedLocked();
    }
    return static_cast<int>(total);
}

} // namespace testing
} // namespace qsa
} // namespace platform

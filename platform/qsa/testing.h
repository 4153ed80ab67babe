#pragma once
// Test access to the PCM stand-in: a memory capture that keeps every byte written, a gate that
// lets the test decide when the "device" plays its queued fragments, and one-shot failures of any
// call, so that a driver's recovery runs. Callable from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/qsa/asoundlib.h"

namespace platform
{
namespace qsa
{
namespace testing
{

enum class Call
{
    Open,
    Info,
    Params,
    Prepare,
    Setup,
    Write,
    PluginWrite,
    Status,
    Pause,
    Resume,
    Drain,
    Close,
    Count
};

// Back to the configured outputs: no capture, no gate, no pending failure, counts and capture
// cleared.
void reset();

// Channels opened from now on write into the memory capture. A gated capture plays a queued
// fragment only when the test releases it; an ungated one plays them at the device's rate.
void useMemoryCapture(bool gated = true);
// The device plays `fragments` more fragments (now, or as they are queued).
void release(int fragments);
// The gate opens for good: fragments play at the device's rate.
void openGate();

// The next call of this kind fails with `result` (a negative errno value). For the two writes a
// result of 0 or more is the number of bytes the device takes before it under-runs: a short write.
void failNext(Call call, int result);

int calls(Call call);
// Every byte the device took, in order, and the size each write call handed over.
std::vector<std::uint8_t> captured();
std::vector<int> writeSizes();
// Waits until the capture holds at least `bytes` bytes; false when that has not happened within
// a generous safety limit (a stuck writer, not a slow one).
bool waitForCapturedBytes(std::size_t bytes);

// The parameters of the last accepted snd_pcm_channel_params call.
snd_pcm_channel_params_t lastParams();
// Channels open now.
int openChannels();
// Bytes queued in the device and not yet played (0 when no channel is open).
int queuedBytes();

} // namespace testing
} // namespace qsa
} // namespace platform

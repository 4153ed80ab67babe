#pragma once
// The software mixer: a driver that mixes all its sources into one interleaved stereo 16-bit block
// whenever the concrete driver asks for one (once per device fragment, on its output thread).

#include <cstddef>
#include <cstdint>

#include "src/libs/tamber/src/DriverCallbackSourceInterface.h"
#include "src/libs/tamber/src/DriverInterface.h"
#include "src/libs/tamber/src/TamberArray.h"
#include "src/libs/tamber/src/TamberLocks.h"

namespace tamber
{

class DriverCallbackInterface : public DriverInterface
{
public:
    DriverCallbackInterface();
    ~DriverCallbackInterface() override;

    // Frees this driver's scratch blocks (they regrow at the next mix); the concrete driver calls
    // it first in its own Init.
    void Init(void* params) override;
    void Set3DParameter(int id, void* value) override;

    // Under the driver lock, when running: mixes `frames` frames into `out`.
    virtual void FillBuffer(short* out, std::int32_t frames);

    // Doppler factor 1, speed of sound 343.3, distance model 2, listener at the origin, at rest,
    // looking down -z with +y up.
    void SetDefaultParameter();
    // Stores a general parameter without locking.
    void _Set3DParameter(int id, const void* value);
    // Mixes (the caller holds the driver lock). A block that cannot be mixed is written as silence.
    void _FillBuffer(short* out, std::int32_t frames);

    // Where every driver's scratch blocks get their memory: TamberAlloc unless a test replaces it
    // to see what a failed allocation does. Null restores TamberAlloc.
    using ScratchAllocator = void* (*)(std::size_t bytes);
    static void SetScratchAllocator(ScratchAllocator allocator);
    static void* AllocScratch(std::size_t bytes);

    bool IsRunning();
    std::int32_t GetSourceCount();

protected:
    Mutex m_mutex;
    bool m_running = false;
    std::int32_t m_nextSourceId = 1;
    TamberArray<DriverCallbackSourceInterface*> m_sources;
    float m_dopplerFactor = 0.0f;
    float m_speedOfSound = 0.0f;
    std::int32_t m_distanceModel = 0;
    ListenerParameters m_listener = {};

    // This driver's own scratch blocks, used under its lock: another driver's Init or destruction
    // never frees them under a mix.
    MixerScratch m_workBuffer;
    MixerScratch m_mixingBuffer;

    static ScratchAllocator s_scratchAllocator;
};

} // namespace tamber

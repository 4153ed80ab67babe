#pragma once
// One voice of the software mixer: a ring of queued PCM buffers (referenced, not copied), read
// with resampling by pitch and Doppler shift, attenuated by distance and cone, panned with
// constant power and mixed with short gain ramps. Gains, pitches and resampling steps are Q14
// fixed point (16384 is 1.0).

#include <cstdint>

#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/DriverInterface.h"
#include "src/libs/tamber/src/TamberLocks.h"

namespace tamber
{

// One queue slot.
struct DriverBuffer
{
    // The uploaded bytes: signed 16-bit little-endian samples, interleaved when stereo. Not owned.
    const std::uint8_t* data;
    std::int32_t size;
    // Fractional frame position, Q14, 0..16383.
    std::int32_t fraction;
    // Frames of the slot already read.
    std::int32_t position;
    bool free;
};

// A growable scratch block of the mixer. Each driver owns two (the mixing accumulator and the work
// block of the interpolating fills), touched only under its own lock; they only grow, so steady
// playback allocates nothing.
struct MixerScratch
{
    std::int64_t capacity = 0;
    void* block = nullptr;

    // Makes the block at least `bytes` long (a smaller one is freed and replaced); false, and the
    // block empty, when that cannot be had.
    bool Grow(std::int64_t bytes);
    void Free();
};

class DriverCallbackSourceInterface : public DriverSourceInterface
{
public:
    static constexpr std::int32_t kOne = 16384;

    // `format` points to the data's TrackParams; `params` is null or points to an int32 buffer
    // count (3 when absent). A source id of 0 makes a source that takes no parameters and no
    // buffers.
    DriverCallbackSourceInterface(void* format, void* params, std::uint32_t sourceId);
    ~DriverCallbackSourceInterface() override;

    void Play() override;
    void Stop() override;
    void Pause() override;
    void Reset() override;
    std::int32_t GetState() override;
    std::int32_t GetByteOffset() override;
    void SetByteOffset(std::int32_t bytes) override;
    bool NeedData() override;
    void UploadData(void* data, std::int32_t bytes) override;
    void SetGain(float gain) override;
    void SetPitch(float pitch) override;
    float GetGain() override;
    float GetPitch() override;
    void Set3DParameter(int id, void* value) override;
    // Smooths the interval between the engine's updates (seconds); takes no lock.
    void Update(float dt) override;
    bool AllowBufferReference() override { return true; }
    void FreeDisposableData(std::int32_t bytes, std::int32_t& buffersFreed, std::int32_t& bytesFreed) override;
    std::int32_t GetBufferCount() override;
    void Init() override;
    void Cleanup() override;

    // Adds the source's next `frames` output frames to the interleaved stereo accumulator.
    // Called by the driver's mixing with the driver lock held; `work` is that driver's work block.
    virtual void FillBuffer(std::int32_t* mix, std::int32_t frames, MixerScratch& work);

    // Every slot free, both indices 0; takes no lock.
    void FreeAllBuffer();
    // Frames queued from the read position: `frames` once the sum reaches it, the sum when a free
    // slot comes first, -1 when there are no slots or every slot was walked without reaching it.
    std::int32_t GetNbAvailableSamples(std::int32_t frames);

    static void SetDriverSampleRate(std::int32_t rate);
    static void SetDriverCallbackPeriod(double seconds);
    // Publishes the driver's listener and general parameters to the mixer's statics.
    static void Set3DParameters(const ListenerParameters& listener, const Tamber3DGeneralParameters& general);

    static std::int32_t GetDriverSampleRate() { return s_driverSampleRate; }
    static std::int32_t GetDriverCallbackPeriod() { return s_driverCallbackPeriod; }

    // The per-fill 3D factors (Q14), from the source's parameters and the mixer's statics. The
    // caller holds the source lock (or owns the source outright).
    std::int32_t GetDistanceGain() const;
    std::int32_t GetDirectionalGain() const;
    void GetStereoPanning(std::int32_t& left, std::int32_t& right) const;
    std::int32_t GetDopplerPitch() const;

    // Read-outs of the mixing state, for diagnostics and tests.
    std::int32_t GetStep() const { return m_step; }
    std::int32_t GetCurrentPitch() const { return m_currentPitch; }
    std::int32_t GetRampFrames() const { return m_rampFrames; }
    std::int32_t GetBaseStep() const { return m_baseStep; }

protected:
    // Inner routines of FillBuffer (source lock held), for 16-bit mono and stereo sources.
    void FillBufferMono16NoInter(std::int32_t* mix, std::int32_t frames);
    void FillBufferStereo16NoInter(std::int32_t* mix, std::int32_t frames);
    void FillBufferMono16(std::int32_t* mix, std::int32_t frames, MixerScratch& work);
    void FillBufferStereo16(std::int32_t* mix, std::int32_t frames, MixerScratch& work);
    // Copies up to `bytes` of queued data from the read position into `work` and moves the queue
    // on by `advance` (Q14 frames); returns the bytes copied.
    std::int32_t GetWorkData(std::uint8_t* work, std::int64_t bytes, std::int64_t advance);

    std::int32_t GetNbAvailableSamplesLocked(std::int32_t frames) const;
    bool SlotFree(std::int32_t index) const;
    void ComputeTargetGains(std::int32_t& left, std::int32_t& right) const;
    void ApplyDefaults();

    std::int32_t m_updatePeriod = 163;
    Mutex m_mutex;
    std::int32_t m_baseStep = kOne;
    TrackParams m_format;
    std::int32_t m_rampFrames = 0;
    bool m_gainsStarted = false;
    std::int32_t m_gain = 0;
    std::int32_t m_appliedLeft = 0;
    std::int32_t m_appliedRight = 0;
    std::int32_t m_targetPitch = kOne;
    std::int32_t m_currentPitch = kOne;
    std::int32_t m_pitchStep = 0;
    std::int32_t m_step = kOne;
    std::int32_t m_bufferCount = 0;
    std::int32_t m_writeIndex = 0;
    std::int32_t m_readIndex = 0;
    std::int32_t m_state = TAMBER_SOURCE_READY;
    std::uint32_t m_sourceId = 0;
    std::int32_t m_byteOffset = 0;
    std::int32_t m_frameBytes = 0;
    DriverBuffer* m_buffers = nullptr;
    float m_position[3] = {};
    float m_velocity[3] = {};
    float m_direction[3] = {};
    std::int32_t m_relative = 0;
    float m_maxDistance = 0.0f;
    float m_referenceDistance = 0.0f;
    float m_rolloffFactor = 0.0f;
    float m_coneInnerAngle = 0.0f;
    float m_coneOuterAngle = 0.0f;
    float m_coneOuterGain = 0.0f;
    std::int32_t m_dopplerPitch = kOne;

    // The mixer's statics: one set for the process, written under the driver lock.
    static std::int32_t s_driverSampleRate;
    static std::int32_t s_driverCallbackPeriod;
    static float s_dopplerFactor;
    static float s_alteredSpeedOfSound;
    static std::int32_t s_distanceModel;
    static ListenerParameters s_listenerParameters;

private:
    // How one fill ramps its gains and fades at the end of the queue.
    struct Ramp;
    void FillCopy(std::int32_t* mix, std::int32_t frames, int channels);
    void FillInterpolated(std::int32_t* mix, std::int32_t frames, int channels, MixerScratch& scratch);
    void BeginRamp(Ramp& ramp, std::int32_t frames, std::int32_t available, const std::int32_t* targets, int channels);
    void EndRamp(const Ramp& ramp, const std::int32_t* targets, int channels);
};

} // namespace tamber

#pragma once
// One playing instance of a data source: its own decoder cursor over the source's stream, a driver
// source (voice) in the output driver, a small ring of sample buffers, three linear fades (gain,
// play/pause/stop, pitch), a loop flag, a priority and bank, a group and 3D parameters. Callers
// ask for a state; the update thread's Update moves the driver source toward it once the fade to
// it has finished.

#include <atomic>
#include <cstdint>

#include "src/libs/tamber/src/Fader.h"
#include "src/libs/tamber/src/Handlable.h"
#include "src/libs/tamber/src/TamberArray.h"
#include "src/libs/tamber/src/TamberTypes.h"

namespace tamber
{

class DataObj;
class DecoderCursorInterface;
class DriverSourceInterface;

// Emitter states, requested and current.
enum : std::int32_t
{
    TAMBER_EMITTER_ERROR = -1,
    TAMBER_EMITTER_NOT_STARTED = 0,
    TAMBER_EMITTER_PLAYING = 1,
    TAMBER_EMITTER_PAUSED = 2,
    TAMBER_EMITTER_STOPPED = 3
};

// The decoder type of native interactive music.
constexpr std::uint32_t TAMBER_DECODER_NATIVE = 4;

class EmitterObj : public Handlable
{
public:
    static constexpr int kMusicStateNameSize = 34;
    static constexpr int kParameterCount = 11;

    // A bare emitter without voice or data (the banks' tests use it).
    EmitterObj();
    EmitterObj(std::int32_t priority, std::uint32_t bank);
    // Asynchronous form: the cursor and buffers are made by the first update (LoadAsync).
    EmitterObj(std::int64_t id, std::int32_t priority, std::uint32_t bank, DriverSourceInterface* source,
               DataObj* data);
    // Synchronous form: ready at once. Without cursor or driver source it is marked to die.
    EmitterObj(std::int64_t id, std::int32_t priority, std::uint32_t bank, std::int32_t chunkSize,
               DriverSourceInterface* source, DecoderCursorInterface* cursor, DataObj* data);
    ~EmitterObj() override;

    // Plain fields, read and written across threads without the emitter lock.
    std::int32_t GetPriority() const { return m_priority.load(std::memory_order_relaxed); }
    void SetPriority(std::int32_t priority) { m_priority.store(priority, std::memory_order_relaxed); }
    std::uint32_t GetBank() const { return m_bank; }
    bool IsInBank() const { return m_inBank.load(std::memory_order_relaxed); }
    void SetInBank(bool inBank) { m_inBank.store(inBank, std::memory_order_relaxed); }
    void SetGainModifier(float value) { m_gainModifier.store(value, std::memory_order_relaxed); }
    bool IsReady() const { return !m_loadPending.load(); }
    // Set by the engine's play from the bank's admission until the emitter is asked to play, so
    // that a bank update in between does not take the newcomer for a member that stopped.
    bool IsBeingAdmitted() const { return m_beingAdmitted.load(); }
    void SetBeingAdmitted(bool admitting) { m_beingAdmitted.store(admitting); }

    // The rest take the emitter lock.
    void Play(float fadeSeconds);
    void Pause(float fadeSeconds);
    void Resume(float fadeSeconds);
    // Asks for a stop: the state fade runs toward 0 over `fadeSeconds` when the emitter is playing.
    void Stop(float fadeSeconds);
    // Asks the next update to rewind.
    void Reset();
    void SetGain(float gain, float fadeSeconds);
    void SetPitch(float pitch, float fadeSeconds);
    float GetGain();
    float GetPitch();
    void SetLoop(bool loop);
    bool GetLoop();
    void SetGroup(std::int32_t group);
    std::int32_t GetGroup();
    bool IsGroup(std::uint32_t mask);
    // Sets the requested state.
    void SetState(std::int32_t state);
    // The current state.
    std::int32_t GetState();
    std::int32_t GetRequestedState();
    // The current state is playing or playing is requested.
    bool IsPlaying();
    bool IsDone();
    bool ShouldDie();
    bool IsAlive();
    void NeedToDie();
    std::int32_t GetStatus();
    void SetAutoKillAfterDone(bool flag);
    void SetUserData(EmitterHandleUserData value);
    EmitterHandleUserData GetUserData();
    void RegisterStateChangedCallback(EmitterStateChangeCallback callback, void* user);
    void UnregisterStateChangedCallback();
    // Hands out a pending state change once; false when none is pending or nobody listens.
    bool NeedToSendStateChangedCallback(EmitterStateChangeCallback& callback, void*& user, EmitterExternState& state);

    void Set3DParameteri(int id, std::int32_t value);
    void Set3DParameterf(int id, float value);
    void Set3DParameter3f(int id, float x, float y, float z);
    void Set3DParameterfv(int id, const float* value);
    // An id a getter does not handle leaves the caller's variable as it was.
    void Get3DParameteri(int id, std::int32_t& value);
    void Get3DParameterf(int id, float& value);
    void Get3DParameter3f(int id, float& x, float& y, float& z);
    void SetDefaultParameters();
    void SetDSPParameter(int id, const char* text);
    // At most kMusicStateNameSize - 1 characters are kept.
    void SetInteractiveMusicStateChange(const char* name);
    // Hands the state to the cursor and records the change, in one hold of the lock (the update
    // thread decodes through the same cursor).
    void SetInteractiveMusicState(const char* name);
    void SetPlayCursor(float seconds);
    float GetPlayCursor();

    // One pass of the update thread (dt already clamped to 0..0.1 s).
    void Update(float dt);
    // Frees the buffers the emitter owns and its effect texts.
    void CleanUp();
    void GetDebugInfo(DebugChunk_emitter& chunk);
    void PrintDebug();

    // For the engine's kill: the voice, the cursor and the source. Set at construction (the
    // cursor by LoadAsync); read once the emitter is out of its container.
    DriverSourceInterface* GetDriverSource() const { return m_driverSource; }
    DecoderCursorInterface* GetCursor() const { return m_cursor; }
    DataObj* GetData() const { return m_data; }
    std::uint32_t GetDecoderType() const { return m_decoderType; }
    std::int32_t GetBufferCount();
    std::int32_t GetChunkSize();

private:
    void SetDefaults();
    // Sizes from the track parameters.
    void SetSizes(std::int32_t channels, std::int32_t sampleRate, std::int32_t bitsPerSample, std::int32_t samples);
    void SetupBuffers();
    bool LoadAsync();
    void ProcessNonNativeData();
    void ProcessNativeData();
    void FeedOneChunk(bool nullEntryIsError);
    void Send3DParameters();
    EmitterExternState ExternState() const;
    std::int32_t StatusLocked() const;
    bool IsDoneLocked() const;
    bool ShouldDieLocked() const;

    std::atomic<bool> m_loadPending{false};
    std::atomic<bool> m_beingAdmitted{false};
    std::int32_t m_bytesPerSecond = 1;
    std::int32_t m_totalBytes = 0;
    std::int32_t m_group = 0;
    std::atomic<std::int32_t> m_priority{0};
    std::uint32_t m_bank = 0;
    std::atomic<bool> m_inBank{false};
    float m_lastGain = 1.0f;
    float m_gain = 1.0f;
    std::atomic<float> m_gainModifier{1.0f};
    Fader m_gainFade;
    Fader m_stateFade;
    float m_lastPitch = 1.0f;
    float m_pitch = 1.0f;
    Fader m_pitchFade;
    bool m_loopApplied = false;
    bool m_loopRequested = false;
    std::int32_t m_currentState = TAMBER_EMITTER_NOT_STARTED;
    std::int32_t m_requestedState = TAMBER_EMITTER_NOT_STARTED;
    bool m_stateChanged = false;
    bool m_rewindRequested = false;
    // The cursor came back empty while it still claimed data: nothing more is decoded, and the
    // emitter ends once its voice has played what it holds. Cleared by Play and SetPlayCursor.
    bool m_dataEnded = false;
    float m_position[3] = {};
    float m_direction[3] = {};
    float m_velocity[3] = {};
    std::int32_t m_parameter0 = 0;
    // Parameters 1 to 7 at indices 0 to 6.
    float m_parameters[7] = {};
    bool m_changed[kParameterCount] = {};
    char* m_effectInUse = nullptr;
    char* m_effectPending = nullptr;
    TamberArray<std::uint8_t*> m_buffers;
    std::int32_t m_bufferIndex = 0;
    std::int32_t m_bufferCount = 0;
    std::int32_t m_chunkSize = 0;
    DriverSourceInterface* m_driverSource = nullptr;
    DecoderCursorInterface* m_cursor = nullptr;
    DataObj* m_data = nullptr;
    bool m_needToDie = false;
    bool m_autoKillAfterDone = false;
    EmitterHandleUserData m_userData = 0xFFFFFFFFu;
    EmitterStateChangeCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    std::uint32_t m_decoderType = 0;
    bool m_musicChangePending = false;
    bool m_atStart = true;
    char m_musicStateName[kMusicStateNameSize] = {};
};

// The most bytes one of an emitter's own buffers holds; a larger chunk is refused.
constexpr std::int64_t MaxEmitterChunkBytes = 16 << 20;
// The chunk an emitter decodes per update: the whole track when both the voice and the cursor
// take buffer references (samples × bits ÷ 8), otherwise a tenth of a second (whole frames
// either way); -1 when the parameters give nothing usable, more than a stream can hold, or
// buffers of their own above MaxEmitterChunkBytes.
std::int64_t EmitterChunkBytes(std::int32_t channels, std::int32_t sampleRate, std::int32_t bitsPerSample,
                               std::int32_t samples, bool references);

} // namespace tamber

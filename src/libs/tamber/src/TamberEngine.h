/*
 * Declares a thin layer of calls over a shared internal engine, which is reached through the
 * static m_internal pointer. Callers hold emitters and data sources as handles and pass them by
 * non-const reference, because resolving a handle can refresh the stamp stored inside it. Control
 * comes from two sides: callers set gains, 3D values and playback state, while the update thread
 * enters through the static UpdateThreaded callback. Initialize has to come first, since it
 * prepares the internal engine and starts that thread; Shutdown joins the thread again.
 */
#pragma once
// The public face of the sound engine: one process-wide object that everything outside the engine
// calls. It owns the engine's update thread and forwards every call to the internal engine; with
// no internal engine every operation does nothing and returns a fixed default. The per-frame
// update operations are empty: the work runs on the update thread.

#include <cstdint>

#include "src/libs/tamber/src/DriverInterface.h"
#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/PriorityBankManager.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "src/libs/tamber/src/TamberTypes.h"

namespace tamber
{

// A forward declaration is enough here, because the class holds and returns just a pointer to the
// thread.
class TamberThread;

// Registration indices of the facade's stream and decoder types: every decoder's own type code
// equals its index.
enum : std::int32_t
{
    // Streams and decoders are numbered separately, so 0 is both the memory stream and the raw
    // decoder. The internal engine hands out indices in order of registration, starting at 0, so
    // registering the types in another order would make these constants select the wrong factory.
    TAMBER_STREAM_MEMORY = 0,
    TAMBER_STREAM_FILE = 1,
    TAMBER_DECODER_RAW = 0,
    TAMBER_DECODER_WAV = 1,
    TAMBER_DECODER_OGG = 2,
    TAMBER_DECODER_NONE = 3,
    TAMBER_DECODER_NATIVE_MUSIC = 4
};

class TamberEngine
{
public:
    // Both pointers are static, so the internal engine can be reached without going through a
    // facade object.
    static TamberEngineInternal* m_internal;
    static TamberEngine* s_tamberEngine;

    // The facade, created on first use (null only when memory runs out).
    static TamberEngine* GetTamberEngine();
    static void DestroyTamberEngine();

    TamberEngine();
    virtual ~TamberEngine();
    // Copying is ruled out because a copy would carry the same m_thread pointer and two objects
    // would then own one thread.
    TamberEngine(const TamberEngine&) = delete;
    TamberEngine& operator=(const TamberEngine&) = delete;

    // Only the first call with an internal engine has an effect: it initialises the internal
    // engine, registers the streams and decoders and starts the update thread.
    virtual void Initialize();
    // Stops and joins the update thread.
    virtual void Shutdown();
    // The internal engine counts suspensions, so they nest: after two suspends, one resume leaves
    // the engine suspended and the second wakes it. A resume without a matching suspend is
    // ignored.
    virtual void SuspendEngine();
    virtual void ResumeEngine();
    virtual bool IsEngineSuspended();

    void Update(float) {}
    void UpdateSources() {}
    void UpdateEmitters(float) {}
    void RegisterForEmitterStateChangeNotification(EmitterHandle&, EmitterStateChangeCallback, void*) {}
    void UnregisterForEmitterStateChangeNotification(EmitterHandle&) {}
    // The internal engine's result is the index of the new type, or -1 when its table has no room
    // left. Check for -1 before using the result as a type.
    std::int32_t RegisterDecoderType(DecoderFactory factory);
    std::int32_t RegisterStreamType(StreamFactory factory);

    // The update thread's callback and its two halves; the first argument is the facade.
    static void UpdateThreaded(void* engine, void* unused);
    // The static versions take untyped arguments so that they fit a plain callback pointer; the
    // overloads without arguments work on the object itself.
    static void UpdateSourcesThreaded(void* engine, void* unused);
    static void UpdateEmittersThreaded(void* engine, void* unused);
    void UpdateThreaded();
    void UpdateSourcesThreaded();
    void UpdateEmittersThreaded();

    // Gains, groups, output.
    void SetMasterGain(float gain, float fadeSeconds);
    // The internal engine answers with the gain being faded to, not the momentary one: just after
    // SetMasterGain(0.5, 2) it is already 0.5.
    float GetMasterGain();
    // Bit n of the mask stands for group n, so a mask of 5 changes groups 0 and 2 and leaves the
    // others alone.
    void SetGroupGain(std::uint32_t mask, float gain, float fadeSeconds);
    // Like the master gain this is the fade's target; a group number out of range gives 0.
    float GetGroupGain(std::int32_t group);
    void SetOutputMode(TamberOutputMode mode);
    // The internal engine yields -1 cast to the enum while it has no driver, so the result may
    // match no named mode.
    TamberOutputMode GetOutputMode();
    void GetDebugInfo(DebugInfo& info);
    void PrintDebug();
    void SetInteractiveMusicState(EmitterHandle& emitter, const char* state);
    void SetDSPEmitterParameter(EmitterHandle& emitter, std::int32_t id, const char* value);
    void SetSFXPresetActive(std::int32_t preset, bool active, float fadeSeconds);
    void SetDynamicBusRouting(const char* name);
    void SetStaticBusRouting(const char* name);
    void SetRoutingVolume(std::int32_t from, std::int32_t to, TamberDSPGeneralParameter::BusRoutingType type,
                          float volume);

    // 3D.
    void Set3DGeneralParameteri(std::int32_t id, std::int32_t value);
    // Takes the Doppler factor and the speed of sound; the internal engine ignores other ids here,
    // as the distance model goes through the integer version.
    void Set3DGeneralParameterf(std::int32_t id, float value);
    void Set3DGeneralParameter(const Tamber3DGeneralParameters& params);
    void Get3DGeneralParameteri(std::int32_t id, std::int32_t& value);
    // For an id that is not a float parameter the internal engine leaves value untouched, so give
    // it a starting value before the call.
    void Get3DGeneralParameterf(std::int32_t id, float& value);
    void Get3DGeneralParameter(Tamber3DGeneralParameters& params);
    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    // The first three numbers are the forward vector and the last three the up vector; the
    // internal engine stores them as six floats in this order.
    void Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    void Get3DListenerPosition(float& x, float& y, float& z);
    void Get3DListenerVelocity(float& x, float& y, float& z);
    void Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX, float& upY, float& upZ);
    void Set3DEmitterParameteri(EmitterHandle& emitter, std::int32_t id, std::int32_t value);
    void Set3DEmitterParameterf(EmitterHandle& emitter, std::int32_t id, float value);
    void Set3DEmitterParameters(EmitterHandle& emitter, const Tamber3DEmitterParameters& params);
    void Set3DEmitterPosition(EmitterHandle& emitter, float x, float y, float z);
    void Set3DEmitterVelocity(EmitterHandle& emitter, float x, float y, float z);
    void Set3DEmitterDirection(EmitterHandle& emitter, float x, float y, float z);
    void Get3DEmitterParameteri(EmitterHandle& emitter, std::int32_t id, std::int32_t& value);
    void Get3DEmitterParameterf(EmitterHandle& emitter, std::int32_t id, float& value);
    void Get3DEmitterParameters(EmitterHandle& emitter, Tamber3DEmitterParameters& params);
    void Get3DEmitterPosition(EmitterHandle& emitter, float& x, float& y, float& z);
    void Get3DEmitterVelocity(EmitterHandle& emitter, float& x, float& y, float& z);
    void Get3DEmitterDirection(EmitterHandle& emitter, float& x, float& y, float& z);

    // Emitters.
    std::int32_t GetStatus(EmitterHandle& emitter);
    bool IsDone(EmitterHandle& emitter);
    bool IsPlaying(EmitterHandle& emitter);
    bool IsAlive(EmitterHandle& emitter);
    // Valid means that the handle still leads to an existing emitter, including a new one that the
    // update thread has not yet merged into the main container.
    bool IsValid(EmitterHandle& emitter);
    bool IsReady(EmitterHandle& emitter);
    void SetPlayCursor(EmitterHandle& emitter, float seconds);
    float GetPlayCursor(EmitterHandle& emitter);
    void SetGroup(EmitterHandle& emitter, std::int32_t group);
    std::int32_t GetGroup(EmitterHandle& emitter);
    void PlayAllEmitters(std::uint32_t mask, float fadeSeconds);
    void PauseAllEmitters(std::uint32_t mask, float fadeSeconds);
    void ResumeAllEmitters(std::uint32_t mask, float fadeSeconds);
    void StopAllEmitters(std::uint32_t mask, float fadeSeconds);
    std::int32_t GetAllEmitters(EmitterHandle* handles, std::int32_t max);
    void Play(EmitterHandle& emitter, bool loop, float fadeSeconds);
    void Pause(EmitterHandle& emitter, float fadeSeconds);
    void Resume(EmitterHandle& emitter, float fadeSeconds);
    void Stop(EmitterHandle& emitter, float fadeSeconds);
    void SetPriority(EmitterHandle& emitter, std::int32_t priority);
    std::int32_t GetPriority(EmitterHandle& emitter);
    void SetPitch(EmitterHandle& emitter, float pitch, float fadeSeconds);
    float GetPitch(EmitterHandle& emitter);
    void SetGain(EmitterHandle& emitter, float gain, float fadeSeconds);
    float GetGain(EmitterHandle& emitter);
    void SetLoop(EmitterHandle& emitter, bool loop);
    void SetAutoKillAfterDone(EmitterHandle& emitter, bool flag);
    // Ends the emitter in the calling thread instead of waiting for an update pass. Other handles
    // to it no longer resolve afterwards.
    void KillEmitter(EmitterHandle& emitter);
    void SetUserData(EmitterHandle& emitter, EmitterHandleUserData& value);
    EmitterHandleUserData GetUserData(EmitterHandle& emitter);
    DataHandle GetData(EmitterHandle& emitter);
    EmitterHandle CreateEmitter(DataHandle& data, std::int32_t priority, void* driverParams);
    EmitterHandle CreateEmitterAsync(DataHandle& data, std::int32_t priority, void* driverParams);

    // Data sources.
    float GetDuration(DataHandle& data);
    bool IsValid(DataHandle& data);
    bool IsReady(DataHandle& data);
    std::int32_t GetAllDataSources(DataHandle* handles, std::int32_t max);
    std::int32_t GetEmitterHandles(DataHandle& data, EmitterHandle* handles, std::int32_t max);
    void ReleaseDatasource(std::uint32_t mask);
    void ReleaseDatasource(DataHandle& data);
    void SetUid(DataHandle& data, std::int32_t uid);
    std::int32_t GetUid(DataHandle& data);
    void SetPriorityBankId(DataHandle& data, std::int32_t bank);
    void SetUserData(DataHandle& data, DataHandleUserData& value);
    DataHandleUserData GetUserData(DataHandle& data);
    DataHandle ConvertToRamBufferSource(DataHandle& data);
    DataHandle ConvertToRawSource(DataHandle& data);
    DataHandle LoadDataSource(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                              void* decoderParams, std::uint32_t group);
    DataHandle LoadDataSourceAsync(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                                   void* decoderParams, std::uint32_t group, std::uint32_t loadingFlags);
    // The internal engine reports success as a bool, but this version returns nothing, so a caller
    // does not learn of a refusal.
    void SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                         PriorityBankBehavior behaviour);

    // Where the emitter pass reads the time: _GetTime unless a test replaces it (null restores it).
    using Clock = double (*)();
    // A Clock is a plain function pointer, so a lambda that captures variables cannot be passed.
    static void SetClock(Clock clock);

    // The facade keeps ownership: do not delete the result, and expect null before the thread has
    // been created.
    TamberThread* GetThread() const { return m_thread; }
    double GetLastUpdateTime() const { return m_lastUpdateTime; }
    bool IsInitialized() const { return m_initialized; }

private:
    TamberThread* m_thread = nullptr;
    // Whatever step the emitter pass is given, the internal engine limits it to between 0 and 0.1
    // seconds, so a large jump in time cannot make fades leap.
    double m_lastUpdateTime = 0.0;
    bool m_initialized = false;
};

} // namespace tamber

#pragma once
// The sound engine behind its facade. It owns every data source and emitter in four id-keyed
// containers (main and pending of each kind), the output driver, the priority banks, the master
// and group gain faders and the 3D listener. Callers on the game's thread create and change
// objects through handles; the update thread's two passes do the deferred work: UpdateSources
// merges new data sources, runs pending loads and destroys released ones, and UpdateEmitters
// advances the gains, merges new emitters, updates every emitter and kills the finished ones.
//
// Lock order, outermost first: emitter controller, pending-emitter controller; data controller,
// pending-data controller; emitter controller, data controller, release-list lock; bank-manager
// lock, emitter lock, driver-source lock. The engine lock is never held while a container's
// controller is taken.

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "src/libs/tamber/src/Fader.h"
#include "src/libs/tamber/src/Handlable.h"
#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/PriorityBankManager.h"
#include "src/libs/tamber/src/TamberLocks.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "src/libs/tamber/src/TamberTypes.h"

namespace tamber
{

class DataObj;
class EmitterObj;
class DriverInterface;
class StreamInterface;
class DecoderInterface;
enum TamberOutputMode : std::int32_t;
struct Tamber3DGeneralParameters;

using StreamFactory = StreamInterface* (*)(void* params);
using DecoderFactory = DecoderInterface* (*)(void* params);

class TamberEngineInternal
{
public:
    static constexpr int kGroupCount = 32;
    static constexpr int kTypeTableSize = 32;
    // What the handle forms of GetPriority answer for a handle that does not resolve.
    static constexpr std::int32_t kNoPriority = -1073741824;

    // The one engine; null before it is created and after it is destroyed. Handles link to this
    // pointer, not to the engine.
    static TamberEngineInternal* s_tamberEngineInternal;

    TamberEngineInternal();
    virtual ~TamberEngineInternal();
    TamberEngineInternal(const TamberEngineInternal&) = delete;
    TamberEngineInternal& operator=(const TamberEngineInternal&) = delete;

    static TamberEngineInternal* GetTamberEngineInternal();

    // Creates the output driver (when there is none) and the sound file system.
    virtual void Initialize();
    virtual void Suspend();
    virtual void Resume();
    virtual bool IsSuspended();
    // The update thread's passes, sources first.
    virtual void UpdateSources();
    virtual void UpdateEmitters(float dt);
    // Kills an emitter already out of its container (its stamp slot already moved on).
    virtual void KillEmitter(EmitterObj* emitter);
    virtual void SetGroupGain(std::uint32_t mask, float gain, float fadeSeconds);
    virtual void SetMasterGain(float gain, float fadeSeconds);

    // --- type registration: the next index, or -1 once 31 of a kind are registered (a null
    // factory is an empty registration that makes nothing).
    std::int32_t RegisterStreamType(StreamFactory factory);
    std::int32_t RegisterDecoderType(DecoderFactory factory);

    // --- gains
    float GetMasterGain();
    float GetGroupGain(std::int32_t group);
    // The final gain (master × group) of the last emitter pass; 0 outside 0..31.
    float GetFinalGroupGain(std::int32_t group);

    // --- 3D listener and general parameters
    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    void Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    void Get3DListenerPosition(float& x, float& y, float& z);
    void Get3DListenerVelocity(float& x, float& y, float& z);
    void Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX, float& upY, float& upZ);
    void Set3DGeneralParameterf(std::int32_t id, float value);
    void Set3DGeneralParameteri(std::int32_t id, std::int32_t value);
    void Set3DGeneralParameter(const Tamber3DGeneralParameters& params);
    void Get3DGeneralParameterf(std::int32_t id, float& value);
    void Get3DGeneralParameteri(std::int32_t id, std::int32_t& value);
    void Get3DGeneralParameter(Tamber3DGeneralParameters& params);

    // --- driver pass-through
    void SetSFXPresetActive(std::int32_t preset, bool active, float fadeSeconds);
    void SetDynamicBusRouting(const char* text);
    void SetStaticBusRouting(const char* text);
    void SetOutputMode(TamberOutputMode mode);
    TamberOutputMode GetOutputMode();
    // The engine's mixer has no routed buses to weigh: a routing volume changes nothing.
    void SetRoutingVolume(std::int32_t, std::int32_t, TamberDSPGeneralParameter::BusRoutingType, float) {}
    void UpdateDebugServer() {}
    void _SetDefault3DParameters() {}
    DriverInterface* GetDriver() { return m_driver; }
    // Uses this driver instead of the platform's (before Initialize, which then keeps it); the
    // engine destroys it. Tests mix through a driver of their own this way.
    void SetDriver(DriverInterface* driver) { m_driver = driver; }

    // --- data sources
    DataHandle LoadDataSource(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                              void* decoderParams, std::uint32_t group);
    DataHandle LoadDataSourceAsync(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                                   void* decoderParams, std::uint32_t group, std::uint32_t loadingFlags);
    DataHandle ConvertToRamBufferSource(DataHandle& handle);
    DataHandle ConvertToRawSource(DataHandle& handle);
    void ReleaseDatasource(DataHandle& handle);
    void ReleaseDatasource(std::uint32_t mask);
    // Destroys a data source that is already out of its container, with all its emitters.
    void ReleaseDatasource(DataObj* data);
    DataHandleUserData GetUserData(DataHandle& handle);
    void SetUserData(DataHandle& handle, DataHandleUserData value);
    std::int32_t GetUid(DataHandle& handle);
    void SetUid(DataHandle& handle, std::int32_t uid);
    void SetPriorityBankId(DataHandle& handle, std::int32_t bank);
    float GetDuration(DataHandle& handle);
    bool IsReady(DataHandle& handle);
    std::int32_t GetAllDataSources(DataHandle* handles, std::int32_t max);
    std::int32_t GetEmitterHandles(DataHandle& handle, EmitterHandle* handles, std::int32_t max);

    // --- emitters
    EmitterHandle CreateEmitter(DataHandle& data, std::int32_t priority, void* driverParams);
    EmitterHandle CreateEmitterAsync(DataHandle& data, std::int32_t priority, void* driverParams);
    void Play(EmitterHandle& handle, bool loop, float fadeSeconds);
    void Stop(EmitterHandle& handle, float fadeSeconds);
    void Pause(EmitterHandle& handle, float fadeSeconds);
    void Resume(EmitterHandle& handle, float fadeSeconds);
    // Engine-level play (with bank admission) and stop of one emitter.
    void Play(EmitterObj* emitter, bool loop, float fadeSeconds);
    void Stop(EmitterObj* emitter, float fadeSeconds);
    void PlayAllEmitters(std::uint32_t mask, float fadeSeconds);
    void PauseAllEmitters(std::uint32_t mask, float fadeSeconds);
    void ResumeAllEmitters(std::uint32_t mask, float fadeSeconds);
    void StopAllEmitters(std::uint32_t mask, float fadeSeconds);
    void SetGain(EmitterHandle& handle, float gain, float fadeSeconds);
    float GetGain(EmitterHandle& handle);
    void SetPitch(EmitterHandle& handle, float pitch, float fadeSeconds);
    float GetPitch(EmitterHandle& handle);
    void SetLoop(EmitterHandle& handle, bool loop);
    void SetGroup(EmitterHandle& handle, std::int32_t group);
    std::int32_t GetGroup(EmitterHandle& handle);
    void SetPriority(EmitterHandle& handle, std::int32_t priority);
    std::int32_t GetPriority(EmitterHandle& handle);
    void SetPlayCursor(EmitterHandle& handle, float seconds);
    float GetPlayCursor(EmitterHandle& handle);
    std::int32_t GetStatus(EmitterHandle& handle);
    bool IsDone(EmitterHandle& handle);
    bool IsPlaying(EmitterHandle& handle);
    bool IsAlive(EmitterHandle& handle);
    bool IsReady(EmitterHandle& handle);
    void SetAutoKillAfterDone(EmitterHandle& handle, bool flag);
    void SetUserData(EmitterHandle& handle, EmitterHandleUserData value);
    EmitterHandleUserData GetUserData(EmitterHandle& handle);
    void RegisterForEmitterStateChangeNotification(EmitterHandle& handle, EmitterStateChangeCallback callback,
                                                   void* user);
    void UnregisterForEmitterStateChangeNotification(EmitterHandle& handle);
    void Set3DEmitterParameteri(EmitterHandle& handle, std::int32_t id, std::int32_t value);
    void Set3DEmitterParameterf(EmitterHandle& handle, std::int32_t id, float value);
    void Set3DEmitterPosition(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterVelocity(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterDirection(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterParameters(EmitterHandle& handle, const Tamber3DEmitterParameters& params);
    void Get3DEmitterParameteri(EmitterHandle& handle, std::int32_t id, std::int32_t& value);
    void Get3DEmitterParameterf(EmitterHandle& handle, std::int32_t id, float& value);
    void Get3DEmitterPosition(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterVelocity(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterDirection(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterParameters(EmitterHandle& handle, Tamber3DEmitterParameters& params);
    void SetDSPEmitterParameter(EmitterHandle& handle, std::int32_t id, const char* text);
    void SetInteractiveMusicState(EmitterHandle& handle, const char* name);
    DataHandle GetData(EmitterHandle& handle);
    void KillEmitter(EmitterHandle& handle);
    std::int32_t GetAllEmitters(EmitterHandle* handles, std::int32_t max);

    // --- diagnostics
    void GetDebugInfo(DebugInfo& info);
    void PrintDebug();

    // --- handles
    // Resolve a handle; the caller holds read access on the main controller of that kind.
    DataObj* GetDataObject(DataHandle& handle);
    EmitterObj* GetEmitterObject(EmitterHandle& handle);

    void IncreaseDataObjectRefCount(DataHandle& handle);
    // Also queues the data source for re-examination by the source pass.
    void DecreaseDataObjectRefCount(DataHandle& handle);
    void IncreaseEmitterObjectRefCount(EmitterHandle& handle);
    void DecreaseEmitterObjectRefCount(EmitterHandle& handle);

    bool IsValid(DataHandle& handle);
    bool IsValid(EmitterHandle& handle);

    std::int64_t GetFreeDataObjectId();
    std::int64_t GetFreeEmitterObjectId();

    // A new object gets the next stamp slot and the handle the engine returns for it (which holds
    // one reference); the slot cursor then moves on.
    DataHandle MakeDataHandle(DataObj* data);
    EmitterHandle MakeEmitterHandle(EmitterObj* emitter);

    // Take an object out of its main container (or, failing that, its pending one) and invalidate
    // the stamp of its slot. The caller holds write access on the main controller of that kind.
    // An emitter taken out this way is on its way to being killed: its data source counts the
    // kill until KillEmitter has finished with it.
    DataObj* DetachDataObject(std::int64_t id);
    EmitterObj* DetachEmitterObject(std::int64_t id);

    // Under the release-list lock: appends the data source unless it is already queued.
    void QueueDataObject(DataObj* data);

    // The current counter of a stamp slot.
    std::uint32_t GetStamp(std::uint32_t slot) const { return m_stamps[slot & 15].load(std::memory_order_relaxed); }

    HandlableContainer& GetMainDataContainer() { return m_dataObjects; }
    HandlableContainer& GetPendingDataContainer() { return m_pendingDataObjects; }
    HandlableContainer& GetMainEmitterContainer() { return m_emitterObjects; }
    HandlableContainer& GetPendingEmitterContainer() { return m_pendingEmitterObjects; }
    AccessController& GetDataAccess() { return m_dataAccess; }
    AccessController& GetPendingDataAccess() { return m_pendingDataAccess; }
    AccessController& GetEmitterAccess() { return m_emitterAccess; }
    AccessController& GetPendingEmitterAccess() { return m_pendingEmitterAccess; }

    // Configures one of the priority banks; false for an unknown bank or without a bank manager.
    bool SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                         PriorityBankBehavior behaviour);
    // The engine's two banks; null when they could not be made.
    PriorityBankManager* GetPriorityBankManager() { return m_priorityBankManager; }

    // Called by the emitter pass, with no access held, between listing the emitters that are to
    // die and taking write access to kill them: tests run a caller's kill in that gap. Null (the
    // default) calls nothing; set it only while no pass runs.
    using KillGapHook = void (*)(void* user);
    void SetKillGapHook(KillGapHook hook, void* user);

    using ReleaseList = std::list<DataObj*, TamberAllocator<DataObj*>>;
    ReleaseList& GetReleaseList() { return m_releaseList; }
    Mutex& GetReleaseListLock() { return m_releaseListLock; }

private:
    Handlable* Resolve(Handle& handle, HandlableContainer& main, HandlableContainer& pending,
                       AccessController& pendingAccess);
    void Invalidate(const Handlable* object);
    // Makes a stream and a decoder from registered factories; false (and nothing left) on failure.
    bool MakeMedia(std::int32_t streamType, void* streamParams, std::int32_t decoderType, void* decoderParams,
                   StreamInterface*& stream, DecoderInterface*& decoder);
    // Stream type 0 (the memory buffer the conversions adopt their blocks into) is registered.
    bool MemoryStreamRegistered() const;
    // Gives the data source its id, stamp slot and handle, and puts it in the pending container.
    DataHandle AddPendingData(DataObj* data);
    EmitterHandle AddPendingEmitter(EmitterObj* emitter);
    EmitterHandle CreateEmitter(DataHandle& data, std::int32_t priority, void* driverParams, bool async);
    // Runs `action` on every emitter, main then pending, whose group matches the mask.
    template <class Action> void ForEachEmitter(std::uint32_t mask, Action action);
    // Runs `action` on the emitter a handle resolves to, under read access on the emitter
    // controller; `otherwise` when it does not resolve.
    template <class Result, class Action> Result WithEmitter(EmitterHandle& handle, Result otherwise, Action action);
    template <class Result, class Action> Result WithData(DataHandle& handle, Result otherwise, Action action);
    EmitterHandle HandleFor(EmitterObj* emitter);
    DataHandle HandleFor(DataObj* data);
    void Update3D();

    HandlableContainer m_dataObjects;
    HandlableContainer m_pendingDataObjects;
    AccessController m_dataAccess;
    AccessController m_pendingDataAccess;
    ReleaseList m_releaseList;
    Mutex m_releaseListLock;
    HandlableContainer m_emitterObjects;
    HandlableContainer m_pendingEmitterObjects;
    // Ids of the emitters the emitter pass found ready to die.
    std::vector<std::int64_t, TamberAllocator<std::int64_t>> m_killList;
    AccessController m_emitterAccess;
    AccessController m_pendingEmitterAccess;
    PriorityBankManager* m_priorityBankManager = nullptr;

    Fader m_masterFader;
    Fader m_groupFaders[kGroupCount];
    float m_finalGroupGains[kGroupCount] = {};
    Mutex m_engineLock;
    float m_listenerPosition[3] = {};
    float m_listenerVelocity[3] = {};
    float m_listenerOrientation[6] = {};
    float m_dopplerFactor = 0.0f;
    float m_speedOfSound = 0.0f;
    std::int32_t m_distanceModel = 0;
    // General parameters 0 to 2, then listener position, velocity and orientation.
    bool m_changed[6] = {};

    StreamFactory m_streamTypes[kTypeTableSize] = {};
    std::int32_t m_streamTypeCount = 0;
    DecoderFactory m_decoderTypes[kTypeTableSize] = {};
    std::int32_t m_decoderTypeCount = 0;
    DriverInterface* m_driver = nullptr;

    // Incremented (under write access on the object's main controller) whenever an object of the
    // slot is taken out to be destroyed; read without a lock by resolutions.
    std::atomic<std::uint32_t> m_stamps[16] = {};
    std::atomic<std::uint32_t> m_stampCursor{0};
    // Read without the engine lock by the source pass.
    std::atomic<std::int32_t> m_suspendCount{0};
    KillGapHook m_killGapHook = nullptr;
    void* m_killGapHookUser = nullptr;
};

// The engine, created on first use.
inline TamberEngineInternal* GetTamberEngineInternal() { return TamberEngineInternal::GetTamberEngineInternal(); }

} // namespace tamber

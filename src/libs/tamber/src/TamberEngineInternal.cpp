/*
 * Keeps the engine's emitters and data sources, turns handles into objects, and runs the two
 * passes that move sound forward. New objects wait in pending containers until a pass merges them
 * into the main ones. Dying emitters are collected by id and killed at the end of the emitter
 * pass, while sources go through a release queue that the source pass works off. Gains, 3D values
 * and the suspend count are changed under the engine lock, and the containers have read and write
 * accesses of their own. Killing an emitter takes read access to the sources, so no thread may
 * destroy a source while it holds their write access.
 */
#include "src/libs/tamber/src/TamberEngineInternal.h"

#include <unistd.h>

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/DriverInterface.h"
#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"

namespace tamber
{

// Handles are given the address of this pointer, not its value, so clearing it in the destructor
// is seen by the handles already given out.
TamberEngineInternal* TamberEngineInternal::s_tamberEngineInternal = nullptr;

namespace
{

// Limits a gain to 0..1: 1.5 becomes 1 and -0.2 becomes 0. The negated test also catches NaN, for
// which every comparison is false, and turns it into 0; a plain gain < 0 would let it through.
float ClampGain(float gain)
{
    if (!(gain >= 0.0f))
        return 0.0f;
    return gain > 1.0f ? 1.0f : gain;
}

// Start 0, target 1, nothing to run yet: the value is 1.
void ResetGainFader(Fader& fader)
{
    // The flag is cleared after SetDone, so whatever that call does to it does not last.
    fader.SetDone();
    fader.finished = false;
}

} // namespace

// Creates the engine on the first call. The destructor clears the pointer, so a call after
// destruction builds a new engine.
TamberEngineInternal* TamberEngineInternal::GetTamberEngineInternal()
{
    if (!s_tamberEngineInternal)
        s_tamberEngineInternal = TamberNew<TamberEngineInternal>();
    return s_tamberEngineInternal;
}

TamberEngineInternal::TamberEngineInternal() : m_priorityBankManager(TamberNew<PriorityBankManager>(2))
{
    // Room for 128 ids up front spares the emitter pass an allocation while it gathers the dying
    // under read access.
    m_killList.reserve(128);
    ResetGainFader(m_masterFader);
    for (Fader& fader : m_groupFaders)
        ResetGainFader(fader);
    // Matches the faders above, 1 times 1, so that GetFinalGroupGain gives a sensible answer
    // before the first emitter pass has run.
    for (float& gain : m_finalGroupGains)
        gain = 1.0f;
}

TamberEngineInternal::~TamberEngineInternal()
{
    // Handles that outlive the engine must stop talking to it before its objects go.
    if (s_tamberEngineInternal == this)
        s_tamberEngineInternal = nullptr;

    // Every data source goes with its emitters.
    std::vector<DataObj*, TamberAllocator<DataObj*>> sources;
    // The pointers are copied out first because the containers are emptied before the objects are
    // destroyed.
    for (auto& entry : m_dataObjects)
        sources.push_back(static_cast<DataObj*>(entry.second));
    for (auto& entry : m_pendingDataObjects)
        sources.push_back(static_cast<DataObj*>(entry.second));
    // Detaching empties the containers but leaves the objects alive; from here the local list is
    // what leads to them.
    m_dataObjects.DetachAll();
    m_pendingDataObjects.DetachAll();
    for (DataObj* data : sources)
    {
        // DetachAll bypasses DetachDataObject, which would normally bump the stamp, so it is done
        // by hand.
        Invalidate(data);
        ReleaseDatasource(data);
    }
    // Emitters that belong to no data source.
    for (;;)
    {
        // Takes one emitter per round, from the main container first and then from the pending
        // one, until both are empty. The access is dropped before the kill, as a detached emitter
        // can no longer be found by others.
        EmitterObj* emitter = nullptr;
        {
            ScopedWriteAccess access(m_emitterAccess);
            std::int64_t id = -1;
            if (!m_emitterObjects.Empty())
                id = m_emitterObjects.begin()->first;
            else if (!m_pendingEmitterObjects.Empty())
                id = m_pendingEmitterObjects.begin()->first;
            if (id < 0)
                break;
            emitter = DetachEmitterObject(id);
        }
        KillEmitter(emitter);
    }
    {
        // Killing the emitters may have queued their sources, which are deleted by now. Clearing
        // the list drops those stale pointers.
        ScopedLock lock(m_releaseListLock);
        m_releaseList.clear();
    }
    // The bank manager and the driver go after the last emitter, because KillEmitter still needs
    // both.
    TamberDelete(m_priorityBankManager);
    m_priorityBankManager = nullptr;
    TamberDelete(m_driver);
    m_driver = nullptr;
    FileSystemInterface::DestroyInstance();
}

void TamberEngineInternal::Initialize()
{
    // A second call keeps the existing driver. Until there is one, the methods that need it do
    // nothing.
    if (!m_driver)
        m_driver = CreateDriver();
    // Called for its effect of creating the instance; the destructor undoes it with
    // DestroyInstance.
    FileSystemInterface::GetInstance();
}

// --- suspension --------------------------------------------------------------------------------

void TamberEngineInternal::Suspend()
{
    // Without a driver the count stays as it is, so a suspend before Initialize is not remembered.
    if (!m_driver)
        return;
    ScopedLock lock(m_engineLock);
    // Just the step from 0 to 1 reaches the driver. Two suspends in a row give a count of 2 but a
    // single driver call.
    if (m_suspendCount.load() == 0)
        m_driver->Suspend();
    m_suspendCount.fetch_add(1);
}

// Mirrors Suspend: from 2 the count drops to 1 and the driver stays asleep, from 1 the driver
// wakes and the count becomes 0, and at 0 nothing happens, so surplus calls cannot push it
// negative.
void TamberEngineInternal::Resume()
{
    if (!m_driver)
        return;
    ScopedLock lock(m_engineLock);
    const std::int32_t count = m_suspendCount.load();
    if (count > 1)
        m_suspendCount.fetch_sub(1);
    else if (count == 1)
    {
        m_driver->Resume();
        m_suspendCount.store(0);
    }
}

bool TamberEngineInternal::IsSuspended()
{
    ScopedLock lock(m_engineLock);
    return m_suspendCount.load() > 0;
}

// --- type registration -------------------------------------------------------------------------

std::int32_t TamberEngineInternal::RegisterStreamType(StreamFactory factory)
{
    // The last table entry is left unfilled: a table of 8 would accept 7 types, with indices 0 to
    // 6.
    if (m_streamTypeCount > kTypeTableSize - 2)
        return -1;
    m_streamTypes[m_streamTypeCount] = factory;
    // Returns the index just filled and then moves the count on, so the first type registered gets
    // 0.
    return m_streamTypeCount++;
}

std::int32_t TamberEngineInternal::RegisterDecoderType(DecoderFactory factory)
{
    // Same limit as for streams, with a count of its own.
    if (m_decoderTypeCount > kTypeTableSize - 2)
        return -1;
    m_decoderTypes[m_decoderTypeCount] = factory;
    return m_decoderTypeCount++;
}

// --- gains -------------------------------------------------------------------------------------

void TamberEngineInternal::SetMasterGain(float gain, float fadeSeconds)
{
    gain = ClampGain(gain);
    ScopedLock lock(m_engineLock);
    // The extra millisecond keeps the fade length above zero when a caller asks for an immediate
    // change with 0 seconds. The change takes effect as the emitter pass advances the fader.
    m_masterFader.Restart(gain, fadeSeconds + 0.001f);
}

float TamberEngineInternal::GetMasterGain()
{
    ScopedLock lock(m_engineLock);
    // The target, not the current value, so the answer does not wander while a fade runs.
    return m_masterFader.target;
}

void TamberEngineInternal::SetGroupGain(std::uint32_t mask, float gain, float fadeSeconds)
{
    gain = ClampGain(gain);
    ScopedLock lock(m_engineLock);
    // Bit n selects group n: mask 6 restarts groups 1 and 2. Bits from kGroupCount upward are
    // ignored.
    for (int group = 0; group < kGroupCount; ++group)
        if (mask & (1u << group))
            m_groupFaders[group].Restart(gain, fadeSeconds + 0.001f);
}

float TamberEngineInternal::GetGroupGain(std::int32_t group)
{
    if (group < 0 || group >= kGroupCount)
        return 0.0f;
    ScopedLock lock(m_engineLock);
    return m_groupFaders[group].target;
}

// Unlike GetGroupGain this is the momentary product of master and group gain, as worked out by the
// last emitter pass.
float TamberEngineInternal::GetFinalGroupGain(std::int32_t group)
{
    if (group < 0 || group >= kGroupCount)
        return 0.0f;
    ScopedLock lock(m_engineLock);
    return m_finalGroupGains[group];
}

// --- 3D ----------------------------------------------------------------------------------------

void TamberEngineInternal::Set3DListenerPosition(float x, float y, float z)
{
    ScopedLock lock(m_engineLock);
    m_listenerPosition[0] = x;
    m_listenerPosition[1] = y;
    m_listenerPosition[2] = z;
    // The index is the position of this value in Update3D's table. The driver hears of the change
    // when the next emitter pass calls Update3D.
    m_changed[3] = true;
}

void TamberEngineInternal::Set3DListenerVelocity(float x, float y, float z)
{
    ScopedLock lock(m_engineLock);
    m_listenerVelocity[0] = x;
    m_listenerVelocity[1] = y;
    m_listenerVelocity[2] = z;
    m_changed[4] = true;
}

void TamberEngineInternal::Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    ScopedLock lock(m_engineLock);
    const float values[6] = {atX, atY, atZ, upX, upY, upZ};
    // Forward vector in 0 to 2, up vector in 3 to 5; the getter reads them back in the same order.
    for (int i = 0; i < 6; ++i)
        m_listenerOrientation[i] = values[i];
    m_changed[5] = true;
}

void TamberEngineInternal::Get3DListenerPosition(float& x, float& y, float& z)
{
    ScopedLock lock(m_engineLock);
    x = m_listenerPosition[0];
    y = m_listenerPosition[1];
    z = m_listenerPosition[2];
}

void TamberEngineInternal::Get3DListenerVelocity(float& x, float& y, float& z)
{
    ScopedLock lock(m_engineLock);
    x = m_listenerVelocity[0];
    y = m_listenerVelocity[1];
    z = m_listenerVelocity[2];
}

void TamberEngineInternal::Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX, float& upY,
                                                    float& upZ)
{
    ScopedLock lock(m_engineLock);
    atX = m_listenerOrientation[0];
    atY = m_listenerOrientation[1];
    atZ = m_listenerOrientation[2];
    upX = m_listenerOrientation[3];
    upY = m_listenerOrientation[4];
    upZ = m_listenerOrientation[5];
}

void TamberEngineInternal::Set3DGeneralParameterf(std::int32_t id, float value)
{
    ScopedLock lock(m_engineLock);
    // An id that is not a float parameter returns before the flag is set. That also keeps an
    // out-of-range id from indexing m_changed below.
    if (id == TAMBER_3D_GENERAL_DOPPLER_FACTOR)
        m_dopplerFactor = value;
    else if (id == TAMBER_3D_GENERAL_SPEED_OF_SOUND)
        m_speedOfSound = value;
    else
        return;
    // The id doubles as the index of the flag, so the parameter constants have to keep the order
    // of the table in Update3D.
    m_changed[id] = true;
}

void TamberEngineInternal::Set3DGeneralParameteri(std::int32_t id, std::int32_t value)
{
    ScopedLock lock(m_engineLock);
    if (id != TAMBER_3D_GENERAL_DISTANCE_MODEL)
        return;
    m_distanceModel = value;
    m_changed[id] = true;
}

void TamberEngineInternal::Set3DGeneralParameter(const Tamber3DGeneralParameters& params)
{
    ScopedLock lock(m_engineLock);
    m_dopplerFactor = params.dopplerFactor;
    m_speedOfSound = params.speedOfSound;
    m_distanceModel = params.distanceModel;
    // All three are marked, even those whose value stayed the same, so the next pass sends the
    // whole set.
    m_changed[0] = m_changed[1] = m_changed[2] = true;
}

void TamberEngineInternal::Get3DGeneralParameterf(std::int32_t id, float& value)
{
    ScopedLock lock(m_engineLock);
    // For any other id the caller's variable is left as it was.
    if (id == TAMBER_3D_GENERAL_DOPPLER_FACTOR)
        value = m_dopplerFactor;
    else if (id == TAMBER_3D_GENERAL_SPEED_OF_SOUND)
        value = m_speedOfSound;
}

void TamberEngineInternal::Get3DGeneralParameteri(std::int32_t id, std::int32_t& value)
{
    ScopedLock lock(m_engineLock);
    if (id == TAMBER_3D_GENERAL_DISTANCE_MODEL)
        value = m_distanceModel;
}

void TamberEngineInternal::Get3DGeneralParameter(Tamber3DGeneralParameters& params)
{
    ScopedLock lock(m_engineLock);
    params.dopplerFactor = m_dopplerFactor;
    params.speedOfSound = m_speedOfSound;
    params.distanceModel = m_distanceModel;
}

// Sends the driver what changed since the last pass; a value set several times in between goes out
// once, with its latest content. UpdateEmitters calls it with the engine lock held, which keeps
// the setters out meanwhile. Without a driver the flags stay set, so the changes are sent once one
// exists.
void TamberEngineInternal::Update3D()
{
    if (!m_driver)
        return;
    // The position in this table is the parameter id passed to the driver. The first three entries
    // point to single values, the others to arrays of 3, 3 and 6 floats.
    void* values[6] = {&m_dopplerFactor, &m_speedOfSound, &m_distanceModel, m_listenerPosition, m_listenerVelocity,
                       m_listenerOrientation};
    for (int id = 0; id < 6; ++id)
        if (m_changed[id])
        {
            m_driver->Set3DParameter(id, values[id]);
            m_changed[id] = false;
        }
}

// --- driver pass-through -----------------------------------------------------------------------

void TamberEngineInternal::SetSFXPresetActive(std::int32_t preset, bool active, float fadeSeconds)
{
    if (!m_driver)
        return;
    ScopedLock lock(m_engineLock);
    m_driver->SetSFXPresetActive(preset, active, fadeSeconds);
}

void TamberEngineInternal::SetDynamicBusRouting(const char* text)
{
    if (!m_driver)
        return;
    ScopedLock lock(m_engineLock);
    // The driver's signature wants a non-const pointer. The text may be a string literal, so a
    // driver must not write to it.
    m_driver->SetDynamicBusRouting(const_cast<char*>(text));
}

void TamberEngineInternal::SetStaticBusRouting(const char* text)
{
    if (!m_driver)
        return;
    ScopedLock lock(m_engineLock);
    m_driver->SetStaticBusRouting(const_cast<char*>(text));
}

void TamberEngineInternal::SetOutputMode(TamberOutputMode mode)
{
    if (m_driver)
        m_driver->SetOutputMode(mode);
}

TamberOutputMode TamberEngineInternal::GetOutputMode()
{
    // With no driver there is no mode to report, so -1 stands for none.
    return m_driver ? m_driver->GetOutputMode() : static_cast<TamberOutputMode>(-1);
}

// --- the update passes -------------------------------------------------------------------------

void TamberEngineInternal::UpdateEmitters(float dt)
{
    {
        ScopedLock lock(m_engineLock);
        // A suspended engine skips the whole pass: fades stand still, pending emitters stay
        // pending and nothing is killed until Resume.
        if (m_suspendCount.load() > 0)
            return;
        // Turns a negative step into 0, and NaN as well, since the comparison fails for it.
        if (!(dt >= 0.0f))
            dt = 0.0f;
        // After a stall of 3 seconds the fades and emitters advance by 0.1 second instead of
        // jumping to their end.
        if (dt > 0.1f)
            dt = 0.1f;
        // The 3D values go out first, so that the driver's own update below already works with
        // them.
        Update3D();
        if (m_driver)
            m_driver->Update(dt);
        m_masterFader.Advance(dt);
        const float master = m_masterFader.Value();
        for (int group = 0; group < kGroupCount; ++group)
        {
            m_groupFaders[group].Advance(dt);
            // Master 0.5 and group 0.8 give a final gain of 0.4.
            m_finalGroupGains[group] = master * m_groupFaders[group].Value();
        }
    }

    {
        // The main access is taken before the pending one, the same order as in Resolve and
        // DetachEmitterObject. Reversing it in one place could let two threads wait for each
        // other.
        ScopedWriteAccess access(m_emitterAccess);
        ScopedWriteAccess pending(m_pendingEmitterAccess);
        if (!m_pendingEmitterObjects.Empty())
        {
            // After the merge the main container holds the new emitters; the pending one then lets
            // go of them without destroying them.
            m_emitterObjects.Merge(m_pendingEmitterObjects);
            m_pendingEmitterObjects.DetachAll();
        }
    }

    // A local copy lets the loop below run without the engine lock, so gain setters need not wait
    // for the emitters' updates.
    float gains[kGroupCount];
    {
        ScopedLock lock(m_engineLock);
        for (int group = 0; group < kGroupCount; ++group)
            gains[group] = m_finalGroupGains[group];
    }

    {
        ScopedReadAccess access(m_emitterAccess);
        for (auto& entry : m_emitterObjects)
        {
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            const std::int32_t group = emitter->GetGroup();
            // An emitter whose group lies outside the table is silenced, not played at full gain.
            emitter->SetGainModifier(group >= 0 && group < kGroupCount ? gains[group] : 0.0f);
            emitter->Update(dt);
        }
        // Ids, not pointers: once the read access goes, a caller's KillEmitter may free any of
        // these emitters before the write access below is had.
        for (auto& entry : m_emitterObjects)
        {
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            if (emitter->ShouldDie())
                m_killList.push_back(emitter->GetId());
        }
        // Runs after all emitters have been updated, so the banks are judged on this pass's state.
        if (m_priorityBankManager)
            m_priorityBankManager->Update();
    }

    // Most useful on an ordinary pass: with nothing to kill, the write access that would hold up
    // other threads is not asked for.
    if (m_killList.empty())
        return;
    // Called while no emitter access is held, so the hook itself may kill emitters or take
    // references, just as another thread could at this point.
    if (m_killGapHook)
        m_killGapHook(m_killGapHookUser);
    ScopedWriteAccess access(m_emitterAccess);
    // Runs until the list is empty, so no id is carried over into the next pass.
    while (!m_killList.empty())
    {
        const std::int64_t id = m_killList.back();
        m_killList.pop_back();
        // What another thread killed meanwhile is gone, and one that got a new reference in the
        // gap lives on: only what is still here and still wants to die is detached and killed.
        EmitterObj* emitter = static_cast<EmitterObj*>(m_emitterObjects.Find(id));
        // The kill happens with the emitter write access still held, and KillEmitter then takes
        // read access to the sources on top of it.
        if (emitter && emitter->ShouldDie())
            KillEmitter(DetachEmitterObject(id));
    }
}

// The emitter pass reads both fields without a lock, so set them while no pass is running. A null
// hook switches the call off.
void TamberEngineInternal::SetKillGapHook(KillGapHook hook, void* user)
{
    m_killGapHook = hook;
    m_killGapHookUser = user;
}

void TamberEngineInternal::UpdateSources()
{
    // Queued sources stay in the list while the engine is suspended and are handled after Resume.
    if (m_suspendCount.load() > 0)
        return;

    {
        ScopedWriteAccess access(m_dataAccess);
        ScopedWriteAccess pending(m_pendingDataAccess);
        if (!m_pendingDataObjects.Empty())
        {
            m_dataObjects.Merge(m_pendingDataObjects);
            m_pendingDataObjects.DetachAll();
        }
    }

    // The length is read once, so a source queued again during the pass waits for the next one.
    // Otherwise a source that keeps coming back could hold the loop here forever.
    std::size_t count = 0;
    {
        ScopedLock lock(m_releaseListLock);
        count = m_releaseList.size();
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        // Taken by hand, not through a scoped object, because the branches below give it back at
        // different points.
        m_dataAccess.GetWriteAccess();
        DataObj* data = nullptr;
        {
            ScopedLock lock(m_releaseListLock);
            if (!m_releaseList.empty())
            {
                data = m_releaseList.front();
                m_releaseList.pop_front();
            }
        }
        if (!data)
        {
            m_dataAccess.ReleaseWriteAccess();
            break;
        }
        // Tested under write access: taking a reference needs read access, so nobody can revive
        // the source between this test and its removal.
        if (data->ShouldDie())
        {
            // Its queued flag stays set: the kills of its emitters must not queue it again.
            DataObj* detached = DetachDataObject(data->GetId());
            // Has to be given back before ReleaseDatasource, which may wait for kills in other
            // threads. Those need read access to the sources to finish, so waiting with the write
            // access held would never end.
            m_dataAccess.ReleaseWriteAccess();
            ReleaseDatasource(detached);
            continue;
        }
        {
            // Cleared before the update, so that a request arriving during it queues the source
            // again and is not lost. The lock is the one under which QueueDataObject tests the
            // flag.
            ScopedLock lock(m_releaseListLock);
            data->SetQueued(false);
        }
        m_dataAccess.ReleaseWriteAccess();
        // Read access is enough for the update, so other threads can go on resolving handles while
        // a source loads.
        ScopedReadAccess access(m_dataAccess);
        // A load that fails leaves the source failed: the pass after it is next queued (a handle
        // given back, an emitter killed) destroys it, whoever still holds it.
        data->Update();
    }
}

// --- killing and destroying --------------------------------------------------------------------

void TamberEngineInternal::KillEmitter(EmitterObj* emitter)
{
    // Null is accepted, so callers can pass on the result of a detach that found nothing.
    if (!emitter)
        return;
    // The bank lets go of the emitter first, or its manager would be left with a pointer to a
    // deleted object.
    if (emitter->IsInBank())
    {
        if (m_priorityBankManager)
            m_priorityBankManager->RemoveEmitter(static_cast<std::int32_t>(emitter->GetBank()), emitter);
        emitter->SetInBank(false);
    }
    // From here on the mixer no longer reads the emitter's buffers.
    if (DriverSourceInterface* source = emitter->GetDriverSource())
        if (m_driver)
            m_driver->DestroyDriverSource(source);
    emitter->CleanUp();

    DecoderCursorInterface* cursor = emitter->GetCursor();
    // Fetched now because the decoder cursor, which knows it, is destroyed before it.
    StreamCursorInterface* streamCursor = cursor ? cursor->GetStreamCursor() : nullptr;
    if (DataObj* data = emitter->GetData())
    {
        ScopedReadAccess access(m_dataAccess);
        // The decoder cursor reads through the stream cursor: it goes back first.
        if (cursor)
        {
            // A cursor goes back to the decoder that belongs to its source; if the source has
            // none, it is deleted directly.
            if (DecoderInterface* decoder = data->GetDecoder())
                decoder->DestroyCursor(cursor);
            else
                TamberDelete(cursor);
        }
        if (streamCursor)
        {
            if (StreamInterface* stream = data->GetStream())
                stream->DestroyCursor(streamCursor);
            else
                TamberDelete(streamCursor);
        }
        // The source may have lost its last emitter here. It is just queued, and the source pass
        // decides whether it should die.
        data->UnregisterEmitter(emitter->GetId());
        QueueDataObject(data);
        // Must be the last use of the source. When the count reaches 0, a ReleaseDatasource
        // waiting in another thread goes on to delete it.
        data->EndEmitterKill();
    }
    else
    {
        TamberDelete(cursor);
        TamberDelete(streamCursor);
    }
    TamberDelete(emitter);
}

// Detaching under write access makes sure that one thread gets the pointer when several kill the
// same emitter; the others get null and do nothing. The longer work of the kill follows with the
// access released.
void TamberEngineInternal::KillEmitter(EmitterHandle& handle)
{
    EmitterObj* emitter = nullptr;
    {
        ScopedWriteAccess access(m_emitterAccess);
        emitter = DetachEmitterObject(handle.GetId());
    }
    KillEmitter(emitter);
}

// Destroys a source together with its emitters. The source must already be detached, so that no
// handle can find it, and the caller must not hold write access to the sources.
void TamberEngineInternal::ReleaseDatasource(DataObj* data)
{
    if (!data)
        return;
    for (;;)
    {
        // Works from the last registered emitter until the id comes back negative, which means
        // that none is left.
        const std::int64_t id = data->GetLastEmitterId();
        if (id < 0)
            break;
        EmitterObj* emitter = nullptr;
        {
            ScopedWriteAccess access(m_emitterAccess);
            emitter = DetachEmitterObject(id);
        }
        KillEmitter(emitter);
        // Needed when another thread detached the emitter first: KillEmitter then got null and
        // removed nothing, and without this line the loop would meet the same id again.
        data->UnregisterEmitter(id);
    }
    // An emitter that another thread took out first is still being killed there, and its kill
    // still gives its cursors back to this source: wait for it to finish.
    while (data->GetKillsUnderWay() > 0)
        usleep(1000);
    // The emitters are gone and have handed back their cursors, so nothing reads through the
    // decoder or stream any more.
    data->DestroyMedia();
    TamberDelete(data);
}

// --- handles -----------------------------------------------------------------------------------

bool TamberEngineInternal::SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                                           PriorityBankBehavior behaviour)
{
    if (!m_priorityBankManager)
        return false;
    return m_priorityBankManager->SetPriorityBank(bank, minimumPriority, slots, behaviour);
}

// Turns a handle into its object, quickly by a stamp comparison or else by searching for the id.
// The caller must hold access to the main container; access to the pending one is taken here when
// needed.
Handlable* TamberEngineInternal::Resolve(Handle& handle, HandlableContainer& main, HandlableContainer& pending,
                                         AccessController& pendingAccess)
{
    std::uint32_t stamp = 0;
    std::uint32_t slot = 0;
    handle.GetTimeStamp(stamp, slot);
    // An unchanged stamp means that no object sharing the slot was detached since the handle was
    // stamped, so its pointer still holds. Say a handle carries stamp 7 for slot 5: when any
    // object of slot 5 goes, the slot moves to 8 and the handle must be looked up again.
    if (GetStamp(slot) == stamp && handle.GetObjectPointer())
        return handle.GetObjectPointer();
    // An id of -1 marks an empty handle, for which a search is pointless.
    if (handle.GetId() == -1)
        return nullptr;

    Handlable* object = main.Find(handle.GetId());
    if (!object)
    {
        ScopedReadAccess access(pendingAccess);
        object = pending.Find(handle.GetId());
    }
    if (!object)
        return nullptr;

    const std::uint32_t objectSlot = static_cast<std::uint32_t>(object->GetStampSlot()) & 15;
    // The object was found, so the handle is stamped afresh and the next call can take the quick
    // way again.
    handle.SetTimeStamp(GetStamp(objectSlot), objectSlot);
    return object;
}

DataObj* TamberEngineInternal::GetDataObject(DataHandle& handle)
{
    return static_cast<DataObj*>(Resolve(handle, m_dataObjects, m_pendingDataObjects, m_pendingDataAccess));
}

EmitterObj* TamberEngineInternal::GetEmitterObject(EmitterHandle& handle)
{
    return static_cast<EmitterObj*>(Resolve(handle, m_emitterObjects, m_pendingEmitterObjects, m_pendingEmitterAccess));
}

void TamberEngineInternal::IncreaseDataObjectRefCount(DataHandle& handle)
{
    ScopedReadAccess access(m_dataAccess);
    // Holding read access from the lookup to the count change keeps the source from being detached
    // in between.
    if (DataObj* data = GetDataObject(handle))
        data->Retain();
}

void TamberEngineInternal::DecreaseDataObjectRefCount(DataHandle& handle)
{
    ScopedReadAccess access(m_dataAccess);
    if (DataObj* data = GetDataObject(handle))
    {
        // Giving back a reference does not destroy anything here. The source is queued, and the
        // source pass tests whether it should die.
        data->Release();
        QueueDataObject(data);
    }
}

void TamberEngineInternal::IncreaseEmitterObjectRefCount(EmitterHandle& handle)
{
    ScopedReadAccess access(m_emitterAccess);
    if (EmitterObj* emitter = GetEmitterObject(handle))
        emitter->Retain();
}

void TamberEngineInternal::DecreaseEmitterObjectRefCount(EmitterHandle& handle)
{
    // No queue is needed for emitters, since the emitter pass asks each one in the main container
    // whether it should die.
    ScopedReadAccess access(m_emitterAccess);
    if (EmitterObj* emitter = GetEmitterObject(handle))
        emitter->Release();
}

bool TamberEngineInternal::IsValid(DataHandle& handle)
{
    ScopedReadAccess access(m_dataAccess);
    return GetDataObject(handle) != nullptr;
}

bool TamberEngineInternal::IsValid(EmitterHandle& handle)
{
    ScopedReadAccess access(m_emitterAccess);
    return GetEmitterObject(handle) != nullptr;
}

std::int64_t TamberEngineInternal::GetFreeDataObjectId()
{
    ScopedWriteAccess access(m_dataAccess);
    return m_dataObjects.GetFreeHandleId();
}

std::int64_t TamberEngineInternal::GetFreeEmitterObjectId()
{
    ScopedWriteAccess access(m_emitterAccess);
    return m_emitterObjects.GetFreeHandleId();
}

DataHandle TamberEngineInternal::MakeDataHandle(DataObj* data)
{
    if (!data)
        return DataHandle();
    // Slots are dealt out in turn and wrap after 16: a cursor of 17 gives slot 1. The slot is
    // stored in the object so that Invalidate later bumps the stamp this handle compares with.
    const std::uint32_t slot = m_stampCursor.fetch_add(1) & 15;
    data->SetStampSlot(static_cast<std::int32_t>(slot));
    return DataHandle(data->GetId(), &s_tamberEngineInternal, data, GetStamp(slot), slot);
}

EmitterHandle TamberEngineInternal::MakeEmitterHandle(EmitterObj* emitter)
{
    if (!emitter)
        return EmitterHandle();
    const std::uint32_t slot = m_stampCursor.fetch_add(1) & 15;
    emitter->SetStampSlot(static_cast<std::int32_t>(slot));
    return EmitterHandle(emitter->GetId(), &s_tamberEngineInternal, emitter, GetStamp(slot), slot);
}

// Builds a further handle for an emitter that already has a slot. It must reuse that slot: with a
// new one, Invalidate would bump the new stamp and older handles would go on matching the old one
// after the emitter is gone.
EmitterHandle TamberEngineInternal::HandleFor(EmitterObj* emitter)
{
    const std::uint32_t slot = static_cast<std::uint32_t>(emitter->GetStampSlot()) & 15;
    return EmitterHandle(emitter->GetId(), &s_tamberEngineInternal, emitter, GetStamp(slot), slot);
}

DataHandle TamberEngineInternal::HandleFor(DataObj* data)
{
    const std::uint32_t slot = static_cast<std::uint32_t>(data->GetStampSlot()) & 15;
    return DataHandle(data->GetId(), &s_tamberEngineInternal, data, GetStamp(slot), slot);
}

// Makes handles of this slot fail the quick comparison. Handles to other objects in the slot pay
// for one search and are then stamped again. Null is allowed, as the detach methods pass on a
// failed search.
void TamberEngineInternal::Invalidate(const Handlable* object)
{
    if (object)
        m_stamps[static_cast<std::uint32_t>(object->GetStampSlot()) & 15].fetch_add(1, std::memory_order_relaxed);
}

// The caller must hold write access to the sources. The object is taken out but not deleted;
// ownership passes to the caller, who gets null for an unknown id.
DataObj* TamberEngineInternal::DetachDataObject(std::int64_t id)
{
    Handlable* object = m_dataObjects.Detach(id);
    if (!object)
    {
        ScopedWriteAccess access(m_pendingDataAccess);
        object = m_pendingDataObjects.Detach(id);
    }
    Invalidate(object);
    return static_cast<DataObj*>(object);
}

// The caller must hold write access to the emitters and must hand the result to KillEmitter. The
// kill counted here is ended there, and without that ReleaseDatasource would wait forever for the
// source.
EmitterObj* TamberEngineInternal::DetachEmitterObject(std::int64_t id)
{
    Handlable* object = m_emitterObjects.Detach(id);
    if (!object)
    {
        ScopedWriteAccess access(m_pendingEmitterAccess);
        object = m_pendingEmitterObjects.Detach(id);
    }
    Invalidate(object);
    EmitterObj* emitter = static_cast<EmitterObj*>(object);
    // The source cannot be destroyed before this kill is counted: destroying it needs this same
    // write access to take its own emitters out.
    if (emitter && emitter->GetData())
        emitter->GetData()->BeginEmitterKill();
    return emitter;
}

void TamberEngineInternal::QueueDataObject(DataObj* data)
{
    if (!data)
        return;
    // Flag and list change under one lock, so two threads queuing the same source at once add it a
    // single time.
    ScopedLock lock(m_releaseListLock);
    if (data->IsQueued())
        return;
    data->SetQueued(true);
    m_releaseList.push_back(data);
}

// --- diagnostics -------------------------------------------------------------------------------

void TamberEngineInternal::GetDebugInfo(DebugInfo& info)
{
    info = DebugInfo{};
    {
        ScopedReadAccess access(m_dataAccess);
        // Objects still in the pending containers are not counted until a pass has merged them.
        info.dataSources = static_cast<std::int32_t>(m_dataObjects.Size());
    }
    {
        ScopedReadAccess access(m_emitterAccess);
        info.emitters = static_cast<std::int32_t>(m_emitterObjects.Size());
        for (auto& entry : m_emitterObjects)
            if (static_cast<EmitterObj*>(entry.second)->IsPlaying())
                ++info.playingEmitters;
    }
    info.reserved = -1;
}

void TamberEngineInternal::PrintDebug()
{
    if (m_driver)
        m_driver->PrintDebug();
    // Both accesses are held to the end, so neither the sources nor the emitters compared with
    // them can be detached during the listing.
    ScopedReadAccess data(m_dataAccess);
    ScopedReadAccess emitters(m_emitterAccess);
    for (auto& entry : m_dataObjects)
    {
        DataObj* source = static_cast<DataObj*>(entry.second);
        source->PrintDebug();
        // Goes through all emitters again for each source, to print them under the source they
        // play. Emitters without a source do not appear.
        for (auto& other : m_emitterObjects)
        {
            EmitterObj* emitter = static_cast<EmitterObj*>(other.second);
            if (emitter->GetData() == source)
                emitter->PrintDebug();
        }
    }
}

} // namespace tamber

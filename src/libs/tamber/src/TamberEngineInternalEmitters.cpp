// The internal engine's operations on emitters: creation on a data source (at once or with the
// loading left to the update thread), play and stop with bank admission, and every per-handle
// and per-group control.

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/DriverInterface.h"
#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"

namespace tamber
{

// Resolves the handle and runs the action inside one read access. Detaching an emitter needs write
// access on the same controller, so the pointer stays good until the action returns, and the
// action must not keep it afterwards. A handle that does not resolve skips the action and yields
// `otherwise`.
template <class Result, class Action>
Result TamberEngineInternal::WithEmitter(EmitterHandle& handle, Result otherwise, Action action)
{
    ScopedReadAccess access(m_emitterAccess);
    EmitterObj* emitter = GetEmitterObject(handle);
    if (!emitter)
        return otherwise;
    return action(emitter);
}

// Both accesses are held for the whole walk, in the documented order, so AddPendingEmitter cannot
// change the pending container under the iterator. An action must therefore not create emitters,
// since that needs write access on a controller held here for reading.
template <class Action> void TamberEngineInternal::ForEachEmitter(std::uint32_t mask, Action action)
{
    ScopedReadAccess access(m_emitterAccess);
    ScopedReadAccess pending(m_pendingEmitterAccess);
    for (HandlableContainer* container : {&m_emitterObjects, &m_pendingEmitterObjects})
        for (auto& entry : *container)
        {
            // The downcast relies on these two containers holding nothing but EmitterObj.
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            if (emitter->IsGroup(mask))
                action(emitter);
        }
}

// The handle is made before the emitter is published: once it is in the container other threads
// can reach it, and by then it must already have its stamp slot.
EmitterHandle TamberEngineInternal::AddPendingEmitter(EmitterObj* emitter)
{
    EmitterHandle handle = MakeEmitterHandle(emitter);
    ScopedWriteAccess access(m_pendingEmitterAccess);
    m_pendingEmitterObjects.Add(emitter);
    return handle;
}

EmitterHandle TamberEngineInternal::CreateEmitter(DataHandle& dataHandle, std::int32_t priority, void* driverParams)
{
    return CreateEmitter(dataHandle, priority, driverParams, false);
}

// Makes no stream or decoder cursor during the call; the track format comes from the data source
// instead.
EmitterHandle TamberEngineInternal::CreateEmitterAsync(DataHandle& dataHandle, std::int32_t priority,
                                                       void* driverParams)
{
    return CreateEmitter(dataHandle, priority, driverParams, true);
}

// Builds an emitter in stages: resolve the source, open cursors (synchronous only), create the
// driver source, size the buffer, construct, register with the source, publish as pending. A
// failure at any stage returns a default handle, and nothing reaches the pending container.
EmitterHandle TamberEngineInternal::CreateEmitter(DataHandle& dataHandle, std::int32_t priority, void* driverParams,
                                                  bool async)
{
    // The data controller is held until the emitter is in the pending container: the source pass
    // cannot destroy the source meanwhile, and when it does later it finds the emitter to kill.
    ScopedReadAccess dataAccess(m_dataAccess);
    DataObj* data = GetDataObject(dataHandle);
    // The stream and decoder are required in the asynchronous case too, although no cursor is
    // opened on them here.
    if (!data || !data->IsReady() || !data->GetStream() || !data->GetDecoder())
        return EmitterHandle();
    StreamInterface* stream = data->GetStream();
    DecoderInterface* decoder = data->GetDecoder();

    // These start null so that `fail` can tell which of them have been made so far.
    StreamCursorInterface* streamCursor = nullptr;
    DecoderCursorInterface* cursor = nullptr;
    DriverSourceInterface* source = nullptr;
    // Captures by reference, so it sees the pointers as they are when it is called, not when it is
    // defined. The decoder cursor goes before the stream cursor it was created on. Every early
    // exit after this point returns through it.
    auto fail = [&]() {
        if (cursor)
            decoder->DestroyCursor(cursor);
        if (streamCursor)
            stream->DestroyCursor(streamCursor);
        if (source && m_driver)
            m_driver->DestroyDriverSource(source);
        return EmitterHandle();
    };

    TrackParams params;
    if (async)
        params = data->GetTrackParams();
    else
    {
        streamCursor = stream->CreateNewCursor();
        // One check covers both failures: without a stream cursor the decoder is not asked for
        // one. If only the decoder cursor fails, `fail` still gives back the stream cursor.
        cursor = streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
        if (!cursor)
            return fail();
        params = cursor->GetTrackParams();
    }
    // A format with no channels cannot be given to the driver. The driver is tested here because
    // it is dereferenced on the next step.
    if (params.channels < 1 || !m_driver)
        return fail();
    source = m_driver->CreateDriverSource(&params, driverParams, priority);
    if (!source)
        return fail();

    // Stays 0 for an asynchronous emitter, whose constructor takes no chunk size.
    std::int32_t chunk = 0;
    if (!async)
    {
        // Buffers are referenced only if both the driver source and the decoder cursor allow it.
        // The answer feeds the size calculation below, so it has to be known first.
        const bool references = source->AllowBufferReference() && cursor->AllowBufferReference();
        const std::int64_t bytes =
            EmitterChunkBytes(params.channels, params.sampleRate, params.bitsPerSample, params.numSamples, references);
        // A size of zero or less means there is no usable buffer, so creation fails before an
        // emitter exists.
        if (bytes <= 0)
            return fail();
        chunk = static_cast<std::int32_t>(bytes);
    }

    const std::int64_t id = GetFreeEmitterObjectId();
    const std::uint32_t bank = static_cast<std::uint32_t>(data->GetPriorityBankId());
    // The asynchronous constructor receives neither chunk size nor cursor, only the driver source
    // and the data source.
    EmitterObj* emitter = async ? TamberNew<EmitterObj>(id, priority, bank, source, data)
                                : TamberNew<EmitterObj>(id, priority, bank, chunk, source, cursor, data);
    if (!emitter)
        return fail();
    // The emitter starts in its data source's group; SetGroup on the handle can move it later.
    emitter->SetGroup(static_cast<std::int32_t>(data->GetGroup()));
    // The data source must know the emitter's id before the emitter is published, since destroying
    // a source also takes its emitters. A refusal here comes before any handle or stamp slot has
    // been used.
    if (!data->RegisterEmitter(id))
    {
        emitter->CleanUp();
        TamberDelete(emitter);
        return fail();
    }
    return AddPendingEmitter(emitter);
}

// --- play and stop -----------------------------------------------------------------------------

void TamberEngineInternal::Play(EmitterObj* emitter, bool loop, float fadeSeconds)
{
    if (!emitter)
        return;
    // A replay first gives up the emitter's place in its bank and then applies for it again, so
    // one emitter is not entered twice.
    const std::int32_t bank = static_cast<std::int32_t>(emitter->GetBank());
    if (emitter->IsInBank())
    {
        if (m_priorityBankManager)
            m_priorityBankManager->RemoveEmitter(bank, emitter);
        emitter->SetInBank(false);
    }
    // Without a bank manager nothing can be admitted, so the call leaves the emitter's playback as
    // it is.
    if (!m_priorityBankManager)
        return;
    // The mark covers the time from before the bank lists the emitter until it is playing and
    // flagged as in the bank. Both the refused and the admitted path must clear it.
    emitter->SetBeingAdmitted(true);
    // A refused emitter is stopped with no fade. This also applies to a replay: an emitter that
    // was already sounding falls silent if its bank does not take it back.
    if (!m_priorityBankManager->AddEmitter(bank, emitter))
    {
        emitter->SetBeingAdmitted(false);
        emitter->SetInBank(false);
        emitter->Stop(0.0f);
        return;
    }
    if (emitter->IsPlaying())
        emitter->Reset();
    emitter->Play(fadeSeconds);
    emitter->SetLoop(loop);
    // Set before the admission mark is cleared, so that an emitter listed by its bank is never
    // seen with both flags off.
    emitter->SetInBank(true);
    emitter->SetBeingAdmitted(false);
}

void TamberEngineInternal::Stop(EmitterObj* emitter, float fadeSeconds)
{
    if (!emitter)
        return;
    // The bank place is given up when the stop begins, not when the fade ends: with a two-second
    // fade, the emitter is out of its bank for those two seconds while still fading.
    if (emitter->IsInBank() && m_priorityBankManager)
        m_priorityBankManager->RemoveEmitter(static_cast<std::int32_t>(emitter->GetBank()), emitter);
    emitter->SetInBank(false);
    emitter->Stop(fadeSeconds);
}

void TamberEngineInternal::Play(EmitterHandle& handle, bool loop, float fadeSeconds)
{
    // The 0 is only a placeholder, here and in the other setters: WithEmitter needs a result type,
    // and void cannot be passed as `otherwise`.
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        Play(emitter, loop, fadeSeconds);
        return 0;
    });
}

void TamberEngineInternal::Stop(EmitterHandle& handle, float fadeSeconds)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        Stop(emitter, fadeSeconds);
        return 0;
    });
}

void TamberEngineInternal::Pause(EmitterHandle& handle, float fadeSeconds)
{
    // Goes straight to the emitter and leaves the bank alone, so Pause does not give up the bank
    // place and Resume does not apply for a new one.
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Pause(fadeSeconds);
        return 0;
    });
}

void TamberEngineInternal::Resume(EmitterHandle& handle, float fadeSeconds)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Resume(fadeSeconds);
        return 0;
    });
}

void TamberEngineInternal::PlayAllEmitters(std::uint32_t mask, float fadeSeconds)
{
    // Uses the engine-level Play, so each emitter faces bank admission in turn and some may be
    // refused. Each keeps its own loop setting.
    ForEachEmitter(mask, [&](EmitterObj* emitter) { Play(emitter, emitter->GetLoop(), fadeSeconds); });
}

void TamberEngineInternal::PauseAllEmitters(std::uint32_t mask, float fadeSeconds)
{
    ForEachEmitter(mask, [&](EmitterObj* emitter) { emitter->Pause(fadeSeconds); });
}

void TamberEngineInternal::ResumeAllEmitters(std::uint32_t mask, float fadeSeconds)
{
    ForEachEmitter(mask, [&](EmitterObj* emitter) { emitter->Resume(fadeSeconds); });
}

void TamberEngineInternal::StopAllEmitters(std::uint32_t mask, float fadeSeconds)
{
    // Uses the engine-level Stop rather than the emitter's own, so that the bank places are
    // released as well.
    ForEachEmitter(mask, [&](EmitterObj* emitter) { Stop(emitter, fadeSeconds); });
}

// --- per-handle controls -----------------------------------------------------------------------

void TamberEngineInternal::SetGain(EmitterHandle& handle, float gain, float fadeSeconds)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->SetGain(gain, fadeSeconds);
        return 0;
    });
}

float TamberEngineInternal::GetGain(EmitterHandle& handle)
{
    // A gain of 0 is also the answer for a handle that does not resolve, so the caller cannot tell
    // the two apart.
    return WithEmitter(handle, 0.0f, [](EmitterObj* emitter) { return emitter->GetGain(); });
}

void TamberEngineInternal::SetPitch(EmitterHandle& handle, float pitch, float fadeSeconds)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->SetPitch(pitch, fadeSeconds);
        return 0;
    });
}

float TamberEngineInternal::GetPitch(EmitterHandle& handle)
{
    return WithEmitter(handle, 0.0f, [](EmitterObj* emitter) { return emitter->GetPitch(); });
}

void TamberEngineInternal::SetLoop(EmitterHandle& handle, bool loop)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->SetLoop(loop);
        return 0;
    });
}

void TamberEngineInternal::SetGroup(EmitterHandle& handle, std::int32_t group)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        // Out-of-range groups fall back to group 0: 31 is kept, while 32 and -1 both become 0.
        // This keeps the value a valid index into the per-group tables.
        emitter->SetGroup(group >= 0 && group < kGroupCount ? group : 0);
        return 0;
    });
}

std::int32_t TamberEngineInternal::GetGroup(EmitterHandle& handle)
{
    return WithEmitter(handle, 0, [](EmitterObj* emitter) { return emitter->GetGroup(); });
}

void TamberEngineInternal::SetPriority(EmitterHandle& handle, std::int32_t priority)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        // Only the emitter is told; this method does not ask the bank to admit it again.
        emitter->SetPriority(priority);
        return 0;
    });
}

std::int32_t TamberEngineInternal::GetPriority(EmitterHandle& handle)
{
    return WithEmitter(handle, kNoPriority, [](EmitterObj* emitter) { return emitter->GetPriority(); });
}

void TamberEngineInternal::SetPlayCursor(EmitterHandle& handle, float seconds)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->SetPlayCursor(seconds);
        return 0;
    });
}

float TamberEngineInternal::GetPlayCursor(EmitterHandle& handle)
{
    return WithEmitter(handle, 0.0f, [](EmitterObj* emitter) { return emitter->GetPlayCursor(); });
}

std::int32_t TamberEngineInternal::GetStatus(EmitterHandle& handle)
{
    return WithEmitter(handle, 0, [](EmitterObj* emitter) { return emitter->GetStatus(); });
}

bool TamberEngineInternal::IsDone(EmitterHandle& handle)
{
    // Answers true for an emitter that no longer exists, so a caller waiting for the end also
    // stops waiting once the emitter has been killed. The other state queries below answer false
    // in that case.
    return WithEmitter(handle, true, [](EmitterObj* emitter) { return emitter->IsDone(); });
}

bool TamberEngineInternal::IsPlaying(EmitterHandle& handle)
{
    return WithEmitter(handle, false, [](EmitterObj* emitter) { return emitter->IsPlaying(); });
}

bool TamberEngineInternal::IsAlive(EmitterHandle& handle)
{
    return WithEmitter(handle, false, [](EmitterObj* emitter) { return emitter->IsAlive(); });
}

bool TamberEngineInternal::IsReady(EmitterHandle& handle)
{
    return WithEmitter(handle, false, [](EmitterObj* emitter) { return emitter->IsReady(); });
}

void TamberEngineInternal::SetAutoKillAfterDone(EmitterHandle& handle, bool flag)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->SetAutoKillAfterDone(flag);
        return 0;
    });
}

void TamberEngineInternal::SetUserData(EmitterHandle& handle, EmitterHandleUserData value)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->SetUserData(value);
        return 0;
    });
}

EmitterHandleUserData TamberEngineInternal::GetUserData(EmitterHandle& handle)
{
    // All bits set marks a handle that does not resolve, so a caller that stores this same value
    // cannot distinguish the cases.
    return WithEmitter(handle, static_cast<EmitterHandleUserData>(0xFFFFFFFFu),
                       [](EmitterObj* emitter) { return emitter->GetUserData(); });
}

void TamberEngineInternal::RegisterForEmitterStateChangeNotification(EmitterHandle& handle,
                                                                     EmitterStateChangeCallback callback, void* user)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->RegisterStateChangedCallback(callback, user);
        return 0;
    });
}

void TamberEngineInternal::UnregisterForEmitterStateChangeNotification(EmitterHandle& handle)
{
    WithEmitter(handle, 0, [](EmitterObj* emitter) {
        emitter->UnregisterStateChangedCallback();
        return 0;
    });
}

void TamberEngineInternal::Set3DEmitterParameteri(EmitterHandle& handle, std::int32_t id, std::int32_t value)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Set3DParameteri(id, value);
        return 0;
    });
}

void TamberEngineInternal::Set3DEmitterParameterf(EmitterHandle& handle, std::int32_t id, float value)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Set3DParameterf(id, value);
        return 0;
    });
}

void TamberEngineInternal::Set3DEmitterPosition(EmitterHandle& handle, float x, float y, float z)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Set3DParameter3f(TAMBER_3D_SOURCE_POSITION, x, y, z);
        return 0;
    });
}

void TamberEngineInternal::Set3DEmitterVelocity(EmitterHandle& handle, float x, float y, float z)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Set3DParameter3f(TAMBER_3D_SOURCE_VELOCITY, x, y, z);
        return 0;
    });
}

void TamberEngineInternal::Set3DEmitterDirection(EmitterHandle& handle, float x, float y, float z)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Set3DParameter3f(TAMBER_3D_SOURCE_DIRECTION, x, y, z);
        return 0;
    });
}

void TamberEngineInternal::Set3DEmitterParameters(EmitterHandle& handle, const Tamber3DEmitterParameters& params)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Set3DParameteri(0, params.relative);
        // The order of this array is the parameter numbering: values[0] is id 1 (maxDistance) and
        // values[6] is id 7 (parameter7). Id 0 is the integer `relative`, sent separately above.
        // Reordering entries would send values to the wrong parameters.
        const float values[7] = {params.maxDistance,    params.referenceDistance, params.rolloffFactor,
                                 params.coneInnerAngle, params.coneOuterAngle,    params.coneOuterGain,
                                 params.parameter7};
        for (int id = 1; id <= 7; ++id)
            emitter->Set3DParameterf(id, values[id - 1]);
        return 0;
    });
}

void TamberEngineInternal::Get3DEmitterParameteri(EmitterHandle& handle, std::int32_t id, std::int32_t& value)
{
    // When the handle does not resolve, the action does not run and `value` keeps what the caller
    // put there. The other Get3D methods below behave the same way, so callers should initialise
    // their outputs.
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Get3DParameteri(id, value);
        return 0;
    });
}

void TamberEngineInternal::Get3DEmitterParameterf(EmitterHandle& handle, std::int32_t id, float& value)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Get3DParameterf(id, value);
        return 0;
    });
}

void TamberEngineInternal::Get3DEmitterPosition(EmitterHandle& handle, float& x, float& y, float& z)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Get3DParameter3f(TAMBER_3D_SOURCE_POSITION, x, y, z);
        return 0;
    });
}

void TamberEngineInternal::Get3DEmitterVelocity(EmitterHandle& handle, float& x, float& y, float& z)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Get3DParameter3f(TAMBER_3D_SOURCE_VELOCITY, x, y, z);
        return 0;
    });
}

void TamberEngineInternal::Get3DEmitterDirection(EmitterHandle& handle, float& x, float& y, float& z)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Get3DParameter3f(TAMBER_3D_SOURCE_DIRECTION, x, y, z);
        return 0;
    });
}

void TamberEngineInternal::Get3DEmitterParameters(EmitterHandle& handle, Tamber3DEmitterParameters& params)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->Get3DParameteri(0, params.relative);
        // Pointers into the caller's struct, in the same id order as in Set3DEmitterParameters.
        // The two arrays must change together, or a read would no longer return what was set.
        float* values[7] = {&params.maxDistance,    &params.referenceDistance, &params.rolloffFactor,
                            &params.coneInnerAngle, &params.coneOuterAngle,    &params.coneOuterGain,
                            &params.parameter7};
        for (int id = 1; id <= 7; ++id)
            emitter->Get3DParameterf(id, *values[id - 1]);
        return 0;
    });
}

void TamberEngineInternal::SetDSPEmitterParameter(EmitterHandle& handle, std::int32_t id, const char* text)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        emitter->SetDSPParameter(id, text);
        return 0;
    });
}

void TamberEngineInternal::SetInteractiveMusicState(EmitterHandle& handle, const char* name)
{
    WithEmitter(handle, 0, [&](EmitterObj* emitter) {
        DataObj* data = emitter->GetData();
        // The state name is passed on only for a ready source played by the native decoder;
        // otherwise the call is silently ignored.
        if (data && data->IsReady() && emitter->GetDecoderType() == TAMBER_DECODER_NATIVE)
            emitter->SetInteractiveMusicState(name);
        return 0;
    });
}

DataHandle TamberEngineInternal::GetData(EmitterHandle& handle)
{
    return WithEmitter(handle, DataHandle(), [](EmitterObj* emitter) {
        DataObj* data = emitter->GetData();
        if (!data)
            return DataHandle();
        // Built from the source's id and the address of the engine pointer, not through
        // MakeDataHandle, so no stamp slot is used up for an object that already has one.
        return DataHandle(data->GetId(), &s_tamberEngineInternal, nullptr, 0, 0);
    });
}

std::int32_t TamberEngineInternal::GetAllEmitters(EmitterHandle* handles, std::int32_t max)
{
    // A null array or a non-positive limit gives 0, so this cannot be used to ask how many
    // emitters exist.
    if (!handles || max <= 0)
        return 0;
    std::int32_t filled = 0;
    ScopedReadAccess access(m_emitterAccess);
    ScopedReadAccess pending(m_pendingEmitterAccess);
    for (HandlableContainer* container : {&m_emitterObjects, &m_pendingEmitterObjects})
        for (auto& entry : *container)
        {
            // Tested before each write, so the array is never overrun: with max 2 and three main
            // emitters, two handles are written and the pending container is not reached. A result
            // equal to max may mean that more emitters exist.
            if (filled >= max)
                return filled;
            handles[filled++] = HandleFor(static_cast<EmitterObj*>(entry.second));
        }
    return filled;
}

} // namespace tamber

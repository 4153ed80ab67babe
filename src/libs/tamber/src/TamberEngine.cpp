/*
 * Fronts a single internal engine: public calls are mostly passed straight to the shared
 * m_internal, and when that pointer is null they do nothing or return a fixed fallback.
 * GetTamberEngine creates the object and the constructor fetches the internal engine, but
 * Initialize has to follow before the stream and decoder types are registered and the update
 * thread exists. That thread runs UpdateThreaded, which updates sources and then emitters, the
 * latter with the time passed since the last step. Teardown runs the other way: the thread goes
 * first, then the internal engine it uses.
 */
#include "src/libs/tamber/src/TamberEngine.h"

#include <atomic>

#include "src/libs/tamber/src/DecoderMSWav.h"
#include "src/libs/tamber/src/DecoderNative.h"
#include "src/libs/tamber/src/DecoderRaw.h"
#include "src/libs/tamber/src/DecoderStbVorbis.h"
#include "src/libs/tamber/src/StreamCFile.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "src/libs/tamber/src/TamberNativeSubDecoder.h"
#include "src/libs/tamber/src/TamberThread.h"
#include "src/libs/tamber/src/TamberTime.h"

namespace tamber
{

// Static, so it belongs to the class and not to one object: the constructor fills it, and after
// the destructor has cleared it forwarded calls take their fallbacks.
TamberEngineInternal* TamberEngine::m_internal = nullptr;
TamberEngine* TamberEngine::s_tamberEngine = nullptr;

namespace
{
// Atomic because SetClock may be called while the update thread reads it through Now; null stands
// for the default _GetTime.
std::atomic<TamberEngine::Clock> g_clock{nullptr};

double Now()
{
    // Loaded once into a local, so the pointer that is tested is the one that is called even if
    // SetClock stores null in between.
    TamberEngine::Clock clock = g_clock.load();
    return clock ? clock() : _GetTime();
}
} // namespace

void TamberEngine::SetClock(Clock clock) { g_clock.store(clock); }

TamberEngine* TamberEngine::GetTamberEngine()
{
    // Should TamberNew give null, the next call tries again. A new engine still needs Initialize.
    if (!s_tamberEngine)
        s_tamberEngine = TamberNew<TamberEngine>();
    return s_tamberEngine;
}

void TamberEngine::DestroyTamberEngine()
{
    TamberEngine* engine = s_tamberEngine;
    // Cleared before the delete, so GetTamberEngine no longer hands out an engine that is being
    // torn down, and the destructor's own test against this finds nothing to clear.
    s_tamberEngine = nullptr;
    TamberDelete(engine);
}

TamberEngine::TamberEngine() { m_internal = TamberEngineInternal::GetTamberEngineInternal(); }

TamberEngine::~TamberEngine()
{
    // The update thread works through m_internal, so it has to go before that object is deleted
    // below.
    Shutdown();
    TamberEngineInternal* internal = m_internal;
    // With the pointer null first, forwarded calls made from within the delete take their fallback
    // instead of reaching a half-destroyed object.
    m_internal = nullptr;
    TamberDelete(internal);
    TamberNativeSubDecoder::Clean();
    if (s_tamberEngine == this)
        s_tamberEngine = nullptr;
}

void TamberEngine::Initialize()
{
    // m_initialized is set once and Shutdown leaves it set, so the types are registered a single
    // time per engine and a call after Shutdown returns here.
    if (!m_internal || m_initialized)
        return;
    m_initialized = true;
    m_internal->Initialize();
    // The order follows the GetType values of the streams: memory buffer 0, file 1.
    m_internal->RegisterStreamType(&StreamMemoryBufferFactory);
    m_internal->RegisterStreamType(&StreamCFileFactory);
    m_internal->RegisterDecoderType(&DecoderRawFactory);
    m_internal->RegisterDecoderType(&DecoderMSWavFactory);
    m_internal->RegisterDecoderType(&DecoderStbVorbisFactory);
    // A null factory takes the fourth place, between the Vorbis and the native decoder, which
    // makes native the fifth; leaving this call out would move native up by one in the
    // registration order.
    m_internal->RegisterDecoderType(nullptr);
    m_internal->RegisterDecoderType(&DecoderNativeFactory);
    // Set before the thread is made, so its first step measures from here and not from whatever
    // the member held.
    m_lastUpdateTime = Now();
    // UpdateThreaded is overloaded; the type of this variable picks the overload that takes two
    // pointers, whereas the bare name passed into the TamberNew template would be ambiguous.
    TamberThread::Callback callback = &TamberEngine::UpdateThreaded;
    m_thread = TamberNew<TamberThread>(callback, static_cast<void*>(this), nullptr, "TamberEngine::Update");
}

void TamberEngine::Shutdown()
{
    // Nothing to do before Initialize or on a second call, so the destructor can call this after
    // an explicit Shutdown. Just the thread object is deleted here; the internal engine keeps
    // answering forwarded calls.
    if (!m_thread)
        return;
    TamberThread* thread = m_thread;
    m_thread = nullptr;
    TamberDelete(thread);
}

void TamberEngine::SuspendEngine()
{
    if (m_internal)
        m_internal->Suspend();
}

void TamberEngine::ResumeEngine()
{
    if (m_internal)
        m_internal->Resume();
}

// With no internal engine the answer is suspended, so a caller does not take a missing engine for
// a running one.
bool TamberEngine::IsEngineSuspended() { return m_internal ? m_internal->IsSuspended() : true; }

std::int32_t TamberEngine::RegisterDecoderType(DecoderFactory factory)
{
    return m_internal ? m_internal->RegisterDecoderType(factory) : -1;
}

std::int32_t TamberEngine::RegisterStreamType(StreamFactory factory)
{
    return m_internal ? m_internal->RegisterStreamType(factory) : -1;
}

// Entry point handed to TamberThread: the first pointer is the engine given in Initialize and must
// be a TamberEngine, as the cast checks nothing; the second is unused.
void TamberEngine::UpdateThreaded(void* engine, void*)
{
    if (engine)
        static_cast<TamberEngine*>(engine)->UpdateThreaded();
}

void TamberEngine::UpdateSourcesThreaded(void* engine, void*)
{
    if (engine)
        static_cast<TamberEngine*>(engine)->UpdateSourcesThreaded();
}

void TamberEngine::UpdateEmittersThreaded(void* engine, void*)
{
    if (engine)
        static_cast<TamberEngine*>(engine)->UpdateEmittersThreaded();
}

void TamberEngine::UpdateThreaded()
{
    UpdateSourcesThreaded();
    UpdateEmittersThreaded();
}

void TamberEngine::UpdateSourcesThreaded()
{
    if (m_internal)
        m_internal->UpdateSources();
}

void TamberEngine::UpdateEmittersThreaded()
{
    if (!m_internal)
        return;
    // Read once: the same value ends this step and starts the next, so no time is lost between
    // steps.
    const double now = Now();
    const double dt = GetTimeDT(m_lastUpdateTime, now);
    // The stored time moves forward only. If it is 7.0 and a replaced clock reads 5.0, it stays
    // 7.0 until a reading passes that, such as 7.5.
    if (now > m_lastUpdateTime)
        m_lastUpdateTime = now;
    // now and dt stay double and just the short step is narrowed; near 100000 a float moves in
    // steps of 1/128, too coarse for absolute times.
    m_internal->UpdateEmitters(static_cast<float>(dt));
}

// --- forwarded operations ----------------------------------------------------------------------

#define TAMBER_FORWARD(call)                                                                                          \
    do                                                                                                                \
    {                                                                                                                 \
        if (m_internal)                                                                                               \
            m_internal->call;                                                                                         \
    } while (0)
// Holds the return itself, so nothing after it in a function would run. Both arms of the
// conditional need a common type, which is why enum and handle fallbacks are cast or constructed;
// the fallback is evaluated just when m_internal is null. Commas inside the call are shielded by
// its parentheses, but a bare comma in the fallback would split the macro argument.
#define TAMBER_FORWARD_RESULT(call, otherwise) return m_internal ? m_internal->call : (otherwise)

void TamberEngine::SetMasterGain(float gain, float fadeSeconds) { TAMBER_FORWARD(SetMasterGain(gain, fadeSeconds)); }
float TamberEngine::GetMasterGain() { TAMBER_FORWARD_RESULT(GetMasterGain(), 0.0f); }
void TamberEngine::SetGroupGain(std::uint32_t mask, float gain, float fadeSeconds)
{
    TAMBER_FORWARD(SetGroupGain(mask, gain, fadeSeconds));
}
float TamberEngine::GetGroupGain(std::int32_t group) { TAMBER_FORWARD_RESULT(GetGroupGain(group), 0.0f); }
void TamberEngine::SetOutputMode(TamberOutputMode mode) { TAMBER_FORWARD(SetOutputMode(mode)); }
TamberOutputMode TamberEngine::GetOutputMode()
{
    // -1 cast to the enum stands for no internal engine; code that switches on the mode has to
    // expect it.
    TAMBER_FORWARD_RESULT(GetOutputMode(), static_cast<TamberOutputMode>(-1));
}
void TamberEngine::GetDebugInfo(DebugInfo& info) { TAMBER_FORWARD(GetDebugInfo(info)); }
void TamberEngine::PrintDebug() { TAMBER_FORWARD(PrintDebug()); }
void TamberEngine::SetInteractiveMusicState(EmitterHandle& emitter, const char* state)
{
    TAMBER_FORWARD(SetInteractiveMusicState(emitter, state));
}
void TamberEngine::SetDSPEmitterParameter(EmitterHandle& emitter, std::int32_t id, const char* value)
{
    TAMBER_FORWARD(SetDSPEmitterParameter(emitter, id, value));
}
void TamberEngine::SetSFXPresetActive(std::int32_t preset, bool active, float fadeSeconds)
{
    TAMBER_FORWARD(SetSFXPresetActive(preset, active, fadeSeconds));
}
void TamberEngine::SetDynamicBusRouting(const char* name) { TAMBER_FORWARD(SetDynamicBusRouting(name)); }
void TamberEngine::SetStaticBusRouting(const char* name) { TAMBER_FORWARD(SetStaticBusRouting(name)); }
void TamberEngine::SetRoutingVolume(std::int32_t from, std::int32_t to,
                                   TamberDSPGeneralParameter::BusRoutingType type, float volume)
{
    TAMBER_FORWARD(SetRoutingVolume(from, to, type, volume));
}

void TamberEngine::Set3DGeneralParameteri(std::int32_t id, std::int32_t value)
{
    TAMBER_FORWARD(Set3DGeneralParameteri(id, value));
}
void TamberEngine::Set3DGeneralParameterf(std::int32_t id, float value)
{
    TAMBER_FORWARD(Set3DGeneralParameterf(id, value));
}
void TamberEngine::Set3DGeneralParameter(const Tamber3DGeneralParameters& params)
{
    TAMBER_FORWARD(Set3DGeneralParameter(params));
}
// There is no status to check: without an internal engine value keeps what the caller put in it,
// so it needs a sensible content before the call. The other getters that answer through references
// behave the same way.
void TamberEngine::Get3DGeneralParameteri(std::int32_t id, std::int32_t& value)
{
    TAMBER_FORWARD(Get3DGeneralParameteri(id, value));
}
void TamberEngine::Get3DGeneralParameterf(std::int32_t id, float& value)
{
    TAMBER_FORWARD(Get3DGeneralParameterf(id, value));
}
void TamberEngine::Get3DGeneralParameter(Tamber3DGeneralParameters& params)
{
    TAMBER_FORWARD(Get3DGeneralParameter(params));
}
void TamberEngine::Set3DListenerPosition(float x, float y, float z) { TAMBER_FORWARD(Set3DListenerPosition(x, y, z)); }
void TamberEngine::Set3DListenerVelocity(float x, float y, float z) { TAMBER_FORWARD(Set3DListenerVelocity(x, y, z)); }
void TamberEngine::Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    TAMBER_FORWARD(Set3DListenerOrientation(atX, atY, atZ, upX, upY, upZ));
}
void TamberEngine::Get3DListenerPosition(float& x, float& y, float& z) { TAMBER_FORWARD(Get3DListenerPosition(x, y, z)); }
void TamberEngine::Get3DListenerVelocity(float& x, float& y, float& z) { TAMBER_FORWARD(Get3DListenerVelocity(x, y, z)); }
void TamberEngine::Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX, float& upY, float& upZ)
{
    TAMBER_FORWARD(Get3DListenerOrientation(atX, atY, atZ, upX, upY, upZ));
}
// Emitter handles are taken by non-const reference, so the result of CreateEmitter has to be
// stored in a variable before it can be passed.
void TamberEngine::Set3DEmitterParameteri(EmitterHandle& emitter, std::int32_t id, std::int32_t value)
{
    TAMBER_FORWARD(Set3DEmitterParameteri(emitter, id, value));
}
void TamberEngine::Set3DEmitterParameterf(EmitterHandle& emitter, std::int32_t id, float value)
{
    TAMBER_FORWARD(Set3DEmitterParameterf(emitter, id, value));
}
void TamberEngine::Set3DEmitterParameters(EmitterHandle& emitter, const Tamber3DEmitterParameters& params)
{
    TAMBER_FORWARD(Set3DEmitterParameters(emitter, params));
}
void TamberEngine::Set3DEmitterPosition(EmitterHandle& emitter, float x, float y, float z)
{
    TAMBER_FORWARD(Set3DEmitterPosition(emitter, x, y, z));
}
void TamberEngine::Set3DEmitterVelocity(EmitterHandle& emitter, float x, float y, float z)
{
    TAMBER_FORWARD(Set3DEmitterVelocity(emitter, x, y, z));
}
void TamberEngine::Set3DEmitterDirection(EmitterHandle& emitter, float x, float y, float z)
{
    TAMBER_FORWARD(Set3DEmitterDirection(emitter, x, y, z));
}
void TamberEngine::Get3DEmitterParameteri(EmitterHandle& emitter, std::int32_t id, std::int32_t& value)
{
    TAMBER_FORWARD(Get3DEmitterParameteri(emitter, id, value));
}
void TamberEngine::Get3DEmitterParameterf(EmitterHandle& emitter, std::int32_t id, float& value)
{
    TAMBER_FORWARD(Get3DEmitterParameterf(emitter, id, value));
}
void TamberEngine::Get3DEmitterParameters(EmitterHandle& emitter, Tamber3DEmitterParameters& params)
{
    TAMBER_FORWARD(Get3DEmitterParameters(emitter, params));
}
void TamberEngine::Get3DEmitterPosition(EmitterHandle& emitter, float& x, float& y, float& z)
{
    TAMBER_FORWARD(Get3DEmitterPosition(emitter, x, y, z));
}
void TamberEngine::Get3DEmitterVelocity(EmitterHandle& emitter, float& x, float& y, float& z)
{
    TAMBER_FORWARD(Get3DEmitterVelocity(emitter, x, y, z));
}
void TamberEngine::Get3DEmitterDirection(EmitterHandle& emitter, float& x, float& y, float& z)
{
    TAMBER_FORWARD(Get3DEmitterDirection(emitter, x, y, z));
}

std::int32_t TamberEngine::GetStatus(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(GetStatus(emitter), 0); }
// Falls back to true where IsPlaying, IsAlive, IsValid and IsReady fall back to false, so a loop
// that waits for an emitter to finish ends once the internal engine is gone.
bool TamberEngine::IsDone(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(IsDone(emitter), true); }
bool TamberEngine::IsPlaying(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(IsPlaying(emitter), false); }
bool TamberEngine::IsAlive(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(IsAlive(emitter), false); }
bool TamberEngine::IsValid(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(IsValid(emitter), false); }
bool TamberEngine::IsReady(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(IsReady(emitter), false); }
void TamberEngine::SetPlayCursor(EmitterHandle& emitter, float seconds) { TAMBER_FORWARD(SetPlayCursor(emitter, seconds)); }
float TamberEngine::GetPlayCursor(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(GetPlayCursor(emitter), 0.0f); }
void TamberEngine::SetGroup(EmitterHandle& emitter, std::int32_t group) { TAMBER_FORWARD(SetGroup(emitter, group)); }
std::int32_t TamberEngine::GetGroup(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(GetGroup(emitter), 0); }
void TamberEngine::PlayAllEmitters(std::uint32_t mask, float fadeSeconds) { TAMBER_FORWARD(PlayAllEmitters(mask, fadeSeconds)); }
void TamberEngine::PauseAllEmitters(std::uint32_t mask, float fadeSeconds)
{
    TAMBER_FORWARD(PauseAllEmitters(mask, fadeSeconds));
}
void TamberEngine::ResumeAllEmitters(std::uint32_t mask, float fadeSeconds)
{
    TAMBER_FORWARD(ResumeAllEmitters(mask, fadeSeconds));
}
void TamberEngine::StopAllEmitters(std::uint32_t mask, float fadeSeconds) { TAMBER_FORWARD(StopAllEmitters(mask, fadeSeconds)); }
std::int32_t TamberEngine::GetAllEmitters(EmitterHandle* handles, std::int32_t max)
{
    TAMBER_FORWARD_RESULT(GetAllEmitters(handles, max), 0);
}
void TamberEngine::Play(EmitterHandle& emitter, bool loop, float fadeSeconds) { TAMBER_FORWARD(Play(emitter, loop, fadeSeconds)); }
void TamberEngine::Pause(EmitterHandle& emitter, float fadeSeconds) { TAMBER_FORWARD(Pause(emitter, fadeSeconds)); }
void TamberEngine::Resume(EmitterHandle& emitter, float fadeSeconds) { TAMBER_FORWARD(Resume(emitter, fadeSeconds)); }
void TamberEngine::Stop(EmitterHandle& emitter, float fadeSeconds) { TAMBER_FORWARD(Stop(emitter, fadeSeconds)); }
void TamberEngine::SetPriority(EmitterHandle& emitter, std::int32_t priority) { TAMBER_FORWARD(SetPriority(emitter, priority)); }
// The fallback is kNoPriority and not a plain 0, which a caller could take for a priority that was
// set.
std::int32_t TamberEngine::GetPriority(EmitterHandle& emitter)
{
    TAMBER_FORWARD_RESULT(GetPriority(emitter), TamberEngineInternal::kNoPriority);
}
void TamberEngine::SetPitch(EmitterHandle& emitter, float pitch, float fadeSeconds)
{
    TAMBER_FORWARD(SetPitch(emitter, pitch, fadeSeconds));
}
float TamberEngine::GetPitch(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(GetPitch(emitter), 0.0f); }
void TamberEngine::SetGain(EmitterHandle& emitter, float gain, float fadeSeconds) { TAMBER_FORWARD(SetGain(emitter, gain, fadeSeconds)); }
float TamberEngine::GetGain(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(GetGain(emitter), 0.0f); }
void TamberEngine::SetLoop(EmitterHandle& emitter, bool loop) { TAMBER_FORWARD(SetLoop(emitter, loop)); }
void TamberEngine::SetAutoKillAfterDone(EmitterHandle& emitter, bool flag) { TAMBER_FORWARD(SetAutoKillAfterDone(emitter, flag)); }
void TamberEngine::KillEmitter(EmitterHandle& emitter) { TAMBER_FORWARD(KillEmitter(emitter)); }
void TamberEngine::SetUserData(EmitterHandle& emitter, EmitterHandleUserData& value) { TAMBER_FORWARD(SetUserData(emitter, value)); }
// A value with all 32 bits set is the fallback, so user data equal to it cannot be told from a
// missing internal engine.
EmitterHandleUserData TamberEngine::GetUserData(EmitterHandle& emitter)
{
    TAMBER_FORWARD_RESULT(GetUserData(emitter), static_cast<EmitterHandleUserData>(0xFFFFFFFFu));
}
DataHandle TamberEngine::GetData(EmitterHandle& emitter) { TAMBER_FORWARD_RESULT(GetData(emitter), DataHandle()); }
EmitterHandle TamberEngine::CreateEmitter(DataHandle& data, std::int32_t priority, void* driverParams)
{
    TAMBER_FORWARD_RESULT(CreateEmitter(data, priority, driverParams), EmitterHandle());
}
EmitterHandle TamberEngine::CreateEmitterAsync(DataHandle& data, std::int32_t priority, void* driverParams)
{
    TAMBER_FORWARD_RESULT(CreateEmitterAsync(data, priority, driverParams), EmitterHandle());
}

float TamberEngine::GetDuration(DataHandle& data) { TAMBER_FORWARD_RESULT(GetDuration(data), 0.0f); }
bool TamberEngine::IsValid(DataHandle& data) { TAMBER_FORWARD_RESULT(IsValid(data), false); }
bool TamberEngine::IsReady(DataHandle& data) { TAMBER_FORWARD_RESULT(IsReady(data), false); }
std::int32_t TamberEngine::GetAllDataSources(DataHandle* handles, std::int32_t max)
{
    TAMBER_FORWARD_RESULT(GetAllDataSources(handles, max), 0);
}
std::int32_t TamberEngine::GetEmitterHandles(DataHandle& data, EmitterHandle* handles, std::int32_t max)
{
    TAMBER_FORWARD_RESULT(GetEmitterHandles(data, handles, max), 0);
}
void TamberEngine::ReleaseDatasource(std::uint32_t mask) { TAMBER_FORWARD(ReleaseDatasource(mask)); }
void TamberEngine::ReleaseDatasource(DataHandle& data) { TAMBER_FORWARD(ReleaseDatasource(data)); }
void TamberEngine::SetUid(DataHandle& data, std::int32_t uid) { TAMBER_FORWARD(SetUid(data, uid)); }
// The fallback is -1, unlike the 0 of GetGroup, so a uid of 0 is not mistaken for a missing
// internal engine.
std::int32_t TamberEngine::GetUid(DataHandle& data) { TAMBER_FORWARD_RESULT(GetUid(data), -1); }
void TamberEngine::SetPriorityBankId(DataHandle& data, std::int32_t bank) { TAMBER_FORWARD(SetPriorityBankId(data, bank)); }
void TamberEngine::SetUserData(DataHandle& data, DataHandleUserData& value) { TAMBER_FORWARD(SetUserData(data, value)); }
DataHandleUserData TamberEngine::GetUserData(DataHandle& data)
{
    TAMBER_FORWARD_RESULT(GetUserData(data), static_cast<DataHandleUserData>(0xFFFFFFFFu));
}
DataHandle TamberEngine::ConvertToRamBufferSource(DataHandle& data)
{
    TAMBER_FORWARD_RESULT(ConvertToRamBufferSource(data), DataHandle());
}
DataHandle TamberEngine::ConvertToRawSource(DataHandle& data) { TAMBER_FORWARD_RESULT(ConvertToRawSource(data), DataHandle()); }
// The void pointers carry no type. StreamCFileFactory reads its argument as a NUL-terminated file
// name and StreamMemoryBufferFactory as a StreamMemoryBufferParams, so streamParams must be of the
// kind that streamType selects; a mismatch compiles and is read as the wrong thing.
DataHandle TamberEngine::LoadDataSource(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                                        void* decoderParams, std::uint32_t group)
{
    TAMBER_FORWARD_RESULT(LoadDataSource(streamType, streamParams, decoderType, decoderParams, group), DataHandle());
}
DataHandle TamberEngine::LoadDataSourceAsync(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                                             void* decoderParams, std::uint32_t group, std::uint32_t loadingFlags)
{
    TAMBER_FORWARD_RESULT(LoadDataSourceAsync(streamType, streamParams, decoderType, decoderParams, group, loadingFlags),
                          DataHandle());
}
// Without an internal engine the settings are dropped with no sign to the caller, so banks have to
// be set up after the engine object has been created.
void TamberEngine::SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                                   PriorityBankBehavior behaviour)
{
    TAMBER_FORWARD(SetPriorityBank(bank, minimumPriority, slots, behaviour));
}

#undef TAMBER_FORWARD
#undef TAMBER_FORWARD_RESULT

} // namespace tamber

#include "src/libs/tamber/src/EmitterObj.h"

#include <cfloat>
#include <climits>
#include <cstring>

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/DriverInterface.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

namespace
{

std::int32_t ClampToInt32(std::int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Parameter 7 is stored and read back only; its default is the largest float, as is the
// maximum distance's.
constexpr float kDefaultParameters[7] = {FLT_MAX, 1.0f, 1.0f, 360.0f, 360.0f, 0.0f, FLT_MAX};

} // namespace

std::int64_t EmitterChunkBytes(std::int32_t channels, std::int32_t sampleRate, std::int32_t bitsPerSample,
                               std::int32_t samples, bool references)
{
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * bitsPerSample / 8;
    if (frameBytes <= 0)
        return -1;
    // A tenth of a second of buffer, or the whole sound when the cursor hands out references.
    std::int64_t chunk = references ? static_cast<std::int64_t>(samples) * bitsPerSample / 8
                                    : static_cast<std::int64_t>(sampleRate) * frameBytes / 10;
    // Whole frames only: a chunk split mid-frame would play its second half with the channels
    // swapped.
    chunk -= chunk % frameBytes;
    // The emitter's own buffers are bounded against memory only, far above any real sound (a
    // tenth of a second of eight channels of 32-bit samples at 192 kHz is 614,400 bytes): a
    // header that claims a rate in the billions would otherwise have each take most of a
    // gigabyte.
    if (!references && chunk > MaxEmitterChunkBytes)
        return -1;
    return chunk > 0 && chunk <= INT32_MAX ? chunk : -1;
}

EmitterObj::EmitterObj() { SetDefaults(); }

EmitterObj::EmitterObj(std::int32_t priority, std::uint32_t bank) : m_priority(priority), m_bank(bank)
{
    SetDefaults();
}

EmitterObj::EmitterObj(std::int64_t id, std::int32_t priority, std::uint32_t bank, DriverSourceInterface* source,
                       DataObj* data)
    : m_loadPending(true), m_priority(priority), m_bank(bank), m_driverSource(source), m_data(data)
{
    m_id = id;
    if (data)
    {
        const TrackParams params = data->GetTrackParams();
        SetSizes(params.channels, params.sampleRate, params.bitsPerSample, params.numSamples);
        if (DecoderInterface* decoder = data->GetDecoder())
            m_decoderType = static_cast<std::uint32_t>(decoder->GetType());
    }
    SetDefaults();
}

EmitterObj::EmitterObj(std::int64_t id, std::int32_t priority, std::uint32_t bank, std::int32_t chunkSize,
                       DriverSourceInterface* source, DecoderCursorInterface* cursor, DataObj* data)
    : m_priority(priority), m_bank(bank), m_chunkSize(chunkSize), m_driverSource(source), m_cursor(cursor),
      m_data(data)
{
    m_id = id;
    if (cursor)
    {
        const TrackParams& params = cursor->GetTrackParams();
        SetSizes(params.channels, params.sampleRate, params.bitsPerSample, params.numSamples);
    }
    if (cursor && source)
    {
        SetupBuffers();
        SetDefaults();
    }
    else
        m_needToDie = true;
    if (data && data->GetDecoder())
        m_decoderType = static_cast<std::uint32_t>(data->GetDecoder()->GetType());
}

EmitterObj::~EmitterObj()
{
    TamberFree(m_effectInUse);
    TamberFree(m_effectPending);
    m_buffers.Free();
}

void EmitterObj::SetDefaults()
{
    m_parameters[6] = kDefaultParameters[6];
    SetDefaultParameters();
}

void EmitterObj::SetSizes(std::int32_t channels, std::int32_t sampleRate, std::int32_t bitsPerSample,
                          std::int32_t samples)
{
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * (bitsPerSample / 8);
    const std::int64_t perSecond = frameBytes * sampleRate;
    m_bytesPerSecond = perSecond > 0 ? ClampToInt32(perSecond) : 1;
    const std::int64_t total = frameBytes * samples;
    m_totalBytes = total > 0 ? ClampToInt32(total) : 0;
}

void EmitterObj::SetupBuffers()
{
    m_buffers.Free();
    m_bufferIndex = 0;
    m_bufferCount = 0;
    const bool cursorReferences = m_cursor && m_cursor->AllowBufferReference();
    if (m_driverSource && m_driverSource->AllowBufferReference())
    {
        if (cursorReferences)
        {
            if (m_buffers.Append(nullptr))
                m_bufferCount = 1;
        }
        else
        {
            const std::int32_t wanted = m_driverSource->GetBufferCount() + 1;
            for (std::int32_t i = 0; i < wanted && m_chunkSize > 0; ++i)
            {
                std::uint8_t* buffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(m_chunkSize)));
                if (!buffer)
                    break;
                if (!m_buffers.Append(buffer))
                {
                    TamberFree(buffer);
                    break;
                }
                ++m_bufferCount;
            }
        }
    }
    else if (cursorReferences)
    {
        if (m_buffers.Append(nullptr))
            m_bufferCount = 1;
    }
    else if (m_chunkSize > 0)
    {
        std::uint8_t* buffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(m_chunkSize)));
        if (buffer && m_buffers.Append(buffer))
            m_bufferCount = 1;
        else
            TamberFree(buffer);
    }
    if (m_bufferCount == 0)
        m_needToDie = true;
}

bool EmitterObj::LoadAsync()
{
    if (m_data && m_driverSource && m_data->IsReady() && m_data->GetStream() && m_data->GetDecoder())
    {
        StreamInterface* stream = m_data->GetStream();
        DecoderInterface* decoder = m_data->GetDecoder();
        StreamCursorInterface* streamCursor = stream->CreateNewCursor();
        DecoderCursorInterface* cursor = streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
        if (cursor)
        {
            const TrackParams& params = cursor->GetTrackParams();
            const bool references = m_driverSource->AllowBufferReference() && cursor->AllowBufferReference();
            const std::int64_t chunk = EmitterChunkBytes(params.channels, params.sampleRate, params.bitsPerSample,
                                                         params.numSamples, references);
            if (chunk > 0)
            {
                m_cursor = cursor;
                m_chunkSize = static_cast<std::int32_t>(chunk);
                SetSizes(params.channels, params.sampleRate, params.bitsPerSample, params.numSamples);
                SetupBuffers();
                // Without buffers the emitter dies; its cursor goes back with the kill.
                return m_bufferCount > 0;
            }
            decoder->DestroyCursor(cursor);
        }
        if (streamCursor)
            stream->DestroyCursor(streamCursor);
    }
    m_currentState = TAMBER_EMITTER_ERROR;
    m_needToDie = true;
    return false;
}

// --- requests --------------------------------------------------------------------------------

void EmitterObj::Play(float fadeSeconds)
{
    ScopedLock lock(m_lock);
    m_dataEnded = false;
    if (m_requestedState == TAMBER_EMITTER_PAUSED)
        m_stateFade.Restart(1.0f, fadeSeconds);
    else
    {
        m_stateFade.start = 0.0f;
        m_stateFade.target = 1.0f;
        m_stateFade.elapsed = 0.0f;
        m_stateFade.duration = fadeSeconds;
        m_stateFade.finished = false;
    }
    m_requestedState = TAMBER_EMITTER_PLAYING;
}

void EmitterObj::Pause(float fadeSeconds)
{
    ScopedLock lock(m_lock);
    if (m_requestedState == TAMBER_EMITTER_PAUSED || m_requestedState == TAMBER_EMITTER_STOPPED)
    {
        if (fadeSeconds < m_stateFade.duration - m_stateFade.elapsed)
            m_stateFade.Restart(0.0f, fadeSeconds);
        return;
    }
    if (m_requestedState != TAMBER_EMITTER_PLAYING)
        return;
    m_requestedState = TAMBER_EMITTER_PAUSED;
    if (m_currentState == TAMBER_EMITTER_PLAYING)
        m_stateFade.Restart(0.0f, fadeSeconds);
    else
        m_stateFade.SetDone();
}

void EmitterObj::Resume(float fadeSeconds)
{
    ScopedLock lock(m_lock);
    const bool paused = m_requestedState == TAMBER_EMITTER_PAUSED ||
                        (m_currentState == TAMBER_EMITTER_PAUSED && m_requestedState != TAMBER_EMITTER_STOPPED);
    if (!paused)
        return;
    m_requestedState = TAMBER_EMITTER_PLAYING;
    m_stateFade.Restart(1.0f, fadeSeconds);
}

void EmitterObj::Stop(float fadeSeconds)
{
    ScopedLock lock(m_lock);
    if (m_currentState == TAMBER_EMITTER_PLAYING)
    {
        if (m_requestedState == TAMBER_EMITTER_STOPPED)
        {
            // Already stopping: only a shorter fade changes anything.
            if (fadeSeconds < m_stateFade.duration - m_stateFade.elapsed)
                m_stateFade.Restart(0.0f, fadeSeconds);
            return;
        }
        m_requestedState = TAMBER_EMITTER_STOPPED;
        m_stateFade.Restart(0.0f, fadeSeconds);
        return;
    }
    m_requestedState = TAMBER_EMITTER_STOPPED;
    m_stateFade.SetDone();
}

void EmitterObj::Reset()
{
    ScopedLock lock(m_lock);
    m_rewindRequested = true;
}

void EmitterObj::SetGain(float gain, float fadeSeconds)
{
    ScopedLock lock(m_lock);
    m_gainFade.Restart(gain, fadeSeconds);
}

void EmitterObj::SetPitch(float pitch, float fadeSeconds)
{
    ScopedLock lock(m_lock);
    m_pitch = pitch;
    m_pitchFade.Restart(pitch, fadeSeconds);
}

float EmitterObj::GetGain()
{
    ScopedLock lock(m_lock);
    return m_gain;
}

float EmitterObj::GetPitch()
{
    ScopedLock lock(m_lock);
    return m_pitch;
}

void EmitterObj::SetLoop(bool loop)
{
    ScopedLock lock(m_lock);
    m_loopRequested = loop;
}

bool EmitterObj::GetLoop()
{
    ScopedLock lock(m_lock);
    return m_loopApplied;
}

void EmitterObj::SetGroup(std::int32_t group)
{
    ScopedLock lock(m_lock);
    m_group = group;
}

std::int32_t EmitterObj::GetGroup()
{
    ScopedLock lock(m_lock);
    return m_group;
}

bool EmitterObj::IsGroup(std::uint32_t mask)
{
    ScopedLock lock(m_lock);
    const std::uint32_t group = static_cast<std::uint32_t>(m_group);
    return group < 32 && (mask & (1u << group)) != 0;
}

void EmitterObj::SetState(std::int32_t state)
{
    ScopedLock lock(m_lock);
    m_requestedState = state;
}

std::int32_t EmitterObj::GetState()
{
    ScopedLock lock(m_lock);
    return m_currentState;
}

std::int32_t EmitterObj::GetRequestedState()
{
    ScopedLock lock(m_lock);
    return m_requestedState;
}

bool EmitterObj::IsPlaying()
{
    ScopedLock lock(m_lock);
    return m_currentState == TAMBER_EMITTER_PLAYING || m_requestedState == TAMBER_EMITTER_PLAYING;
}

bool EmitterObj::IsDoneLocked() const
{
    return (m_currentState == TAMBER_EMITTER_STOPPED && m_requestedState == TAMBER_EMITTER_STOPPED) ||
           (m_currentState == TAMBER_EMITTER_NOT_STARTED && m_requestedState == TAMBER_EMITTER_NOT_STARTED);
}

bool EmitterObj::ShouldDieLocked() const
{
    return (IsDoneLocked() && m_refCount == 0) || m_needToDie || m_currentState == TAMBER_EMITTER_ERROR;
}

bool EmitterObj::IsDone()
{
    ScopedLock lock(m_lock);
    return IsDoneLocked();
}

bool EmitterObj::ShouldDie()
{
    ScopedLock lock(m_lock);
    return ShouldDieLocked();
}

bool EmitterObj::IsAlive()
{
    ScopedLock lock(m_lock);
    return !ShouldDieLocked();
}

void EmitterObj::NeedToDie()
{
    ScopedLock lock(m_lock);
    m_needToDie = true;
}

std::int32_t EmitterObj::StatusLocked() const
{
    switch (m_currentState)
    {
    case TAMBER_EMITTER_PLAYING:
        if (m_stateFade.finished)
            return TAMBER_STATUS_PLAYING;
        return m_requestedState == TAMBER_EMITTER_PLAYING ? TAMBER_STATUS_FADING_IN : TAMBER_STATUS_FADING_OUT;
    case TAMBER_EMITTER_PAUSED:
        return TAMBER_STATUS_PAUSED;
    case TAMBER_EMITTER_NOT_STARTED:
    case TAMBER_EMITTER_STOPPED:
        return TAMBER_STATUS_STOPPED;
    default:
        return TAMBER_STATUS_ERROR;
    }
}

std::int32_t EmitterObj::GetStatus()
{
    ScopedLock lock(m_lock);
    return StatusLocked();
}

EmitterExternState EmitterObj::ExternState() const
{
    switch (m_currentState)
    {
    case TAMBER_EMITTER_PLAYING:
        return TAMBER_EXTERN_STATE_PLAYING;
    case TAMBER_EMITTER_PAUSED:
        return TAMBER_EXTERN_STATE_PAUSED;
    case TAMBER_EMITTER_NOT_STARTED:
    case TAMBER_EMITTER_STOPPED:
        return TAMBER_EXTERN_STATE_STOPPED;
    default:
        return TAMBER_EXTERN_STATE_ERROR;
    }
}

void EmitterObj::SetAutoKillAfterDone(bool flag)
{
    ScopedLock lock(m_lock);
    m_autoKillAfterDone = flag;
}

void EmitterObj::SetUserData(EmitterHandleUserData value)
{
    ScopedLock lock(m_lock);
    m_userData = value;
}

EmitterHandleUserData EmitterObj::GetUserData()
{
    ScopedLock lock(m_lock);
    return m_userData;
}

void EmitterObj::RegisterStateChangedCallback(EmitterStateChangeCallback callback, void* user)
{
    ScopedLock lock(m_lock);
    m_callback = callback;
    m_callbackUser = user;
}

void EmitterObj::UnregisterStateChangedCallback()
{
    ScopedLock lock(m_lock);
    m_callback = nullptr;
    m_callbackUser = nullptr;
}

bool EmitterObj::NeedToSendStateChangedCallback(EmitterStateChangeCallback& callback, void*& user,
                                                EmitterExternState& state)
{
    ScopedLock lock(m_lock);
    if (!m_stateChanged || !m_callback)
        return false;
    m_stateChanged = false;
    callback = m_callback;
    user = m_callbackUser;
    state = ExternState();
    return true;
}

// --- 3D parameters ---------------------------------------------------------------------------

void EmitterObj::Set3DParameteri(int id, std::int32_t value)
{
    ScopedLock lock(m_lock);
    if (id != 0)
        return;
    m_parameter0 = value;
    m_changed[0] = true;
}

void EmitterObj::Set3DParameterf(int id, float value)
{
    ScopedLock lock(m_lock);
    if (id < 1 || id > 7)
        return;
    m_parameters[id - 1] = value;
    m_changed[id] = true;
}

void EmitterObj::Set3DParameter3f(int id, float x, float y, float z)
{
    const float value[3] = {x, y, z};
    Set3DParameterfv(id, value);
}

void EmitterObj::Set3DParameterfv(int id, const float* value)
{
    if (!value)
        return;
    ScopedLock lock(m_lock);
    float* target = id == 8 ? m_position : (id == 9 ? m_velocity : (id == 10 ? m_direction : nullptr));
    if (!target)
        return;
    target[0] = value[0];
    target[1] = value[1];
    target[2] = value[2];
    m_changed[id] = true;
}

void EmitterObj::Get3DParameteri(int id, std::int32_t& value)
{
    ScopedLock lock(m_lock);
    if (id == 0)
        value = m_parameter0;
}

void EmitterObj::Get3DParameterf(int id, float& value)
{
    ScopedLock lock(m_lock);
    if (id >= 1 && id <= 7)
        value = m_parameters[id - 1];
}

void EmitterObj::Get3DParameter3f(int id, float& x, float& y, float& z)
{
    ScopedLock lock(m_lock);
    const float* source = id == 8 ? m_position : (id == 9 ? m_velocity : (id == 10 ? m_direction : nullptr));
    if (!source)
        return;
    x = source[0];
    y = source[1];
    z = source[2];
}

void EmitterObj::SetDefaultParameters()
{
    Set3DParameteri(0, 0);
    for (int id = 1; id <= 6; ++id)
        Set3DParameterf(id, kDefaultParameters[id - 1]);
    for (int id = 8; id <= 10; ++id)
        Set3DParameter3f(id, 0.0f, 0.0f, 0.0f);
}

void EmitterObj::SetDSPParameter(int id, const char* text)
{
    if (id != 0 || !text || !text[0])
        return;
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(TamberAlloc(length + 1));
    if (!copy)
        return;
    std::memcpy(copy, text, length);
    ScopedLock lock(m_lock);
    TamberFree(m_effectPending);
    m_effectPending = copy;
}

void EmitterObj::SetInteractiveMusicState(const char* name)
{
    {
        ScopedLock lock(m_lock);
        if (!m_cursor)
            return;
        m_cursor->SetInteractiveMusicState(name);
    }
    SetInteractiveMusicStateChange(name);
}

void EmitterObj::SetInteractiveMusicStateChange(const char* name)
{
    ScopedLock lock(m_lock);
    std::memset(m_musicStateName, 0, sizeof(m_musicStateName));
    if (name)
    {
        const std::size_t length = std::strlen(name);
        const std::size_t kept = length < sizeof(m_musicStateName) - 1 ? length : sizeof(m_musicStateName) - 1;
        std::memcpy(m_musicStateName, name, kept);
        if (kept < length)
            Log("emitter %lld: music state name cut to %d characters", static_cast<long long>(m_id),
                kMusicStateNameSize - 1);
    }
    m_musicChangePending = true;
}

void EmitterObj::SetPlayCursor(float seconds)
{
    ScopedLock lock(m_lock);
    if (!m_driverSource || !m_cursor || !m_data || m_decoderType == TAMBER_DECODER_NATIVE)
        return;
    const TrackParams& params = m_cursor->GetTrackParams();
    if (params.numSamples <= 0 || !m_data->IsReady())
        return;
    // A position past the end stands at the end.
    double frames = static_cast<double>(params.sampleRate) * (seconds > 0.0f ? seconds : 0.0f);
    if (!(frames < static_cast<double>(params.numSamples)))
        frames = static_cast<double>(params.numSamples);
    const std::uint32_t frame = static_cast<std::uint32_t>(frames);
    const std::int64_t bytes = static_cast<std::int64_t>(params.channels) * (params.bitsPerSample / 8) * frame;
    m_driverSource->Reset();
    m_driverSource->SetByteOffset(ClampToInt32(bytes));
    m_cursor->Seek(frame);
    m_dataEnded = false;
    if (m_requestedState == TAMBER_EMITTER_PAUSED)
        m_requestedState = TAMBER_EMITTER_STOPPED;
}

float EmitterObj::GetPlayCursor()
{
    ScopedLock lock(m_lock);
    if (m_totalBytes <= 0 || !m_driverSource || m_bytesPerSecond <= 0)
        return 0.0f;
    std::int32_t offset = m_driverSource->GetByteOffset() % m_totalBytes;
    if (offset < 0)
        offset += m_totalBytes;
    return static_cast<float>(offset) / static_cast<float>(m_bytesPerSecond);
}

std::int32_t EmitterObj::GetBufferCount()
{
    ScopedLock lock(m_lock);
    return m_bufferCount;
}

std::int32_t EmitterObj::GetChunkSize()
{
    ScopedLock lock(m_lock);
    return m_chunkSize;
}

// --- the update ------------------------------------------------------------------------------

void EmitterObj::Send3DParameters()
{
    if (m_changed[0])
    {
        m_driverSource->Set3DParameter(0, &m_parameter0);
        m_changed[0] = false;
    }
    for (int id = 1; id <= 6; ++id)
        if (m_changed[id])
        {
            m_driverSource->Set3DParameter(id, &m_parameters[id - 1]);
            m_changed[id] = false;
        }
    float* vectors[3] = {m_position, m_velocity, m_direction};
    for (int id = 8; id <= 10; ++id)
        if (m_changed[id])
        {
            m_driverSource->Set3DParameter(id, vectors[id - 8]);
            m_changed[id] = false;
        }
}

void EmitterObj::Update(float dt)
{
    ScopedLock lock(m_lock);
    const std::int32_t entryState = m_currentState;
    if (m_loadPending.load() && m_currentState != TAMBER_EMITTER_ERROR)
    {
        if (!LoadAsync())
            return;
        m_loadPending.store(false);
    }
    // Nothing to drive: an emitter that lost its voice or cursor waits for its kill.
    if (!m_driverSource || !m_cursor)
        return;

    if (m_rewindRequested)
    {
        m_rewindRequested = false;
        m_cursor->Reset();
        m_currentState = m_driverSource->GetState();
        if (m_currentState != TAMBER_SOURCE_READY)
        {
            m_driverSource->Reset();
            return;
        }
    }

    if (m_loopRequested != m_loopApplied)
    {
        m_cursor->SetLoop(m_loopRequested);
        m_loopApplied = m_loopRequested;
    }

    // Only mono sources are positioned.
    if (m_cursor->GetTrackParams().channels == 1)
        Send3DParameters();

    if (m_effectPending)
    {
        TamberFree(m_effectInUse);
        m_effectInUse = m_effectPending;
        m_effectPending = nullptr;
        m_driverSource->SetDSPParameter(0, m_effectInUse);
    }
    m_driverSource->Update(dt);

    m_gainFade.Advance(dt);
    m_stateFade.Advance(dt);
    m_gain = m_gainModifier.load(std::memory_order_relaxed) * m_stateFade.Value() * m_gainFade.Value();
    m_lastGain = m_driverSource->GetGain();
    if (m_lastGain != m_gain)
    {
        m_driverSource->SetGain(m_gain);
        m_lastGain = m_gain;
    }

    m_pitchFade.Advance(dt);
    m_pitch = m_pitchFade.Value();
    m_lastPitch = m_driverSource->GetPitch();
    if (m_lastPitch != m_pitch)
    {
        m_driverSource->SetPitch(m_pitch);
        m_lastPitch = m_pitch;
    }

    m_currentState = m_driverSource->GetState();

    if (m_currentState == TAMBER_EMITTER_STOPPED && m_requestedState != TAMBER_EMITTER_STOPPED &&
        (m_dataEnded || !m_cursor->HasData()))
    {
        m_requestedState = TAMBER_EMITTER_STOPPED;
        m_rewindRequested = true;
        m_atStart = true;
    }

    if (m_currentState == TAMBER_EMITTER_ERROR)
    {
        if (entryState != TAMBER_EMITTER_ERROR)
            m_stateChanged = true;
        return;
    }

    if (m_decoderType == TAMBER_DECODER_NATIVE)
        ProcessNativeData();
    else
        ProcessNonNativeData();

    if (m_requestedState != m_currentState)
    {
        switch (m_requestedState)
        {
        case TAMBER_EMITTER_NOT_STARTED:
            m_requestedState = m_currentState;
            break;
        case TAMBER_EMITTER_PLAYING:
            m_atStart = false;
            m_driverSource->Play();
            m_currentState = m_driverSource->GetState();
            break;
        case TAMBER_EMITTER_PAUSED:
            if (m_stateFade.finished)
            {
                m_driverSource->SetGain(0.0f);
                m_driverSource->Pause();
                m_currentState = m_driverSource->GetState();
            }
            break;
        case TAMBER_EMITTER_STOPPED:
            if (m_currentState == TAMBER_EMITTER_NOT_STARTED)
                m_requestedState = TAMBER_EMITTER_NOT_STARTED;
            else if (m_stateFade.finished)
            {
                m_driverSource->Stop();
                m_currentState = m_driverSource->GetState();
                if (m_currentState == TAMBER_EMITTER_NOT_STARTED)
                    m_currentState = TAMBER_EMITTER_STOPPED;
                m_atStart = true;
                m_rewindRequested = true;
            }
            break;
        default:
            m_currentState = TAMBER_EMITTER_ERROR;
            m_requestedState = TAMBER_EMITTER_ERROR;
            break;
        }
    }

    if (m_currentState != entryState && m_currentState != TAMBER_EMITTER_NOT_STARTED)
        m_stateChanged = true;
}

void EmitterObj::FeedOneChunk(bool nullEntryIsError)
{
    if (m_bufferCount <= 0 || m_bufferIndex < 0 || m_bufferIndex >= m_buffers.Size())
    {
        m_requestedState = TAMBER_EMITTER_ERROR;
        return;
    }
    std::uint8_t*& entry = m_buffers[m_bufferIndex];
    if (!entry && (nullEntryIsError || !m_cursor->AllowBufferReference()))
    {
        m_requestedState = TAMBER_EMITTER_ERROR;
        return;
    }
    void* buffer = entry;
    std::int32_t n = m_cursor->DecodeRef(buffer, m_chunkSize);
    if (n < 1 && m_cursor->HasData())
    {
        // A cursor may come back empty once where it starts over (a looping stream restarting);
        // empty twice while it still claims data, it cannot be played on, and a voice waiting for
        // that data would play for ever.
        buffer = entry;
        n = m_cursor->DecodeRef(buffer, m_chunkSize);
        if (n < 1 && m_cursor->HasData())
            m_dataEnded = true;
    }
    entry = static_cast<std::uint8_t*>(buffer);
    if (n < 1)
        return;
    m_driverSource->UploadData(buffer, n);
    m_bufferIndex = (m_bufferIndex + 1) % m_bufferCount;
}

void EmitterObj::ProcessNonNativeData()
{
    if (m_dataEnded || !m_driverSource->NeedData() || !m_cursor->HasData())
        return;
    FeedOneChunk(false);
}

void EmitterObj::ProcessNativeData()
{
    if (m_musicChangePending && m_atStart)
    {
        m_cursor->Reset();
        m_cursor->SetInteractiveMusicState(m_musicStateName);
        m_driverSource->Reset();
        m_bufferIndex = 0;
        m_musicChangePending = false;
    }
    else if (m_musicChangePending)
    {
        // Drop what the voice has queued but not started, and decode it again in the new state.
        std::int32_t buffersReleased = 0;
        std::int32_t bytesReleased = 0;
        m_driverSource->FreeDisposableData(m_cursor->GetRewindLimit(), buffersReleased, bytesReleased);
        if (bytesReleased > 0 && m_bufferCount > 0)
        {
            const std::int32_t back = buffersReleased % m_bufferCount;
            m_bufferIndex = (m_bufferIndex - back + m_bufferCount) % m_bufferCount;
            m_cursor->Rewind(bytesReleased);
            std::uint8_t* entry = m_buffers[m_bufferIndex];
            if (entry && m_driverSource->NeedData())
            {
                const std::int32_t n = m_cursor->Decode(entry, m_chunkSize);
                if (n > 0)
                {
                    m_driverSource->UploadData(entry, n);
                    m_bufferIndex = (m_bufferIndex + 1) % m_bufferCount;
                }
            }
            m_musicChangePending = false;
            return;
        }
        m_musicChangePending = false;
    }
    if (!m_dataEnded && m_driverSource->NeedData() && m_cursor->HasData())
        FeedOneChunk(true);
}

void EmitterObj::CleanUp()
{
    ScopedLock lock(m_lock);
    if (m_cursor && !m_cursor->AllowBufferReference())
        for (std::uint8_t*& buffer : m_buffers)
        {
            TamberFree(buffer);
            buffer = nullptr;
        }
    TamberFree(m_effectInUse);
    m_effectInUse = nullptr;
    TamberFree(m_effectPending);
    m_effectPending = nullptr;
}

void EmitterObj::GetDebugInfo(DebugChunk_emitter& chunk)
{
    chunk = DebugChunk_emitter{};
    ScopedLock lock(m_lock);
    chunk.id = m_id;
    chunk.dataId = m_data ? m_data->GetId() : -1;
    chunk.position = {m_position[0], m_position[1], m_position[2]};
    chunk.velocity = {m_velocity[0], m_velocity[1], m_velocity[2]};
    chunk.direction = {m_direction[0], m_direction[1], m_direction[2]};
    chunk.requestedState = m_requestedState;
    chunk.lastGain = m_lastGain;
    chunk.targetGain = m_gainModifier.load(std::memory_order_relaxed) * m_stateFade.target * m_gainFade.target;
    chunk.lastPitch = m_lastPitch;
    chunk.pitch = m_pitch;
    chunk.loop = m_loopApplied;
    chunk.refCount = m_refCount;
    chunk.group = m_group;
    chunk.parameter0 = m_cursor && m_cursor->GetTrackParams().channels > 1 ? -1 : m_parameter0;
    for (int i = 0; i < 7; ++i)
        chunk.parameters[i] = m_parameters[i];
}

void EmitterObj::PrintDebug()
{
    ScopedLock lock(m_lock);
    if (m_driverSource)
        m_driverSource->PrintDebug();
}

} // namespace tamber

/*
 * Holds one sound's stream and decoder and carries a pending load through to ready or failed.
 * Update runs the load chosen by the flags: read the track parameters, copy the stream into memory
 * first, or decode everything to PCM and swap in a raw decoder. The state is atomic, while the
 * track parameters, emitter ids and kill mark are guarded by m_lock. ShouldDie combines the
 * emitter list with the reference count, the kill mark and the failed state.
 */
#include "src/libs/tamber/src/DataObj.h"

#include <climits>

#include "src/libs/tamber/src/DecoderRaw.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

namespace
{

// A stream cursor and a decoder cursor on it, given back together.
struct Cursors
{
    StreamInterface* stream = nullptr;
    DecoderInterface* decoder = nullptr;
    StreamCursorInterface* streamCursor = nullptr;
    DecoderCursorInterface* decoderCursor = nullptr;

    // A step that fails leaves the later pointers null, so callers can test decoderCursor alone:
    // it is set only when the stream, the decoder and the stream cursor exist.
    Cursors(StreamInterface* s, DecoderInterface* d) : stream(s), decoder(d)
    {
        if (!stream || !decoder)
            return;
        streamCursor = stream->CreateNewCursor();
        if (streamCursor)
            decoderCursor = decoder->CreateNewCursor(streamCursor);
    }
    ~Cursors()
    {
        // The decoder cursor reads through the stream cursor: it goes first.
        if (decoderCursor)
            decoder->DestroyCursor(decoderCursor);
        if (streamCursor)
            stream->DestroyCursor(streamCursor);
    }
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;
};

// Bytes of the whole decoded track, or -1 when that is nothing or does not fit a stream.
std::int64_t DecodedBytes(const TrackParams& params)
{
    // Multiplied in 64 bits so that a size past the 32-bit range is detected instead of wrapping.
    // Two channels of 44100 frames at 16 bits give 2 * 44100 * 2 = 176400 bytes; below 8 bits the
    // division yields 0 and the result is -1.
    const std::int64_t total = static_cast<std::int64_t>(params.channels) * params.numSamples * (params.bitsPerSample / 8);
    return total > 0 && total <= INT32_MAX ? total : -1;
}

} // namespace

// Only the low 16 bits of the flags are kept, because Update compares the whole field with each
// load mode: 0x10001 is stored as 1.
DataObj::DataObj(std::int64_t id, std::uint32_t group, const TrackParams& params, StreamInterface* stream,
                 DecoderInterface* decoder, std::int32_t state, std::uint32_t loadingFlags)
    : m_group(group), m_trackParams(params), m_stream(stream), m_decoder(decoder), m_state(state),
      m_loadingFlags(loadingFlags & 0xFFFFu)
{
    m_id = id;
}

DataObj::~DataObj()
{
    DestroyMedia();
    m_emitterIds.Free();
}

// The pointers are cleared so that the destructor, which calls this again, does not delete the
// same objects twice. Pointers handed out earlier by GetStream and GetDecoder dangle afterwards.
void DataObj::DestroyMedia()
{
    TamberDelete(m_decoder);
    m_decoder = nullptr;
    TamberDelete(m_stream);
    m_stream = nullptr;
}

bool DataObj::IsPlayable(const TrackParams& params)
{
    // Formats the mixer leaves out (more than two channels, samples other than 16 bits) load, and
    // rates and lengths are taken as given: a length that would size an allocation is checked
    // there. A frame must still have bytes, for sizes are counted in frames.
    return params.channels >= 1 && params.bitsPerSample >= 8;
}

float DataObj::GetDuration()
{
    // Checked before the lock: Update holds the lock for a whole load, and a source still loading
    // answers 0 at once instead of waiting.
    if (!IsReady())
        return 0.0f;
    ScopedLock lock(m_lock);
    if (m_trackParams.sampleRate <= 0 || m_trackParams.numSamples <= 0)
        return 0.0f;
    return static_cast<float>(m_trackParams.numSamples) / static_cast<float>(m_trackParams.sampleRate);
}

bool DataObj::IsGroup(std::uint32_t mask) const
{
    // The low byte is the group number. It must be below 32, since a wider shift of a 32-bit value
    // is undefined: group 3 matches a mask containing 0x8, group 40 matches none.
    const std::uint32_t group = m_group & 0xFFu;
    return group < 32 && (mask & (1u << group)) != 0;
}

DataHandleUserData DataObj::GetUserData()
{
    ScopedLock lock(m_lock);
    return m_userData;
}

void DataObj::SetUserData(DataHandleUserData value)
{
    ScopedLock lock(m_lock);
    m_userData = value;
}

std::int32_t DataObj::GetUid()
{
    ScopedLock lock(m_lock);
    return m_uid;
}

void DataObj::SetUid(std::int32_t uid)
{
    ScopedLock lock(m_lock);
    m_uid = uid;
}

std::int32_t DataObj::GetPriorityBankId()
{
    ScopedLock lock(m_lock);
    return m_priorityBankId;
}

void DataObj::SetPriorityBankId(std::int32_t bank)
{
    ScopedLock lock(m_lock);
    m_priorityBankId = bank;
}

TrackParams DataObj::GetTrackParams()
{
    ScopedLock lock(m_lock);
    return m_trackParams;
}

bool DataObj::RegisterEmitter(std::int64_t id)
{
    ScopedLock lock(m_lock);
    return m_emitterIds.Append(id);
}

void DataObj::UnregisterEmitter(std::int64_t id)
{
    ScopedLock lock(m_lock);
    for (std::int32_t i = 0; i < m_emitterIds.Size(); ++i)
        if (m_emitterIds[i] == id)
        {
            m_emitterIds.RemoveAt(i);
            return;
        }
}

std::int64_t DataObj::GetLastEmitterId()
{
    ScopedLock lock(m_lock);
    return m_emitterIds.Empty() ? -1 : m_emitterIds[m_emitterIds.Size() - 1];
}

std::int32_t DataObj::GetEmitterCount()
{
    ScopedLock lock(m_lock);
    return m_emitterIds.Size();
}

bool DataObj::ShouldDie()
{
    ScopedLock lock(m_lock);
    return (m_emitterIds.Empty() && m_refCount == 0) || m_needToDie != 0 || m_state.load() == TAMBER_DATA_FAILED;
}

// The mark is set first, so ShouldDie is already true when the state changes. Taking the lock
// waits for a load running in Update, but the state is stored after the lock is released and can
// therefore change during a load.
void DataObj::NeedToDie()
{
    {
        ScopedLock lock(m_lock);
        m_needToDie = 1;
    }
    m_state.store(TAMBER_DATA_RELEASED);
}

void DataObj::Update()
{
    // Spares a ready source the lock. The state is read again under the lock because it may have
    // changed during the wait.
    if (m_state.load() == TAMBER_DATA_READY)
        return;
    ScopedLock lock(m_lock);
    if (m_state.load() != TAMBER_DATA_LOAD_PENDING)
        return;
    bool loaded = true;
    switch (m_loadingFlags)
    {
    case TAMBER_SOURCE_LOAD_PARAMETERS:
        loaded = LoadParameters();
        break;
    case TAMBER_SOURCE_LOAD_TO_RAM:
        loaded = LoadToRam();
        break;
    case TAMBER_SOURCE_LOAD_TO_RAW:
        loaded = LoadToRaw();
        break;
    default:
        break;
    }
    // A release that came in meanwhile stays a release.
    std::int32_t expected = TAMBER_DATA_LOAD_PENDING;
    // If the state is still 3, it becomes 0 or -1. If NeedToDie stored 4 during the load, the
    // comparison fails and the 4 stays.
    m_state.compare_exchange_strong(expected, loaded ? TAMBER_DATA_READY : TAMBER_DATA_FAILED);
}

// A decoder cursor can exist for data it cannot decode: the WAVE cursor then reports zero
// channels, which IsPlayable refuses.
bool DataObj::LoadParameters()
{
    Cursors cursors(m_stream, m_decoder);
    if (!cursors.decoderCursor)
        return false;
    m_trackParams = cursors.decoderCursor->GetTrackParams();
    return IsPlayable(m_trackParams);
}

bool DataObj::LoadToRam()
{
    if (!m_stream || !m_decoder)
        return false;
    const std::int32_t size = m_stream->Size();
    if (size <= 0)
        return false;
    std::uint8_t* buffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(size)));
    if (!buffer)
        return false;
    std::int32_t read = 0;
    if (StreamCursorInterface* cursor = m_stream->CreateNewCursor())
    {
        read = cursor->Read(buffer, size);
        m_stream->DestroyCursor(cursor);
    }
    // Covers a missing cursor too, since read is then still 0. A partial copy is refused.
    if (read < size)
    {
        TamberFree(buffer);
        return false;
    }
    StreamMemoryBufferParams params;
    params.data = buffer;
    params.size = size;
    params.copy = false;
    params.takeOwnership = true;
    StreamMemoryBuffer* memory = TamberNew<StreamMemoryBuffer>(&params);
    if (!memory)
    {
        TamberFree(buffer);
        return false;
    }
    // The original goes only once its copy exists. The decoder is kept, because the copy holds the
    // same bytes at the same offsets.
    TamberDelete(m_stream);
    m_stream = memory;
    return LoadParameters();
}

bool DataObj::LoadToRaw()
{
    std::uint8_t* buffer = nullptr;
    std::int64_t total = 0;
    {
        // This block ends the cursors' life before the stream and decoder they came from are
        // deleted below.
        Cursors cursors(m_stream, m_decoder);
        if (!cursors.decoderCursor)
            return false;
        m_trackParams = cursors.decoderCursor->GetTrackParams();
        if (!IsPlayable(m_trackParams))
            return false;
        total = DecodedBytes(m_trackParams);
        if (total <= 0)
            return false;
        buffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(total)));
        if (!buffer)
            return false;
        if (cursors.decoderCursor->Decode(buffer, static_cast<std::int32_t>(total)) <= 0)
        {
            TamberFree(buffer);
            return false;
        }
    }
    StreamMemoryBufferParams params;
    params.data = buffer;
    params.size = static_cast<std::int32_t>(total);
    params.copy = false;
    params.takeOwnership = true;
    StreamMemoryBuffer* memory = TamberNew<StreamMemoryBuffer>(&params);
    if (!memory)
    {
        TamberFree(buffer);
        return false;
    }
    DecoderRaw* raw = TamberNew<DecoderRaw>(&m_trackParams);
    if (!raw)
    {
        TamberDelete(memory);
        return false;
    }
    // Both replacements exist by now, so a failure above leaves the original pair in place.
    TamberDelete(m_decoder);
    m_decoder = raw;
    TamberDelete(m_stream);
    m_stream = memory;
    return true;
}

void DataObj::GetDebugInfo(DebugChunk_dataSource& chunk)
{
    chunk = DebugChunk_dataSource{};
    // GetDuration takes the lock itself, so it is called before the lock is taken here.
    chunk.duration = GetDuration();
    ScopedLock lock(m_lock);
    chunk.id = m_id;
    chunk.streamType = m_stream ? m_stream->GetType() : -1;
    chunk.decoderType = m_decoder ? m_decoder->GetType() : -1;
    chunk.priorityBankId = m_priorityBankId;
    chunk.sampleRate = m_trackParams.sampleRate;
    chunk.channels = m_trackParams.channels;
    chunk.bitsPerSample = m_trackParams.bitsPerSample;
    chunk.group = m_group;
    chunk.refCount = m_refCount;
}

void DataObj::PrintDebug()
{
    DebugChunk_dataSource chunk;
    GetDebugInfo(chunk);
    Log("data source %lld: stream %d decoder %d bank %d %d Hz %d ch %d bits %.3f s group %u refs %d",
        static_cast<long long>(chunk.id), chunk.streamType, chunk.decoderType, chunk.priorityBankId, chunk.sampleRate,
        chunk.channels, chunk.bitsPerSample, static_cast<double>(chunk.duration), chunk.group, chunk.refCount);
}

} // namespace tamber

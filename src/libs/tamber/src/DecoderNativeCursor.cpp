#include "src/libs/tamber/src/DecoderNativeCursor.h"

#include <utility>

#include "src/libs/tamber/src/DecoderNative.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberNativeSubDecoder.h"

namespace tamber
{

DecoderNativeCursor::DecoderNativeCursor(DecoderInterface* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    DecoderNative* model = Model();
    if (!model)
        return;
    if (model->IsParsePending())
    {
        if (!ParseFile())
            return;
        model->SetParseDone();
    }
    m_playlists = TamberNew<NativePlaylistsManager>(model->GetPlaylists());
    if (!m_playlists || !m_playlists->IsValid())
        return;
    const std::uint16_t tag = model->GetChunks().format.formatTag;
    if (tag == kNativeFormatPcm)
        m_subDecoder = TamberNew<TamberNativeSubDecoderPCM>(stream, *model, m_playlists);
    else if (tag == kNativeFormatImaAdpcm)
        m_subDecoder = TamberNew<TamberNativeSubDecoderIMAADPCM>(stream, *model, m_playlists);
    if (!m_subDecoder)
        return;
    m_snapshotA = m_subDecoder->CreateState(*m_playlists);
    m_snapshotB = m_subDecoder->CreateState(*m_playlists);
    if (!m_snapshotA || !m_snapshotB || !m_snapshotA->playlists || !m_snapshotB->playlists)
    {
        // Without both snapshots the cursor could not rewind: it stays silent instead.
        TamberDelete(m_subDecoder);
        m_subDecoder = nullptr;
        return;
    }
    m_trackParams = m_subDecoder->GetTrackParams();
    // 0.4 s of 16-bit output; the product is taken wide, as a file may name many channels.
    const std::int64_t product = static_cast<std::int64_t>(m_trackParams.channels) * m_trackParams.sampleRate * 400;
    const float interval = static_cast<float>(product) / 500.0f;
    m_snapshotInterval = interval < 2147483647.0f ? static_cast<std::int32_t>(interval) : 0x7FFFFFFF;
}

DecoderNativeCursor::~DecoderNativeCursor()
{
    TamberDelete(m_subDecoder);
    TamberDelete(m_snapshotA);
    TamberDelete(m_snapshotB);
    TamberDelete(m_playlists);
}

DecoderNative* DecoderNativeCursor::Model() const { return dynamic_cast<DecoderNative*>(m_decoder); }

bool DecoderNativeCursor::ParseFile()
{
    DecoderNative* model = Model();
    return model && model->ParseFile(m_streamCursor);
}

std::int32_t DecoderNativeCursor::Decode(void* buffer, std::int32_t bytes)
{
    if (!m_subDecoder)
        return 0;
    m_lastRequest = bytes;
    if (m_decodeCount == 1 || static_cast<std::int64_t>(bytes) + m_bytesSinceB > m_snapshotInterval)
    {
        std::swap(m_snapshotA, m_snapshotB);
        m_subDecoder->GetState(m_snapshotB);
        m_bytesSinceA = m_bytesSinceB;
        m_bytesSinceB = 0;
    }
    const std::int32_t state = GetStateIndex();
    if (state >= 0)
    {
        m_subDecoder->SetState(state);
        m_bytesSinceStateChange = 0;
    }
    else if (m_decodeCount == 0)
        m_subDecoder->SetState(0);
    const std::int32_t produced = m_subDecoder->Decode(buffer, bytes);
    if (m_decodeCount != 0)
    {
        m_bytesSinceA += produced;
        m_bytesSinceB += produced;
        m_bytesSinceStateChange += produced;
    }
    if (m_decodeCount < 0x7FFFFFFF)
        ++m_decodeCount;
    return produced;
}

bool DecoderNativeCursor::HasData() { return m_subDecoder && m_subDecoder->HasData(); }

void DecoderNativeCursor::Reset()
{
    if (!m_subDecoder)
        return;
    m_subDecoder->Reset();
    m_decodeCount = 0;
    m_bytesSinceA = m_bytesSinceB = m_bytesSinceStateChange = 0;
    ScopedLock lock(m_mutex);
    m_pendingStates.clear();
}

std::int32_t DecoderNativeCursor::GetRewindLimit()
{
    // A snapshot taken in the call that applied the last state change holds the music from before
    // that change (the snapshot comes first): its distance equals the distance to the change, and
    // rewinding to it would undo the change. Only snapshots strictly after the change count.
    if (m_bytesSinceStateChange <= m_bytesSinceB)
        return 0;
    return m_bytesSinceA < m_bytesSinceStateChange ? m_bytesSinceA : m_bytesSinceB;
}

void DecoderNativeCursor::Rewind(std::int32_t bytes)
{
    if (!m_subDecoder)
        return;
    NativeSubDecoderState* snapshot = nullptr;
    std::int32_t since = 0;
    if (bytes <= m_bytesSinceB)
    {
        snapshot = m_snapshotB;
        since = m_bytesSinceB;
    }
    else if (bytes <= m_bytesSinceA)
    {
        snapshot = m_snapshotA;
        since = m_bytesSinceA;
    }
    else
        return;
    m_subDecoder->SetState(snapshot);
    // The music moves on once per Decode call (scheduled switches, a dying segment's last buffer),
    // so the replay advances in the steps the music was decoded in; one long step would land
    // elsewhere than the audio that was played.
    std::int32_t remaining = since - bytes;
    const std::int32_t step = m_lastRequest > 0 ? m_lastRequest : remaining;
    while (remaining > 0)
    {
        const std::int32_t piece = remaining < step ? remaining : step;
        m_subDecoder->EmulateDecode(piece);
        remaining -= piece;
    }
}

std::int32_t DecoderNativeCursor::Seek(std::uint32_t frame) { return m_subDecoder ? m_subDecoder->Seek(frame) : -1; }

void DecoderNativeCursor::SetInteractiveMusicState(const char* name)
{
    DecoderNative* model = Model();
    if (!name || !model)
        return;
    ScopedLock lock(m_mutex);
    const StateNameMap& names = model->GetStateNames();
    const auto found = names.find(TamberString(name));
    if (found == names.end())
        return;
    m_pendingStates.push_front(found->second);
}

std::int32_t DecoderNativeCursor::GetStateIndex()
{
    ScopedLock lock(m_mutex);
    if (m_pendingStates.empty())
        return -1;
    const std::int32_t state = m_pendingStates.back();
    m_pendingStates.pop_back();
    return state;
}

} // namespace tamber

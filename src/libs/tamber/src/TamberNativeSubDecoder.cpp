#include "src/libs/tamber/src/TamberNativeSubDecoder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/vectorClones.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"

namespace tamber
{

std::int32_t* TamberNativeSubDecoder::s_mixBuffer = nullptr;
std::int32_t TamberNativeSubDecoder::s_mixCapacity = 0;
std::int16_t* TamberNativeSubDecoder::s_segmentBuffers[3] = {nullptr, nullptr, nullptr};

namespace
{

// What a transition without a rule does: a plain switch, no fades.
const TransitionRule kSwitchWithoutFade{};

const CueList kNoCues{};

std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
std::int64_t Min64(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
std::int64_t Max64(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

void FreeSlot(SegmentState& slot, std::int32_t role)
{
    slot = SegmentState();
    slot.role = role;
}

std::int16_t Clamp16(std::int32_t value)
{
    return static_cast<std::int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

// The clamped sums of the 16-bit output with one or two more 16-bit inputs, and of a 32-bit mix
// with the output, where the first input was decoded, over n samples; and the 32-bit mix
// gathering 16-bit inputs. Plain loops of integer operations, which the compiler widens into
// vectors (twice as wide where the processor has AVX2): the output is never one of the others.
// With one input more, the clamped sum of two 16-bit samples is the processor's saturating add,
// one instruction per eight samples where the widened loop takes six per eight. Four vectors at
// a time, all loaded before any is stored: one at a time, each load waited on the store before.
void SumTwoInto(std::int16_t* __restrict output, const std::int16_t* __restrict b, std::int32_t n)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 32 <= n; i += 32)
    {
        __m128i* const to = reinterpret_cast<__m128i*>(output + i);
        const __m128i* const from = reinterpret_cast<const __m128i*>(b + i);
        const __m128i x0 = _mm_adds_epi16(_mm_loadu_si128(to), _mm_loadu_si128(from));
        const __m128i x1 = _mm_adds_epi16(_mm_loadu_si128(to + 1), _mm_loadu_si128(from + 1));
        const __m128i x2 = _mm_adds_epi16(_mm_loadu_si128(to + 2), _mm_loadu_si128(from + 2));
        const __m128i x3 = _mm_adds_epi16(_mm_loadu_si128(to + 3), _mm_loadu_si128(from + 3));
        _mm_storeu_si128(to, x0);
        _mm_storeu_si128(to + 1, x1);
        _mm_storeu_si128(to + 2, x2);
        _mm_storeu_si128(to + 3, x3);
    }
#endif
    for (; i < n; ++i)
        output[i] = Clamp16(std::int32_t{output[i]} + b[i]);
}

KORIN_VECTOR_CLONES void SumThreeInto(std::int16_t* __restrict output, const std::int16_t* __restrict b,
                                      const std::int16_t* __restrict c, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        output[i] = Clamp16(std::int32_t{output[i]} + b[i] + c[i]);
}

KORIN_VECTOR_CLONES void SumMix(std::int16_t* __restrict output, const std::int32_t* __restrict mix,
                                const std::int16_t* __restrict input, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        output[i] = Clamp16(mix[i] + (input ? input[i] : 0));
}

KORIN_VECTOR_CLONES void SumMixInto(std::int16_t* __restrict output, const std::int32_t* __restrict mix, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        output[i] = Clamp16(mix[i] + output[i]);
}

KORIN_VECTOR_CLONES void AddInto(std::int32_t* __restrict mix, const std::int16_t* __restrict input, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        mix[i] += input[i];
}

// output = the clamped sum of the 32-bit mix (when there is one) and the count 16-bit inputs,
// the first of which, when there is one, is already in the output.
void SumAndClamp(std::int16_t* output, std::int32_t samples, std::int32_t* mix, const std::int16_t* const* inputs,
                 std::int32_t count)
{
    if (samples <= 0)
        return;
    if (!mix)
    {
        if (count == 2)
            SumTwoInto(output, inputs[1], samples);
        else if (count == 3)
            SumThreeInto(output, inputs[1], inputs[2], samples);
        else if (count == 0)
            std::memset(output, 0, sizeof(std::int16_t) * static_cast<std::size_t>(samples));
        return;
    }
    // The mix holds every other input but the last.
    for (std::int32_t k = 0; k + 1 < count; ++k)
        AddInto(mix, inputs[k], samples);
    if (count == 1)
        SumMixInto(output, mix, samples);
    else
        SumMix(output, mix, count > 0 ? inputs[count - 1] : nullptr, samples);
}

} // namespace

NativeSubDecoderState::NativeSubDecoderState(const NativePlaylistsManager& source)
{
    playlists = TamberNew<NativePlaylistsManager>(source);
    if (playlists && !playlists->IsValid())
    {
        TamberDelete(playlists);
        playlists = nullptr;
    }
}

NativeSubDecoderState::~NativeSubDecoderState() { TamberDelete(playlists); }

TamberNativeSubDecoder::TamberNativeSubDecoder(StreamCursorInterface* stream, const DecoderNative& model,
                                               NativePlaylistsManager* playlists)
    : m_stream(stream), m_format(model.GetChunks().format),
      m_dataOffset(static_cast<std::int32_t>(model.GetChunks().DataOffset())), m_model(model), m_playlists(playlists)
{
    m_format.bitsPerSample = 16;
    dying.role = kRoleDying;
    old.role = kRoleOld;
    current.role = kRoleCurrent;
}

void TamberNativeSubDecoder::Clean()
{
    TamberFree(s_mixBuffer);
    s_mixBuffer = nullptr;
    for (std::int16_t*& segment : s_segmentBuffers)
    {
        TamberFree(segment);
        segment = nullptr;
    }
    s_mixCapacity = 0;
}

TrackParams TamberNativeSubDecoder::GetTrackParams() const
{
    TrackParams params;
    params.channels = m_format.channels;
    params.sampleRate = static_cast<std::int32_t>(m_format.sampleRate);
    params.bitsPerSample = m_format.channels ? 16 : 0;
    params.numSamples = 0;
    return params;
}

const AudioSegmentRecord* TamberNativeSubDecoder::Segment(std::int32_t segment) const
{
    const AudioSegments& segments = m_model.GetSegments();
    if (segment < 0 || segment >= segments.count)
        return nullptr;
    return &segments.segments[segment];
}

const CueList& TamberNativeSubDecoder::Cues(std::int32_t segment) const
{
    const CueLists& lists = m_model.GetCueLists();
    if (segment < 0 || static_cast<std::size_t>(segment) >= lists.size())
        return kNoCues;
    return lists[static_cast<std::size_t>(segment)];
}

namespace
{
std::int32_t CueAt(const CueList& cues, std::size_t index) { return index < cues.size() ? cues[index] : 0; }
} // namespace

std::int32_t TamberNativeSubDecoder::LastFrame(std::int32_t segment) const
{
    const AudioSegmentRecord* record = Segment(segment);
    return record ? static_cast<std::int32_t>(record->length) - 1 : -1;
}

std::int32_t TamberNativeSubDecoder::Frames(float seconds) const
{
    return static_cast<std::int32_t>(static_cast<float>(m_format.sampleRate) * seconds);
}

bool TamberNativeSubDecoder::PositionStream(const SegmentState& slot, std::int32_t bytePosition)
{
    const AudioSegmentRecord* record = Segment(slot.segment);
    if (!m_stream || !record)
        return false;
    const std::int64_t target = static_cast<std::int64_t>(m_dataOffset) + record->dataOffset + bytePosition;
    if (target < 0 || target > 0x7FFFFFFF)
        return false;
    if (m_stream->Tell() == target)
        return true;
    return m_stream->Seek(static_cast<std::int32_t>(target), TAMBER_STREAM_SEEK_SET) == 0;
}

TransitionParams TamberNativeSubDecoder::Transition(std::int32_t from, std::int32_t to) const
{
    const TransitionLists& lists = m_model.GetTransitions();
    if (from < 0 || to < 0 || static_cast<std::size_t>(from) >= lists.size())
        return TransitionParams();
    const auto& list = lists[static_cast<std::size_t>(from)];
    if (static_cast<std::size_t>(to) >= list.size())
        return TransitionParams();
    return list[static_cast<std::size_t>(to)];
}

std::int32_t TamberNativeSubDecoder::StatePlaylist(std::int32_t state) const
{
    const States& states = m_model.GetStates();
    if (state < 0 || state >= states.count)
        return -1;
    return states.playlists[state];
}

void TamberNativeSubDecoder::SetState(std::int32_t state)
{
    requestedState = state;
    if (currentState >= 0)
    {
        const TransitionParams params = Transition(currentState, state);
        rule = params.rule;
        resetFlag = params.reset;
    }
    requestedPlaylist = StatePlaylist(state);
    if (rule >= 0)
        InterpretTransitionRule(rule);
    else if (currentState < 0)
        UpdateSegmentsStates();
    // Otherwise the request waits for the next chaining point, where it switches without fades.
}

void TamberNativeSubDecoder::InterpretTransitionRule(std::int32_t ruleIndex)
{
    const TransitionRules& rules = m_model.GetRules();
    if (ruleIndex < 0 || ruleIndex >= rules.count)
    {
        UpdateSegmentsStates();
        return;
    }
    const TransitionRule& transition = rules.rules[ruleIndex];
    const PlaylistElement* next =
        transition.syncPoint != kSyncImmediate ? m_playlists->PeekAtNextPlaylistElement(requestedPlaylist) : nullptr;
    if (next && current.segment >= 0)
    {
        const std::int32_t exitCue = CueAt(Cues(current.segment), 2);
        switchFrame = next->preEntry == 1 ? exitCue - CueAt(Cues(next->segment), 1) : exitCue;
        return;
    }
    UpdateSegmentsStates();
}

void TamberNativeSubDecoder::UpdateSegmentsStates()
{
    const std::int32_t playlist = requestedPlaylist;
    const TransitionRule* transition = nullptr;
    if (requestedState == currentState || currentState < 0)
    {
        const PlaylistElement* element = m_playlists->GetPlaylistElement(playlist, PLAYLIST_ELEMENT_NEXT, -1);
        nextElement = element ? *element : PlaylistElement();
    }
    else
    {
        const TransitionRules& rules = m_model.GetRules();
        transition = rule >= 0 && rule < rules.count ? &rules.rules[rule] : &kSwitchWithoutFade;
        ApplyTransitionRule(*transition);
    }

    if (nextElement.segment >= 0)
    {
        const bool extra = IsExtraSegmentNeeded(transition);
        if (extra && activeSegments < 3)
            ++activeSegments;
        const bool currentMoved = activeSegments >= 2;
        if (activeSegments == 3)
        {
            UpdateDyingSegmentState(transition);
            UpdateOldSegmentState(transition);
        }
        else if (activeSegments == 2)
            UpdateOldSegmentState(transition);
        UpdateCurrentSegmentState(transition, extra, currentMoved);
        if (current.frame != 0)
            current.resync = 1;
        const PlaylistElement* peek = m_playlists->PeekAtNextPlaylistElement(playlist);
        if (current.loopsLeft == 1 && peek)
        {
            const std::int32_t exitCue = CueAt(Cues(current.segment), 2);
            if (peek->preEntry == 1)
                switchFrame = exitCue - CueAt(Cues(peek->segment), 1);
            else if (nextElement.postExit == 1)
                switchFrame = exitCue;
            else
                // The switch that has just happened must not fire again.
                switchFrame = -1;
        }
        else
            switchFrame = -1;
    }
    else
        UpdateCurrentSegmentState(transition, false, false);

    previousState = currentState;
    currentState = requestedState;
    previousPlaylist = currentPlaylist;
    currentPlaylist = requestedPlaylist;
    previousElement = currentElement;
    currentElement = nextElement;
    previousRule = rule;
}

void TamberNativeSubDecoder::ApplyTransitionRule(const TransitionRule& transition)
{
    const std::int32_t life = GetNextDyingSegmentLifeState();
    const PlaylistElement* element = nullptr;
    if (transition.switchType == kSwitchSamePosition)
    {
        if (life == 2)
            m_playlists->TransposePlaylistParameters(currentPlaylist, requestedPlaylist);
        if (life == 1)
        {
            if (currentPlaylist == previousPlaylist)
                m_playlists->SetPlaylistToPreviousState(previousPlaylist);
            m_playlists->TransposePlaylistParameters(previousPlaylist, requestedPlaylist);
            SwapOldAndCurrentSegments();
        }
        element = m_playlists->GetPlaylistElement(requestedPlaylist, PLAYLIST_ELEMENT_CURRENT, -1);
        if (Frames(transition.fadeOutLength) <= 0)
            for (SegmentState* slot : {&old, &dying})
                if (slot->life > kLifeFree)
                {
                    slot->life = kLifeCut;
                    activeSegments = Max(activeSegments - 1, 0);
                }
    }
    else
    {
        if (resetFlag)
        {
            m_playlists->ResetPlaylist(requestedPlaylist);
            resetFlag = 0;
        }
        element = m_playlists->GetPlaylistElement(requestedPlaylist, PLAYLIST_ELEMENT_NEXT, -1);
    }
    if (!element)
    {
        nextElement = PlaylistElement();
        return;
    }
    nextElement = *element;
    nextElement.switchType = transition.switchType;
    nextElement.preEntry = transition.preEntry;
}

std::int32_t TamberNativeSubDecoder::GetNextDyingSegmentLifeState() const
{
    if (activeSegments < 2)
        return 2;
    if (currentElement.switchType == kSwitchSamePosition)
        return 1;
    if (requestedState != currentState && current.volume < old.volume)
        return 1;
    if (currentElement.preEntry == 1 && current.frame < CueAt(Cues(current.segment), 1))
        return 1;
    return 2;
}

void TamberNativeSubDecoder::SwapOldAndCurrentSegments()
{
    const SegmentState swapped = old;
    old = current;
    current = swapped;
    current.role = kRoleCurrent;
    old.role = kRoleOld;
}

bool TamberNativeSubDecoder::IsExtraSegmentNeeded(const TransitionRule* transition) const
{
    if (activeSegments == 0)
        return true;
    if (!transition)
        return currentElement.postExit == 1 || nextElement.preEntry == 1;
    if (transition->syncPoint == kSyncImmediate)
        return transition->fadeOutLength > 0.0f;
    return true;
}

void TamberNativeSubDecoder::DropSlot(SegmentState& slot)
{
    if (slot.life > kLifeFree || slot.segment >= 0)
        ReleaseDecodingBuffer(slot.decodingBuffer);
    slot.decodingBuffer = -1;
}

void TamberNativeSubDecoder::UpdateDyingSegmentState(const TransitionRule* transition)
{
    DropSlot(dying);
    dying = old;
    dying.role = kRoleDying;
    dying.life = kLifePlayingOut;
    std::int32_t fade = 0;
    if (old.fadeLength == 0)
    {
        fade = 256;
        dying.volume = kFullVolume;
    }
    else
        fade = old.fadeRemaining;
    if (transition)
        fade = Frames(transition->fadeOutLength);
    const std::int32_t end = dying.postExit == 1 ? LastFrame(dying.segment) : CueAt(Cues(dying.segment), 2);
    const std::int32_t limit = end + 1 - dying.frame;
    dying.fadeLength = dying.fadeRemaining = Max(Min(fade, limit), 0);
    if (dying.fadeLength > 0)
        dying.fadeStep = -dying.volume / dying.fadeLength;
    // The old slot's segment now lives in the dying slot, buffer and all.
    old.decodingBuffer = -1;
}

void TamberNativeSubDecoder::UpdateOldSegmentState(const TransitionRule* transition)
{
    const std::int32_t carried = current.fadeLength;
    DropSlot(old);
    old = current;
    old.role = kRoleOld;
    auto silenceFade = [this]() {
        old.volume = 0;
        old.fadeDelay = old.fadeLength = old.fadeRemaining = old.fadeStep = 0;
        old.loopsInitial = old.loopsLeft = 1;
        old.life = kLifePlayingOut;
    };
    if (!transition)
    {
        silenceFade();
        return;
    }
    old.postExit = transition->postExit;
    std::int32_t length = Frames(transition->fadeOutLength);
    if (length <= 0)
    {
        silenceFade();
        return;
    }
    const CueList& cues = Cues(old.segment);
    const std::int32_t p = old.frame;
    const std::int32_t offset = Frames(transition->fadeOutOffset);
    std::int32_t t = 0;
    switch (transition->syncPoint)
    {
    case kSyncImmediate:
        t = p;
        break;
    case kSyncNextCue:
    case kSyncNextCustomCue:
        for (std::size_t i = transition->syncPoint == kSyncNextCue ? 0 : 3; i < cues.size(); ++i)
            if (cues[i] > p)
            {
                t = cues[i];
                break;
            }
        break;
    case kSyncExitCue:
        t = CueAt(cues, 2);
        break;
    default:
        t = 0;
        break;
    }
    std::int64_t delay = static_cast<std::int64_t>(t) - p + offset;
    if (delay < 0)
    {
        length = static_cast<std::int32_t>(Max64(length + delay, 0));
        delay = 0;
    }
    const bool limited = transition->syncPoint != kSyncImmediate || old.loopsLeft == 1;
    if (limited)
    {
        const std::int32_t end = transition->postExit == 1 ? LastFrame(old.segment) : CueAt(cues, 2);
        length = Max(Min(length, end + 1 - t), 0);
    }
    old.fadeDelay = static_cast<std::int32_t>(delay);
    old.fadeLength = old.fadeRemaining = length;
    const std::int32_t start = carried < 1 ? kFullVolume : current.volume;
    old.volume = start;
    old.fadeStep = length > 0 ? -start / length : 0;
    if (limited)
    {
        old.loopsInitial = old.loopsLeft = 1;
        old.life = kLifePlayingOut;
    }
}

void TamberNativeSubDecoder::UpdateCurrentSegmentState(const TransitionRule* transition, bool extra, bool currentMoved)
{
    if (nextElement.segment < 0)
    {
        switchFrame = -1;
        current.loopsInitial = current.loopsLeft = 1;
        current.life = kLifePlayingOut;
        return;
    }
    const CueList& cues = Cues(nextElement.segment);
    if (nextElement.switchType == kSwitchSamePosition)
    {
        current.segment = nextElement.segment;
        current.bytePosition = GetBytePositionFromSampleOffset(static_cast<std::uint32_t>(current.frame));
    }
    else
    {
        current.segment = nextElement.segment;
        const std::int32_t startCue = nextElement.preEntry == 1 ? CueAt(cues, 0) : CueAt(cues, 1);
        current.loopStart = startCue;
        current.frame = switchOffset < 0 ? Min(-switchOffset, LastFrame(current.segment)) : startCue;
        current.bytePosition = GetBytePositionFromSampleOffset(static_cast<std::uint32_t>(current.frame));
        current.endFrame = CueAt(cues, 2);
        current.loopsInitial = current.loopsLeft = nextElement.loopCount;
        current.postExit = nextElement.postExit;
        current.life = kLifePlaying;
    }
    current.role = kRoleCurrent;
    if (IsImaAdpcm())
    {
        // The segment that moved on keeps its buffer; the new one decodes into a free one.
        if (extra || currentMoved || current.decodingBuffer < 0)
            current.decodingBuffer = GetDecodingBuffer();
        // The buffer holds another segment's samples, or none yet.
        current.resync = 1;
    }

    std::int32_t length = transition ? Frames(transition->fadeInLength) : 0;
    // A fade-in delay still pending on the slot carries over to a rule synced elsewhere than now
    // or at the exit cue.
    const std::int32_t pendingDelay = current.fadeDelay;
    current.fadeDelay = current.fadeLength = current.fadeRemaining = current.fadeStep = 0;
    current.volume = 0;
    if (!transition || length <= 0)
        return;
    const std::int32_t entry = CueAt(cues, 1);
    std::int64_t delay = 0;
    std::int32_t base = 0;
    if (transition->syncPoint == kSyncImmediate)
    {
        delay = Frames(transition->fadeInEnd - transition->fadeInLength);
        base = nextElement.switchType != 0 ? current.frame : (nextElement.preEntry == 1 ? 0 : entry);
    }
    else if (transition->syncPoint == kSyncExitCue && nextElement.switchType == 0)
    {
        const std::int32_t end = Frames(transition->fadeInEnd);
        if (nextElement.preEntry == 1)
        {
            delay = static_cast<std::int64_t>(end) + entry - length;
            base = 0;
        }
        else
        {
            delay = static_cast<std::int64_t>(end) - length;
            base = entry;
        }
        delay += switchOffset;
    }
    else
    {
        delay = pendingDelay;
        base = 0;
    }
    if (delay < 0)
    {
        length = static_cast<std::int32_t>(Max64(length + delay, 0));
        delay = 0;
    }
    if (current.loopsLeft == 1)
    {
        const std::int32_t end = transition->postExit == 1 ? LastFrame(current.segment) : CueAt(cues, 2);
        length = Min(length, end + 1 - base);
    }
    if (length <= 0)
        return;
    current.fadeDelay = static_cast<std::int32_t>(Min64(delay, 0x7FFFFFFF));
    current.fadeLength = current.fadeRemaining = length;
    current.fadeStep = kFullVolume / length;
    current.volume = 0;
}

bool TamberNativeSubDecoder::PassEnd(SegmentState* slot)
{
    if (slot->loopsInitial >= 2 && slot->loopsLeft == slot->loopsInitial)
        slot->loopStart = CueAt(Cues(slot->segment), 1);
    if (slot->loopsLeft != INT32_MIN)
        --slot->loopsLeft;
    if (slot->loopsLeft == 0)
    {
        if (slot->postExit == 1)
            slot->endFrame = LastFrame(slot->segment);
        if (slot->role == kRoleCurrent)
            UpdateSegmentsStates();
    }
    if (slot->life == kLifePlaying && slot->loopsLeft != 0)
    {
        Seek(-1, slot);
        return true;
    }
    // A play-out ends at its end frame. A segment fading out while it loops (an immediate rule
    // taken with passes left) goes on past its last pass, from its loop start at the next pass
    // end, until its fade-out ends it. One with no fade-out to end it (a fade that lay wholly
    // before the switch) ends here rather than loop at full level for ever.
    if (slot->endFrame < slot->frame && (slot->life == kLifePlayingOut || slot->fadeStep >= 0))
    {
        slot->life = kLifeEnded;
        return false;
    }
    return true;
}

std::int32_t TamberNativeSubDecoder::DecodeOrEmulate(void* buffer, std::int32_t bytes)
{
    const std::int32_t frameBytes = FrameBytes();
    if (frameBytes <= 0 || bytes <= 0)
        return 0;
    bytes -= bytes % frameBytes;
    m_emulating = buffer == nullptr;
    const std::int32_t frames = bytes / frameBytes;
    if (switchFrame >= 0 && static_cast<std::int64_t>(switchFrame) <= static_cast<std::int64_t>(current.frame) + frames)
    {
        switchOffset = switchFrame - current.frame;
        UpdateSegmentsStates();
        // A switch whose frame has passed has been consumed by the new segment's start.
        if (switchOffset < 0)
            switchOffset = 0;
    }
    std::int32_t produced = 0;
    if (activeSegments >= 2 || (activeSegments == 1 && current.fadeRemaining > 0))
        produced = buffer ? MixMultipleSegments(buffer, bytes) : EmulateMixMultipleSegments(bytes);
    else if (activeSegments == 1)
    {
        if (buffer)
            produced = switchOffset > 0 ? DecodeCurrentSegmentWithOffset(buffer, bytes)
                                        : DecodeSegment(buffer, bytes, &current);
        else
            produced = switchOffset > 0 ? EmulateDecodeCurrentSegmentWithOffset(bytes)
                                        : EmulateDecodeSegment(bytes, &current);
    }
    for (SegmentState* slot : {&dying, &old, &current})
        if (slot->life < kLifeFree)
            StopSegment(slot);
    return produced;
}

std::int32_t TamberNativeSubDecoder::Decode(void* buffer, std::int32_t bytes)
{
    if (!buffer)
        return 0;
    return DecodeOrEmulate(buffer, bytes);
}

std::int32_t TamberNativeSubDecoder::EmulateDecode(std::int32_t bytes) { return DecodeOrEmulate(nullptr, bytes); }

std::int32_t TamberNativeSubDecoder::MixMultipleSegments(void* buffer, std::int32_t bytes)
{
    const std::int32_t samples = bytes / 2;
    if (s_mixCapacity < samples)
    {
        TamberFree(s_mixBuffer);
        s_mixBuffer = static_cast<std::int32_t*>(TamberAlloc(sizeof(std::int32_t) * static_cast<std::size_t>(samples)));
        bool made = s_mixBuffer != nullptr;
        for (std::int16_t*& segment : s_segmentBuffers)
        {
            TamberFree(segment);
            segment = static_cast<std::int16_t*>(TamberAlloc(sizeof(std::int16_t) * static_cast<std::size_t>(samples)));
            made = made && segment;
        }
        s_mixCapacity = made ? samples : 0;
        if (!made)
        {
            current.life = dying.life = old.life = kLifeEnded;
            return 0;
        }
    }
    // The first segment at full volume over the whole request (the usual case) decodes straight
    // into the output, the others into a buffer of their own each, or are read where the stream
    // holds them when it lends its memory; those at full volume are summed into the output at
    // the end, in one pass. Only a delayed or fading one goes through the 32-bit buffer, cleared
    // when the first does; one decoded into the output leaves it free again once added there.
    // The sums are the same integers in any order.
    std::int16_t* output = static_cast<std::int16_t*>(buffer);
    const std::int16_t* full[3] = {nullptr, nullptr, nullptr};
    std::int32_t fullCount = 0;
    bool mixed = false;
    const auto take = [&](const std::int16_t* decoded, std::int16_t* into, std::int32_t k, SegmentState* slot) {
        if (!AtFullVolume(*slot))
        {
            if (!mixed && samples > 0)
                std::memset(s_mixBuffer, 0, sizeof(std::int32_t) * static_cast<std::size_t>(samples));
            mixed = true;
            MixSegmentInBuffer(decoded, k, slot);
            return;
        }
        // What the 32-bit mix would do with it: whole frames added, its fade state cleared, a
        // dying segment ended. Samples read in place are always the whole request, so only a
        // decoded buffer ever has a tail to clear.
        const std::int32_t used = k / FrameBytes() * m_format.channels;
        if (used < samples && decoded == into)
            std::memset(into + used, 0, sizeof(std::int16_t) * static_cast<std::size_t>(samples - used));
        slot->fadeDelay = slot->fadeLength = slot->fadeRemaining = slot->fadeStep = slot->volume = 0;
        if (slot->role == kRoleDying)
            slot->life = kLifeEnded;
        full[fullCount++] = decoded;
    };
    // An empty request may come before any buffer was made: the decoders are given the
    // caller's, of which they write nothing.
    const auto into = [&](int i) { return samples > 0 && fullCount > 0 ? s_segmentBuffers[i] : output; };
    // Samples read in place are only taken for the buffers of their own: the output must get
    // its samples written.
    const auto decode = [&](int i, SegmentState* slot) {
        std::int16_t* const to = into(i);
        const std::int16_t* decoded = to;
        std::int32_t k;
        if (to == output)
            k = slot == &current ? DecodeCurrentSegmentWithOffset(to, bytes) : DecodeSegment(to, bytes, slot);
        else
            k = slot == &current ? DecodeCurrentSegmentShared(to, bytes, decoded)
                                 : DecodeSegmentShared(to, bytes, slot, decoded);
        take(decoded, to, k, slot);
        return k;
    };
    std::int32_t produced = 0;
    if (dying.life > kLifeFree)
        produced = decode(0, &dying);
    if (old.life > kLifeFree)
        produced = Max(produced, decode(1, &old));
    produced = Max(produced, decode(2, &current));
    SumAndClamp(output, samples, mixed ? s_mixBuffer : nullptr, full, fullCount);
    return produced;
}

std::int32_t TamberNativeSubDecoder::EmulateMixMultipleSegments(std::int32_t bytes)
{
    std::int32_t produced = 0;
    if (dying.life > kLifeFree)
    {
        const std::int32_t k = EmulateDecodeSegment(bytes, &dying);
        EmulateMixSegmentInBuffer(k, &dying);
        produced = k;
    }
    if (old.life > kLifeFree)
    {
        const std::int32_t k = EmulateDecodeSegment(bytes, &old);
        EmulateMixSegmentInBuffer(k, &old);
        produced = Max(produced, k);
    }
    const std::int32_t k = EmulateDecodeCurrentSegmentWithOffset(bytes);
    EmulateMixSegmentInBuffer(k, &current);
    return Max(produced, k);
}

void TamberNativeSubDecoder::MixSegmentInBuffer(const std::int16_t* samples, std::int32_t bytes, SegmentState* slot)
{
    const std::int32_t channels = m_format.channels;
    std::int32_t frames = bytes / FrameBytes();
    std::int32_t v = slot->volume;
    std::int32_t s = slot->fadeStep;
    const std::int32_t delay = slot->fadeDelay;
    const std::int32_t remaining = slot->fadeRemaining;
    std::int32_t at = 0;
    // The buffer and the bounds by value: through references the compiler must assume every sum
    // stored may change them, and adds one sample at a time.
    std::int32_t* const mix = s_mixBuffer;
    auto addFull = [mix, samples, channels](std::int32_t first, std::int32_t count) {
        const std::int32_t begin = first * channels;
        const std::int32_t end = (first + count) * channels;
        for (std::int32_t i = begin; i < end; ++i)
            mix[i] += samples[i];
    };
    slot->fadeDelay = Max(delay - frames, 0);
    if (delay > 0)
    {
        const std::int32_t d = Min(frames, delay);
        if (s < 0)
            addFull(0, d);
        at = d;
        frames -= d;
    }
    if (remaining >= 1)
    {
        const std::int32_t c = Min(frames, remaining);
        if (frames < remaining && slot->role == kRoleDying && frames > 0)
            s = -v / frames;
        for (std::int32_t f = 0; f < c; ++f)
        {
            const std::int32_t gain = v >> 15;
            const std::int32_t first = (at + f) * channels;
            for (std::int32_t ch = 0; ch < channels; ++ch)
                mix[first + ch] += (samples[first + ch] * gain) >> 15;
            v += s;
        }
        slot->volume = v;
        slot->fadeStep = s;
        slot->fadeRemaining = Max(remaining - c, 0);
        at += c;
        frames -= c;
    }
    if (slot->fadeRemaining == 0)
    {
        slot->fadeDelay = slot->fadeLength = slot->fadeRemaining = slot->fadeStep = slot->volume = 0;
        if (s < 0 || FadedOutFromSilence(*slot, remaining))
            slot->life = kLifeEnded;
        else if (frames > 0)
            addFull(at, frames);
    }
    if (slot->role == kRoleDying)
        slot->life = kLifeEnded;
}

bool TamberNativeSubDecoder::FadedOutFromSilence(const SegmentState& slot, std::int32_t remainingBefore)
{
    // Every fade of the old and dying slots is a fade-out; one that began at volume 0 (the
    // segment was still waiting to fade in when the music moved on) has a step of 0, and would
    // otherwise end by sounding at full level under the new music.
    return remainingBefore >= 1 && slot.role != kRoleCurrent;
}

bool TamberNativeSubDecoder::AtFullVolume(const SegmentState& slot)
{
    return slot.fadeDelay <= 0 && slot.fadeRemaining == 0 && slot.fadeStep >= 0;
}

void TamberNativeSubDecoder::EmulateMixSegmentInBuffer(std::int32_t bytes, SegmentState* slot)
{
    std::int32_t frames = bytes / FrameBytes();
    std::int32_t s = slot->fadeStep;
    const std::int32_t delay = slot->fadeDelay;
    const std::int32_t remaining = slot->fadeRemaining;
    slot->fadeDelay = Max(delay - frames, 0);
    if (delay > 0)
        frames -= Min(frames, delay);
    if (remaining >= 1)
    {
        const std::int32_t c = Min(frames, remaining);
        if (frames < remaining && slot->role == kRoleDying && frames > 0)
            s = -slot->volume / frames;
        slot->volume += c * s;
        slot->fadeStep = s;
        slot->fadeRemaining = Max(remaining - c, 0);
    }
    if (slot->fadeRemaining == 0)
    {
        slot->fadeDelay = slot->fadeLength = slot->fadeRemaining = slot->fadeStep = slot->volume = 0;
        if (s < 0 || FadedOutFromSilence(*slot, remaining))
            slot->life = kLifeEnded;
    }
    if (slot->role == kRoleDying)
        slot->life = kLifeEnded;
}

void TamberNativeSubDecoder::StopSegment(SegmentState* slot)
{
    ReleaseDecodingBuffer(slot->decodingBuffer);
    if (slot->life == kLifeEnded)
        activeSegments = Max(activeSegments - 1, 0);
    if (slot->role == kRoleCurrent)
        hasData = 0;
    // Roles stay with their slots, so that a segment started later in this slot chains on.
    FreeSlot(*slot, slot->role);
}

void TamberNativeSubDecoder::Reset()
{
    if (m_playlists)
        for (std::int32_t i = 0; i < m_playlists->GetNbPlaylists(); ++i)
            m_playlists->ResetPlaylist(i);
    static_cast<NativeMusicPosition&>(*this) = NativeMusicPosition();
    FreeSlot(dying, kRoleDying);
    FreeSlot(old, kRoleOld);
    FreeSlot(current, kRoleCurrent);
}

void TamberNativeSubDecoder::GetState(NativeSubDecoderState* state) const
{
    if (!state)
        return;
    static_cast<NativeMusicPosition&>(*state) = static_cast<const NativeMusicPosition&>(*this);
    if (state->playlists && m_playlists)
        state->playlists->SetState(*m_playlists);
}

void TamberNativeSubDecoder::SetState(const NativeSubDecoderState* state)
{
    if (!state)
        return;
    static_cast<NativeMusicPosition&>(*this) = static_cast<const NativeMusicPosition&>(*state);
    if (state->playlists && m_playlists)
        m_playlists->SetState(*state->playlists);
}

NativeSubDecoderState* TamberNativeSubDecoder::CreateState(const NativePlaylistsManager& playlists) const
{
    return TamberNew<NativeSubDecoderPCMState>(playlists);
}

} // namespace tamber

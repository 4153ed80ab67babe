// The two audio codings of the music format: 16-bit PCM read straight from the stream, and IMA
// ADPCM decoded a whole block at a time into one buffer per sounding segment, so that up to three
// segments can be read alternately from one stream.

#include <cstdint>
#include <cstring>

#include "src/libs/tamber/src/LittleEndian.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberNativeSubDecoder.h"

namespace tamber
{

namespace
{

// The last index of the 89-entry IMA step table; block headers are clamped to it.
constexpr std::int32_t kMaxStepIndex = 88;
// Must match the three-element arrays in the class and in NativeSubDecoderIMAADPCMState, which are
// indexed by the same buffer number.
constexpr std::int32_t kDecodingBuffers = 3;
// A pass end that moves nothing this often in a row means the data cannot be read.
constexpr std::int32_t kMaxIdlePassEnds = 4;

std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

} // namespace

// ---- PCM ----

std::int32_t TamberNativeSubDecoderPCM::GetBytePositionFromSampleOffset(std::uint32_t frame)
{
    // blockAlign is the size of one frame over all channels, so frame 100 of 16-bit stereo starts
    // at byte 400.
    return static_cast<std::int32_t>(frame) * m_format.blockAlign;
}

// Leaves the slot untouched when the segment is unknown, the frame lies past the segment's length
// or the stream cannot be positioned.
void TamberNativeSubDecoderPCM::Seek(std::int32_t frame, SegmentState* slot)
{
    const AudioSegmentRecord* record = Segment(slot->segment);
    if (!record)
        return;
    if (frame < 0)
        frame = slot->loopStart;
    // The unsigned cast also rejects a loop start that is itself negative. A frame equal to the
    // length is accepted.
    if (static_cast<std::uint32_t>(frame) > record->length)
        return;
    const std::int32_t byte = frame * m_format.blockAlign;
    // The slot's fields change after the stream has moved, so a failed move keeps the old
    // position. An emulated pass leaves the stream alone.
    if (!m_emulating && !PositionStream(*slot, byte))
        return;
    slot->frame = frame;
    slot->bytePosition = byte;
}

// Serves both decoding and emulation: with a null buffer the slot moves through the same positions
// and pass ends, but the stream is not touched. Returns the bytes produced, which are fewer than
// asked when the slot ends on the way.
std::int32_t TamberNativeSubDecoderPCM::ReadLoop(std::uint8_t* buffer, std::int32_t bytes, SegmentState* slot,
                                                 const std::uint8_t** shared)
{
    const std::int32_t blockAlign = m_format.blockAlign;
    std::int32_t produced = 0;
    std::int32_t idle = 0;
    // Only kLifePlaying and kLifePlayingOut lie above kLifeFree. The life is tested again on each
    // round because a pass end can change it.
    while (produced < bytes && slot->life > kLifeFree && blockAlign > 0)
    {
        const AudioSegmentRecord* record = Segment(slot->segment);
        if (!record)
        {
            slot->life = kLifeEnded;
            break;
        }
        // endFrame is inclusive, hence the added one: end frame 99 with 4-byte frames gives end
        // byte 400. The product is taken in 64 bits so that a large end frame cannot overflow.
        const std::int64_t endByte = (static_cast<std::int64_t>(slot->endFrame) + 1) * blockAlign;
        std::int64_t limit = endByte < record->dataSize ? endByte : record->dataSize;
        std::int64_t count = limit - slot->bytePosition;
        if (count > bytes - produced)
            count = bytes - produced;
        if (count <= 0)
        {
            // Nothing is left to read here. Below endByte the data has run out; at or past it a
            // pass end is due, and the idle count stops a segment whose pass ends never lead to
            // readable bytes.
            if (slot->bytePosition < endByte || ++idle > kMaxIdlePassEnds)
            {
                // The segment's data ends before its end frame.
                slot->life = kLifeEnded;
                break;
            }
            // PassEnd works on frames, so the frame is brought into line with the byte position
            // first.
            slot->frame = slot->bytePosition / blockAlign;
            if (!PassEnd(slot))
                break;
            continue;
        }
        std::int32_t got = static_cast<std::int32_t>(count);
        if (buffer)
        {
            // The stream is shared by up to three sounding segments, so another slot may have
            // moved it since this one last read.
            if (!PositionStream(*slot, slot->bytePosition))
                got = 0;
            else if (shared && produced == 0 && got == bytes && m_stream->AllowBufferReference())
            {
                // The same bytes and the same cursor move as Read; only whole requests of
                // 16-bit aligned samples are lent, anything else is copied after all.
                std::uint8_t* at = nullptr;
                got = m_stream->ReadRef(at, got);
                if (got == bytes && at && reinterpret_cast<std::uintptr_t>(at) % alignof(std::int16_t) == 0)
                    *shared = at;
                else if (got > 0 && at)
                    std::memcpy(buffer + produced, at, static_cast<std::size_t>(got));
                else
                    got = 0;
            }
            else
                got = m_stream->Read(buffer + produced, got);
            // A failed read would leave the position where it is and repeat forever, so it ends
            // the slot. A short read is accepted and the next round asks for the rest.
            if (got <= 0)
            {
                slot->life = kLifeEnded;
                break;
            }
        }
        idle = 0;
        produced += got;
        slot->bytePosition += got;
        slot->frame = slot->bytePosition / blockAlign;
        // The pass end is handled as soon as the end frame has been read, even when the request is
        // already full, so the next request starts from the position the rule has chosen.
        if (slot->frame > slot->endFrame && !PassEnd(slot))
            break;
    }
    // A dying segment gets a single read: whatever it produced here is its last contribution.
    if (slot->role == kRoleDying)
        slot->life = kLifeEnded;
    return produced;
}

std::int32_t TamberNativeSubDecoderPCM::DecodeSegment(void* buffer, std::int32_t bytes, SegmentState* slot)
{
    return ReadLoop(static_cast<std::uint8_t*>(buffer), bytes, slot);
}

std::int32_t TamberNativeSubDecoderPCM::DecodeSegmentShared(void* buffer, std::int32_t bytes, SegmentState* slot,
                                                            const std::int16_t*& samples)
{
    const std::uint8_t* shared = nullptr;
    const std::int32_t produced = ReadLoop(static_cast<std::uint8_t*>(buffer), bytes, slot, &shared);
    // When the stream lent its memory, buffer has not been written, so the caller must read
    // through samples and not through buffer.
    samples = reinterpret_cast<const std::int16_t*>(shared ? shared : buffer);
    return produced;
}

std::int32_t TamberNativeSubDecoderPCM::DecodeCurrentSegmentShared(void* buffer, std::int32_t bytes,
                                                                   const std::int16_t*& samples)
{
    // A silent lead-in has to be written before the samples: that goes the copying way.
    if (switchOffset > 0)
    {
        samples = static_cast<const std::int16_t*>(buffer);
        return DecodeCurrentSegmentWithOffset(buffer, bytes);
    }
    return DecodeSegmentShared(buffer, bytes, &current, samples);
}

// Writes switchOffset frames of silence and then the current segment. With an offset of 100,
// 4-byte frames and a request of 4096 bytes, 400 zero bytes are followed by 3696 bytes from
// ReadLoop.
std::int32_t TamberNativeSubDecoderPCM::DecodeCurrentSegmentWithOffset(void* buffer, std::int32_t bytes)
{
    std::uint8_t* output = static_cast<std::uint8_t*>(buffer);
    std::int32_t prefix = 0;
    if (switchOffset > 0)
    {
        const std::int64_t silence = static_cast<std::int64_t>(switchOffset) * m_format.blockAlign;
        prefix = silence > bytes ? bytes : static_cast<std::int32_t>(silence);
        if (output)
            std::memset(output, 0, static_cast<std::size_t>(prefix));
        // Cleared so that the lead-in is applied to one request and not repeated in the next.
        switchOffset = 0;
    }
    // A null output has to stay null: with the prefix added it would look like a real buffer and
    // ReadLoop would write to it.
    return prefix + ReadLoop(output ? output + prefix : nullptr, bytes - prefix, &current);
}

std::int32_t TamberNativeSubDecoderPCM::EmulateDecodeSegment(std::int32_t bytes, SegmentState* slot)
{
    return ReadLoop(nullptr, bytes, slot);
}

std::int32_t TamberNativeSubDecoderPCM::EmulateDecodeCurrentSegmentWithOffset(std::int32_t bytes)
{
    // Emulation consumes switchOffset too, so the position afterwards matches that of a real
    // decode.
    return DecodeCurrentSegmentWithOffset(nullptr, bytes);
}

// ---- IMA ADPCM ----

TamberNativeSubDecoderIMAADPCM::TamberNativeSubDecoderIMAADPCM(StreamCursorInterface* stream,
                                                               const DecoderNative& model,
                                                               NativePlaylistsManager* playlists)
    : TamberNativeSubDecoder(stream, model, playlists)
{
    const std::int32_t channels = m_format.channels;
    const std::int32_t blockAlign = m_format.blockAlign;
    // Eight is the size of m_channelStates, and a block must hold at least the 4-byte header of
    // each channel.
    bool usable = channels > 0 && channels <= 8 && blockAlign >= 4 * channels;
    if (usable)
    {
        // Each channel's header carries one sample and each code byte two more. A 2048-byte stereo
        // block has 2040 code bytes, 4080 samples or 2040 per channel, plus the header's one: 2041
        // frames.
        m_framesPerBlock = ((blockAlign - 4 * channels) * 2) / channels + 1;
        m_blockBuffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(blockAlign)));
        m_decodingBuffers = static_cast<std::int16_t**>(TamberAlloc(sizeof(std::int16_t*) * kDecodingBuffers));
        usable = m_blockBuffer && m_decodingBuffers;
        for (std::int32_t i = 0; usable && i < kDecodingBuffers; ++i)
        {
            // One code byte grows into two 16-bit samples, four bytes. The 2041 stereo frames of a
            // 2048-byte block take 8164 of the 8192 bytes.
            m_decodingBuffers[i] = static_cast<std::int16_t*>(TamberAlloc(static_cast<std::size_t>(blockAlign) * 4));
            usable = m_decodingBuffers[i] != nullptr;
        }
    }
    // The object still exists after a failure, but with zero frames per block, which the position
    // methods test before they divide by it.
    if (!usable)
    {
        m_format = NativeFormat();
        m_framesPerBlock = 0;
    }
}

TamberNativeSubDecoderIMAADPCM::~TamberNativeSubDecoderIMAADPCM()
{
    if (m_decodingBuffers)
        for (std::int32_t i = 0; i < kDecodingBuffers; ++i)
            TamberFree(m_decodingBuffers[i]);
    TamberFree(m_decodingBuffers);
    TamberFree(m_blockBuffer);
}

void TamberNativeSubDecoderIMAADPCM::Reset()
{
    // The buffers are given up before the base class resets; done afterwards, this would wipe any
    // buffer handed out during that reset.
    for (std::int32_t i = 0; i < kDecodingBuffers; ++i)
        m_decodedFrames[i] = m_readOffsets[i] = m_inUse[i] = 0;
    TamberNativeSubDecoder::Reset();
}

std::int32_t TamberNativeSubDecoderIMAADPCM::GetBytePositionFromSampleOffset(std::uint32_t frame)
{
    if (m_framesPerBlock <= 0)
        return 0;
    // The division rounds down to the start of the block that holds the frame: with 2041 frames in
    // 2048-byte blocks, frame 5000 lies in block 2, at byte 4096.
    return static_cast<std::int32_t>(frame / static_cast<std::uint32_t>(m_framesPerBlock)) * m_format.blockAlign;
}

// Hands out the first free buffer, marked empty, or -1 when all are taken; BlockLoop ends a slot
// that gets none.
std::int32_t TamberNativeSubDecoderIMAADPCM::GetDecodingBuffer()
{
    for (std::int32_t i = 0; i < kDecodingBuffers; ++i)
        if (!m_inUse[i])
        {
            m_inUse[i] = 1;
            m_decodedFrames[i] = m_readOffsets[i] = 0;
            return i;
        }
    return -1;
}

void TamberNativeSubDecoderIMAADPCM::ReleaseDecodingBuffer(std::int32_t index)
{
    // A slot that holds no buffer carries -1, which is ignored here.
    if (index < 0 || index >= kDecodingBuffers)
        return;
    m_inUse[index] = m_decodedFrames[index] = m_readOffsets[index] = 0;
}

// Decodes the block at the slot's byte position and moves that position past it, returning the
// usable frames or 0 when there are none. slot->frame must be the block's first frame and is not
// changed. A null destination does the same bookkeeping without reading.
std::int32_t TamberNativeSubDecoderIMAADPCM::DecodeBlock(std::int16_t* destination, SegmentState* slot)
{
    const AudioSegmentRecord* record = Segment(slot->segment);
    const std::int32_t channels = m_format.channels;
    const std::int32_t header = 4 * channels;
    if (!record || channels <= 0)
        return 0;
    const std::int64_t left = static_cast<std::int64_t>(record->dataSize) - slot->bytePosition;
    const std::int32_t count = static_cast<std::int32_t>(left < m_format.blockAlign ? left : m_format.blockAlign);
    if (count <= 0)
        return 0;
    std::int32_t got = count;
    if (destination)
    {
        got = PositionStream(*slot, slot->bytePosition) ? m_stream->Read(m_blockBuffer, count) : 0;
        if (got <= 0)
            return 0;
    }
    slot->bytePosition += got;
    if (got < header)
        return 0;
    // Codes come in groups of 4 bytes per channel, 8 samples each, and a partial group counts as
    // whole. A 20-byte stereo block has 12 code bytes: two groups, 17 frames.
    const std::int32_t groups = (got - header + header - 1) / header;
    if (destination)
    {
        // A short block: the codes it does not hold read as zeros.
        const std::int32_t used = header + groups * header;
        if (used > got)
            std::memset(m_blockBuffer + got, 0, static_cast<std::size_t>(used - got));
        for (std::int32_t c = 0; c < channels; ++c)
        {
            // The state is loaded afresh from every block header, so a block can be decoded
            // without its predecessors and one set of states serves all the slots.
            AdpcmState& state = m_channelStates[c];
            state.predictor = ReadS16LE(m_blockBuffer + 4 * c);
            state.stepIndex = static_cast<std::uint8_t>(Min(m_blockBuffer[4 * c + 2], kMaxStepIndex));
            state.reserved = 0;
            destination[c] = state.predictor;
        }
        for (std::int32_t g = 0; g < groups; ++g)
            for (std::int32_t c = 0; c < channels; ++c)
            {
                // Within a group the channels take turns with 4 bytes each, not sample by sample.
                const std::uint8_t* codes = m_blockBuffer + header + g * header + 4 * c;
                for (std::int32_t k = 0; k < 8; ++k)
                {
                    // The low half of a byte is the earlier sample.
                    const std::uint8_t nibble = static_cast<std::uint8_t>((codes[k / 2] >> ((k % 2) * 4)) & 0x0F);
                    destination[(1 + g * 8 + k) * channels + c] =
                        AdpcmDecoder::DecodeNibble(m_channelStates[c], nibble);
                }
            }
    }
    std::int32_t frames = 1 + 8 * groups;
    // The last block may run beyond the segment's length. With length 5000 and a block starting at
    // frame 4082, only 918 of its 2041 frames count.
    if (static_cast<std::int64_t>(slot->frame) + frames > record->length)
        frames = static_cast<std::int32_t>(record->length) - slot->frame;
    return frames > 0 ? frames : 0;
}

std::int32_t TamberNativeSubDecoderIMAADPCM::EmulateDecodeBlock(SegmentState* slot)
{
    return DecodeBlock(nullptr, slot);
}

// Loads the block that contains slot->frame and skips to that frame inside it. With 2041 frames
// per block, frame 5000 loads block 2, which starts at frame 4082, and sets the read offset to
// 918.
void TamberNativeSubDecoderIMAADPCM::SetDecodingBufferToSegmentPosition(SegmentState* slot)
{
    const std::int32_t i = slot->decodingBuffer;
    if (i < 0 || i >= kDecodingBuffers || m_framesPerBlock <= 0)
        return;
    const std::int32_t frame = slot->frame;
    const std::int32_t block = frame / m_framesPerBlock;
    const std::int32_t start = block * m_framesPerBlock;
    slot->bytePosition = block * m_format.blockAlign;
    // DecodeBlock measures the segment's remaining length from slot->frame, so the frame is set to
    // the block start for the call and restored below.
    slot->frame = start;
    m_decodedFrames[i] = m_emulating ? EmulateDecodeBlock(slot) : DecodeBlock(m_decodingBuffers[i], slot);
    m_readOffsets[i] = frame - start;
    slot->frame = frame;
}

// BlockLoop emulates whenever its output is null, whatever m_emulating says, so the flag is forced
// for the call and then put back.
void TamberNativeSubDecoderIMAADPCM::EmulateSetDecodingBufferToSegmentPosition(SegmentState* slot)
{
    const bool emulating = m_emulating;
    m_emulating = true;
    SetDecodingBufferToSegmentPosition(slot);
    m_emulating = emulating;
}

void TamberNativeSubDecoderIMAADPCM::Seek(std::int32_t frame, SegmentState* slot)
{
    const AudioSegmentRecord* record = Segment(slot->segment);
    if (!record)
        return;
    if (frame < 0)
        frame = slot->loopStart;
    if (static_cast<std::uint32_t>(frame) > record->length)
        return;
    // Set first, because the positioning below takes its target from the slot. A slot without a
    // buffer gets just this frame; BlockLoop finds it a buffer later and loads the block then.
    slot->frame = frame;
    if (m_emulating)
        EmulateSetDecodingBufferToSegmentPosition(slot);
    else
        SetDecodingBufferToSegmentPosition(slot);
    slot->resync = 0;
}

// The block-coded counterpart of ReadLoop, counting in frames: it copies out of the slot's own
// decoded block and refills it when used up. A null output emulates.
std::int32_t TamberNativeSubDecoderIMAADPCM::BlockLoop(std::int16_t* output, std::int32_t frames, SegmentState* slot)
{
    const std::int32_t channels = m_format.channels;
    std::int32_t produced = 0;
    std::int32_t idle = 0;
    while (produced < frames && slot->life > kLifeFree)
    {
        std::int32_t i = slot->decodingBuffer;
        if (i < 0 || i >= kDecodingBuffers)
        {
            i = GetDecodingBuffer();
            if (i < 0)
            {
                slot->life = kLifeEnded;
                break;
            }
            slot->decodingBuffer = i;
            // A newly taken buffer is empty, so the block around the slot's frame has to be loaded
            // before reading.
            slot->resync = 1;
        }
        if (slot->resync)
        {
            if (output)
                SetDecodingBufferToSegmentPosition(slot);
            else
                EmulateSetDecodingBufferToSegmentPosition(slot);
            slot->resync = 0;
        }
        // With the block used up, slot->frame stands at the first frame of the next one, as
        // DecodeBlock requires.
        if (m_readOffsets[i] >= m_decodedFrames[i])
        {
            m_decodedFrames[i] = output ? DecodeBlock(m_decodingBuffers[i], slot) : EmulateDecodeBlock(slot);
            m_readOffsets[i] = 0;
        }
        if (m_decodedFrames[i] <= 0)
        {
            slot->life = kLifeEnded;
            break;
        }
        // Takes the least of what is wanted, what remains to the inclusive end frame and what the
        // block still holds. Wanting 1024 at frame 4000 with end frame 4499 and 82 frames left in
        // the block copies 82 now and 418 from the next block.
        std::int32_t c = Min(frames - produced, slot->endFrame + 1 - slot->frame);
        c = Min(c, m_decodedFrames[i] - m_readOffsets[i]);
        if (c > 0)
        {
            if (output)
                std::memcpy(output + static_cast<std::size_t>(produced) * channels,
                            m_decodingBuffers[i] + static_cast<std::size_t>(m_readOffsets[i]) * channels,
                            static_cast<std::size_t>(c) * channels * 2);
            m_readOffsets[i] += c;
            slot->frame += c;
            produced += c;
            idle = 0;
        }
        if (slot->frame > slot->endFrame)
        {
            // The count restarts whenever frames are copied, so short loops may pass their end any
            // number of times in one request.
            if (++idle > kMaxIdlePassEnds)
            {
                slot->life = kLifeEnded;
                break;
            }
            if (!PassEnd(slot))
                break;
        }
        else if (c <= 0)
        {
            // No frame was copied and no pass end is due, so another round would change nothing.
            slot->life = kLifeEnded;
            break;
        }
    }
    if (slot->role == kRoleDying)
        slot->life = kLifeEnded;
    return produced;
}

std::int32_t TamberNativeSubDecoderIMAADPCM::DecodeSegment(void* buffer, std::int32_t bytes, SegmentState* slot)
{
    const std::int32_t frameBytes = FrameBytes();
    if (frameBytes <= 0)
        return 0;
    // The request is rounded down to whole frames, and the result is turned back into bytes.
    return BlockLoop(static_cast<std::int16_t*>(buffer), bytes / frameBytes, slot) * frameBytes;
}

std::int32_t TamberNativeSubDecoderIMAADPCM::DecodeCurrentSegmentWithOffset(void* buffer, std::int32_t bytes)
{
    const std::int32_t frameBytes = FrameBytes();
    if (frameBytes <= 0)
        return 0;
    const std::int32_t frames = bytes / frameBytes;
    std::int16_t* output = static_cast<std::int16_t*>(buffer);
    std::int32_t prefix = 0;
    if (switchOffset > 0)
    {
        prefix = Min(switchOffset, frames);
        if (output)
            std::memset(output, 0, static_cast<std::size_t>(prefix) * frameBytes);
        switchOffset = 0;
    }
    const std::int32_t read =
        BlockLoop(output ? output + static_cast<std::size_t>(prefix) * m_format.channels : nullptr, frames - prefix,
                  &current);
    return (prefix + read) * frameBytes;
}

std::int32_t TamberNativeSubDecoderIMAADPCM::EmulateDecodeSegment(std::int32_t bytes, SegmentState* slot)
{
    return DecodeSegment(nullptr, bytes, slot);
}

std::int32_t TamberNativeSubDecoderIMAADPCM::EmulateDecodeCurrentSegmentWithOffset(std::int32_t bytes)
{
    return DecodeCurrentSegmentWithOffset(nullptr, bytes);
}

void TamberNativeSubDecoderIMAADPCM::MarkSoundingSlotsForResync()
{
    // Emulation and snapshots leave the decoded blocks behind: every sounding slot decodes its
    // block again before it is read.
    for (SegmentState* slot : {&dying, &old, &current})
        if (slot->life > kLifeFree)
            slot->resync = 1;
}

std::int32_t TamberNativeSubDecoderIMAADPCM::EmulateDecode(std::int32_t bytes)
{
    const std::int32_t result = TamberNativeSubDecoder::EmulateDecode(bytes);
    // Marked after the pass, because emulation can clear the mark while filling in block counts
    // for samples that were never decoded.
    MarkSoundingSlotsForResync();
    return result;
}

void TamberNativeSubDecoderIMAADPCM::GetState(NativeSubDecoderState* state) const
{
    TamberNativeSubDecoder::GetState(state);
    // A snapshot of another kind receives the common position alone. The decoded samples are not
    // saved, as they can be rebuilt from each slot's frame.
    if (auto* ima = dynamic_cast<NativeSubDecoderIMAADPCMState*>(state))
        for (std::int32_t i = 0; i < kDecodingBuffers; ++i)
            ima->inUse[i] = m_inUse[i];
}

void TamberNativeSubDecoderIMAADPCM::SetState(const NativeSubDecoderState* state)
{
    TamberNativeSubDecoder::SetState(state);
    if (const auto* ima = dynamic_cast<const NativeSubDecoderIMAADPCMState*>(state))
        for (std::int32_t i = 0; i < kDecodingBuffers; ++i)
        {
            // The restored slots refer to buffers by number, so the in-use flags must come from
            // the same snapshot; otherwise a buffer could be given to two slots.
            m_inUse[i] = ima->inUse[i];
            m_decodedFrames[i] = m_readOffsets[i] = 0;
        }
    // Must follow the base call, which brings in the slots that are marked here.
    MarkSoundingSlotsForResync();
}

NativeSubDecoderState* TamberNativeSubDecoderIMAADPCM::CreateState(const NativePlaylistsManager& playlists) const
{
    // This is the kind that GetState and SetState test for before they copy the in-use flags.
    return TamberNew<NativeSubDecoderIMAADPCMState>(playlists);
}

} // namespace tamber

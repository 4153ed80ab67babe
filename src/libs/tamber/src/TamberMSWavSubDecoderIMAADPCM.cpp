/*
 * Decodes IMA ADPCM wave data to interleaved 16-bit samples, one block at a time. The constructor
 * checks the format and allocates one raw and one decoded block; DecodeBlock fills them, and
 * Decode copies frames out until the request is met. Seek returns to the start of a block and
 * decodes it again, since each sample builds on the one before. Position, read index and bytes
 * read must move together, as the end tests in Decode and HasData combine them.
 */
#include "src/libs/tamber/src/TamberMSWavSubDecoderIMAADPCM.h"

#include <climits>
#include <cstring>

#include "src/libs/tamber/src/LittleEndian.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

TamberMSWavSubDecoderIMAADPCM::TamberMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const WaveChunk* record)
    : TamberMSWavSubDecoder(stream, record)
{
    for (AdpcmState& state : m_states)
    {
        state.predictor = -1;
        state.stepIndex = 0;
        state.reserved = 0;
    }
    if (!record)
        return;
    GoToNextDataChunk();
    // Seek counts its byte offsets from here, so the position is taken right after moving to the
    // data chunk.
    m_dataStart = m_stream ? m_stream->Tell() : 0;

    const std::int32_t channels = record->format.channels;
    const std::int32_t blockAlign = record->format.blockAlign;
    // A format it cannot play leaves the parameters at 0, which is all the engine needs to
    // leave the sound unloaded.
    if (channels <= 0 || channels > kMaxChannels)
        return;
    const std::int32_t groupBytes = 4 * channels;
    if (blockAlign < groupBytes || (blockAlign - groupBytes) % groupBytes != 0)
    {
        // The groups of a block must end with the block, or the last one reaches past it.
        return;
    }
    // Four bytes out for each byte in are enough: a data byte holds two 16-bit samples, and a
    // channel's 4 header bytes yield just one.
    m_decoded = static_cast<std::int16_t*>(TamberAlloc(static_cast<std::size_t>(blockAlign) * 4));
    m_raw = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(blockAlign)));
    if (!m_decoded || !m_raw)
    {
        TamberFree(m_decoded);
        TamberFree(m_raw);
        m_decoded = nullptr;
        m_raw = nullptr;
        return;
    }
    m_blockAlign = blockAlign;
    // For stereo with 2048-byte blocks, groupBytes is 8 and this gives 2040 * 2 / 2 + 1 = 2041
    // frames; the extra one is the sample in the header.
    m_samplesPerBlock = ((blockAlign - groupBytes) * 2) / channels + 1;
    m_bitsPerSample = 16;
    m_channels = channels;
    m_sampleRate =
        record->format.sampleRate > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(record->format.sampleRate);

    // The frame count is taken from the fact value and held to what a signed 32-bit number can
    // carry.
    const std::uint32_t samples = record->factSampleCount;
    m_numSamples = samples > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(samples);
}

TamberMSWavSubDecoderIMAADPCM::~TamberMSWavSubDecoderIMAADPCM()
{
    TamberFree(m_decoded);
    TamberFree(m_raw);
}

// Counts the frames a stretch of data decodes to. With stereo blocks of 2048 bytes, 5003 bytes are
// 2 full blocks, or 4082 frames, and a rest of 907. That rest begins 113 groups after its header
// and adds 1 + 8 * 113 = 905, giving 4987.
std::int64_t TamberMSWavSubDecoderIMAADPCM::FramesInData(std::int64_t dataSize) const
{
    if (m_blockAlign <= 0 || m_channels <= 0 || dataSize <= 0)
        return 0;
    const std::int64_t groupBytes = 4 * m_channels;
    const std::int64_t fullBlocks = dataSize / m_blockAlign;
    const std::int64_t rest = dataSize % m_blockAlign;
    std::int64_t frames = fullBlocks * m_samplesPerBlock;
    // A short last block yields its header frame and each group it begins, decoded whole.
    if (rest >= groupBytes)
        frames += 1 + 8 * ((rest - groupBytes + groupBytes - 1) / groupBytes);
    return frames;
}

// Reads and decodes the next block and returns its frame count. The stream must stand at a block's
// start and m_position at that block's first frame, because the count is trimmed against
// m_numSamples from there.
std::int32_t TamberMSWavSubDecoderIMAADPCM::DecodeBlock(void* out)
{
    if (!m_stream || !m_raw || !out || m_channels <= 0)
        return 0;
    std::int16_t* samples = static_cast<std::int16_t*>(out);
    std::int64_t left = static_cast<std::int64_t>(m_currentDataSize) - m_dataRead;
    if (left < 0)
        left = 0;
    // The read stops at the end of the data chunk, so whatever follows it in the stream is not
    // decoded as sound.
    const std::int32_t wanted = left < m_blockAlign ? static_cast<std::int32_t>(left) : m_blockAlign;
    std::int32_t read = wanted > 0 ? m_stream->Read(m_raw, wanted) : 0;
    if (read < 0)
        read = 0;
    // Bytes a short block lacks decode as zeros, never as the previous block's leftovers.
    std::memset(m_raw + read, 0, static_cast<std::size_t>(m_blockAlign - read));

    for (std::int32_t channel = 0; channel < m_channels; ++channel)
    {
        const std::uint8_t* header = m_raw + 4 * channel;
        m_states[channel].predictor = ReadS16LE(header);
        // The IMA step table has 89 entries, so a larger index from the file is held to the last
        // one.
        m_states[channel].stepIndex = header[2] > 88 ? 88 : header[2];
        m_states[channel].reserved = header[3];
        samples[channel] = m_states[channel].predictor;
    }

    const std::int32_t groupBytes = 4 * m_channels;
    const std::int32_t dataBytes = read - groupBytes;
    std::int32_t frames = 1;
    if (dataBytes > 0)
    {
        const std::uint8_t* group = m_raw + groupBytes;
        // Each group holds 4 bytes per channel, one channel after the other, and gives 8 frames,
        // low nibble first. A group that was partly read is decoded whole from the zeros filled in
        // above; it still ends within the block because the constructor accepts whole groups only.
        for (std::int32_t decoded = 0; decoded < dataBytes; decoded += groupBytes)
        {
            for (std::int32_t channel = 0; channel < m_channels; ++channel)
            {
                const std::uint32_t word = ReadU32LE(group + 4 * channel);
                for (std::int32_t i = 0; i < 8; ++i)
                {
                    const std::uint8_t nibble = static_cast<std::uint8_t>((word >> (4 * i)) & 0x0F);
                    samples[(frames + i) * m_channels + channel] =
                        AdpcmDecoder::DecodeNibble(m_states[channel], nibble);
                }
            }
            group += groupBytes;
            frames += 8;
        }
    }

    m_dataRead += read;
    // With 5000 frames in all and a block starting at frame 4082, just 918 of its 2041 frames are
    // returned; the rest is padding.
    if (static_cast<std::int64_t>(m_position) + frames > m_numSamples)
        frames = m_numSamples - m_position > 0 ? m_numSamples - m_position : 0;
    return frames;
}

// Returns the bytes written, in whole frames: a stereo request of 4099 bytes yields at most 4096.
// Less than that means the data ended or a block gave nothing.
std::int32_t TamberMSWavSubDecoderIMAADPCM::Decode(void* buffer, std::int32_t bytes)
{
    if (!m_stream || !buffer || !m_decoded || m_channels <= 0 || bytes <= 0)
        return 0;
    const std::int32_t frameBytes = m_channels * 2;
    const std::int32_t wanted = bytes / frameBytes;
    if (wanted <= 0)
        return 0;

    std::int16_t* out = static_cast<std::int16_t*>(buffer);
    std::int32_t written = 0;
    while (written < wanted)
    {
        // Either the sample count is reached, or the decoded block is used up and the chunk has no
        // bytes left.
        if (m_position >= m_numSamples || (m_readIndex >= m_blockFrames && m_dataRead >= m_currentDataSize))
        {
            // The end of the data: a looping cursor starts again at frame 0.
            if (m_loop && Seek(0) == 0)
                continue;
            break;
        }
        if (m_readIndex >= m_blockFrames)
        {
            m_blockFrames = DecodeBlock(m_decoded);
            m_readIndex = 0;
            if (m_blockFrames <= 0)
                break;
        }
        const std::int32_t available = m_blockFrames - m_readIndex;
        const std::int32_t count = available < wanted - written ? available : wanted - written;
        std::memcpy(out + static_cast<std::int64_t>(written) * m_channels,
                    m_decoded + static_cast<std::int64_t>(m_readIndex) * m_channels,
                    static_cast<std::size_t>(count) * static_cast<std::size_t>(frameBytes));
        m_position += count;
        m_readIndex += count;
        written += count;
    }
    return written * frameBytes;
}

// For frame 5000 with 2041 frames per 2048-byte block, it goes to block 2 at byte 4096, whose
// first frame is 4082, and sets the read index to 918. Failure returns -1 before the decoding
// position is changed. An empty sound can't be sought, not even to 0.
std::int32_t TamberMSWavSubDecoderIMAADPCM::Seek(std::uint32_t frame)
{
    if (!m_stream || !m_decoded || m_samplesPerBlock <= 0)
        return -1;
    if (m_numSamples <= 0 || frame >= static_cast<std::uint32_t>(m_numSamples))
        return -1;
    const std::uint32_t block = frame / static_cast<std::uint32_t>(m_samplesPerBlock);
    const std::int64_t offset = static_cast<std::int64_t>(block) * m_blockAlign;
    const std::int64_t target = static_cast<std::int64_t>(m_dataStart) + offset;
    if (target > INT32_MAX || m_stream->Seek(static_cast<std::int32_t>(target), TAMBER_STREAM_SEEK_SET) != 0)
        return -1;
    // Set before DecodeBlock, which works out the bytes left from it and then adds what it reads.
    m_dataRead = static_cast<std::int32_t>(offset);
    const std::int32_t blockStart = static_cast<std::int32_t>(block) * m_samplesPerBlock;
    m_readIndex = static_cast<std::int32_t>(frame) - blockStart;
    // The block's frames are held to the sample count from the block's first frame, so a seek
    // into the last block keeps every frame up to the end.
    m_position = blockStart;
    m_blockFrames = DecodeBlock(m_decoded);
    m_position = static_cast<std::int32_t>(frame);
    return 0;
}

// Frames already decoded count as data even when the chunk's bytes are used up. On a looping
// cursor this is more than a query: at the end it seeks to frame 0 and tests again.
bool TamberMSWavSubDecoderIMAADPCM::HasData()
{
    if (!m_stream)
        return false;
    bool more = m_position < m_numSamples && (m_dataRead < m_currentDataSize || m_readIndex != m_blockFrames);
    if (m_loop && !more && Seek(0) == 0)
        more = m_position < m_numSamples && (m_dataRead < m_currentDataSize || m_readIndex != m_blockFrames);
    return more;
}

} // namespace tamber

#pragma once
// WAVE format 17: IMA ADPCM in blocks, decoded one whole block at a time into interleaved signed
// 16-bit PCM. Only the file's first data chunk is decoded.

#include <cstdint>

#include "src/libs/tamber/src/AdpcmDecoder.h"
#include "src/libs/tamber/src/DecoderMSWav.h"

namespace tamber
{

class TamberMSWavSubDecoderIMAADPCM : public TamberMSWavSubDecoder
{
public:
    // A format it cannot play (0 or more than 8 channels, a block align that is not whole groups
    // of 4 bytes per channel, no memory) leaves every parameter at 0.
    TamberMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const WaveChunk* record);
    ~TamberMSWavSubDecoderIMAADPCM() override;

    std::int32_t Decode(void* buffer, std::int32_t bytes) override;
    std::int32_t Seek(std::uint32_t frame) override;
    bool HasData() override;

    // Reads and decodes the next block into out; the frames it holds, cut at the sample count.
    std::int32_t DecodeBlock(void* out);

    std::int32_t GetSamplesPerBlock() const { return m_samplesPerBlock; }
    std::int32_t GetReadIndex() const { return m_readIndex; }
    std::int32_t GetBlockFrames() const { return m_blockFrames; }
    std::int32_t GetDataRead() const { return m_dataRead; }

    static constexpr std::int32_t kMaxChannels = 8;

private:
    // The frames that the first dataSize bytes of the chunk can yield.
    std::int64_t FramesInData(std::int64_t dataSize) const;

    AdpcmState m_states[kMaxChannels];
    std::int16_t* m_decoded = nullptr;
    std::int32_t m_samplesPerBlock = 0;
    std::int32_t m_dataRead = 0;
    std::int32_t m_dataStart = 0;
    std::int32_t m_blockFrames = 0;
    std::int32_t m_readIndex = 0;
    std::uint8_t* m_raw = nullptr;
    std::int32_t m_blockAlign = 0;
};

} // namespace tamber

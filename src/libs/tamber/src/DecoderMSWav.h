#pragma once
// The RIFF WAVE decoder: the file's chunks are parsed once per decoder into a shared record, and
// every cursor plays it through a sub-decoder for its format (PCM, or IMA ADPCM).

#include <cstdint>

#include "src/libs/tamber/src/DecoderInterface.h"

namespace tamber
{

class StreamCursorInterface;

// One data chunk, in file order.
struct DataNode
{
    // Stream position of the chunk's 8-byte header; the samples begin 8 bytes later.
    std::int32_t headerOffset;
    // The bytes of the chunk present in the stream (a chunk that claims more is cut to them).
    std::int32_t size;
    DataNode* next;
};

// The first 16 bytes of a "fmt " chunk.
struct WaveFormatBody
{
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t sampleRate;
    std::uint32_t averageBytesPerSecond;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
};

// The parse record of one WAVE file, shared by every cursor of its decoder. Fields that no chunk
// supplies stay 0.
struct WaveChunk
{
    char riffId[4];
    std::uint32_t riffSize;
    char formType[4];
    char formatId[4];
    std::uint32_t formatSize;
    WaveFormatBody format;
    char dataId[4];
    // The declared size of the last data chunk.
    std::uint32_t currentDataSize;
    char factId[4];
    std::uint32_t factSize;
    std::uint32_t factSampleCount;
    DataNode* dataChunks;
};

class DecoderMSWav : public DecoderInterface
{
public:
    DecoderMSWav();
    // Frees the data chunk list.
    ~DecoderMSWav() override;

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    std::int32_t GetType() override { return 1; }

    const WaveChunk& GetRecord() const { return m_record; }
    bool IsParsePending() const { return m_parsePending; }

private:
    friend class DecoderMSWavCursor;
    // Empties the record and marks the parse pending again.
    void ResetRecord();

    WaveChunk m_record;
    bool m_parsePending = true;
    // Bytes of the format body that the file really held (a short "fmt " chunk is refused).
    std::int32_t m_formatBytes = 0;
};

// Base of the per-format sub-decoders; it walks the data chunks.
class TamberMSWavSubDecoder
{
public:
    TamberMSWavSubDecoder(StreamCursorInterface* stream, const WaveChunk* record);
    virtual ~TamberMSWavSubDecoder() = default;
    TamberMSWavSubDecoder(const TamberMSWavSubDecoder&) = delete;
    TamberMSWavSubDecoder& operator=(const TamberMSWavSubDecoder&) = delete;

    virtual std::int32_t Decode(void* buffer, std::int32_t bytes) = 0;
    virtual std::int32_t Seek(std::uint32_t frame) = 0;
    virtual bool HasData() = 0;

    // Moves to the next data chunk (the first when there is no current one) and positions the
    // stream at its samples. False when no chunk follows or the stream did not move there.
    bool GoToNextDataChunk();

    std::int32_t GetChannels() const { return m_channels; }
    std::int32_t GetSampleRate() const { return m_sampleRate; }
    std::int32_t GetBitsPerSample() const { return m_bitsPerSample; }
    std::int32_t GetNumSamples() const { return m_numSamples; }
    std::int32_t GetPosition() const { return m_position; }
    // The size of the data chunk being read by this cursor (0 once the last one is passed).
    std::int32_t GetCurrentDataSize() const { return m_currentDataSize; }
    void SetLoop(bool loop) { m_loop = loop; }
    bool GetLoop() const { return m_loop; }

protected:
    StreamCursorInterface* m_stream = nullptr;
    const WaveChunk* m_record = nullptr;
    const DataNode* m_currentChunk = nullptr;
    std::int32_t m_channels = 0;
    std::int32_t m_sampleRate = 0;
    std::int32_t m_bitsPerSample = 0;
    std::int32_t m_numSamples = 0;
    std::int32_t m_consumed = 0;
    std::int32_t m_position = 0;
    bool m_loop = false;
    // Kept per cursor: cursors of one decoder may read different chunks on different threads.
    std::int32_t m_currentDataSize = 0;
    // The size of a chunk is read as a multiple of this (the frame size of PCM).
    std::int32_t m_chunkAlign = 1;
};

// Samples are copied as stored.
class TamberMSWavSubDecoderPCM : public TamberMSWavSubDecoder
{
public:
    TamberMSWavSubDecoderPCM(StreamCursorInterface* stream, const WaveChunk* record);

    std::int32_t Decode(void* buffer, std::int32_t bytes) override;
    std::int32_t Seek(std::uint32_t frame) override;
    bool HasData() override;

    // The sum of the sizes of all data chunks, each cut to whole frames.
    std::int32_t GetDataSize() const;

private:
    std::int32_t m_blockAlign = 0;
    std::int32_t m_frameBytes = 0;
};

class DecoderMSWavCursor : public DecoderCursorInterface
{
public:
    DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream);
    ~DecoderMSWavCursor() override;

    std::int32_t Decode(void* buffer, std::int32_t bytes) override;
    bool HasData() override;
    std::int32_t Seek(std::uint32_t frame) override;
    void SetLoop(bool loop) override;

    // Walks the file's chunks into the decoder's record.
    bool ParseFile();

    TamberMSWavSubDecoder* GetSubDecoder() const { return m_subDecoder; }

private:
    TamberMSWavSubDecoder* MakeSubDecoder();

    WaveChunk* m_record = nullptr;
    TamberMSWavSubDecoder* m_subDecoder = nullptr;
};

// Factory registered with the engine (the parameter is ignored).
DecoderInterface* DecoderMSWavFactory(void* params);

} // namespace tamber

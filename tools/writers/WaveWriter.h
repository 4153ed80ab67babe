#pragma once
// Writers of the sound fixtures: RIFF WAVE files (PCM and IMA ADPCM, with any chunk layout, and
// with lying sizes where a test needs them) and raw sound files (headerless PCM). Every field is
// written at its explicit offset, little-endian.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn
{
namespace test
{

using Bytes = std::vector<std::uint8_t>;

// Signed 16-bit samples, little-endian: the body of a 16-bit data chunk or a raw sound file.
Bytes Pcm16Bytes(const std::vector<std::int16_t>& samples);

struct WaveFormatSpec
{
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 22050;
    // 0: sample rate × block align.
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 2;
    std::uint16_t bitsPerSample = 16;
    // Bytes after the 16-byte body (the chunk grows by them).
    Bytes extension;
    // When set, the "fmt " chunk holds only this many body bytes (a short chunk).
    std::optional<std::uint32_t> truncateTo;
};

class WaveWriter
{
public:
    WaveWriter& Format(const WaveFormatSpec& format);
    // A "fact" chunk: the sample count followed by extraBytes zero bytes.
    WaveWriter& Fact(std::uint32_t sampleCount, std::uint32_t extraBytes = 0);
    WaveWriter& Data(const Bytes& samples, std::optional<std::uint32_t> declaredSize = std::nullopt);
    // Any chunk; declaredSize replaces the stored size field, whatever the body holds. An odd-sized
    // body is followed by a pad byte.
    WaveWriter& Chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> declaredSize = std::nullopt);
    // The chunks alone, without the "RIFF" header and form type.
    WaveWriter& WithoutRiff();
    // The form type after "RIFF" ("WAVE" unless changed).
    WaveWriter& FormType(const char* form);

    Bytes Build() const;

private:
    Bytes m_chunks;
    bool m_riff = true;
    std::string m_form = "WAVE";
};

// A mono or multi-channel 16-bit PCM WAVE file with one data chunk.
Bytes PcmWave(const std::vector<std::int16_t>& interleaved, std::uint16_t channels, std::uint32_t sampleRate);

// IMA ADPCM (WAVE format 17) as blocks of blockAlign bytes: per channel a 4-byte header (the
// block's first sample, the step index, a reserved byte), then groups of 4 bytes per channel, each
// carrying 8 samples of that channel, lowest nibble first.
std::int32_t ImaSamplesPerBlock(std::int32_t channels, std::int32_t blockAlign);
// Encodes interleaved samples; the last block is padded to full size unless shortLastBlock is set,
// in which case it ends after the last group it needs.
Bytes EncodeImaAdpcm(const std::vector<std::int16_t>& interleaved, std::int32_t channels, std::int32_t blockAlign,
                     bool shortLastBlock = false);
// A complete IMA ADPCM WAVE file: a 20-byte "fmt " chunk (with the samples-per-block extension),
// a "fact" chunk with the frame count and the data chunk.
Bytes ImaAdpcmWave(const std::vector<std::int16_t>& interleaved, std::int32_t channels, std::int32_t blockAlign,
                   std::uint32_t sampleRate, bool shortLastBlock = false);

// Writes bytes to a file; false when it cannot be written.
bool WriteBytesToFile(const std::string& path, const Bytes& bytes);

} // namespace test
} // namespace tarn

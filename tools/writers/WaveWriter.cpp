/*
 * Builds WAVE files in memory, as 16-bit PCM or IMA ADPCM. WaveWriter appends chunks to one buffer
 * in the order of the calls, and Build puts the RIFF header before them, since its size field is
 * known only then. PcmWave and ImaAdpcmWave chain these calls for ordinary files. The ADPCM
 * encoder works block by block and keeps a running state per channel, which EncodeSample advances
 * exactly as a decoder would.
 */
#include "tools/writers/WaveWriter.h"

#include <cstdio>
#include <cstring>

#include "tools/writers/ZipWriter.h"

namespace tarn
{
namespace test
{

namespace
{

void PutU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Copies exactly four characters with no length check, so shorter ids need their spaces, as in
// "fmt ".
void PutId(Bytes& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(id[i]));
}

// The standard IMA step sizes, each roughly a tenth above the one before. Decoders hold the same
// table, so a changed entry would make them drift from the encoder.
const std::int16_t kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Looked up by the code without its sign bit: small magnitudes (0 to 3) move one step size down,
// large ones (4 to 7) move 2 to 8 up.
const int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// What a decoder knows of one channel: the last sample it rebuilt and its place in kStepTable,
// kept within 0 to 88.
struct ImaChannel
{
    int predictor = 0;
    int index = 0;
};

// Chooses the code closest to the sample and moves the state as a decoder will.
std::uint8_t EncodeSample(ImaChannel& channel, int sample)
{
    const int step = kStepTable[channel.index];
    int difference = sample - channel.predictor;
    std::uint8_t code = 0;
    if (difference < 0)
    {
        code = 8;
        difference = -difference;
    }
    // Tries the step, its half and its quarter in turn. With step 7, predictor 0 and sample 10: 10
    // >= 7 sets bit 4 and leaves 3, 3 >= 3 sets bit 2 and leaves 0, and 0 < 1 leaves bit 1 clear,
    // so the code is 6.
    int part = step;
    for (std::uint8_t bit = 4; bit; bit >>= 1, part >>= 1)
    {
        if (difference >= part)
        {
            code |= bit;
            difference -= part;
        }
    }
    // Rebuilds the change from the code alone, because a decoder never sees the true sample;
    // following the true one would let rounding errors pile up. Code 6 at step 7 gives 0 + 7 + 3 =
    // 10.
    int delta = step >> 3;
    if (code & 4)
        delta += step;
    if (code & 2)
        delta += step >> 1;
    if (code & 1)
        delta += step >> 2;
    channel.predictor += (code & 8) ? -delta : delta;
    if (channel.predictor > 32767)
        channel.predictor = 32767;
    if (channel.predictor < -32768)
        channel.predictor = -32768;
    // The sign bit is masked off to stay inside the eight entries. Code 6 takes index 0 to 6, so
    // the next step is 13; the clamps below keep the next kStepTable lookup in range.
    channel.index += kIndexTable[code & 7];
    if (channel.index < 0)
        channel.index = 0;
    if (channel.index > 88)
        channel.index = 88;
    return code;
}

} // namespace

Bytes Pcm16Bytes(const std::vector<std::int16_t>& samples)
{
    Bytes out;
    out.reserve(samples.size() * 2);
    for (std::int16_t sample : samples)
        PutU16(out, static_cast<std::uint16_t>(sample));
    return out;
}

WaveWriter& WaveWriter::Format(const WaveFormatSpec& format)
{
    Bytes body;
    PutU16(body, format.formatTag);
    PutU16(body, format.channels);
    PutU32(body, format.sampleRate);
    PutU32(body, format.averageBytesPerSecond ? format.averageBytesPerSecond : format.sampleRate * format.blockAlign);
    PutU16(body, format.blockAlign);
    PutU16(body, format.bitsPerSample);
    body.insert(body.end(), format.extension.begin(), format.extension.end());
    // Cuts after the extension is added, so the limit counts the whole body; a limit at or above
    // its size changes nothing.
    if (format.truncateTo && *format.truncateTo < body.size())
        body.resize(*format.truncateTo);
    return Chunk("fmt ", body);
}

WaveWriter& WaveWriter::Fact(std::uint32_t sampleCount, std::uint32_t extraBytes)
{
    Bytes body;
    PutU32(body, sampleCount);
    body.resize(body.size() + extraBytes, 0);
    return Chunk("fact", body);
}

WaveWriter& WaveWriter::Data(const Bytes& samples, std::optional<std::uint32_t> declaredSize)
{
    return Chunk("data", samples, declaredSize);
}

WaveWriter& WaveWriter::Chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> declaredSize)
{
    PutId(m_chunks, id);
    // The stored size leaves out the pad byte added below, as RIFF requires; the pad keeps the
    // next chunk at an even offset.
    PutU32(m_chunks, declaredSize ? *declaredSize : static_cast<std::uint32_t>(body.size()));
    m_chunks.insert(m_chunks.end(), body.begin(), body.end());
    if (body.size() & 1)
        m_chunks.push_back(0);
    return *this;
}

WaveWriter& WaveWriter::WithoutRiff()
{
    // Only Build reads this flag and the form type, so both may be set before or after the chunks
    // are added.
    m_riff = false;
    return *this;
}

WaveWriter& WaveWriter::FormType(const char* form)
{
    m_form.assign(form, 4);
    return *this;
}

Bytes WaveWriter::Build() const
{
    Bytes out;
    if (m_riff)
    {
        PutId(out, "RIFF");
        // Counts the form type and all chunks with their headers and pads, but not the eight bytes
        // of "RIFF" and this field. With 100 mono PCM samples the chunks take 24 + 208 bytes, so
        // the field holds 236 in a 244-byte file.
        PutU32(out, static_cast<std::uint32_t>(4 + m_chunks.size()));
        PutId(out, m_form.c_str());
    }
    out.insert(out.end(), m_chunks.begin(), m_chunks.end());
    return out;
}

Bytes PcmWave(const std::vector<std::int16_t>& interleaved, std::uint16_t channels, std::uint32_t sampleRate)
{
    WaveFormatSpec format;
    format.channels = channels;
    format.sampleRate = sampleRate;
    // A frame is one 2-byte sample per channel, so stereo gives 4; the format tag and the sample
    // width keep their PCM defaults.
    format.blockAlign = static_cast<std::uint16_t>(2 * channels);
    return WaveWriter().Format(format).Data(Pcm16Bytes(interleaved)).Build();
}

std::int32_t ImaSamplesPerBlock(std::int32_t channels, std::int32_t blockAlign)
{
    // Two codes fit in a byte, and the header's own sample adds one: mono blocks of 256 bytes hold
    // 252 * 2 + 1 = 505. The count is per channel, and channels must not be zero.
    return ((blockAlign - 4 * channels) * 2) / channels + 1;
}

Bytes EncodeImaAdpcm(const std::vector<std::int16_t>& interleaved, std::int32_t channels, std::int32_t blockAlign,
                     bool shortLastBlock)
{
    Bytes out;
    if (channels <= 0)
        return out;
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    const std::size_t perBlock = static_cast<std::size_t>(ImaSamplesPerBlock(channels, blockAlign));
    std::vector<ImaChannel> state(static_cast<std::size_t>(channels));
    auto sampleAt = [&](std::size_t frame, std::int32_t channel) -> int
    {
        // Frames past the end repeat the last one, so padding holds the final level instead of
        // jumping to silence.
        if (frame >= frames)
            frame = frames ? frames - 1 : 0;
        return frames ? interleaved[frame * channels + channel] : 0;
    };

    for (std::size_t first = 0; first < frames; first += perBlock)
    {
        const std::size_t inBlock = frames - first < perBlock ? frames - first : perBlock;
        for (std::int32_t c = 0; c < channels; ++c)
        {
            // Restarting from the exact sample lets a block be decoded on its own and drops the
            // error gathered so far. The step index is not reset but carried over, which is why
            // the header stores it.
            state[c].predictor = sampleAt(first, c);
            PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(state[c].predictor)));
            out.push_back(static_cast<std::uint8_t>(state[c].index));
            out.push_back(0);
        }
        const std::size_t groupsInFull = (perBlock - 1) / 8;
        // Rounds up to whole groups: 10 frames left means one in the header and 9 codes, so 2
        // groups, the second filled out with repeats. A single frame left needs the header alone.
        const std::size_t groups = shortLastBlock ? (inBlock - 1 + 7) / 8 : groupsInFull;
        for (std::size_t g = 0; g < groups; ++g)
        {
            for (std::int32_t c = 0; c < channels; ++c)
            {
                std::uint32_t word = 0;
                for (std::uint32_t i = 0; i < 8; ++i)
                {
                    // The extra 1 skips the sample already stored in the block's header.
                    const std::uint8_t code = EncodeSample(state[c], sampleAt(first + 1 + g * 8 + i, c));
                    // The first code takes the lowest four bits; as PutU32 writes the low byte
                    // first, codes 1 and 2 begin the group with byte 0x21.
                    word |= static_cast<std::uint32_t>(code) << (4 * i);
                }
                PutU32(out, word);
            }
        }
    }
    return out;
}

Bytes ImaAdpcmWave(const std::vector<std::int16_t>& interleaved, std::int32_t channels, std::int32_t blockAlign,
                   std::uint32_t sampleRate, bool shortLastBlock)
{
    WaveFormatSpec format;
    format.formatTag = 17;
    format.channels = static_cast<std::uint16_t>(channels);
    format.sampleRate = sampleRate;
    format.blockAlign = static_cast<std::uint16_t>(blockAlign);
    format.bitsPerSample = 4;
    // cbSize 2, then the samples per block.
    PutU16(format.extension, 2);
    PutU16(format.extension, static_cast<std::uint16_t>(ImaSamplesPerBlock(channels, blockAlign)));
    // Counts the real frames, not the padding: 1000 mono frames in 256-byte blocks fill two blocks
    // that decode to 1010, and this number tells a reader where the sound ends.
    const std::uint32_t frames = channels > 0 ? static_cast<std::uint32_t>(interleaved.size() / channels) : 0;
    return WaveWriter()
        .Format(format)
        .Fact(frames)
        .Data(EncodeImaAdpcm(interleaved, channels, blockAlign, shortLastBlock))
        .Build();
}

bool WriteBytesToFile(const std::string& path, const Bytes& bytes)
{
    return writeWholeFile(path, bytes.data(), bytes.size());
}

} // namespace test
} // namespace tarn

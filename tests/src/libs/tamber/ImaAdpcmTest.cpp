// WAVE IMA ADPCM: block geometry, the fact count, agreement with an independent reference decoder,
// seeking, looping and the clamps of the algorithm.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/AdpcmDecoder.h"
#include "src/libs/tamber/src/DecoderMSWav.h"
#include "src/libs/tamber/src/TamberMSWavSubDecoderIMAADPCM.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::DecodeSession;
using tarn::test::EncodeImaAdpcm;
using tarn::test::ImaAdpcmWave;
using tarn::test::TamberLogCapture;
using tarn::test::TestSignal;
using tarn::test::ToSamples;
using tarn::test::WaveFormatSpec;
using tarn::test::WaveWriter;

namespace
{

// The published IMA ADPCM decoding, written from the algorithm rather than from the engine's code:
// whole blocks at a time, groups unpacked byte by byte and the difference summed bit by bit.
class ReferenceImaDecoder
{
public:
    // The table has 89 entries, for step indexes 0 to 88, and must match the size of the member it
    // is copied into.
    ReferenceImaDecoder()
    {
        static const int table[89] = {
            7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
            31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
            130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
            544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
            2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
            9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
        std::memcpy(steps, table, sizeof(steps));
    }

    // Decodes whole blocks of the data (a short last block up to its bytes), returns every frame.
    std::vector<std::int16_t> Decode(const Bytes& data, int channels, int blockAlign) const
    {
        std::vector<std::int16_t> out;
        // Every block starts afresh from its own header, so no decoder state is carried from one
        // block to the next.
        for (std::size_t start = 0; start < data.size(); start += static_cast<std::size_t>(blockAlign))
        {
            Bytes block(data.begin() + static_cast<std::ptrdiff_t>(start),
                        data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), start + blockAlign)));
            // Zeros fill a short last block to full size, so the reads of its last group stay
            // inside the vector.
            block.resize(static_cast<std::size_t>(blockAlign), 0);
            // The bytes really present; these, not the padded size, decide how many groups are
            // decoded.
            const std::size_t available = std::min<std::size_t>(data.size() - start, blockAlign);
            std::vector<int> predictor(channels);
            std::vector<int> index(channels);
            for (int c = 0; c < channels; ++c)
            {
                // Each channel has a 4-byte header: the predictor as a signed 16-bit little-endian
                // number, then the step index.
                predictor[c] = static_cast<std::int16_t>(block[4 * c] | (block[4 * c + 1] << 8));
                index[c] = std::min<int>(block[4 * c + 2], 88);
                // The header's predictor is itself the first frame of the block, so a block gives
                // one frame more than its groups hold.
                out.push_back(static_cast<std::int16_t>(predictor[c]));
            }
            const std::size_t groupBytes = 4 * static_cast<std::size_t>(channels);
            // Rounds up, so a group with missing bytes is still decoded whole. For 14 bytes of
            // mono: (14 - 4 + 3) / 4 = 3 groups, or 24 frames after the header's one.
            std::size_t groups = available > groupBytes ? (available - groupBytes + groupBytes - 1) / groupBytes : 0;
            std::vector<std::int16_t> frames(groups * 8 * channels);
            for (std::size_t g = 0; g < groups; ++g)
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < 8; ++i)
                    {
                        // A group holds 4 bytes for each channel in turn, 8 codes each, and g + 1
                        // skips the header. In stereo, group 0, channel 1, code 3 is byte 8 + 4 +
                        // 1 = 13.
                        const std::uint8_t byte = block[groupBytes * (g + 1) + 4 * c + i / 2];
                        // The low half of a byte is the earlier code.
                        const int code = (i % 2) ? (byte >> 4) : (byte & 15);
                        // Predictor and index are passed by reference and carry the channel's
                        // state from code to code.
                        frames[(g * 8 + i) * channels + c] = Next(predictor[c], index[c], code);
                    }
            out.insert(out.end(), frames.begin(), frames.end());
        }
        return out;
    }

    // Bits 4, 2 and 1 of the code add the step, its half and its quarter; an eighth is added
    // whatever the code. Each shift drops its remainder: code 7 at step 7 gives 7 + 3 + 1 + 0 =
    // 11.
    std::int16_t Next(int& predictor, int& index, int code) const
    {
        int part = steps[index];
        int difference = 0;
        for (int bit = 4; bit; bit >>= 1, part >>= 1)
            if (code & bit)
                difference += part;
        difference += part;
        // Bit 8 is the sign. The sum is clamped to 16 bits before it becomes the predictor of the
        // next code.
        predictor += (code & 8) ? -difference : difference;
        predictor = std::max(-32768, std::min(32767, predictor));
        static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        // The index moves after the step has been used: codes 0 to 3 lower it by one, 4 to 7 raise
        // it by 2 to 8, and the sign bit plays no part.
        index = std::max(0, std::min(88, index + adjust[code & 7]));
        return static_cast<std::int16_t>(predictor);
    }

private:
    int steps[89];
};

// Both casts are unchecked, so the session must have been opened with DecoderMSWavFactory on an
// IMA ADPCM wave.
TamberMSWavSubDecoderIMAADPCM* Ima(DecodeSession& session)
{
    return static_cast<TamberMSWavSubDecoderIMAADPCM*>(
        static_cast<DecoderMSWavCursor*>(session.cursor())->GetSubDecoder());
}

} // namespace

TEST(ImaAdpcm, BlockAlignSetsTheFramesPerBlock)
{
    struct Case
    {
        int channels;
        int blockAlign;
        int perBlock;
    };
    // A block holds one header frame and 8 frames for each group of 4 bytes per channel. Mono 512:
    // 508 / 4 = 127 groups, 127 * 8 + 1 = 1017. Stereo 1024 gives the same, mono 256 gives 505,
    // and stereo 8 is a bare header with one frame.
    for (const Case& c : {Case{1, 512, 1017}, Case{2, 1024, 1017}, Case{1, 256, 505}, Case{2, 8, 1}})
    {
        const auto signal = TestSignal(3000, c.channels);
        DecodeSession session(ImaAdpcmWave(signal, c.channels, c.blockAlign, 22050), DecoderMSWavFactory);
        ASSERT_NE(Ima(session), nullptr);
        EXPECT_EQ(Ima(session)->GetSamplesPerBlock(), c.perBlock) << c.channels << "/" << c.blockAlign;
        EXPECT_EQ(session.params().channels, c.channels);
        EXPECT_EQ(session.params().bitsPerSample, 16);
        EXPECT_EQ(session.params().sampleRate, 22050);
        // Counted in frames, so stereo gives 3000 as well. It is no multiple of the block length:
        // three blocks of 1017 would hold 3051.
        EXPECT_EQ(session.params().numSamples, 3000);
    }
}

TEST(ImaAdpcm, OutputMatchesTheReferenceDecoderSampleForSample)
{
    const ReferenceImaDecoder reference;
    for (int channels : {1, 2, 6})
        for (bool shortLastBlock : {false, true})
        {
            // Scaled by the channels, so the layouts all have 505 frames per block. The 4321
            // frames fill eight blocks (4040) and leave 281 for the ninth.
            const int blockAlign = 256 * channels;
            const auto signal = TestSignal(4321, channels, 20000.0);
            const Bytes data = EncodeImaAdpcm(signal, channels, blockAlign, shortLastBlock);
            auto expected = reference.Decode(data, channels, blockAlign);
            ASSERT_GE(expected.size(), signal.size());
            // The reference decodes whole groups and knows no frame count, so it may return frames
            // past the end of the signal; these are cut off.
            expected.resize(signal.size());

            DecodeSession session(ImaAdpcmWave(signal, channels, blockAlign, 44100, shortLastBlock),
                                  DecoderMSWavFactory);
            ASSERT_EQ(session.params().numSamples, 4321);
            const auto decoded = ToSamples(session.DecodeAll(1000 * channels, 1 << 24));
            EXPECT_EQ(decoded, expected) << channels << " channels, short last block " << shortLastBlock;
            EXPECT_FALSE(session.cursor()->HasData());
        }
}

TEST(ImaAdpcm, TheFactCountCutsTheLastBlock)
{
    const auto signal = TestSignal(2500, 1);
    DecodeSession session(ImaAdpcmWave(signal, 1, 512, 22050), DecoderMSWavFactory);
    std::vector<std::int16_t> block(1017);
    std::int32_t frames[3] = {};
    // Decode takes and returns bytes; halving gives mono 16-bit frames. 2500 frames split into
    // 1017 + 1017 + 466, so the third call comes back short.
    for (int i = 0; i < 3; ++i)
        frames[i] = session.cursor()->Decode(block.data(), 1017 * 2) / 2;
    EXPECT_EQ(frames[0], 1017);
    EXPECT_EQ(frames[1], 1017);
    EXPECT_EQ(frames[2], 466);
    EXPECT_FALSE(session.cursor()->HasData());
    // Once the count is used up, a further call gives 0 bytes.
    EXPECT_EQ(session.cursor()->Decode(block.data(), 200), 0);
}

TEST(ImaAdpcm, SeeksPickTheBlockAndTheFrameInside)
{
    const ReferenceImaDecoder reference;
    const auto signal = TestSignal(2500, 1);
    const auto expected = reference.Decode(EncodeImaAdpcm(signal, 1, 512), 1, 512);
    DecodeSession session(ImaAdpcmWave(signal, 1, 512, 22050), DecoderMSWavFactory);
    TamberMSWavSubDecoderIMAADPCM* ima = Ima(session);
    std::int16_t sample = 0;

    // Frame 1017 is the first frame of block 1, hence read index 0, and 1024 bytes is the end of
    // the second 512-byte block.
    ASSERT_EQ(session.cursor()->Seek(1017), 0);
    EXPECT_EQ(ima->GetReadIndex(), 0);
    EXPECT_EQ(ima->GetDataRead(), 1024) << "block 1 was read";
    ASSERT_EQ(session.cursor()->Decode(&sample, 2), 2);
    EXPECT_EQ(sample, expected[1017]);

    // One frame further lies in the same block at index 1, the first frame that comes from a code
    // and not from the header.
    ASSERT_EQ(session.cursor()->Seek(1018), 0);
    EXPECT_EQ(ima->GetReadIndex(), 1);
    ASSERT_EQ(session.cursor()->Decode(&sample, 2), 2);
    EXPECT_EQ(sample, expected[1018]);

    // Valid positions run from 0 to 2499; the frame count itself is already out of range and is
    // refused.
    EXPECT_EQ(session.cursor()->Seek(2500), -1);
    EXPECT_EQ(session.cursor()->Seek(2499), 0);

    // A seek into the last block keeps every frame up to the end.
    ASSERT_EQ(session.cursor()->Seek(2400), 0);
    // Frame 2400 is frame 366 of block 2 (2400 - 2034), and 466 - 366 = 100 frames are left.
    const auto tail = ToSamples(session.DecodeAll(64, 1 << 20));
    ASSERT_EQ(tail.size(), 100u);
    EXPECT_EQ(std::vector<std::int16_t>(expected.begin() + 2400, expected.begin() + 2500), tail);
}

TEST(ImaAdpcm, ALoopingCursorFillsTheRequestFromFrameZeroAgain)
{
    const ReferenceImaDecoder reference;
    const auto signal = TestSignal(1500, 2);
    const auto once = reference.Decode(EncodeImaAdpcm(signal, 2, 512), 2, 512);
    DecodeSession session(ImaAdpcmWave(signal, 2, 512, 22050), DecoderMSWavFactory);
    session.cursor()->SetLoop(true);
    // 4000 frames are two full passes of 1500 and 1000 frames of a third, so one Decode call has
    // to wrap twice.
    std::vector<std::int16_t> out(2 * 4000);
    ASSERT_EQ(session.cursor()->Decode(out.data(), static_cast<std::int32_t>(out.size() * 2)),
              static_cast<std::int32_t>(out.size() * 2));
    // The wrap comes at the frame count, 1500, and not at the end of the third 505-frame block,
    // 1515.
    for (std::size_t frame = 0; frame < 4000; ++frame)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(out[frame * 2 + c], once[(frame % 1500) * 2 + c]) << "frame " << frame;
    // A looping cursor still has data after any number of passes.
    EXPECT_TRUE(session.cursor()->HasData());
}

TEST(ImaAdpcm, WithoutAFactChunkThereIsNothingToPlay)
{
    const auto signal = TestSignal(600, 1);
    WaveFormatSpec format;
    format.formatTag = 17;
    format.blockAlign = 256;
    format.bitsPerSample = 4;
    // No Fact call here, so the frame count is 0 although the data chunk is full. With no frames,
    // even position 0 is out of range for Seek.
    DecodeSession session(WaveWriter().Format(format).Data(EncodeImaAdpcm(signal, 1, 256)).Build(),
                          DecoderMSWavFactory);
    EXPECT_EQ(session.params().channels, 1);
    EXPECT_EQ(session.params().numSamples, 0);
    EXPECT_FALSE(session.cursor()->HasData());
    std::int16_t out[16];
    EXPECT_EQ(session.cursor()->Decode(out, sizeof(out)), 0);
    EXPECT_EQ(session.cursor()->Seek(0), -1);
}

TEST(ImaAdpcm, AFactCountBeyondTheDataIsTakenAsGivenAndAShortBlockReadsZeros)
{
    const ReferenceImaDecoder reference;
    // Exactly two full blocks of 1017 frames, so the cut below falls in the second.
    const auto signal = TestSignal(1017 * 2, 1);
    Bytes data = EncodeImaAdpcm(signal, 1, 512);
    // Cut the data inside block 1: its header and 10 bytes of groups remain (3 groups decoded whole,
    // the missing bytes of the last one as zeros).
    data.resize(512 + 4 + 10);
    WaveFormatSpec format;
    format.formatTag = 17;
    format.blockAlign = 512;
    format.bitsPerSample = 4;
    DecodeSession session(WaveWriter().Format(format).Fact(1000000).Data(data).Build(), DecoderMSWavFactory);
    // The length is the fact chunk's; decoding still ends with the data.
    EXPECT_EQ(session.params().numSamples, 1000000);
    const auto decoded = ToSamples(session.DecodeAll(512, 1 << 20));
    // Block 0 gives 1017 frames; the 14 bytes left of block 1 give 1 + 3 * 8 = 25, so 1042 frames
    // in all and not the million of the fact chunk.
    auto expected = reference.Decode(data, 1, 512);
    EXPECT_EQ(decoded, expected);
}

TEST(ImaAdpcm, AHeaderStepIndexAbove88DecodesAs88)
{
    const ReferenceImaDecoder reference;
    // One mono block of 8 bytes: header (predictor 100, step index 200) and one group of codes.
    Bytes block = {100, 0, 200, 0, 0x71, 0x8F, 0x07, 0xF0};
    Bytes clamped = block;
    // Byte 2 of the header is the step index. The expected output comes from data that already
    // holds 88, so it does not lean on the reference decoder's own clamp.
    clamped[2] = 88;
    WaveFormatSpec format;
    format.formatTag = 17;
    format.blockAlign = 8;
    format.bitsPerSample = 4;
    TamberLogCapture log;
    // Nine frames: the header's one and the eight codes of the group.
    DecodeSession session(WaveWriter().Format(format).Fact(9).Data(block).Build(), DecoderMSWavFactory);
    ASSERT_EQ(session.params().numSamples, 9);
    EXPECT_EQ(ToSamples(session.DecodeAll(64, 1 << 10)), reference.Decode(clamped, 1, 8));
}

TEST(ImaAdpcm, NibbleDecodingClampsThePredictorAndTheStepIndex)
{
    struct Case
    {
        std::int16_t predictor;
        std::uint8_t index;
        std::uint8_t nibble;
        std::int16_t sample;
        std::uint8_t nextIndex;
    };
    const Case cases[] = {
        {0, 0, 8, 0, 0},              // 7 >> 3 is 0: nothing changes, the index stays at 0
        {0, 0, 0, 0, 0},              // index 0 - 1 is held at 0
        {32767, 0, 7, 32767, 8},      // upward past the top is held at 32767
        {32767, 88, 7, 32767, 88},    // the index never passes 88
        {-32768, 88, 15, -32768, 88}, // downward past the bottom is held at -32768
        {1000, 10, 4, 1021, 12},      // step 19: 19 + 19 >> 3
        {1000, 10, 12, 979, 12},
        {0, 200, 0, 4095, 87}, // a state index past the table is used as 88
    };
    for (const Case& c : cases)
    {
        AdpcmState state;
        state.predictor = c.predictor;
        state.stepIndex = c.index;
        // DecodeNibble returns the sample and updates the state in place. In the last case index
        // 200 counts as 88: 32767 >> 3 = 4095 is added, and the index drops to 87.
        EXPECT_EQ(AdpcmDecoder::DecodeNibble(state, c.nibble), c.sample)
            << c.predictor << "/" << int(c.index) << "/" << int(c.nibble);
        EXPECT_EQ(state.stepIndex, c.nextIndex);
    }

    // Whatever the codes, the index stays inside the table.
    AdpcmState state;
    // A fixed start value gives the same codes on every run.
    std::uint32_t random = 7;
    for (int i = 0; i < 10000; ++i)
    {
        random = random * 1664525u + 1013904223u;
        // The top four bits are the code, from 0 to 15.
        AdpcmDecoder::DecodeNibble(state, static_cast<std::uint8_t>(random >> 28));
        ASSERT_LE(state.stepIndex, 88);
    }
    // The two ends of the table: a step of 7 at index 0 and 32767 at index 88.
    EXPECT_EQ(AdpcmDecoder::cAdpcmStepSizeTable[0], 7);
    EXPECT_EQ(AdpcmDecoder::cAdpcmStepSizeTable[88], 32767);
}

// What the engine refuses to load and how it plays sounds at the edge of what it can: headers that
// promise formats the mixer cannot play, buffers sized by the sound, a decoder that claims data it
// never gives, and 8-bit PCM, which loads but is not mixed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::Constant;
using tarn::test::EngineHarness;
using tarn::test::Pcm16Bytes;
using tarn::test::TamberLogCapture;
using tarn::test::WaveFormatSpec;
using tarn::test::WaveWriter;

namespace
{

WaveFormatSpec Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    WaveFormatSpec format;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    return format;
}

// A decoder whose cursors claim 4800 frames of mono 16-bit sound and never decode one.
class ClaimingDecoder : public DecoderInterface
{
public:
    class Cursor : public DecoderCursorInterface
    {
    public:
        Cursor(DecoderInterface* decoder, StreamCursorInterface* stream) : DecoderCursorInterface(decoder, stream)
        {
            m_trackParams.channels = 1;
            m_trackParams.sampleRate = 48000;
            m_trackParams.bitsPerSample = 16;
            m_trackParams.numSamples = 4800;
        }
        std::int32_t Decode(void*, std::int32_t) override { return 0; }
        bool HasData() override { return true; }
        std::int32_t Seek(std::uint32_t) override { return 0; }
    };

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override
    {
        return TamberNew<Cursor>(this, stream);
    }
    void DestroyCursor(DecoderCursorInterface* cursor) override { TamberDelete(cursor); }
    std::int32_t GetType() override { return 7; }
};

DecoderInterface* ClaimingDecoderFactory(void*) { return TamberNew<ClaimingDecoder>(); }

class PlaybackLimits : public ::testing::Test
{
protected:
    std::int32_t ChunkOf(EmitterHandle& handle)
    {
        ScopedReadAccess access(harness.engine().GetEmitterAccess());
        EmitterObj* emitter = harness.engine().GetEmitterObject(handle);
        return emitter ? emitter->GetChunkSize() : -1;
    }

    // The file loaded on the update thread (the loading flags say how), after one source pass.
    DataHandle LoadAsync(const Bytes& wave, std::uint32_t flags)
    {
        StreamMemoryBufferParams memory;
        memory.data = const_cast<std::uint8_t*>(wave.data());
        memory.size = static_cast<std::int32_t>(wave.size());
        memory.copy = true;
        DataHandle async = harness.engine().LoadDataSourceAsync(0, &memory, 1, nullptr, 2, flags);
        harness.engine().UpdateSources();
        return async;
    }

    // Mixes and updates until the emitter is done (at most `rounds` rounds); the mixed blocks.
    std::vector<std::int16_t> PlayToTheEnd(EmitterHandle& emitter, int rounds)
    {
        std::vector<std::int16_t> mixed;
        for (int i = 0; i < rounds && !harness.engine().IsDone(emitter); ++i)
        {
            const std::vector<std::int16_t> block = harness.driver().Mix(1024);
            mixed.insert(mixed.end(), block.begin(), block.end());
            harness.Pass();
        }
        return mixed;
    }

    // A new emitter of the source played from its start until it is done; the mixed blocks.
    std::vector<std::int16_t> PlayOnce(DataHandle& data, int rounds)
    {
        EmitterHandle emitter = harness.engine().CreateEmitter(data, 0, nullptr);
        EXPECT_NE(emitter.GetId(), -1);
        harness.engine().Play(emitter, false, 0.0f);
        harness.Pass();
        std::vector<std::int16_t> mixed = PlayToTheEnd(emitter, rounds);
        EXPECT_TRUE(harness.engine().IsDone(emitter));
        return mixed;
    }

    EngineHarness harness;
};

} // namespace

TEST_F(PlaybackLimits, SampleRatesAndLengthsAreTakenAsGivenWithoutALine)
{
    const Bytes samples(64, 0x80);
    struct Case
    {
        const char* what;
        WaveFormatSpec format;
    };
    const Case cases[] = {
        {"a rate of 0x80000000", Pcm(1, 0x80000000u, 16)},
        {"a rate of 0xFFFFFFFF", Pcm(2, 0xFFFFFFFFu, 16)},
        {"a rate of 0", Pcm(1, 0, 16)},
        {"a rate of 384001", Pcm(1, 384001, 8)},
    };
    TamberLogCapture log;
    for (const Case& c : cases)
    {
        const Bytes wave = WaveWriter().Format(c.format).Data(samples).Build();
        EXPECT_NE(harness.LoadWave(wave).GetId(), -1) << c.what;
        // Loaded on the update thread too: parameters only, into memory, or decoded to raw samples.
        for (std::uint32_t kind : {0u, 1u, 2u})
        {
            DataHandle async = LoadAsync(wave, kind);
            EXPECT_TRUE(harness.engine().IsReady(async)) << c.what << " " << kind;
        }
    }
    std::vector<std::int16_t> raw = Constant(100, 2, 1, 1);
    for (int rate : {1 << 30, 384001, 0, -8000})
        EXPECT_NE(harness.LoadRaw(raw, 2, rate).GetId(), -1) << rate;

    // A negative length loads; it is refused only where it would size an allocation: decoded to
    // raw samples at once or on the update thread.
    TrackParams negative;
    negative.channels = 1;
    negative.sampleRate = 22050;
    negative.bitsPerSample = 16;
    negative.numSamples = -5;
    StreamMemoryBufferParams memory;
    memory.data = raw.data();
    memory.size = 200;
    memory.copy = true;
    DataHandle data = harness.engine().LoadDataSource(0, &memory, 0, &negative, 2);
    ASSERT_NE(data.GetId(), -1);
    EXPECT_EQ(harness.engine().ConvertToRawSource(data).GetId(), -1);
    DataHandle async = harness.engine().LoadDataSourceAsync(0, &memory, 0, &negative, 2, 2);
    harness.Pass();
    EXPECT_FALSE(harness.engine().IsReady(async));
    EXPECT_TRUE(log.Empty()) << log.Lines().front();

    // Fewer than one channel, or fewer than 8 bits, stay refused: a frame needs bytes.
    for (const WaveFormatSpec& format : {Pcm(0, 22050, 16), Pcm(1, 22050, 4)})
        EXPECT_EQ(harness.LoadWave(WaveWriter().Format(format).Data(samples).Build()).GetId(), -1);

    // A rate far above the mix's is played through to its end: 20,000 frames at 1 MHz are 20 ms.
    DataHandle fast = harness.LoadRaw(Constant(20000, 1, 8000), 1, 1000000);
    const std::vector<std::int16_t> mixed = PlayOnce(fast, 40);
    EXPECT_NE(std::count(mixed.begin(), mixed.end(), std::int16_t{0}), static_cast<std::ptrdiff_t>(mixed.size()));
}

TEST_F(PlaybackLimits, SlowSampleRatesLoadAndPlayToTheirEnd)
{
    // Any rate from 1 Hz loads, at once and on the update thread, and keeps its length in time.
    const Bytes samples = Pcm16Bytes(Constant(40, 1, 8000));
    for (const std::uint32_t rate : {1u, 2u, 9u, 500u, 999u})
    {
        const Bytes wave = WaveWriter().Format(Pcm(1, rate, 16)).Data(samples).Build();
        DataHandle data = harness.LoadWave(wave);
        ASSERT_NE(data.GetId(), -1) << rate;
        EXPECT_FLOAT_EQ(harness.engine().GetDuration(data), 40.0f / static_cast<float>(rate)) << rate;
        for (std::uint32_t kind : {0u, 1u, 2u})
        {
            DataHandle async = LoadAsync(wave, kind);
            EXPECT_TRUE(harness.engine().IsReady(async)) << rate << " " << kind;
        }
        std::vector<std::int16_t> raw = Constant(40, 2, 1, 1);
        EXPECT_NE(harness.LoadRaw(raw, 2, static_cast<int>(rate)).GetId(), -1) << rate;
    }

    // 40 frames at 500 Hz are 80 ms, 3840 frames of the 48 kHz mix: heard, then done.
    {
        DataHandle data = harness.LoadWave(WaveWriter().Format(Pcm(1, 500, 16)).Data(samples).Build());
        const std::vector<std::int16_t> mixed = PlayOnce(data, 40);
        EXPECT_NE(std::count(mixed.begin(), mixed.end(), std::int16_t{0}), static_cast<std::ptrdiff_t>(mixed.size()));
    }
    // At 1 Hz the mixer moves by its smallest step, 1/16384 of a frame per output frame: the sound
    // is heard for many of its frames' worth of output, and then it ends.
    {
        DataHandle data = harness.LoadRaw(Constant(6, 1, 8000), 1, 1);
        const std::vector<std::int16_t> mixed = PlayOnce(data, 200);
        EXPECT_GE(mixed.size() / 2, 2u * 16384);
        EXPECT_NE(std::count(mixed.begin(), mixed.end(), std::int16_t{0}), static_cast<std::ptrdiff_t>(mixed.size()));
    }
}

TEST_F(PlaybackLimits, FormatsTheMixerLeavesOutLoadAndPlayWithoutBeingHeard)
{
    // More than two channels, or samples other than 8 or 16 bits: the file loads at once or on the
    // update thread; its emitters play, and nothing of them is mixed.
    WaveFormatSpec wideAlign = Pcm(1, 22050, 16);
    wideAlign.blockAlign = 65535;
    WaveFormatSpec wideSamples = Pcm(1, 22050, 16);
    wideSamples.bitsPerSample = 65535;
    WaveFormatSpec manyChannels = Pcm(1, 22050, 16);
    manyChannels.channels = 65535;
    struct Case
    {
        const char* what;
        WaveFormatSpec format;
        bool plays;
    };
    const Case cases[] = {
        {"three channels", Pcm(3, 22050, 16), true},
        {"six channels", Pcm(6, 48000, 16), true},
        {"24-bit samples", Pcm(1, 22050, 24), true},
        {"32-bit samples", Pcm(2, 48000, 32), true},
        // Headers whose frames the 4800 bytes do not fill: they load, with no frames to play.
        {"65535 channels", manyChannels, false},
        {"65535 bits per sample", wideSamples, false},
        {"block align 65535", wideAlign, false},
    };
    for (const Case& c : cases)
    {
        const Bytes wave = WaveWriter().Format(c.format).Data(Bytes(4800, 0x40)).Build();
        DataHandle data = harness.LoadWave(wave);
        ASSERT_NE(data.GetId(), -1) << c.what;
        for (std::uint32_t kind : {0u, 1u})
        {
            DataHandle async = LoadAsync(wave, kind);
            EXPECT_TRUE(harness.engine().IsReady(async)) << c.what << " " << kind;
        }
        if (!c.plays)
            continue;
        EmitterHandle emitter = harness.engine().CreateEmitter(data, 0, nullptr);
        ASSERT_NE(emitter.GetId(), -1) << c.what;
        harness.engine().Play(emitter, false, 0.0f);
        harness.Pass();
        const std::vector<std::int16_t> mixed = PlayToTheEnd(emitter, 10);
        for (std::size_t i = 0; i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i], 0) << c.what << " " << i;
        EXPECT_TRUE(harness.engine().IsPlaying(emitter)) << c.what;
        harness.engine().KillEmitter(emitter);
    }
}

TEST_F(PlaybackLimits, AnEmittersBuffersHoldATenthOfASecond)
{
    // WAVE cursors hand out no references: the emitter decodes into buffers of its own, each a
    // tenth of a second of frames of (channels x bits) / 8 bytes, rounded down to whole frames,
    // however short the sound.
    WaveFormatSpec twelveBits = Pcm(2, 22050, 16);
    twelveBits.bitsPerSample = 12;
    twelveBits.blockAlign = 3;
    const Bytes shortSound = WaveWriter().Format(Pcm(1, 48000, 16)).Data(Bytes(200, 1)).Build();
    const Bytes longSound = WaveWriter().Format(Pcm(2, 22050, 16)).Data(Bytes(88200, 1)).Build();
    const Bytes oddRate = WaveWriter().Format(Pcm(2, 22051, 16)).Data(Bytes(400, 1)).Build();
    const Bytes packed = WaveWriter().Format(twelveBits).Data(Bytes(300, 1)).Build();
    DataHandle shortData = harness.LoadWave(shortSound);
    DataHandle longData = harness.LoadWave(longSound);
    DataHandle oddData = harness.LoadWave(oddRate);
    DataHandle packedData = harness.LoadWave(packed);
    EmitterHandle shortEmitter = harness.engine().CreateEmitter(shortData, 0, nullptr);
    EmitterHandle longEmitter = harness.engine().CreateEmitter(longData, 0, nullptr);
    EmitterHandle oddEmitter = harness.engine().CreateEmitter(oddData, 0, nullptr);
    EmitterHandle packedEmitter = harness.engine().CreateEmitter(packedData, 0, nullptr);
    EXPECT_EQ(ChunkOf(shortEmitter), 9600) << "4800 frames, though the sound has 100";
    EXPECT_EQ(ChunkOf(longEmitter), 8820);
    EXPECT_EQ(ChunkOf(oddEmitter), 8820) << "8820.4 bytes, down to 2205 whole frames";
    EXPECT_EQ(ChunkOf(packedEmitter), 6615) << "frames of 3 bytes";
    // Buffers of the emitter's own are bounded against memory: a rate in the billions would give
    // each most of a gigabyte. Handed out by reference, the whole track is no buffer of its own.
    EXPECT_EQ(EmitterChunkBytes(2, 0x7FFFFFFF, 16, 100, false), -1);
    EXPECT_EQ(EmitterChunkBytes(2, 192000, 32, 100, false), 153600);
    EXPECT_EQ(EmitterChunkBytes(2, 0x7FFFFFFF, 16, 100000000, true), 200000000);

    EmitterHandle asyncEmitter = harness.engine().CreateEmitterAsync(shortData, 0, nullptr);
    harness.Pass();
    EXPECT_EQ(ChunkOf(asyncEmitter), 9600);

    // And the short sound still plays whole, then ends.
    harness.engine().Play(shortEmitter, false, 0.0f);
    harness.Pass();
    const std::vector<std::int16_t> mixed = PlayToTheEnd(shortEmitter, 20);
    EXPECT_TRUE(harness.engine().IsDone(shortEmitter));
    EXPECT_NE(std::count(mixed.begin(), mixed.end(), std::int16_t{0}), static_cast<std::ptrdiff_t>(mixed.size()));
}

TEST_F(PlaybackLimits, ADecoderThatClaimsDataItNeverGivesEndsTheSound)
{
    const std::int32_t type = harness.engine().RegisterDecoderType(&ClaimingDecoderFactory);
    ASSERT_GT(type, 0);
    std::uint8_t byte = 0;
    StreamMemoryBufferParams memory;
    memory.data = &byte;
    memory.size = 1;
    memory.copy = true;
    DataHandle data = harness.engine().LoadDataSource(0, &memory, type, nullptr, 2);
    ASSERT_NE(data.GetId(), -1);
    for (bool loop : {false, true})
    {
        TamberLogCapture log;
        EmitterHandle emitter = harness.engine().CreateEmitter(data, 0, nullptr);
        harness.engine().Play(emitter, loop, 0.0f);
        PlayToTheEnd(emitter, 20);
        EXPECT_TRUE(harness.engine().IsDone(emitter)) << "loop " << loop;
        EXPECT_FALSE(harness.engine().IsPlaying(emitter)) << "loop " << loop;
        // It ends silently.
        EXPECT_TRUE(log.Empty()) << "loop " << loop;

        // Asked to play again, it tries again, and ends again.
        harness.engine().Play(emitter, false, 0.0f);
        PlayToTheEnd(emitter, 20);
        EXPECT_TRUE(harness.engine().IsDone(emitter)) << "loop " << loop;
        harness.engine().KillEmitter(emitter);
    }
}

TEST_F(PlaybackLimits, EightBitPcmLoadsAndPlaysWithoutBeingHeard)
{
    // The mixer takes only 16-bit samples: an 8-bit file loads and its emitter plays, but nothing
    // of it is mixed and its queue is never consumed, so it does not run out.
    const Bytes mono(4800, 200);
    const Bytes stereo(2 * 2205, 255);
    for (const Bytes& wave : {WaveWriter().Format(Pcm(1, 48000, 8)).Data(mono).Build(),
                              WaveWriter().Format(Pcm(2, 22050, 8)).Data(stereo).Build()})
    {
        DataHandle data = harness.LoadWave(wave);
        ASSERT_NE(data.GetId(), -1);
        EmitterHandle emitter = harness.engine().CreateEmitter(data, 0, nullptr);
        harness.engine().Play(emitter, false, 0.0f);
        harness.Pass();
        const std::vector<std::int16_t> mixed = PlayToTheEnd(emitter, 20);
        ASSERT_EQ(mixed.size(), 2u * 1024 * 20);
        for (std::size_t i = 0; i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i], 0) << i;
        EXPECT_TRUE(harness.engine().IsPlaying(emitter));
        EXPECT_FALSE(harness.engine().IsDone(emitter));
        harness.engine().KillEmitter(emitter);
    }
}

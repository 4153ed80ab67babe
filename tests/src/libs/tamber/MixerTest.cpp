// The software mixer: the 3D formulas of a voice, its queue, and blocks mixed sample for sample
// against the integer formulas (Q14 gains, 16-bit saturation, ramps and end fades).

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DriverCallbackInterface.h"
#include "src/libs/tamber/src/DriverQSA.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/SoundSignals.h"

using namespace tamber;

namespace
{

// The frame count is left at 0; a mixer source gets its length from the uploads.
TrackParams Format(int channels, int rate, int bits = 16)
{
    TrackParams format;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    format.numSamples = 0;
    return format;
}

// Takes 64 bits, so a sum of voices can be formed in full before it is cut: 40000 becomes 32767
// and -40000 becomes -32768.
std::int16_t Saturate(std::int64_t value)
{
    return static_cast<std::int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

// A mixer with the device's settings (48 kHz, 4096-byte fragments) and the default 3D parameters.
class TestMixer : public DriverCallbackInterface
{
public:
    TestMixer()
    {
        // Rate and period are static and so shared by all sources of all mixers. They are set
        // before any source is made. The period is 4096 / 48000 s, about 85 ms.
        DriverCallbackSourceInterface::SetDriverSampleRate(48000);
        DriverCallbackSourceInterface::SetDriverCallbackPeriod(4096.0 / 48000.0);
        Init(nullptr);
        SetDefaultParameter();
        m_running = true;
    }
    // The mixer owns its sources. Clearing the list afterwards leaves no freed pointers in it for
    // the base class.
    ~TestMixer() override
    {
        for (DriverCallbackSourceInterface* source : m_sources)
            TamberDelete(source);
        m_sources.Clear();
    }

    void Shutdown() override {}
    void Suspend() override {}
    void Resume() override {}
    void PrintDebug() override {}
    DriverSourceInterface* CreateDriverSource(void* format, void* params, int) override
    {
        // The id comes from a running counter; a source made with id 0 would be inert, as the
        // queue test below shows.
        DriverQSASource* source =
            TamberNew<DriverQSASource>(format, params, static_cast<std::uint32_t>(m_nextSourceId++));
        m_sources.Append(source);
        return source;
    }
    // Does nothing: a source stays in the list until the mixer itself goes.
    void DestroyDriverSource(DriverSourceInterface*) override {}

    // The factory takes the buffer count by address, as its second argument. The pointer returned
    // still belongs to the mixer.
    DriverCallbackSourceInterface* Add(int channels, int rate, int bits = 16, std::int32_t buffers = 3)
    {
        TrackParams format = Format(channels, rate, bits);
        return static_cast<DriverCallbackSourceInterface*>(CreateDriverSource(&format, &buffers, 0));
    }

    // One block; the output starts as a pattern that the mix must overwrite.
    std::vector<std::int16_t> Mix(int frames)
    {
        // Two samples per frame. The pattern is not zero, so a block that the mixer leaves
        // untouched fails the silence checks.
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 0x5555);
        FillBuffer(out.data(), frames);
        return out;
    }
};

// Keeps uploaded samples alive (the source references them) and uploads them in chunks.
class Feeder
{
public:
    // Copies the samples first and uploads the copy, so the caller's vector may be a temporary.
    // The size is passed in bytes, two for each sample.
    void Upload(DriverSourceInterface* source, const std::vector<std::int16_t>& samples)
    {
        m_chunks.push_back(samples);
        source->UploadData(m_chunks.back().data(), static_cast<std::int32_t>(m_chunks.back().size() * 2));
    }
    // Splits interleaved samples into chunks of the given frame counts.
    void UploadChunks(DriverSourceInterface* source, const std::vector<std::int16_t>& samples, int channels,
                      const std::vector<int>& frames)
    {
        std::size_t at = 0;
        for (int count : frames)
        {
            // Counts are in frames, the vector in samples. The counts together must not exceed the
            // signal.
            const std::size_t length = static_cast<std::size_t>(count) * channels;
            Upload(source, std::vector<std::int16_t>(samples.begin() + at, samples.begin() + at + length));
            at += length;
        }
    }

private:
    // A deque, because appending to it does not move the chunks already there and the sources
    // still point into them.
    std::deque<std::vector<std::int16_t>> m_chunks;
};

// Interleaved stereo, one left and one right value for each frame.
std::vector<std::int16_t> Constant(int frames, std::int16_t left, std::int16_t right)
{
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i)
    {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

class Mixer : public ::testing::Test
{
protected:
    // The allocator hook is static, so a test that stops early would pass it on to the next. This
    // body runs before the members are destroyed, so the mixer goes with the default allocator
    // back in place.
    ~Mixer() override { DriverCallbackInterface::SetScratchAllocator(nullptr); }
    TestMixer mixer;
    Feeder feeder;
};

} // namespace

// --- 3D formulas -------------------------------------------------------------------------------

TEST_F(Mixer, EqualPowerPanStraightAheadAndToTheSide)
{
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    std::int32_t left = 0;
    std::int32_t right = 0;

    float ahead[3] = {0.0f, 0.0f, -3.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, ahead);
    mixer.Mix(16); // publishes the listener to the mixer
    source->GetStereoPanning(left, right);
    // Equal power puts cos 45° on each side: 0.7071 * 16384 = 11585.
    EXPECT_EQ(left, 11585);
    EXPECT_EQ(right, 11585);

    // From here the position is read as an offset from the listener.
    int relative = 1;
    float side[3] = {1.0f, 0.0f, 0.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_RELATIVE, &relative);
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, side);
    source->GetStereoPanning(left, right);
    // +X is fully right: nothing on the left and 16384, unity in Q14, on the right.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 16384);

    float leftSide[3] = {-2.0f, 0.0f, 0.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, leftSide);
    source->GetStereoPanning(left, right);
    // The distance of 2 does not matter here; the pan follows the direction alone.
    EXPECT_EQ(left, 16384);
    EXPECT_EQ(right, 0);

    // A source at the listener is heard from straight ahead.
    float origin[3] = {0.0f, 0.0f, 0.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, origin);
    source->GetStereoPanning(left, right);
    EXPECT_EQ(left, 11585);
    EXPECT_EQ(right, 11585);
}

TEST_F(Mixer, DistanceModelsAtSampleDistances)
{
    struct Case
    {
        std::int32_t model;
        float reference;
        float maximum;
        float rolloff;
        float distance;
        std::int32_t gain;
    };
    // Gains are Q14, so 16384 is unity. Model 4 at distance 6: 1 - (6 - 1) / (11 - 1) = 0.5, or
    // 8192. Model 3 at distance 0: 1 + 1 / 10 = 1.1, or 18022.
    const Case cases[] = {
        {4, 1.0f, 11.0f, 1.0f, 6.0f, 8192},   // halfway between reference and maximum
        {4, 1.0f, 11.0f, 1.0f, 20.0f, 0},     // beyond the maximum
        {3, 1.0f, 11.0f, 1.0f, 0.0f, 18022},  // no clamp: 1.1 inside the reference distance
        {4, 1.0f, 11.0f, 1.0f, 0.0f, 16384},  // clamped to the reference distance
        {3, 5.0f, 5.0f, 1.0f, 2.0f, 16384},   // no range: unity
        {1, 1.0f, 100.0f, 1.0f, 2.0f, 8192},  // 1 / 2
        {1, 1.0f, 100.0f, 1.0f, 0.0f, 16384}, // denominator 0: unity
        {2, 1.0f, 10.0f, 1.0f, 0.5f, 16384},  // clamped up to the reference distance
        {2, 1.0f, 10.0f, 1.0f, 40.0f, 1638},  // clamped down to the maximum: 1 / 10
        {5, 1.0f, 100.0f, 0.5f, 4.0f, 8192},  // 4 ^ -0.5
        {5, 0.0f, 100.0f, 0.5f, 4.0f, 16384}, // no reference distance: unity
        {6, 1.0f, 16.0f, 0.5f, 64.0f, 4096},  // clamped to 16: 16 ^ -0.5
        {0, 1.0f, 10.0f, 1.0f, 50.0f, 16384}, // no attenuation
        {7, 1.0f, 10.0f, 1.0f, 50.0f, 16384},
    };
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    for (const Case& c : cases)
    {
        std::int32_t model = c.model;
        mixer.Set3DParameter(TAMBER_3D_GENERAL_DISTANCE_MODEL, &model);
        // The distance model is a setting of the mixer and reaches the sources with the next mixed
        // block.
        mixer.Mix(1);
        float reference = c.reference;
        float maximum = c.maximum;
        float rolloff = c.rolloff;
        // Put on the Y axis, where the coordinate is the distance itself.
        float position[3] = {0.0f, c.distance, 0.0f};
        // One source serves all the cases, so each case sets every parameter it depends on.
        source->Set3DParameter(TAMBER_3D_SOURCE_REFERENCE_DISTANCE, &reference);
        source->Set3DParameter(TAMBER_3D_SOURCE_MAX_DISTANCE, &maximum);
        source->Set3DParameter(TAMBER_3D_SOURCE_ROLLOFF_FACTOR, &rolloff);
        source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, position);
        // Off by one is allowed for the rounding of the float result to Q14.
        EXPECT_NEAR(source->GetDistanceGain(), c.gain, 1) << "model " << c.model << " at distance " << c.distance;
    }
}

TEST_F(Mixer, ConeGainOnTheAxisBehindAndBetween)
{
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    mixer.Mix(1);
    // Cone angles are full widths: 90 means 45° to each side of the axis, 180 means 90°.
    float inner = 90.0f;
    float outer = 180.0f;
    float outerGain = 0.25f;
    float position[3] = {0.0f, 0.0f, -5.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_CONE_INNER_ANGLE, &inner);
    source->Set3DParameter(TAMBER_3D_SOURCE_CONE_OUTER_ANGLE, &outer);
    source->Set3DParameter(TAMBER_3D_SOURCE_CONE_OUTER_GAIN, &outerGain);
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, position);

    // 67.5° is halfway between the half angles 45° and 90°, so the gain is halfway between 1 and
    // 0.25: 0.625 * 16384 = 10240.
    const double angle = 67.5 * M_PI / 180.0;
    struct Case
    {
        float direction[3];
        std::int32_t gain;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f}, 16384}, // pointing at the listener
        {{0.0f, 0.0f, -1.0f}, 4096}, // pointing away
        {{static_cast<float>(std::sin(angle)), 0.0f, static_cast<float>(std::cos(angle))}, 10240},
        {{0.0f, 0.0f, 0.0f}, 16384}, // no direction: no cone
    };
    for (const Case& c : cases)
    {
        // Copied because the case is const and Set3DParameter takes a pointer to writable data.
        float direction[3] = {c.direction[0], c.direction[1], c.direction[2]};
        source->Set3DParameter(TAMBER_3D_SOURCE_DIRECTION, direction);
        EXPECT_NEAR(source->GetDirectionalGain(), c.gain, 1);
    }

    // The listener standing at the source counts as on the axis: unity, not NaN.
    float here[3] = {0.0f, 0.0f, 0.0f};
    float away[3] = {0.0f, 0.0f, -1.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, here);
    source->Set3DParameter(TAMBER_3D_SOURCE_DIRECTION, away);
    // The vector from source to listener has length zero here, so there is no angle to work out
    // and the cone must drop out.
    EXPECT_EQ(source->GetDirectionalGain(), 16384);
}

TEST_F(Mixer, DopplerPitch)
{
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    float position[3] = {0.0f, 0.0f, -10.0f};
    // A tenth of 343.3. The source sits at z = -10 and the listener at the origin, so +Z is
    // towards the listener. The pitch is 16384 / 0.9 = 18204.
    float approaching[3] = {0.0f, 0.0f, 34.33f};
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, position);
    source->Set3DParameter(TAMBER_3D_SOURCE_VELOCITY, approaching);
    mixer.Mix(1);
    // (c) / (c − v) at a tenth of the speed of sound.
    EXPECT_NEAR(source->GetDopplerPitch(), 18204, 2);

    float supersonic[3] = {0.0f, 0.0f, 400.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_VELOCITY, supersonic);
    // At or above the speed of sound the quotient makes no sense, and the pitch falls back to
    // unity. The source's own parameters count at once, without a block in between.
    EXPECT_EQ(source->GetDopplerPitch(), 16384);

    float receding[3] = {0.0f, 0.0f, -1000000.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_VELOCITY, receding);
    // The formula alone would give about 5.6, so 16 is the lowest pitch returned.
    EXPECT_EQ(source->GetDopplerPitch(), 16);

    float off = 0.0f;
    source->Set3DParameter(TAMBER_3D_SOURCE_VELOCITY, approaching);
    mixer.Set3DParameter(TAMBER_3D_GENERAL_DOPPLER_FACTOR, &off);
    // The Doppler factor belongs to the mixer, so it takes a mixed block before the source sees
    // it.
    mixer.Mix(1);
    EXPECT_EQ(source->GetDopplerPitch(), 16384);
}

TEST_F(Mixer, DopplerFactorZeroKeepsAMovingSourceOnTheCopyPathAtUnityPitch)
{
    float off = 0.0f;
    mixer.Set3DParameter(TAMBER_3D_GENERAL_DOPPLER_FACTOR, &off);
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    float position[3] = {0.0f, 0.0f, -10.0f};
    float velocity[3] = {0.0f, 0.0f, 100.0f};
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, position);
    source->Set3DParameter(TAMBER_3D_SOURCE_VELOCITY, velocity);
    const std::vector<std::int16_t> signal = tarn::test::TestSignal(2048, 1);
    feeder.Upload(source, signal);
    source->Play();
    const std::vector<std::int16_t> out = mixer.Mix(1024);
    // A step of 16384 is one source frame per output frame, which needs no interpolation. With
    // Doppler on, a speed of 100 would have raised it.
    EXPECT_EQ(source->GetStep(), 16384);
    // Straight ahead at distance 10 (inverse clamped): 0.1, then the equal-power pan.
    const std::int64_t total = (16384LL * ((16384LL * source->GetDistanceGain()) >> 14)) >> 14;
    // Each product is shifted down before the next, as the mixer does, since the dropped
    // remainders count. A distance gain of 1638 gives (11585 * 1638) >> 14 = 1158.
    const std::int64_t side = (11585 * total) >> 14;
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ(out[2 * i], (signal[i] * side) >> 14) << i;
        ASSERT_EQ(out[2 * i + 1], (signal[i] * side) >> 14) << i;
    }
}

TEST_F(Mixer, GainAndPitchAreClamped)
{
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    // The lower limit is one step of Q14 and not zero, so a playing voice still moves on. The
    // upper limit is 2.
    const struct
    {
        float pitch;
        float expected;
    } pitches[] = {{3.0f, 2.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}, {0.0f, 1.0f / 16384}, {-1.0f, 1.0f / 16384}};
    for (const auto& c : pitches)
    {
        source->SetPitch(c.pitch);
        EXPECT_FLOAT_EQ(source->GetPitch(), c.expected) << c.pitch;
    }
    // Gains outside 0 to 1 are held at the nearer end.
    const struct
    {
        float gain;
        float expected;
    } gains[] = {{2.0f, 1.0f}, {0.25f, 0.25f}, {-1.0f, 0.0f}};
    for (const auto& c : gains)
    {
        source->SetGain(c.gain);
        EXPECT_FLOAT_EQ(source->GetGain(), c.expected) << c.gain;
    }
}

// --- Mixing ------------------------------------------------------------------------------------

TEST_F(Mixer, TwoVoicesEqualTheIntegerFormulasSampleForSample)
{
    DriverCallbackSourceInterface* stereo = mixer.Add(2, 48000);
    DriverCallbackSourceInterface* mono = mixer.Add(1, 48000);
    // One half and one quarter are exact in Q14, 8192 and 4096, so the expected values carry no
    // rounding from the gain.
    stereo->SetGain(0.5f);
    mono->SetGain(0.25f);
    const std::vector<std::int16_t> a = tarn::test::TestSignal(5000, 2, 30000.0);
    const std::vector<std::int16_t> b = tarn::test::TestSignal(5000, 1, 30000.0);
    // Slot boundaries fall inside the blocks.
    feeder.UploadChunks(stereo, a, 2, {1500, 2000, 1500});
    // The mono slots end at frames 1000 and 4000, the stereo ones at 1500 and 3500, while the
    // blocks end at 1024, 2048, 3072 and 4096.
    feeder.UploadChunks(mono, b, 1, {1000, 3000, 1000});
    stereo->Play();
    mono->Play();

    // The mono voice sits at the listener: straight ahead, no attenuation.
    const std::int64_t monoGain = (11585 * 4096) >> 14;
    // Four blocks use 4096 of the 5000 frames, so the fade at the end of the queue stays out of
    // the comparison.
    for (int block = 0; block < 4; ++block)
    {
        const std::vector<std::int16_t> out = mixer.Mix(1024);
        for (int i = 0; i < 1024; ++i)
        {
            const int frame = block * 1024 + i;
            const std::int64_t m = (b[frame] * monoGain) >> 14;
            // Each voice is scaled and shifted on its own, and just the sum is saturated. The
            // stereo voice is not panned: its channels go straight to left and right.
            ASSERT_EQ(out[2 * i], Saturate(((a[2 * frame] * 8192) >> 14) + m)) << frame;
            ASSERT_EQ(out[2 * i + 1], Saturate(((a[2 * frame + 1] * 8192) >> 14) + m)) << frame;
        }
    }
    // The offset is in bytes: 4 for a stereo frame and 2 for a mono one.
    EXPECT_EQ(stereo->GetByteOffset(), 4096 * 4);
    EXPECT_EQ(mono->GetByteOffset(), 4096 * 2);
}

TEST_F(Mixer, AVoiceCloserThanItsReferenceDistanceIsMixedAboveTwiceItsLevel)
{
    // Unclamped inverse distance at a quarter of the reference distance: 4.0, so each channel's
    // gain is above 2.0, past what 16 bits hold.
    std::int32_t model = 1;
    // Model 1 does not clamp the distance: 1 / (1 + (0.25 - 1)) = 4.
    mixer.Set3DParameter(TAMBER_3D_GENERAL_DISTANCE_MODEL, &model);
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    float ahead[3] = {0.0f, 0.0f, -0.25f};
    source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, ahead);
    const std::vector<std::int16_t> signal = tarn::test::TestSignal(2048, 1, 6000.0);
    feeder.UploadChunks(source, signal, 1, {1024, 1024});
    source->Play();
    // Passes the distance model on to the source and uses up 16 frames, which is why the
    // comparison below starts at signal[16].
    mixer.Mix(16);

    std::int32_t left = 0;
    std::int32_t right = 0;
    source->GetStereoPanning(left, right);
    const std::int64_t gain = (static_cast<std::int64_t>(left) * source->GetDistanceGain()) >> 14;
    ASSERT_EQ(left, right);
    // 11585 * 4 = 46340. Kept in a signed 16-bit value, this gain would turn negative.
    ASSERT_GT(gain, 32767);
    const std::vector<std::int16_t> out = mixer.Mix(1024);
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ(out[2 * i], Saturate((signal[16 + i] * gain) >> 14)) << i;
        ASSERT_EQ(out[2 * i + 1], out[2 * i]) << i;
    }
}

TEST_F(Mixer, FullScaleSourcesInPhaseSaturate)
{
    std::vector<std::int16_t> loud;
    for (int i = 0; i < 512; ++i)
    {
        // Samples alternate between the two extremes, with left and right opposed, so both limits
        // are met on both sides.
        loud.push_back(i % 2 ? -32768 : 32767);
        loud.push_back(i % 2 ? 32767 : -32768);
    }
    // The same data twice: the sums are 65534 and -65536, far past 16 bits, and a sum that wrapped
    // round would land near zero.
    for (int n = 0; n < 2; ++n)
    {
        DriverCallbackSourceInterface* source = mixer.Add(2, 48000);
        feeder.Upload(source, loud);
        source->Play();
    }
    // The queue ends exactly with the block. Such an ending is not faded: the last frames are
    // still at full scale.
    const std::vector<std::int16_t> out = mixer.Mix(512);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], loud[i] > 0 ? 32767 : -32768) << i;
}

TEST_F(Mixer, QueueEndingInsideABlockFadesOverTheFramesLeft)
{
    const struct
    {
        // The fade covers the last 144 frames, or all of them if there are fewer: 500 - 144 = 356,
        // while 100 frames fade from the first.
        int frames;
        int fadeStart;
        int fadeLength;
    } cases[] = {{100, 0, 100}, {500, 356, 144}};
    for (const auto& c : cases)
    {
        TestMixer local;
        Feeder data;
        DriverCallbackSourceInterface* source = local.Add(2, 48000);
        data.Upload(source, Constant(c.frames, 20000, -20000));
        source->Play();
        const std::vector<std::int16_t> out = local.Mix(1024);

        std::int32_t gain = 16384;
        // Integer division: 16384 / 144 = 113. After 144 steps the gain is 16384 - 16272 = 112, so
        // the last frame is very quiet but not zero.
        const std::int32_t slope = -(16384 / c.fadeLength);
        for (int k = 0; k < 1024; ++k)
        {
            std::int32_t left = 0;
            std::int32_t right = 0;
            if (k < c.frames)
            {
                // The gain is lowered before it is used, so the first frame of the fade is already
                // below unity.
                if (k >= c.fadeStart)
                    gain += slope;
                left = (20000 * gain) >> 14;
                // A right shift rounds down, so the negative side is not always the exact mirror
                // of the positive one.
                right = (-20000 * gain) >> 14;
            }
            ASSERT_EQ(out[2 * k], left) << c.frames << " frame " << k;
            ASSERT_EQ(out[2 * k + 1], right) << c.frames << " frame " << k;
        }
        EXPECT_EQ(source->GetState(), TAMBER_SOURCE_STOPPED);
        // The voice has moved on by the frames it had, not by the length of the block.
        EXPECT_EQ(source->GetByteOffset(), c.frames * 4);
    }
}

TEST_F(Mixer, FirstFillStartsAtFullGainAndAResumedSourceRampsFromSilence)
{
    DriverCallbackSourceInterface* source = mixer.Add(2, 48000);
    // 144 frames are 3 ms at 48 kHz. At 22050 Hz the same time is 66.15 frames, cut to 66, as
    // checked at the end.
    EXPECT_EQ(source->GetRampFrames(), 144);
    feeder.Upload(source, Constant(4096, 16000, 16000));
    source->Play();
    std::vector<std::int16_t> out = mixer.Mix(1024);
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(out[2 * k], 16000) << k;

    source->Pause();
    // The state changes with the call itself; no block has to be mixed first.
    EXPECT_EQ(source->GetState(), TAMBER_SOURCE_PAUSED);
    out = mixer.Mix(1024);
    for (std::int16_t sample : out)
        ASSERT_EQ(sample, 0);

    source->Play();
    out = mixer.Mix(1024);
    const std::int32_t slope = 16384 / 144;
    for (int k = 0; k < 1024; ++k)
    {
        // The first frame has one step of gain, 113, and not zero. From frame 144 the gain stays
        // at 113 * 144 = 16272 for the rest of the block, a little below unity.
        const std::int32_t gain = slope * (k < 144 ? k + 1 : 144);
        ASSERT_EQ(out[2 * k], (16000 * gain) >> 14) << k;
        ASSERT_EQ(out[2 * k + 1], (16000 * gain) >> 14) << k;
    }
    // The ramp has arrived: the next block is at the target again.
    out = mixer.Mix(1024);
    // 16000 is reached exactly here, because a new block starts from the target gain and not from
    // the 16272 the ramp added up to.
    EXPECT_EQ(out[0], 16000);
    EXPECT_EQ(out[2047], 16000);

    EXPECT_EQ(mixer.Add(1, 22050)->GetRampFrames(), 66);
}

TEST_F(Mixer, AGainRampRunsOnAcrossASlotBorderWithoutPassingItsTarget)
{
    // The resumed voice ramps from silence over 144 frames; its slot ends 34 frames in. The ramp
    // goes on in the next slot as one ramp and stops at the target gain, never above it.
    DriverCallbackSourceInterface* source = mixer.Add(2, 48000);
    // 50 frames less the 16 mixed before the pause leave the 34 after which the slot ends.
    feeder.Upload(source, Constant(50, 16000, 16000));
    feeder.Upload(source, Constant(4000, 16000, 16000));
    source->Play();
    mixer.Mix(16);
    // Pause and Play with no block in between still make the voice start again from silence.
    source->Pause();
    source->Play();
    const std::vector<std::int16_t> out = mixer.Mix(1024);
    const std::int32_t slope = 16384 / 144;
    for (int k = 0; k < 1024; ++k)
    {
        // The same formula as for a single slot: the border at frame 34 must not show, neither as
        // a new ramp nor as a jump.
        const std::int32_t gain = slope * (k < 144 ? k + 1 : 144);
        ASSERT_EQ(out[2 * k], (16000 * gain) >> 14) << k;
        // 16000 is the level at full gain, so a ramp that went on past its 144 frames would be
        // caught here.
        ASSERT_LE(out[2 * k], 16000) << k;
    }
}

TEST_F(Mixer, InterpolatingPathReadsBetweenFramesAcrossSlots)
{
    // 24 kHz into 48 kHz: a step of one half.
    DriverCallbackSourceInterface* source = mixer.Add(1, 24000);
    const std::vector<std::int16_t> signal = tarn::test::TestSignal(3000, 1, 30000.0);
    feeder.UploadChunks(source, signal, 1, {1000, 1000, 1000});
    source->Play();
    // Two blocks use 2048 * 0.5 = 1024 source frames, so the first slot border, at 1000, is
    // crossed. Output frame 1999 reads between source frames 999 and 1000, which lie in different
    // slots.
    for (int block = 0; block < 2; ++block)
    {
        const std::vector<std::int16_t> out = mixer.Mix(1024);
        EXPECT_EQ(source->GetStep(), 8192);
        for (int i = 0; i < 1024; ++i)
        {
            // The position is Q14: the upper bits are the source frame and the low 14 the
            // fraction. Output frame 3 is at 24576, frame 1 and a half, so it lies midway between
            // frames 1 and 2.
            const std::int64_t p = static_cast<std::int64_t>(block * 1024 + i) * 8192;
            const std::int64_t index = p >> 14;
            const std::int32_t x =
                signal[index] + static_cast<std::int32_t>(((p & 16383) * (signal[index + 1] - signal[index])) >> 14);
            // The interpolated value is cut to an integer before the gain is applied; doing both
            // in one product would round differently.
            ASSERT_EQ(out[2 * i], (x * 11585) >> 14) << block << ":" << i;
            ASSERT_EQ(out[2 * i + 1], (x * 11585) >> 14) << block << ":" << i;
        }
    }
    // The play position counts the frames the queue moved on by.
    EXPECT_EQ(source->GetByteOffset(), 1024 * 2);
}

TEST_F(Mixer, InterpolatingPathEqualsTheIntegerFormulaForEveryRateAndLayout)
{
    // Odd block lengths leave frames over after the wide loops; slots end inside blocks.
    const struct
    {
        int channels;
        int rate;
        float gain;
    } cases[] = {{2, 44100, 0.5f}, {2, 22050, 1.0f}, {2, 32000, 0.8f}, {1, 44100, 1.0f}, {1, 11025, 0.3f}};
    for (const auto& c : cases)
    {
        // A new mixer for each case, so neither play position nor gain comes over from the last
        // one.
        TestMixer local;
        Feeder localFeeder;
        DriverCallbackSourceInterface* source = local.Add(c.channels, c.rate);
        source->SetGain(c.gain);
        const std::vector<std::int16_t> signal = tarn::test::TestSignal(3000, c.channels, 32000.0);
        localFeeder.UploadChunks(source, signal, c.channels, {700, 1100, 1200});
        source->Play();
        // The gain is cut to Q14 and not rounded: 0.8 gives 13107 and 0.3 gives 4915.
        const std::int32_t q14 = static_cast<std::int32_t>(c.gain * 16384.0f);
        // A stereo voice takes its gain on both sides; a mono one at the listener is panned centre.
        const std::int32_t gain = c.channels == 2 ? q14 : static_cast<std::int32_t>((11585 * q14) >> 14);
        // Runs on through both blocks, so the fraction left at the end of the first must be
        // carried into the second.
        std::int64_t p = 0;
        for (int block = 0; block < 2; ++block)
        {
            const std::vector<std::int16_t> out = local.Mix(1023);
            // Taken from the source, because the ratio need not be whole in Q14: 44100 / 48000 *
            // 16384 is 15052.8.
            const std::int64_t step = source->GetStep();
            for (int i = 0; i < 1023; ++i, p += step)
            {
                const std::int64_t index = p >> 14;
                for (int side = 0; side < 2; ++side)
                {
                    const int channel = c.channels == 2 ? side : 0;
                    const std::int32_t a = signal[index * c.channels + channel];
                    // The next frame of the same channel. In interleaved stereo that is two
                    // samples on, not one.
                    const std::int32_t b = signal[(index + 1) * c.channels + channel];
                    const std::int32_t x = a + static_cast<std::int32_t>(((p & 16383) * (b - a)) >> 14);
                    // Both sides of a mono voice read the same channel and have the same gain.
                    ASSERT_EQ(out[2 * i + side], Saturate((x * gain) >> 14))
                        << c.channels << " channels at " << c.rate << ", block " << block << ", frame " << i;
                }
            }
        }
    }
}

TEST_F(Mixer, InterpolatingPathEndsWithAFadeAndReadsNoFurtherThanItsData)
{
    DriverCallbackSourceInterface* source = mixer.Add(2, 44100);
    feeder.Upload(source, Constant(300, 10000, -10000));
    source->Play();
    const std::vector<std::int16_t> out = mixer.Mix(1024);
    // 300 source frames last about 326 output frames; the rest is silent.
    int last = -1;
    // Finds the last output frame that is not silent, which is where the voice ended.
    for (int k = 0; k < 1024; ++k)
        if (out[2 * k] != 0)
            last = k;
    EXPECT_GT(last, 300);
    EXPECT_LT(last, 330);
    // The first fill has no ramp, so the voice starts at its full level.
    EXPECT_EQ(out[0], 10000);
    EXPECT_LT(std::abs(out[2 * last]), 200); // faded out, not cut
    EXPECT_EQ(source->GetState(), TAMBER_SOURCE_STOPPED);
}

TEST_F(Mixer, UploadIntoABusySlotIsDropped)
{
    DriverCallbackSourceInterface* source = mixer.Add(2, 48000);
    // Fills all three slots, each with a level of its own, so the output shows which slot a frame
    // came from.
    for (int n = 0; n < 3; ++n)
        feeder.Upload(source, Constant(1000, static_cast<std::int16_t>(1000 * (n + 1)), 0));
    EXPECT_FALSE(source->NeedData());
    // The fourth upload finds no free slot. Its level of 9000 is above all the others, so one
    // sample of it in the output would fail the check below.
    feeder.Upload(source, Constant(1000, 9000, 0));
    source->Play();
    // 100 frames more than are queued; these must be silent and not filled from the dropped
    // upload.
    const std::vector<std::int16_t> out = mixer.Mix(3100);
    EXPECT_EQ(out[2 * 500], 1000);
    EXPECT_EQ(out[2 * 1500], 2000);
    EXPECT_EQ(out[2 * 2500], 3000);
    for (int k = 0; k < 3100; ++k)
    {
        ASSERT_LE(out[2 * k], 3000) << k;
        if (k >= 3000)
        {
            ASSERT_EQ(out[2 * k], 0) << k;
        }
    }
}

TEST_F(Mixer, EightBitSourcesAreNotMixedAndConsumeNothing)
{
    // Only 16-bit mono and stereo are mixed: an 8-bit voice, played at the output rate (the copying
    // path) or at another (the interpolating one), leaves the block silent and its queue as it was.
    struct Case
    {
        int channels;
        int rate;
    };
    for (const Case c : {Case{1, 48000}, Case{2, 48000}, Case{1, 24000}, Case{2, 24000}})
    {
        TestMixer eight;
        DriverCallbackSourceInterface* source = eight.Add(c.channels, c.rate, 8);
        // One byte per sample, so this is 600 frames in either layout.
        const std::vector<std::uint8_t> data(static_cast<std::size_t>(600 * c.channels), 200);
        source->UploadData(const_cast<std::uint8_t*>(data.data()), static_cast<std::int32_t>(data.size()));
        source->Play();
        // 1536 output frames in all, more than the 600 queued frames would last at the output
        // rate, so a voice that was consumed silently would show in the checks after the loop.
        for (int i = 0; i < 6; ++i)
        {
            const std::vector<std::int16_t> out = eight.Mix(256);
            for (std::size_t k = 0; k < out.size(); ++k)
                ASSERT_EQ(out[k], 0) << c.channels << " " << c.rate << " block " << i << " sample " << k;
        }
        EXPECT_EQ(source->GetState(), TAMBER_SOURCE_PLAYING) << c.channels << " " << c.rate;
        EXPECT_EQ(source->GetByteOffset(), 0) << c.channels << " " << c.rate;
        // Asking for 1000 gives the 600 that are there, so the slot is still whole.
        EXPECT_EQ(source->GetNbAvailableSamples(1000), 600) << c.channels << " " << c.rate;
    }
}

TEST_F(Mixer, QueueStatesAndAvailableFrames)
{
    DriverCallbackSourceInterface* source = mixer.Add(2, 48000);
    EXPECT_EQ(source->GetState(), TAMBER_SOURCE_READY);
    EXPECT_EQ(source->GetBufferCount(), 3);
    EXPECT_EQ(source->GetNbAvailableSamples(10), 0);
    feeder.Upload(source, Constant(100, 1, 1));
    feeder.Upload(source, Constant(50, 1, 1));
    // The count is reached inside the second slot, so the answer is the number asked for and not
    // the 150 queued.
    EXPECT_EQ(source->GetNbAvailableSamples(120), 120);
    // The walk ends at the empty third slot and gives the sum up to there.
    EXPECT_EQ(source->GetNbAvailableSamples(1000), 150);
    feeder.Upload(source, Constant(10, 1, 1));
    // Every slot walked without reaching the count.
    EXPECT_EQ(source->GetNbAvailableSamples(1000), -1);

    source->Play();
    EXPECT_EQ(source->GetState(), TAMBER_SOURCE_PLAYING);
    // Just 160 frames are queued, so the voice runs dry inside this block.
    mixer.Mix(1000);
    EXPECT_EQ(source->GetState(), TAMBER_SOURCE_STOPPED); // playing, queue run dry
    EXPECT_TRUE(source->NeedData());

    feeder.Upload(source, Constant(10, 1, 1));
    source->Stop();
    // Stop throws the queue away and puts the position back to the start; Reset then takes the
    // source from stopped to ready.
    EXPECT_EQ(source->GetByteOffset(), 0);
    EXPECT_EQ(source->GetNbAvailableSamples(5), 0);
    source->Reset();
    EXPECT_EQ(source->GetState(), TAMBER_SOURCE_READY);

    // A source of id 0 takes no buffers and cannot play.
    TrackParams format = Format(2, 48000);
    // Made on the stack and not added to the mixer, so the mixer's destructor does not touch it.
    DriverQSASource inert(&format, nullptr, 0);
    inert.Play();
    EXPECT_EQ(inert.GetState(), TAMBER_SOURCE_UNUSABLE);
    EXPECT_FALSE(inert.NeedData());
    EXPECT_EQ(inert.GetNbAvailableSamples(1), -1);
}

TEST_F(Mixer, DroppingQueuedDataKeepsAboutThreeCallbacksAhead)
{
    // keep = 3 × 2 × 4099 + 6 = 24600 bytes of a mono 48 kHz source.
    const struct
    {
        // Each of the three slots holds 20000 bytes. Asking for 30000 drops the newest and 10000
        // of the middle one, which leaves 30000 bytes or 15000 frames. Asking for 50000 would cut
        // into the 24600 bytes to keep, so just 60000 - 24600 = 35400 go and 12300 frames stay.
        std::int32_t bytes;
        std::int32_t buffersFreed;
        std::int32_t bytesFreed;
        std::int32_t framesLeft;
    } cases[] = {
        {30000, 1, 30000, 15000}, // the newest slot goes, the middle one is shortened to 10000 bytes
        {50000, 1, 35400, 12300}, // the middle one keeps the 4600 bytes inside the window
        {5000, 0, 5000, -1},      // only the newest slot is shortened (the ring stays full)
        {0, 0, 0, -1},
    };
    for (const auto& c : cases)
    {
        TestMixer local;
        Feeder data;
        DriverCallbackSourceInterface* source = local.Add(1, 48000);
        for (int n = 0; n < 3; ++n)
            data.Upload(source, std::vector<std::int16_t>(10000, static_cast<std::int16_t>(n + 1)));
        // Set to -1 to show that both results are written even when nothing is freed.
        std::int32_t buffers = -1;
        std::int32_t bytes = -1;
        source->FreeDisposableData(c.bytes, buffers, bytes);
        EXPECT_EQ(buffers, c.buffersFreed) << c.bytes;
        EXPECT_EQ(bytes, c.bytesFreed) << c.bytes;
        // The request is larger than anything queued. The answer is the real sum if a slot is
        // empty, and -1 if all three are still in use.
        EXPECT_EQ(source->GetNbAvailableSamples(100000), c.framesLeft) << c.bytes;
    }
}

TEST_F(Mixer, DroppingEveryQueuedSlotKeepsTheRingInOrder)
{
    DriverCallbackSourceInterface* source = mixer.Add(1, 48000);
    feeder.Upload(source, std::vector<std::int16_t>(50, 1));
    feeder.Upload(source, std::vector<std::int16_t>(50, 2));
    std::int32_t buffers = 0;
    std::int32_t bytes = 0;
    // Far more than the 2 * 100 bytes that are queued; the results count what was really freed.
    source->FreeDisposableData(100000, buffers, bytes);
    EXPECT_EQ(buffers, 2);
    EXPECT_EQ(bytes, 200);

    // The next upload is the next one played.
    feeder.Upload(source, std::vector<std::int16_t>(64, 3000));
    source->Play();
    const std::vector<std::int16_t> out = mixer.Mix(32);
    const std::int32_t side = (11585 * 16384) >> 14;
    // The 3000 must be heard from the first frame on: (3000 * 11585) >> 14 = 2121. A read position
    // left on a dropped slot would miss it.
    EXPECT_EQ(out[0], (3000 * side) >> 14);
}

TEST_F(Mixer, AFailedMixingBlockWritesSilenceAndAFailedWorkBlockRetiresTheSource)
{
    DriverCallbackSourceInterface* source = mixer.Add(2, 48000);
    feeder.Upload(source, Constant(4096, 5000, 5000));
    source->Play();
    std::vector<std::int16_t> out = mixer.Mix(256);
    EXPECT_EQ(out[0], 5000);

    // Forget the blocks, then refuse every new one.
    mixer.Init(nullptr);
    // Without its mixing block the mixer has nowhere to add up voices, so it must clear the output
    // itself; the pattern from Mix would otherwise remain.
    DriverCallbackInterface::SetScratchAllocator([](std::size_t) -> void* { return nullptr; });
    out = mixer.Mix(256);
    for (std::int16_t sample : out)
        ASSERT_EQ(sample, 0);

    // The mixing block may be had, the work block of the interpolating path may not.
    mixer.Init(nullptr);
    // Static, so the lambda can use it without a capture. It is set again below because it keeps
    // its value if the test is repeated.
    static int allowed;
    allowed = 1;
    // The first request is met and all later ones get null.
    DriverCallbackInterface::SetScratchAllocator([](std::size_t bytes) -> void*
                                                 { return allowed-- > 0 ? TamberAlloc(bytes) : nullptr; });
    // 22050 Hz does not match the output rate, so this voice needs the work block that is refused.
    DriverCallbackSourceInterface* slow = mixer.Add(1, 22050);
    feeder.Upload(slow, std::vector<std::int16_t>(4096, 1000));
    slow->Play();
    mixer.Mix(256);
    // The source is given up for good, while the mixer itself goes on.
    EXPECT_EQ(slow->GetState(), TAMBER_SOURCE_UNUSABLE);
    DriverCallbackInterface::SetScratchAllocator(nullptr);
}

TEST_F(Mixer, ADriversScratchBlocksAreItsOwn)
{
    // Static for the lambda without a capture, and atomic because two threads mix or build drivers
    // while the hook is set.
    static std::atomic<int> allocations;
    allocations = 0;
    DriverCallbackInterface::SetScratchAllocator(
        [](std::size_t bytes) -> void*
        {
            ++allocations;
            return TamberAlloc(bytes);
        });
    // 22050 Hz: the interpolating path, which needs the work block as well as the mixing block.
    DriverCallbackSourceInterface* source = mixer.Add(1, 22050);
    feeder.Upload(source, std::vector<std::int16_t>(22050, 1000));
    source->Play();
    mixer.Mix(256);
    const int grown = allocations.load();
    // One mixing block and one work block.
    EXPECT_EQ(grown, 2);
    {
        TestMixer other; // its Init and its destruction
    }
    const std::vector<std::int16_t> out = mixer.Mix(256);
    // No new allocation: the second block is mixed in the blocks the first one left.
    EXPECT_EQ(allocations.load(), grown) << "another driver freed this one's blocks";
    // All samples are equal, so interpolation leaves 1000 as it is and just the centre pan acts:
    // 707.
    EXPECT_EQ(out[0], (1000 * 11585) >> 14);

    // The same with the drivers on two threads: one mixes while the other comes and goes.
    std::atomic<bool> done{false};
    std::thread output(
        [&]
        {
            // The 300 blocks of 128 frames use about 17640 source frames, so together with the two
            // blocks before them the 22050 queued are not used up.
            for (int i = 0; i < 300 && !done.load(); ++i)
                mixer.Mix(128);
        });
    for (int i = 0; i < 300; ++i)
    {
        TestMixer other;
    }
    done = true;
    // The thread must have ended before the hook is changed, since it may still be allocating.
    output.join();
    DriverCallbackInterface::SetScratchAllocator(nullptr);
}

TEST_F(Mixer, PitchGlidesToItsTargetWhilePlaying)
{
    DriverCallbackSourceInterface* source = mixer.Add(2, 48000);
    feeder.Upload(source, Constant(48000, 100, 100));
    source->Play();
    mixer.Mix(64);
    // Engine updates every ~10 ms: a callback covers part of that, so the glide takes a few fills.
    for (int i = 0; i < 40; ++i)
        source->Update(0.5f);
    // 1.5 in Q14 is 24576, the target of the glide that starts from 16384.
    source->SetPitch(1.5f);
    mixer.Mix(64);
    // One block later the pitch has left its old value but not yet arrived: it moves in steps, not
    // in one jump.
    EXPECT_GT(source->GetCurrentPitch(), 16384);
    EXPECT_LT(source->GetCurrentPitch(), 24576);
    for (int i = 0; i < 20; ++i)
        mixer.Mix(64);
    // The glide ends on the target exactly and the step follows it, as the source is at the output
    // rate and has no Doppler shift.
    EXPECT_EQ(source->GetCurrentPitch(), 24576);
    EXPECT_EQ(source->GetStep(), 24576);

    // Engine updates a second apart: a callback covers 1398/16384 of one, and a change of 1/16384
    // gives a step of (1398 × 1) >> 14 = 0. The glide moves by its step: not at all.
    for (int i = 0; i < 200; ++i)
        source->Update(1.0f);
    source->SetPitch(1.0f);
    for (int i = 0; i < 4; ++i)
        mixer.Mix(64);
    const std::int32_t before = source->GetCurrentPitch();
    // The smallest change Q14 can express, one unit above the present pitch.
    source->SetPitch(static_cast<float>(before + 1) / 16384.0f);
    for (int i = 0; i < 4; ++i)
        mixer.Mix(64);
    EXPECT_EQ(source->GetCurrentPitch(), before);
}

// Random queues, formats, pitches and block sizes: whatever the order of operations, the mixer
// reads only queued bytes and writes only its block (the sanitizers watch).
TEST_F(Mixer, RandomOperationsStayInsideTheirBuffers)
{
    // A fixed seed, so a failing sequence can be run again.
    std::mt19937 random(1234);
    // From a sixth of the output rate to four times it, so one block may use up many slots or
    // barely move inside one.
    const int rates[] = {8000, 11025, 22050, 24000, 44100, 48000, 96000, 192000};
    // The sources read the bytes where they lie, so the chunks are kept to the end, in a deque
    // that does not move them as it grows.
    std::deque<std::vector<std::uint8_t>> chunks;
    std::vector<DriverCallbackSourceInterface*> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(mixer.Add(1 + static_cast<int>(random() % 2), rates[random() % 8], 16,
                                    1 + static_cast<std::int32_t>(random() % 4)));
    for (int round = 0; round < 400; ++round)
    {
        DriverCallbackSourceInterface* source = sources[random() % sources.size()];
        switch (random() % 9)
        {
        case 0:
        case 1:
        {
            // From 1 to 3000 bytes, so odd sizes and chunks that end inside a frame occur too.
            chunks.emplace_back(1 + random() % 3000);
            for (std::uint8_t& byte : chunks.back())
                byte = static_cast<std::uint8_t>(random());
            source->UploadData(chunks.back().data(), static_cast<std::int32_t>(chunks.back().size()));
            break;
        }
        case 2:
            source->Play();
            break;
        case 3:
            // From 0 to 2.99, which goes past both limits of the pitch.
            source->SetPitch(static_cast<float>(random() % 300) / 100.0f);
            break;
        case 4:
        {
            std::int32_t buffers = 0;
            std::int32_t bytes = 0;
            // Both results are ignored; what matters is that shortening or dropping slots in
            // mid-play leaves the queue usable.
            source->FreeDisposableData(static_cast<std::int32_t>(random() % 20000), buffers, bytes);
            break;
        }
        case 5:
        {
            float position[3] = {static_cast<float>(random() % 200) - 100.0f, 0.0f, -1.0f};
            // Up to 1000 either way, past the speed of sound, so the fallback to unity pitch is
            // reached as well.
            float velocity[3] = {static_cast<float>(random() % 2000) - 1000.0f, 0.0f, 0.0f};
            source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, position);
            source->Set3DParameter(TAMBER_3D_SOURCE_VELOCITY, velocity);
            break;
        }
        case 6:
            // One in four of these rounds, so that pauses stay rarer than the calls to Play.
            if (random() % 4 == 0)
                source->Pause();
            break;
        // Covers 7 and 8, so about two rounds in nine mix a block of 1 to 2000 frames.
        default:
            mixer.Mix(1 + static_cast<int>(random() % 2000));
            break;
        }
    }
}

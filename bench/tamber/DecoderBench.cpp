// The sound engine's decoders, each read to its end through a memory stream cursor, against the
// plainest way to produce the same samples:
//  - 16-bit PCM WAVE through the WAVE cursor, against memcpy of the same sample bytes in the same
//    request sizes;
//  - IMA ADPCM WAVE through the WAVE cursor, against a plain loop over the blocks' nibbles;
//  - Ogg Vorbis through the Ogg Vorbis cursor, against the library reading the file from memory
//    (stb_vorbis_open_memory, stb_vorbis_get_samples_short_interleaved) with the same requests.
// Every cursor and library decoder is opened once; an iteration starts at frame 0 and decodes to
// the end. The fixtures are made once, by the tests' writers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "src/libs/tamber/src/AdpcmDecoder.h"
#include "src/libs/tamber/src/DecoderMSWav.h"
#include "src/libs/tamber/src/DecoderStbVorbis.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/SoundSignals.h"
#include "tools/writers/WaveWriter.h"

// The library's own declarations of its memory interface; its code is the sound engine's one
// build of it (StbVorbisBuild.cpp, in the tamber library). That build reads files through stream
// cursors, so the stdio part is left out here.
#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#include <stb/stb_vorbis.h>

namespace
{

using tarn::test::Bytes;

constexpr int kChannels = 2;
constexpr std::size_t kPcmFrames = 1u << 18;
constexpr std::size_t kImaFrames = 1u << 18;
constexpr std::size_t kImaBlockAlign = 2048;
constexpr std::size_t kVorbisFrames = 1u << 16;

// Request sizes in bytes, as the mixer asks for a fragment.
void Requests(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(4096)->Arg(65536);
}

struct Fixtures
{
    Fixtures()
    {
        const auto pcmSignal = tarn::test::TestSignal(kPcmFrames, kChannels);
        pcmSamples = tarn::test::Pcm16Bytes(pcmSignal);
        pcmWave = tarn::test::PcmWave(pcmSignal, kChannels, 44100);

        const auto imaSignal = tarn::test::TestSignal(kImaFrames, kChannels);
        const auto blockAlign = static_cast<std::int32_t>(kImaBlockAlign);
        imaBlocks = tarn::test::EncodeImaAdpcm(imaSignal, kChannels, blockAlign);
        imaWave = tarn::test::ImaAdpcmWave(imaSignal, kChannels, blockAlign, 22050);

        ogg = tarn::test::EncodeOggVorbis(tarn::test::TestSignal(kVorbisFrames, kChannels), kChannels, 44100);
    }

    Bytes pcmSamples;
    Bytes pcmWave;
    Bytes imaBlocks;
    Bytes imaWave;
    Bytes ogg;
};

const Fixtures& GetFixtures()
{
    static const Fixtures fixtures;
    return fixtures;
}

void CountOutput(benchmark::State& state, std::int64_t bytes)
{
    const std::int64_t frameBytes = 2 * kChannels;
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(bytes / frameBytes),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// One decoder cursor over a memory stream that borrows the file's bytes, read to its end from
// frame 0 in every iteration.
void DecodeThroughCursor(benchmark::State& state, const Bytes& file, tamber::DecoderInterface* (*factory)(void*))
{
    const std::int32_t request = static_cast<std::int32_t>(state.range(0));
    tamber::StreamMemoryBufferParams params;
    params.data = const_cast<std::uint8_t*>(file.data());
    params.size = static_cast<std::int32_t>(file.size());
    tamber::StreamInterface* stream = tamber::StreamMemoryBufferFactory(&params);
    tamber::DecoderInterface* decoder = factory(nullptr);
    tamber::StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    tamber::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
    const std::int64_t expected =
        cursor ? static_cast<std::int64_t>(cursor->GetTrackParams().numSamples) * 2 * kChannels : 0;
    if (expected <= 0)
        state.SkipWithError("the cursor refused the file");

    std::vector<std::uint8_t> out(static_cast<std::size_t>(request));
    std::int64_t total = 0;
    for (auto _ : state)
    {
        cursor->Seek(0);
        total = 0;
        std::int32_t got = 0;
        while ((got = cursor->Decode(out.data(), request)) > 0)
            total += got;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    decoder->DestroyCursor(cursor);
    stream->DestroyCursor(streamCursor);
    tamber::TamberDelete(decoder);
    tamber::TamberDelete(stream);

    if (expected > 0 && total != expected)
        state.SkipWithError("the cursor did not decode the whole file");
    CountOutput(state, total);
}

void BM_PcmCursor(benchmark::State& state)
{
    DecodeThroughCursor(state, GetFixtures().pcmWave, tamber::DecoderMSWavFactory);
}
BENCHMARK(BM_PcmCursor)->Apply(Requests);

void BM_PcmMemcpy(benchmark::State& state)
{
    const Bytes& samples = GetFixtures().pcmSamples;
    const std::size_t request = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> out(request);
    for (auto _ : state)
    {
        for (std::size_t done = 0; done < samples.size(); done += request)
        {
            const std::size_t n = samples.size() - done < request ? samples.size() - done : request;
            std::memcpy(out.data(), samples.data() + done, n);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    CountOutput(state, static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_PcmMemcpy)->Apply(Requests);

void BM_ImaAdpcmCursor(benchmark::State& state)
{
    DecodeThroughCursor(state, GetFixtures().imaWave, tamber::DecoderMSWavFactory);
}
BENCHMARK(BM_ImaAdpcmCursor)->Apply(Requests);

// The blocks decoded in place: per channel the header sample, then each 4-byte group's eight
// nibbles, lowest first, straight into interleaved output. No stream, no cut at the frame count.
void BM_ImaAdpcmNibbleLoop(benchmark::State& state)
{
    const Bytes& blocks = GetFixtures().imaBlocks;
    const std::size_t groupBytes = 4 * kChannels;
    const std::size_t framesPerBlock = static_cast<std::size_t>(
        tarn::test::ImaSamplesPerBlock(kChannels, static_cast<std::int32_t>(kImaBlockAlign)));
    std::vector<std::int16_t> out(framesPerBlock * kChannels);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        frames = 0;
        for (std::size_t start = 0; start + kImaBlockAlign <= blocks.size(); start += kImaBlockAlign)
        {
            const std::uint8_t* block = blocks.data() + start;
            tamber::AdpcmState states[kChannels];
            for (int channel = 0; channel < kChannels; ++channel)
            {
                const std::uint8_t* header = block + 4 * channel;
                states[channel].predictor = static_cast<std::int16_t>(header[0] | (header[1] << 8));
                states[channel].stepIndex = header[2] > 88 ? 88 : header[2];
                out[channel] = states[channel].predictor;
            }
            std::size_t frame = 1;
            for (std::size_t group = groupBytes; group < kImaBlockAlign; group += groupBytes, frame += 8)
                for (int channel = 0; channel < kChannels; ++channel)
                    for (std::size_t i = 0; i < 8; ++i)
                    {
                        const std::uint8_t byte = block[group + 4 * channel + i / 2];
                        const std::uint8_t nibble = static_cast<std::uint8_t>(i % 2 ? byte >> 4 : byte & 0x0F);
                        out[(frame + i) * kChannels + channel] = tamber::AdpcmDecoder::DecodeNibble(states[channel], nibble);
                    }
            frames += static_cast<std::int64_t>(frame);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    CountOutput(state, frames * 2 * kChannels);
}
BENCHMARK(BM_ImaAdpcmNibbleLoop);

void BM_VorbisCursor(benchmark::State& state)
{
    DecodeThroughCursor(state, GetFixtures().ogg, tamber::DecoderStbVorbisFactory);
}
BENCHMARK(BM_VorbisCursor)->Apply(Requests);

void BM_VorbisLibraryFromMemory(benchmark::State& state)
{
    const Bytes& ogg = GetFixtures().ogg;
    const std::int32_t request = static_cast<std::int32_t>(state.range(0));
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(ogg.data(), static_cast<int>(ogg.size()), &error, nullptr);
    if (!vorbis)
    {
        state.SkipWithError("the library did not open the file");
        return;
    }
    const int channels = stb_vorbis_get_info(vorbis).channels;
    std::vector<short> out(static_cast<std::size_t>(request) / 2);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        stb_vorbis_seek_start(vorbis);
        frames = 0;
        int got = 0;
        while ((got = stb_vorbis_get_samples_short_interleaved(vorbis, channels, out.data(),
                                                               static_cast<int>(out.size()))) > 0)
            frames += got;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    stb_vorbis_close(vorbis);
    if (frames != static_cast<std::int64_t>(kVorbisFrames))
        state.SkipWithError("the library did not decode the whole file");
    CountOutput(state, frames * 2 * kChannels);
}
BENCHMARK(BM_VorbisLibraryFromMemory)->Apply(Requests);

} // namespace

BENCHMARK_MAIN();

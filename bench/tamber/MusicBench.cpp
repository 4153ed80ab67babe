// Interactive music: a playlist whose segments overlap (each plays its lead-in under the previous
// one's tail, so three segments sound and are mixed most of the time), against one segment decoded
// straight into the output (nothing to mix) over the same length of audio, both through the
// music cursor with the same request sizes. The ratio is the price of mixing three segments.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "src/libs/tamber/src/DecoderNative.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "src/libs/tamber/src/TamberNativeSubDecoder.h"
#include "tests/src/libs/tamber/SoundSignals.h"
#include "tools/writers/NativeMusicWriter.h"

namespace
{

using tarn::test::Bytes;
using tarn::test::NativeMusicFile;

constexpr int kChannels = 2;
constexpr std::uint32_t kSegmentFrames = 30000;
// One second at 44.1 kHz per iteration.
constexpr std::int64_t kOutputBytes = 44100 * 2 * kChannels;

NativeMusicFile OverlappingFile()
{
    NativeMusicFile file;
    file.channels = kChannels;
    file.sampleRate = 44100;
    for (int i = 0; i < 3; ++i)
        file.segments.push_back(
            tarn::test::PcmMusicSegment(tarn::test::TestSignal(kSegmentFrames, kChannels, 8000.0 + 2000.0 * i), kChannels));
    // Entry at a third, exit at two thirds: the next segment starts a third into the current one.
    for (int i = 0; i < 3; ++i)
    {
        file.cues.push_back({i, static_cast<std::int32_t>(kSegmentFrames / 3)});
        file.cues.push_back({i, static_cast<std::int32_t>(2 * kSegmentFrames / 3)});
    }
    file.playlists = {{0, -1}};
    file.groups = {{0, 0, 0, -1, -1}};
    for (int i = 0; i < 3; ++i)
        file.elements.push_back({0, i, 0, i, 1, 1, 1, 1});
    file.states = {{"overlap", 0}};
    return file;
}

NativeMusicFile SingleFile()
{
    NativeMusicFile file;
    file.channels = kChannels;
    file.sampleRate = 44100;
    file.segments.push_back(tarn::test::PcmMusicSegment(tarn::test::TestSignal(2 * 44100, kChannels), kChannels));
    file.playlists = {{0, -1}};
    file.groups = {{0, 0, 0, -1, -1}};
    file.elements = {{0, 0, 0, 0}};
    file.states = {{"single", 0}};
    return file;
}

void DecodeMusic(benchmark::State& state, const NativeMusicFile& layout)
{
    const Bytes file = tarn::test::WriteNativeMusicFile(layout);
    const std::int32_t request = static_cast<std::int32_t>(state.range(0));
    tamber::StreamMemoryBufferParams params;
    params.data = const_cast<std::uint8_t*>(file.data());
    params.size = static_cast<std::int32_t>(file.size());
    tamber::StreamInterface* stream = tamber::StreamMemoryBufferFactory(&params);
    tamber::DecoderInterface* decoder = tamber::DecoderNativeFactory(nullptr);
    tamber::StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    tamber::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
    if (!cursor || cursor->GetTrackParams().channels != kChannels)
        state.SkipWithError("the cursor refused the file");

    std::vector<std::uint8_t> out(static_cast<std::size_t>(request));
    std::int64_t total = 0;
    for (auto _ : state)
    {
        cursor->Reset();
        total = 0;
        while (total < kOutputBytes)
        {
            const std::int32_t got = cursor->Decode(out.data(), request);
            if (got <= 0)
                break;
            total += got;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    decoder->DestroyCursor(cursor);
    stream->DestroyCursor(streamCursor);
    tamber::TamberDelete(decoder);
    tamber::TamberDelete(stream);
    tamber::TamberNativeSubDecoder::Clean();
    if (total < kOutputBytes)
        state.SkipWithError("the music ended early");
    state.SetBytesProcessed(state.iterations() * total);
}

void BM_ThreeSegmentMix(benchmark::State& state) { DecodeMusic(state, OverlappingFile()); }
BENCHMARK(BM_ThreeSegmentMix)->Arg(4096);

void BM_SingleSegmentDecode(benchmark::State& state) { DecodeMusic(state, SingleFile()); }
BENCHMARK(BM_SingleSegmentDecode)->Arg(4096);

} // namespace

BENCHMARK_MAIN();

// The software mixer's cost per voice and second of output, for 1, 8 and 32 voices on its three
// paths, against a plain loop that sums the same 16-bit buffers with a Q14 gain and saturates.
// Goals: the copying path within 1.5× of the plain loop; 32 voices under 1% of a core at 48 kHz.
// The counter "per_voice_second" is the time one voice costs per second of output.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "src/libs/tamber/src/DriverCallbackInterface.h"
#include "src/libs/tamber/src/DriverQSA.h"
#include "src/libs/tamber/src/TamberMemory.h"

using namespace tamber;

namespace
{

constexpr int kBlock = 1024;
constexpr int kRate = 48000;

enum Path
{
    Copy,
    Interpolating,
    PositionedMono
};

class BenchMixer : public DriverCallbackInterface
{
public:
    BenchMixer()
    {
        DriverCallbackSourceInterface::SetDriverSampleRate(kRate);
        DriverCallbackSourceInterface::SetDriverCallbackPeriod(4096.0 / kRate);
        Init(nullptr);
        SetDefaultParameter();
        m_running = true;
    }
    ~BenchMixer() override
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
        auto* source = TamberNew<DriverQSASource>(format, params, static_cast<std::uint32_t>(m_nextSourceId++));
        m_sources.Append(source);
        return source;
    }
    void DestroyDriverSource(DriverSourceInterface*) override {}
};

std::vector<std::int16_t> Signal(int frames, int channels, int seed)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::sin(0.01 * static_cast<double>(i) + seed) * 12000.0);
    return samples;
}

void MixVoices(benchmark::State& state, Path path)
{
    const int voices = static_cast<int>(state.range(0));
    BenchMixer mixer;
    const int channels = path == PositionedMono ? 1 : 2;
    const int rate = path == Interpolating ? 44100 : kRate;
    std::vector<std::vector<std::int16_t>> data;
    std::vector<DriverSourceInterface*> sources;
    for (int v = 0; v < voices; ++v)
    {
        TrackParams format;
        format.channels = channels;
        format.sampleRate = rate;
        format.bitsPerSample = 16;
        format.numSamples = 0;
        data.push_back(Signal(8 * kBlock, channels, v));
        DriverSourceInterface* source = mixer.CreateDriverSource(&format, nullptr, 0);
        source->SetGain(0.5f);
        if (path == PositionedMono)
        {
            float position[3] = {static_cast<float>(v % 7) - 3.0f, 0.0f, -2.0f - static_cast<float>(v)};
            float direction[3] = {0.0f, 0.0f, 1.0f};
            float inner = 90.0f;
            float outer = 270.0f;
            source->Set3DParameter(TAMBER_3D_SOURCE_POSITION, position);
            source->Set3DParameter(TAMBER_3D_SOURCE_DIRECTION, direction);
            source->Set3DParameter(TAMBER_3D_SOURCE_CONE_INNER_ANGLE, &inner);
            source->Set3DParameter(TAMBER_3D_SOURCE_CONE_OUTER_ANGLE, &outer);
        }
        source->Play();
        sources.push_back(source);
    }
    std::vector<short> out(2 * kBlock);
    for (auto _ : state)
    {
        // Keep every queue fed, as the engine's update does.
        for (int v = 0; v < voices; ++v)
            while (sources[v]->NeedData())
                sources[v]->UploadData(data[v].data(), static_cast<std::int32_t>(data[v].size() * 2));
        mixer.FillBuffer(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    const double voiceSeconds = static_cast<double>(voices) * kBlock / kRate;
    state.counters["per_voice_second"] =
        benchmark::Counter(voiceSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The reference: the same buffers summed with a Q14 gain into 32-bit accumulators, then saturated.
void PlainLoop(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::vector<std::int16_t>> data;
    for (int v = 0; v < voices; ++v)
        data.push_back(Signal(kBlock, 2, v));
    std::vector<std::int32_t> mix(2 * kBlock);
    std::vector<short> out(2 * kBlock);
    // The gain comes at run time, as the mixer's does: a constant 0.5 would let the compiler
    // turn the Q14 multiply into a shift.
    std::int32_t gain = 8192;
    benchmark::DoNotOptimize(gain);
    for (auto _ : state)
    {
        std::fill(mix.begin(), mix.end(), 0);
        for (int v = 0; v < voices; ++v)
        {
            const std::int16_t* in = data[v].data();
            for (int i = 0; i < 2 * kBlock; ++i)
                mix[i] += (in[i] * gain) >> 14;
        }
        for (int i = 0; i < 2 * kBlock; ++i)
            out[i] = static_cast<short>(mix[i] < -32768 ? -32768 : (mix[i] > 32767 ? 32767 : mix[i]));
        benchmark::DoNotOptimize(out.data());
    }
    const double voiceSeconds = static_cast<double>(voices) * kBlock / kRate;
    state.counters["per_voice_second"] =
        benchmark::Counter(voiceSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void CopyPath(benchmark::State& state) { MixVoices(state, Copy); }
void InterpolatingPath(benchmark::State& state) { MixVoices(state, Interpolating); }
void PositionedMonoPath(benchmark::State& state) { MixVoices(state, PositionedMono); }

} // namespace

BENCHMARK(PlainLoop)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(CopyPath)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(InterpolatingPath)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(PositionedMonoPath)->Arg(1)->Arg(8)->Arg(32);

BENCHMARK_MAIN();

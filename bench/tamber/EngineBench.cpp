// The internal sound engine's update pass (source pass and emitter pass) with 32 playing emitters,
// and handle resolution on the fast path (the handle's stamp still matches) against a lookup by id
// (a handle without a cached object, as GetData hands out). The driver mixes only on request, so
// the passes are measured alone.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"

using namespace tamber;

namespace
{

constexpr int kEmitters = 32;

struct PlayingEngine
{
    PlayingEngine() : samples(tarn::test::Constant(48000, 2, 1000, 1000))
    {
        data = harness.LoadRaw(samples, 2, 48000);
        for (int i = 0; i < kEmitters; ++i)
        {
            emitters.push_back(harness.engine().CreateEmitter(data, 0, nullptr));
            harness.engine().Play(emitters.back(), true, 0.0f);
        }
        harness.Passes(3);
    }

    std::vector<std::int16_t> samples;
    tarn::test::EngineHarness harness;
    DataHandle data;
    std::vector<EmitterHandle> emitters;
};

void BM_UpdatePass32Emitters(benchmark::State& state)
{
    PlayingEngine playing;
    for (auto _ : state)
    {
        playing.harness.Pass(0.01f);
        benchmark::ClobberMemory();
    }
    state.counters["emitters"] = kEmitters;
}
BENCHMARK(BM_UpdatePass32Emitters);

// Every pass also has the driver take one chunk from every voice, so that each pass feeds again.
void BM_UpdatePass32EmittersFeeding(benchmark::State& state)
{
    PlayingEngine playing;
    for (auto _ : state)
    {
        playing.harness.driver().Mix(480);
        playing.harness.Pass(0.01f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdatePass32EmittersFeeding);

void BM_ResolveFastPath(benchmark::State& state)
{
    PlayingEngine playing;
    TamberEngineInternal& engine = playing.harness.engine();
    EmitterHandle& handle = playing.emitters[kEmitters / 2];
    for (auto _ : state)
    {
        ScopedReadAccess access(engine.GetEmitterAccess());
        benchmark::DoNotOptimize(engine.GetEmitterObject(handle));
    }
}
BENCHMARK(BM_ResolveFastPath);

void BM_ResolveById(benchmark::State& state)
{
    PlayingEngine playing;
    TamberEngineInternal& engine = playing.harness.engine();
    EmitterHandle byId(playing.emitters[kEmitters / 2].GetId(), &TamberEngineInternal::s_tamberEngineInternal, nullptr,
                       0, 0);
    for (auto _ : state)
    {
        ScopedReadAccess access(engine.GetEmitterAccess());
        benchmark::DoNotOptimize(engine.GetEmitterObject(byId));
    }
}
BENCHMARK(BM_ResolveById);

} // namespace

BENCHMARK_MAIN();

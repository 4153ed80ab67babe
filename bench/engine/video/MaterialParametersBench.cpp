// Setting a material parameter: a value equal to the stored one is compared and left alone
// (the material's hash codes stay valid), a changed one is stored and marks the material.
// Measured for a float4 and a colorf parameter, the second with its tolerant comparison.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/video/IMaterialParameters.h"

namespace {

using namespace korin::video;

struct SNoBase
{
};

// A material-like owner: two parameters in one block, changes counted.
class BenchBlock : public detail::IMaterialParameters<BenchBlock, SNoBase>
{
public:
    static constexpr bool TracksParameterChanges = true;

    BenchBlock() : Block(64, 0)
    {
        Defs[0].valueType = ESPVT_FLOAT4;
        Defs[0].arraySize = 1;
        Defs[0].offset = 0;
        Defs[1].valueType = ESPVT_COLORF;
        Defs[1].arraySize = 1;
        Defs[1].offset = 16;
    }

    const SShaderParameterDef* getParameterDefInternal(std::uint16_t id) const { return id < 2 ? &Defs[id] : nullptr; }
    unsigned char* getParameterBlockInternal() { return Block.data(); }
    const unsigned char* getParameterBlockInternal() const { return Block.data(); }
    void setDirtyInternal() { ++Changes; }
    template <class F>
    void forEachParameterInternal(F&& visit) const
    {
        visit(0);
        visit(1);
    }

    SShaderParameterDef Defs[2];
    std::vector<unsigned char> Block;
    std::uint64_t Changes = 0;
};

void BM_SetFloat4Unchanged(benchmark::State& state)
{
    BenchBlock block;
    const korin::core::vector4d<float> value(0.25f, 0.5f, 0.75f, 1.f);
    block.setParameter(0, 0, value);
    for (auto _ : state)
        benchmark::DoNotOptimize(block.setParameter(0, 0, value));
    benchmark::DoNotOptimize(block.Changes);
}
BENCHMARK(BM_SetFloat4Unchanged);

void BM_SetFloat4Changed(benchmark::State& state)
{
    BenchBlock block;
    korin::core::vector4d<float> value(0.25f, 0.5f, 0.75f, 1.f);
    for (auto _ : state)
    {
        value.X += 1.f;
        benchmark::DoNotOptimize(block.setParameter(0, 0, value));
    }
    benchmark::DoNotOptimize(block.Changes);
}
BENCHMARK(BM_SetFloat4Changed);

void BM_SetColorfUnchanged(benchmark::State& state)
{
    BenchBlock block;
    const SColorf value(0.25f, 0.5f, 0.75f, 1.f);
    block.setParameter(1, 0, value);
    for (auto _ : state)
        benchmark::DoNotOptimize(block.setParameter(1, 0, value));
    benchmark::DoNotOptimize(block.Changes);
}
BENCHMARK(BM_SetColorfUnchanged);

void BM_SetColorfChanged(benchmark::State& state)
{
    BenchBlock block;
    SColorf value(0.25f, 0.5f, 0.75f, 1.f);
    for (auto _ : state)
    {
        value.r += 1.f;
        benchmark::DoNotOptimize(block.setParameter(1, 0, value));
    }
    benchmark::DoNotOptimize(block.Changes);
}
BENCHMARK(BM_SetColorfChanged);

} // namespace

BENCHMARK_MAIN();

// Scratch buffers of loading and material building: a burst of allocations of
// mixed sizes, then their release in reverse order. The process buffer heap
// against the hooks and against plain calloc/free for the same sizes and order.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/processBuffer.h"
#include "base/MemoryHooks.h"

namespace {

const int Sizes[] = {16, 48, 200, 64, 1024, 12, 300, 4096, 96, 24, 640, 8, 2000, 32, 128, 512};
constexpr int Count = sizeof(Sizes) / sizeof(Sizes[0]);

void BM_ProcessBufferHeap(benchmark::State& state)
{
    korin::core::setProcessBufferHeapSize(korin::core::ProcessBufferHeapDefaultSize);
    void* blocks[Count];
    for (auto _ : state)
    {
        for (int i = 0; i < Count; ++i)
            blocks[i] = korin::core::allocProcessBuffer(Sizes[i]);
        benchmark::DoNotOptimize(blocks);
        for (int i = Count; i-- > 0;)
            korin::core::releaseProcessBuffer(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * Count);
    korin::core::setProcessBufferHeapSize(0);
}
BENCHMARK(BM_ProcessBufferHeap);

void BM_CustomAlloc(benchmark::State& state)
{
    void* blocks[Count];
    for (auto _ : state)
    {
        for (int i = 0; i < Count; ++i)
            blocks[i] = CustomAlloc(static_cast<unsigned>(Sizes[i]));
        benchmark::DoNotOptimize(blocks);
        for (int i = Count; i-- > 0;)
            CustomFree(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_CustomAlloc);

void BM_Calloc(benchmark::State& state)
{
    void* blocks[Count];
    for (auto _ : state)
    {
        for (int i = 0; i < Count; ++i)
            blocks[i] = std::calloc(1, static_cast<std::size_t>(Sizes[i]));
        benchmark::DoNotOptimize(blocks);
        for (int i = Count; i-- > 0;)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_Calloc);

} // namespace

BENCHMARK_MAIN();

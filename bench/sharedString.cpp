// Looking up interned names without creating them, as the material system does for
// parameter and technique names, against std::unordered_set<std::string>::find.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/SSharedString.h"

namespace {

std::vector<std::string> makeNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 512; ++i)
        names.push_back("u_materialParameter" + std::to_string(i * 7919));
    return names;
}

void BM_SharedStringLookup(benchmark::State& state)
{
    korin::core::initSharedStringHeap(true);
    {
        const std::vector<std::string> names = makeNames();
        std::vector<korin::core::SSharedString> held;
        for (const std::string& name : names)
            held.push_back(korin::core::SSharedString(name.c_str()));
        std::size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(korin::core::SSharedString::SData::get(names[i].c_str(), false));
            i = (i + 1) % names.size();
        }
        state.SetItemsProcessed(state.iterations());
    }
    korin::core::initSharedStringHeap(false);
}

void BM_UnorderedSetLookup(benchmark::State& state)
{
    const std::vector<std::string> names = makeNames();
    const std::unordered_set<std::string> set(names.begin(), names.end());
    std::size_t i = 0;
    for (auto _ : state)
    {
        // The key arrives as a C string, as it does for the engine's lookups.
        benchmark::DoNotOptimize(set.find(names[i].c_str()));
        i = (i + 1) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_SharedStringLookup);
BENCHMARK(BM_UnorderedSetLookup);
BENCHMARK_MAIN();

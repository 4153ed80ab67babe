// Interning 100k names (each added once, then every name looked up again by a copy in other
// case) in the player's case-insensitive table, against std::unordered_set<std::string> over
// lower-cased names. The player's strings carry their hash, so a name is hashed once.

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_set>
#include <vector>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace {

// Also the number of distinct keys: the digits after each prefix differ for every i, so even with
// case folded no two names collide and a full lookup pass must find exactly this many.
const int kNames = 100000;

const std::vector<std::string>& names()
{
    // Built on the first call, which both benchmarks make while filling `asked`, so generating the
    // names stays out of the timed loops.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        out.reserve(kNames);
        // The first three names are onClipEvent_0, btnLabel7919 and mc15838; the largest product,
        // 99999 * 7919, still fits a 32-bit int.
        for (int i = 0; i < kNames; ++i)
            out.push_back((i % 3 == 0 ? "onClipEvent_" : i % 3 == 1 ? "btnLabel" : "mc") + std::to_string(i * 7919));
        return out;
    }();
    return all;
}

std::string upper(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void BM_ReelInterning(benchmark::State& state)
{
    reel::init_memory_allocator();
    std::vector<reel::zu_stringi> asked;
    for (const std::string& name : names())
        asked.emplace_back(upper(name).c_str());
    for (auto _ : state)
    {
        // A new table each iteration, so growing it from empty and destroying it are both part of
        // the measured time.
        reel::hash<reel::zu_stringi, int> table;
        int index = 0;
        for (const std::string& name : names())
            table.set(reel::zu_stringi(name.c_str()), index++);
        int found = 0;
        for (const reel::zu_stringi& name : asked)
            found += table.get(name, nullptr) ? 1 : 0;
        if (found != kNames)
            state.SkipWithError("names lost");
    }
    // The strings must go before the allocator they were made under closes; `asked` itself would
    // otherwise outlive it.
    asked.clear();
    reel::close_memory_allocator();
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_ReelInterning)->Unit(benchmark::kMillisecond);

void BM_UnorderedSet(benchmark::State& state)
{
    std::vector<std::string> asked;
    for (const std::string& name : names())
        asked.push_back(upper(name));
    for (auto _ : state)
    {
        std::unordered_set<std::string> table;
        for (const std::string& name : names())
        {
            // std::string compares by case, so folding is paid inside the timed loop, here and
            // again for each lookup: MC15838 must become mc15838 to be found.
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            table.insert(std::move(lower));
        }
        int found = 0;
        for (const std::string& name : asked)
        {
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            found += table.count(lower) ? 1 : 0;
        }
        if (found != kNames)
            state.SkipWithError("names lost");
    }
    // One item is a name's insertion and its lookup together.
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_UnorderedSet)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

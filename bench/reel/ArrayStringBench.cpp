// Array.sort with the NUMERIC flag on 10,000 numbers against std::sort of the same doubles, and
// String.split of a 100 KB text against a loop of std::string::find. Each round starts again
// from the unsorted values, on both sides.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_string.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"

namespace {

// Times two natives of the reel library, called directly through fn_call with their arguments on
// an as_environment stack, and the same work done with the standard library. Fixed seeds give both
// sides of a pair the same input. In the reel benchmarks setUp comes first, and the reel objects
// live in an inner block so that they are gone before tearDown closes the allocator.
const int kNumbers = 10000;
const int kTextBytes = 100 * 1024;

std::vector<double> randomNumbers()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> out(kNumbers);
    for (double& n : out)
        n = d(random);
    return out;
}

// Words of 3 to 9 letters separated by commas, 100 KB in all.
std::string splitText()
{
    std::mt19937 random(5);
    std::string text;
    while (static_cast<int>(text.size()) < kTextBytes)
    {
        // One letter repeated 3 to 9 times, so a piece with its comma is at most 10 bytes.
        text.append(3 + random() % 7, static_cast<char>('a' + random() % 26));
        text += ',';
    }
    // The loop can overshoot by up to 9 bytes; the cut may leave the last word short.
    text.resize(kTextBytes);
    return text;
}

void setUp()
{
    reel::register_log_callback(nullptr);
    reel::init_memory_allocator();
    reel::standard_method_map_init();
}

void tearDown()
{
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
}

void BM_ArraySortNumeric(benchmark::State& state)
{
    setUp();
    {
        const std::vector<double> numbers = randomNumbers();
        reel::array<reel::as_value> unsorted;
        for (double n : numbers)
            unsorted.push_back(reel::as_value(n));
        reel::smart_ptr<reel::as_array> a = new (swf::MEMHINT_DEFAULT) reel::as_array(nullptr);
        reel::as_environment env(nullptr);
        const reel::as_value self(a.get_ptr());
        for (auto _ : state)
        {
            // The sort works in place, so without this copy every round after the first would get
            // sorted input. The copy is timed, as it is in BM_StdSortDoubles.
            a->get_values() = unsorted;
            env.push(reel::as_value(16));
            reel::as_value result;
            reel::as_array_sort(reel::fn_call(&result, a.get_ptr(), &self, &env, 1, env.get_top_index(), "sort"));
            // Drops the flag argument; otherwise the stack would grow by one value each round.
            env.set_stack_size(0);
        }
        // A spot check on the first pair, written as a negated <= so that a NaN also counts as a
        // failure.
        if (!(a->get_values()[0].to_number() <= a->get_values()[1].to_number()))
            state.SkipWithError("not sorted");
        state.SetItemsProcessed(state.iterations() * kNumbers);
    }
    tearDown();
}
BENCHMARK(BM_ArraySortNumeric)->Unit(benchmark::kMicrosecond);

void BM_StdSortDoubles(benchmark::State& state)
{
    const std::vector<double> unsorted = randomNumbers();
    std::vector<double> numbers;
    for (auto _ : state)
    {
        numbers = unsorted;
        std::sort(numbers.begin(), numbers.end());
        benchmark::DoNotOptimize(numbers.data());
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(BM_StdSortDoubles)->Unit(benchmark::kMicrosecond);

void BM_StringSplit100K(benchmark::State& state)
{
    setUp();
    {
        const reel::as_value text(splitText().c_str());
        reel::as_environment env(nullptr);
        // Pushed once: the loop leaves the separator on the stack, and the top index names it in
        // every round.
        env.push(reel::as_value(","));
        int pieces = 0;
        for (auto _ : state)
        {
            reel::as_value result;
            reel::string_split(reel::fn_call(&result, nullptr, &text, &env, 1, env.get_top_index(), "split"));
            reel::as_array* a = static_cast<reel::as_array*>(result.to_object());
            // No object counts as 0 pieces, which the check after the loop reports.
            pieces = a ? a->size() : 0;
        }
        // Pieces are at most 10 bytes with their comma, so 102,400 bytes hold at least 10,240 of
        // them; fewer means the split failed.
        if (pieces < kTextBytes / 10)
            state.SkipWithError("too few pieces");
        state.SetBytesProcessed(state.iterations() * kTextBytes);
    }
    tearDown();
}
BENCHMARK(BM_StringSplit100K)->Unit(benchmark::kMicrosecond);

void BM_StdStringFindSplit(benchmark::State& state)
{
    const std::string text = splitText();
    for (auto _ : state)
    {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (;;)
        {
            const std::size_t at = text.find(',', start);
            if (at == std::string::npos)
            {
                // Only a non-empty tail is kept: "ab,cd" gives two pieces, "ab," gives one.
                if (start < text.size())
                    pieces.push_back(text.substr(start));
                break;
            }
            pieces.push_back(text.substr(start, at - start));
            start = at + 1;
        }
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}
BENCHMARK(BM_StdStringFindSplit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

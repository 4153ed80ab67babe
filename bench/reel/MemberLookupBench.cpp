// Member lookup on a script object of 64 members: by the interned name pointers that scripts
// carry, and by fresh names in other case (hashed on every lookup), against
// std::unordered_map<std::string> over lower-cased keys. Constant strings: interning a text the
// table holds (hit) and a text it does not hold yet (miss), against std::unordered_set.

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_standard_member.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace {

// Two groups of benchmarks share generated names and texts. The member lookups fill an object with
// 64 members and ask for each of them once per iteration, beside a standard map asked for the same
// names. The string benchmarks intern 10,000 texts, beside a standard set. Where the library's own
// types are used, the allocator is opened first, and an inner block destroys the objects before
// the tables are cleared and the allocator closes.
const int kMembers = 64;
const int kTexts = 10000;

// Even positions give onClip and odd ones _member, followed by 31 times the position: onClip0,
// _member31, onClip62 and so on to _member1953. No two are alike.
std::vector<std::string> memberNames()
{
    std::vector<std::string> out;
    for (int i = 0; i < kMembers; ++i)
        out.push_back((i % 2 ? "_member" : "onClip") + std::to_string(i * 31));
    return out;
}

// Works on its own copy. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An object of no player holding every member; its names are the static cache's.
reel::smart_ptr<reel::as_object> filledObject()
{
    reel::smart_ptr<reel::as_object> object = new (swf::MEMHINT_DEFAULT) reel::as_object(nullptr);
    int n = 0;
    // The members get the values 0 to 63 in order, so one pass over all of them adds 2016 to a
    // benchmark's sum.
    for (const std::string& name : memberNames())
        object->set_member(reel::zu_stringi(name.c_str()), reel::as_value(n++));
    return object;
}

void BM_MemberLookupInterned(benchmark::State& state)
{
    reel::init_memory_allocator();
    reel::standard_method_map_init();
    {
        reel::smart_ptr<reel::as_object> object = filledObject();
        std::vector<const reel::zu_stringi*> keys;
        // The names are interned before the timing starts, so the loop passes ready keys and
        // builds no strings. The pointers are borrowed and go out of use before the tables are
        // cleared below.
        for (const std::string& name : memberNames())
            keys.push_back(reel::get_static_string(name.c_str()));
        reel::as_value out;
        double sum = 0;
        for (auto _ : state)
        {
            for (const reel::zu_stringi* key : keys)
            {
                object->get_member(*key, &out);
                sum += out.to_number();
            }
        }
        // Making the sum observable keeps the lookups from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::close_memory_allocator();
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_MemberLookupInterned);

void BM_MemberLookupFresh(benchmark::State& state)
{
    reel::init_memory_allocator();
    reel::standard_method_map_init();
    {
        reel::smart_ptr<reel::as_object> object = filledObject();
        std::vector<std::string> asked;
        // Upper case differs from the stored spelling: ONCLIP0 has to find onClip0, so the lookup
        // must ignore case.
        for (const std::string& name : memberNames())
            asked.push_back(upper(name));
        reel::as_value out;
        double sum = 0;
        for (auto _ : state)
        {
            for (const std::string& name : asked)
            {
                // The key is built inside the loop on purpose of the measurement: its construction
                // and hashing count towards each lookup.
                object->get_member(reel::zu_stringi(name.c_str()), &out);
                sum += out.to_number();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::close_memory_allocator();
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_MemberLookupFresh);

// The standard map has no notion of case, so keys are stored in lower case and each question is
// lowered before the search, inside the timed loop.
void BM_UnorderedMapLowered(benchmark::State& state)
{
    std::unordered_map<std::string, double> members;
    int n = 0;
    for (const std::string& name : memberNames())
        members[lower(name)] = n++;
    std::vector<std::string> asked;
    for (const std::string& name : memberNames())
        asked.push_back(upper(name));
    double sum = 0;
    for (auto _ : state)
    {
        for (const std::string& name : asked)
        {
            auto it = members.find(lower(name));
            sum += it != members.end() ? it->second : 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_UnorderedMapLowered);

// The largest number is 9,999 * 7,919 = 79,182,081, which fits an int, and the texts are all
// distinct.
std::vector<std::string> texts(const char* prefix)
{
    std::vector<std::string> out;
    for (int i = 0; i < kTexts; ++i)
        out.push_back(prefix + std::to_string(i * 7919));
    return out;
}

void BM_ConstStringHit(benchmark::State& state)
{
    reel::init_memory_allocator();
    {
        reel::permanent_string_cache cache;
        const std::vector<std::string> all = texts("text");
        std::vector<reel::zu_string> asked;
        for (const std::string& t : all)
        {
            // The cache is filled ahead of the timing, while asked gets strings built separately,
            // so a hit has to be found by text.
            cache.get(reel::zu_string(t.c_str()));
            asked.emplace_back(t.c_str());
        }
        for (auto _ : state)
        {
            for (const reel::zu_string& t : asked)
                benchmark::DoNotOptimize(cache.get(t));
        }
    }
    reel::close_memory_allocator();
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_ConstStringHit);

void BM_ConstStringMiss(benchmark::State& state)
{
    reel::init_memory_allocator();
    {
        std::vector<reel::zu_string> asked;
        for (const std::string& t : texts("text"))
            asked.emplace_back(t.c_str());
        for (auto _ : state)
        {
            // A new cache for each iteration makes all 10,000 distinct texts misses. Creating and
            // destroying it is part of the measured time.
            reel::permanent_string_cache cache;
            for (const reel::zu_string& t : asked)
                benchmark::DoNotOptimize(cache.get(t));
        }
    }
    reel::close_memory_allocator();
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_ConstStringMiss);

void BM_UnorderedSetHit(benchmark::State& state)
{
    const std::vector<std::string> all = texts("text");
    // The set holds copies of the texts, so a find compares contents, not one object with itself.
    std::unordered_set<std::string> set(all.begin(), all.end());
    for (auto _ : state)
    {
        for (const std::string& t : all)
            benchmark::DoNotOptimize(set.find(t));
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_UnorderedSetHit);

void BM_UnorderedSetInsert(benchmark::State& state)
{
    const std::vector<std::string> all = texts("text");
    for (auto _ : state)
    {
        // Built and destroyed inside the loop, as the cache is in the miss benchmark, so both
        // sides pay for growth and cleanup.
        std::unordered_set<std::string> set;
        for (const std::string& t : all)
            benchmark::DoNotOptimize(set.insert(t));
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_UnorderedSetInsert);

} // namespace

BENCHMARK_MAIN();

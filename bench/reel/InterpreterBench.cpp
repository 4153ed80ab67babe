// The byte-code interpreter: a loop of a million iterations summing numbers, in the registers of
// a DefineFunction2 function and in named local variables, beside a hand-written loop doing the
// same value arithmetic; calls of an empty function of each form; Array.sort through a script
// comparison function, in comparison calls per second, beside a standard stable sort whose
// comparison is a C++ function over the same values; and one broadcastMessage of an
// AsBroadcaster to 100 listeners whose method is the empty script function, against calling
// that method on the same 100 objects through call_method in a loop (the least a broadcast does).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_broadcaster.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::Avm1Param;

// scriptMovie assembles a small movie in memory, openMovie serves its bytes, and Running loads it,
// runs frame 0 and keeps the environment where the script functions are looked up. The script
// benchmarks push arguments on that environment's stack, call in, and bring the stack back to its
// height themselves. setUp has to come before a Running is built and tearDown after it is
// destroyed, which is why the bodies sit in inner blocks. The movie bytes and the comparison
// counter are shared by the whole file, so these benchmarks cannot run in parallel.
const int kLoop = 1000000;
// Actions executed per loop iteration by each form of the loop.
const int kRegisterActions = 13;
const int kNamedActions = 16;

// Kept at file level because the opener callback receives a path and nothing else.
std::vector<std::uint8_t> s_bytes;

// The path is ignored: whatever name is loaded, the current s_bytes are opened.
reel::zu_file* openMovie(const char*)
{
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(s_bytes.size()), s_bytes.data());
}

// Frame 0 defines: regs(n) and named(n), which sum 1..n, and the empty empty1 and empty2.
std::vector<std::uint8_t> scriptMovie()
{
    // Register 1 holds the sum, register 2 the counter and register 3 the argument n.
    Avm1Asm regs;
    regs.push({Avm1Item::Int(0)}).storeRegister(1).op(0x17);
    regs.push({Avm1Item::Int(1)}).storeRegister(2).op(0x17);
    // The exit test stands before the body. With n = 3 the body adds 1, 2 and 3, then the counter
    // is 4, past n, and "done" returns 6; with n = 0 the body never runs and the result is 0.
    regs.label("loop").push({Avm1Item::Register(2), Avm1Item::Register(3)}).op(0x67).ifTrue("done");
    regs.push({Avm1Item::Register(1), Avm1Item::Register(2)}).op(0x47).storeRegister(1).op(0x17);
    regs.push({Avm1Item::Register(2)}).op(0x50).storeRegister(2).op(0x17);
    regs.jump("loop");
    regs.label("done").push({Avm1Item::Register(1)}).op(0x3E);

    Avm1Asm named;
    // The same algorithm as regs, but s, i and n are reached by pushing their names, so each use
    // costs a lookup by name.
    named.push({Avm1Item::String("s"), Avm1Item::Int(0)}).op(0x3C);
    named.push({Avm1Item::String("i"), Avm1Item::Int(1)}).op(0x3C);
    named.label("loop").push({Avm1Item::String("i")}).op(0x1C).push({Avm1Item::String("n")}).op(0x1C).op(0x67);
    named.ifTrue("done");
    // The name goes on the stack twice: one copy is used up by reading the value, the other stays
    // beneath as the target of the assignment that ends the next line.
    named.push({Avm1Item::String("s"), Avm1Item::String("s")}).op(0x1C);
    named.push({Avm1Item::String("i")}).op(0x1C).op(0x47).op(0x1D);
    named.push({Avm1Item::String("i"), Avm1Item::String("i")}).op(0x1C).op(0x50).op(0x1D);
    named.jump("loop");
    named.label("done").push({Avm1Item::String("s")}).op(0x1C).op(0x3E);

    // cmp(x, y): 1 when x > y, else 0.
    Avm1Asm cmp;
    cmp.push({Avm1Item::Register(1), Avm1Item::Register(2)}).op(0x67).op(0x4A).op(0x3E);

    Avm1Asm code;
    // The register given to each parameter must match the one its body reads: n in 3 here, x and y
    // in 1 and 2 for cmp.
    code.defineFunction2("regs", 3, 0x000A, {Avm1Param{3, "n"}}, regs);
    code.defineFunction2("cmp", 2, 0x002A, {Avm1Param{1, "x"}, Avm1Param{2, "y"}}, cmp);
    code.defineFunction("named", {"n"}, named);
    // empty1 and empty2 have the same empty body in the two function forms, so their benchmarks
    // differ by the cost of the call itself.
    code.defineFunction("empty1", {}, Avm1Asm());
    code.defineFunction2("empty2", 0, 0x002A, {}, Avm1Asm());
    code.end();
    tarn::test::SwfMovie movie;
    // The actions come before the frame is shown, which makes them part of frame 0.
    movie.doAction(code.bytes());
    movie.showFrame();
    return movie.file();
}

// Owns a player with the script movie loaded. The context is declared first because the player is
// given its address, so it is destroyed last. movie and env are plain pointers that own nothing
// and stay null when loading fails; callers test env before using it outside a benchmark loop.
struct Running
{
    reel::player_context context;
    reel::smart_ptr<reel::player> player;
    reel::smart_ptr<reel::root> root;
    reel::character* movie = nullptr;
    reel::as_environment* env = nullptr;

    Running()
    {
        // Must be filled before load_file, which gets the bytes through openMovie.
        s_bytes = scriptMovie();
        player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        root = player->load_file("movie.swf");
        if (root)
        {
            // One step forward, so that frame 0's script has run and its functions exist before a
            // benchmark looks them up.
            root->advance(0.05f, false);
            movie = root->get_root_movie();
            env = movie ? movie->get_environment() : nullptr;
        }
    }
    ~Running()
    {
        // The order matters: the root is let go first, the script heap is released while its
        // player is still alive, and the player goes last.
        root = nullptr;
        reel::release_script_heap(player.get_ptr());
        player = nullptr;
    }
};

// Logging is switched off so that messages do not disturb the timing, and the allocator is opened
// before the method map is built.
void setUp()
{
    reel::register_log_callback(nullptr);
    reel::register_file_opener_callback(openMovie);
    reel::init_memory_allocator();
    reel::standard_method_map_init();
}

// Undoes setUp. The shared tables are emptied before the allocator closes, and logging returns
// after that.
void tearDown()
{
    reel::clears_tag_loaders();
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
    reel::register_file_opener_callback(nullptr);
}

// Calls the named function once per iteration with kLoop as its argument; the last result is kept
// for the check of the sum.
void runLoop(benchmark::State& state, const char* function, int actionsPerIteration)
{
    setUp();
    {
        Running run;
        // No return is needed: after SkipWithError the loop below runs zero iterations, so the
        // null env is not touched.
        if (!run.env)
            state.SkipWithError("movie did not load");
        const reel::as_value args[] = {reel::as_value(kLoop)};
        reel::as_value result;
        for (auto _ : state)
        {
            // The height is noted before the push and restored after the call, so the stack does
            // not grow from one iteration to the next.
            const int size = run.env->get_stack_size();
            run.env->push(args[0]);
            // The top index names the first argument. The function is looked up inside the timed
            // loop, once per million script iterations.
            result = reel::call_method(run.env->get_variable(function, reel::array<reel::with_stack_entry>()),
                                       run.env, reel::as_value(run.movie), 1, run.env->get_top_index(), function);
            run.env->set_stack_size(size);
        }
        // 1,000,000 * 1,000,001 / 2 = 500,000,500,000, too large for 32 bits but exact in a
        // double.
        if (result.to_number() != 500000500000.0)
            state.SkipWithError("wrong sum");
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLoop) * actionsPerIteration);
    }
    tearDown();
}

void BM_LoopInRegisters(benchmark::State& state) { runLoop(state, "regs", kRegisterActions); }
BENCHMARK(BM_LoopInRegisters)->Unit(benchmark::kMillisecond);

void BM_LoopInNamedVariables(benchmark::State& state) { runLoop(state, "named", kNamedActions); }
BENCHMARK(BM_LoopInNamedVariables)->Unit(benchmark::kMillisecond);

// The same sums with the same value type, written in C++.
void BM_HandWrittenValueLoop(benchmark::State& state)
{
    setUp();
    reel::as_value sum;
    for (auto _ : state)
    {
        sum = reel::as_value(0);
        reel::as_value i(1);
        const reel::as_value n(kLoop);
        // The script's exit test, negated: the loop goes on until i is greater than n, so 1 to
        // 1,000,000 are added.
        while (!(i.to_number() > n.to_number()))
        {
            sum = reel::as_value(sum.to_number() + i.to_number());
            i = reel::as_value(i.to_number() + 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    // No actions run here; the register loop's count is used so that the two rates stand in the
    // same ratio as the times.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLoop) * kRegisterActions);
    tearDown();
}
BENCHMARK(BM_HandWrittenValueLoop)->Unit(benchmark::kMillisecond);

void runCalls(benchmark::State& state, const char* function)
{
    setUp();
    {
        Running run;
        if (!run.env)
            state.SkipWithError("movie did not load");
        // Looked up once, ahead of the timing, so the loop measures calls alone. This line runs
        // even when loading failed, hence the test of env.
        const reel::as_value f = run.env ? run.env->get_variable(function, reel::array<reel::with_stack_entry>())
                                         : reel::as_value();
        for (auto _ : state)
            benchmark::DoNotOptimize(
                reel::call_method(f, run.env, reel::as_value(run.movie), 0, run.env->get_top_index(), function));
        state.SetItemsProcessed(state.iterations());
    }
    tearDown();
}

void BM_CallEmptyFunction2(benchmark::State& state) { runCalls(state, "empty2"); }
BENCHMARK(BM_CallEmptyFunction2);

void BM_CallEmptyFunction(benchmark::State& state) { runCalls(state, "empty1"); }
BENCHMARK(BM_CallEmptyFunction);

const int kSorted = 1000;

std::vector<double> sortInput()
{
    // The fixed seed yields the same 1,000 values on each call, so both sort benchmarks start from
    // equal input. Values lie in 0 to 99,999 and may repeat.
    std::mt19937 random(3);
    std::vector<double> out(kSorted);
    for (double& n : out)
        n = static_cast<double>(random() % 100000);
    return out;
}

// The comparison the script function makes, counted: a goes before b when b > a.
long s_comparisons = 0;
// Strict, as std::stable_sort requires: before(3, 5) is true, while before(5, 5) is false, so
// equal values keep their order.
bool before(const reel::as_value& a, const reel::as_value& b)
{
    ++s_comparisons;
    return b.to_number() > a.to_number();
}

// Sorts once through a counting native to learn the comparisons per sort, then times sorts through
// the script function and credits each with that number.
void BM_ArraySortScriptComparator(benchmark::State& state)
{
    setUp();
    {
        Running run;
        if (!run.env)
            state.SkipWithError("movie did not load");
        reel::array<reel::as_value> unsorted;
        for (double n : sortInput())
            unsorted.push_back(reel::as_value(n));
        reel::smart_ptr<reel::as_array> a = new (swf::MEMHINT_DEFAULT) reel::as_array(run.player.get_ptr());
        const reel::as_value self(a.get_ptr());
        // The array is sorted in place, so the unsorted values are copied back first; the other
        // sort benchmark pays for such a copy too. The comparator is the sole argument, and drop
        // takes it off again.
        const auto sort = [&](const reel::as_value& compare) {
            a->get_values() = unsorted;
            run.env->push(compare);
            reel::as_value result;
            reel::as_array_sort(
                reel::fn_call(&result, a.get_ptr(), &self, run.env, 1, run.env->get_top_index(), "sort"));
            run.env->drop(1);
        };
        // The sort asks the same questions whoever answers them the same way: count them once
        // through a native that answers as the script does.
        s_comparisons = 0;
        if (run.env)
        {
            reel::as_value counting;
            // The arguments are swapped to match cmp. For cmp(7, 3) this asks before(3, 7), which
            // is true as 7 > 3, and answers 1.
            counting.set_as_c_function([](const reel::fn_call& fn) {
                fn.m_result->set_double(before(fn.arg(1), fn.arg(0)) ? 1 : 0);
            });
            sort(counting);
        }
        const long per_sort = s_comparisons;
        const reel::as_value cmp =
            run.env ? run.env->get_variable("cmp", reel::array<reel::with_stack_entry>()) : reel::as_value();
        long calls = 0;
        for (auto _ : state)
        {
            sort(cmp);
            calls += per_sort;
        }
        // Compares just the two ends; equal ends pass, since values may repeat.
        if (run.env && !(a->get_values()[0].to_number() <= a->get_values()[kSorted - 1].to_number()))
            state.SkipWithError("not sorted");
        state.SetItemsProcessed(calls);
    }
    tearDown();
}
BENCHMARK(BM_ArraySortScriptComparator)->Unit(benchmark::kMillisecond);

// The same values and questions, answered by a C++ function.
void BM_StdStableSortFunction(benchmark::State& state)
{
    setUp();
    {
        std::vector<reel::as_value> unsorted;
        for (double n : sortInput())
            unsorted.push_back(reel::as_value(n));
        std::vector<reel::as_value> values;
        // Set to zero on entry because the counter is shared and the library may call this
        // function several times while it settles on an iteration count.
        s_comparisons = 0;
        for (auto _ : state)
        {
            values = unsorted;
            std::stable_sort(values.begin(), values.end(), before);
        }
        state.SetItemsProcessed(s_comparisons);
    }
    tearDown();
}
BENCHMARK(BM_StdStableSortFunction)->Unit(benchmark::kMillisecond);

const int kListeners = 100;

// A broadcaster of the running movie's player and its listeners, each answering onTick with the
// empty script function.
struct Broadcast
{
    reel::smart_ptr<reel::as_object> broadcaster;
    std::vector<reel::smart_ptr<reel::as_object>> listeners;
    reel::as_value method;

    // Needs a run whose env is not null, as it is used at once. The listeners are added in the
    // order of the vector, so both ways of sending reach the same objects.
    explicit Broadcast(Running& run)
    {
        reel::player* p = run.player.get_ptr();
        method = run.env->get_variable("empty1", reel::array<reel::with_stack_entry>());
        broadcaster = new (swf::MEMHINT_DEFAULT) reel::as_object(p);
        // A separate environment for the preparation, which leaves the movie's own stack alone.
        reel::as_environment env(p);
        env.push(reel::as_value(broadcaster.get_ptr()));
        reel::as_value ignored;
        // The object to prepare is passed as the argument, not as this; afterwards it answers to
        // addListener and broadcastMessage, which are fetched by name.
        reel::as_broadcaster_initialize(reel::fn_call(&ignored, nullptr, &ignored, &env, 1, env.get_top_index(), "b"));
        reel::as_value add;
        broadcaster->get_member(reel::zu_stringi("addListener"), &add);
        for (int i = 0; i < kListeners; ++i)
        {
            listeners.push_back(new (swf::MEMHINT_DEFAULT) reel::as_object(p));
            listeners.back()->set_member(reel::zu_stringi("onTick"), method);
            env.push(reel::as_value(listeners.back().get_ptr()));
            reel::call_method(add, &env, reel::as_value(broadcaster.get_ptr()), 1, env.get_top_index(), "add");
            env.drop(1);
        }
    }
};

// One message per iteration: through broadcastMessage, or by calling each listener's method.
void runBroadcast(benchmark::State& state, bool broadcast)
{
    setUp();
    {
        Running run;
        // The else is needed here, because building a Broadcast uses env before any benchmark loop
        // could hold it back.
        if (!run.env)
            state.SkipWithError("movie did not load");
        else
        {
            Broadcast b(run);
            reel::as_value send;
            b.broadcaster->get_member(reel::zu_stringi("broadcastMessage"), &send);
            const reel::as_value self(b.broadcaster.get_ptr());
            for (auto _ : state)
            {
                // The value handed to onTick. It is pushed once, and the direct loop reuses it for
                // all 100 calls.
                run.env->push(reel::as_value(1));
                if (broadcast)
                {
                    // Pushed last so that it is on top: the message name is the first of the two
                    // arguments, the 1 the second.
                    run.env->push(reel::as_value("onTick"));
                    reel::call_method(send, run.env, self, 2, run.env->get_top_index(), "broadcastMessage");
                    run.env->drop(1);
                }
                else
                    for (const auto& l : b.listeners)
                        reel::call_method(b.method, run.env, reel::as_value(l.get_ptr()), 1,
                                          run.env->get_top_index(), "onTick");
                run.env->drop(1);
            }
        }
        // One item is a whole message, that is 100 listener calls, in both variants.
        state.SetItemsProcessed(state.iterations());
    }
    tearDown();
}

void BM_BroadcastMessage(benchmark::State& state) { runBroadcast(state, true); }
BENCHMARK(BM_BroadcastMessage)->Unit(benchmark::kMicrosecond);

void BM_DirectCallMethodLoop(benchmark::State& state) { runBroadcast(state, false); }
BENCHMARK(BM_DirectCallMethodLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Broadcasting: one broadcastMessage("onTick", 1) of an AsBroadcaster to 100 listener objects,
// each answering onTick with a native, against calling the same 100 methods, already looked up,
// through call_method in a loop (what a broadcast does at the least). Reported as messages per
// second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "src/libs/reel/src/as_broadcaster.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tools/writers/SwfWriter.h"

namespace {

// Measures what it costs to bring one message to 100 script objects, once through the broadcaster
// and once by direct calls. Both benchmarks run setUp, build a Stage in an inner block, time their
// loop and call tearDown after the Stage is gone. The Stage loads a movie from s_bytes and
// registers the listeners, and their shared native onTick adds to s_ticks, which gives the calls a
// visible effect.
const int kListeners = 100;

// Filled by Stage before it loads the movie; openMovie serves these bytes for whatever name it is
// asked for.
std::vector<std::uint8_t> s_bytes;
std::uint64_t s_ticks = 0;

reel::zu_file* openMovie(const char*)
{
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(s_bytes.size()), s_bytes.data());
}

// Adds the message's argument, 1 in these benchmarks, so one message to all listeners adds 100.
void onTick(const reel::fn_call& fn) { s_ticks += static_cast<std::uint64_t>(fn.arg(0).to_number()); }

// A running (empty) movie, a broadcaster and its listeners, the listeners also held here.
struct Stage
{
    // Declared before player, which is given its address, so that it is destroyed after it.
    reel::player_context context;
    reel::smart_ptr<reel::player> player;
    reel::smart_ptr<reel::root> root;
    reel::smart_ptr<reel::as_object> broadcaster;
    std::vector<reel::smart_ptr<reel::as_object>> listeners;
    // Parallel to listeners: methods[i] is the one called on listeners[i].
    std::vector<reel::as_value> methods;

    Stage()
    {
        tarn::test::SwfMovie movie;
        movie.showFrame();
        s_bytes = movie.file();
        player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        root = player->load_file("movie.swf");
        broadcaster = new (swf::MEMHINT_DEFAULT) reel::as_object(player.get_ptr());
        reel::as_environment env(player.get_ptr());
        env.push(reel::as_value(broadcaster.get_ptr()));
        reel::as_value ignored;
        // Takes the broadcaster as its one argument. That value stays on the stack without
        // disturbing the later calls, since they name the current top as their first argument.
        reel::as_broadcaster_initialize(reel::fn_call(&ignored, nullptr, &ignored, &env, 1, env.get_top_index(), "b"));
        reel::as_value method;
        method.set_as_c_function(onTick);
        reel::as_value add;
        broadcaster->get_member(reel::zu_stringi("addListener"), &add);
        for (int i = 0; i < kListeners; ++i)
        {
            reel::smart_ptr<reel::as_object> l = new (swf::MEMHINT_DEFAULT) reel::as_object(player.get_ptr());
            l->set_member(reel::zu_stringi("onTick"), method);
            env.push(reel::as_value(l.get_ptr()));
            const reel::as_value self(broadcaster.get_ptr());
            reel::call_method(add, &env, self, 1, env.get_top_index(), "addListener");
            env.drop(1);
            listeners.push_back(l);
            methods.push_back(method);
        }
    }
    ~Stage()
    {
        // The references held here go first, then the script heap, whose release still needs the
        // player; the player goes last.
        methods.clear();
        listeners.clear();
        broadcaster = nullptr;
        root = nullptr;
        reel::release_script_heap(player.get_ptr());
        player = nullptr;
    }
};

void setUp()
{
    reel::register_log_callback(nullptr);
    // Needed before a Stage is built, since its constructor loads the movie through openMovie.
    reel::register_file_opener_callback(openMovie);
    reel::init_memory_allocator();
    reel::standard_method_map_init();
}

void tearDown()
{
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clears_tag_loaders();
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
    reel::register_file_opener_callback(nullptr);
}

void BM_BroadcastMessage(benchmark::State& state)
{
    setUp();
    {
        Stage stage;
        // SkipWithError does not leave the function: the timed loop then runs zero times, but the
        // lines around it and tearDown still run.
        if (!stage.root)
            state.SkipWithError("the movie did not load");
        reel::as_environment env(stage.player.get_ptr());
        reel::as_value send;
        stage.broadcaster->get_member(reel::zu_stringi("broadcastMessage"), &send);
        const reel::as_value self(stage.broadcaster.get_ptr());
        for (auto _ : state)
        {
            // Arguments go on in reverse: the top of the stack is the first one, here the message
            // name, with its 1 below.
            env.push(reel::as_value(1));
            env.push(reel::as_value("onTick"));
            reel::call_method(send, &env, self, 2, env.get_top_index(), "broadcastMessage");
            env.drop(2);
        }
        benchmark::DoNotOptimize(s_ticks);
    }
    tearDown();
    // One item is one whole message to 100 listeners, here and in BM_DirectCallMethodLoop, so the
    // two rates compare.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BroadcastMessage);

void BM_DirectCallMethodLoop(benchmark::State& state)
{
    setUp();
    {
        Stage stage;
        if (!stage.root)
            state.SkipWithError("the movie did not load");
        reel::as_environment env(stage.player.get_ptr());
        for (auto _ : state)
        {
            // One push serves all 100 calls, and the argument is dropped once after them.
            env.push(reel::as_value(1));
            for (int i = 0; i < kListeners; ++i)
            {
                const reel::as_value self(stage.listeners[i].get_ptr());
                reel::call_method(stage.methods[i], &env, self, 1, env.get_top_index(), "onTick");
            }
            env.drop(1);
        }
        benchmark::DoNotOptimize(s_ticks);
    }
    tearDown();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCallMethodLoop);

} // namespace

BENCHMARK_MAIN();

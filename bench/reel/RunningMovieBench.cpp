// A running movie's frame and its picking. advance: one movie frame of 1,000 playing clips nested
// 10 levels deep (100 chains of 10), against a plain walk over the same number of records that
// only steps a frame counter (the floor any frame loop pays). Picking: the topmost entity among
// 1,000 clips each holding one bitmap, the pointer over the lowest one so that every clip is
// asked, against testing 1,000 rectangles in a loop. Reported in µs per frame and per pick.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_standard_member.h"
#include "src/libs/reel/src/as_timers.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMovie;
using tarn::test::SwfPlace;
using tarn::test::SwfTags;

const int kLevels = 10;
const int kChains = 100;
const int kClips = 1000;

std::vector<std::uint8_t> s_bytes;

reel::zu_file* openMovie(const char*)
{
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(s_bytes.size()), s_bytes.data());
}

void place(SwfTags& tags, std::uint16_t id, std::uint16_t depth, int x)
{
    SwfPlace p;
    p.depth = depth;
    p.hasCharacter = true;
    p.characterId = id;
    p.hasMatrix = true;
    p.matrix.translateX = x;
    tags.placeObject2(p);
}

// Sprites 10..19: each of two frames, each placing the next level; 100 chains on the stage.
std::vector<std::uint8_t> nestedMovie()
{
    SwfMovie movie;
    for (int level = kLevels - 1; level >= 0; --level)
    {
        SwfTags body;
        if (level + 1 < kLevels)
            place(body, static_cast<std::uint16_t>(11 + level), 1, 0);
        body.showFrame();
        body.showFrame();
        movie.defineSprite(static_cast<std::uint16_t>(10 + level), 2, body);
    }
    for (int c = 0; c < kChains; ++c)
        place(movie, 10, static_cast<std::uint16_t>(c + 1), c * 20);
    movie.showFrame();
    return movie.file();
}

// 1,000 sprites on the stage, each holding bitmap 1 (a 20-pixel square), spread so that only
// the lowest is under the pointer.
std::vector<std::uint8_t> wideMovie()
{
    SwfMovie movie;
    SwfTags body;
    place(body, 1, 1, 0);
    body.showFrame();
    movie.defineSprite(2, 1, body);
    for (int c = 0; c < kClips; ++c)
        place(movie, 2, static_cast<std::uint16_t>(c + 1), c * 400);
    movie.showFrame();
    return movie.file();
}

struct Running
{
    reel::player_context context;
    reel::smart_ptr<reel::player> player;
    reel::smart_ptr<reel::root> root;

    explicit Running(const std::vector<std::uint8_t>& bytes)
    {
        s_bytes = bytes;
        player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        if (reel::movie_def_impl* def = player->create_movie("movie.swf"))
        {
            const reel::rect square(0.0f, 400.0f, 0.0f, 400.0f);
            def->add_character(1, new (swf::MEMHINT_DEFAULT) reel::bitmap_character(
                                      player.get_ptr(), new (swf::MEMHINT_DEFAULT) reel::bitmap_info(), &square));
        }
        root = player->load_file("movie.swf");
    }
    ~Running()
    {
        root = nullptr;
        player = nullptr;
    }
};

void setUp()
{
    reel::register_log_callback(nullptr);
    reel::register_file_opener_callback(openMovie);
    reel::init_memory_allocator();
}

void tearDown()
{
    // Process-wide tables made while the movie ran, in the allocator that closes below.
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::clears_tag_loaders();
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
    reel::register_file_opener_callback(nullptr);
}

void BM_AdvanceNestedClips(benchmark::State& state)
{
    setUp();
    {
        Running movie(nestedMovie());
        if (!movie.root)
            state.SkipWithError("the movie did not load");
        const float dt = movie.root ? 1.0f / movie.root->get_frame_rate() + 0.001f : 0.0f;
        for (auto _ : state)
            if (movie.root)
                movie.root->advance(dt, false);
    }
    tearDown();
    state.SetItemsProcessed(state.iterations() * kChains * kLevels);
}
BENCHMARK(BM_AdvanceNestedClips)->Unit(benchmark::kMicrosecond);

void BM_AdvanceReferenceWalk(benchmark::State& state)
{
    struct node
    {
        int frame = 0;
        bool changed = true;
    };
    std::vector<node> nodes(kChains * kLevels);
    for (auto _ : state)
    {
        for (node& n : nodes)
        {
            if (!n.changed)
                continue;
            n.frame = (n.frame + 1) % 2;
            benchmark::DoNotOptimize(n.frame);
        }
    }
    state.SetItemsProcessed(state.iterations() * kChains * kLevels);
}
BENCHMARK(BM_AdvanceReferenceWalk)->Unit(benchmark::kMicrosecond);

void BM_PickAmongClips(benchmark::State& state)
{
    setUp();
    {
        Running movie(wideMovie());
        reel::character* top = movie.root ? movie.root->get_root_movie() : nullptr;
        if (!top)
            state.SkipWithError("the movie did not load");
        for (auto _ : state)
            if (top)
                benchmark::DoNotOptimize(top->get_topmost_mouse_entity(10.0f, 10.0f));
    }
    tearDown();
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_PickAmongClips)->Unit(benchmark::kMicrosecond);

void BM_PickReferenceRectangles(benchmark::State& state)
{
    struct box
    {
        float x0, x1, y0, y1;
    };
    std::vector<box> boxes;
    for (int c = 0; c < kClips; ++c)
        boxes.push_back({c * 400.0f, c * 400.0f + 400.0f, 0.0f, 400.0f});
    for (auto _ : state)
    {
        int found = -1;
        for (int i = kClips - 1; i >= 0; --i)
        {
            const box& b = boxes[static_cast<std::size_t>(i)];
            if (10.0f >= b.x0 && 10.0f <= b.x1 && 10.0f >= b.y0 && 10.0f <= b.y1)
                found = i;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_PickReferenceRectangles)->Unit(benchmark::kMicrosecond);

const int kTimers = 1000;
const float kTimerStep = 0.016f;
const float kTimerInterval = 0.1f;
long s_timer_calls = 0;

void countCall(const reel::fn_call&) { ++s_timer_calls; }

std::vector<std::uint8_t> emptyMovie()
{
    SwfMovie movie;
    movie.showFrame();
    return movie.file();
}

void BM_AdvanceThousandTimers(benchmark::State& state)
{
    setUp();
    {
        Running movie(emptyMovie());
        if (!movie.root)
            state.SkipWithError("the movie did not load");
        reel::smart_ptr<reel::as_c_function> f =
            new (swf::MEMHINT_DEFAULT) reel::as_c_function(movie.player.get_ptr(), countCall);
        for (int i = 0; i < kTimers && movie.root; ++i)
        {
            reel::as_environment env(movie.player.get_ptr());
            env.push(reel::as_value(kTimerInterval * 1000.0));
            env.push(reel::as_value(f.get_ptr()));
            reel::as_value timer;
            // The root's list and the player's heap hold the timer from here on.
            reel::as_global_setinterval(reel::fn_call(&timer, nullptr, nullptr, &env, 2, env.get_top_index(), "bench"));
        }
        for (auto _ : state)
            if (movie.root)
                movie.root->advance(kTimerStep, false);
    }
    tearDown();
    benchmark::DoNotOptimize(s_timer_calls);
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_AdvanceThousandTimers)->Unit(benchmark::kMicrosecond);

// The floor of the same frame: a plain due-time loop over 1,000 records that calls each due
// timer's function object as a script call must, through the player's call convention with a
// this value and a context, made once here.
void BM_PlainDueTimeLoop(benchmark::State& state)
{
    setUp();
    {
        Running movie(emptyMovie());
        reel::smart_ptr<reel::as_c_function> f =
            new (swf::MEMHINT_DEFAULT) reel::as_c_function(movie.player.get_ptr(), countCall);
        struct timer
        {
            float interval = kTimerInterval;
            float elapsed = 0.0f;
            reel::as_function* function = nullptr;
        };
        std::vector<timer> timers(kTimers);
        for (timer& t : timers)
            t.function = f.get_ptr();
        reel::as_environment env(movie.player.get_ptr());
        const reel::as_value self;
        for (auto _ : state)
        {
            for (timer& t : timers)
            {
                t.elapsed += kTimerStep;
                if (!(t.elapsed >= t.interval))
                    continue;
                t.elapsed = 0.0f;
                reel::as_value result;
                (*t.function)(reel::fn_call(&result, nullptr, &self, &env, 0, env.get_top_index(), "bench"));
            }
        }
    }
    tearDown();
    benchmark::DoNotOptimize(s_timer_calls);
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_PlainDueTimeLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

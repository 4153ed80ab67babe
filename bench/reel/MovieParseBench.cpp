// Loading a 5 MB movie of 20,000 definition tags (shapes, fonts, texts and sprites) into a movie
// definition, against reading its bytes through the same read buffer. Reported as tags per
// second; the goal is a tag loop whose cost is a small multiple of reading the bytes.
//
// Also a movie that defines one sprite id 100,000 times, against the same 100,000 sprites with
// each of 50,000 ids defined twice: every repeat is an entry of its own in the dictionary, and
// the goal is a load of the one repeated id that costs about what the ordinary movie does, well
// under a second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tools/writers/SwfWriter.h"

namespace {

const int kTags = 20000;

const std::vector<std::uint8_t>& bigMovie()
{
    static const std::vector<std::uint8_t> bytes = [] {
        tarn::test::SwfMovie movie;
        std::vector<std::uint8_t> padding(240, 0x3C);
        tarn::test::SwfTags sprite;
        sprite.tag(24, padding);
        sprite.showFrame();
        sprite.end();
        for (int i = 0; i < kTags; ++i)
        {
            const std::uint16_t id = static_cast<std::uint16_t>(i + 1);
            std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
            data.insert(data.end(), padding.begin(), padding.end());
            switch (i % 4)
            {
            case 0: movie.tag(2, data); break;
            case 1: movie.tag(48, data); break;
            case 2: movie.tag(11, data); break;
            default: movie.defineSprite(id, 1, sprite); break;
            }
        }
        movie.showFrame();
        return movie.file();
    }();
    return bytes;
}

const int kRepeats = 100000;

// kRepeats one-frame sprites, all of id 1, or of ids 1 to kRepeats / 2 twice over.
const std::vector<std::uint8_t>& repeatedMovie(bool oneId)
{
    static const auto make = [](bool one) {
        tarn::test::SwfMovie movie;
        tarn::test::SwfTags sprite;
        sprite.showFrame();
        sprite.end();
        for (int i = 0; i < kRepeats; ++i)
            movie.defineSprite(static_cast<std::uint16_t>(one ? 1 : 1 + i % (kRepeats / 2)), 1, sprite);
        movie.showFrame();
        return movie.file();
    };
    static const std::vector<std::uint8_t> one = make(true), twice = make(false);
    return oneId ? one : twice;
}

reel::zu_file* openBig(const char* path)
{
    const std::string name = path ? path : "";
    const std::vector<std::uint8_t>& bytes =
        name == "one.swf" ? repeatedMovie(true) : name == "twice.swf" ? repeatedMovie(false) : bigMovie();
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data());
}

// Loads the movie at `path` into a fresh player each iteration; `entries` counts what a whole
// load gives, and the rate is reported per tag.
template<class Entries>
void loadMovie(benchmark::State& state, const char* path, int tags, Entries entries)
{
    reel::register_log_callback(nullptr);
    reel::register_file_opener_callback(openBig);
    reel::init_memory_allocator();
    for (auto _ : state)
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        reel::movie_def_impl* def = player->create_movie(path);
        if (!def || entries(def) != tags)
            state.SkipWithError("the movie did not load whole");
        benchmark::DoNotOptimize(def);
    }
    reel::clears_tag_loaders();
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
    state.counters["tags/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * tags,
                                                  benchmark::Counter::kIsRate);
}

void BM_LoadMovieDefinitions(benchmark::State& state)
{
    bigMovie();
    loadMovie(state, "big.swf", kTags,
              [](reel::movie_def_impl* def) { return def->get_character_count() + def->get_font_count(); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bigMovie().size()));
}
BENCHMARK(BM_LoadMovieDefinitions)->Unit(benchmark::kMillisecond);

// Every repeat must have its entry.
void loadRepeated(benchmark::State& state, bool oneId)
{
    repeatedMovie(oneId);
    loadMovie(state, oneId ? "one.swf" : "twice.swf", kRepeats,
              [](reel::movie_def_impl* def) { return def->get_character_count(); });
}

void BM_LoadOneIdRepeated(benchmark::State& state) { loadRepeated(state, true); }
BENCHMARK(BM_LoadOneIdRepeated)->Unit(benchmark::kMillisecond);

void BM_LoadIdsDefinedTwice(benchmark::State& state) { loadRepeated(state, false); }
BENCHMARK(BM_LoadIdsDefinedTwice)->Unit(benchmark::kMillisecond);

void BM_ReadMovieBytes(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = bigMovie();
    std::vector<std::uint8_t> out(bytes.size());
    reel::init_memory_allocator();
    for (auto _ : state)
    {
        reel::zu_file source(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data());
        reel::zu_file* buffered = reel::get_buffered_file(&source);
        std::size_t total = 0;
        for (int n; (n = buffered->read_bytes(out.data() + total, 4096)) > 0;)
            total += static_cast<std::size_t>(n);
        reel::delete_internal(buffered);
        benchmark::DoNotOptimize(out.data());
    }
    reel::close_memory_allocator();
    state.counters["tags/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTags,
                                                  benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadMovieBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

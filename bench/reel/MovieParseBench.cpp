// Loading a 5 MB movie of 20,000 definition tags (shapes, fonts, texts and sprites) into a movie
// definition, against reading its bytes through the same read buffer. Reported as tags per
// second; the goal is a tag loop whose cost is a small multiple of reading the bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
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

reel::zu_file* openBig(const char*)
{
    const std::vector<std::uint8_t>& bytes = bigMovie();
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data());
}

void BM_LoadMovieDefinitions(benchmark::State& state)
{
    bigMovie();
    reel::register_log_callback(nullptr);
    reel::register_file_opener_callback(openBig);
    reel::init_memory_allocator();
    for (auto _ : state)
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        reel::movie_def_impl* def = player->create_movie("big.swf");
        if (!def || def->get_character_count() + def->get_font_count() != kTags)
            state.SkipWithError("the movie did not load whole");
        benchmark::DoNotOptimize(def);
    }
    reel::clears_tag_loaders();
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
    state.counters["tags/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTags,
                                                  benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bigMovie().size()));
}
BENCHMARK(BM_LoadMovieDefinitions)->Unit(benchmark::kMillisecond);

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

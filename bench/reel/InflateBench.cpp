// The body of a 10 MB compressed movie read through the compressed input (4096-byte reads, as a
// read buffer takes them) against zlib's uncompress of the same stream into one buffer.
// Goal: the compressed input within 1.1x of uncompress.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>
#include <zlib.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/zlib_adapter.h"
#include "tools/writers/CompressedMovieWriter.h"

namespace {

const std::size_t kBody = 10 * 1024 * 1024;

// Movie-like data: runs of small values (shape records, coordinates) with noise between them.
const std::vector<std::uint8_t>& compressedMovie()
{
    static const std::vector<std::uint8_t> cws = [] {
        std::vector<std::uint8_t> body(kBody);
        std::uint32_t state = 2463534242u;
        for (std::size_t i = 0; i < body.size(); ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            body[i] = static_cast<std::uint8_t>((i % 96 < 64) ? (i / 96) % 13 : state >> 24);
        }
        return tarn::test::CompressedMovieBytes(body);
    }();
    return cws;
}

void BM_CompressedInput(benchmark::State& state)
{
    const std::vector<std::uint8_t>& cws = compressedMovie();
    std::vector<std::uint8_t> out(kBody);
    reel::init_memory_allocator();
    for (auto _ : state)
    {
        reel::zu_file source(reel::zu_file::memory_buffer, static_cast<int>(cws.size()), cws.data());
        source.set_position(8);
        reel::zu_file* body = reel::zlib_adapter::make_inflater(&source);
        std::size_t total = 0;
        while (total < out.size())
        {
            const int count = body->read_bytes(out.data() + total, 4096);
            if (count <= 0)
                break;
            total += static_cast<std::size_t>(count);
        }
        reel::delete_internal(body);
        if (total != kBody)
            state.SkipWithError("short body");
        benchmark::DoNotOptimize(out.data());
    }
    reel::close_memory_allocator();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBody));
}
BENCHMARK(BM_CompressedInput)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state)
{
    const std::vector<std::uint8_t>& cws = compressedMovie();
    std::vector<std::uint8_t> out(kBody);
    for (auto _ : state)
    {
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, cws.data() + 8, static_cast<uLong>(cws.size() - 8)) != Z_OK || size != kBody)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBody));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

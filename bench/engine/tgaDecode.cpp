// Decoding run-length TGA files: a 1024 × 1024 picture of runs of equal pixels between stretches
// of noise, as 24- and 32-bit files, loaded from memory into an image, in MB/s of decoded pixels;
// the uncompressed file of the same picture beside it as the reference of a plain read.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageLoaderTGA.h"
#include "tools/writers/TgaWriter.h"

namespace {

using namespace korin;
using namespace korin::video;

constexpr unsigned Side = 1024;

// Stored pixels: runs of 1 to 64 equal pixels alternating with 1 to 16 pixels of noise.
std::vector<std::uint8_t> picture(unsigned bytesPerPixel)
{
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(Side) * Side * bytesPerPixel);
    std::uint32_t seed = 12345;
    // Drops the low eight bits, the least random ones in a generator that wraps at 2^32, so each
    // draw is below 2^24. The seed is fixed, so every call with the same pixel size builds the
    // same picture.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::size_t total = std::size_t(Side) * Side;
    std::size_t pixels = 0;
    bool run = true;
    while (pixels < total)
    {
        std::size_t n = run ? 1 + next() % 64 : 1 + next() % 16;
        // The last stretch is cut to what is left, so the picture holds exactly 1,048,576 pixels.
        // With 10 left and a run of 40 drawn, n becomes 10.
        if (n > total - pixels)
            n = total - pixels;
        // Drawn for noise stretches too, where it goes unused. Moving it into the run branch would
        // shift the sequence and change the picture.
        const std::uint32_t colour = next();
        for (std::size_t i = 0; i < n; ++i)
        {
            const std::uint32_t v = run ? colour : next();
            // Lowest byte first. A draw has only 24 bits, so the fourth byte of a 32-bit pixel is
            // always 0.
            for (unsigned c = 0; c < bytesPerPixel; ++c)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * c)));
        }
        pixels += n;
        run = !run;
    }
    return out;
}

std::vector<std::uint8_t> file(unsigned bytesPerPixel, bool rle)
{
    tarn::test::TgaLayout layout;
    // In the TGA format, 10 is run-length true colour and 2 is uncompressed true colour.
    layout.imageType = rle ? 10 : 2;
    layout.width = Side;
    layout.height = Side;
    layout.depth = static_cast<std::uint8_t>(8 * bytesPerPixel);
    // Bit 5 places the first stored row at the top of the picture.
    layout.descriptor = 0x20;
    layout.pixelData = picture(bytesPerPixel);
    if (rle)
        layout.pixelData = tarn::test::TgaRle(layout.pixelData, bytesPerPixel);
    return tarn::test::TgaBytes(layout);
}

void decode(benchmark::State& state, unsigned bytesPerPixel, bool rle)
{
    std::vector<std::uint8_t> bytes = file(bytesPerPixel, rle);
    IImageLoader* loader = createImageLoaderTGA();
    for (auto _ : state)
    {
        // Built anew in each pass so that reading starts at the first byte.
        io::CMemoryReadFile input(bytes.data(), long(bytes.size()), "bench.tga", false);
        boost::intrusive_ptr<CImage> image = loader->loadImage(&input);
        if (!image)
        {
            state.SkipWithError("the file did not load");
            break;
        }
        benchmark::DoNotOptimize(image->getData());
    }
    loader->drop();
    // Counts decoded bytes, not file bytes: 1024 × 1024 × 3 = 3,145,728 per pass at 24 bits.
    // Run-length and raw rates therefore compare directly, whatever the file size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::uint64_t(Side) * Side * bytesPerPixel));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_TgaRleDecode24(benchmark::State& state) { decode(state, 3, true); }
void BM_TgaRleDecode32(benchmark::State& state) { decode(state, 4, true); }
void BM_TgaRawRead24(benchmark::State& state) { decode(state, 3, false); }
void BM_TgaRawRead32(benchmark::State& state) { decode(state, 4, false); }

BENCHMARK(BM_TgaRleDecode24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaRleDecode32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaRawRead24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaRawRead32)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

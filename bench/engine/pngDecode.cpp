// PNG decoding through the engine's loader (memory file, read callbacks, transformations, image)
// against libpng's simplified decoder reading the same file from memory into a plain buffer.
// The loader's goal is to stay within 1.1 times libpng's own time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <png.h>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageLoaderPNG.h"
#include "tools/writers/PngWriter.h"

namespace
{

// A picture with smooth areas and noise, so that the filters and inflate both have work.
const tarn::test::Bytes& pngFile(int colorType)
{
    static tarn::test::Bytes files[7];
    tarn::test::Bytes& file = files[colorType];
    if (file.empty())
    {
        tarn::test::PngImage plan;
        plan.width = 512;
        plan.height = 512;
        plan.colorType = colorType;
        const unsigned channels = colorType == 6 ? 4u : 3u;
        std::uint32_t noise = 12345;
        for (unsigned y = 0; y < plan.height; ++y)
            for (unsigned x = 0; x < plan.width; ++x)
                for (unsigned c = 0; c < channels; ++c)
                {
                    noise = noise * 1103515245u + 12345u;
                    plan.rows.push_back(static_cast<std::uint8_t>(x / 2 + y / 3 + c * 40 + ((noise >> 16) & 7)));
                }
        file = tarn::test::writePng(plan);
    }
    return file;
}

void BM_LoaderPNG(benchmark::State& state)
{
    const tarn::test::Bytes& file = pngFile(int(state.range(0)));
    korin::video::IImageLoader* loader = korin::video::createImageLoaderPNG();
    for (auto _ : state)
    {
        korin::io::CMemoryReadFile in(const_cast<std::uint8_t*>(file.data()), long(file.size()), "bench.png", false);
        boost::intrusive_ptr<korin::video::CImage> image = loader->loadImage(&in);
        benchmark::DoNotOptimize(image.get());
    }
    loader->drop();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 512 * 512 * (state.range(0) == 6 ? 4 : 3));
}

void BM_LibpngSimplified(benchmark::State& state)
{
    const tarn::test::Bytes& file = pngFile(int(state.range(0)));
    const bool alpha = state.range(0) == 6;
    for (auto _ : state)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        {
            state.SkipWithError("libpng refused the file");
            break;
        }
        image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 512 * 512 * (alpha ? 4 : 3));
}

} // namespace

// 2: RGB, 6: RGB with alpha.
BENCHMARK(BM_LoaderPNG)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibpngSimplified)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// Texture uploads and screenshots of the OpenGL ES 2 driver on the headless Mesa context: a
// 1024×1024 RGBA texture made and filled, the same texture refreshed in place, and a 1024×600
// screenshot (a four-channel read converted to three channels, top row first); each against
// the same work done with plain GL calls.
//
// The driver prints a line on standard output for every texture bind, tens of thousands in a
// run, which would bury the results: while the benchmarks run, the C library's standard output
// goes to /dev/null and the results are written to the original standard output.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/IDevice.h"
#include "engine/SCreationParameters.h"
#include "engine/video/CImage.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"
#include "tests/support/HeadlessDevice.h"

namespace
{

using namespace korin;
using namespace korin::video;

using tarn::test::HeadlessDevice;

// A fresh context, device and driver for each benchmark, made before its timing and let go
// after it: every benchmark, ours or the reference, starts from the same state (no textures,
// buffers or driver caches left by the benchmarks before it, no bindings behind the driver's
// state cache), whatever order the benchmarks run in.
struct SSetup
{
    SSetup()
    {
        if (!GL.open(1024, 600))
            return;
        // The renderer's modules stay loaded to the end, so that the leak checker of the
        // sanitizer builds can still see what the renderer keeps.
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void*) -> int {
                if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
        SCreationParameters parameters;
        parameters.WindowSize = core::dimension2d<int>(1024, 600);
        Device = new HeadlessDevice(parameters);
        Driver = createOpenGLES2Driver(Device);
    }
    ~SSetup()
    {
        if (Driver)
            Driver->drop();
        if (Device)
            Device->drop();
        GL.close();
    }
    SSetup(const SSetup&) = delete;
    SSetup& operator=(const SSetup&) = delete;

    tarn::test::GLContext GL;
    HeadlessDevice* Device = nullptr;
    IVideoDriver* Driver = nullptr;
};

STextureDesc rgba1024()
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = 1024;
    desc.Height = 1024;
    return desc;
}

void fill(const boost::intrusive_ptr<ITexture>& texture, std::uint8_t value)
{
    if (void* p = texture->map(EBMA_WRITE_CPU))
    {
        std::memset(p, value, 1024 * 1024 * 4);
        texture->unmap();
    }
}

// A new texture each time: GL storage is made and filled.
void BM_UploadRGBA1024New(benchmark::State& state)
{
    SSetup setup;
    IVideoDriver* driver = setup.Driver;
    if (!driver)
    {
        state.SkipWithError(setup.GL.failure().c_str());
        return;
    }
    std::uint8_t value = 0;
    for (auto _ : state)
    {
        auto texture = driver->createTexture("bench", rgba1024());
        fill(texture, ++value);
        benchmark::DoNotOptimize(texture->bind());
        glFinish();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_UploadRGBA1024New)->Unit(benchmark::kMillisecond);

// The same texture refreshed: the changed level is replaced in place.
void BM_UploadRGBA1024Refresh(benchmark::State& state)
{
    SSetup setup;
    IVideoDriver* driver = setup.Driver;
    if (!driver)
    {
        state.SkipWithError(setup.GL.failure().c_str());
        return;
    }
    auto texture = driver->createTexture("bench", rgba1024());
    fill(texture, 1);
    texture->bind();
    std::uint8_t value = 1;
    for (auto _ : state)
    {
        // Writing through a map marks the level for upload.
        if (auto* p = static_cast<std::uint8_t*>(texture->map(EBMA_WRITE_CPU)))
        {
            p[0] = ++value;
            texture->unmap();
        }
        benchmark::DoNotOptimize(texture->bind());
        glFinish();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_UploadRGBA1024Refresh)->Unit(benchmark::kMillisecond);

void BM_ScreenShot1024x600(benchmark::State& state)
{
    SSetup setup;
    IVideoDriver* driver = setup.Driver;
    if (!driver)
    {
        state.SkipWithError(setup.GL.failure().c_str());
        return;
    }
    driver->setClearColor(SColor(255, 20, 40, 60));
    driver->clearBuffers(1);
    for (auto _ : state)
    {
        boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
        benchmark::DoNotOptimize(shot.get());
        if (!shot)
        {
            state.SkipWithError("screenshot failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 600 * 3);
}
BENCHMARK(BM_ScreenShot1024x600)->Unit(benchmark::kMillisecond);

// The references, with plain GL calls, each on its own fresh context as well.

// A new texture each time, made and filled with glTexImage2D from a buffer.
void BM_GLTexImage2DNew(benchmark::State& state)
{
    SSetup setup;
    if (!setup.Driver)
    {
        state.SkipWithError(setup.GL.failure().c_str());
        return;
    }
    std::vector<std::uint8_t> pixels(1024 * 1024 * 4);
    std::uint8_t value = 0;
    for (auto _ : state)
    {
        std::memset(pixels.data(), ++value, pixels.size());
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
        glDeleteTextures(1, &texture);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_GLTexImage2DNew)->Unit(benchmark::kMillisecond);

// The same texture's level replaced with glTexSubImage2D.
void BM_GLTexSubImage2DRefresh(benchmark::State& state)
{
    SSetup setup;
    if (!setup.Driver)
    {
        state.SkipWithError(setup.GL.failure().c_str());
        return;
    }
    std::vector<std::uint8_t> pixels(1024 * 1024 * 4, 1);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::uint8_t value = 1;
    for (auto _ : state)
    {
        pixels[0] = ++value;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 1024, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
    }
    glDeleteTextures(1, &texture);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_GLTexSubImage2DRefresh)->Unit(benchmark::kMillisecond);

// glReadPixels of four channels, then three kept, top row first, in a plain loop.
void BM_GLReadPixelsRGB(benchmark::State& state)
{
    SSetup setup;
    if (!setup.Driver)
    {
        state.SkipWithError(setup.GL.failure().c_str());
        return;
    }
    std::vector<std::uint8_t> rgba(1024 * 600 * 4);
    for (auto _ : state)
    {
        glReadPixels(0, 0, 1024, 600, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<std::uint8_t> rgb(1024 * 600 * 3);
        for (int y = 0; y < 600; ++y)
        {
            const std::uint8_t* from = rgba.data() + static_cast<std::size_t>(599 - y) * 1024 * 4;
            std::uint8_t* to = rgb.data() + static_cast<std::size_t>(y) * 1024 * 3;
            for (int x = 0; x < 1024; ++x, from += 4, to += 3)
            {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 600 * 3);
}
BENCHMARK(BM_GLReadPixelsRGB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The C library's allocator moves its threshold for mapping large blocks when such a block is
    // freed, so that the 4 MB pixel blocks of a benchmark were mapped afresh (and their pages
    // faulted in) or taken from the heap depending on what the benchmarks before it had freed:
    // the ratios moved with the order. Fixed thresholds give every benchmark the same allocator:
    // large blocks come from the heap and stay with the process once freed, as in a game that
    // has run a while.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The results keep the original standard output; the driver's prints go to /dev/null.
    std::fflush(stdout);
    std::cout.flush();
    const int resultsFd = dup(STDOUT_FILENO);
    if (resultsFd < 0 || !std::freopen("/dev/null", "w", stdout))
    {
        std::fprintf(stderr, "bench_gl_upload: cannot send the driver's prints elsewhere\n");
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> resultsBuffer(resultsFd, std::ios::out);
    std::ostream results(&resultsBuffer);
    benchmark::ConsoleReporter display(isatty(resultsFd) ? benchmark::ConsoleReporter::OO_Defaults
                                                         : benchmark::ConsoleReporter::OO_Tabular);
    display.SetOutputStream(&results);
    display.SetErrorStream(&results);
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();
    results.flush();
    return 0;
}

// Texture uploads and screenshots of the OpenGL ES 2 driver on the headless Mesa context: a
// 1024×1024 RGBA texture made and filled, the same texture refreshed in place, and a 1024×600
// screenshot (a four-channel read converted to three channels, top row first).

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>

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

// One driver on one 1024×600 context for the whole program.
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
    }

    tarn::test::GLContext GL;
    HeadlessDevice* Device = nullptr;
    IVideoDriver* Driver = nullptr;
};

SSetup& setup()
{
    static SSetup instance;
    return instance;
}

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
    IVideoDriver* driver = setup().Driver;
    if (!driver)
    {
        state.SkipWithError(setup().GL.failure().c_str());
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
    IVideoDriver* driver = setup().Driver;
    if (!driver)
    {
        state.SkipWithError(setup().GL.failure().c_str());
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
    IVideoDriver* driver = setup().Driver;
    if (!driver)
    {
        state.SkipWithError(setup().GL.failure().c_str());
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

} // namespace

BENCHMARK_MAIN();

// Pixel conversion against plain code doing the same work on the same pixels: the same-format
// copy against memcpy (the copy is the work: goal, memcpy speed), the byte reordering RGBA → BGRA
// and the widening R5G6B5 → RGBA each against a plain loop that writes the same bytes (each
// checked equal to the converter's before it is timed); memcpy's bandwidth over the destination
// bytes stays as the line neither conversion can pass, not as their pair. And the software
// PVRTC decoder on 1024 × 1024 images in 2-bit and 4-bit modes (goal: at least 50 Mpixel/s on
// one core).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"
#include "engine/video/pvrtcDecompress.h"

namespace {

using namespace korin::video;

constexpr unsigned Side = 1024;
constexpr std::size_t Pixels = std::size_t(Side) * Side;

std::vector<std::uint8_t> noise(std::size_t bytes)
{
    std::vector<std::uint8_t> v;
    v.resize(bytes);
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : v)
    {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return v;
}

void report(benchmark::State& state, std::size_t destinationBytes)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Pixels));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * destinationBytes));
    state.counters["Mpixel"] =
        benchmark::Counter(static_cast<double>(Pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The bandwidth reference: memcpy of `BytesPerPixel` bytes per pixel.
void BM_Memcpy(benchmark::State& state)
{
    const std::size_t bytes = Pixels * static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> src = noise(bytes);
    std::vector<std::uint8_t> dst(bytes);
    for (auto _ : state)
    {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state, bytes);
}
BENCHMARK(BM_Memcpy)->Arg(4)->ArgName("bytesPerPixel");

void convertBench(benchmark::State& state, E_PIXEL_FORMAT from, E_PIXEL_FORMAT to)
{
    const std::vector<std::uint8_t> src = noise(pixel_format::computeSizeInBytes(from, Side, Side));
    std::vector<std::uint8_t> dst(pixel_format::computeSizeInBytes(to, Side, Side));
    for (auto _ : state)
    {
        if (!pixel_format::convert(from, src.data(), 0, to, dst.data(), 0, Side, Side, false))
            state.SkipWithError("conversion refused");
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state, dst.size());
}

void BM_ConvertSameFormat(benchmark::State& state) { convertBench(state, EPF_R8G8B8A8, EPF_R8G8B8A8); }
BENCHMARK(BM_ConvertSameFormat);

void BM_ConvertRGBAtoBGRA(benchmark::State& state) { convertBench(state, EPF_R8G8B8A8, EPF_B8G8R8A8); }
BENCHMARK(BM_ConvertRGBAtoBGRA);

void BM_ConvertR5G6B5toRGBA(benchmark::State& state) { convertBench(state, EPF_R5G6B5, EPF_R8G8B8A8); }
BENCHMARK(BM_ConvertR5G6B5toRGBA);

// The references: plain loops over the same source, the result checked against the converter's
// once before the timing (a reference that wrote other bytes would time other work).
template <typename Loop>
void plainBench(benchmark::State& state, E_PIXEL_FORMAT from, E_PIXEL_FORMAT to, Loop loop)
{
    const std::vector<std::uint8_t> src = noise(pixel_format::computeSizeInBytes(from, Side, Side));
    std::vector<std::uint8_t> dst(pixel_format::computeSizeInBytes(to, Side, Side));
    std::vector<std::uint8_t> expected(dst.size());
    loop(src.data(), dst.data());
    if (!pixel_format::convert(from, src.data(), 0, to, expected.data(), 0, Side, Side, false) || dst != expected)
    {
        state.SkipWithError("the plain loop writes other bytes than the converter");
        return;
    }
    for (auto _ : state)
    {
        loop(src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state, dst.size());
}

// Red and blue exchanged in each 32-bit pixel (little-endian: red is the low byte).
void swapRedBlue(const std::uint8_t* s, std::uint8_t* d)
{
    for (std::size_t i = 0; i < Pixels; ++i)
    {
        std::uint32_t p;
        std::memcpy(&p, s + i * 4, 4);
        p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        std::memcpy(d + i * 4, &p, 4);
    }
}

// Each field of the 16-bit pixel (red in the top five bits) widened to eight by repeating its
// top bits, alpha opaque.
void widenR5G6B5(const std::uint8_t* s, std::uint8_t* d)
{
    for (std::size_t i = 0; i < Pixels; ++i)
    {
        std::uint16_t u;
        std::memcpy(&u, s + i * 2, 2);
        const unsigned r = (u >> 11) & 31u, g = (u >> 5) & 63u, b = u & 31u;
        d[i * 4 + 0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
        d[i * 4 + 1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
        d[i * 4 + 2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
        d[i * 4 + 3] = 0xFF;
    }
}

void BM_PlainSwapRedBlue(benchmark::State& state) { plainBench(state, EPF_R8G8B8A8, EPF_B8G8R8A8, swapRedBlue); }
BENCHMARK(BM_PlainSwapRedBlue);

void BM_PlainWidenR5G6B5(benchmark::State& state) { plainBench(state, EPF_R5G6B5, EPF_R8G8B8A8, widenR5G6B5); }
BENCHMARK(BM_PlainWidenR5G6B5);

void BM_PVRTCDecode(benchmark::State& state)
{
    const bool twoBit = state.range(0) == 2;
    const std::vector<std::uint8_t> blocks = noise(Pixels * (twoBit ? 2 : 4) / 8);
    std::vector<std::uint8_t> rgba(Pixels * 4);
    for (auto _ : state)
    {
        PVRTCDecompress(blocks.data(), twoBit ? 1 : 0, Side, Side, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    report(state, rgba.size());
}
BENCHMARK(BM_PVRTCDecode)->Arg(2)->Arg(4)->ArgName("bitsPerPixel")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

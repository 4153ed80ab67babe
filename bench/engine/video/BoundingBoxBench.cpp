// The bounding box of a mesh's positions: computeBoundingBox over a million float×3
// vertices against a plain loop over the same array (goal: within 1.2× of the loop), and
// the vertex-stream set's box, which maps the position buffer around the same work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"

namespace {

constexpr unsigned VertexCount = 1000000;

const std::vector<float>& positions()
{
    // Filled once, on the first call, and then shared, so all three benchmarks read the same
    // vertices. Each of them calls this before its timed loop, which keeps the filling out of the
    // measurement.
    static const std::vector<float> values = [] {
        std::vector<float> v(VertexCount * 3);
        std::uint32_t seed = 12345;
        for (float& f : v)
        {
            seed = seed * 1664525u + 1013904223u;
            // The shifted seed is below 2^24, which a float holds exactly. Dividing by 65536 gives
            // 0 up to just under 256, so coordinates lie in [-128, 128); a shifted seed of 8388608
            // gives 0.
            f = static_cast<float>(seed >> 8) / 65536.f - 128.f;
        }
        return v;
    }();
    return values;
}

// A buffer that lives in CPU memory only, over borrowed memory.
class CpuBuffer : public korin::video::IBuffer
{
public:
    CpuBuffer(void* data, std::uint32_t size)
        : IBuffer(korin::video::EBT_VERTEX, korin::video::EBU_CPU_ONLY, size, data, 0)
    {
    }

protected:
    void bindImpl(bool) override {}
    void unbindImpl() override {}
    // The mapping hooks return null, so the only address of the vertices is the pointer handed to
    // the base constructor.
    void* mapImpl(unsigned int) const override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    boost::intrusive_ptr<IBuffer> cloneImpl() const override { return nullptr; }
};

void BM_PlainLoop(benchmark::State& state)
{
    const float* p = positions().data();
    for (auto _ : state)
    {
        // Both corners start at vertex 0, which is why the loop begins at 1. This needs at least
        // one vertex.
        float lo[3] = {p[0], p[1], p[2]};
        float hi[3] = {p[0], p[1], p[2]};
        for (unsigned v = 1; v < VertexCount; ++v)
            for (unsigned k = 0; k < 3; ++k)
            {
                const float x = p[3 * v + k];
                if (x < lo[k])
                    lo[k] = x;
                if (x > hi[k])
                    hi[k] = x;
            }
        korin::core::aabbox3d<float> box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_PlainLoop);

void BM_ComputeBoundingBox(benchmark::State& state)
{
    const float* p = positions().data();
    for (auto _ : state)
    {
        korin::core::aabbox3d<float> box;
        // Three floats per position and a stride of 12 bytes, so the vertices are tightly packed,
        // as in the plain loop.
        korin::core::computeBoundingBox(p, korin::video::EVAVT_FLOAT, 3, 12, VertexCount, box);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_ComputeBoundingBox);

void BM_VertexStreamsBoundingBox(benchmark::State& state)
{
    // The array is really const, so nothing may write through this buffer. Its size is 1,000,000 ×
    // 12 bytes, and the static array outlives the buffer that borrows it.
    boost::intrusive_ptr<korin::video::IBuffer> buffer(
        new CpuBuffer(const_cast<float*>(positions().data()), VertexCount * 12));
    boost::intrusive_ptr<korin::video::CVertexStreams> set = korin::video::CVertexStreams::allocate(0u);
    set->setupStreams(buffer, korin::video::EVAM_POSITION);
    for (auto _ : state)
    {
        korin::core::aabbox3d<float> box;
        set->computeBoundingBox(0, VertexCount, box);
        benchmark::DoNotOptimize(box);
    }
    // Items are vertices, as in the other two benchmarks, so the three rates compare directly.
    state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_VertexStreamsBoundingBox);

} // namespace

BENCHMARK_MAIN();

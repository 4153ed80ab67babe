// A frame of 10,000 glyph quads through the engine's render handler, gathered into batches,
// against the same quads with the batch flushed after every quad (a driver call each). Drawn on
// the recording driver without copying, so that the figures are the handler's own work; the
// driver calls per frame are reported as a counter.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/AppPath.h"
#include "src/libs/reel/src/reel_render_handler_korin.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/ResourceFileWriter.h"

namespace {

constexpr int kQuads = 10000;

class BenchDevice : public tarn::test::HeadlessDevice
{
public:
    BenchDevice()
    {
        Recorder = new tarn::test::RecordingDriver(this);
        Recorder->CaptureData = false;
        VideoDriver = Recorder;
    }
    tarn::test::RecordingDriver* Recorder;
};

// The handler over the recording driver, its effects written into a temporary application folder.
struct Scene
{
    Scene()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "reel_bench_XXXXXX").string();
        if (const char* made = mkdtemp(pattern.data()))
            Folder = made;
        tarn::test::bdae::writeReelEffectFiles(Folder);
        Saved = m_gAppPath;
        m_gAppPath = Folder.data();
        Device = new BenchDevice();
        Handler = reel::create_render_handler_korin(Device->Recorder);
        std::uint8_t alpha[16 * 16];
        for (int i = 0; i < 16 * 16; ++i)
            alpha[i] = static_cast<std::uint8_t>(i);
        Glyphs = Handler->create_bitmap_info_alpha(16, 16, alpha);
        Glyphs->layout();
    }
    ~Scene()
    {
        Glyphs = nullptr;
        reel::destroy_render_handler_korin(Handler);
        Device->drop();
        m_gAppPath = Saved;
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    // One frame of glyph quads; with `flushEach` every quad goes to the driver on its own.
    void frame(bool flushEach)
    {
        Device->Recorder->clear();
        Handler->begin_display(reel::rgba(), 0, 0, 1024, 600, 0, 1024 * 20, 0, 600 * 20);
        const reel::rgba white(255, 255, 255, 255);
        const reel::rect uv(0, 0.5f, 0, 0.5f);
        reel::matrix m;
        for (int i = 0; i < kQuads; ++i)
        {
            const float x = static_cast<float>((i % 100) * 200), y = static_cast<float>((i / 100) * 120);
            Handler->draw_bitmap(m, Glyphs.get_ptr(), reel::rect(x, x + 160, y, y + 200), uv, white);
            if (flushEach)
                Handler->flush();
        }
        Handler->end_display();
    }

    std::string Folder;
    char* Saved = nullptr;
    BenchDevice* Device = nullptr;
    reel::render_handler_korin* Handler = nullptr;
    reel::smart_ptr<reel::bitmap_info> Glyphs;
};

void run(benchmark::State& state, bool flushEach)
{
    Scene scene;
    for (auto _ : state)
        scene.frame(flushEach);
    state.counters["draw_calls"] = static_cast<double>(scene.Device->Recorder->Draws.size());
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_GlyphQuadsBatched(benchmark::State& state) { run(state, false); }
void BM_GlyphQuadsFlushEach(benchmark::State& state) { run(state, true); }

} // namespace

BENCHMARK(BM_GlyphQuadsBatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphQuadsFlushEach)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

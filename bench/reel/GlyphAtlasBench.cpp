// Placing 500 distinct device-font glyphs (100 characters at 5 sizes of DejaVu Sans) into an
// emptied glyph atlas, unfiltered, with a glow of 4 and with a 2 x 2 blur, against FreeType
// rendering the same glyphs with plain FT_Load_Char(..., FT_LOAD_RENDER). Reported as glyphs
// per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/reel_freetype.h"

namespace {

// Each atlas benchmark hands a filter to placeGlyphs, which registers a font-file callback, gives
// a glyph provider's atlas a bitmap in plain memory, then empties the atlas and asks for 500
// regions per iteration. The FreeType benchmark walks the same sizes and codes over the same font
// file, so the item rates compare directly. The callback is shared state, and both ways out of
// placeGlyphs unregister it.
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kCodes = 100;
const int kSizes[] = {10, 12, 14, 16, 18};
// The 5 is the length of kSizes, so the two must change together; the item counts and the check
// after the atlas loop rest on it.
const int kGlyphs = kCodes * 5;

// Ignores the requested name and style and answers with kSans, cut to the buffer's size, so the
// face asked for as "Sans" comes from that file.
bool fontFiles(const char*, bool, bool, char* buffer, int size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", kSans);
    return true;
}

// The atlas texture: plain memory that locks, as a render handler's texture would.
class MemoryBitmap : public reel::bitmap_info
{
public:
    // Four bytes a pixel: 1024 by 1024 takes 4,194,304 bytes, zeroed by the vector.
    MemoryBitmap(int w, int h) : w(w), h(h), pixels(static_cast<std::size_t>(w) * h * 4) {}
    std::uint8_t* lock() override { return pixels.data(); }
    int get_width() const override { return w; }
    int get_height() const override { return h; }
    int w, h;
    std::vector<std::uint8_t> pixels;
};

void placeGlyphs(benchmark::State& state, reel::glyph_texture_cache::filter_info filter)
{
    reel::register_fontfile_callback(fontFiles);
    {
        reel::glyph_provider provider(1024, 1024, false, 1.0f);
        reel::glyph_texture_cache* atlas = provider.get_texture_cache();
        atlas->m_bitmap = new (swf::MEMHINT_DEFAULT) MemoryBitmap(1024, 1024);
        reel::face_entity* face = provider.get_face_entity(reel::zu_string("Sans"), false, false);
        if (!face)
        {
            state.SkipWithError("DejaVu Sans is not installed");
            reel::register_fontfile_callback(nullptr);
            return;
        }
        for (auto _ : state)
        {
            // Without the reset, later iterations could find the regions already placed. Its cost
            // is part of the measured time.
            atlas->reset();
            for (int size : kSizes)
                for (int i = 0; i < kCodes; ++i)
                {
                    reel::rect r;
                    // The codes run from 0x21 to 0x84, the same range the FreeType loop loads.
                    atlas->get_glyph_region(static_cast<std::uint16_t>(0x21 + i), face, size, filter, r);
                    benchmark::DoNotOptimize(r);
                }
        }
        // Each iteration starts from an empty atlas, so this counts the regions of the last one.
        if (atlas->m_used_regions.size() != kGlyphs)
            state.SkipWithError("the atlas did not keep every glyph");
    }
    reel::register_fontfile_callback(nullptr);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_GlyphAtlasPlain(benchmark::State& state) { placeGlyphs(state, {}); }
BENCHMARK(BM_GlyphAtlasPlain);

void BM_GlyphAtlasGlow4(benchmark::State& state)
{
    reel::glyph_texture_cache::filter_info glow;
    glow.glow_size = 4;
    placeGlyphs(state, glow);
}
BENCHMARK(BM_GlyphAtlasGlow4);

void BM_GlyphAtlasBlur2x2(benchmark::State& state)
{
    reel::glyph_texture_cache::filter_info blur;
    blur.blur_width = 2;
    blur.blur_height = 2;
    placeGlyphs(state, blur);
}
BENCHMARK(BM_GlyphAtlasBlur2x2);

void BM_FreeTypeRender(benchmark::State& state)
{
    FT_Library library;
    FT_Face face;
    // The face is opened only if the library started, as || stops at the first nonzero error.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kSans, 0, &face))
    {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    for (auto _ : state)
        for (int size : kSizes)
        {
            // A width of 0 means the same as the height.
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
            for (int i = 0; i < kCodes; ++i)
            {
                FT_Load_Char(face, static_cast<FT_ULong>(0x21 + i), FT_LOAD_RENDER);
                benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            }
        }
    // The face belongs to the library, so it goes first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FreeTypeRender);

} // namespace

BENCHMARK_MAIN();

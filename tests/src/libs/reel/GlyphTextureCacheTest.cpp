// The device-font glyph atlas over DejaVu Sans and the recording render handler: keys, region
// sizes with glow and blur margins, the white pixels with coverage as alpha, the rectangle of a
// region, and what a glyph that finds no room does (flush, evict, reset, in that order).

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "tests/src/libs/reel/DeviceFontSupport.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/TrueTypeWriter.h"

namespace {

using Filter = reel::glyph_texture_cache::filter_info;

// Records how many glyphs the atlas still held when the renderer was flushed.
class FlushWatcher : public tarn::test::RecordingRenderHandler
{
public:
    void flush() override
    {
        RecordingRenderHandler::flush();
        keysAtFlush.push_back(atlas ? atlas->m_used_regions.size() : -1);
    }
    reel::glyph_texture_cache* atlas = nullptr;
    std::vector<int> keysAtFlush;
};

class GlyphTextureCacheTest : public tarn::test::ReelAllocatorTest
{
protected:
    void SetUp() override
    {
        ReelAllocatorTest::SetUp();
        reel::register_fontfile_callback(tarn::test::DejaVuFontFiles);
        reel::s_render_handler = &Handler;
    }
    void TearDown() override
    {
        reel::s_render_handler = nullptr;
        reel::register_fontfile_callback(nullptr);
        ReelAllocatorTest::TearDown();
    }

    static reel::face_entity* Face(reel::glyph_provider& provider)
    {
        return provider.get_face_entity(reel::zu_string("Sans"), false, false);
    }
    static tarn::test::RecordedBitmap* Texture(reel::glyph_texture_cache* atlas)
    {
        return static_cast<tarn::test::RecordedBitmap*>(atlas->m_bitmap.get_ptr());
    }
    FlushWatcher Handler;
};

TEST_F(GlyphTextureCacheTest, KeysHoldTheWholeFaceCodeSixteenBitSizeAndFilter)
{
    Filter none, glow;
    glow.glow_size = 4;
    Filter blur;
    blur.blur_width = 2;
    blur.blur_height = 3;
    const auto* face = reinterpret_cast<const reel::face_entity*>(std::uintptr_t{0x123456789ABCull});
    const reel::texture_cache::key k = reel::glyph_texture_cache::glyph_key('A', face, 12, blur);
    EXPECT_EQ(0x56789ABCu, k.m_words[0]);
    EXPECT_EQ(0x1234u, k.m_words[1]);
    EXPECT_EQ(static_cast<std::uint32_t>('A') | 12u << 16, k.m_words[2]);
    EXPECT_EQ(0x020300u, k.m_words[3]);
    // Sizes 12 and 268 are two glyphs; so are a glyph with and without glow, and two faces
    // that share the low half of their address.
    EXPECT_FALSE(k == reel::glyph_texture_cache::glyph_key('A', face, 268, blur));
    EXPECT_FALSE(reel::glyph_texture_cache::glyph_key('A', face, 12, none) ==
                 reel::glyph_texture_cache::glyph_key('A', face, 12, glow));
    const auto* twin = reinterpret_cast<const reel::face_entity*>(std::uintptr_t{0x993456789ABCull});
    EXPECT_FALSE(k == reel::glyph_texture_cache::glyph_key('A', twin, 12, blur));
    for (int i : {0, 1, 2, 16, 128, 255})
        EXPECT_EQ(static_cast<int>(std::sqrt(255.0 * i)), reel::sqrt_table[i]) << i;
}

TEST_F(GlyphTextureCacheTest, RegionsGrowByTheScaledFilterMarginsAndHoldWhiteCoverage)
{
    struct Case
    {
        const char* name;
        float scale;
        Filter filter;
        int marginX, marginY;
    };
    Filter glow4;
    glow4.glow_size = 4;
    Filter blur2x3;
    blur2x3.blur_width = 2;
    blur2x3.blur_height = 3;
    Filter both = glow4;
    both.blur_width = 5;
    for (const Case& c : {Case{"plain", 1.0f, Filter{}, 0, 0}, Case{"glow 4", 1.0f, glow4, 4, 4},
                          Case{"glow 4 at scale 2", 2.0f, glow4, 8, 8}, Case{"blur 2 x 3", 1.0f, blur2x3, 2, 3},
                          Case{"glow wins over blur", 1.0f, both, 4, 4}})
    {
        SCOPED_TRACE(c.name);
        reel::glyph_provider provider(1024, 256, false, c.scale);
        reel::glyph_texture_cache* atlas = provider.get_texture_cache();
        Handler.atlas = atlas;
        // The first placement locks and clears the whole texture.
        std::vector<std::uint8_t>& pixels = Texture(atlas)->pixels;
        ASSERT_EQ(1024u * 256u * 4u, pixels.size());
        std::fill(pixels.begin(), pixels.end(), 0xAB);

        reel::rect r{-1, -1, -1, -1};
        atlas->get_glyph_region('M', Face(provider), 20, c.filter, r);
        const tarn::test::RenderedGlyph m = tarn::test::RenderDejaVu('M', static_cast<unsigned>(20 * c.scale));
        int w = m.pitch + 1 + 2 * c.marginX, h = m.rows + 1 + 2 * c.marginY;
        reel::texture_cache::get_region_size_requirement(w, h);
        EXPECT_EQ(0.0f, r.m_x_min);
        EXPECT_EQ(0.0f, r.m_y_min);
        EXPECT_EQ(static_cast<float>(w), r.m_x_max);
        EXPECT_EQ(static_cast<float>(h), r.m_y_max);
        EXPECT_EQ(1, Texture(atlas)->locks);
        EXPECT_EQ(1, atlas->m_used_regions.size());

        // Inside the region every pixel is white with some coverage; beyond it all is clear.
        int covered = 0, marginInk = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 1024 + x) * 4];
                if (x >= w || y >= h)
                {
                    ASSERT_EQ(0, p[0] | p[1] | p[2] | p[3]) << x << "," << y;
                    continue;
                }
                if (p[3] == 0)
                    continue;
                ASSERT_EQ(255, p[0]);
                ASSERT_EQ(255, p[1]);
                ASSERT_EQ(255, p[2]);
                ++covered;
                if (x < c.marginX || y < c.marginY)
                    ++marginInk;
            }
        EXPECT_GT(covered, 20);
        // A filter spreads coverage into its margin; an unfiltered glyph starts at the corner.
        if (c.marginX > 0)
        {
            EXPECT_GT(marginInk, 0);
        }
        // A hit places nothing more and keeps the stamp of the insertion.
        reel::rect again;
        atlas->get_glyph_region('M', Face(provider), 20, c.filter, again);
        EXPECT_EQ(r.m_x_max, again.m_x_max);
        EXPECT_EQ(1, atlas->m_used_regions.size());
        EXPECT_TRUE(Handler.keysAtFlush.empty());
    }
}

// The glow of a glyph is, at every pixel, the strongest of the glyph's stamps at each offset
// of the square |ox|, |oy| <= glow, each scaled by the weight of its distance |ox| + |oy|.
// The plain glyph's own region gives the coverage the stamps are made of.
TEST_F(GlyphTextureCacheTest, AGlowIsTheStrongestWeightedStampOfTheGlyph)
{
    for (int g : {2, 5})
    {
        SCOPED_TRACE(g);
        reel::glyph_provider provider(1024, 256, false, 1.0f);
        reel::glyph_texture_cache* atlas = provider.get_texture_cache();
        Handler.atlas = atlas;
        Filter glow;
        glow.glow_size = static_cast<std::uint8_t>(g);
        reel::rect plain, glowing;
        atlas->get_glyph_region('M', Face(provider), 20, Filter{}, plain);
        atlas->get_glyph_region('M', Face(provider), 20, glow, glowing);
        const std::vector<std::uint8_t>& pixels = Texture(atlas)->pixels;
        auto alpha = [&](const reel::rect& r, int x, int y) -> int {
            if (x < 0 || y < 0 || x >= static_cast<int>(r.m_x_max - r.m_x_min) ||
                y >= static_cast<int>(r.m_y_max - r.m_y_min))
                return 0;
            const int ax = static_cast<int>(r.m_x_min) + x, ay = static_cast<int>(r.m_y_min) + y;
            return pixels[(static_cast<std::size_t>(ay) * 1024 + static_cast<std::size_t>(ax)) * 4 + 3];
        };
        int lit = 0;
        for (int y = 0; y < static_cast<int>(glowing.m_y_max - glowing.m_y_min); ++y)
            for (int x = 0; x < static_cast<int>(glowing.m_x_max - glowing.m_x_min); ++x)
            {
                int expected = 0;
                for (int oy = -g; oy <= g; ++oy)
                    for (int ox = -g; ox <= g; ++ox)
                    {
                        const int d = std::abs(ox) + std::abs(oy);
                        const int f = std::clamp(
                            static_cast<int>(static_cast<float>(2 * g - d) / static_cast<float>(2 * g) * 255.0f), 0, 255);
                        const float weight = static_cast<float>(reel::sqrt_table[reel::sqrt_table[f]]) / 255.0f;
                        const int in = alpha(plain, x - g - ox, y - g - oy);
                        expected = std::max(expected, std::min(255, static_cast<int>(static_cast<float>(in) * weight)));
                    }
                ASSERT_EQ(expected, alpha(glowing, x, y)) << x << "," << y;
                lit += expected > 0;
            }
        EXPECT_GT(lit, 100);
    }
}

TEST_F(GlyphTextureCacheTest, TheSameGlyphWithAndWithoutGlowTakesTwoRegions)
{
    reel::glyph_provider provider(256, 256, false, 1.0f);
    reel::glyph_texture_cache* atlas = provider.get_texture_cache();
    Filter glow;
    glow.glow_size = 3;
    reel::rect plain, glowing, larger;
    atlas->get_glyph_region('e', Face(provider), 12, Filter{}, plain);
    atlas->get_glyph_region('e', Face(provider), 12, glow, glowing);
    atlas->get_glyph_region('e', Face(provider), 268, Filter{}, larger);
    EXPECT_EQ(3, atlas->m_used_regions.size());
    EXPECT_FALSE(plain.m_x_min == glowing.m_x_min && plain.m_y_min == glowing.m_y_min);
    EXPECT_GT(larger.m_x_max - larger.m_x_min, plain.m_x_max - plain.m_x_min);
}

TEST_F(GlyphTextureCacheTest, TheRectangleOfACellFollowsItsIndex)
{
    reel::glyph_provider provider(1024, 64, false, 1.0f);
    reel::glyph_texture_cache* atlas = provider.get_texture_cache();
    reel::texture_cache::region* cell = &atlas->m_regions[65];
    cell->m_width = 2;
    cell->m_height = 1;
    const reel::texture_cache::key k = reel::glyph_texture_cache::glyph_key('q', Face(provider), 9, Filter{});
    atlas->m_used_regions.set(k, cell);
    reel::rect r;
    atlas->get_glyph_region('q', Face(provider), 9, Filter{}, r);
    EXPECT_EQ(16.0f, r.m_x_min);
    EXPECT_EQ(48.0f, r.m_x_max);
    EXPECT_EQ(16.0f, r.m_y_min);
    EXPECT_EQ(32.0f, r.m_y_max);
    EXPECT_EQ(0, Texture(atlas)->locks);
}

TEST_F(GlyphTextureCacheTest, AFullAtlasFlushesThenEvictsTheOldestThenResets)
{
    reel::glyph_provider provider(32, 16, false, 1.0f);
    reel::glyph_texture_cache* atlas = provider.get_texture_cache();
    Handler.atlas = atlas;
    reel::face_entity* face = Face(provider);
    reel::rect a, b, c;
    atlas->get_glyph_region('.', face, 8, Filter{}, a);
    atlas->get_glyph_region(',', face, 8, Filter{}, b);
    EXPECT_EQ(2, atlas->m_used_regions.size());
    EXPECT_TRUE(Handler.keysAtFlush.empty());

    // No free cell: the renderer is flushed while both glyphs are still there, then the oldest
    // ('.') gives up its cell.
    atlas->get_glyph_region(':', face, 8, Filter{}, c);
    ASSERT_EQ(1u, Handler.keysAtFlush.size());
    EXPECT_EQ(2, Handler.keysAtFlush[0]);
    EXPECT_EQ(a.m_x_min, c.m_x_min);
    EXPECT_FALSE(atlas->m_used_regions.get(reel::glyph_texture_cache::glyph_key('.', face, 8, Filter{}), nullptr));
    EXPECT_TRUE(atlas->m_used_regions.get(reel::glyph_texture_cache::glyph_key(',', face, 8, Filter{}), nullptr));

    // A glyph larger than any region: flush, no eviction fits, the whole atlas is emptied, and
    // the rectangle stays as given.
    const std::uint64_t before = atlas->m_timestamp;
    reel::rect untouched{1, 2, 3, 4};
    atlas->get_glyph_region('W', face, 40, Filter{}, untouched);
    EXPECT_EQ(2u, Handler.keysAtFlush.size());
    EXPECT_EQ(0, atlas->m_used_regions.size());
    EXPECT_GT(atlas->m_timestamp, before);
    EXPECT_EQ(1.0f, untouched.m_x_min);
    EXPECT_EQ(4.0f, untouched.m_y_max);

    // A glyph that cannot be rendered at all (size 0) also ends in a reset.
    atlas->get_glyph_region('.', face, 8, Filter{}, a);
    EXPECT_EQ(1, atlas->m_used_regions.size());
    atlas->get_glyph_region('x', face, 0, Filter{}, untouched);
    EXPECT_EQ(3u, Handler.keysAtFlush.size());
    EXPECT_EQ(0, atlas->m_used_regions.size());
}

TEST_F(GlyphTextureCacheTest, AGlyphLargerThanTheAtlasIsMeasuredButNeverRasterised)
{
    // A hostile face can make one glyph's bitmap tens of megabytes; one that cannot fit the
    // atlas is refused from its outline, and the slot still holds that outline afterwards.
    reel::glyph_provider provider(32, 16, false, 1.0f);
    reel::glyph_texture_cache* atlas = provider.get_texture_cache();
    reel::face_entity* face = Face(provider);
    EXPECT_TRUE(atlas->add_glyph_region('.', face, 8, Filter{}, false));
    EXPECT_EQ(FT_GLYPH_FORMAT_BITMAP, face->get_face()->glyph->format);
    EXPECT_FALSE(atlas->add_glyph_region('W', face, 40, Filter{}, false));
    EXPECT_EQ(FT_GLYPH_FORMAT_OUTLINE, face->get_face()->glyph->format);
    EXPECT_FALSE(atlas->add_glyph_region('W', face, 40, Filter{}, true));
    EXPECT_EQ(FT_GLYPH_FORMAT_OUTLINE, face->get_face()->glyph->format);
    EXPECT_EQ(1, atlas->m_used_regions.size());
}

TEST_F(GlyphTextureCacheTest, AFaceOfTinyEmSizeDrawsOnlyTheGlyphsThatFit)
{
    // The writer's sample font at an EM of 16 units: its 'A' is 45 EMs tall, over 900 pixels at
    // size 20; its 'l' at size 1 still fits a 256-pixel atlas.
    static tarn::test::TempFolder folder("tarn_tiny_em");
    static std::string path = folder / "tiny.ttf";
    tarn::test::TrueTypeFont font = tarn::test::sampleTrueTypeFont();
    font.unitsPerEm = 16;
    ASSERT_TRUE(tarn::test::writeTrueType(path, font));
    reel::register_fontfile_callback([](const char*, bool, bool, char* buffer, int size) {
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", path.c_str());
        return true;
    });
    reel::glyph_provider provider(256, 256, false, 1.0f);
    reel::glyph_texture_cache* atlas = provider.get_texture_cache();
    reel::face_entity* face = Face(provider);
    ASSERT_NE(face, nullptr);
    reel::rect untouched{1, 2, 3, 4};
    atlas->get_glyph_region('A', face, 20, Filter{}, untouched);
    EXPECT_EQ(FT_GLYPH_FORMAT_OUTLINE, face->get_face()->glyph->format);
    EXPECT_EQ(1.0f, untouched.m_x_min);
    EXPECT_EQ(0, atlas->m_used_regions.size());
    reel::rect placed{1, 2, 3, 4};
    atlas->get_glyph_region('l', face, 1, Filter{}, placed);
    EXPECT_EQ(1, atlas->m_used_regions.size());
    EXPECT_EQ(0.0f, placed.m_x_min);
}

} // namespace

// The device-font glyph provider over DejaVu Sans: faces found through the host's font-file
// lookup and shared by file, lookups that fail, glyph metrics as cell fractions and advances,
// per-glyph textures without an atlas, the bitmap copy, and the player context that owns the
// providers.

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_OUTLINE_H

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/canvas.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "tests/src/libs/reel/DeviceFontSupport.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

using tarn::test::ReelLogCapture;

using tarn::test::kDejaVuSans;
using tarn::test::RenderDejaVu;

// Counts the questions put to the host, so that a test can tell a cached answer from a new lookup.
// SetUp sets it back to zero, as it outlives each fixture.
int g_lookups = 0;

// "Sans" is DejaVu Sans in every style but bold alone; "Broken" names a file that is no font.
bool FontFiles(const char* name, bool bold, bool italic, char* buffer, int size)
{
    // Counted before the name is looked at, so lookups that find nothing count as well.
    ++g_lookups;
    const char* path = nullptr;
    if (std::strcmp(name, "Sans") == 0)
        path = bold && !italic ? tarn::test::kDejaVuSansBold : kDejaVuSans;
    else if (std::strcmp(name, "Broken") == 0)
        path = "/proc/self/no-such-font.ttf";
    // An unknown name returns false and leaves the buffer as it was. "Broken" does return true:
    // the host names a file, and the failure comes later, when that file is opened.
    if (!path)
        return false;
    // Bounded by the size the caller gives; a longer path would be cut short but still end in a
    // zero.
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", path);
    return true;
}

class GlyphProviderTest : public tarn::test::ReelAllocatorTest
{
protected:
    void SetUp() override
    {
        ReelAllocatorTest::SetUp();
        g_lookups = 0;
        // The callback is global state, so TearDown clears it again before the base fixture is
        // taken down; otherwise a later test would still be answered by FontFiles.
        reel::register_fontfile_callback(FontFiles);
    }
    void TearDown() override
    {
        reel::register_fontfile_callback(nullptr);
        ReelAllocatorTest::TearDown();
    }

    // As a member it is in place before SetUp runs and stays until after TearDown, so the textures
    // made during a test come from the recording handler and can be cast to RecordedBitmap.
    tarn::test::InstalledRenderHandler Installed;
};

TEST_F(GlyphProviderTest, FacesAreSharedByFileAndFailedLookupsAreRememberedOrRetried)
{
    // The same checks run for both ways of opening a face. The visible difference is m_font_data,
    // which is set when the file is held in memory.
    for (bool inMemory : {false, true})
    {
        SCOPED_TRACE(inMemory ? "in memory" : "from the path");
        reel::glyph_provider provider(0, 0, inMemory, 1.0f);
        const reel::zu_string sans("Sans");
        reel::face_entity* plain = provider.get_face_entity(sans, false, false);
        ASSERT_TRUE(plain);
        EXPECT_STREQ(kDejaVuSans, plain->get_file_name().c_str());
        EXPECT_EQ(inMemory, plain->m_font_data != nullptr);
        // The EM size comes from the font file itself: DejaVu Sans is drawn on a grid of 2048
        // units.
        EXPECT_EQ(2048.0f, plain->get_units_per_em());
        // Bold italic leads to the same file: the same face. Bold alone is another file.
        EXPECT_EQ(plain, provider.get_face_entity(sans, true, true));
        reel::face_entity* bold = provider.get_face_entity(sans, true, false);
        ASSERT_TRUE(bold);
        EXPECT_NE(plain, bold);
        // The cache counts keys of name and style, not faces: plain, bold italic and bold are
        // three entries, though the first two share one face.
        EXPECT_EQ(3, provider.get_face_cache_size());
        // A known key asks the host no more.
        const int asked = g_lookups;
        EXPECT_EQ(plain, provider.get_face_entity(sans, false, false));
        EXPECT_EQ(asked, g_lookups);

        // No file: logged once, remembered.
        {
            // Each capture lives in its own block, so the second lookup starts with an empty log
            // and zero lines there means that the failure was remembered.
            ReelLogCapture log;
            EXPECT_FALSE(provider.get_face_entity(reel::zu_string("Nowhere"), false, false));
            EXPECT_TRUE(log.Contains("can't find font file 'Nowhere'"));
        }
        {
            ReelLogCapture log;
            EXPECT_FALSE(provider.get_face_entity(reel::zu_string("Nowhere"), false, false));
            EXPECT_EQ(0u, log.Lines().size());
        }
        // A file that does not open: logged each time, tried again.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            ReelLogCapture log;
            EXPECT_FALSE(provider.get_face_entity(reel::zu_string("Broken"), false, false));
            EXPECT_TRUE(log.Contains("some error opening font '/proc/self/no-such-font.ttf'")) << attempt;
        }
        // Drops the remembered failures along with the faces that were found.
        provider.clear_face_cache();
        EXPECT_EQ(0, provider.get_face_cache_size());
    }
}

TEST_F(GlyphProviderTest, TimesNewRomanFallsBackToTheSystemTimesFiles)
{
    // With no host callback the lookup has to rely on its built-in fallback for this one family.
    reel::register_fontfile_callback(nullptr);
    struct Case
    {
        bool bold, italic;
        const char* file;
    };
    for (const Case& c : {Case{false, false, "/usr/share/fonts/truetype/times.ttf"},
                          Case{true, false, "/usr/share/fonts/truetype/timesb.ttf"},
                          Case{false, true, "/usr/share/fonts/truetype/timesb.ttf"},
                          Case{true, true, "/usr/share/fonts/truetype/timesbi.ttf"}})
    {
        reel::zu_string file;
        ASSERT_TRUE(reel::get_fontfile("Times New Roman", &file, c.bold, c.italic));
        EXPECT_STREQ(c.file, file.c_str());
    }
    reel::zu_string file;
    // The fallback covers neither other names nor a null name; both are refused when no callback
    // is registered.
    EXPECT_FALSE(reel::get_fontfile("Sans", &file, false, false));
    EXPECT_FALSE(reel::get_fontfile(nullptr, &file, false, false));
}

TEST_F(GlyphProviderTest, AtlasGlyphsAreCellFractionsWithAdvancesPerEm)
{
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        reel::glyph_provider provider(256, 256, false, scale);
        const reel::zu_string sans("Sans");
        reel::rect bounds;
        float advance = 0.0f;
        reel::bitmap_info* image = provider.get_char_image('g', sans, false, false, 12, &bounds, &advance);
        ASSERT_TRUE(provider.get_texture_cache());
        // With an atlas the returned image is the shared atlas texture, the same for all its
        // glyphs, so the caller needs the bounds to know how much of a cell the glyph fills.
        EXPECT_EQ(provider.get_texture_cache()->m_bitmap.get_ptr(), image);

        // The reference glyph is rendered at the scaled size, 12 or 24 pixels, while the provider
        // is asked for 12 both times and applies the scale itself.
        const tarn::test::RenderedGlyph m = RenderDejaVu('g', static_cast<unsigned>(12 * scale));
        // FreeType gives metrics in 64ths of a pixel, so dividing by 64 yields whole pixels, and
        // one more is added as the atlas does. The call below then rewrites both numbers in place
        // to the size of the cells that hold them.
        int cellWidth = static_cast<int>(m.metrics.width / 64 + 1), cellHeight = static_cast<int>(m.metrics.height / 64 + 1);
        reel::texture_cache::get_region_size_requirement(cellWidth, cellHeight);
        // The share of the cell that the glyph covers: a glyph 7 pixels wide in a 16-pixel cell
        // gives 7 / 16 = 0.4375.
        const float xMax = static_cast<float>(m.metrics.width / 64) / static_cast<float>(cellWidth);
        const float yMax = static_cast<float>(m.metrics.height / 64) / static_cast<float>(cellHeight);
        EXPECT_FLOAT_EQ(xMax, bounds.m_x_max);
        EXPECT_FLOAT_EQ(yMax, bounds.m_y_max);
        // The minimum fields hold the bearings, not a corner. Scaling the maximum by bearing over
        // size gives the bearing in the same cell fractions, with the horizontal one negated and
        // the vertical one left positive.
        EXPECT_FLOAT_EQ(-(xMax * static_cast<float>(m.metrics.horiBearingX) / static_cast<float>(m.metrics.width)), bounds.m_x_min);
        EXPECT_FLOAT_EQ(yMax * static_cast<float>(m.metrics.horiBearingY) / static_cast<float>(m.metrics.height), bounds.m_y_min);
        // The pixel advance in 1/1024 of the requested size (the scale stays in).
        EXPECT_FLOAT_EQ(static_cast<float>(m.metrics.horiAdvance) * 16.0f / 12.0f, advance);

        // A space has no width: zero fractions, and still the face's advance.
        provider.get_char_image(' ', sans, false, false, 12, &bounds, &advance);
        // The bearing formula above divides by the glyph's width, which is 0 here, so the expected
        // answer is a plain zero and not the result of that division.
        EXPECT_EQ(0.0f, bounds.m_x_min);
        EXPECT_EQ(0.0f, bounds.m_x_max);
        EXPECT_GT(advance, 0.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(RenderDejaVu(' ', static_cast<unsigned>(12 * scale)).metrics.horiAdvance) * 16.0f / 12.0f,
                        advance);

        // Sizes 10 and 11 are two entries; size 0 and sizes past 16 bits answer nothing.
        reel::face_entity* face = provider.get_face_entity(sans, false, false);
        provider.get_char_image('g', sans, false, false, 10, &bounds, &advance);
        provider.get_char_image('g', sans, false, false, 11, &bounds, &advance);
        provider.get_char_image('g', sans, false, false, 11, &bounds, &advance);
        // The four entries are 'g' at 12, the space at 12, and 'g' at 10 and at 11; asking for
        // size 11 twice adds one entry.
        EXPECT_EQ(4, face->m_glyph_cache.size());
        EXPECT_FALSE(provider.get_char_image('g', sans, false, false, 0, &bounds, &advance));
        EXPECT_FALSE(provider.get_char_image('g', sans, false, false, -3, &bounds, &advance));
        EXPECT_FALSE(provider.get_char_image('g', sans, false, false, 0x10000, &bounds, &advance));
        // Glyphs come as images from this provider: the request for a shape definition yields
        // nothing even with a valid face and size.
        EXPECT_FALSE(provider.get_char_def('g', sans, false, false, 12, &bounds, &advance));
        EXPECT_FALSE(provider.get_char_image('g', reel::zu_string("Nowhere"), false, false, 12, &bounds, &advance));
    }
}

TEST_F(GlyphProviderTest, WithoutAnAtlasEachGlyphHasItsOwnPowerOfTwoTexture)
{
    // A zero atlas size means that no texture cache is created.
    reel::glyph_provider provider(0, 0, false, 1.0f);
    EXPECT_FALSE(provider.get_texture_cache());
    reel::rect bounds;
    float advance = 0.0f;
    reel::bitmap_info* image = provider.get_char_image('W', reel::zu_string("Sans"), false, false, 20, &bounds, &advance);
    ASSERT_TRUE(image);
    const tarn::test::RenderedGlyph m = RenderDejaVu('W', 20);
    const int w = image->get_width(), h = image->get_height();
    // A power of two has a single bit set, so it shares no bit with the number below it: 32 & 31
    // is 0, while 20 & 19 is 16.
    EXPECT_EQ(0, w & (w - 1));
    EXPECT_EQ(0, h & (h - 1));
    EXPECT_GE(w, m.width);
    // Here the fractions are those of the glyph's own texture, taken from the rendered bitmap's
    // width and rows and not from the outline metrics used with an atlas.
    EXPECT_FLOAT_EQ(static_cast<float>(m.width) / static_cast<float>(w), bounds.m_x_max);
    EXPECT_FLOAT_EQ(static_cast<float>(m.rows) / static_cast<float>(h), bounds.m_y_max);
    auto* recorded = static_cast<tarn::test::RecordedBitmap*>(image);
    EXPECT_EQ("alpha", recorded->kind);
    // A count of covered pixels, so that a texture of the right size but with nothing drawn in it
    // fails the test.
    int ink = 0;
    for (std::uint8_t v : recorded->pixels)
        ink += v > 0;
    EXPECT_GT(ink, 10);
    // The same glyph again is the same texture.
    EXPECT_EQ(image, provider.get_char_image('W', reel::zu_string("Sans"), false, false, 20, &bounds, &advance));
}

TEST_F(GlyphProviderTest, BitmapCopyPadsToPowersOfTwoAndReadsUpwardRows)
{
    struct Case
    {
        int pitch;
        unsigned width, rows;
        int imageWidth, imageHeight;
    };
    // A bitmap of 5 x 3 is padded to 8 x 4, whichever way its rows run. A width of 2 comes out as
    // 4 while a height of 1 stays 1, and a bitmap without rows still gives an image one row high.
    // That last case has a pitch larger than the buffer, which does no harm as there is no row to
    // copy.
    for (const Case& c : {Case{5, 5, 3, 8, 4}, Case{-5, 5, 3, 8, 4}, Case{2, 2, 1, 4, 1}, Case{16, 9, 0, 16, 1}})
    {
        SCOPED_TRACE(c.pitch);
        std::uint8_t rows[5 * 3];
        // The bytes run from 1 to 15, so each value tells its place: the three rows in memory
        // begin with 1, 6 and 11.
        for (int i = 0; i < 15; ++i)
            rows[i] = static_cast<std::uint8_t>(i + 1);
        FT_Bitmap bitmap;
        std::memset(&bitmap, 0, sizeof bitmap);
        bitmap.pitch = c.pitch;
        bitmap.width = c.width;
        bitmap.rows = c.rows;
        bitmap.buffer = rows;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        reel::image_alpha* image = reel::glyph_provider::draw_bitmap(bitmap);
        ASSERT_TRUE(image);
        EXPECT_EQ(c.imageWidth, image->m_width);
        EXPECT_EQ(c.imageHeight, image->m_height);
        if (c.rows == 3)
        {
            // An upward bitmap keeps its top row last in memory.
            const std::uint8_t top = c.pitch > 0 ? 1 : 11;
            EXPECT_EQ(top, reel::scanline(image, 0)[0]);
            // The fifth pixel is the last one copied. The sixth column and the fourth row are
            // padding and must be zero.
            EXPECT_EQ(top + 4, reel::scanline(image, 0)[4]);
            EXPECT_EQ(0, reel::scanline(image, 0)[5]);
            EXPECT_EQ(0, reel::scanline(image, 3)[0]);
        }
        // The image from draw_bitmap belongs to the caller, who has to release it.
        reel::delete_internal(image);
    }
}

TEST_F(GlyphProviderTest, OutlineCallbacksDrawScaledFlippedPathsOnACanvas)
{
    reel::smart_ptr<reel::canvas> drawing = new (swf::MEMHINT_DEFAULT) reel::canvas(nullptr);
    // The callbacks get this through FreeType's untyped user pointer; it carries the scale and the
    // canvas to draw on.
    reel::glyph_provider::outline_target target;
    target.scale = 0.5f;
    target.target = drawing.get_ptr();
    // Font coordinates point upwards and canvas coordinates downwards, so y changes sign as well
    // as being scaled: (100, 200) at 0.5 becomes (50, -100).
    const FT_Vector start{100, 200}, corner{300, 200}, control{400, 100}, end{400, -100}, c1{0, 0}, c2{100, 300};
    // Zero tells FreeType to carry on; any other result would end the decomposition early.
    EXPECT_EQ(0, reel::glyph_provider::move_to_callback(&start, &target));
    EXPECT_EQ(0, reel::glyph_provider::line_to_callback(&corner, &target));
    EXPECT_EQ(0, reel::glyph_provider::conic_to_callback(&control, &end, &target));
    EXPECT_EQ(0, reel::glyph_provider::cubic_to_callback(&c1, &c2, &start, &target));
    // Only move_to opens a path; the three calls after it add an edge each to the same one.
    ASSERT_EQ(1, drawing->get_paths().size());
    const reel::path& p = drawing->get_paths()[0];
    EXPECT_EQ(50.0f, p.m_ax);
    EXPECT_EQ(-100.0f, p.m_ay);
    ASSERT_EQ(3, p.m_edges.size());
    EXPECT_EQ(150.0f, p.m_edges[0].m_ax);
    EXPECT_EQ(-100.0f, p.m_edges[0].m_ay);
    // The control point (400, 100) lands on (200, -50), and the end point's y of -100 turns into
    // 50.
    EXPECT_EQ(200.0f, p.m_edges[1].m_cx);
    EXPECT_EQ(-50.0f, p.m_edges[1].m_cy);
    EXPECT_EQ(50.0f, p.m_edges[1].m_ay);
    // The cubic's one control point is the midpoint of its two.
    EXPECT_EQ(25.0f, p.m_edges[2].m_cx);
    EXPECT_EQ(-75.0f, p.m_edges[2].m_cy);
    EXPECT_EQ(50.0f, p.m_edges[2].m_ax);

    // A whole glyph outline through FreeType's decomposition: one path per contour.
    reel::glyph_provider provider(0, 0, false, 1.0f);
    reel::face_entity* face = provider.get_face_entity(reel::zu_string("Sans"), false, false);
    ASSERT_TRUE(face);
    // Without scaling the outline stays in font units and is not rendered to a bitmap, so there is
    // an outline left to decompose.
    ASSERT_EQ(0, FT_Load_Char(face->get_face(), 'o', FT_LOAD_NO_SCALE));
    reel::smart_ptr<reel::canvas> letter = new (swf::MEMHINT_DEFAULT) reel::canvas(nullptr);
    // The scale of 0.5 stays as set above; just the canvas is exchanged, so the edges drawn by
    // hand do not mix with the letter.
    target.target = letter.get_ptr();
    // Zeroing also clears the shift and delta fields, which FreeType would otherwise apply to each
    // coordinate before the callbacks see it.
    FT_Outline_Funcs funcs{};
    funcs.move_to = reel::glyph_provider::move_to_callback;
    funcs.line_to = reel::glyph_provider::line_to_callback;
    funcs.conic_to = reel::glyph_provider::conic_to_callback;
    funcs.cubic_to = reel::glyph_provider::cubic_to_callback;
    ASSERT_EQ(0, FT_Outline_Decompose(&face->get_face()->glyph->outline, &funcs, &target));
    EXPECT_EQ(face->get_face()->glyph->outline.n_contours, letter->get_paths().size());
    EXPECT_GT(letter->get_paths()[0].m_edges.size(), 3);
    EXPECT_FALSE(provider.get_char_def('o', reel::zu_string("Sans"), false, false, 12, nullptr, nullptr));
}

TEST_F(GlyphProviderTest, TheContextOwnsItsProvidersAndUnlocksTheirAtlases)
{
    reel::player_context* context = new (swf::MEMHINT_DEFAULT) reel::player_context();
    reel::glyph_provider* device = new (swf::MEMHINT_DEFAULT) reel::glyph_provider(64, 64, false, 1.0f);
    reel::default_bitmap_glyph_provider* bitmaps =
        new (swf::MEMHINT_DEFAULT) reel::default_bitmap_glyph_provider(32, 32, false);
    // From here the context owns both providers, so the test does not delete them itself.
    context->set_glyph_provider(device);
    context->set_bitmap_glyph_provider(bitmaps);
    EXPECT_EQ(device, context->get_glyph_provider());
    EXPECT_EQ(bitmaps, context->get_bitmap_glyph_provider());

    reel::glyph_texture_cache* atlas = device->get_texture_cache();
    reel::rect region;
    // Placing a glyph locks the atlas and leaves it locked, which is why m_pixels is set
    // afterwards. The unlock is left to unlock_all, so that several glyphs can share one lock.
    atlas->get_glyph_region('x', device->get_face_entity(reel::zu_string("Sans"), false, false), 12, {}, region);
    ASSERT_TRUE(atlas->m_pixels);
    // No bitmap glyph is drawn here, so that atlas is locked by hand to give unlock_all something
    // to release in the second provider too.
    bitmaps->get_texture_cache()->m_pixels = bitmaps->get_texture_cache()->m_bitmap->lock();
    reel::texture_cache::unlock_all(context);
    // A null context is accepted and changes nothing: the unlock counts below are still 1.
    reel::texture_cache::unlock_all(nullptr);
    EXPECT_FALSE(atlas->m_pixels);
    EXPECT_TRUE(atlas->m_dirty);
    EXPECT_FALSE(bitmaps->get_texture_cache()->m_pixels);
    // The handler's own count shows that the texture was really unlocked, and not just the pointer
    // cleared.
    EXPECT_EQ(1, static_cast<tarn::test::RecordedBitmap*>(atlas->m_bitmap.get_ptr())->unlocks);
    EXPECT_EQ(1, static_cast<tarn::test::RecordedBitmap*>(bitmaps->get_texture_cache()->m_bitmap.get_ptr())->unlocks);
    // A second unlock finds nothing locked.
    reel::texture_cache::unlock_all(context);
    EXPECT_EQ(1, static_cast<tarn::test::RecordedBitmap*>(atlas->m_bitmap.get_ptr())->unlocks);

    // Replacing a provider destroys the earlier one; the context destroys the last ones.
    context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::glyph_provider(0, 0, false, 1.0f));
    reel::delete_internal(context);
}

} // namespace

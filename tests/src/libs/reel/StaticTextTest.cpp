// Static texts read from movies written by the SWF builder: glyph runs with their persisting
// styles, the colour encodings of both tags, the end conditions and the text settings; glyph
// runs drawn as outlines, boxes, underlines, images and quads cut from the device-font atlas.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/text.h"
#include "tests/src/libs/reel/DeviceFontSupport.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMatrix;
using tarn::test::SwfMovie;
using tarn::test::SwfRect;
using tarn::test::SwfTextRecord;

// Loads movies that hold one text each. Every test builds its own bytes, so a case can vary the
// tag code and the records without touching the others.
class StaticTextTest : public tarn::test::ReelMovieTest
{
protected:
    // Writes a movie whose only character is text 5, loads it and answers its definition. The
    // result is null when loading fails or character 5 is not a static text, so callers assert on
    // it before reading anything.
    const reel::text_character_def* Text(int code, const std::vector<SwfTextRecord>& records, const std::string& name)
    {
        SwfMovie movie;
        SwfMatrix m;
        m.translateX = 100;
        // The rectangle is given as x min, x max, y min, y max, so the loaded bounds should read
        // -20 for the left edge and 60 for the bottom one.
        movie.defineText(code, 5, SwfRect{-20, 400, -300, 60}, m, records);
        // The settings name the text by its id, so this tag comes after the one that defines text
        // 5.
        movie.csmTextSettings(5, {});
        movie.showFrame();
        reel::movie_def_impl* def = Load(name, movie.file());
        return def ? dynamic_cast<const reel::text_character_def*>(def->get_character_def(5)) : nullptr;
    }
};

// Checks which parts of a style carry from one record to the next, for both text tags. The second
// record sets only y, so its font, height and colour can only have come from the first.
TEST_F(StaticTextTest, RunsKeepTheirStyleUntilChanged)
{
    SwfTextRecord first;
    first.hasFont = true;
    first.fontId = 7;
    first.height = 240;
    first.hasColor = true;
    first.color = {10, 20, 30, 40};
    first.hasX = first.hasY = true;
    first.x = -15;
    first.y = 200;
    // Each pair is a glyph index and an advance. 300 does not fit in 8 bits and -8 is negative, so
    // the pair shows that indexes are read at their written width and that advances are
    // sign-extended.
    first.glyphs = {{3, 120}, {300, -8}};
    SwfTextRecord second;
    second.hasY = true;
    second.y = 480;
    second.glyphs = {{1, 64}};

    // 11 is DefineText, with RGB colours, and 33 is DefineText2, with RGBA ones. The same records
    // go through both, so the alpha written as 40 should survive only under 33 and read 255 under
    // 11.
    for (int code : {11, 33})
    {
        const reel::text_character_def* text = Text(code, {first, second}, "text" + std::to_string(code) + ".swf");
        ASSERT_TRUE(text) << code;
        reel::rect bounds;
        // Text answers a pointer to const, while get_bound is called on a mutable object, hence
        // the cast.
        const_cast<reel::text_character_def*>(text)->get_bound(&bounds);
        EXPECT_EQ(-20.0f, bounds.m_x_min);
        EXPECT_EQ(60.0f, bounds.m_y_max);
        EXPECT_EQ(100.0f, text->get_matrix().m_[0][2]);
        const reel::array<reel::text_glyph_record>& runs = text->get_records();
        ASSERT_EQ(2, runs.size());
        const reel::text_glyph_record& a = runs[0];
        EXPECT_EQ(7, a.m_font_id);
        EXPECT_EQ(240.0f, a.m_text_height);
        EXPECT_EQ(10, a.m_color.m_r);
        // DefineText colours carry no alpha.
        EXPECT_EQ(code == 11 ? 255 : 40, a.m_color.m_a);
        EXPECT_TRUE(a.m_has_x_offset && a.m_has_y_offset);
        EXPECT_EQ(-15.0f, a.m_x_offset);
        ASSERT_EQ(2, a.m_glyphs.size());
        // The tags store glyph indexes, not characters, so the loaded glyph has its index while
        // its code stays 0.
        EXPECT_EQ(300, a.m_glyphs[1].index);
        EXPECT_EQ(-8.0f, a.m_glyphs[1].advance);
        EXPECT_EQ(0, a.m_glyphs[1].code);
        // Font, height and colour persist; the x offset does not.
        const reel::text_glyph_record& b = runs[1];
        EXPECT_EQ(7, b.m_font_id);
        EXPECT_EQ(240.0f, b.m_text_height);
        EXPECT_EQ(20, b.m_color.m_g);
        EXPECT_FALSE(b.m_has_x_offset);
        EXPECT_EQ(0.0f, b.m_x_offset);
        EXPECT_EQ(480.0f, b.m_y_offset);
        ASSERT_EQ(1, b.m_glyphs.size());
        EXPECT_EQ(64.0f, b.m_glyphs[0].advance);
        // Runs loaded from a tag look their font up by id when drawn. Image runs in the drawing
        // tests clear this flag.
        EXPECT_TRUE(b.m_resolves_font);
        EXPECT_TRUE(text->use_flash_type());
        EXPECT_EQ(2u, text->get_grid_fit());
    }
}

// Two ways for a text to end early: a glyph count of zero and an immediate end byte. Both should
// give a valid text with no runs, not a failed load.
TEST_F(StaticTextTest, ZeroBytesEndTheText)
{
    SwfTextRecord empty;
    empty.hasFont = true;
    empty.fontId = 1;
    empty.height = 100;
    empty.glyphs = {{1, 10}};
    // Makes the builder write a count of 0 although the record lists a glyph. Reading stops at
    // that zero, so neither this record nor the complete one after it is kept.
    empty.glyphCount = 0;
    SwfTextRecord later;
    later.glyphs = {{2, 20}};
    const reel::text_character_def* text = Text(33, {empty, later}, "ends.swf");
    ASSERT_TRUE(text);
    EXPECT_EQ(0, text->get_records().size());

    // A text whose first style byte is the end byte.
    const reel::text_character_def* none = Text(11, {}, "none.swf");
    ASSERT_TRUE(none);
    EXPECT_EQ(0, none->get_records().size());
}

// A tag that ends in the middle of a record should still define its character, with the unfinished
// record left out.
TEST_F(StaticTextTest, TruncatedTagStopsAtItsEnd)
{
    SwfMovie movie;
    std::vector<std::uint8_t> data;
    // The body is written by hand because it has to stop where a complete record would go on. Id,
    // bounds and matrix are whole, so the character can be registered as 9.
    tarn::test::swf_fields::u16(data, 9);
    tarn::test::swf_fields::rect(data, SwfRect{});
    tarn::test::swf_fields::matrix(data, SwfMatrix{});
    // Glyph and advance widths, a style byte with a font, then nothing more.
    data.insert(data.end(), {8, 8, 0x88});
    // In the last byte, 0x80 marks a style record and 0x08 announces a font. A font id and a
    // height should follow, but the tag ends there.
    movie.tag(11, data);
    movie.showFrame();
    reel::movie_def_impl* def = Load("cut.swf", movie.file());
    ASSERT_TRUE(def);
    auto* text = dynamic_cast<reel::text_character_def*>(def->get_character_def(9));
    ASSERT_TRUE(text);
    EXPECT_EQ(0, text->get_records().size());
}

// A character with no player, for drawing that needs only the movie's own outlines and the render
// handler.
class Instance : public reel::character
{
public:
    Instance() : reel::character(nullptr, nullptr, 1, 3) {}
};

// Draws runs over one font (fine units when `code` is 75) and answers the recorded calls.
class GlyphDrawTest : public tarn::test::ReelMovieTest
{
protected:
    // Builds a movie with font 3, whose single glyph, index 0, is a 500-unit square for 'A'. It
    // loads with the outlines kept, since the tests count outline draws. Code 75 also gets the
    // alignment zones that go with DefineFont3.
    reel::movie_def_impl* FontMovie(std::uint16_t code)
    {
        tarn::test::SwfFont f;
        f.name = "Serif";
        tarn::test::SwfFontGlyph a;
        a.code = 'A';
        a.outline.polygon({{0, 0}, {500, 0}, {500, -500}, {0, -500}}, 0, 1, 0);
        a.advance = 600;
        f.glyphs = {a};
        SwfMovie movie;
        movie.defineFont2(code, 3, f);
        if (code == 75)
            movie.defineFontAlignZones(3, 1);
        movie.showFrame();
        return LoadWithFontShapes("drawfont" + std::to_string(code) + ".swf", movie.file());
    }

    // The run carries a font id but no font pointer and sets no offsets, so unless a test adds
    // them it starts at the current pen. The height of 240 twips is 12 pixels.
    static reel::text_glyph_record Run(int fontId, std::vector<reel::glyph> glyphs)
    {
        reel::text_glyph_record r;
        r.m_font_id = fontId;
        r.m_text_height = 240.0f;
        r.m_color = reel::rgba{10, 20, 30, 255};
        for (const reel::glyph& g : glyphs)
            r.m_glyphs.push_back(g);
        return r;
    }

    // Indexes are stored as signed 16-bit values, which lets -1 stand for a glyph the font does
    // not have.
    static reel::glyph Glyph(int index, float advance)
    {
        reel::glyph g;
        g.index = static_cast<std::int16_t>(index);
        g.advance = advance;
        return g;
    }

    // Answers copies of the recorded calls with this operation name, in drawing order, so they
    // stay usable after the handler's list is cleared.
    std::vector<tarn::test::RecordingRenderHandler::Call> Calls(const char* op) const
    {
        std::vector<tarn::test::RecordingRenderHandler::Call> out;
        for (const auto& c : Installed.handler.calls)
            if (c.op == op)
                out.push_back(c);
        return out;
    }

    tarn::test::InstalledRenderHandler Installed;
};

TEST_F(GlyphDrawTest, OutlinesScaleByHeightOverTheEmAndThePenCarriesOver)
{
    for (std::uint16_t code : {48, 75})
    {
        SCOPED_TRACE(code);
        reel::movie_def_impl* def = FontMovie(code);
        ASSERT_TRUE(def);
        reel::array<reel::text_glyph_record> runs;
        // The pen positions follow from the advances: the run starts at x 40, the second glyph
        // sits at 40 + 300 = 340, and the next run at 340 + 200 = 540.
        reel::text_glyph_record first = Run(3, {Glyph(0, 300), Glyph(0, 200)});
        first.m_has_x_offset = first.m_has_y_offset = true;
        first.m_x_offset = 40;
        first.m_y_offset = 100;
        runs.push_back(first);
        // No x offset: the run continues where the first ended.
        runs.push_back(Run(3, {Glyph(0, 100)}));
        // Loading may have recorded calls of its own; clearing here makes the counts below
        // describe the drawing alone.
        Installed.handler.calls.clear();
        Instance instance;
        reel::display_glyph_records(nullptr, &instance, runs, def, nullptr, 0, 0, 0);

        const auto matrices = Calls("set_matrix");
        ASSERT_EQ(3u, matrices.size());
        // DefineFont3 outlines use an EM of 1024 * 20 = 20480 units, the others 1024. At height
        // 240 the scale is 0.01171875 for code 75 and 0.234375 for code 48.
        const float k = code == 75 ? 240.0f / 20480.0f : 240.0f / 1024.0f;
        const float xs[] = {40, 340, 540};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(k, matrices[i].matrix.m_[0][0]) << i;
            EXPECT_FLOAT_EQ(k, matrices[i].matrix.m_[1][1]) << i;
            // Offsets and advances are already in text units, so they reach the matrix unscaled;
            // only the outline is multiplied by k.
            EXPECT_FLOAT_EQ(xs[i], matrices[i].matrix.m_[0][2]) << i;
            EXPECT_FLOAT_EQ(100.0f, matrices[i].matrix.m_[1][2]) << i;
        }
        // The run was built with an id only. Drawing looks the font up in the movie and stores it
        // in the record, which is why the runs are passed as a mutable array.
        EXPECT_TRUE(runs[1].m_font);
        // Each outline is filled in the run's colour.
        EXPECT_EQ(3u, Calls("draw_mesh_strip").size() + Calls("draw_triangle_list").size());
        EXPECT_EQ(3u, Calls("fill_style_color").size());
    }
}

// Draws four unusual runs in one call, so that the pen is seen to move on past glyphs that have no
// outline. The parts after it cover a missing render handler and preloading.
TEST_F(GlyphDrawTest, BoxesUnderlinesImagesOverridesAndMissingFonts)
{
    reel::movie_def_impl* def = FontMovie(48);
    ASSERT_TRUE(def);
    std::vector<std::uint8_t> pixels(16 * 16, 255);
    reel::smart_ptr<reel::bitmap_info> bitmap = Installed.handler.create_bitmap_info_alpha(16, 16, pixels.data());

    reel::array<reel::text_glyph_record> runs;
    // A character no font supplies: the empty box.
    runs.push_back(Run(3, {Glyph(-1, 512)}));
    // An underlined glyph with a bitmap but empty bounds: underline only.
    reel::text_glyph_record underlined = Run(3, {Glyph(-1, 480)});
    underlined.m_underline = true;
    underlined.m_glyphs[0].bitmap = bitmap;
    runs.push_back(underlined);
    // An image glyph: the whole texture over its width and height.
    reel::text_glyph_record image = Run(-1, {Glyph(-1, 200)});
    // An image needs no font, so the run is marked to skip the lookup that id -1 could not
    // satisfy.
    image.m_resolves_font = false;
    image.m_glyphs[0].bitmap = bitmap;
    image.m_glyphs[0].kind = 2;
    image.m_glyphs[0].bounds.m_x_max = 200;
    image.m_glyphs[0].bounds.m_y_max = 100;
    // The run has no x offset. The box advanced the pen by 512 and the underlined glyph by 480, so
    // the image is expected at 992.
    runs.push_back(image);
    // A font the dictionary does not hold: logged and skipped.
    runs.push_back(Run(99, {Glyph(0, 100)}));

    tarn::test::ReelLogCapture log;
    // The run's alpha is 255, so an override alpha of 128 comes out as 128 * 255 / 255 = 128.
    const reel::rgba override{1, 2, 3, 128};
    Instance instance;
    reel::display_glyph_records(nullptr, &instance, runs, def, &override, 0, 0, 0);

    const auto strips = Calls("draw_line_strip");
    // One strip is the outline of the empty box, the other the underline.
    EXPECT_EQ(2u, strips.size());
    const auto bitmaps = Calls("draw_bitmap");
    // Only the image gives a bitmap call. The underlined glyph has the same bitmap, but its empty
    // bounds leave no area to draw.
    ASSERT_EQ(1u, bitmaps.size());
    EXPECT_EQ(bitmap.get_ptr(), bitmaps[0].bitmap);
    EXPECT_EQ(200.0f, bitmaps[0].coords.m_x_max);
    // Negative y is up, so an image 100 high stands on the baseline and spans -100 to 0.
    EXPECT_EQ(-100.0f, bitmaps[0].coords.m_y_min);
    EXPECT_EQ(1.0f, bitmaps[0].uv.m_x_max);
    // The override's colour, at its alpha times the run's.
    EXPECT_EQ(1, bitmaps[0].color.m_r);
    EXPECT_EQ(128, bitmaps[0].color.m_a);
    // The image starts where the box and the underlined glyph left the pen.
    EXPECT_FLOAT_EQ(992.0f, bitmaps[0].matrix.m_[0][2]);
    EXPECT_TRUE(log.Contains("error: text style with undefined font; font_id = 99\n"));

    // Without a render handler nothing is drawn.
    reel::s_render_handler = nullptr;
    Installed.handler.calls.clear();
    reel::display_glyph_records(nullptr, &instance, runs, def, nullptr, 0, 0, 0);
    EXPECT_TRUE(Installed.handler.calls.empty());
    // The handler pointer is global, so it is put back before the test goes on.
    reel::s_render_handler = &Installed.handler;

    // Preloading answers the count, 0 for none.
    unsigned short codes[] = {'A', 'B', 'C'};
    reel::font* font = def->get_font(3);
    // The font holds only 'A', yet the answer is 3: it is the number of codes asked for, not the
    // number found. A negative count answers 0.
    EXPECT_EQ(3, reel::preload_glyph_codes(nullptr, codes, 3, font, 12, nullptr));
    EXPECT_EQ(0, reel::preload_glyph_codes(nullptr, codes, -2, font, 12, nullptr));
}

// Device glyphs of DejaVu Sans drawn by an instance of a player whose context holds the provider.
class AtlasGlyphDrawTest : public tarn::test::ReelMovieTest
{
protected:
    // The font file callback is registered before any test asks a font for a device glyph, because
    // the provider finds DejaVu Sans through it.
    void SetUp() override
    {
        ReelMovieTest::SetUp();
        reel::register_fontfile_callback(tarn::test::DejaVuFontFiles);
    }
    void TearDown() override
    {
        // The font was created with the player, so this reference is dropped before the base class
        // tears its own state down.
        Font = nullptr;
        reel::register_fontfile_callback(nullptr);
        ReelMovieTest::TearDown();
    }

    // A run of the characters at pixel size 20 and text height 240, its glyphs from the font.
    reel::text_glyph_record Run(const char* text)
    {
        // The font is made once and shared by later runs. Setting Font to null makes the next call
        // create a new one.
        if (!Font)
        {
            Font = new (swf::MEMHINT_DEFAULT) reel::font(Player.get_ptr());
            Font->set_name("Sans");
        }
        reel::text_glyph_record run;
        run.m_font = Font;
        run.m_text_height = 240.0f;
        run.m_has_x_offset = run.m_has_y_offset = true;
        run.m_y_offset = 300.0f;
        for (const char* c = text; *c; ++c)
        {
            reel::glyph g;
            // The cast keeps characters above 127 from turning into negative codes. The check is
            // an EXPECT because ASSERT cannot be used in a function that returns a value.
            EXPECT_TRUE(Font->get_glyph(&g, static_cast<unsigned char>(*c), 20)) << *c;
            // The font answers advances in units of a 1024 EM. The pen works in text units, so an
            // advance of 512 becomes 512 * 240 / 1024 = 120.
            g.advance *= 240.0f / 1024.0f;
            run.m_glyphs.push_back(g);
        }
        return run;
    }

    // Draws the runs and answers only the bitmap calls. No movie is passed: device runs already
    // carry their font, and image runs do not look one up.
    std::vector<tarn::test::RecordingRenderHandler::Call>
    Draw(reel::array<reel::text_glyph_record>& runs, std::uint8_t glow, std::uint8_t blurX, std::uint8_t blurY)
    {
        reel::smart_ptr<reel::character> instance =
            new (swf::MEMHINT_DEFAULT) reel::character(Player.get_ptr(), nullptr, 1, 3);
        Installed.handler.calls.clear();
        reel::display_glyph_records(nullptr, instance.get_ptr(), runs, nullptr, nullptr, glow, blurX, blurY);
        std::vector<tarn::test::RecordingRenderHandler::Call> out;
        for (const auto& c : Installed.handler.calls)
            if (c.op == "draw_bitmap")
                out.push_back(c);
        return out;
    }

    reel::smart_ptr<reel::font> Font;
    tarn::test::InstalledRenderHandler Installed;
};

// Recomputes each quad from the atlas regions and the glyph bounds, then compares texture
// coordinates, corners and matrix. The cases vary the provider scale and the filter padding.
TEST_F(AtlasGlyphDrawTest, QuadsAreCutFromTheAtlasRegionAtTheProviderScale)
{
    using Filter = reel::glyph_texture_cache::filter_info;
    struct Case
    {
        const char* name;
        float scale;
        std::uint8_t glow, blurX, blurY;
    };
    for (const Case& c :
         {Case{"plain", 1.0f, 0, 0, 0}, Case{"plain at scale 2", 2.0f, 0, 0, 0}, Case{"glow 3", 1.0f, 3, 0, 0},
          Case{"blur 2 x 1 at scale 2", 2.0f, 0, 2, 1}, Case{"blur wins over glow", 1.0f, 4, 0, 3}})
    {
        SCOPED_TRACE(c.name);
        // A new font for each case makes Run fetch its glyphs through the provider set just below,
        // not reuse those of the previous case.
        Font = nullptr;
        Context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::glyph_provider(512, 256, false, c.scale));
        reel::glyph_texture_cache* atlas = Context->get_glyph_provider()->get_texture_cache();
        ASSERT_TRUE(atlas);
        reel::array<reel::text_glyph_record> runs;
        runs.push_back(Run("Ag"));
        const auto quads = Draw(runs, c.glow, c.blurX, c.blurY);
        ASSERT_EQ(2u, quads.size());

        const reel::text_glyph_record& run = runs[0];
        // Glyphs are rendered at 20 pixels times the provider scale, and the EM grows by the same
        // factor: k is 0.234375 at scale 1 and 0.1171875 at scale 2.
        const float k = 240.0f / (1024.0f * c.scale);
        Filter filter;
        float pad_x = 0.0f, pad_y = 0.0f;
        // Blur is tested first because it replaces a glow when both are given. With glow 4 and
        // blur 0 x 3, the padding is 0 across and 3 * 2 = 6 down.
        if (c.blurX || c.blurY)
        {
            filter.blur_width = c.blurX;
            filter.blur_height = c.blurY;
            // Each blur step adds two pixels at scale 1, so blur 2 x 1 at scale 2 pads by 8 and 4
            // pixels.
            pad_x = c.blurX * 2.0f * c.scale;
            pad_y = c.blurY * 2.0f * c.scale;
        }
        else if (c.glow)
        {
            filter.glow_size = c.glow;
            pad_x = pad_y = c.glow * 2.0f * c.scale;
        }
        float pen = 0.0f;
        for (int i = 0; i < 2; ++i)
        {
            const reel::glyph& g = run.m_glyphs[i];
            // The glyph keeps its face as an untyped const pointer, while the atlas lookup takes a
            // mutable face_entity.
            auto* face = static_cast<reel::face_entity*>(const_cast<void*>(g.entity));
            // Lookups that hit: the drawing placed every region it used.
            const int used = atlas->m_used_regions.size();
            reel::rect plain, image;
            // The unfiltered region is looked up for filtered glyphs too: glyph bounds are
            // fractions of the plain cell, so its size is what turns them into pixels.
            atlas->get_glyph_region(g.code, face, 20, Filter{}, plain);
            atlas->get_glyph_region(g.code, face, 20, filter, image);
            // A missed lookup would have placed a new region and raised the count. An equal count
            // shows that the drawing had already placed both regions with the same code, face,
            // size and filter.
            EXPECT_EQ(used, atlas->m_used_regions.size());
            const float w = plain.m_x_max - plain.m_x_min, h = plain.m_y_max - plain.m_y_min;

            const auto& q = quads[i];
            EXPECT_EQ(atlas->m_bitmap.get_ptr(), q.bitmap);
            EXPECT_FLOAT_EQ(image.m_x_min / 512.0f, q.uv.m_x_min);
            EXPECT_FLOAT_EQ(image.m_y_min / 256.0f, q.uv.m_y_min);
            // The quad does not cover the whole region: it ends where the glyph's bounds end, plus
            // the filter padding. Dividing by the 512 x 256 atlas size gives texture coordinates.
            EXPECT_FLOAT_EQ((image.m_x_min + g.bounds.m_x_max * w + pad_x) / 512.0f, q.uv.m_x_max);
            EXPECT_FLOAT_EQ((image.m_y_min + g.bounds.m_y_max * h + pad_y) / 256.0f, q.uv.m_y_max);
            // One pixel is 1024 / 20 = 51.2 EM units at size 20, so a cell 10 pixels wide spans
            // 512 units.
            const float sx = w * 1024.0f / 20.0f, sy = h * 1024.0f / 20.0f;
            EXPECT_FLOAT_EQ(-g.bounds.m_x_min * sx, q.coords.m_x_min);
            // The padding is in pixels, so dividing it by w first cancels the w inside sx: 6
            // pixels of glow add 6 * 51.2 = 307.2 units.
            EXPECT_FLOAT_EQ((g.bounds.m_x_max - g.bounds.m_x_min + pad_x / w) * sx, q.coords.m_x_max);
            EXPECT_FLOAT_EQ(-g.bounds.m_y_min * sy, q.coords.m_y_min);
            EXPECT_FLOAT_EQ((g.bounds.m_y_max - g.bounds.m_y_min + pad_y / h) * sy, q.coords.m_y_max);
            // The EM grows with the scale, so a glyph covers the same twips at every scale.
            EXPECT_FLOAT_EQ(k, q.matrix.m_[0][0]);
            EXPECT_FLOAT_EQ(k, q.matrix.m_[1][1]);
            EXPECT_FLOAT_EQ(pen, q.matrix.m_[0][2]);
            EXPECT_FLOAT_EQ(300.0f, q.matrix.m_[1][2]);
            pen += g.advance;
        }
        // FreeType's own height of the 'A' at the rendered size, in twips of a 240-twip EM.
        if (pad_y == 0.0f)
        {
            // A pixel is 240 / 20 = 12 twips at scale 1 and 6 at scale 2, so 15 rows at 20 pixels
            // and 30 rows at 40 both cover 180 twips. FreeType gives the height in 64ths of a
            // pixel. Padded quads are left out because they are taller than the glyph.
            const tarn::test::RenderedGlyph a = tarn::test::RenderDejaVu('A', static_cast<unsigned>(20 * c.scale));
            EXPECT_NEAR(static_cast<float>(a.metrics.height / 64) * 12.0f / c.scale,
                        (quads[0].coords.m_y_max - quads[0].coords.m_y_min) * k, 0.01f);
        }
    }
}

// A static text names glyphs by index; the player's loader keeps no outlines, so the device
// font draws each glyph by the code the font's code table gives its index, while the pen keeps
// the text's own advances. Outlines, where a movie keeps them, are drawn as before, and text
// fields (whose glyphs already went to the providers by code) do not take this way.
TEST_F(AtlasGlyphDrawTest, StaticTextDrawsDeviceGlyphsByTheCodesOfItsIndexes)
{
    Context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::glyph_provider(512, 256, false, 1.0f));
    reel::glyph_texture_cache* atlas = Context->get_glyph_provider()->get_texture_cache();
    tarn::test::SwfFont f;
    f.name = "Sans";
    // 'g' takes index 0 and 'A' index 1, so a drawing that mixed up indexes and codes would show
    // the wrong glyphs.
    for (std::uint16_t code : {'g', 'A'})
    {
        tarn::test::SwfFontGlyph g;
        g.code = code;
        g.outline.polygon({{0, 0}, {500, 0}, {500, -500}, {0, -500}}, 0, 1, 0);
        g.advance = 600;
        f.glyphs.push_back(g);
    }
    SwfTextRecord run;
    run.hasFont = run.hasY = true;
    run.fontId = 3;
    // 400 twips are 20 pixels, the size at which the expected device glyphs are requested below.
    run.height = 400;
    run.y = 300;
    // 'A', 'g', then an index the font does not have.
    run.glyphs = {{1, 250}, {0, 180}, {7, 100}};
    SwfMovie movie;
    movie.defineFont2(48, 3, f);
    movie.defineText(11, 5, SwfRect{0, 400, -400, 0}, SwfMatrix{}, {run});
    movie.showFrame();

    for (bool outlines : {false, true})
    {
        SCOPED_TRACE(outlines);
        const std::string name = outlines ? "statictext_outlines.swf" : "statictext_device.swf";
        // Load drops the font outlines and LoadWithFontShapes keeps them; the same movie bytes
        // therefore go down both drawing paths.
        reel::movie_def_impl* def = outlines ? LoadWithFontShapes(name, movie.file()) : Load(name, movie.file());
        ASSERT_TRUE(def);
        auto* text = dynamic_cast<reel::text_character_def*>(def->get_character_def(5));
        ASSERT_TRUE(text);
        reel::smart_ptr<reel::character> instance =
            new (swf::MEMHINT_DEFAULT) reel::character(Player.get_ptr(), nullptr, 1, 3);
        Installed.handler.calls.clear();
        // Drawing goes through the text definition itself, which is what allows device glyphs to
        // be found by index. The direct call at the end of the loop does not do this.
        text->display(instance.get_ptr());
        std::vector<tarn::test::RecordingRenderHandler::Call> quads;
        int outlineDraws = 0;
        for (const auto& c : Installed.handler.calls)
        {
            if (c.op == "draw_bitmap")
                quads.push_back(c);
            outlineDraws += c.op == "draw_mesh_strip" || c.op == "draw_triangle_list";
        }
        if (outlines)
        {
            EXPECT_TRUE(quads.empty());
            // Three glyphs were written, but index 7 has no outline, so two are drawn.
            EXPECT_EQ(2, outlineDraws);
            continue;
        }
        ASSERT_EQ(2u, quads.size());
        EXPECT_EQ(0, outlineDraws);
        reel::font* font = def->get_font(3);
        ASSERT_TRUE(font);
        EXPECT_EQ('A', font->get_glyph_code(1));
        // An index outside the code table answers -1, which is why the device pass also gives two
        // quads for three glyphs.
        EXPECT_EQ(-1, font->get_glyph_code(7));
        // 'g' starts at 250, the advance written in the text record, not at the 600 units the font
        // gives 'A'.
        const float pens[] = {0.0f, 250.0f};
        const unsigned short codes[] = {'A', 'g'};
        for (int i = 0; i < 2; ++i)
        {
            // The quad a text field draws for the code at 20 pixels (400 twips).
            reel::glyph g;
            ASSERT_TRUE(font->get_glyph(&g, codes[i], 20));
            reel::rect region;
            atlas->get_glyph_region(codes[i], static_cast<reel::face_entity*>(const_cast<void*>(g.entity)), 20,
                                    reel::glyph_texture_cache::filter_info{}, region);
            const float h = region.m_y_max - region.m_y_min;
            EXPECT_EQ(atlas->m_bitmap.get_ptr(), quads[i].bitmap);
            EXPECT_FLOAT_EQ(region.m_x_min / 512.0f, quads[i].uv.m_x_min);
            EXPECT_FLOAT_EQ((g.bounds.m_y_max - g.bounds.m_y_min) * h * 1024.0f / 20.0f, quads[i].coords.m_y_max);
            EXPECT_FLOAT_EQ(400.0f / 1024.0f, quads[i].matrix.m_[0][0]);
            EXPECT_FLOAT_EQ(pens[i], quads[i].matrix.m_[0][2]);
            EXPECT_FLOAT_EQ(300.0f, quads[i].matrix.m_[1][2]);
        }
        // The same records drawn as a text field's draw nothing: no outlines, no images.
        Installed.handler.calls.clear();
        // The records are const in the definition, but the drawing function takes a mutable array,
        // so the cast is needed.
        reel::display_glyph_records(nullptr, instance.get_ptr(), const_cast<reel::array<reel::text_glyph_record>&>(
                                                                     text->get_records()),
                                    def, nullptr, 0, 0, 0);
        for (const auto& c : Installed.handler.calls)
            EXPECT_NE("draw_bitmap", c.op);
    }
}

// With an atlas size of 0 x 0 each glyph has a bitmap of its own. An image run is drawn along with
// it, to show that the provider scale of 2 shrinks only device glyphs.
TEST_F(AtlasGlyphDrawTest, WithoutAnAtlasAGlyphTextureIsItsCellAndImagesKeepTheirSize)
{
    Context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::glyph_provider(0, 0, false, 2.0f));
    reel::array<reel::text_glyph_record> runs;
    runs.push_back(Run("A"));
    // An image of 200 x 100 twips laid out as text fields lay images out.
    reel::text_glyph_record image;
    image.m_resolves_font = false;
    // The text height equals the picture's size of 1024, so the image is drawn at 1024 / 1024 = 1
    // and its bounds are used directly as twips.
    image.m_text_height = 1024.0f;
    reel::glyph picture;
    picture.kind = 2;
    // The image borrows the texture of the 'A', because only its bounds matter to the expected
    // size.
    picture.bitmap = runs[0].m_glyphs[0].bitmap;
    picture.bounds = reel::rect(0.0f, 200.0f, 0.0f, 100.0f);
    picture.size = 1024;
    image.m_glyphs.push_back(picture);
    runs.push_back(image);

    const auto quads = Draw(runs, 0, 0, 0);
    ASSERT_EQ(2u, quads.size());
    const reel::glyph& g = runs[0].m_glyphs[0];
    ASSERT_TRUE(g.bitmap);
    EXPECT_EQ(g.bitmap.get_ptr(), quads[0].bitmap);
    EXPECT_EQ(0.0f, quads[0].uv.m_x_min);
    EXPECT_EQ(0.0f, quads[0].uv.m_y_min);
    // Bounds are fractions of the glyph's cell, and here the cell is the whole texture, so they
    // serve as texture coordinates unchanged.
    EXPECT_EQ(g.bounds.m_x_max, quads[0].uv.m_x_max);
    EXPECT_EQ(g.bounds.m_y_max, quads[0].uv.m_y_max);
    const float h = static_cast<float>(g.bitmap->get_height());
    EXPECT_FLOAT_EQ((g.bounds.m_y_max - g.bounds.m_y_min) * h * 1024.0f / 20.0f, quads[0].coords.m_y_max);
    // The scale of 2 doubles the EM to 2048, which gives 240 / 2048 = 0.1171875.
    EXPECT_FLOAT_EQ(240.0f / 2048.0f, quads[0].matrix.m_[0][0]);
    // The image covers its 200 x 100 twips at the device glyphs' scale of 2 too.
    EXPECT_EQ(200.0f, quads[1].coords.m_x_max);
    EXPECT_EQ(-100.0f, quads[1].coords.m_y_min);
    EXPECT_FLOAT_EQ(1.0f, quads[1].matrix.m_[0][0]);
    EXPECT_FLOAT_EQ(1.0f, quads[1].matrix.m_[1][1]);
}

} // namespace

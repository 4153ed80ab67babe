// Static texts read from movies written by the SWF builder: glyph runs with their persisting
// styles, the colour encodings of both tags, the end conditions and the text settings.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/text.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMatrix;
using tarn::test::SwfMovie;
using tarn::test::SwfRect;
using tarn::test::SwfTextRecord;

class StaticTextTest : public tarn::test::ReelMovieTest
{
protected:
    const reel::text_character_def* Text(int code, const std::vector<SwfTextRecord>& records, const std::string& name)
    {
        SwfMovie movie;
        SwfMatrix m;
        m.translateX = 100;
        movie.defineText(code, 5, SwfRect{-20, 400, -300, 60}, m, records);
        movie.csmTextSettings(5, {});
        movie.showFrame();
        reel::movie_def_impl* def = Load(name, movie.file());
        return def ? dynamic_cast<const reel::text_character_def*>(def->get_character_def(5)) : nullptr;
    }
};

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
    first.glyphs = {{3, 120}, {300, -8}};
    SwfTextRecord second;
    second.hasY = true;
    second.y = 480;
    second.glyphs = {{1, 64}};

    for (int code : {11, 33})
    {
        const reel::text_character_def* text = Text(code, {first, second}, "text" + std::to_string(code) + ".swf");
        ASSERT_TRUE(text) << code;
        reel::rect bounds;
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
        EXPECT_TRUE(b.m_resolves_font);
        EXPECT_TRUE(text->use_flash_type());
        EXPECT_EQ(2u, text->get_grid_fit());
    }
}

TEST_F(StaticTextTest, ZeroBytesEndTheText)
{
    SwfTextRecord empty;
    empty.hasFont = true;
    empty.fontId = 1;
    empty.height = 100;
    empty.glyphs = {{1, 10}};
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

TEST_F(StaticTextTest, TruncatedTagStopsAtItsEnd)
{
    SwfMovie movie;
    std::vector<std::uint8_t> data;
    tarn::test::swf_fields::u16(data, 9);
    tarn::test::swf_fields::rect(data, SwfRect{});
    tarn::test::swf_fields::matrix(data, SwfMatrix{});
    // Glyph and advance widths, a style byte with a font, then nothing more.
    data.insert(data.end(), {8, 8, 0x88});
    movie.tag(11, data);
    movie.showFrame();
    reel::movie_def_impl* def = Load("cut.swf", movie.file());
    ASSERT_TRUE(def);
    auto* text = dynamic_cast<reel::text_character_def*>(def->get_character_def(9));
    ASSERT_TRUE(text);
    EXPECT_EQ(0, text->get_records().size());
}

class Instance : public reel::character
{
public:
    Instance() : reel::character(nullptr, nullptr, 1, 3) {}
};

// Draws runs over one font (fine units when `code` is 75) and answers the recorded calls.
class GlyphDrawTest : public tarn::test::ReelMovieTest
{
protected:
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

    static reel::glyph Glyph(int index, float advance)
    {
        reel::glyph g;
        g.index = static_cast<std::int16_t>(index);
        g.advance = advance;
        return g;
    }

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
        reel::text_glyph_record first = Run(3, {Glyph(0, 300), Glyph(0, 200)});
        first.m_has_x_offset = first.m_has_y_offset = true;
        first.m_x_offset = 40;
        first.m_y_offset = 100;
        runs.push_back(first);
        // No x offset: the run continues where the first ended.
        runs.push_back(Run(3, {Glyph(0, 100)}));
        Installed.handler.calls.clear();
        Instance instance;
        reel::display_glyph_records(nullptr, &instance, runs, def, nullptr, 0, 0, 0);

        const auto matrices = Calls("set_matrix");
        ASSERT_EQ(3u, matrices.size());
        const float k = code == 75 ? 240.0f / 20480.0f : 240.0f / 1024.0f;
        const float xs[] = {40, 340, 540};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(k, matrices[i].matrix.m_[0][0]) << i;
            EXPECT_FLOAT_EQ(k, matrices[i].matrix.m_[1][1]) << i;
            EXPECT_FLOAT_EQ(xs[i], matrices[i].matrix.m_[0][2]) << i;
            EXPECT_FLOAT_EQ(100.0f, matrices[i].matrix.m_[1][2]) << i;
        }
        EXPECT_TRUE(runs[1].m_font);
        // Each outline is filled in the run's colour.
        EXPECT_EQ(3u, Calls("draw_mesh_strip").size() + Calls("draw_triangle_list").size());
        EXPECT_EQ(3u, Calls("fill_style_color").size());
    }
}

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
    image.m_resolves_font = false;
    image.m_glyphs[0].bitmap = bitmap;
    image.m_glyphs[0].kind = 2;
    image.m_glyphs[0].bounds.m_x_max = 200;
    image.m_glyphs[0].bounds.m_y_max = 100;
    runs.push_back(image);
    // A font the dictionary does not hold: logged and skipped.
    runs.push_back(Run(99, {Glyph(0, 100)}));

    tarn::test::ReelLogCapture log;
    const reel::rgba override{1, 2, 3, 128};
    Instance instance;
    reel::display_glyph_records(nullptr, &instance, runs, def, &override, 0, 0, 0);

    const auto strips = Calls("draw_line_strip");
    EXPECT_EQ(2u, strips.size());
    const auto bitmaps = Calls("draw_bitmap");
    ASSERT_EQ(1u, bitmaps.size());
    EXPECT_EQ(bitmap.get_ptr(), bitmaps[0].bitmap);
    EXPECT_EQ(200.0f, bitmaps[0].coords.m_x_max);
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
    reel::s_render_handler = &Installed.handler;

    // Preloading answers the count, 0 for none.
    unsigned short codes[] = {'A', 'B', 'C'};
    reel::font* font = def->get_font(3);
    EXPECT_EQ(3, reel::preload_glyph_codes(nullptr, codes, 3, font, 12, nullptr));
    EXPECT_EQ(0, reel::preload_glyph_codes(nullptr, codes, -2, font, 12, nullptr));
}

} // namespace

// Static texts read from movies written by the SWF builder: glyph runs with their persisting
// styles, the colour encodings of both tags, the end conditions and the text settings.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/text.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMatrix;
using tarn::test::SwfMovie;
using tarn::test::SwfRect;
using tarn::test::SwfTextRecord;

class StaticTextTest : public tarn::test::ReelMovieTest
{
protected:
    const reel::text_character_def* Text(int code, const std::vector<SwfTextRecord>& records,
                                         const std::string& name)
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

} // namespace

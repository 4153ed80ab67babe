// Fonts read from movies written by the SWF builder: outlines, code tables, layout metrics and
// kerning of the three font tags, the font information and alignment-zone tags that follow, and
// fonts whose counts and offsets lie.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/text.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::ReelLogCapture;
using tarn::test::SwfFont;
using tarn::test::SwfFontGlyph;
using tarn::test::SwfMovie;
using tarn::test::SwfOutline;

SwfOutline Square(std::int32_t size)
{
    SwfOutline o;
    o.polygon({{0, 0}, {size, 0}, {size, -size}, {0, -size}}, 0, 1, 0);
    return o;
}

SwfFont TwoGlyphFont()
{
    SwfFont f;
    f.name = "Serif";
    f.bold = true;
    f.ascent = 900;
    f.descent = 200;
    f.leading = -40;
    SwfFontGlyph a;
    a.code = 'A';
    a.outline = Square(500);
    a.advance = 600;
    a.bounds = {0, 500, -500, 0};
    SwfFontGlyph b;
    b.code = 0x416; // a code past one byte
    b.outline = Square(300);
    b.advance = 350;
    f.glyphs = {a, b};
    f.kerning = {{'A', 0x416, -25}};
    return f;
}

class FontTest : public tarn::test::ReelMovieTest
{
protected:
    reel::font* LoadFont(const SwfMovie& body, const std::string& name, int id = 3)
    {
        reel::movie_def_impl* def = Load(name, body.file());
        return def ? def->get_font(id) : nullptr;
    }
};

TEST_F(FontTest, FontTagsGiveOutlinesCodesMetricsAndKerning)
{
    struct Case
    {
        std::uint16_t code;
        bool wideOffsets, wideCodes;
    };
    for (const Case& c : {Case{48, false, true}, Case{48, true, true}, Case{75, false, true}, Case{48, false, false}})
    {
        SCOPED_TRACE(std::to_string(c.code) + (c.wideOffsets ? " wide offsets" : "") +
                     (c.wideCodes ? " wide codes" : ""));
        SwfFont f = TwoGlyphFont();
        f.wideOffsets = c.wideOffsets;
        f.wideCodes = c.wideCodes;
        if (!c.wideCodes)
        {
            f.glyphs[1].code = 'b';
            f.kerning = {{'A', 'b', -25}};
        }
        SwfMovie movie;
        movie.defineFont2(c.code, 3, f);
        movie.showFrame();
        reel::font* font = LoadFont(movie, "font" + std::to_string(c.code) + (c.wideOffsets ? "w" : "") +
                                               (c.wideCodes ? "" : "n") + ".swf");
        ASSERT_TRUE(font);
        EXPECT_STREQ("Serif", font->get_name().c_str());
        EXPECT_TRUE(font->is_bold());
        EXPECT_FALSE(font->is_italic());
        EXPECT_EQ(900.0f, font->get_ascent());
        EXPECT_EQ(200.0f, font->get_descent());
        EXPECT_EQ(-40.0f, font->get_leading());
        ASSERT_EQ(2, font->get_glyph_count());
        const unsigned short second = c.wideCodes ? 0x416 : 'b';

        reel::glyph g;
        ASSERT_TRUE(font->get_glyph(&g, second, 12));
        EXPECT_EQ(1, g.index);
        EXPECT_EQ(350.0f, g.advance);
        ASSERT_TRUE(font->get_glyph(&g, 'A', 12));
        EXPECT_EQ(0, g.index);
        EXPECT_EQ(600.0f, g.advance);
        // A missing code answers false with the default advance and no index.
        EXPECT_FALSE(font->get_glyph(&g, 'Z', 12));
        EXPECT_EQ(-1, g.index);
        EXPECT_EQ(512.0f, g.advance);

        // Each outline is the square of its glyph: one closed path of four edges.
        for (int i = 0; i < 2; ++i)
        {
            const reel::shape_character_def* shape = font->get_glyph_by_index(i);
            ASSERT_TRUE(shape) << i;
            ASSERT_EQ(1, shape->get_paths().size()) << i;
            EXPECT_EQ(4, shape->get_paths()[0].m_edges.size()) << i;
            EXPECT_EQ(1, shape->get_paths()[0].m_fill1) << i;
        }
        EXPECT_EQ(300.0f, font->get_glyph_by_index(1)->get_paths()[0].m_edges[0].m_ax);
        EXPECT_FALSE(font->get_glyph_by_index(2));
        EXPECT_FALSE(font->get_glyph_by_index(-1));

        EXPECT_EQ(-25.0f, font->get_kerning_adjustment('A', second));
        EXPECT_EQ(0.0f, font->get_kerning_adjustment(second, 'A'));
        EXPECT_EQ(0.0f, font->get_kerning_adjustment(-1, 'A'));
        EXPECT_FALSE(font->has_alignment_zones());
    }
}

TEST_F(FontTest, FirstFontTagTakesItsCodesAndStyleFromTheInformationTag)
{
    for (std::uint16_t infoCode : {13, 62})
    {
        SCOPED_TRACE(infoCode);
        SwfMovie movie;
        movie.defineFont(3, {Square(400), Square(200), Square(100)});
        movie.defineFontInfo(infoCode, 3, "Mono", false, true, infoCode == 62, {'x', 'y', 'z'});
        movie.showFrame();
        reel::font* font = LoadFont(movie, "info" + std::to_string(infoCode) + ".swf");
        ASSERT_TRUE(font);
        EXPECT_STREQ("Mono", font->get_name().c_str());
        EXPECT_TRUE(font->is_italic());
        EXPECT_FALSE(font->is_bold());
        EXPECT_FALSE(font->has_layout());
        ASSERT_EQ(3, font->get_glyph_count());
        EXPECT_EQ(2, font->get_glyph_index('z'));
        EXPECT_EQ(-1, font->get_glyph_index('w'));
        // Without a layout the advance stays the default half EM.
        reel::glyph g;
        ASSERT_TRUE(font->get_glyph(&g, 'y', 12));
        EXPECT_EQ(512.0f, g.advance);
        ASSERT_TRUE(font->get_glyph_by_index(0));
        EXPECT_EQ(400.0f, font->get_glyph_by_index(0)->get_paths()[0].m_edges[0].m_ax);
    }
}

TEST_F(FontTest, AlignmentZonesMarkTheFineFontAndVariantsCopyEverything)
{
    SwfMovie movie;
    movie.defineFont2(75, 3, TwoGlyphFont());
    movie.defineFontAlignZones(3, 2);
    movie.showFrame();
    reel::font* font = LoadFont(movie, "zones.swf");
    ASSERT_TRUE(font);
    EXPECT_EQ(2, font->get_zone_count());
    EXPECT_TRUE(font->has_alignment_zones());

    reel::smart_ptr<reel::font> copy = new reel::font(nullptr);
    copy->copy_from(font);
    EXPECT_STREQ("Serif", copy->get_name().c_str());
    EXPECT_TRUE(copy->has_alignment_zones());
    EXPECT_EQ(font->get_glyph_by_index(1), copy->get_glyph_by_index(1));
    EXPECT_EQ(1, copy->get_glyph_index(0x416));
    EXPECT_EQ(-25.0f, copy->get_kerning_adjustment('A', 0x416));
}

TEST_F(FontTest, LyingCountsAndOffsetsReadWhatTheTagHolds)
{
    struct Case
    {
        const char* name;
        long long declaredGlyphs;
        long long codeTableOffset;
        int glyphs;
        bool codes;
    };
    for (const Case& c :
         {Case{"count past the tag", 40000, -1, 0, false}, Case{"code table past the tag", -1, 60000, 2, false},
          Case{"code table at zero", -1, 0, 2, false}})
    {
        SCOPED_TRACE(c.name);
        ReelLogCapture log;
        SwfFont f = TwoGlyphFont();
        f.declaredGlyphs = c.declaredGlyphs;
        f.codeTableOffset = c.codeTableOffset;
        SwfMovie movie;
        movie.defineFont2(48, 3, f);
        movie.showFrame();
        reel::font* font = LoadFont(movie, std::string("lying") + std::to_string(c.codeTableOffset) + ".swf");
        ASSERT_TRUE(font);
        EXPECT_LE(font->get_glyph_count(), 40000);
        if (c.declaredGlyphs < 0)
        {
            EXPECT_EQ(c.glyphs, font->get_glyph_count());
        }
        EXPECT_EQ(c.codes, font->get_glyph_index('A') >= 0);
        EXPECT_GT(log.Errors(), 0);
    }
}

} // namespace

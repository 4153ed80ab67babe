// Fonts read from movies written by the SWF builder: outlines, code tables, layout metrics and
// kerning of the three font tags, the font information and alignment-zone tags that follow,
// fonts whose counts and offsets lie, and the glyph lookup through the bitmap fonts, the device
// fonts and the font's own tables.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/text.h"
#include "tests/src/libs/reel/DeviceFontSupport.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::ReelLogCapture;
using tarn::test::SwfFont;
using tarn::test::SwfFontGlyph;
using tarn::test::SwfMovie;
using tarn::test::SwfOutline;


// Builds font tags in memory, loads them as movies and compares the resulting font objects with
// what was written. Most tests start from one two-glyph font, change the fields they are about,
// and fetch the result by character id through LoadFont. The later tests add a bitmap font
// provider, a device font provider and a host lookup from font name to file; renaming a loaded
// font then decides which source answers for its glyphs. Those providers live in the player
// context, so they are installed after the base fixture is set up.
SwfOutline Square(std::int32_t size)
{
    SwfOutline o;
    o.polygon({{0, 0}, {size, 0}, {size, -size}, {0, -size}}, 0, 1, 0);
    return o;
}

// The common starting font: 'A' is glyph 0, a 500-unit square with advance 600, and 0x416 is glyph
// 1, a 300-unit square with advance 350. The different sizes and advances show which glyph an
// answer came from. A test that writes one-byte codes must replace 0x416, which does not fit.
SwfFont TwoGlyphFont()
{
    SwfFont f;
    f.name = "Serif";
    f.bold = true;
    f.smallText = true;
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
    // Loads the movie with or without glyph outlines and returns the font with the given id, or
    // null if the load failed, so callers assert on the result first. Id 3 is the one these tests
    // define their main font under.
    reel::font* LoadFont(const SwfMovie& body, const std::string& name, bool shapes = true, int id = 3)
    {
        reel::movie_def_impl* def = shapes ? LoadWithFontShapes(name, body.file()) : Load(name, body.file());
        return def ? def->get_font(id) : nullptr;
    }
};

TEST_F(FontTest, FontTagsGiveOutlinesCodesMetricsAndKerning)
{
    struct Case
    {
        std::uint16_t code;
        bool wideOffsets, wideCodes, shapes;
    };
    // The cases mix both tag codes with 16-bit and 32-bit offsets, one-byte and two-byte character
    // codes, and loading with and without outlines. A reader that takes a wrong width anywhere
    // loses its place, and the codes, metrics or kerning after it come out wrong.
    for (const Case& c : {Case{48, false, true, true}, Case{48, true, true, true}, Case{75, true, true, true},
                          Case{75, false, true, false}, Case{48, false, false, true}, Case{48, true, false, false}})
    {
        // The label also goes into the movie's file name, so each case loads under a name of its
        // own, for example "48wn-noshapes" for the last one.
        const std::string label = std::to_string(c.code) + (c.wideOffsets ? "w" : "") + (c.wideCodes ? "" : "n") +
                                  (c.shapes ? "" : "-noshapes");
        SCOPED_TRACE(label);
        SwfFont f = TwoGlyphFont();
        f.wideOffsets = c.wideOffsets;
        f.wideCodes = c.wideCodes;
        // The two flags are tied to the offset width and opposite to each other, so both are seen
        // set and clear without further cases.
        f.shiftJis = c.wideOffsets;
        f.ansi = !c.wideOffsets;
        if (!c.wideCodes)
        {
            // The second glyph and its kerning pair have to change together, or the pair would
            // name a code that the font no longer has.
            f.glyphs[1].code = 'b';
            f.kerning = {{'A', 'b', -25}};
        }
        SwfMovie movie;
        movie.defineFont2(c.code, 3, f);
        movie.showFrame();
        reel::font* font = LoadFont(movie, "font" + label + ".swf", c.shapes);
        ASSERT_TRUE(font);
        EXPECT_STREQ("Serif", font->get_name().c_str());
        EXPECT_TRUE(font->is_bold());
        EXPECT_FALSE(font->is_italic());
        EXPECT_TRUE(font->is_small_text());
        EXPECT_EQ(c.wideOffsets, font->is_shift_jis());
        EXPECT_EQ(!c.wideOffsets, font->is_ansi());
        EXPECT_EQ(c.wideCodes, font->has_wide_codes());
        EXPECT_EQ(900.0f, font->get_ascent());
        EXPECT_EQ(200.0f, font->get_descent());
        EXPECT_EQ(-40.0f, font->get_leading());
        ASSERT_EQ(2, font->get_glyph_count());
        const unsigned short second = c.wideCodes ? 0x416 : 'b';

        // One glyph object serves all three lookups. A field that a lookup failed to write would
        // still hold the previous answer, such as the index 0 and advance 600 of 'A' when 'Z' is
        // asked for.
        reel::glyph g;
        ASSERT_TRUE(font->get_glyph(&g, second, 12));
        EXPECT_EQ(1, g.index);
        EXPECT_EQ(350.0f, g.advance);
        EXPECT_FALSE(g.bitmap);
        ASSERT_TRUE(font->get_glyph(&g, 'A', 12));
        EXPECT_EQ(0, g.index);
        EXPECT_EQ(600.0f, g.advance);
        // A missing code answers false with the default advance and no index.
        EXPECT_FALSE(font->get_glyph(&g, 'Z', 12));
        EXPECT_EQ(-1, g.index);
        EXPECT_EQ(512.0f, g.advance);

        // With shapes each outline is the square of its glyph; the player's own loader keeps none.
        for (int i = 0; i < 2; ++i)
        {
            const reel::shape_character_def* shape = font->get_glyph_by_index(i);
            if (!c.shapes)
            {
                EXPECT_FALSE(shape) << i;
                continue;
            }
            ASSERT_TRUE(shape) << i;
            // A square is one closed path of four edges, filled on one side with the first fill
            // style.
            ASSERT_EQ(1, shape->get_paths().size()) << i;
            EXPECT_EQ(4, shape->get_paths()[0].m_edges.size()) << i;
            EXPECT_EQ(1, shape->get_paths()[0].m_fill1) << i;
        }
        if (c.shapes)
        {
            // The first edge runs from the origin to (300, 0), so its end point gives the size of
            // the square and shows that glyph 1 did not receive the outline of glyph 0.
            EXPECT_EQ(300.0f, font->get_glyph_by_index(1)->get_paths()[0].m_edges[0].m_ax);
        }
        // One past the last index and a negative index both answer null.
        EXPECT_FALSE(font->get_glyph_by_index(2));
        EXPECT_FALSE(font->get_glyph_by_index(-1));

        EXPECT_EQ(-25.0f, font->get_kerning_adjustment('A', second));
        // Kerning belongs to an ordered pair: 'A' followed by the second glyph has -25, the
        // reverse order has nothing. A first code of -1 matches no pair either.
        EXPECT_EQ(0.0f, font->get_kerning_adjustment(second, 'A'));
        EXPECT_EQ(0.0f, font->get_kerning_adjustment(-1, 'A'));
        EXPECT_FALSE(font->has_alignment_zones());
    }
}

// Covers the ends of the tables in both widths: a font with no glyphs at all, metrics with the top
// bit set, and codes and kerning pairs that occur twice.
TEST_F(FontTest, TableEdgesEmptyFontsNegativeMetricsAndRepeats)
{
    struct Case
    {
        const char* name;
        bool wideOffsets, wideCodes;
    };
    for (const Case& c : {Case{"narrow", false, false}, Case{"wide", true, true}})
    {
        SCOPED_TRACE(c.name);
        // No glyphs: the code table offset is still read, and so are the metrics and kerning.
        SwfFont empty;
        empty.name = "Empty";
        empty.wideOffsets = c.wideOffsets;
        empty.wideCodes = c.wideCodes;
        // The metrics are signed 16-bit numbers, so 0xFFFF is read as -1 and 0xFFFE as -2.
        empty.ascent = 0xFFFF;
        empty.descent = 0xFFFE;
        empty.leading = 7;
        // The same pair is written twice with different values; the lookup below has to give 9,
        // not 3.
        empty.kerning = {{'x', 'y', 3}, {'x', 'y', 9}};
        // Repeated codes and pairs: the later one is found.
        SwfFont repeats = TwoGlyphFont();
        repeats.wideOffsets = c.wideOffsets;
        repeats.wideCodes = c.wideCodes;
        // Both glyphs now have the code 'A', so looking it up has to give index 1. The change also
        // removes the code that would not fit into one byte.
        repeats.glyphs[1].code = 'A';
        // The font has no glyph for 'B': kerning pairs are kept whether or not their codes have
        // glyphs.
        repeats.kerning = {{'A', 'B', 4}, {'A', 'B', -6}};
        SwfMovie movie;
        movie.defineFont2(48, 3, empty);
        movie.defineFont2(48, 4, repeats);
        movie.showFrame();
        reel::movie_def_impl* def = LoadWithFontShapes(std::string("edges-") + c.name + ".swf", movie.file());
        ASSERT_TRUE(def);
        reel::font* none = def->get_font(3);
        ASSERT_TRUE(none);
        // Getting the metrics right here proves that the reader passed the empty offset and code
        // tables by the right number of bytes.
        EXPECT_EQ(0, none->get_glyph_count());
        EXPECT_EQ(-1.0f, none->get_ascent());
        EXPECT_EQ(-2.0f, none->get_descent());
        EXPECT_EQ(7.0f, none->get_leading());
        EXPECT_EQ(9.0f, none->get_kerning_adjustment('x', 'y'));

        reel::font* twice = def->get_font(4);
        ASSERT_TRUE(twice);
        EXPECT_EQ(1, twice->get_glyph_index('A'));
        EXPECT_EQ(-6.0f, twice->get_kerning_adjustment('A', 'B'));
        // Codes are taken as 16 bits: the pair does not answer for codes 65 + 65536.
        EXPECT_EQ(0.0f, twice->get_kerning_adjustment('A' + 0x10000 + 1, 'B'));
    }
}

TEST_F(FontTest, EveryGlyphOfAFontPast32767GlyphsIsFound)
{
    // 40,000 glyphs without outlines, codes 1 to 40,000: the high indexes are found too.
    SwfFont big;
    big.name = "Big";
    // The offset table alone has 40,001 entries, which at two bytes each is 80,002 bytes. That is
    // past the reach of a 16-bit offset, so wide offsets are required.
    big.wideOffsets = true;
    big.glyphs.resize(40000);
    for (std::size_t i = 0; i < big.glyphs.size(); ++i)
        big.glyphs[i].code = static_cast<std::uint16_t>(i + 1);
    SwfMovie movie;
    movie.defineFont2(75, 3, big);
    movie.showFrame();
    reel::font* font = LoadFont(movie, "big-font.swf", false);
    ASSERT_TRUE(font);
    EXPECT_EQ(40000, font->get_glyph_count());
    // The two middle values lie on either side of the largest signed 16-bit number. An index kept
    // in a signed short would turn 32768 into a negative number and look like a missing glyph.
    for (const int index : {0, 32767, 32768, 39999})
    {
        // Codes were given out as index + 1, so code 32769 has to lead to index 32768 and back
        // again.
        EXPECT_EQ(index, font->get_glyph_index(static_cast<unsigned short>(index + 1)));
        EXPECT_EQ(index + 1, font->get_glyph_code(index));
    }
}

// The first font tag holds nothing but outlines. Name, style and codes arrive in a later tag that
// refers to the font by its id, and both known forms of that tag are tried.
TEST_F(FontTest, FirstFontTagTakesItsCodesAndStyleFromTheInformationTag)
{
    for (std::uint16_t infoCode : {13, 62})
    {
        SCOPED_TRACE(infoCode);
        SwfMovie movie;
        // Three squares of different size, matched by position to the codes 'x', 'y' and 'z' of
        // the information tag.
        movie.defineFont(3, {Square(400), Square(200), Square(100)});
        movie.defineFontInfo(infoCode, 3, "Mono", false, true, infoCode == 62, {'x', 'y', 'z'});
        movie.showFrame();
        reel::font* font = LoadFont(movie, "info" + std::to_string(infoCode) + ".swf");
        ASSERT_TRUE(font);
        EXPECT_STREQ("Mono", font->get_name().c_str());
        EXPECT_TRUE(font->is_italic());
        EXPECT_FALSE(font->is_bold());
        EXPECT_FALSE(font->has_layout());
        // DefineFontInfo2 reads its language byte: its codes still line up.
        EXPECT_EQ(infoCode == 62, font->has_wide_codes());
        ASSERT_EQ(3, font->get_glyph_count());
        // The codes follow the glyph order, so 'z' is index 2; a code that is not in the table
        // answers -1.
        EXPECT_EQ(2, font->get_glyph_index('z'));
        EXPECT_EQ(-1, font->get_glyph_index('w'));
        // Without a layout the advance stays the default half EM.
        reel::glyph g;
        ASSERT_TRUE(font->get_glyph(&g, 'y', 12));
        EXPECT_EQ(512.0f, g.advance);
        ASSERT_TRUE(font->get_glyph_by_index(0));
        // The outline of 'x' is the first square, so attaching the information has not disturbed
        // the order of the outlines.
        EXPECT_EQ(400.0f, font->get_glyph_by_index(0)->get_paths()[0].m_edges[0].m_ax);
    }
}

TEST_F(FontTest, AlignmentZonesAreReadAndCopiesTakeOnlyNameStyleAndMetrics)
{
    SwfMovie movie;
    movie.defineFont2(75, 3, TwoGlyphFont());
    // Writes zone records for two glyphs, matching the number of glyphs in the font with id 3.
    movie.defineFontAlignZones(3, 2);
    movie.showFrame();
    reel::font* font = LoadFont(movie, "zones.swf");
    ASSERT_TRUE(font);
    EXPECT_EQ(1, font->get_csm_table_hint());
    ASSERT_EQ(2, font->get_zone_count());
    for (int i = 0; i < 2; ++i)
    {
        // The expected range of 0.5 comes from the bits of 0x3C00: the exponent field is 15 and
        // the fraction 0, which gives 2 to the power of 15 - 16. With the usual half-float bias of
        // 15 the result would be 1.
        const reel::font::zone_record& z = font->get_zone_records()[i];
        ASSERT_EQ(2, z.m_zone_data.size());
        EXPECT_EQ(0.0f, z.m_zone_data[1].m_alignment_coordinate);
        // 0x3C00 in the SWF half format, whose exponent bias is 16.
        EXPECT_EQ(0.5f, z.m_zone_data[1].m_range);
        EXPECT_TRUE(z.m_zone_mask_x);
        EXPECT_TRUE(z.m_zone_mask_y);
    }
    // The code table answers fine-font advances unchanged.
    reel::glyph g;
    ASSERT_TRUE(font->get_glyph(&g, 'A', 12));
    EXPECT_EQ(600.0f, g.advance);

    // The copy is built without a player, so it has no provider to ask and shows only what
    // copy_from brings over.
    reel::smart_ptr<reel::font> copy = new reel::font(nullptr);
    copy->copy_from(font);
    // Copying a font onto itself has to leave it as it was; the checks below run after this step
    // and would show a field that was cleared on the way.
    copy->copy_from(copy.get_ptr());
    EXPECT_STREQ("Serif", copy->get_name().c_str());
    EXPECT_TRUE(copy->is_bold());
    EXPECT_TRUE(copy->is_small_text());
    EXPECT_EQ(900.0f, copy->get_ascent());
    EXPECT_EQ(-40.0f, copy->get_leading());
    EXPECT_EQ(1, copy->get_csm_table_hint());
    // Glyphs, codes, kerning and zone records stay with the source font, although the table hint
    // is copied.
    EXPECT_FALSE(copy->has_alignment_zones());
    EXPECT_EQ(0, copy->get_glyph_count());
    EXPECT_EQ(-1, copy->get_glyph_index(0x416));
    EXPECT_EQ(0.0f, copy->get_kerning_adjustment('A', 0x416));
    // A font that no provider has and without codes: index -1, half an EM, units 1, height 0.
    EXPECT_FALSE(copy->get_glyph(&g, 'A', 12));
    EXPECT_EQ(1.0f, copy->get_units_per_em());
    EXPECT_EQ(0.0f, copy->get_height());
}

// Writes tags whose header disagrees with their content. Loading still has to produce a font
// object, with the glyphs that can be read but without codes or layout.
TEST_F(FontTest, LyingCountsAndOffsetsReadWhatTheTagHolds)
{
    struct Case
    {
        const char* name;
        long long declaredGlyphs;
        long long codeTableOffset;
        bool shapes;
        int glyphs;
        bool codes;
    };
    // A value of -1 lets the builder write the true number; any other value replaces it. So each
    // case lies about one thing, either the glyph count or the code table offset.
    for (const Case& c : {Case{"count past the tag", 40000, -1, true, 0, false},
                          Case{"code table past the tag", -1, 60000, true, 2, false},
                          Case{"code table at zero", -1, 0, true, 2, false},
                          Case{"code table past the tag, no shapes", -1, 60000, false, 2, false},
                          Case{"glyphs do not end at the code table", -1, 7, true, 2, false}})
    {
        SCOPED_TRACE(c.name);
        SwfFont f = TwoGlyphFont();
        f.declaredGlyphs = c.declaredGlyphs;
        f.codeTableOffset = c.codeTableOffset;
        SwfMovie movie;
        movie.defineFont2(48, 3, f);
        movie.showFrame();
        reel::font* font = LoadFont(movie, std::string("lying-") + c.name + ".swf", c.shapes);
        ASSERT_TRUE(font);
        // With a false count the number of glyphs is only bounded from above; the exact number is
        // compared for the cases whose count is true.
        EXPECT_LE(font->get_glyph_count(), 40000);
        if (c.declaredGlyphs < 0)
        {
            EXPECT_EQ(c.glyphs, font->get_glyph_count());
        }
        EXPECT_EQ(c.codes, font->get_glyph_index('A') >= 0);
        // The layout follows the code table in the tag. When the codes cannot be located the
        // layout is left unread too, although the tag contains one.
        EXPECT_FALSE(font->has_layout());
    }
}

// ---- glyph sources ----

// A bitmap font that has an image for 'A' only.
class OneGlyphBitmapFont : public reel::bitmap_font_entity
{
public:
    OneGlyphBitmapFont(reel::bitmap_glyph_provider* provider, const char* path) : bitmap_font_entity(provider, path) {}
    using bitmap_font_entity::get_char_image;
    // Either output may be null and is filled only if given, so a caller can ask for the metrics
    // alone. A false answer for other codes is what sends the lookup on to the next source. The
    // pixels are not copied here: the pointer leads into this object, which must outlive its use.
    bool get_char_image(reel::bitmap_glyph_data* data, std::uint16_t code, int size,
                        reel::bitmap_glyph_metrics* metrics) override
    {
        (void)size;
        if (code != 'A')
            return false;
        if (data)
        {
            // Four pixels of four bytes make a row of 16 bytes, and four rows fill the 64-byte
            // array exactly.
            data->pitch = 4 * 4;
            data->width = 4;
            data->height = 4;
            data->pixels = pixels;
        }
        if (metrics)
        {
            metrics->width = 4;
            metrics->height = 4;
            // The advance is in pixels; the tests expect it back as 30 * 20 = 600 twips.
            metrics->advance = 30;
        }
        return true;
    }
    std::uint8_t pixels[64] = {};
};

// Makes a one-glyph font for whatever path it is given. The codes asked of "Sans" in these tests
// are 'C', 'a' and 'b', which such a font has no image for, so they reach the device provider.
class OneGlyphBitmapProvider : public reel::bitmap_glyph_provider
{
public:
    OneGlyphBitmapProvider() : bitmap_glyph_provider(64, 64, false) {}

protected:
    reel::bitmap_font_entity* get_font_entity_impl(const char* path) override
    {
        return new (swf::MEMHINT_DEFAULT) OneGlyphBitmapFont(this, path);
    }
};

// The host's lookup from font name to file; bold and italic are ignored. "Bitmapped" and "Sans"
// have a path, any other name answers false, and the tests use "Unknown" to rule out both
// providers. The path is cut to the buffer's size if it is longer.
bool FontFiles(const char* name, bool, bool, char* buffer, int size)
{
    const char* path = std::strcmp(name, "Bitmapped") == 0 ? "bitmapped.fnt"
                       : std::strcmp(name, "Sans") == 0    ? tarn::test::kDejaVuSans
                                                           : nullptr;
    if (!path)
        return false;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", path);
    return true;
}

// Adds the two glyph providers and the file lookup to the font fixture. The recording render
// handler is a member, so it is already in place when SetUp creates the providers and is removed
// only after TearDown.
class FontSourceTest : public FontTest
{
protected:
    void SetUp() override
    {
        // The base has to run first, because it supplies the context that the providers are handed
        // to.
        FontTest::SetUp();
        reel::register_fontfile_callback(FontFiles);
        Context->set_bitmap_glyph_provider(new (swf::MEMHINT_DEFAULT) OneGlyphBitmapProvider());
        Context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::glyph_provider(256, 256, false, 1.0f));
    }
    void TearDown() override
    {
        // The callback is registered through a free function and not through the context, so it is
        // taken back here and does not reach into later tests.
        reel::register_fontfile_callback(nullptr);
        FontTest::TearDown();
    }

    tarn::test::InstalledRenderHandler Installed;
};

// Takes one loaded font through all the sources by renaming it: bitmap font, device font, then its
// own code table. Everything runs twice, without and with zone records, because the zones change
// the scale of the advances that come from a provider.
TEST_F(FontSourceTest, GlyphsComeFromBitmapFontsThenDeviceFontsThenTheCodeTable)
{
    for (bool zones : {false, true})
    {
        SCOPED_TRACE(zones ? "zone records" : "no zones");
        SwfFont f = TwoGlyphFont();
        // Glyph 1 becomes 'C', a code that the bitmap font has no image for but the font's own
        // table can answer with advance 350.
        f.glyphs[1].code = 'C';
        SwfMovie movie;
        movie.defineFont2(zones ? 75 : 48, 3, f);
        if (zones)
            movie.defineFontAlignZones(3, 2);
        movie.showFrame();
        reel::font* font = LoadFont(movie, std::string("sources") + (zones ? "z" : "") + ".swf", false);
        ASSERT_TRUE(font);
        // A font with zone records works in units 20 times finer, so provider advances are
        // multiplied by 20: the bitmap font's 600 becomes 12,000. Advances from the code table are
        // in the font's own units already and stay as they are.
        const float k = zones ? 20.0f : 1.0f;
        reel::bitmap_glyph_provider* bitmaps = Context->get_bitmap_glyph_provider();
        reel::glyph_provider* device = Context->get_glyph_provider();

        // The bitmap font answers 'A' with its atlas; its other codes fall past the device
        // provider (whose file is no TrueType file) to the code table.
        font->set_name("Bitmapped");
        // The builder's font is bold. Clearing that makes the font ask for the same plain style
        // that the direct provider calls below use.
        font->set_bold(false);
        reel::glyph g;
        ASSERT_TRUE(font->get_glyph(&g, 'A', 12));
        EXPECT_EQ(bitmaps->get_texture_cache()->m_bitmap.get_ptr(), g.bitmap.get_ptr());
        EXPECT_EQ(bitmaps->get_font_entity(font->get_name(), false, false), g.entity);
        // An image from a provider is identified by its entity, not by an index into the font's
        // outlines, so the index stays -1.
        EXPECT_EQ(-1, g.index);
        // The bitmap font's advance of 30 is kept in twips.
        EXPECT_FLOAT_EQ(600.0f * k, g.advance);
        EXPECT_EQ(1024.0f, font->get_units_per_em());
        EXPECT_EQ(20.0f, font->get_height());
        ReelLogCapture log;
        // The first code that the bitmap font lacks. The lookup tries the device provider, which
        // reports that it cannot open the file, and only then reaches the table; the message is
        // expected in both rounds.
        ASSERT_TRUE(font->get_glyph(&g, 'C', 12));
        EXPECT_FALSE(g.bitmap);
        EXPECT_EQ(1, g.index);
        EXPECT_EQ(350.0f, g.advance);
        EXPECT_TRUE(log.Contains("some error opening font 'bitmapped.fnt'"));

        // A device font answers every code with the atlas texture and its face.
        font->set_name("Sans");
        ASSERT_TRUE(font->get_glyph(&g, 'C', 12));
        EXPECT_EQ(device->get_texture_cache()->m_bitmap.get_ptr(), g.bitmap.get_ptr());
        reel::face_entity* face = device->get_face_entity(font->get_name(), false, false);
        ASSERT_TRUE(face);
        EXPECT_EQ(face, g.entity);
        EXPECT_EQ(-1, g.index);
        float advance = 0.0f;
        reel::rect bounds;
        // Asks the provider directly with the same code, style and size, so the expected advance
        // comes from the font file and not from a fixed number.
        device->get_char_image('C', font->get_name(), false, false, 12, &bounds, &advance);
        EXPECT_FLOAT_EQ(advance * k, g.advance);
        // Units and height now come from the opened face: the height is ascender minus descender,
        // where the descender is normally negative and so adds to it.
        EXPECT_EQ(static_cast<float>(face->get_face()->units_per_EM), font->get_units_per_em());
        EXPECT_EQ(static_cast<float>(face->get_face()->ascender - face->get_face()->descender), font->get_height());

        // A name that no host lookup knows: the code table, then nothing.
        font->set_name("Unknown");
        ASSERT_TRUE(font->get_glyph(&g, 'A', 12));
        EXPECT_EQ(0, g.index);
        EXPECT_EQ(600.0f, g.advance);
        // 'Q' is in none of the three sources, so the answer falls back to the default advance
        // without an index.
        EXPECT_FALSE(font->get_glyph(&g, 'Q', 12));
        EXPECT_EQ(-1, g.index);
        EXPECT_EQ(512.0f, g.advance);
        EXPECT_EQ(1.0f, font->get_units_per_em());
    }
}

TEST_F(FontSourceTest, PreloadingRendersDeviceAndBitmapGlyphsIntoTheirAtlases)
{
    // As the menu layer preloads: a font made by the constructor, named and styled directly.
    reel::smart_ptr<reel::font> font = new (swf::MEMHINT_DEFAULT) reel::font(Player.get_ptr());
    font->set_name("Sans");
    reel::glyph_texture_cache* atlas = Context->get_glyph_provider()->get_texture_cache();
    // 'a' occurs twice on purpose: the call counts three codes handled, while the atlas gains two
    // regions because the repeated glyph finds its own entry.
    unsigned short codes[] = {'a', 'b', 'a'};
    reel::filter glow;
    glow.type = reel::filter::GLOW;
    glow.blur_x = 2.0f;
    glow.blur_y = 4.5f;
    EXPECT_EQ(3, reel::preload_glyph_codes(Context, codes, 3, font.get_ptr(), 12, &glow));
    EXPECT_EQ(2, atlas->m_used_regions.size());
    reel::face_entity* face = Context->get_glyph_provider()->get_face_entity(font->get_name(), false, false);
    // The filter is part of a glyph's key, so the same letter with another filter takes a region
    // of its own. The glow amounts 2 and 4.5 end up as one whole size of 4.
    reel::glyph_texture_cache::filter_info four;
    four.glow_size = 4;
    // A null output asks only whether the key is present.
    EXPECT_TRUE(atlas->m_used_regions.get(reel::glyph_texture_cache::glyph_key('b', face, 12, four), nullptr));
    reel::filter blur;
    blur.type = reel::filter::BLUR;
    blur.blur_x = 3.0f;
    blur.blur_y = 1.0f;
    // Only the first code is passed. 'a' is already there with a glow, but the blurred form has a
    // different key and becomes the third region.
    reel::preload_glyph_codes(Context, codes, 1, font.get_ptr(), 12, &blur);
    reel::glyph_texture_cache::filter_info threeByOne;
    threeByOne.blur_width = 3;
    threeByOne.blur_height = 1;
    EXPECT_TRUE(atlas->m_used_regions.get(reel::glyph_texture_cache::glyph_key('a', face, 12, threeByOne), nullptr));
    EXPECT_EQ(0, reel::preload_glyph_codes(Context, codes, 0, font.get_ptr(), 12, nullptr));

    // A bitmap font's glyphs go to the bitmap atlas; codes it has no image for are skipped.
    font->set_name("Bitmapped");
    unsigned short bitmapCodes[] = {'A'};
    EXPECT_EQ(1, reel::preload_glyph_codes(Context, bitmapCodes, 1, font.get_ptr(), 12, nullptr));
    EXPECT_EQ(1, Context->get_bitmap_glyph_provider()->get_texture_cache()->m_used_regions.size());
    // Still the three device regions from before: the bitmap glyph went to its own atlas and left
    // this one alone.
    EXPECT_EQ(3, atlas->m_used_regions.size());
}

// The check for validity also updates the recording's stamps, so the calls work in pairs: the
// first after a change answers false, the next answers true. An extra call between a reset and its
// check would swallow the false answer.
TEST_F(FontSourceTest, RecordedTextStaysValidUntilAnAtlasEmptiesOrEvicts)
{
    reel::smart_ptr<reel::character> made = new (swf::MEMHINT_DEFAULT) reel::character(Player.get_ptr(), nullptr, 1, 3);
    reel::character& instance = *made;
    reel::render_cache cache;
    // A fresh recording takes over the atlases' stamps.
    EXPECT_FALSE(cache.is_valid(&instance));
    EXPECT_TRUE(cache.is_valid(&instance));
    // Emptying the device atlas alone has to make the recording stale, since its text may point at
    // regions that are gone. The bitmap atlas is then tested in the same way, so one recording
    // watches both.
    Context->get_glyph_provider()->get_texture_cache()->reset();
    EXPECT_FALSE(cache.is_valid(&instance));
    EXPECT_TRUE(cache.is_valid(&instance));
    Context->get_bitmap_glyph_provider()->get_texture_cache()->reset();
    EXPECT_FALSE(cache.is_valid(&instance));
    EXPECT_TRUE(cache.is_valid(&instance));
}

TEST_F(FontSourceTest, AFineFontWithoutAnAdvanceEntryAnswersTwentyHalfEms)
{
    SwfFont f = TwoGlyphFont();
    // Without a layout the tag carries no advances, though its code table is still written.
    f.hasLayout = false;
    SwfMovie movie;
    movie.defineFont2(75, 3, f);
    movie.defineFontAlignZones(3, 2);
    movie.showFrame();
    reel::font* font = LoadFont(movie, "noadvances.swf", false);
    ASSERT_TRUE(font);
    // No provider can answer for this name, so the lookup has to end at the font's own code table.
    font->set_name("Unknown");
    reel::glyph g;
    ASSERT_TRUE(font->get_glyph(&g, 'A', 12));
    EXPECT_EQ(0, g.index);
    // The glyph is found, so the answer is true with index 0. Only the advance is a default: half
    // an EM of 512, times 20 for the finer units of a font with zone records, makes 10,240.
    EXPECT_EQ(10240.0f, g.advance);
}

} // namespace

// Text fields read from DefineEditText and laid out: the definition's fields (a short tag keeps
// its defaults), words wrapped at the box, line breaks, the special characters, alignment with
// margins, the maximum length, the single-line centering and the HTML subset.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "tests/src/libs/reel/DeviceFontSupport.h"
#include "tests/src/libs/reel/EditTextFixture.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

using tarn::test::SwfEditText;
using tarn::test::SwfMovie;
using Texts = std::vector<std::string>;

class EditTextLayoutTest : public tarn::test::EditTextFixture
{
protected:
    // Non-empty records as "text:rrggbb:height" with "/b", "/i" and "/u" for the styles.
    static Texts Styles(const reel::edit_text_character* field)
    {
        Texts out;
        const reel::array<reel::text_glyph_record>& records = field->get_records();
        for (int r = 0; r < records.size(); ++r)
        {
            const reel::text_glyph_record& rec = records[r];
            if (rec.m_glyphs.size() == 0)
                continue;
            std::string text;
            for (int i = 0; i < rec.m_glyphs.size(); ++i)
                text += static_cast<char>(rec.m_glyphs[i].code);
            char line[96];
            std::snprintf(line, sizeof line, "%s:%02x%02x%02x:%g%s%s%s", text.c_str(), rec.m_color.m_r, rec.m_color.m_g,
                          rec.m_color.m_b, rec.m_text_height, rec.m_font && rec.m_font->is_bold() ? "/b" : "",
                          rec.m_font && rec.m_font->is_italic() ? "/i" : "", rec.m_underline ? "/u" : "");
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(EditTextLayoutTest, DefinitionReadsEveryFieldAndReducesItsInitialText)
{
    SwfEditText f;
    f.bounds = {-40, 2000, -60, 400};
    f.wordWrap = f.password = f.readOnly = f.border = f.html = f.hasFontClass = true;
    f.hasFont = true;
    f.fontId = 1;
    f.height = 300;
    f.hasColor = true;
    f.color = {10, 20, 30, 40};
    f.hasMaxLength = true;
    f.maxLength = 12;
    f.hasLayout = true;
    f.align = 2;
    f.leftMargin = 20;
    f.rightMargin = 30;
    f.indent = -10;
    f.leading = 5;
    f.variableName = "score";
    f.hasText = true;
    f.initialText = "<p><font face='x'>Hello</font></p>";
    reel::edit_text_character* field = Field(f, "def.swf");
    ASSERT_TRUE(field);
    const reel::edit_text_character_def* def = field->get_definition();
    EXPECT_EQ(-40.0f, def->m_rect.m_x_min);
    EXPECT_EQ(400.0f, def->m_rect.m_y_max);
    EXPECT_TRUE(def->m_word_wrap && def->m_password && def->m_readonly && def->m_border && def->m_html);
    EXPECT_FALSE(def->m_multiline || def->m_auto_size || def->m_no_select || def->m_use_outlines);
    EXPECT_EQ(1, def->m_font_id);
    EXPECT_EQ(300.0f, def->m_text_height);
    EXPECT_EQ(40, def->m_color.m_a);
    EXPECT_EQ(12, def->m_max_length);
    EXPECT_EQ(2, def->m_alignment);
    EXPECT_EQ(20.0f, def->m_left_margin);
    EXPECT_EQ(30.0f, def->m_right_margin);
    EXPECT_EQ(-10.0f, def->m_indent);
    EXPECT_EQ(5.0f, def->m_leading);
    EXPECT_STREQ("score", def->m_default_name.c_str());
    EXPECT_STREQ("Hello", def->m_default_text.c_str());
    ASSERT_TRUE(field->get_font());
    EXPECT_STREQ("Ascii", field->get_font()->get_name().c_str());
    EXPECT_STREQ("Hello", field->get_text().c_str());
    EXPECT_EQ(0, Log.Errors());
}

TEST_F(EditTextLayoutTest, ShortTagsAndMissingFontsLeaveDefaults)
{
    // The tag ends inside the font fields: the fields are read straight through, the font id
    // it holds is kept and everything past the tag's end reads as 0, without a log line.
    SwfEditText f = Box();
    f.hasColor = true;
    f.color = {1, 2, 3, 4};
    std::vector<std::uint8_t> body = tarn::test::SwfEditTextBody(2, f);
    body.resize(body.size() - 7);
    SwfMovie movie;
    movie.rawTag(37, static_cast<std::uint32_t>(body.size()), body);
    movie.showFrame();
    reel::movie_def_impl* def = Load("short.swf", movie.file());
    ASSERT_TRUE(def);
    auto* text = dynamic_cast<reel::edit_text_character_def*>(def->get_character_def(2));
    ASSERT_TRUE(text);
    EXPECT_EQ(1, text->m_font_id);
    EXPECT_EQ(0.0f, text->m_text_height);
    EXPECT_EQ(0, text->m_color.m_r);
    EXPECT_EQ(0, text->m_color.m_a);
    EXPECT_TRUE(text->m_multiline);
    EXPECT_STREQ("", text->m_default_name.c_str());
    EXPECT_EQ(0, Log.Errors());

    // A font id the dictionary lacks: logged when an instance is made, and nothing is laid out.
    SwfEditText missing = Box();
    missing.fontId = 9;
    missing.hasText = true;
    missing.initialText = "abc";
    reel::edit_text_character* field = Field(missing, "nofont.swf");
    ASSERT_TRUE(field);
    EXPECT_TRUE(Log.Contains("error: text style with undefined font; font_id = 9"));
    EXPECT_STREQ("abc", field->get_text().c_str());
    EXPECT_EQ(0, field->get_records().size());
}

TEST_F(EditTextLayoutTest, TextWrapsBreaksAndMapsItsSpecialCharacters)
{
    struct Case
    {
        const char* text;
        bool html;
        Texts lines;
    } cases[] = {
        // The third word crosses the limit (1080 - 80) and moves whole to the next line.
        {"aaa bbb ccc", false, {"0 1024 aaa bbb  700", "0 2048 ccc 300"}},
        // Without a space on the line the glyph that crosses the limit starts the next one.
        {"abcdefghijk", false, {"0 1024 abcdefghi 900", "0 2048 jk 200"}},
        {"a\r\nb", false, {"0 1024 a 100", "0 2048 b 100"}},
        {"a\n\rb", false, {"0 1024 a 100", "0 2048  0", "0 3072 b 100"}},
        // 0x11 is a space that takes no room; a backspace takes the previous advance back.
        {"a\x11" "b", false, {"0 1024 a b 200"}},
        {"ab\bc", false, {"0 1024 abc 200"}},
        {"a\xC2\xA0" "b", false, {"0 1024 a b 250"}},
        {"a&nbsp;b", false, {"0 1024 a&nbsp;b 800"}},
        {"x&nbsp;y", true, {"0 1024 x y 250"}},
        // A wrap opportunity inside a word's run: only the glyphs after it move.
        {"aaaaaaa bbbb", false, {"0 1024 aaaaaaa  750", "0 2048 bbbb 400"}},
    };
    reel::edit_text_character* field = Field(Box(), "wrap.swf");
    ASSERT_TRUE(field);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        field->set_member(reel::zu_stringi(c.html ? "htmlText" : "text"), reel::as_value(c.text));
        EXPECT_EQ(c.lines, Lines(field));
    }
}

TEST_F(EditTextLayoutTest, LinesAlignInsideTheMargins)
{
    struct Case
    {
        int align;
        std::uint16_t leftMargin;
        const char* text;
        Texts lines;
    } cases[] = {
        {2, 0, "ab", {"400 1024 ab 200"}},
        {1, 0, "ab", {"800 1024 ab 200"}},
        {3, 0, "ab", {"0 1024 ab 200"}},
        {0, 200, "ab", {"200 1024 ab 200"}},
        // The last line aligns as if it ended the margin earlier: 100 (centre) and 200 (right)
        // further than a line of the same width ended by a break.
        {2, 200, "ab\nab", {"500 1024 ab 200", "600 2048 ab 200"}},
        {1, 200, "ab\nab", {"800 1024 ab 200", "1000 2048 ab 200"}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(n);
        SwfEditText f = Box();
        f.hasLayout = true;
        f.align = static_cast<std::uint8_t>(c.align);
        f.leftMargin = c.leftMargin;
        f.hasText = true;
        f.initialText = c.text;
        reel::edit_text_character* field = Field(f, "align" + std::to_string(n++) + ".swf");
        ASSERT_TRUE(field);
        EXPECT_EQ(c.lines, Lines(field));
    }
}

TEST_F(EditTextLayoutTest, TextIsCutToTheMaximumLengthAndLaidOutOncePerChange)
{
    SwfEditText f = Box();
    f.hasMaxLength = true;
    f.maxLength = 3;
    reel::edit_text_character* field = Field(f, "max.swf");
    ASSERT_TRUE(field);
    // Bytes, even inside a UTF-8 sequence.
    field->set_text(reel::zu_string("\xC3\xA9\xC3\xA9"), false);
    EXPECT_STREQ("\xC3\xA9\xC3", field->get_text().c_str());
    const int layouts = field->get_layout_count();
    field->set_text(reel::zu_string("abc"), false);
    field->set_text(reel::zu_string("abc"), false);
    EXPECT_EQ(layouts + 1, field->get_layout_count());
}

TEST_F(EditTextLayoutTest, SingleLineFieldsCentreTheirRunsOnTheTallestBaseline)
{
    SwfEditText f = Box();
    f.multiline = false;
    reel::edit_text_character* field = Field(f, "single.swf");
    ASSERT_TRUE(field);
    // The taller run moves the line's baseline to 1224; the single line then moves by
    // 1224 - 1024 / 2 - 1224 / 2.
    field->set_member(reel::zu_stringi("htmlText"), reel::as_value("a<font size='+10'>b</font>"));
    EXPECT_EQ((Texts{"0 1324 a 100", "100 1324 b 119.531"}), Lines(field));
    // One record is not moved.
    field->set_member(reel::zu_stringi("text"), reel::as_value("ab"));
    EXPECT_EQ((Texts{"0 1024 ab 200"}), Lines(field));
}

TEST_F(EditTextLayoutTest, HtmlRunsCarryTheirFormatting)
{
    struct Case
    {
        const char* html;
        Texts styles;
    } cases[] = {
        {"<p>one</p><p>two</p>", {"one:000000:1024", "two:000000:1024"}},
        {"<font color='#FF0000'>r</font>k", {"r:ff0000:1024", "k:000000:1024"}},
        // Upper-case tags are not recognised.
        {"<FONT color='#FF0000'>r</FONT>k", {"r:000000:1024", "k:000000:1024"}},
        {"<b>unclosed", {"unclosed:000000:1024/b"}},
        {"<i><u>x</u>y</i>z", {"x:000000:1024/i/u", "y:000000:1024/i", "z:000000:1024"}},
        {"<font size='150%'>x</font>", {"x:000000:1536"}},
        // An unterminated tag ends the text.
        {"a<b", {"a:000000:1024"}},
    };
    // The fonts that b, i and a face derive take only the name, style and metrics of the movie's
    // font; nothing in this movie has glyphs for them, so their characters take the missing-glyph
    // advance of half an EM. The box is wide enough to keep every case on one line.
    SwfEditText wide = Box();
    wide.bounds.xMax = 20000;
    reel::edit_text_character* field = Field(wide, "html.swf");
    ASSERT_TRUE(field);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.html);
        field->set_member(reel::zu_stringi("htmlText"), reel::as_value(c.html));
        EXPECT_EQ(c.styles, Styles(field));
    }
    field->set_member(reel::zu_stringi("htmlText"), reel::as_value("<b>ab</b>c"));
    EXPECT_EQ((Texts{"0 1024 ab 1024", "1024 1024 c 100"}), Lines(field));
    EXPECT_EQ(-1, field->get_records()[0].m_glyphs[0].index);
    // Paragraphs start new lines.
    field->set_member(reel::zu_stringi("htmlText"), reel::as_value("<p>one</p><p>two</p>"));
    const reel::array<reel::text_glyph_record>& records = field->get_records();
    EXPECT_EQ(1024.0f, records[0].m_y_offset);
    EXPECT_EQ(2048.0f, records[records.size() - 1].m_y_offset);
}

TEST_F(EditTextLayoutTest, LongTagsAndContentAreKeptWhole)
{
    // Content past 1023 bytes and tags past 511 bytes are neither cut nor overrun.
    SwfEditText f = Box();
    f.hasText = true;
    f.initialText = "<p>" + std::string(2000, 'a') + "</p>";
    reel::edit_text_character* field = Field(f, "long.swf");
    ASSERT_TRUE(field);
    EXPECT_EQ(2000, field->get_definition()->m_default_text.length());
    const std::string face(600, 'F');
    field->set_member(reel::zu_stringi("htmlText"), reel::as_value(("<font face='" + face + "'>x</font>").c_str()));
    const reel::array<reel::text_glyph_record>& records = field->get_records();
    ASSERT_EQ(1, records.size());
    ASSERT_TRUE(records[0].m_font);
    EXPECT_EQ(face, records[0].m_font->get_name().c_str());
}

// The movie's font "Ascii" as DejaVu Sans, bold as DejaVu Sans Bold.
bool AsciiIsDejaVu(const char* name, bool bold, bool, char* buffer, int size)
{
    if (std::strcmp(name, "Ascii") != 0)
        return false;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s",
                  bold ? tarn::test::kDejaVuSansBold : tarn::test::kDejaVuSans);
    return true;
}

TEST_F(EditTextLayoutTest, DeviceFontsGiveTheLineHeightAndTheProviderScale)
{
    tarn::test::InstalledRenderHandler render;
    struct Lookup
    {
        Lookup() { reel::register_fontfile_callback(AsciiIsDejaVu); }
        ~Lookup() { reel::register_fontfile_callback(nullptr); }
    } lookup;
    // The provider renders at twice the pixel size; the layout divides that back out.
    reel::glyph_provider* device = new (swf::MEMHINT_DEFAULT) reel::glyph_provider(256, 256, false, 2.0f);
    Context->set_glyph_provider(device);
    SwfEditText f = Box();
    f.hasText = true;
    f.initialText = "a\na";
    reel::edit_text_character* field = Field(f, "device.swf");
    ASSERT_TRUE(field);
    reel::face_entity* face = device->get_face_entity(reel::zu_string("Ascii"), false, false);
    ASSERT_TRUE(face);
    const FT_Face ft = face->get_face();
    const reel::array<reel::text_glyph_record>& records = field->get_records();
    ASSERT_EQ(2, records.size());
    ASSERT_EQ(1, records[1].m_glyphs.size());
    // A line is as high as the face: 1024 twips times (ascender - descender) / units per EM.
    EXPECT_EQ(1024.0f, records[0].m_y_offset);
    EXPECT_FLOAT_EQ(1024.0f + 1024.0f * static_cast<float>(ft->ascender - ft->descender) /
                                  static_cast<float>(ft->units_per_EM),
                    records[1].m_y_offset);
    float advance = 0.0f;
    reel::rect bounds;
    ASSERT_TRUE(device->get_char_image('a', reel::zu_string("Ascii"), false, false, 51, &bounds, &advance));
    EXPECT_FLOAT_EQ(advance / 2.0f, records[1].m_glyphs[0].advance);
    EXPECT_EQ(face, records[1].m_glyphs[0].entity);

    // A bold run derived by the HTML reader is answered by the bold face.
    field->set_member(reel::zu_stringi("htmlText"), reel::as_value("<b>a</b>"));
    ASSERT_EQ(1, records.size());
    ASSERT_EQ(1, records[0].m_glyphs.size());
    reel::face_entity* bold = device->get_face_entity(reel::zu_string("Ascii"), true, false);
    ASSERT_TRUE(bold);
    EXPECT_NE(face, bold);
    EXPECT_EQ(bold, records[0].m_glyphs[0].entity);
}

} // namespace

// The HTML text reader over a recording field: runs with their attributes from a table of
// inputs (unclosed tags, upper-case tags, entities, colours, sizes, images), the attribute
// scanner, and the reduction of a text to the content of its first element.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/html_reader.h"
#include "src/libs/reel/src/inert_definitions.h"
#include "tests/src/libs/reel/MovieFixture.h"

namespace {

// A field that writes each call down: runs as [text|size|rrggbb|u|font], images as {img}.
class RecordingField : public reel::html_text_sink
{
public:
    // The field keeps owner and base as raw pointers, so the caller must keep both alive while the
    // field is in use.
    RecordingField(const char* text, reel::player* owner, reel::font* base) : m_text(text), m_owner(owner), m_base(base)
    {
    }
    const reel::zu_string& get_html_source() const override { return m_text; }
    reel::text_attributes get_base_attributes() const override
    {
        // The table's sizes are worked from 240: "+2" gives 280 and "-3" gives 180, so one step is
        // 20, and "150%" gives 360.
        reel::text_attributes a;
        a.m_font = m_base;
        a.m_size = 240;
        a.m_color = reel::rgba(0, 0, 0, 255);
        return a;
    }
    reel::player* get_html_player() const override { return m_owner; }
    void append_text(const reel::zu_string& text, const reel::text_attributes& a, bool html) override
    {
        char color[8];
        std::snprintf(color, sizeof color, "%02x%02x%02x", a.m_color.m_r, a.m_color.m_g, a.m_color.m_b);
        std::string font = a.m_font ? a.m_font->get_name().c_str() : "-";
        // Bold is written before italic whatever the nesting of the tags, so a row can rely on
        // "/b/i".
        if (a.m_font && a.m_font->is_bold())
            font += "/b";
        if (a.m_font && a.m_font->is_italic())
            font += "/i";
        // A run that arrives with html false ends in "!]". No expected text holds that mark, so
        // the tables also check the flag.
        calls += "[" + std::string(text.c_str()) + "|" + std::to_string(a.m_size) + "|" + color +
                 (a.m_underline ? "|u|" : "||") + font + (html ? "]" : "!]");
    }
    void append_image(const reel::zu_string& name, int width, int height) override
    {
        calls += "{" + std::string(name.c_str()) + " " + std::to_string(width) + "x" + std::to_string(height) + "}";
    }

    std::string calls;

private:
    reel::zu_string m_text;
    reel::player* m_owner;
    reel::font* m_base;
};

class HtmlReaderTest : public tarn::test::ReelMovieTest
{
protected:
    // Each input gets a fresh font, field and reader, so no attribute or recorded call carries
    // over to the next row.
    std::string Parse(const char* text)
    {
        // The smart pointer holds the font until Parse returns, which outlasts the raw pointer in
        // the field.
        reel::smart_ptr<reel::font> base = new (swf::MEMHINT_DEFAULT) reel::font(Player.get_ptr());
        base->set_name("Base");
        RecordingField field(text, Player.get_ptr(), base.get_ptr());
        reel::html_reader reader;
        reader.parse(&field);
        return field.calls;
    }
};

TEST_F(HtmlReaderTest, RunsCarryTheAttributesOnTopOfTheStack)
{
    // Digits after # are read as one hex number, so '#f00' is 0x000f00 and gives 000f00; without #
    // the number is decimal, and 65280 is 0x00ff00. An unsigned size of 12 is 12 * 20 = 240, while
    // 0 leaves the base size. In the row with an upper-case P inside u, the closing P pops the
    // underline, so y is plain; the closing u then finds only the base attributes, which stay for
    // z.
    struct Case
    {
        const char* html;
        const char* calls;
    } cases[] = {
        {"", ""},
        {"plain a&nbsp;b", "[plain a&nbsp;b|240|000000||Base]"},
        {"<p>one</p><p>two</p>", "[one|240|000000||Base][\n|240|000000||Base][two|240|000000||Base]"},
        {"<font color='#FF0000' size=\"+2\">r</font>x", "[r|280|ff0000||Base]|[x|240|000000||Base]"},
        {"<font color='#f00'>g</font>", "[g|240|000f00||Base]"},
        {"<font color=\"#\">k</font>", "[k|240|000000||Base]"},
        {"<font color=\"65280\" size=\"150%\">d</font>", "[d|360|00ff00||Base]"},
        {"<font size=\"-3\">s</font><font size=\"0\">t</font><font size=\"12\">u</font>",
         "[s|180|000000||Base][t|240|000000||Base][u|240|000000||Base]"},
        {"<font face=\"Serif\"><b><i>bi</i></b>f</font>", "[bi|240|000000||Serif/b/i][f|240|000000||Serif]"},
        {"<u>under</u>", "[under|240|000000|u|Base]"},
        // Upper-case tags are not recognised; their closing tag pops what lies above the base.
        {"<B>big</B>", "[big|240|000000||Base]"},
        {"<u><P>x</P>y</u>z", "[x|240|000000|u|Base][y|240|000000||Base][z|240|000000||Base]"},
        // Unclosed and unterminated tags.
        {"<b>open", "[open|240|000000||Base/b]"},
        {"a<font color='#00ff00'", "[a|240|000000||Base]"},
        {"a<", "[a|240|000000||Base]"},
        {"</b></i>base", "[base|240|000000||Base]"},
        {"<img src=\"pic\" width=\"10\" height='4'>after<img src='q'>",
         "{pic 10x4}[after|240|000000||Base]{q 0x0}"},
    };
    for (const Case& c : cases)
    {
        // Only "]|[" is searched for, so the "||" of a run without underline is left alone.
        std::string expected = c.calls;
        // The '|' between runs in the table only separates them for the eye.
        for (std::size_t at; (at = expected.find("]|[")) != std::string::npos;)
            expected.erase(at + 1, 1);
        EXPECT_EQ(expected, Parse(c.html)) << c.html;
    }
}

TEST_F(HtmlReaderTest, LongTagsAreReadWhole)
{
    // A tag cut off inside the face would lose its closing quote or part of the name, and the font
    // recorded for the run would no longer equal all 2000 characters.
    const std::string face(2000, 'F');
    const std::string html = "<font face=\"" + face + "\">x</font>";
    EXPECT_EQ("[x|240|000000||" + face + "]", Parse(html.c_str()));
}

class HtmlTagTest : public tarn::test::ReelAllocatorTest
{
};

TEST_F(HtmlTagTest, AttributesAndFailures)
{
    reel::html_attributes a;
    // The tag is passed without its angle brackets. FACE and face are one key and the later value
    // wins, so C replaces 'A b'.
    EXPECT_TRUE(reel::html_reader::parse_tag(a, "font FACE='A b' size=\"3\" face=\"C\""));
    reel::zu_string v;
    // The tag's own name is stored beside its attributes, under the key "name".
    ASSERT_TRUE(a.get(reel::zu_stringi("name"), &v));
    EXPECT_STREQ("font", v.c_str());
    ASSERT_TRUE(a.get(reel::zu_stringi("face"), &v));
    EXPECT_STREQ("C", v.c_str());
    ASSERT_TRUE(a.get(reel::zu_stringi("Size"), &v));
    EXPECT_STREQ("3", v.c_str());

    reel::html_attributes b;
    EXPECT_TRUE(reel::html_reader::parse_tag(b, "br/"));
    ASSERT_TRUE(b.get(reel::zu_stringi("name"), &v));
    EXPECT_STREQ("br", v.c_str());

    reel::html_attributes c;
    // A closing tag, an unquoted value and a quote left open are each refused.
    EXPECT_FALSE(reel::html_reader::parse_tag(c, "/font"));
    EXPECT_FALSE(reel::html_reader::parse_tag(c, "font size=3"));
    EXPECT_FALSE(reel::html_reader::parse_tag(c, "font size='3"));
}

TEST_F(HtmlTagTest, RemoveHtmlKeepsTheFirstElementsContent)
{
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {"<p><font face=\"A\">Hello</font></p>", "Hello"},
        {"no tags", "no tags"},
        {"</p>starts closed", "</p>starts closed"},
        {"<p></p>", ""},
        {"<p>" + std::string(3000, 'x') + "</p>", std::string(3000, 'x')},
    };
    for (const Case& c : cases)
    {
        reel::zu_string text(c.in.c_str());
        // The text is changed in place. Tags nested in the first element go as well, while a text
        // that starts with a closing tag or has no tags stays as it was.
        reel::removeHTML(text);
        EXPECT_EQ(c.out, text.c_str()) << c.in;
    }
}

} // namespace

/*
 * Builds a one-field movie in memory, runs it and turns the laid-out result into strings that
 * tests can compare. A test adjusts the field from Box, passes it to Field, which defines the font
 * before the field that refers to it, and reads the records back through Lines.
 */
#include "tests/src/libs/reel/EditTextFixture.h"

#include <cstdio>

#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace tarn {
namespace test {

void EditTextFixture::TearDown()
{
    // Released first, so the fixture holds no reference to the movie while the base teardown runs.
    Root = nullptr;
    RunningMovieFixture::TearDown();
}

SwfEditText EditTextFixture::Box()
{
    SwfEditText f;
    f.bounds = {0, 1080, 0, 2000};
    f.multiline = true;
    f.hasFont = true;
    f.fontId = 1;
    f.height = 1024;
    return f;
}

SwfFont EditTextFixture::AsciiFont()
{
    SwfFont font;
    font.name = "Ascii";
    for (std::uint16_t code = 32; code < 127; ++code)
    {
        SwfFontGlyph g;
        g.code = code;
        g.outline.polygon({{0, 0}, {50, 0}, {50, -50}, {0, -50}}, 0, 1, 0);
        // With these advances "aaa bbb " measures 6 * 100 + 2 * 50 = 700.
        g.advance = code == ' ' ? 50 : 100;
        font.glyphs.push_back(g);
    }
    return font;
}

reel::edit_text_character* EditTextFixture::Field(const SwfEditText& field, const std::string& path,
                                                  void (*extra)(SwfMovie&))
{
    SwfMovie movie;
    movie.defineFont2(48, 1, AsciiFont());
    movie.defineEditText(2, field);
    if (extra)
        extra(movie);
    // Placed after the extra tags, so settings they give for character 2 precede its instance.
    Place(movie, 2, 1, "field");
    movie.showFrame();
    Root = Run(movie, path);
    reel::sprite_instance* clip = Movie(Root);
    if (!clip)
        return nullptr;
    reel::character* ch = clip->get_display_list().get_character_by_name(reel::zu_string("field"));
    // Null unless the character exists and passes the type check that the cast relies on.
    return ch && ch->is(32) ? static_cast<reel::edit_text_character*>(ch) : nullptr;
}

std::vector<std::string> EditTextFixture::Lines(const reel::edit_text_character* field)
{
    std::vector<std::string> lines;
    const reel::array<reel::text_glyph_record>& records = field->get_records();
    for (int r = 0; r < records.size(); ++r)
    {
        const reel::text_glyph_record& record = records[r];
        std::string text;
        float advance = 0.0f;
        for (int i = 0; i < record.m_glyphs.size(); ++i)
        {
            const reel::glyph& g = record.m_glyphs[i];
            text += g.code < 128 ? static_cast<char>(g.code) : '?';
            advance += g.advance;
        }
        char line[160];
        // Text "ab" at 0, 1024 gives "0 1024 ab 200"; output past 159 characters is cut, losing
        // the advance.
        std::snprintf(line, sizeof line, "%g %g %s %g", record.m_x_offset, record.m_y_offset, text.c_str(), advance);
        lines.push_back(line);
    }
    return lines;
}

} // namespace test
} // namespace tarn

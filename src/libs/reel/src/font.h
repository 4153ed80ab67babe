#pragma once
// An SWF font: the outlines, code table, advances, layout metrics and kerning pairs of a
// DefineFont, DefineFont2 or DefineFont3 tag, with the name and style flags that DefineFontInfo
// and DefineFontName may change later. DefineFont3 outlines and advances are 20 times finer than
// EM units of 1024; a font with alignment zones is such a font.

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character_def.h"

namespace reel {

class movie_definition_sub;
class shape_character_def;
class stream;
struct glyph;

class font : public character_def
{
public:
    explicit font(player* owner);
    ~font() override;
    bool is(int code) const override { return code == 19 || code == 10; }

    // The body of DefineFont (10), DefineFont2 (48) or DefineFont3 (75) after the font id.
    void read(stream* in, int tag_type, movie_definition_sub* m);
    // The body of DefineFontInfo (13) or DefineFontInfo2 (62) after the font id.
    void read_font_info(stream* in, int tag_type);
    // The body of DefineFontAlignZones (73) after the font id.
    void read_font_alignzones(stream* in, int tag_type);

    // Fills the glyph of a character from the font's own code table: index and advance (EM
    // units of the font), no image. False when the font has no glyph for the code.
    bool get_glyph(glyph* out, unsigned short code, int size) const;
    // The outline of a glyph index, or null.
    shape_character_def* get_glyph_by_index(int index) const;
    int get_glyph_count() const { return m_glyphs.size(); }
    // The kerning of the pair, 0 when the pair is absent.
    float get_kerning_adjustment(int previous_code, int code) const;
    // Glyph index of a character code, -1 when the font has none.
    int get_glyph_index(unsigned short code) const;

    const zu_string& get_name() const { return m_name; }
    void set_name(const zu_string& name) { m_name = name; }
    bool is_bold() const { return m_bold; }
    bool is_italic() const { return m_italic; }
    void set_bold(bool bold) { m_bold = bold; }
    void set_italic(bool italic) { m_italic = italic; }
    bool has_layout() const { return m_has_layout; }
    float get_ascent() const { return m_ascent; }
    float get_descent() const { return m_descent; }
    float get_leading() const { return m_leading; }
    // A non-zero count marks a DefineFont3 font.
    int get_zone_count() const { return m_zone_count; }
    bool has_alignment_zones() const { return m_zone_count > 0; }
    movie_definition_sub* get_owning_movie() const { return m_owning_movie; }
    // Takes the other font's name, style, metrics, glyph tables and movie.
    void copy_from(const font* other);

private:
    void read_code_table(stream* in, bool wide_codes);

    zu_string m_name;
    bool m_bold = false;
    bool m_italic = false;
    bool m_has_layout = false;
    bool m_wide_codes = false;
    float m_ascent = 0.0f, m_descent = 0.0f, m_leading = 0.0f;
    array<smart_ptr<shape_character_def>> m_glyphs;
    array<float> m_advances;
    // Character code to glyph index.
    hash<int, int> m_code_table;
    // (previous code << 16 | code) to the adjustment.
    hash<int, float> m_kerning;
    int m_zone_count = 0;
    movie_definition_sub* m_owning_movie = nullptr;
};

} // namespace reel

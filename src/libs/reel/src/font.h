#pragma once
// An SWF font: the outlines, code table, advances, layout metrics and kerning pairs of a
// DefineFont, DefineFont2 or DefineFont3 tag, with the name and style flags that DefineFontInfo
// and DefineFontName may change later. DefineFont3 outlines and advances are 20 times finer than
// EM units of 1024; a font with alignment zones is treated as such a font.
//
// Glyphs are answered, in this order, by the bitmap fonts of the player context, by its device
// fonts (FreeType) and by the font's own code table; the font draws nothing itself.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character_def.h"

namespace reel {

class movie_definition_sub;
class player_context;
class shape_character_def;
class stream;
struct glyph;

class font : public character_def
{
public:
    // The hash of a character code is the code itself.
    template<class K>
    struct simple_code_hash
    {
        std::uint32_t operator()(const K& key) const { return static_cast<std::uint32_t>(key); }
    };

    // Two codes, hashed as their four bytes.
    struct kerning_pair
    {
        std::uint16_t m_char0 = 0;
        std::uint16_t m_char1 = 0;
        bool operator==(const kerning_pair& other) const
        {
            return m_char0 == other.m_char0 && m_char1 == other.m_char1;
        }
    };
    static_assert(sizeof(kerning_pair) == 4, "a kerning pair hashes as its four bytes");

    struct zone_data
    {
        float m_alignment_coordinate = 0.0f;
        float m_range = 0.0f;
    };

    struct zone_record
    {
        array<zone_data> m_zone_data;
        bool m_zone_mask_y = false;
        bool m_zone_mask_x = false;
    };

    explicit font(player* owner);
    ~font() override;
    bool is(int code) const override { return code == 19 || code == 10; }
    void output_cached_data(zu_file* out, const cache_options& options) override { (void)out, (void)options; }
    void input_cached_data(zu_file* in) override { (void)in; }

    // The body of DefineFont (10), DefineFont2 (48) or DefineFont3 (75) after the font id; any
    // other tag type reads nothing. No read passes the tag's end.
    void read(stream* in, int tag_type, movie_definition_sub* m);
    // The body of DefineFontInfo (13) or DefineFontInfo2 (62) after the font id.
    void read_font_info(stream* in, int tag_type);
    // The body of DefineFontAlignZones (73) after the font id.
    void read_font_alignzones(stream* in, int tag_type);

    // Fills the glyph record of a character at an integer size: from the bitmap fonts, then the
    // device fonts of the player context, then the code table (index and advance, no image).
    // False when none has the glyph (advance 512, index -1).
    bool get_glyph(glyph* out, unsigned short code, int size) const;
    // The outline of a glyph index, or null (outside the glyph array, or not loaded).
    shape_character_def* get_glyph_by_index(int index) const;
    int get_glyph_count() const { return m_glyphs.size(); }
    // The kerning of the pair (each code taken as 16 bits), 0 when the pair is absent.
    float get_kerning_adjustment(int left_code, int right_code) const;
    // Glyph index of a character code, -1 when the font has none.
    int get_glyph_index(unsigned short code) const;
    // The character code the code table gives a glyph index, -1 when it gives none: static
    // texts name glyphs by index, and device fonts know them by code.
    int get_glyph_code(int index) const;
    // 1024 for a bitmap font, the face's units for a device font, else 1.
    float get_units_per_em() const;
    // The bitmap font's height value times 20, the face's ascender minus descender, else 0.
    float get_height() const;

    const zu_string& get_name() const { return m_name; }
    void set_name(const zu_string& name) { m_name = name; }
    bool is_bold() const { return m_bold; }
    bool is_italic() const { return m_italic; }
    void set_bold(bool bold) { m_bold = bold; }
    void set_italic(bool italic) { m_italic = italic; }
    bool is_small_text() const { return m_small_text; }
    bool is_shift_jis() const { return m_shift_jis; }
    bool is_ansi() const { return m_ansi; }
    bool has_wide_codes() const { return m_wide_codes; }
    bool has_layout() const { return m_advance_table.size() > 0; }
    float get_ascent() const { return m_ascent; }
    float get_descent() const { return m_descent; }
    float get_leading() const { return m_leading; }
    const array<float>& get_advance_table() const { return m_advance_table; }
    std::uint8_t get_csm_table_hint() const { return m_csm_table_hint; }
    const array<zone_record>& get_zone_records() const { return m_zone_records; }
    int get_zone_count() const { return m_zone_records.size(); }
    bool has_alignment_zones() const { return m_zone_records.size() > 0; }
    movie_definition_sub* get_owning_movie() const { return m_owning_movie; }
    // Takes the other font's name, six style flags, ascent, descent, leading and table hint;
    // glyphs, codes, advances, kerning and zones stay this font's own.
    void copy_from(const font* other);

private:
    void read_code_table(stream* in);
    player_context* get_context() const;

    array<smart_ptr<shape_character_def>> m_glyphs;
    zu_string m_name;
    movie_definition_sub* m_owning_movie = nullptr;
    bool m_small_text = false;
    bool m_shift_jis = false;
    bool m_ansi = true;
    bool m_italic = false;
    bool m_bold = false;
    bool m_wide_codes = false;
    hash<std::uint16_t, std::int32_t, simple_code_hash<std::uint16_t>> m_code_table;
    float m_ascent = 0.0f;
    float m_descent = 0.0f;
    float m_leading = 0.0f;
    array<float> m_advance_table;
    hash<kerning_pair, float, fixed_size_hash<kerning_pair>> m_kerning_pairs;
    std::uint8_t m_csm_table_hint = 0;
    array<zone_record> m_zone_records;
    // The code table read the other way: one code per glyph index, 0xFFFFFFFF where none.
    array<std::uint32_t> m_glyph_codes;
};

} // namespace reel

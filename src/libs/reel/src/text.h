#pragma once
// Static text: a DefineText or DefineText2 tag read into runs of glyphs, each run sharing a
// font, a height, a colour and a start position. Edit text fields lay their text out into the
// same runs.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class font;
class player_context;
struct filter;
class movie_definition_sub;
class stream;

// One placed glyph. The advance is in twips inside a run; a font fills it in EM units of 1024.
struct glyph
{
    float advance = 512.0f;
    smart_ptr<bitmap_info> bitmap;
    rect bounds;
    const void* entity = nullptr;
    // The glyph's place in its font (fonts hold up to 65,535 glyphs); -1 for none.
    std::int32_t index = -1;
    std::uint16_t size = 0;
    std::uint16_t code = 0;
    // 0 a character glyph, 2 an image drawn with its whole texture.
    std::uint8_t kind = 0;
};

// One run of glyphs. The font is a counted reference, so the special members live where the
// font class is complete.
struct text_glyph_record
{
    text_glyph_record();
    text_glyph_record(const text_glyph_record& other);
    text_glyph_record& operator=(const text_glyph_record& other);
    ~text_glyph_record();

    int m_font_id = -1;
    smart_ptr<font> m_font;
    rgba m_color;
    bool m_underline = false;
    float m_x_offset = 0.0f;
    float m_y_offset = 0.0f;
    float m_text_height = 1.0f;
    bool m_has_x_offset = false;
    bool m_has_y_offset = false;
    // False only for image runs, which draw without a font.
    bool m_resolves_font = true;
    array<glyph> m_glyphs;
};

class text_character_def : public character_def
{
public:
    explicit text_character_def(player* owner);
    ~text_character_def() override;

    void read(stream* in, int tag_type, movie_definition_sub* m);
    void get_bound(rect* r) override { *r = m_rect; }
    void display(character* instance) override;
    void csm_textsetting(stream* in, int tag_type) override;

    const rect& get_rect() const { return m_rect; }
    const matrix& get_matrix() const { return m_matrix; }
    const array<text_glyph_record>& get_records() const { return m_text_glyph_records; }
    movie_definition_sub* get_root_def() const { return m_root_def; }
    bool use_flash_type() const { return m_use_flash_type; }
    std::uint32_t get_grid_fit() const { return m_grid_fit; }
    float get_thickness() const { return m_thickness; }
    float get_sharpness() const { return m_sharpness; }

private:
    movie_definition_sub* m_root_def = nullptr;
    rect m_rect;
    matrix m_matrix;
    array<text_glyph_record> m_text_glyph_records;
    bool m_use_flash_type = false;
    std::uint32_t m_grid_fit = 0;
    float m_thickness = 0.0f;
    float m_sharpness = 0.0f;
};

// Draws glyph runs for an instance: glyph outlines, whole-texture images, atlas quads,
// underlines, and an empty box for characters no font supplies. `extra` (may be null) is
// applied inside the instance's world matrix; `override_color` (may be null) replaces the run
// colours (its alpha scales theirs); glow and blur select a filtered glyph image. Nothing is
// drawn without a render handler.
void display_glyph_records(const matrix* extra, character* instance, array<text_glyph_record>& records,
                           movie_definition_sub* root_def, const rgba* override_color, std::uint8_t glow,
                           std::uint8_t blur_x, std::uint8_t blur_y);

// Renders the glyphs of the codes into the glyph atlases of the context ahead of their first
// drawing, with the margins of the filter (a glow, a blur or a drop shadow), and answers the
// count (0 when it is not positive). Glyphs that come from the font's own outlines are skipped.
int preload_glyph_codes(player_context* context, unsigned short* codes, int count, font* f, int size,
                        const filter* effect);

// The CSMTextSettings fields after the text id, shared by static and edit texts.
struct csm_text_settings
{
    bool use_flash_type = false;
    std::uint32_t grid_fit = 0;
    float thickness = 0.0f;
    float sharpness = 0.0f;
};
csm_text_settings read_csm_text_settings(stream* in);

} // namespace reel

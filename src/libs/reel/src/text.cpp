#include "src/libs/reel/src/text.h"

#include "src/libs/reel/src/inert_definitions.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

text_glyph_record::text_glyph_record() = default;
text_glyph_record::text_glyph_record(const text_glyph_record& other) = default;
text_glyph_record& text_glyph_record::operator=(const text_glyph_record& other) = default;
text_glyph_record::~text_glyph_record() = default;

text_character_def::text_character_def(player* owner) : character_def(owner) {}

text_character_def::~text_character_def() = default;

void text_character_def::read(stream* in, int tag_type, movie_definition_sub* m)
{
    m_root_def = m;
    m_rect.read(in);
    m_matrix.read(in);
    const int glyph_bits = in->read_u8();
    const int advance_bits = in->read_u8();

    // The style persists from one run to the next until a style change alters it.
    text_glyph_record style;
    bool last_was_style = false;
    for (;;)
    {
        // A byte past the end reads as 0 and ends the text like the end byte.
        const int first_byte = in->read_u8();
        if (first_byte == 0)
            break;
        if (!last_was_style)
        {
            last_was_style = true;
            if (first_byte & 8)
                style.m_font_id = in->read_u16();
            if (first_byte & 4)
            {
                if (tag_type == 11)
                    style.m_color.read_rgb(in);
                else
                    style.m_color.read_rgba(in);
            }
            style.m_has_x_offset = (first_byte & 1) != 0;
            style.m_x_offset = style.m_has_x_offset ? in->read_s16() : 0.0f;
            style.m_has_y_offset = (first_byte & 2) != 0;
            style.m_y_offset = style.m_has_y_offset ? in->read_s16() : 0.0f;
            if (first_byte & 8)
                style.m_text_height = in->read_u16();
            continue;
        }
        last_was_style = false;
        if (!m_text_glyph_records.push_back(style))
            break;
        text_glyph_record& record = m_text_glyph_records.back();
        if (!record.m_glyphs.resize(first_byte))
            break;
        for (int i = 0; i < first_byte; ++i)
        {
            record.m_glyphs[i].index = static_cast<std::int16_t>(in->read_uint(glyph_bits));
            record.m_glyphs[i].advance = static_cast<float>(in->read_sint(advance_bits));
        }
        in->align();
    }
}

csm_text_settings read_csm_text_settings(stream* in)
{
    csm_text_settings settings;
    settings.use_flash_type = in->read_uint(2) != 0;
    settings.grid_fit = in->read_uint(3);
    in->read_uint(3);
    settings.thickness = in->read_fixed();
    settings.sharpness = in->read_fixed();
    in->read_u8();
    return settings;
}

void text_character_def::csm_textsetting(stream* in, int tag_type)
{
    (void)tag_type;
    const csm_text_settings settings = read_csm_text_settings(in);
    m_use_flash_type = settings.use_flash_type;
    m_grid_fit = settings.grid_fit;
    m_thickness = settings.thickness;
    m_sharpness = settings.sharpness;
}

} // namespace reel

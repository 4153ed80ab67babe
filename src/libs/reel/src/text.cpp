#include "src/libs/reel/src/text.h"

#include "src/libs/reel/src/inert_definitions.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/styles.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"

#include <cmath>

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

namespace reel {

namespace {

// The box drawn for a character that no font supplies, in EM units of 1024.
const float s_empty_char_box[] = {32, 32, 480, 32, 480, -656, 32, -656, 32, 32};

void zero_non_finite(matrix* m)
{
    for (auto& row : m->m_)
        for (float& v : row)
            if (!std::isfinite(v))
                v = 0.0f;
}

} // namespace

void text_character_def::display(character* instance)
{
    display_glyph_records(&m_matrix, instance, m_text_glyph_records, m_root_def, nullptr, 0, 0, 0);
}

void display_glyph_records(const matrix* extra, character* instance, array<text_glyph_record>& records,
                           movie_definition_sub* root_def, const rgba* override_color, std::uint8_t glow,
                           std::uint8_t blur_x, std::uint8_t blur_y)
{
    render_handler* handler = s_render_handler;
    if (!handler || !instance)
        return;
    // No glyph atlas is held by the player context yet: glyph images draw from their own
    // texture, at a provider scale of 1.
    (void)glow, (void)blur_x, (void)blur_y;
    const float em = 1024.0f;

    array<fill_style> fill_styles;
    fill_styles.resize(1);
    array<line_style> line_styles;
    line_styles.resize(1);

    matrix base = instance->get_world_matrix();
    if (extra)
        base.concatenate(*extra);
    zero_non_finite(&base);
    const cxform& cx = instance->get_world_cxform();
    const float pixel_scale = instance->get_pixel_scale();

    float pen_x = 0.0f, pen_y = 0.0f;
    for (int r = 0; r < records.size(); ++r)
    {
        text_glyph_record& record = records[r];
        if (!record.m_font && record.m_resolves_font && root_def)
            record.m_font = root_def->get_font(record.m_font_id);
        if (!record.m_font && record.m_resolves_font)
        {
            log_error("error: text style with undefined font; font_id = %d\n", record.m_font_id);
            continue;
        }
        const font* f = record.m_font.get_ptr();
        float k = record.m_text_height / em;
        if (f && f->has_alignment_zones())
            k /= 20.0f;
        if (record.m_has_x_offset)
            pen_x = record.m_x_offset;
        if (record.m_has_y_offset)
            pen_y = record.m_y_offset;

        if (fill_styles.size() > 0)
            fill_styles[0].m_color = record.m_color;
        rgba color = cx.transform(record.m_color);
        if (override_color)
        {
            const int alpha = override_color->m_a * color.m_a / 255;
            color = *override_color;
            color.m_a = static_cast<std::uint8_t>(alpha);
        }

        for (int i = 0; i < record.m_glyphs.size(); ++i)
        {
            const glyph& g = record.m_glyphs[i];
            matrix m = base;
            m.concatenate_translation(pen_x, pen_y);
            matrix scale;
            scale.m_[0][0] = k;
            scale.m_[1][1] = k;
            m.concatenate(scale);
            zero_non_finite(&m);

            if (g.index == -1 && !g.bitmap)
            {
                handler->set_matrix(m);
                handler->line_style_color(color);
                handler->draw_line_strip(s_empty_char_box, 5);
                pen_x += g.advance;
                continue;
            }
            if (record.m_underline && k != 0.0f)
            {
                const float line[] = {0.0f, 60.0f, g.advance / k, 60.0f};
                handler->set_matrix(m);
                handler->line_style_color(color);
                handler->draw_line_strip(line, 2);
            }
            if (!g.bitmap)
            {
                const shape_character_def* outline = f && g.index >= 0 ? f->get_glyph_by_index(g.index) : nullptr;
                if (outline)
                    outline->display(m, cx, pixel_scale, fill_styles, line_styles);
            }
            else if (g.kind == 2)
            {
                rect coords;
                coords.m_x_min = 0.0f;
                coords.m_x_max = g.bounds.m_x_max;
                coords.m_y_min = -g.bounds.m_y_max;
                coords.m_y_max = 0.0f;
                rect uv;
                uv.m_x_min = uv.m_y_min = 0.0f;
                uv.m_x_max = uv.m_y_max = 1.0f;
                handler->draw_bitmap(m, g.bitmap.get_ptr(), coords, uv, color);
            }
            else if (g.bounds.m_x_max > 0.0f && g.bounds.m_y_max > 0.0f && g.size > 0)
            {
                // Bounds are fractions of the glyph's cell; without an atlas the cell is the
                // whole texture.
                const float w = static_cast<float>(g.bitmap->get_width());
                const float h = static_cast<float>(g.bitmap->get_height());
                rect coords;
                coords.m_x_min = -g.bounds.m_x_min;
                coords.m_x_max = g.bounds.m_x_max - g.bounds.m_x_min;
                coords.m_y_min = -g.bounds.m_y_min;
                coords.m_y_max = g.bounds.m_y_max - g.bounds.m_y_min;
                rect uv;
                uv.m_x_min = uv.m_y_min = 0.0f;
                uv.m_x_max = g.bounds.m_x_max;
                uv.m_y_max = g.bounds.m_y_max;
                float sx = w * em / g.size, sy = h * em / g.size;
                if (f && f->has_alignment_zones())
                    sx *= 20.0f, sy *= 20.0f;
                coords.m_x_min *= sx;
                coords.m_x_max *= sx;
                coords.m_y_min *= sy;
                coords.m_y_max *= sy;
                handler->draw_bitmap(m, g.bitmap.get_ptr(), coords, uv, color);
            }
            pen_x += g.advance;
        }
    }
}

int preload_glyph_codes(player_context* context, unsigned short* codes, int count, font* f, int size,
                        const filter* effect)
{
    if (count <= 0)
        return 0;
    if (!context || !codes || !f)
        return count;
    // Filter sizes in whole pixels, as the atlas keys them.
    const auto pixels = [](float v) {
        return static_cast<std::uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
    };
    glyph_texture_cache::filter_info sizes;
    if (effect && effect->type == filter::GLOW)
        sizes.glow_size = pixels(effect->blur_x > effect->blur_y ? effect->blur_x : effect->blur_y);
    else if (effect && (effect->type == filter::DROP_SHADOW || effect->type == filter::BLUR))
    {
        sizes.blur_width = pixels(effect->blur_x);
        sizes.blur_height = pixels(effect->blur_y);
    }
    glyph_provider* device = context->get_glyph_provider();
    glyph_texture_cache* atlas = device ? device->get_texture_cache() : nullptr;
    bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider();
    bitmap_glyph_texture_cache* bitmap_atlas = bitmaps ? bitmaps->get_texture_cache() : nullptr;
    for (int i = 0; i < count; ++i)
    {
        glyph g;
        if (!f->get_glyph(&g, codes[i], size) || !g.bitmap || !g.entity)
            continue;
        rect region;
        if (atlas && g.bitmap.get_ptr() == atlas->m_bitmap.get_ptr())
            atlas->get_glyph_region(codes[i], static_cast<face_entity*>(const_cast<void*>(g.entity)), size, sizes,
                                    region);
        else if (bitmap_atlas && g.bitmap.get_ptr() == bitmap_atlas->m_bitmap.get_ptr())
            bitmap_atlas->get_glyph_region(codes[i], static_cast<bitmap_font_entity*>(const_cast<void*>(g.entity)),
                                           size, region);
    }
    return count;
}

} // namespace reel

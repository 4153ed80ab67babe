/*
 * Reads static text tags into runs of glyphs and draws such runs through the render handler.
 * Reading stores font ids only; the first draw looks a font up in the root definition and keeps it
 * in the run. Both display functions lead to one loop, which moves a pen across the runs and picks
 * for a glyph an outline, an image, a piece of an atlas or an empty box. Preloading asks the same
 * atlases for regions ahead of time, so its filter sizes must match those used for drawing.
 */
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
    // The two bit widths are given once and hold for the glyph entries of every run in the tag.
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
        // Style changes and glyph runs alternate: the first byte, and a byte after a run, is a set
        // of style flags, while the byte after a style change is a glyph count. The flag alone
        // tells them apart, so it must be switched on both paths.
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
            // Offsets, unlike font, colour and height, do not persist: without its flag an axis is
            // marked as having none, and the pen carries on from the run before.
            style.m_has_x_offset = (first_byte & 1) != 0;
            style.m_x_offset = style.m_has_x_offset ? in->read_s16() : 0.0f;
            style.m_has_y_offset = (first_byte & 2) != 0;
            style.m_y_offset = style.m_has_y_offset ? in->read_s16() : 0.0f;
            // The height shares flag 8 with the font id but is stored after the colour and the
            // offsets, so it cannot be read together with the id. Flags 8 and 1 give the order
            // font id, x offset, height.
            if (first_byte & 8)
                style.m_text_height = in->read_u16();
            continue;
        }
        last_was_style = false;
        // The run takes a copy of the current style, so later style changes leave it alone. If
        // memory runs out, reading stops and the runs gathered so far are kept.
        if (!m_text_glyph_records.push_back(style))
            break;
        text_glyph_record& record = m_text_glyph_records.back();
        if (!record.m_glyphs.resize(first_byte))
            break;
        for (int i = 0; i < first_byte; ++i)
        {
            // A font has at most 65,535 glyphs: a larger index names none.
            const std::uint32_t index = in->read_uint(glyph_bits);
            // An index of -1 without a bitmap is drawn as the empty box, and its advance still
            // moves the pen.
            record.m_glyphs[i].index = index <= 0xFFFFu ? static_cast<std::int32_t>(index) : -1;
            record.m_glyphs[i].advance = static_cast<float>(in->read_sint(advance_bits));
        }
        // Glyph entries are packed in bits, so the rest of the last byte is skipped before the
        // next flags or end byte is read.
        in->align();
    }
}

// The first three reads take 2 + 3 + 3 = 8 bits, so the fixed-point values start on a byte
// boundary. The last three of those bits and the closing byte are read only to move the stream
// past them.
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

// Replaces infinities and NaN by zero, so a broken transform collapses what is drawn instead of
// passing such values to the render handler.
void zero_non_finite(matrix* m)
{
    for (auto& row : m->m_)
        for (float& v : row)
            if (!std::isfinite(v))
                v = 0.0f;
}

} // namespace

namespace {

// Declared ahead because the two display functions below call it before its body; both unnamed
// namespaces are the same one, so this names the same function.
void draw_glyph_records(const matrix* extra, character* instance, array<text_glyph_record>& records,
                        movie_definition_sub* root_def, const rgba* override_color, std::uint8_t glow,
                        std::uint8_t blur_x, std::uint8_t blur_y, bool device_glyphs_by_index);

} // namespace

void text_character_def::display(character* instance)
{
    // A static text names its glyphs by index only, and the player's loader keeps no outlines
    // for them: the glyphs are drawn from the device fonts by the codes the font gives them.
    draw_glyph_records(&m_matrix, instance, m_text_glyph_records, m_root_def, nullptr, 0, 0, 0, true);
}

// Takes the glyphs as the caller filled them. Passing false leaves out the search for a device
// image, so a glyph with an index but neither bitmap nor outline shows nothing but its underline
// and still moves the pen.
void display_glyph_records(const matrix* extra, character* instance, array<text_glyph_record>& records,
                           movie_definition_sub* root_def, const rgba* override_color, std::uint8_t glow,
                           std::uint8_t blur_x, std::uint8_t blur_y)
{
    draw_glyph_records(extra, instance, records, root_def, override_color, glow, blur_x, blur_y, false);
}

namespace {

// Draws the runs in order with one pen shared by all of them. The records are not const because a
// font found here is stored in its run and used again by the next draw.
void draw_glyph_records(const matrix* extra, character* instance, array<text_glyph_record>& records,
                        movie_definition_sub* root_def, const rgba* override_color, std::uint8_t glow,
                        std::uint8_t blur_x, std::uint8_t blur_y, bool device_glyphs_by_index)
{
    render_handler* handler = s_render_handler;
    if (!handler || !instance)
        return;
    const player* owner = instance->get_player();
    player_context* context = owner ? owner->get_context() : nullptr;
    glyph_provider* device = context ? context->get_glyph_provider() : nullptr;
    // The atlases serve below to recognise, by comparing bitmap pointers, which of them a glyph's
    // texture belongs to. Without a player context both stay null and a texture counts as the
    // glyph's own.
    glyph_texture_cache* atlas = device ? device->get_texture_cache() : nullptr;
    bitmap_glyph_provider* bitmaps = context ? context->get_bitmap_glyph_provider() : nullptr;
    bitmap_glyph_texture_cache* bitmap_atlas = bitmaps ? bitmaps->get_texture_cache() : nullptr;
    // Device glyphs are rendered at their size times the provider's scale; the EM and the filter
    // margins of the atlas grow with it.
    const float s =
        device && device->get_scale() > 0.0f && std::isfinite(device->get_scale()) ? device->get_scale() : 1.0f;
    // A margin is twice the filter size in rendered pixels, so a glow of 3 at scale 2 adds 3 * 2 *
    // 2 = 12.
    const float glow_pad = static_cast<float>(glow) * 2.0f * s;
    const float blur_pad_x = static_cast<float>(blur_x) * 2.0f * s;
    const float blur_pad_y = static_cast<float>(blur_y) * 2.0f * s;
    const float em = 1024.0f * s;

    // Outlines are drawn with style arrays; the single fill style is recoloured for each run
    // instead of being built again.
    array<fill_style> fill_styles;
    fill_styles.resize(1);
    array<line_style> line_styles;
    line_styles.resize(1);

    matrix base = instance->get_world_matrix();
    if (extra)
        base.concatenate(*extra);
    zero_non_finite(&base);
    // When the linear part is exactly the identity, the matrix for a glyph can be filled in
    // directly. The result equals the general path of translating and then scaling, without the
    // multiplications.
    const bool plain_base =
        base.m_[0][0] == 1.0f && base.m_[0][1] == 0.0f && base.m_[1][0] == 0.0f && base.m_[1][1] == 1.0f;
    const cxform& cx = instance->get_world_cxform();
    const float pixel_scale = instance->get_pixel_scale();

    // The pen lives outside the loop over the runs, so a run without an offset on an axis
    // continues where the previous one left it.
    float pen_x = 0.0f, pen_y = 0.0f;
    for (int r = 0; r < records.size(); ++r)
    {
        text_glyph_record& record = records[r];
        if (!record.m_font && record.m_resolves_font && root_def)
            record.m_font = root_def->get_font(record.m_font_id);
        // An image run, with m_resolves_font false, passes on without a font. A run whose font
        // cannot be found is skipped before its offsets are taken, so the pen stays where it was.
        if (!record.m_font && record.m_resolves_font)
        {
            log_error("error: text style with undefined font; font_id = %d\n", record.m_font_id);
            continue;
        }
        const font* f = record.m_font.get_ptr();
        const bool fine_units = f && f->has_alignment_zones();
        // Scale from rendered EM units to twips: a height of 480 at device scale 2 gives 480 /
        // 2048 = 0.234375. Fonts with alignment zones use units 20 times finer, hence the further
        // division.
        float k = record.m_text_height / em;
        if (fine_units)
            k /= 20.0f;
        // An offset is a position from the start of the text, not a step: it replaces the pen on
        // its own axis only.
        if (record.m_has_x_offset)
            pen_x = record.m_x_offset;
        if (record.m_has_y_offset)
            pen_y = record.m_y_offset;

        // Outlines get the run's plain colour here and the colour transform as a separate
        // argument; the transformed colour below is for lines and bitmaps.
        if (fill_styles.size() > 0)
            fill_styles[0].m_color = record.m_color;
        rgba color = cx.transform(record.m_color);
        if (override_color)
        {
            // The alpha is worked out before the colour is overwritten, since it needs the run's
            // own. Two alphas of 128 give 128 * 128 / 255 = 64.
            const int alpha = override_color->m_a * color.m_a / 255;
            color = *override_color;
            color.m_a = static_cast<std::uint8_t>(alpha);
        }

        // Whole pixels, as text fields ask the fonts for their glyphs.
        const int pixel_size = static_cast<int>(record.m_text_height / 20.0f);
        for (int i = 0; i < record.m_glyphs.size(); ++i)
        {
            // The pen moves by the record's advance; what is drawn may be the device font's
            // image of the glyph's code instead of an outline the font does not have.
            const float advance = record.m_glyphs[i].advance;
            // This must live as long as the loop body, because shown may point to it.
            glyph device_glyph;
            const glyph* shown = &record.m_glyphs[i];
            // A device image is sought only for a glyph that has a valid index but neither a
            // bitmap nor an outline. If the font gives no code or no bitmap for it, the record's
            // own glyph stays in use.
            if (device_glyphs_by_index && f && !shown->bitmap && shown->index >= 0 &&
                !f->get_glyph_by_index(shown->index))
            {
                const int code = f->get_glyph_code(shown->index);
                if (code >= 0 && f->get_glyph(&device_glyph, static_cast<unsigned short>(code), pixel_size) &&
                    device_glyph.bitmap)
                    shown = &device_glyph;
            }
            const glyph& g = *shown;
            // An image's bounds are twips laid out at the size of the EM (text height 1024),
            // whatever scale the device glyphs render at.
            const float gk = g.kind == 2 && g.bitmap ? k * s : k;
            matrix m = base;
            if (plain_base)
            {
                m.m_[0][2] += pen_x;
                m.m_[1][2] += pen_y;
                m.m_[0][0] = m.m_[1][1] = gk;
            }
            else
            {
                // Translation comes before scaling, so the pen counts in twips and is not shrunk
                // by the glyph scale.
                m.concatenate_translation(pen_x, pen_y);
                matrix scale;
                scale.m_[0][0] = gk;
                scale.m_[1][1] = gk;
                m.concatenate(scale);
            }
            zero_non_finite(&m);

            // The box is one closed strip of five points, the last repeating the first. This
            // branch ends the glyph here, so the pen has to be advanced before the continue.
            if (g.index == -1 && !g.bitmap)
            {
                handler->set_matrix(m);
                handler->line_style_color(color);
                handler->draw_line_strip(s_empty_char_box, 5);
                pen_x += advance;
                continue;
            }
            // The matrix scales the line by gk, so the advance is divided by it first: 240 twips
            // at 0.234375 become 1024 units. The segment then ends where the next glyph starts,
            // and neighbouring segments join. A zero scale would divide by zero.
            if (record.m_underline && gk != 0.0f)
            {
                const float line[] = {0.0f, 60.0f, advance / gk, 60.0f};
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
                // An image stands on the baseline: it reaches from the pen to the right and from y
                // = 0 upwards, which is negative y.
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
                // Here the bounds are fractions of the glyph's cell: the maximum is the part the
                // glyph covers, the minimum the place of its origin. Subtracting the minimum puts
                // the origin on the pen.
                rect coords;
                coords.m_x_min = -g.bounds.m_x_min;
                coords.m_x_max = g.bounds.m_x_max - g.bounds.m_x_min;
                coords.m_y_min = -g.bounds.m_y_min;
                coords.m_y_max = g.bounds.m_y_max - g.bounds.m_y_min;
                // The glyph's cell: its region in the atlas its texture belongs to, or the whole
                // texture when the texture is the glyph's own.
                bitmap_info* texture = g.bitmap.get_ptr();
                const bool device_glyph = atlas && texture == atlas->m_bitmap.get_ptr();
                const bool bitmap_glyph =
                    !device_glyph && bitmap_atlas && texture == bitmap_atlas->m_bitmap.get_ptr();
                float w = static_cast<float>(texture->get_width());
                float h = static_cast<float>(texture->get_height());
                rect uv(0.0f, g.bounds.m_x_max, 0.0f, g.bounds.m_y_max);
                bool drawable = w > 0.0f && h > 0.0f;
                if (drawable && (device_glyph || bitmap_glyph))
                {
                    // A region left empty (no face, or nothing placed) draws nothing rather than
                    // whatever the atlas holds there.
                    void* entity = const_cast<void*>(g.entity);
                    // The plain region is fetched even when a filter is wanted, since its size is
                    // what turns the fractions into pixels. A null entity leaves the region empty,
                    // and the glyph is then not drawn.
                    rect region(0.0f, 0.0f, 0.0f, 0.0f);
                    if (entity && device_glyph)
                        atlas->get_glyph_region(g.code, static_cast<face_entity*>(entity), g.size,
                                                glyph_texture_cache::filter_info{}, region);
                    else if (entity)
                        bitmap_atlas->get_glyph_region(g.code, static_cast<bitmap_font_entity*>(entity), g.size,
                                                       region);
                    // The width and height now come to mean the cell, so the texture's own size is
                    // saved for normalising the coordinates. Until that step uv is in pixels: a
                    // region from 64 to 96 with a maximum of 0.75 gives 64 to 88.
                    const float texture_w = w, texture_h = h;
                    w = region.m_x_max - region.m_x_min;
                    h = region.m_y_max - region.m_y_min;
                    drawable = w > 0.0f && h > 0.0f;
                    uv = rect(region.m_x_min, region.m_x_min + g.bounds.m_x_max * w, region.m_y_min,
                              region.m_y_min + g.bounds.m_y_max * h);
                    // A filter pass draws the glyph's image rendered with the filter's margins,
                    // the blur before the glow; the quad grows by the margins.
                    if (drawable && device_glyph && (blur_x || blur_y || glow))
                    {
                        glyph_texture_cache::filter_info filter;
                        float pad_x = glow_pad, pad_y = glow_pad;
                        // Only one filter is set at a time: with a blur the glow size keeps its
                        // default, and the margins follow the same choice.
                        if (blur_x || blur_y)
                        {
                            filter.blur_width = blur_x;
                            filter.blur_height = blur_y;
                            pad_x = blur_pad_x;
                            pad_y = blur_pad_y;
                        }
                        else
                            filter.glow_size = glow;
                        rect filtered(0.0f, 0.0f, 0.0f, 0.0f);
                        atlas->get_glyph_region(g.code, static_cast<face_entity*>(entity), g.size, filter, filtered);
                        drawable = filtered.m_x_max > filtered.m_x_min && filtered.m_y_max > filtered.m_y_min;
                        uv = rect(filtered.m_x_min, filtered.m_x_min + g.bounds.m_x_max * w + pad_x, filtered.m_y_min,
                                  filtered.m_y_min + g.bounds.m_y_max * h + pad_y);
                        // The quad is still in fractions of the cell, so the margin in pixels is
                        // divided by the cell size; 12 pixels on a cell of 32 add 0.375.
                        coords.m_x_max += pad_x / w;
                        coords.m_y_max += pad_y / h;
                    }
                    // Brings pixels to the range 0 to 1, so 88 in a texture 1024 wide becomes
                    // 0.0859375. A texture of the glyph's own skips this because its uv started as
                    // fractions.
                    uv.m_x_min /= texture_w;
                    uv.m_x_max /= texture_w;
                    uv.m_y_min /= texture_h;
                    uv.m_y_max /= texture_h;
                }
                if (drawable)
                {
                    // Turns fractions into EM units. For a cell of 32 pixels at size 32 the factor
                    // is 1024, so -0.125 to 0.625 becomes -128 to 640. A device glyph's cell grows
                    // with the provider's scale while k shrinks by it, and the two cancel.
                    float sx = w * 1024.0f / g.size, sy = h * 1024.0f / g.size;
                    // Undoes the division of k by 20, because a bitmap is not in the font's finer
                    // units.
                    if (fine_units)
                        sx *= 20.0f, sy *= 20.0f;
                    coords.m_x_min *= sx;
                    coords.m_x_max *= sx;
                    coords.m_y_min *= sy;
                    coords.m_y_max *= sy;
                    handler->draw_bitmap(m, texture, coords, uv, color);
                }
            }
            pen_x += advance;
        }
    }
}

} // namespace

// The answer is the count given, whether or not a glyph could be rendered; a missing context, code
// list or font also gives the count back.
int preload_glyph_codes(player_context* context, unsigned short* codes, int count, font* f, int size,
                        const filter* effect)
{
    if (count <= 0)
        return 0;
    if (!context || !codes || !f)
        return count;
    // Filter sizes in whole pixels, as the atlas keys them.
    const auto pixels = [](float v) {
        // Clamped before the cast, since converting a float outside the byte's range is undefined.
        // 3.7 gives 3, 300 gives 255, and negative values and NaN give 0.
        return static_cast<std::uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
    };
    glyph_texture_cache::filter_info sizes;
    // A glow is keyed by a single size, so the larger of its two blurs is taken. Other filter
    // types leave the sizes at their defaults.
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
        // The region is thrown away: the call is made for its effect on the atlas. The bitmap
        // pointer decides which atlas is asked and so which type the entity is cast to; bitmap
        // fonts take no filter sizes.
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

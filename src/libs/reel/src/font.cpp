/*
 * Loads SWF font tags into a font and answers questions about its glyphs and metrics. read sizes
 * the glyph array, and the code table, advances and zone records are indexed in step with it, so
 * it has to run before read_font_info and read_font_alignzones. Lookups of images and metrics ask
 * the player context's bitmap provider first and its device provider second; get_glyph then falls
 * back to the font's own code table. Damaged tags are met by bounding counts and stopping early,
 * which keeps what was read up to that point.
 */
#include "src/libs/reel/src/font.h"

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/text.h"

namespace reel {

namespace {

// A glyph index that the code table gives no code.
constexpr std::uint32_t k_no_code = 0xFFFFFFFFu;

// The glyph count is bounded by what the tag can hold: every glyph needs an offset.
int bounded_count(stream* in, int count, int bytes_each)
{
    // Bounding the count here keeps a damaged tag from causing a large allocation and a long run
    // of reads past its end.
    const int fit = in->get_bytes_left() / bytes_each;
    if (count > fit)
    {
        log_error("font: %d glyphs do not fit the tag, reading %d\n", count, fit);
        return fit;
    }
    return count;
}

// Glyph outlines of DefineFont are read with the shape type of DefineShape, those of
// DefineFont2 and DefineFont3 with that of DefineShape2.
void read_glyph_shape(stream* in, long long at, int shape_type, player* owner, movie_definition_sub* m,
                      smart_ptr<shape_character_def>& out)
{
    // The range is tested while the position is still a long long, so a large 32-bit offset cannot
    // turn into a wrong int in the cast below. On failure the caller's slot stays as it was and
    // the stream does not move.
    if (at < 0 || at >= in->get_tag_end_position())
    {
        log_error("font: a glyph starts outside the tag\n");
        return;
    }
    in->set_position(static_cast<int>(at));
    in->align();
    smart_ptr<shape_character_def> shape = new (swf::MEMHINT_DEFAULT) shape_character_def(owner);
    if (!shape)
        return;
    shape->read(in, shape_type, false, m);
    // The slot is filled only after the shape has been read.
    out = shape;
}

} // namespace

font::font(player* owner) : character_def(owner), m_name("Times New Roman") {}

font::~font()
{
    m_glyphs.resize(0);
    m_zone_records.resize(0);
    m_kerning_pairs.clear();
    m_advance_table.resize(0);
    m_code_table.clear();
    m_glyph_codes.resize(0);
}

// Tag 10 (DefineFont) carries just offsets and outlines, so its codes have to come from
// read_font_info. Tags 48 and 75 (DefineFont2 and DefineFont3) bring name, style, outlines, code
// table and optional layout in one go. The owning movie is recorded even when the tag type is
// refused.
void font::read(stream* in, int tag_type, movie_definition_sub* m)
{
    m_owning_movie = m;
    if (tag_type != 10 && tag_type != 48 && tag_type != 75)
        return;
    // A movie that asks for no font shapes (the player's own loader) keeps null outlines; a font
    // without a movie has nobody to make shapes for.
    const bool load_shapes = m && m->get_create_font_shapes() == 0;

    if (tag_type == 10)
    {
        // The first offset tells how many offsets there are.
        const int table_base = in->get_position();
        const int first = in->read_u16();
        // The table starts with its own size in bytes: a first offset of 6 means 3 offsets. One is
        // already consumed, so the other 2 are checked against the bytes left and the 1 is added
        // back. A value below 2 means no glyphs.
        const int count = first / 2 > 0 ? bounded_count(in, first / 2 - 1, 2) + 1 : 0;
        array<int> offsets;
        if (count > 0 && offsets.resize(count))
        {
            offsets[0] = first;
            for (int i = 1; i < count; ++i)
                offsets[i] = in->read_u16();
        }
        // The slots are made even when no outlines are loaded, because read_code_table takes its
        // number of codes from them.
        if (!m_glyphs.resize(offsets.size()))
            return;
        if (!load_shapes)
            return;
        // Offsets count from the start of the offset table, not from the start of the tag.
        for (int i = 0; i < offsets.size() && !in->has_overrun(); ++i)
            read_glyph_shape(in, static_cast<long long>(table_base) + offsets[i], 2, get_player(), m, m_glyphs[i]);
        return;
    }

    const int flags = in->read_u8();
    const bool has_layout = (flags & 0x80) != 0;
    m_shift_jis = (flags & 0x40) != 0;
    m_small_text = (flags & 0x20) != 0;
    m_ansi = (flags & 0x10) != 0;
    const bool wide_offsets = (flags & 0x08) != 0;
    m_wide_codes = (flags & 0x04) != 0;
    m_italic = (flags & 0x02) != 0;
    m_bold = (flags & 0x01) != 0;
    in->read_u8(); // language code
    in->read_string_with_length(&m_name);
    const int declared = in->read_u16();
    const int table_base = in->get_position();
    // With 11 bytes left and 2-byte offsets, the next line gives 11 / 2 - 1 = 4 glyphs. With
    // nothing left it gives -1, which is turned into 0 further down.
    const int offset_size = wide_offsets ? 4 : 2;
    // The code table offset follows the glyph offsets, so it takes room of its own.
    const int fit = in->get_bytes_left() / offset_size - 1;
    int count = declared;
    if (count > fit)
    {
        log_error("font: %d glyphs do not fit the tag, reading %d\n", declared, fit > 0 ? fit : 0);
        count = fit > 0 ? fit : 0;
    }
    // Held as long long because a 32-bit offset added to table_base may exceed an int.
    array<long long> offsets;
    if (count > 0 && !offsets.resize(count))
        return;
    for (int i = 0; i < count; ++i)
        offsets[i] = wide_offsets ? static_cast<long long>(in->read_u32()) : static_cast<long long>(in->read_u16());
    const long long code_table_offset =
        wide_offsets ? static_cast<long long>(in->read_u32()) : static_cast<long long>(in->read_u16());
    if (!m_glyphs.resize(count))
        return;
    const long long code_table_at = table_base + code_table_offset;

    // Without outlines the stream still stands just after the offsets, so it has to jump to the
    // code table; the target is checked against the tag's end first.
    if (!load_shapes)
    {
        if (in->has_overrun() || code_table_at >= in->get_tag_end_position())
            return;
        in->set_position(static_cast<int>(code_table_at));
    }
    else
    {
        for (int i = 0; i < count && !in->has_overrun(); ++i)
            read_glyph_shape(in, table_base + offsets[i], 22, get_player(), m, m_glyphs[i]);
        // Outlines that do not end where the code table starts leave the rest unreadable.
        if (in->has_overrun() || in->get_position() != code_table_at)
            return;
    }

    // Must come before the layout data, which follows the code table directly in the stream.
    read_code_table(in);
    if (!has_layout || in->has_overrun())
        return;
    m_ascent = in->read_s16();
    m_descent = in->read_s16();
    m_leading = in->read_s16();
    // One advance per glyph, at the same index as in m_glyphs; get_glyph relies on that.
    if (!m_advance_table.resize(count))
        return;
    for (int i = 0; i < count; ++i)
        m_advance_table[i] = in->read_s16();
    // The bounds are read and dropped: a SWF rectangle has a variable bit length, so decoding each
    // one is the way to reach the kerning data behind them.
    for (int i = 0; i < count && !in->has_overrun(); ++i)
    {
        rect bounds;
        bounds.read(in);
    }
    const int kerning_count = in->read_u16();
    for (int i = 0; i < kerning_count && !in->has_overrun(); ++i)
    {
        kerning_pair pair;
        pair.m_char0 = m_wide_codes ? in->read_u16() : in->read_u8();
        pair.m_char1 = m_wide_codes ? in->read_u16() : in->read_u8();
        const float adjustment = in->read_s16();
        // Tested after all three reads, so a pair cut off by the end of the data is not stored.
        if (!in->has_overrun())
            m_kerning_pairs.set(pair, adjustment);
    }
}

// Fills both directions at once: m_code_table from code to glyph and m_glyph_codes from glyph to
// code. m_glyphs must have its size and m_wide_codes its value beforehand, since they set how many
// codes are read and how wide each is.
void font::read_code_table(stream* in)
{
    if (!m_glyph_codes.resize(m_glyphs.size()))
        return;
    // Marking every slot first means that a table that ends early leaves the remaining glyphs
    // without a code. The marker cannot clash with a real code, which has at most 16 bits.
    for (int i = 0; i < m_glyph_codes.size(); ++i)
        m_glyph_codes[i] = k_no_code;
    for (int i = 0; i < m_glyphs.size(); ++i)
    {
        const std::uint16_t code = m_wide_codes ? in->read_u16() : in->read_u8();
        if (in->has_overrun())
        {
            log_error("font: code table ends before glyph %d\n", i);
            return;
        }
        // A code listed twice answers the later glyph.
        m_code_table.set(code, static_cast<std::int32_t>(i));
        // With code 65 listed for glyphs 3 and 7, get_glyph_index(65) answers 7, while
        // get_glyph_code gives 65 for both.
        m_glyph_codes[i] = code;
    }
}

// Replaces the name and style flags. The flag bits sit elsewhere than in read: bold is 0x02 here
// and 0x01 there, so the two layouts must not be merged.
void font::read_font_info(stream* in, int tag_type)
{
    in->read_string_with_length(&m_name);
    const int flags = in->read_u8();
    m_small_text = (flags & 0x20) != 0;
    m_shift_jis = (flags & 0x10) != 0;
    m_ansi = (flags & 0x08) != 0;
    m_italic = (flags & 0x04) != 0;
    m_bold = (flags & 0x02) != 0;
    m_wide_codes = (flags & 0x01) != 0;
    if (tag_type == 62)
        in->read_u8(); // language code
    read_code_table(in);
}

void font::read_font_alignzones(stream* in, int tag_type)
{
    (void)tag_type;
    m_csm_table_hint = static_cast<std::uint8_t>(in->read_uint(2));
    in->read_uint(6);
    // The tag does not state a glyph count; it holds one record per glyph of the font already
    // read.
    if (!m_zone_records.resize(m_glyphs.size()))
        return;
    for (int i = 0; i < m_zone_records.size() && !in->has_overrun(); ++i)
    {
        zone_record& record = m_zone_records[i];
        const int data_count = in->read_u8();
        if (in->has_overrun() || !record.m_zone_data.resize(data_count))
            break;
        for (int k = 0; k < data_count; ++k)
        {
            record.m_zone_data[k].m_alignment_coordinate = in->read_float16();
            record.m_zone_data[k].m_range = in->read_float16();
        }
        // Closes the record with one byte: six bits passed over, then the y mask, then the x mask.
        // Skipping them would put the next record out of step.
        in->read_uint(6);
        record.m_zone_mask_y = in->read_uint(1) != 0;
        record.m_zone_mask_x = in->read_uint(1) != 0;
    }
}

// Null when the font has no player; the lookups below then act as if there were no providers.
player_context* font::get_context() const
{
    player* owner = get_player();
    return owner ? owner->get_context() : nullptr;
}

// Gives false only when neither provider has an image and the code table lacks the code. A glyph
// from a provider keeps index -1, while one from the code table has an index and no bitmap. The
// defaults are set first, so out is filled in even on failure.
bool font::get_glyph(glyph* out, unsigned short code, int size) const
{
    out->advance = 512.0f;
    out->index = -1;
    out->code = code;
    out->size = static_cast<std::uint16_t>(size);
    out->bitmap = nullptr;
    out->entity = nullptr;
    // Fonts with zone records count in units 20 times finer than the providers' 1024 EM.
    const float provider_factor = has_alignment_zones() ? 20.0f : 1.0f;

    if (player_context* context = get_context())
    {
        if (bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider())
        {
            bitmap_font_entity* entity = bitmaps->get_font_entity(m_name, m_bold, m_italic);
            out->entity = entity;
            if (entity)
            {
                out->bitmap = entity->get_char_image(code, size, &out->bounds, &out->advance);
                if (out->bitmap)
                {
                    // In a font with zone records, a provider advance of 600 becomes 600 * 20 =
                    // 12000.
                    out->advance *= provider_factor;
                    return true;
                }
            }
        }
        if (glyph_provider* device = context->get_glyph_provider())
        {
            out->bitmap = device->get_char_image(code, m_name, m_bold, m_italic, size, &out->bounds, &out->advance);
            // The device face replaces the bitmap entity stored above, even when no image came
            // back.
            out->entity = device->get_face_entity(m_name, m_bold, m_italic);
            if (out->bitmap)
            {
                out->advance *= provider_factor;
                return true;
            }
        }
    }

    std::int32_t index = -1;
    if (!m_code_table.get(code, &index))
        return false;
    out->index = index;
    // Advances from the tag are used as they are. Without one, the value still in out is scaled:
    // the default 512 becomes 10240 in a font with zone records.
    if (index >= 0 && index < m_advance_table.size())
        out->advance = m_advance_table[index];
    else
        out->advance *= provider_factor;
    return true;
}

// Looks only in the font's own code table, so -1 does not rule out that a provider can draw the
// code.
int font::get_glyph_index(unsigned short code) const
{
    std::int32_t index = -1;
    if (m_code_table.get(code, &index))
        return index;
    return -1;
}

// Answers -1 both for an index out of range, including the -1 of a failed lookup, and for a glyph
// without a code.
int font::get_glyph_code(int index) const
{
    if (index < 0 || index >= m_glyph_codes.size() || m_glyph_codes[index] == k_no_code)
        return -1;
    return static_cast<int>(m_glyph_codes[index]);
}

// The font keeps its own reference to the shape. A valid index can still give null when that
// outline was not loaded.
shape_character_def* font::get_glyph_by_index(int index) const
{
    if (index < 0 || index >= m_glyphs.size())
        return nullptr;
    return m_glyphs[index].get_ptr();
}

// Codes are cut to 16 bits to match the stored pairs. The order matters: left then right is a
// different pair from right then left.
float font::get_kerning_adjustment(int left_code, int right_code) const
{
    kerning_pair pair;
    pair.m_char0 = static_cast<std::uint16_t>(left_code);
    pair.m_char1 = static_cast<std::uint16_t>(right_code);
    float adjustment = 0.0f;
    m_kerning_pairs.get(pair, &adjustment);
    return adjustment;
}

// Asks in the same order as get_glyph but decides by face, not by character: a bitmap entity sets
// 1024 even for codes it has no image for. The fallback of 1 is not zero, so it can be divided by.
float font::get_units_per_em() const
{
    player_context* context = get_context();
    if (!context)
        return 1.0f;
    if (bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider())
        if (bitmaps->get_font_entity(m_name, m_bold, m_italic))
            return 1024.0f;
    if (glyph_provider* device = context->get_glyph_provider())
        if (face_entity* face = device->get_face_entity(m_name, m_bold, m_italic))
            return face->get_units_per_em();
    return 1.0f;
}

float font::get_height() const
{
    player_context* context = get_context();
    if (!context)
        return 0.0f;
    // A bitmap height is scaled by 20, so 16 becomes 320, while a device face's height is returned
    // unscaled.
    if (bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider())
        if (bitmap_font_entity* entity = bitmaps->get_font_entity(m_name, m_bold, m_italic))
            return entity->get_height() * 20.0f;
    if (glyph_provider* device = context->get_glyph_provider())
        if (face_entity* face = device->get_face_entity(m_name, m_bold, m_italic))
            return face->get_height();
    return 0.0f;
}

// Takes over name, style flags, vertical metrics and the table hint, but not glyphs, codes,
// advances, kerning or zone records. Afterwards get_glyph_index still answers from this font's own
// table.
void font::copy_from(const font* other)
{
    if (!other || other == this)
        return;
    m_name = other->m_name;
    m_small_text = other->m_small_text;
    m_shift_jis = other->m_shift_jis;
    m_ansi = other->m_ansi;
    m_italic = other->m_italic;
    m_bold = other->m_bold;
    m_wide_codes = other->m_wide_codes;
    m_ascent = other->m_ascent;
    m_descent = other->m_descent;
    m_leading = other->m_leading;
    m_csm_table_hint = other->m_csm_table_hint;
}

} // namespace reel

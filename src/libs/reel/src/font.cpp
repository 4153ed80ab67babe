#include "src/libs/reel/src/font.h"

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/text.h"

namespace reel {

namespace {

// The glyph count is bounded by what the tag can hold: every glyph needs an offset.
int bounded_count(stream* in, int count, int bytes_each)
{
    const int fit = in->get_bytes_left() / bytes_each;
    if (count > fit)
    {
        log_error("font: %d glyphs do not fit the tag, reading %d\n", count, fit);
        return fit;
    }
    return count;
}

int kerning_key(int previous_code, int code)
{
    return static_cast<int>((static_cast<unsigned>(previous_code) & 0xFFFFu) << 16 |
                            (static_cast<unsigned>(code) & 0xFFFFu));
}

} // namespace

font::font(player* owner) : character_def(owner), m_name("Times New Roman") {}

font::~font() = default;

void font::read(stream* in, int tag_type, movie_definition_sub* m)
{
    m_owning_movie = m;
    array<int> offsets;
    int table_base = 0;
    bool wide_offsets = false;
    int count = 0;

    if (tag_type == 10)
    {
        // The first offset tells how many offsets there are.
        table_base = in->get_position();
        const int first = in->read_u16();
        count = bounded_count(in, first / 2, 2);
        if (count > 0 && offsets.resize(count))
        {
            offsets[0] = first;
            for (int i = 1; i < count; ++i)
                offsets[i] = in->read_u16();
        }
    }
    else
    {
        const int flags = in->read_u8();
        m_has_layout = (flags & 0x80) != 0;
        wide_offsets = (flags & 0x08) != 0;
        m_wide_codes = (flags & 0x04) != 0;
        m_italic = (flags & 0x02) != 0;
        m_bold = (flags & 0x01) != 0;
        in->read_u8(); // language code
        in->read_string_with_length(&m_name);
        const int declared = in->read_u16();
        table_base = in->get_position();
        count = bounded_count(in, declared, wide_offsets ? 4 : 2);
        if (count > 0 && offsets.resize(count))
            for (int i = 0; i < count; ++i)
                offsets[i] = wide_offsets ? static_cast<int>(in->read_u32() & 0x7FFFFFFF) : in->read_u16();
    }
    if (count != offsets.size())
        count = offsets.size();

    // Offset of the code table, counted from the start of the offset table.
    const int code_table_offset =
        tag_type == 10 ? 0 : static_cast<int>(wide_offsets ? in->read_u32() & 0x7FFFFFFF : in->read_u16());
    const int tag_end = in->get_tag_end_position();
    if (!m_glyphs.resize(count))
        count = 0;
    for (int i = 0; i < count && !in->has_overrun(); ++i)
    {
        const int at = table_base + offsets[i];
        if (offsets[i] < 0 || at >= tag_end)
        {
            log_error("font: glyph %d starts outside the tag\n", i);
            continue;
        }
        in->set_position(at);
        in->align();
        smart_ptr<shape_character_def> shape = new shape_character_def(get_player());
        shape->read(in, 2, false, m);
        m_glyphs[i] = shape;
    }
    if (tag_type == 10)
        return;

    const int code_table_at = table_base + code_table_offset;
    if (code_table_offset <= 0 || code_table_at > tag_end)
    {
        log_error("font: code table outside the tag\n");
        return;
    }
    in->set_position(code_table_at);
    in->align();
    read_code_table(in, m_wide_codes);

    if (!m_has_layout)
        return;
    m_ascent = in->read_u16();
    m_descent = in->read_u16();
    m_leading = in->read_s16();
    if (m_advances.resize(count))
        for (int i = 0; i < count; ++i)
            m_advances[i] = in->read_s16();
    for (int i = 0; i < count && !in->has_overrun(); ++i)
    {
        rect bounds;
        bounds.read(in);
    }
    const int kerning_count = in->read_u16();
    for (int i = 0; i < kerning_count && !in->has_overrun(); ++i)
    {
        const int first = m_wide_codes ? in->read_u16() : in->read_u8();
        const int second = m_wide_codes ? in->read_u16() : in->read_u8();
        const float adjustment = in->read_s16();
        if (!in->has_overrun())
            m_kerning.set(kerning_key(first, second), adjustment);
    }
}

void font::read_code_table(stream* in, bool wide_codes)
{
    m_code_table.clear();
    for (int i = 0; i < m_glyphs.size(); ++i)
    {
        const int code = wide_codes ? in->read_u16() : in->read_u8();
        if (in->has_overrun())
        {
            log_error("font: code table ends before glyph %d\n", i);
            return;
        }
        m_code_table.set(code, i);
    }
}

void font::read_font_info(stream* in, int tag_type)
{
    in->read_string_with_length(&m_name);
    const int flags = in->read_u8();
    m_wide_codes = (flags & 0x01) != 0;
    m_bold = (flags & 0x02) != 0;
    m_italic = (flags & 0x04) != 0;
    if (tag_type == 62)
        in->read_u8(); // language code
    read_code_table(in, m_wide_codes);
}

void font::read_font_alignzones(stream* in, int tag_type)
{
    (void)tag_type;
    in->read_u8(); // table hint and reserved bits
    int zones = 0;
    for (int i = 0; i < m_glyphs.size() && in->get_bytes_left() > 0; ++i)
    {
        const int data_count = in->read_u8();
        for (int k = 0; k < data_count; ++k)
        {
            in->read_float16(); // alignment coordinate
            in->read_float16(); // range
        }
        in->read_u8(); // zone masks
        if (in->has_overrun())
            break;
        ++zones;
    }
    m_zone_count = zones;
}

bool font::get_glyph(glyph* out, unsigned short code, int size) const
{
    (void)size;
    out->advance = 512.0f;
    out->index = -1;
    out->code = code;
    const int index = get_glyph_index(code);
    if (index < 0)
        return false;
    out->index = static_cast<std::int16_t>(index);
    if (index < m_advances.size())
        out->advance = m_advances[index];
    return true;
}

int font::get_glyph_index(unsigned short code) const
{
    int index = -1;
    if (m_code_table.get(code, &index))
        return index;
    return -1;
}

shape_character_def* font::get_glyph_by_index(int index) const
{
    if (index < 0 || index >= m_glyphs.size())
        return nullptr;
    return m_glyphs[index].get_ptr();
}

float font::get_kerning_adjustment(int previous_code, int code) const
{
    if (previous_code < 0)
        return 0.0f;
    float adjustment = 0.0f;
    m_kerning.get(kerning_key(previous_code, code), &adjustment);
    return adjustment;
}

void font::copy_from(const font* other)
{
    if (!other || other == this)
        return;
    m_name = other->m_name;
    m_bold = other->m_bold;
    m_italic = other->m_italic;
    m_has_layout = other->m_has_layout;
    m_wide_codes = other->m_wide_codes;
    m_ascent = other->m_ascent;
    m_descent = other->m_descent;
    m_leading = other->m_leading;
    m_glyphs = other->m_glyphs;
    m_advances = other->m_advances;
    m_code_table = other->m_code_table;
    m_kerning = other->m_kerning;
    m_zone_count = other->m_zone_count;
    m_owning_movie = other->m_owning_movie;
}

} // namespace reel

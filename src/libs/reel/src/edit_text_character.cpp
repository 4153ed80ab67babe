/*
 * Lays out the text of a field into glyph records and draws them, with script access, focus and
 * key editing on top. New text goes through set_text to format_text, which rebuilds the records;
 * display then draws them with their filter passes and the cursor, or replays a recorded cache.
 * Positions are in twips, 20 to a pixel, while scripts and filters count in pixels. A field may be
 * bound to a variable: to_string pulls its value in, set_text_value pushes the text out. Code that
 * changes the font, margins, colour or m_cursor directly must call format_text for the change to
 * show.
 */
#include "src/libs/reel/src/edit_text_character.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_textformat.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/utf8.h"
#include "src/libs/reel/src/filter_engine.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace reel {

namespace {

// The member numbers that a text field answers itself.
enum text_member
{
    T_TEXT = 22,
    T_HTML_TEXT = 23,
    T_TEXT_WIDTH = 24,
    T_TEXT_HEIGHT = 25,
    T_TEXT_COLOR = 26,
    T_BORDER = 27,
    T_MULTILINE = 28,
    T_WORD_WRAP = 29,
    T_TYPE = 30,
    T_BACKGROUND_COLOR = 31,
    T_NONE = -1
};

// Looks the name up in a small fixed table. T_NONE sends both get_member and set_member to their
// default branch, so an unlisted name is left to the base class.
int text_member_code(const zu_stringi& name)
{
    static const struct
    {
        const char* name;
        int code;
    } names[] = {{"text", T_TEXT},
                 {"htmlText", T_HTML_TEXT},
                 {"textWidth", T_TEXT_WIDTH},
                 {"textHeight", T_TEXT_HEIGHT},
                 {"textColor", T_TEXT_COLOR},
                 {"border", T_BORDER},
                 {"multiline", T_MULTILINE},
                 {"wordWrap", T_WORD_WRAP},
                 {"type", T_TYPE},
                 {"backgroundColor", T_BACKGROUND_COLOR}};
    for (const auto& n : names)
        if (name == n.name)
            return n.code;
    return T_NONE;
}

// A script number as a 32-bit integer: truncated, wrapped modulo 2^32, 0 when not finite.
std::int32_t to_int32(double value)
{
    if (!std::isfinite(value))
        return 0;
    // fmod keeps the sign, so -1 stays -1 here and 4294967297 becomes 1.
    const double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    // The step through int64 is needed because converting a negative double straight to an
    // unsigned type is undefined. From there the value wraps: 4294967295 and -1 both end as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped)));
}

// Takes the low 24 bits as red, green and blue and makes the colour opaque: 16744448 is 0xFF8000
// and gives 255, 128, 0. Higher bits are dropped, so a number with alpha in its top byte yields
// the same colour.
rgba color_from_number(double value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(to_int32(value));
    return rgba(static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits), 255);
}

// The reverse of color_from_number with the alpha left out: 255, 128, 0 gives 16711680 + 32768 + 0
// = 16744448.
double color_to_number(const rgba& c) { return c.m_r * 65536.0 + c.m_g * 256.0 + c.m_b; }

// The scale at which the device-font provider of the player's context renders glyph images
// (1 without a provider): the text layout divides it out of the glyph advances, and pixel
// snapping is only right at 1.
float glyph_provider_scale(const player* owner)
{
    const player_context* context = owner ? owner->get_context() : nullptr;
    const glyph_provider* device = context ? context->get_glyph_provider() : nullptr;
    return device ? device->get_scale() : 1.0f;
}

// The height of a line of text of that size (twips), from the height the bitmap or device font
// answers for its EM; a font that neither provider knows answers none, and its line is as high
// as its text.
float line_height(const font* f, float size)
{
    // An EM of zero would divide by zero; it yields height 0 instead, and the last line then falls
    // back to the size. With size 240, font height 1200 and 1024 units the line is 281.25 twips
    // high.
    const float units = f->get_units_per_em();
    const float height = units != 0.0f ? size * f->get_height() / units : 0.0f;
    return std::isfinite(height) && height != 0.0f ? height : size;
}

// Shared by all fields, so that text in a font without its glyphs logs ten messages at most
// instead of one per character and layout.
int s_missing_glyph_reports = 0;

// Turns infinities and NaN into 0, so that one bad metric or script number does not spread through
// the pen positions.
float safe_float(float v) { return std::isfinite(v) ? v : 0.0f; }

// A script-set size or distance as an integer: truncated, 0 when not finite, and kept inside a
// range that any text or filter can use.
int to_int(float v)
{
    // The range has to be checked before the cast: converting a float that does not fit an int is
    // undefined.
    if (!std::isfinite(v))
        return 0;
    if (v > 1.0e8f)
        return 100000000;
    if (v < -1.0e8f)
        return -100000000;
    return static_cast<int>(v);
}

} // namespace

// The 32 passed to the base class is the number that this_field later tests with is() before it
// casts to this type.
edit_text_character::edit_text_character(player* owner, character* parent, edit_text_character_def* def, int id)
    : character(owner, parent, id, 32), m_def(def)
{
    init();
}

edit_text_character::~edit_text_character() = default;

const zu_string& edit_text_character::get_var_name() const
{
    // The method returns a reference, so a field without a definition needs an empty string that
    // outlives the call.
    static const zu_string none;
    return m_def ? m_def->m_default_name : none;
}

// Start state shared by the constructor and recycle. The definition supplies font, colour, margins
// and default text; after that a bound variable may replace that text.
void edit_text_character::init()
{
    m_cursor = 0;
    m_cursor_x = m_cursor_y = 0.0f;
    m_pen_x = m_pen_y = 0.0f;
    m_line_start = 0;
    m_break_record = 0;
    m_break_glyph = -1;
    m_focused = false;
    m_letter_spacing = 0.0f;
    m_background_color = rgba(255, 255, 255, 255);
    if (m_def)
    {
        m_color = m_def->m_color;
        m_text_height = m_def->m_text_height;
        m_font = m_def->get_font();
        m_alignment = m_def->m_alignment;
        m_left_margin = m_def->m_left_margin;
        m_right_margin = m_def->m_right_margin;
        m_indent = m_def->m_indent;
        m_leading = m_def->m_leading;
        set_text(m_def->m_default_text, false);
    }
    // Order matters: to_string first lets an existing value of the bound variable win over the
    // default text, then set_text_value writes the outcome back, so that a variable not yet set
    // receives the default.
    const zu_string pulled(to_string());
    set_text_value(pulled, false);
    set_change_flag(get_var_name().length() > 0);
}

// Returns a used field to its start state under a new parent and id, without building a new
// object.
void edit_text_character::recycle(character* parent, int id)
{
    character::recycle(parent, id);
    m_records.clear();
    // set_text skips a text equal to the current one. Without this reset, a field that still shows
    // its default text would lose its records above and not be laid out again.
    m_text = "";
    invalidate_render_cache();
    init();
}

// Clearing m_cache_recorded is enough to make display draw afresh and record again, since it tests
// that flag before it asks the cache whether it is valid. Needed after any change to the records
// or to the world transform.
void edit_text_character::invalidate_render_cache()
{
    m_render_cache.glyph_cache_stamp = ~std::uint64_t(0);
    m_render_cache.bitmap_glyph_cache_stamp = ~std::uint64_t(0);
    m_cache_recorded = false;
}

// Collapses the bounds to one point; rect takes both x limits first, then both y limits.
void edit_text_character::reset_bounding_box(float x, float y) { m_text_bounds = rect(x, x, y, y); }

// ---------------------------------------------------------------------------------------------
// Layout

void edit_text_character::set_text(const zu_string& text, bool html)
{
    // Equal text costs no layout, which matters because advance comes through here for a bound
    // field. The html flag is not compared, so the same text with another flag changes nothing.
    if (&text == &m_text || text == m_text)
        return;
    m_text = text;
    // A limit of 0 or less means no limit. The cut happens before the layout, so the records match
    // the stored text.
    const int max_length = m_def ? m_def->m_max_length : 0;
    if (max_length > 0 && m_text.length() > max_length)
        m_text = zu_string(text.c_str(), max_length);
    format_text(html);
}

text_attributes edit_text_character::get_base_attributes() const
{
    text_attributes attributes;
    attributes.m_font = m_font;
    // Whole twips: a height of 245.7 becomes 245.
    attributes.m_size = to_int(m_text_height);
    attributes.m_color = m_color;
    attributes.m_underline = false;
    return attributes;
}

// Rebuilds all records from m_text. Pen, line start and wrap opportunity restart, while m_cursor
// is kept, because append_text derives the drawn cursor position from it. Lines that end in a
// break or wrap are aligned by append_text as they end, so just the last one is left to align
// here.
void edit_text_character::format_text(bool html)
{
    // Has to come before the return for a missing font: the records are emptied in that case too,
    // and a kept recording would still show the old glyphs.
    invalidate_render_cache();
    m_records.clear();
    m_text_bounds = rect();
    m_pen_x = m_pen_y = 0.0f;
    m_line_start = 0;
    m_break_record = 0;
    m_break_glyph = -1;
    ++m_layout_count;
    if (!m_font)
        return;
    if (html)
    {
        html_reader reader;
        reader.parse(this);
    }
    else
    {
        append_text(m_text, get_base_attributes(), false);
    }
    // The pen is measured from the start of the text area, so the last line aligns as if it
    // ended the left margin and indent earlier than the lines ended by breaks.
    align_line(m_alignment, m_line_start, m_pen_x);

    // A single-line field can still hold several records, from runs or from wrapped lines. All
    // baselines are then moved by one common amount that depends on the first and the lowest of
    // them.
    if (m_def && !m_def->m_multiline && m_records.size() > 1)
    {
        float largest = 0.0f;
        for (int i = 0; i < m_records.size(); ++i)
            if (m_records[i].m_has_y_offset && m_records[i].m_y_offset > largest)
                largest = m_records[i].m_y_offset;
        const text_glyph_record& first = m_records[0];
        // With baselines at 240 and 520 and a text height of 240 the shift is 240 - 120 - 260 =
        // -140, giving 100 and 380. It is computed before the loop because first refers to a
        // record that the loop changes.
        const float shift = first.m_y_offset - first.m_text_height / 2.0f - largest / 2.0f;
        for (int i = 0; i < m_records.size(); ++i)
            if (m_records[i].m_has_y_offset)
                m_records[i].m_y_offset += shift;
    }
    root* r = get_movie_root();
    if (r && r->m_glyph_auto_loading)
        preload_glyphs();
}

// Moves the records from first_record to the end of the list sideways, so the finished line must
// already be in m_records and nothing after it. Alignment 0 is left, 1 right and 2 centre; 3,
// justify, gets no shift and so looks like left.
void edit_text_character::align_line(int alignment, int first_record, float line_end_x)
{
    if (alignment == 0 || !m_def)
        return;
    const float width = m_def->m_rect.m_x_max - m_def->m_rect.m_x_min;
    // The 80 twips are the same 4 pixels that append_text keeps free when it wraps. With width
    // 2000, no right margin and a line ending at 1200, 720 remain: right alignment shifts by 720,
    // centre by 360.
    const float free_space = width - m_right_margin - line_end_x - 80.0f;
    float shift = 0.0f;
    if (alignment == 2)
        shift = free_space / 2.0f;
    else if (alignment == 1)
        shift = free_space;
    shift = safe_float(shift);
    for (int i = first_record < 0 ? 0 : first_record; i < m_records.size(); ++i)
        if (m_records[i].m_has_x_offset)
            m_records[i].m_x_offset += shift;
    // The cursor position was taken from the unshifted pen, so it has to follow the line.
    m_cursor_x += shift;
}

// Gives the baseline for a run that would like to sit at y0, keeping all runs of a line on one
// baseline. If the line is at 240, a run asking for 200 gets 240, while one asking for 400 moves
// the line's records to 400.
float edit_text_character::run_baseline(float y0)
{
    if (m_records.size() == 0)
        return y0;
    // The last record stands for the current line, because append_text pushes its final record
    // even when that is empty after a break. Records of one line hold exactly the same value,
    // which is why the loop below may compare floats for equality.
    const float last_y = m_records.back().m_y_offset;
    if (y0 <= last_y)
        return last_y;
    // A taller run moves the baseline of its whole line down.
    for (int i = m_records.size() - 1; i >= 0 && m_records[i].m_y_offset == last_y; --i)
        m_records[i].m_y_offset = y0;
    return y0;
}

// Adds one run of equally styled text at the pen. Glyphs collect in record; a break or wrap pushes
// it, aligns the finished line and continues in a fresh one, and the last record is pushed at the
// end without alignment, as another run may follow on the same line. Without a font or definition
// nothing is added and the pen stays.
void edit_text_character::append_text(const zu_string& text, const text_attributes& attributes, bool html)
{
    const font* f = attributes.m_font.get_ptr();
    if (!f || !m_def)
        return;
    const float size = static_cast<float>(attributes.m_size);
    // k turns font units into twips: at size 240 and provider scale 1 it is 0.234375, so an
    // advance of 512 units becomes 120 twips, or 6 pixels.
    float k = size / (1024.0f * glyph_provider_scale(get_player()));
    // Metrics of a font with alignment zones are divided by a further 20.
    if (f->has_alignment_zones())
        k /= 20.0f;
    // A provider scale of 0 makes the division infinite; k then becomes 0 rather than spoiling
    // each position.
    k = safe_float(k);
    const float height = line_height(f, size);
    const float line_advance = height + m_leading + k * f->get_leading();
    // Used at the start of the run and after a hard break. A wrapped line starts at the left
    // margin alone, and a negative sum counts as 0.
    const float indent = m_left_margin + m_indent > 0.0f ? m_left_margin + m_indent : 0.0f;
    const float width = m_def->m_rect.m_x_max - m_def->m_rect.m_x_min;
    // A glyph whose end reaches this x makes the line wrap: with width 2000 and a right margin of
    // 100 it is 1820.
    const float limit = width - m_right_margin - 80.0f;

    text_glyph_record record;
    if (m_records.size() > 0)
    {
        // Copying the previous record carries over the fields that are not set below; its glyphs
        // must not come along.
        record = m_records.back();
        record.m_glyphs.clear();
    }
    // Asks for a baseline one text height below the pen, corrected by leading and descent.
    // run_baseline may answer a lower one, or move the earlier runs of the line down to this one.
    record.m_y_offset = run_baseline(m_pen_y + size + (f->get_leading() - f->get_descent()) * k);
    const float x0 = m_pen_x + indent;
    record.m_x_offset = x0;
    record.m_font = attributes.m_font;
    record.m_font_id = -1;
    record.m_text_height = size;
    record.m_color = attributes.m_color;
    record.m_underline = attributes.m_underline;
    record.m_has_x_offset = true;
    record.m_has_y_offset = true;
    record.m_resolves_font = true;
    // Where the cursor stays if m_cursor is 0 or the run places no glyph; otherwise the loop moves
    // it on.
    m_cursor_x = x0;
    m_cursor_y = record.m_y_offset;
    const float first_y = record.m_y_offset;

    // A fresh record of the same style for the next line.
    const auto fresh_record = [&](float x, float y) {
        // record is captured by reference, so the copy has the style and glyphs it holds at the
        // time of the call, and the glyphs have to be cleared.
        text_glyph_record next = record;
        next.m_glyphs.clear();
        next.m_x_offset = x;
        next.m_y_offset = y;
        return next;
    };

    float x = x0;
    float y = record.m_y_offset;
    // No character yet, so the first one has no partner for kerning.
    int previous = -1;
    int placed = 0;
    const char* cursor = text.c_str();
    const char* const end = cursor + text.length();
    std::uint32_t last_char = 0;
    while (cursor < end)
    {
        const std::uint32_t c = decode_next_unicode_character(&cursor);
        if (c == 0)
        {
            // An embedded zero byte: step over it so the loop ends at the text's real end.
            if (cursor < end && *cursor == 0)
                ++cursor;
            last_char = 0;
            continue;
        }
        x += f->get_kerning_adjustment(previous, static_cast<int>(c)) * k;
        previous = static_cast<int>(c);

        // A carriage return breaks the line, and so does a line feed unless it directly follows
        // one.
        if (c == 13 || (c == 10 && last_char != 13))
        {
            last_char = c;
            // Pushed before align_line, which shifts just what is in m_records.
            m_records.push_back(record);
            align_line(m_alignment, m_line_start, x);
            x = indent;
            m_break_glyph = -1;
            // The current record is not in the list yet; its index will be the present size, which
            // is therefore where the new line starts.
            m_line_start = m_break_record = m_records.size();
            y += line_advance;
            record = fresh_record(x, y);
            continue;
        }
        // The second half of a CR LF pair. Since last_char is now 10, a further line feed breaks
        // again: CR LF LF makes two breaks.
        if (c == 10)
        {
            last_char = c;
            continue;
        }
        last_char = c;
        if (c == 8)
        {
            // A backspace inside the text takes back the last glyph's advance, so the next glyph
            // lands on top of it. The glyph itself stays, and a second backspace in a row
            // subtracts 0. At the start of a record there is nothing to take back.
            if (record.m_glyphs.size() > 0)
            {
                x -= record.m_glyphs.back().advance;
                record.m_glyphs.back().advance = 0.0f;
            }
            continue;
        }

        std::uint32_t code = c;
        float factor = 1.0f;
        bool opportunity = false;
        if (c == 0x11)
        {
            // An invisible wrap opportunity: a space glyph whose factor of 0 removes its advance.
            code = 32;
            factor = 0.0f;
            opportunity = true;
        }
        else if (c == 32)
        {
            opportunity = true;
        }
        else if (c == 160)
        {
            // A no-break space looks like a space but leaves opportunity false, so the line cannot
            // be split at it.
            code = 32;
        }
        else if (c == '&' && html && end - cursor >= 5 && std::memcmp(cursor, "nbsp;", 5) == 0)
        {
            // The ampersand is already consumed, so the five bytes after it are compared and
            // skipped. It acts like character 160 and gives no wrap opportunity.
            code = 32;
            cursor += 5;
        }
        if (opportunity)
        {
            // Notes where the glyph about to be added will sit: the record will get the index
            // m_records.size(), and the glyph goes to its end. Later opportunities overwrite
            // earlier ones, so a wrap uses the last.
            m_break_record = m_records.size();
            m_break_glyph = record.m_glyphs.size();
        }

        glyph g;
        // Glyph codes have 16 bits; characters beyond that range are shown as U+FFFD, the
        // replacement character.
        const unsigned short glyph_code = static_cast<unsigned short>(code > 0xFFFF ? 0xFFFD : code);
        if (!f->get_glyph(&g, glyph_code, static_cast<int>(size / 20.0f)))
        {
            if (s_missing_glyph_reports < 10)
            {
                ++s_missing_glyph_reports;
                log_error("edit_text_character::display() -- missing glyph for char %d -- make sure character shapes "
                          "for font %s are being exported into your SWF file!\n",
                          static_cast<int>(glyph_code), f->get_name().c_str());
            }
            // An empty glyph takes the place, so the text still yields one glyph for this
            // character.
            g = glyph();
        }
        // Set after the lookup, because a failed one has just replaced g.
        g.code = glyph_code;
        g.size = static_cast<std::uint16_t>(static_cast<int>(size / 20.0f));
        // Letter spacing is added before scaling, so the zero-width opportunity loses it too.
        g.advance = safe_float((g.advance + m_letter_spacing) * factor * k);
        // When the array cannot grow, the loop stops, and the code after it still stores what has
        // been laid out.
        if (!record.m_glyphs.push_back(g))
            break;

        const float new_x = x + g.advance;
        if (new_x >= limit)
        {
            // The line wraps: what follows the last wrap opportunity starts the next one.
            m_records.push_back(record);
            y += line_advance;
            text_glyph_record next = fresh_record(m_left_margin, y);
            // Taken after the push, which may move the array's storage. Nothing may be pushed to
            // m_records while this reference is in use.
            text_glyph_record& last = m_records.back();
            float moved = 0.0f;
            float line_end = new_x;
            // No opportunity on this line: the glyph that crossed the limit moves down by itself,
            // splitting the word.
            if (m_break_glyph < 0)
            {
                const glyph& mover = last.m_glyphs.back();
                moved = mover.advance;
                // mover refers into last, so it has to be copied before the resize removes it.
                next.m_glyphs.push_back(mover);
                last.m_glyphs.resize(last.m_glyphs.size() - 1);
                line_end = new_x - moved;
            }
            else
            {
                const int last_index = m_records.size() - 1;
                // When the opportunity lies in an earlier record of the line, the last record
                // moves down whole. Otherwise the split comes after the opportunity: for "ab cd"
                // with the limit hit at d, m_break_glyph is 2, c and d move, and the space stays
                // behind. If the space itself hits the limit, nothing moves and the next line
                // starts empty.
                int first_moved = 0;
                if (m_break_record == last_index)
                    first_moved = m_break_glyph + 1;
                if (first_moved > last.m_glyphs.size())
                    first_moved = last.m_glyphs.size();
                for (int i = first_moved; i < last.m_glyphs.size(); ++i)
                {
                    moved += last.m_glyphs[i].advance;
                    next.m_glyphs.push_back(last.m_glyphs[i]);
                }
                last.m_glyphs.resize(first_moved);
                // Stays 0 if the noted opportunity does not lie within the records.
                float opportunity_advance = 0.0f;
                if (m_break_record >= 0 && m_break_record <= last_index &&
                    m_break_glyph < m_records[m_break_record].m_glyphs.size())
                    opportunity_advance = m_records[m_break_record].m_glyphs[m_break_glyph].advance;
                // The space at the end does not count for alignment. In "ab cd" with advances of
                // 120 from x 0, new_x is 600 and the line ends at 600 - 120 - 240 = 240, right
                // after b.
                line_end = new_x - opportunity_advance - moved;
            }
            // The glyphs carried over already take up room on the new line.
            x = m_left_margin + moved;
            record = next;
            // Has to run before m_line_start is advanced, as it shifts the line that has just
            // ended.
            align_line(m_alignment, m_line_start, line_end);
            m_break_glyph = -1;
            m_line_start = m_break_record = m_records.size();
        }
        else
        {
            x = new_x;
        }

        // Leaves the cursor behind the glyph number m_cursor: with 2, the first two glyphs move it
        // and later ones do not. It is done after the wrap, so a glyph moved to the next line
        // takes the cursor with it.
        if (placed < m_cursor)
        {
            m_cursor_x = x;
            m_cursor_y = y;
        }
        ++placed;
        // The bounds follow the pen after each glyph and the bottom of its line, not the glyph
        // shapes. textWidth and textHeight are read from them.
        const float bottom = y + k * f->get_descent();
        if (x < m_text_bounds.m_x_min)
            m_text_bounds.m_x_min = x;
        if (x > m_text_bounds.m_x_max)
            m_text_bounds.m_x_max = x;
        if (bottom < m_text_bounds.m_y_min)
            m_text_bounds.m_y_min = bottom;
        if (bottom > m_text_bounds.m_y_max)
            m_text_bounds.m_y_max = bottom;
    }

    m_cursor_x += k * f->get_leading();
    // Turns the baseline into the top of the line by taking off what was added to the pen above;
    // show_cursor draws downwards from here.
    m_cursor_y -= size + (f->get_leading() - f->get_descent()) * k;
    // Pushed even when empty, for instance after a closing line break, so that the next run finds
    // the line it continues.
    m_records.push_back(record);
    // Relative to x0, so the indent is not counted: starting at pen 0 with indent 40 and ending at
    // x 400, the pen becomes 360, and the next run adds the indent and starts at 400.
    m_pen_x += x - x0;
    m_pen_y += y - first_y;
}

// Places a picture in the line as a record with a single glyph. An exported bitmap of that name is
// preferred; the texture loader is asked when there is none. width and height are in pixels.
void edit_text_character::append_image(const zu_string& name, int width, int height)
{
    smart_ptr<bitmap_info> bitmap;
    character_def* exported = find_exported_resource(name);
    if (exported && exported->is(33))
        bitmap = static_cast<bitmap_character_def*>(exported)->get_bitmap_info();
    else if (texture_loader_callback loader = get_texture_loader_callback())
    {
        if (korin::video::ITexture* texture = loader(name.c_str(), width, height))
            bitmap = render::create_bitmap_info_texture(texture);
    }
    // No picture found: the line and the pen stay as they were.
    if (!bitmap)
        return;
    // A size below 1 means that none was given; the bitmap's own size is used, for each direction
    // separately.
    if (width < 1)
        width = bitmap->get_width();
    if (height < 1)
        height = bitmap->get_height();
    const float w = static_cast<float>(width) * 20.0f;
    const float h = static_cast<float>(height) * 20.0f;

    text_glyph_record record;
    // The picture stands on the baseline with its full height above it, so a tall one pushes the
    // text already on the line down.
    record.m_y_offset = run_baseline(h + m_pen_y);
    const float indent = m_left_margin + m_indent > 0.0f ? m_left_margin + m_indent : 0.0f;
    record.m_x_offset = m_pen_x + indent;
    record.m_resolves_font = false;
    record.m_text_height = 1024.0f;
    record.m_color = rgba(255, 255, 255, 255);
    record.m_has_x_offset = record.m_has_y_offset = true;
    glyph g;
    // Kind 2 marks a picture; records_replayable exempts it from the underline test.
    g.kind = 2;
    g.advance = w;
    g.bitmap = bitmap;
    g.bounds = rect(0.0f, w, 0.0f, h);
    g.size = 1024;
    g.index = -1;
    g.code = 0xFFFF;
    record.m_glyphs.push_back(g);
    m_records.push_back(record);
    // The pen moves on by the picture's width. No wrap is tested here; text that follows may wrap.
    m_pen_x += w;
}

// ---------------------------------------------------------------------------------------------
// Script members, variable binding, focus and keys

as_object* edit_text_character::variable_target(zu_string* name)
{
    // Finds the object that holds the bound variable and stores the member's name in *name. Null
    // means that the field is unbound or the object cannot be found, and callers then work with
    // m_text alone.
    const zu_string& var = get_var_name();
    if (var.length() == 0)
        return nullptr;
    character* parent = get_parent();
    // A field made by a script's TextField constructor has no parent, hence no place to look up a
    // variable.
    if (!parent)
        return nullptr;
    zu_string path;
    if (as_environment::parse_path(var, &path, name))
        return parent->find_target(path.c_str());
    *name = var;
    return parent;
}

// Besides returning the text, it first pulls the bound variable's value into the field, laying it
// out again if it differs. The pointer goes into m_text and holds until the text next changes.
const char* edit_text_character::to_string()
{
    zu_string name;
    if (as_object* target = variable_target(&name))
    {
        // Keeps the target alive during the member access.
        smart_ptr<as_object> hold(target);
        as_value value;
        // A variable that refers to this very field is ignored; otherwise the field would take the
        // string form of itself as its text.
        if (target->get_member(zu_stringi(name), &value) && value.to_object() != this)
        {
            const zu_string text = value.to_zu_string();
            if (text != m_text)
                set_text(text, false);
        }
    }
    return m_text.c_str();
}

// The way in for scripts and keys: sets the text, then updates the bound variable, so that the
// next to_string does not bring the old value back.
void edit_text_character::set_text_value(const zu_string& text, bool html)
{
    set_text(text, html);
    zu_string name;
    if (as_object* target = variable_target(&name))
    {
        smart_ptr<as_object> hold(target);
        // Writes m_text rather than the argument, so the variable gets the text as cut to the
        // maximum length.
        target->set_member(zu_stringi(name), as_value(m_text));
    }
}

void edit_text_character::advance(float dt)
{
    (void)dt;
    // Called for its side effect of pulling in the bound variable; the returned string is not
    // needed.
    to_string();
    // A bound field keeps being advanced, so that it follows its variable.
    set_change_flag(get_var_name().length() > 0);
}

// The field's own answer is put into out first, and the lookups after the switch may replace it. A
// lookup that fails must therefore leave out as it is.
bool edit_text_character::get_member(const zu_stringi& name, as_value* out)
{
    bool known = true;
    switch (text_member_code(name))
    {
    // Both names return the stored text as it was set; no markup is added or removed.
    case T_TEXT:
    case T_HTML_TEXT:
        out->set_zu_string(m_text);
        break;
    case T_TEXT_WIDTH:
        // From twips to pixels: bounds 2400 wide read as 120.
        out->set_double((m_text_bounds.m_x_max - m_text_bounds.m_x_min) / 20.0);
        break;
    case T_TEXT_HEIGHT:
        out->set_double((m_text_bounds.m_y_max - m_text_bounds.m_y_min) / 20.0);
        break;
    case T_TEXT_COLOR:
        out->set_double(color_to_number(m_color));
        break;
    case T_BORDER:
        out->set_bool(m_def && m_def->m_border);
        break;
    case T_MULTILINE:
        out->set_bool(m_def && m_def->m_multiline);
        break;
    case T_WORD_WRAP:
        out->set_bool(m_def && m_def->m_word_wrap);
        break;
    case T_TYPE:
        // A field without a definition answers "input", as the condition is then false.
        out->set_string(m_def && m_def->m_readonly ? "dynamic" : "input");
        break;
    case T_BACKGROUND_COLOR:
        out->set_double(color_to_number(m_background_color));
        break;
    default:
        known = false;
        break;
    }
    if (get_builtin(BUILTIN_TEXTFIELD, name, out))
        return true;
    // An own member of the same name (a script's earlier assignment) takes precedence.
    if (character::get_member(name, out))
        return true;
    return known;
}

// Applies the members that affect layout or drawing, then also stores the value in the base class,
// where get_member finds it again.
bool edit_text_character::set_member(const zu_stringi& name, const as_value& value)
{
    switch (text_member_code(name))
    {
    case T_TEXT:
        set_text_value(value.to_zu_string(), false);
        break;
    case T_HTML_TEXT:
        set_text_value(value.to_zu_string(), true);
        break;
    case T_TEXT_COLOR:
        // The glyph records hold their own copy of the colour, so they have to be rebuilt.
        m_color = color_from_number(value.to_number());
        format_text(false);
        break;
    case T_BORDER:
        // Border, multiline, word wrap and type are kept in the definition, so the change also
        // reaches other fields that use the same definition.
        if (m_def)
            m_def->m_border = value.to_bool();
        format_text(false);
        break;
    case T_MULTILINE:
        if (m_def)
            m_def->m_multiline = value.to_bool();
        format_text(false);
        break;
    case T_WORD_WRAP:
        if (m_def)
            m_def->m_word_wrap = value.to_bool();
        format_text(false);
        break;
    case T_TYPE:
    {
        const zu_stringi type(value.to_zu_string());
        // Other strings leave the type unchanged.
        if (m_def && type == "input")
            m_def->m_readonly = false;
        else if (m_def && type == "dynamic")
            m_def->m_readonly = true;
        break;
    }
    case T_BACKGROUND_COLOR:
        m_background_color = color_from_number(value.to_number());
        format_text(false);
        break;
    default:
        break;
    }
    return character::set_member(name, value);
}

namespace {

// Calls the field's own handler member with one undefined argument, when it has one.
void call_focus_handler(edit_text_character* field, const char* name)
{
    as_value handler;
    // The qualified call looks in the plain object members and skips the field's own get_member
    // with its built-in answers.
    if (!field->as_object::get_member(zu_stringi(name), &handler) || !handler.to_function())
        return;
    as_environment env(field->get_player());
    // The argument must be on the stack before the call, which is told its index, and is dropped
    // afterwards.
    env.push(as_value());
    call_method(handler, &env, as_value(field), 1, env.get_top_index(), name);
    env.drop(1);
}

} // namespace

// Handles focus changes and key presses of an input field; a read-only field refuses all events.
// Editing keys change m_text through delete_char and insert_char, while movement keys change
// m_cursor and lay the text out again.
bool edit_text_character::on_event(const event_id& id)
{
    if (!m_def || m_def->m_readonly)
        return false;
    // The focus handlers run script code, which may release the last other reference to the field.
    smart_ptr<edit_text_character> hold(this);
    root* r = get_movie_root();
    switch (id.m_id)
    {
    case event_id::SETFOCUS:
        if (r)
            r->set_active_entity(this);
        // A repeated event must not call the handler or add the key listener again.
        if (m_focused)
            return true;
        call_focus_handler(this, "onSetFocus");
        if (r)
            r->get_key_listeners().add(this);
        m_focused = true;
        // Editing starts at the end of the text.
        m_cursor = m_text.length();
        return true;
    case event_id::KILLFOCUS:
        if (!m_focused)
            return true;
        call_focus_handler(this, "onKillFocus");
        m_focused = false;
        if (r)
            r->get_key_listeners().remove(this);
        format_text(false);
        return true;
    case event_id::KEY_PRESS:
        break;
    default:
        return false;
    }

    // A script or the bound variable may have shortened the text since the last key, so the cursor
    // is brought back into 0 to length.
    const int length = m_text.length();
    if (m_cursor > length)
        m_cursor = length;
    if (m_cursor < 0)
        m_cursor = 0;
    switch (id.m_key_code)
    {
    case 8:
        // The cursor moves before the text is laid out again, which places it.
        if (m_cursor > 0)
        {
            --m_cursor;
            delete_char(m_cursor);
        }
        break;
    case 46:
        // Removes the character after the cursor, which stays where it is; at the end there is
        // none.
        if (m_cursor < length)
            delete_char(m_cursor);
        break;
    case 37:
        if (m_cursor > 0)
            --m_cursor;
        // The text is unchanged, but the drawn cursor position comes out of the layout.
        format_text(false);
        break;
    case 39:
        if (m_cursor < length)
            ++m_cursor;
        format_text(false);
        break;
    case 33:
    case 35:
    case 40:
        m_cursor = length;
        format_text(false);
        break;
    case 34:
    case 36:
    case 38:
        m_cursor = 0;
        format_text(false);
        break;
    default:
        // The cursor moves first here as well, since inserting lays out the text and places it.
        // With "ab", cursor 1 and key x, the cursor becomes 2 and x goes in at 1, giving "axb".
        ++m_cursor;
        insert_char(m_cursor - 1, static_cast<char>(id.m_key_code));
        break;
    }
    return false;
}

// Joins the parts before and after the byte at that index: "abc" without index 1 is "ac". An index
// outside the text does nothing. m_cursor is left to the caller.
void edit_text_character::delete_char(int at)
{
    const int length = m_text.length();
    if (at < 0 || at >= length)
        return;
    zu_string copy(m_text.c_str(), at);
    copy += zu_string(m_text.c_str() + at + 1, length - at - 1);
    set_text_value(copy, false);
}

void edit_text_character::insert_char(int at, char c)
{
    const int length = m_text.length();
    // An index equal to the length is allowed and appends.
    if (at < 0 || at > length)
        return;
    zu_string copy(m_text.c_str(), at);
    const char one[2] = {c, 0};
    copy += one;
    copy += zu_string(m_text.c_str() + at, length - at);
    set_text_value(copy, false);
}

// Hit test against the definition's rectangle, edges included, not against the text itself. The
// point is first taken through the inverse of the field's matrix. A hidden field cannot be hit.
character* edit_text_character::get_topmost_mouse_entity(float x, float y)
{
    if (!get_visible() || !m_def)
        return nullptr;
    point local;
    get_matrix().transform_by_inverse(&local, point(x, y));
    const rect& box = m_def->m_rect;
    if (local.m_x >= box.m_x_min && local.m_x <= box.m_x_max && local.m_y >= box.m_y_min && local.m_y <= box.m_y_max)
        return this;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TextField and TextFormat

void as_global_textfield_ctor(const fn_call& fn)
{
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    if (!owner)
        return;
    // Such a field gets a blank definition of its own, so setting its border or type affects no
    // other field.
    smart_ptr<edit_text_character_def> def = new (swf::MEMHINT_DEFAULT) edit_text_character_def(owner, 0, 0);
    smart_ptr<edit_text_character> field =
        new (swf::MEMHINT_DEFAULT) edit_text_character(owner, nullptr, def.get_ptr(), 0);
    // The smart pointers hold both objects until here; if no result is wanted, they are released
    // on return.
    if (fn.m_result)
        fn.m_result->set_as_object(field.get_ptr());
}

namespace {

edit_text_character* this_field(const fn_call& fn)
{
    as_object* self = fn.m_this_ptr;
    // Script can call these functions on any object, so the type is tested before the cast.
    return self && self->is(32) ? static_cast<edit_text_character*>(self) : nullptr;
}

} // namespace

void get_textformat(const fn_call& fn)
{
    edit_text_character* field = this_field(fn);
    if (!field)
        return;
    as_value made;
    // Runs the TextFormat constructor with no arguments to get a blank object, which get_format
    // then fills.
    fn_call make(&made, nullptr, nullptr, fn.m_env, 0, fn.m_first_arg_bottom_index, "TextFormat");
    as_global_textformat_ctor(make);
    as_object* format = made.to_object();
    if (!format)
        return;
    field->get_format(format);
    if (fn.m_result)
        *fn.m_result = made;
}

void set_textformat(const fn_call& fn)
{
    edit_text_character* field = this_field(fn);
    if (!field || fn.m_nargs != 1)
        return;
    as_object* format = fn.arg(0).to_object();
    // An argument of another type is ignored, because the cast needs a real text format.
    if (format && format->is(35))
        field->reset_format(static_cast<as_textformat*>(format));
}

// Writes the field's current format into the object, with lengths converted from twips to pixels.
// reset_format is the counterpart and multiplies by 20 again.
void edit_text_character::get_format(as_object* format)
{
    format->set_member("leftMargin", as_value(m_left_margin / 20.0));
    format->set_member("indent", as_value(m_indent / 20.0));
    format->set_member("rightMargin", as_value(m_right_margin / 20.0));
    format->set_member("leading", as_value(m_leading / 20.0));
    format->set_member("letterSpacing", as_value(m_letter_spacing / 20.0));
    // Alpha goes into the top byte, so an opaque colour reads as a negative number: opaque red is
    // 0xFFFF0000, or -65536. color_from_number wraps it back to the same red.
    const std::uint32_t bits = static_cast<std::uint32_t>(m_color.m_a) << 24 |
                               static_cast<std::uint32_t>(m_color.m_r) << 16 |
                               static_cast<std::uint32_t>(m_color.m_g) << 8 | m_color.m_b;
    format->set_member("color", as_value(static_cast<double>(static_cast<std::int32_t>(bits))));
    format->set_member("size", as_value(m_text_height / 20.0));
    const char* align = nullptr;
    switch (m_alignment)
    {
    case 0:
        align = "left";
        break;
    case 1:
        align = "right";
        break;
    case 2:
        align = "center";
        break;
    case 3:
        align = "justify";
        break;
    default:
        break;
    }
    if (align)
    {
        as_value value;
        player* owner = get_player();
        zu_string* interned = owner ? owner->get_const_string(zu_string(align)) : nullptr;
        if (interned)
            value.set_zu_string(*interned);
        else
            value.set_string(align);
        format->set_member("align", value);
    }
    // Without a font the three font members are not written.
    if (m_font)
    {
        format->set_member("font", as_value(m_font->get_name()));
        format->set_member("bold", as_value(m_font->is_bold()));
        format->set_member("italic", as_value(m_font->is_italic()));
    }
}

// Applies the members that the format has and keeps the current value for the others. All changes
// are collected first, so one layout at the end is enough.
void edit_text_character::reset_format(as_textformat* format)
{
    if (!format)
        return;
    as_value v;
    const struct
    {
        const char* name;
        float* field;
    } scaled[] = {{"leftMargin", &m_left_margin}, {"indent", &m_indent},           {"rightMargin", &m_right_margin},
                  {"leading", &m_leading},        {"letterSpacing", &m_letter_spacing}, {"size", &m_text_height}};
    for (const auto& s : scaled)
    {
        // Cleared before each lookup, so that no value of the previous member is left over.
        v.set_undefined();
        if (format->get_member(zu_stringi(s.name), &v))
            *s.field = safe_float(static_cast<float>(v.to_number() * 20.0));
    }
    v.set_undefined();
    if (format->get_member(zu_stringi("color"), &v))
        m_color = color_from_number(v.to_number());
    v.set_undefined();
    if (format->get_member(zu_stringi("align"), &v))
    {
        // An unknown word keeps the current alignment. The numbers are those that align_line and
        // get_format use.
        const zu_string& align = v.to_zu_string();
        if (align == "left")
            m_alignment = 0;
        else if (align == "center")
            m_alignment = 2;
        else if (align == "right")
            m_alignment = 1;
        else if (align == "justify")
            m_alignment = 3;
    }

    // The present name and style are the starting point, so a format that sets just bold keeps the
    // name and italic. A new font is looked up if something differs or there is no font yet.
    zu_string name = m_font ? m_font->get_name() : zu_string();
    bool bold = m_font && m_font->is_bold();
    bool italic = m_font && m_font->is_italic();
    bool changed = false;
    v.set_undefined();
    if (format->get_member(zu_stringi("font"), &v))
    {
        const zu_string requested = v.to_zu_string();
        changed = changed || !m_font || requested != name;
        name = requested;
    }
    v.set_undefined();
    if (format->get_member(zu_stringi("bold"), &v))
    {
        changed = changed || !m_font || v.to_bool() != bold;
        bold = v.to_bool();
    }
    v.set_undefined();
    if (format->get_member(zu_stringi("italic"), &v))
    {
        changed = changed || !m_font || v.to_bool() != italic;
        italic = v.to_bool();
    }
    if (changed)
    {
        // An exported font of that name is preferred, then a new font object. With neither an
        // exported font nor a player, the current font stays and takes the new traits.
        character_def* exported = find_exported_resource(name);
        if (exported && exported->is(19))
            m_font = static_cast<font*>(exported);
        else if (player* owner = get_player())
            m_font = new (swf::MEMHINT_DEFAULT) font(owner);
        if (m_font)
        {
            m_font->set_bold(bold);
            m_font->set_italic(italic);
            m_font->set_name(name);
        }
    }
    format_text(false);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void edit_text_character::update_world_matrix()
{
    character::update_world_matrix();
    // What was recorded was drawn with the old matrix; a replay would show the text in its former
    // place.
    invalidate_render_cache();
}

void edit_text_character::update_world_cxform()
{
    character::update_world_cxform();
    // The same holds for the colour transform.
    invalidate_render_cache();
}

// Requests the glyphs once for each of the field's own filters and once without a filter, for the
// plain text.
void edit_text_character::preload_glyphs()
{
    const effect& fx = get_effect();
    for (int i = 0; i < fx.filters.size(); ++i)
        preload_glyphs(&fx.filters[i]);
    preload_glyphs(nullptr);
}

void edit_text_character::preload_glyphs(const filter* effect)
{
    player* owner = get_player();
    player_context* context = owner ? owner->get_context() : nullptr;
    array<unsigned short> codes;
    for (int r = 0; r < m_records.size(); ++r)
    {
        text_glyph_record& record = m_records[r];
        if (record.m_glyphs.size() == 0)
            continue;
        // The array is reused from record to record and has to start empty.
        codes.resize(0);
        for (int i = 0; i < record.m_glyphs.size(); ++i)
            codes.push_back(record.m_glyphs[i].code);
        preload_glyph_codes(context, codes.data(), codes.size(), record.m_font.get_ptr(),
                            to_int(m_text_height / 20.0f), effect);
    }
}

// Tells whether display may record and replay the records. A glyph without a bitmap, or underlined
// text other than a picture, rules it out. A field with no records qualifies.
bool edit_text_character::records_replayable() const
{
    for (int r = 0; r < m_records.size(); ++r)
    {
        const text_glyph_record& record = m_records[r];
        for (int i = 0; i < record.m_glyphs.size(); ++i)
        {
            const glyph& g = record.m_glyphs[i];
            if (!g.bitmap || (record.m_underline && g.kind != 2))
                return false;
        }
    }
    return true;
}

// Draws one extra copy of the text per supported filter, for display to put the plain text on top.
// *plain_replaced becomes true when a blur pass has drawn the text itself, so that no sharp copy
// follows. With a filter engine present, no passes are drawn here.
void edit_text_character::draw_filter_passes(bool* plain_replaced)
{
    *plain_replaced = false;
    if (filter_engine::s_instance)
        return;
    // The nearest filter list of the field and its ancestors applies.
    const effect* fx = nullptr;
    for (character* c = this; c; c = c->get_parent())
        if (c->get_effect().filters.size() > 0)
        {
            fx = &c->get_effect();
            break;
        }
    if (!fx)
        return;
    movie_definition_sub* root_def = m_def ? m_def->get_root_def() : nullptr;
    // From last to first, so the pass of the first filter ends up on top of the others.
    for (int i = fx->filters.size() - 1; i >= 0; --i)
    {
        const filter& f = fx->filters[i];
        // Filter colours are stored blue first, so red and blue change places here.
        rgba color(f.color[2], f.color[1], f.color[0], f.color[3]);
        const int blur_x = to_int(f.blur_x);
        const int blur_y = to_int(f.blur_y);
        float dx = 0.0f, dy = 0.0f;
        std::uint8_t glow = 0, bx = 0, by = 0;
        const rgba* pass_color = &color;
        switch (f.type)
        {
        case filter::GLOW:
        {
            // The strength scales the alpha, with 10 as the neutral value: alpha 128 at 5 passes
            // gives 64, and at 20 passes 256, which is held at 255. A glow that ends at 0 is
            // skipped; continue goes on with the next filter.
            int alpha = to_int(color.m_a * (f.passes / 10.0f));
            if (alpha > 254)
                alpha = 255;
            if (alpha <= 0)
                continue;
            color.m_a = static_cast<std::uint8_t>(alpha);
            // The copy starts up and to the left by the blur radius. A single glow radius is
            // passed on, the larger of the two.
            dx = static_cast<float>(-blur_x);
            dy = static_cast<float>(-blur_y);
            glow = static_cast<std::uint8_t>(blur_x > blur_y ? blur_x : blur_y);
            break;
        }
        case filter::DROP_SHADOW:
            // The shadow's distance along its angle, less the blur radius: distance 4, angle 0 and
            // a blur of 2 each way give dx 2 and dy -2.
            dx = safe_float(-f.blur_x + f.distance * std::cos(f.angle));
            dy = safe_float(-f.blur_y + f.distance * std::sin(f.angle));
            bx = static_cast<std::uint8_t>(blur_x);
            by = static_cast<std::uint8_t>(blur_y);
            break;
        case filter::BLUR:
            bx = static_cast<std::uint8_t>(blur_x);
            by = static_cast<std::uint8_t>(blur_y);
            // A blur of zero draws nothing and leaves plain_replaced alone, so the sharp text
            // still appears.
            if (bx == 0 && by == 0)
                continue;
            // No override colour, just as in the plain pass in display.
            pass_color = nullptr;
            dx = static_cast<float>(-blur_x);
            dy = static_cast<float>(-blur_y);
            *plain_replaced = true;
            break;
        default:
            continue;
        }
        matrix offset;
        // Filter offsets are in pixels, the records in twips.
        offset.m_[0][2] = dx * 20.0f;
        offset.m_[1][2] = dy * 20.0f;
        display_glyph_records(&offset, this, m_records, root_def, pass_color, glow, bx, by);
    }
}

// Draws the frame, the filter passes, the text and the cursor, in that order. With render caching
// on, the passes and the text are recorded on one call and replayed on later ones until something
// invalidates the cache.
void edit_text_character::display()
{
    render_handler* handler = s_render_handler;
    root* r = get_movie_root();
    // While buffering, the field just queues itself; the root's flush calls display again, and
    // is_flushing then lets it draw.
    if (r && r->m_text_buffering && !r->is_flushing())
    {
        r->add_buffered_text(this);
        return;
    }
    // The display callback at the end may release the field.
    smart_ptr<edit_text_character> hold(this);
    const matrix& world = get_world_matrix();
    // The background is drawn together with the border, so a field without one has neither. Both
    // come before the recording starts and are therefore drawn on each call.
    if (handler && m_def && m_def->m_border)
    {
        const rect& b = m_def->m_rect;
        handler->set_matrix(world);
        handler->set_cxform(get_world_cxform());
        handler->fill_style_color(0, m_background_color);
        // Strip order, top left, top right, bottom left, bottom right, so that four points make
        // two triangles.
        const float strip[] = {b.m_x_min, b.m_y_min, b.m_x_max, b.m_y_min, b.m_x_min, b.m_y_max, b.m_x_max, b.m_y_max};
        handler->draw_mesh_strip(strip, 4);
        handler->line_style_color(rgba(0, 0, 0, 255));
        handler->line_style_width(0.0f);
        // The first corner is repeated as the fifth point to close the outline.
        const float outline[] = {b.m_x_min, b.m_y_min, b.m_x_max, b.m_y_min, b.m_x_max,
                                 b.m_y_max, b.m_x_min, b.m_y_max, b.m_x_min, b.m_y_min};
        handler->draw_line_strip(outline, 5);
    }
    // Set on each call, because the handler is shared and may hold the choice of another field.
    if (handler)
        handler->m_pixel_snap = glyph_provider_scale(get_player()) == 1.0f && m_def && m_def->m_settings.grid_fit != 0;

    player* owner = get_player();
    bool recording = false;
    bool replayed = false;
    if (handler && owner && owner->m_render_caching && records_replayable())
    {
        if (m_cache_recorded && m_render_cache.is_valid(this))
        {
            handler->draw(&m_render_cache);
            replayed = true;
        }
        else
        {
            // From here on the handler records what is drawn, until the cache is taken away again
            // below.
            handler->set_render_cache(&m_render_cache);
            recording = true;
        }
    }
    if (!replayed)
    {
        bool plain_replaced = false;
        draw_filter_passes(&plain_replaced);
        if (m_records.size() > 0 && !plain_replaced)
            display_glyph_records(nullptr, this, m_records, m_def ? m_def->get_root_def() : nullptr, nullptr, 0, 0,
                                  0);
        if (recording)
        {
            // Recording must end before the cursor is drawn, or a replay would show the cursor at
            // an old position or after the focus is gone.
            handler->set_render_cache(nullptr);
            m_cache_recorded = true;
        }
    }
    if (m_focused)
        show_cursor();
    if (has_display_callback())
        do_display_callback();
}

void edit_text_character::show_cursor()
{
    render_handler* handler = s_render_handler;
    if (!handler)
        return;
    // Set again, since the passes before may have left another matrix in the handler.
    handler->set_matrix(get_world_matrix());
    handler->line_style_color(rgba(255, 0, 0, 255));
    handler->line_style_width(40.0f);
    const float line[] = {m_cursor_x, m_cursor_y, m_cursor_x, m_cursor_y + m_text_height};
    handler->draw_line_strip(line, 2);
}

} // namespace reel

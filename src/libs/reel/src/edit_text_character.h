#pragma once
// A dynamic or input text field: its text laid out into glyph runs (margins, indent, leading,
// letter spacing, kerning, line breaks, wrapping at the box, alignment, inline images and the
// HTML subset), its script members and variable binding, focus and editing keys, TextFormat
// exchange, and its drawing (border, pixel snapping, render cache, filter passes, cursor). The
// layout is rebuilt from scratch on every change.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/edit_text_character_def.h"
#include "src/libs/reel/src/html_reader.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/text.h"

namespace reel {

class as_textformat;
class font;
struct filter;
struct fn_call;

class edit_text_character : public character, public html_text_sink
{
public:
    typedef reel::text_attributes text_attributes;

    edit_text_character(player* owner, character* parent, edit_text_character_def* def, int id);
    ~edit_text_character() override;

    bool is(int code) const override { return code == 32 || code == 1 || code == 0; }
    // Pulls the bound variable's value in, then answers the text.
    const char* to_string() override;
    bool set_member(const zu_stringi& name, const as_value& value) override;
    bool get_member(const zu_stringi& name, as_value* out) override;
    // Set and kill focus, and key presses of an input field.
    bool on_event(const event_id& id) override;
    void advance(float dt) override;
    void recycle(character* parent, int id) override;
    // (x, y) in the parent's coordinates.
    character* get_topmost_mouse_entity(float x, float y) override;
    bool hit_test(float x, float y) override { return get_topmost_mouse_entity(x, y) != nullptr; }
    void update_world_matrix() override;
    void update_world_cxform() override;
    void display() override;
    character_def* get_character_def() override { return m_def.get_ptr(); }
    bool can_handle_mouse_event() override { return !m_def || !m_def->m_readonly; }

    edit_text_character_def* get_definition() const { return m_def.get_ptr(); }
    // Re-points a pooled field at a definition before it is recycled.
    void set_definition(edit_text_character_def* def) { m_def = def; }
    const zu_string& get_var_name() const;

    // Replaces the text (cut to the maximum length in bytes) and lays it out; the same bytes
    // change nothing.
    void set_text(const zu_string& text, bool html);
    // set_text, then the bound variable takes the text.
    void set_text_value(const zu_string& text, bool html);
    const zu_string& get_text() const { return m_text; }
    void format_text(bool html);
    void align_line(int alignment, int first_record, float line_end_x);
    void reset_bounding_box(float x, float y);
    void reset_format(as_textformat* format);
    // Writes the field's formatting into a TextFormat object.
    void get_format(as_object* format);

    // Glyph preloading for every filter of the field's own effect, then for the plain pass.
    void preload_glyphs();
    void preload_glyphs(const filter* effect);
    void show_cursor();

    // What the HTML reader lays out into.
    const zu_string& get_html_source() const override { return m_text; }
    text_attributes get_base_attributes() const override;
    player* get_html_player() const override { return get_player(); }
    void append_text(const zu_string& text, const text_attributes& attributes, bool html) override;
    void append_image(const zu_string& name, int width, int height) override;

    const array<text_glyph_record>& get_records() const { return m_records; }
    const rect& get_text_bounds() const { return m_text_bounds; }
    bool is_focused() const { return m_focused; }
    int get_cursor() const { return m_cursor; }
    void set_cursor(int cursor) { m_cursor = cursor; }
    float get_cursor_x() const { return m_cursor_x; }
    float get_cursor_y() const { return m_cursor_y; }
    font* get_font() const { return m_font.get_ptr(); }
    const rgba& get_text_color() const { return m_color; }
    const rgba& get_background_color() const { return m_background_color; }
    float get_text_height() const { return m_text_height; }
    int get_alignment() const { return m_alignment; }
    float get_letter_spacing() const { return m_letter_spacing; }
    render_cache& get_render_cache() { return m_render_cache; }
    // How many times the text has been laid out since the field was made.
    int get_layout_count() const { return m_layout_count; }

private:
    void init();
    void invalidate_render_cache();
    // The baseline of a run that would sit at y0: a lower one also moves the current line's
    // records down to it; a higher one keeps the line's.
    float run_baseline(float y0);
    // The bound variable's object and name; null when the field has none or it resolves nowhere.
    as_object* variable_target(zu_string* name);
    // Whether a recorded cache replays the whole field: only quads are recorded, so a field
    // that draws outlines, boxes or underlines is drawn afresh every time.
    bool records_replayable() const;
    void draw_filter_passes(bool* plain_replaced);
    void delete_char(int at);
    void insert_char(int at, char c);

    smart_ptr<edit_text_character_def> m_def;
    array<text_glyph_record> m_records;
    render_cache m_render_cache;
    bool m_cache_recorded = false;
    rect m_text_bounds;
    zu_string m_text;
    bool m_focused = false;
    int m_cursor = 0;
    float m_cursor_x = 0.0f, m_cursor_y = 0.0f;
    float m_pen_x = 0.0f, m_pen_y = 0.0f;
    int m_line_start = 0;
    int m_break_record = 0;
    int m_break_glyph = -1;
    rgba m_color;
    float m_text_height = 0.0f;
    smart_ptr<font> m_font;
    int m_alignment = 0;
    float m_left_margin = 0.0f, m_right_margin = 0.0f, m_indent = 0.0f, m_leading = 0.0f;
    float m_letter_spacing = 0.0f;
    rgba m_background_color;
    int m_layout_count = 0;
};

// The TextField constructor: a field of its own 0 x 0 definition with no parent.
void as_global_textfield_ctor(const fn_call& fn);
// TextField.setTextFormat(format) and TextField.getTextFormat().
void set_textformat(const fn_call& fn);
void get_textformat(const fn_call& fn);

} // namespace reel

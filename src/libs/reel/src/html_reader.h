#pragma once
// The small HTML subset that text fields accept: p, font (face, color, size), b, i, u and img.
// The reader walks the text once with a stack of text attributes and hands each run of plain
// text, with the attributes on top, to the field that lays it out.

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class font;
class player;

// The attributes of a run of text: font, size in twips, colour, underline.
struct text_attributes
{
    text_attributes();
    text_attributes(const text_attributes& other);
    text_attributes& operator=(const text_attributes& other);
    ~text_attributes();

    smart_ptr<font> m_font;
    int m_size = 0;
    rgba m_color;
    bool m_underline = false;
};

// What the reader lays its text out into: a text field.
class html_text_sink
{
public:
    virtual ~html_text_sink() = default;
    virtual const zu_string& get_html_source() const = 0;
    // The field's own font, text height, colour and no underline.
    virtual text_attributes get_base_attributes() const = 0;
    // The player that owns the fonts the tags make (null: font tags change no font).
    virtual player* get_html_player() const = 0;
    virtual void append_text(const zu_string& text, const text_attributes& attributes, bool html) = 0;
    virtual void append_image(const zu_string& name, int width, int height) = 0;
};

typedef hash<zu_stringi, zu_string, stringi_hash_functor<zu_stringi>> html_attributes;

class html_reader
{
public:
    html_reader();
    ~html_reader();

    void parse(html_text_sink* field);
    // The attributes of the text between the brackets of one tag, its name under "name";
    // false for a closing tag and for a malformed attribute.
    static bool parse_tag(html_attributes& attributes, const char* tag);

private:
    void push_font_tag(const html_attributes& attributes, player* owner);
    void push_style(player* owner, bool bold, bool italic);

    array<text_attributes> m_stack;
};

// A colour attribute: "#" and hex digits read from the last upwards, or a decimal value.
rgba html_color(const char* value);
// A size attribute applied to the size on top of the stack (twips).
int html_size(const char* value, int size);
// Reduces a text to the content of its first element, in place.
void removeHTML(zu_string& text);

} // namespace reel

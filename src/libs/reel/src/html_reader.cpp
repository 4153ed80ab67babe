/*
 * Turns a text field's markup into calls that append text and images to the field. The parse
 * method walks the source once from left to right: an opening tag may push a changed copy of the
 * current attributes, a closing tag pops one, and each run of plain text goes out with the
 * attributes on top. The bottom entry comes from the field and stays until the walk ends.
 * Attribute values pass from parse_tag to html_color and html_size, which accept malformed numbers
 * without reporting an error.
 */
#include "src/libs/reel/src/html_reader.h"

#include <cstdlib>
#include <cstring>

#include "src/libs/reel/src/inert_definitions.h"

namespace reel {

text_attributes::text_attributes() = default;
text_attributes::text_attributes(const text_attributes& other) = default;
text_attributes& text_attributes::operator=(const text_attributes& other) = default;
text_attributes::~text_attributes() = default;

html_reader::html_reader() = default;
html_reader::~html_reader() = default;

namespace {

// Characters that are not hex digits count as 0, so a malformed colour still gives a value.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// A new font of the player that starts as a copy of the given one (null when none can be made).
smart_ptr<font> derived_font(player* owner, const font* from)
{
    // Without a player the result is the given font itself, not a copy, so callers must test the
    // player before they change it.
    if (!owner)
        return smart_ptr<font>(const_cast<font*>(from));
    smart_ptr<font> made = new (swf::MEMHINT_DEFAULT) font(owner);
    if (made)
        made->copy_from(from);
    return made;
}

} // namespace

rgba html_color(const char* value)
{
    std::uint32_t bits = 0;
    if (value[0] == '#')
    {
        // The digits fill the lowest bits first, read from the last one backwards.
        const int n = static_cast<int>(std::strlen(value + 1));
        // value[n] is the last digit because value[0] is the '#'. "#F80" therefore gives 0x000F80,
        // that is red 0, green 15, blue 128; with more than six digits only the last six count.
        for (int i = 0; i < n && i < 6; ++i)
            bits |= static_cast<std::uint32_t>(hex_digit(value[n - i])) << (4 * i);
    }
    else
    {
        bits = static_cast<std::uint32_t>(std::strtol(value, nullptr, 10));
    }
    return rgba(static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits), 255);
}

int html_size(const char* value, int size)
{
    // Sizes are clamped to a sane range of 32-bit values before the arithmetic.
    const auto leading = [](const char* text) {
        // The clamp keeps n * 20 within two million, and the long long result makes the caller's
        // multiplication 64-bit.
        const long n = std::strtol(text, nullptr, 10);
        return static_cast<long long>(n < -100000 ? -100000 : (n > 100000 ? 100000 : n));
    };
    // The percent test comes before the sign tests, so "+50%" scales rather than adds: a size of
    // 240 becomes 120, and "150%" makes it 360.
    if (std::strchr(value, '%'))
        return static_cast<int>(size * leading(value) / 100);
    // Signed values are points relative to the current size, at 20 twips each: "+2" turns 240 into
    // 280 and "-2" turns it into 200.
    if (value[0] == '+')
        return static_cast<int>(size + leading(value + 1) * 20);
    if (value[0] == '-')
        return static_cast<int>(size - leading(value + 1) * 20);
    // Zero or text without a leading number keeps the current size; "12" gives 240.
    const long long n = leading(value);
    return n > 0 ? static_cast<int>(n * 20) : size;
}

bool html_reader::parse_tag(html_attributes& attributes, const char* tag)
{
    if (tag[0] == '/')
        return false;
    const char* space = std::strchr(tag, ' ');
    // A slash ends the name only when the tag has no space, so "br/" is named "br" while a slash
    // inside an attribute value does no harm.
    const char* name_end = space ? space : std::strchr(tag, '/');
    if (!name_end)
        name_end = tag + std::strlen(tag);
    attributes.set(zu_stringi("name"), zu_string(tag, static_cast<int>(name_end - tag)));

    const char* from = tag;
    while (const char* equal = std::strchr(from, '='))
    {
        // The attribute name is found by walking back from the '=' to the space before it.
        const char* name_start = equal;
        while (name_start > tag && name_start[-1] != ' ')
            --name_start;
        // Whichever quote comes first opens the value and only the same kind closes it, so a value
        // may contain the other kind.
        const char* dq = std::strchr(equal, '"');
        const char* sq = std::strchr(equal, '\'');
        const char* open = (dq && (!sq || dq < sq)) ? dq : sq;
        // Attributes stored before the malformed one remain in the table, and parse uses them
        // because it ignores the result.
        if (!open)
            return false;
        const char* close = std::strchr(open + 1, *open);
        if (!close)
            return false;
        attributes.set(zu_stringi(zu_string(name_start, static_cast<int>(equal - name_start))),
                       zu_string(open + 1, static_cast<int>(close - open - 1)));
        // Resuming after the closing quote keeps an '=' inside a value from being taken for
        // another attribute.
        from = close + 1;
    }
    return true;
}

void html_reader::push_font_tag(const html_attributes& attributes, player* owner)
{
    text_attributes changed = m_stack.back();
    zu_string value;
    if (attributes.get(zu_stringi("face"), &value))
    {
        changed.m_font = derived_font(owner, changed.m_font.get_ptr());
        if (changed.m_font && owner)
            changed.m_font->set_name(value);
    }
    if (attributes.get(zu_stringi("color"), &value) && value.length() > 0)
        changed.m_color = html_color(value.c_str());
    if (attributes.get(zu_stringi("size"), &value))
        changed.m_size = html_size(value.c_str(), changed.m_size);
    // Pushed even when no attribute changed anything, so that the closing tag has an entry to pop.
    m_stack.push_back(changed);
}

void html_reader::push_style(player* owner, bool bold, bool italic)
{
    text_attributes changed = m_stack.back();
    // With no player the font would be shared with the entries below, so it is left alone, but the
    // entry is still pushed to balance the closing tag.
    if (owner)
    {
        changed.m_font = derived_font(owner, changed.m_font.get_ptr());
        if (changed.m_font && bold)
            changed.m_font->set_bold(true);
        if (changed.m_font && italic)
            changed.m_font->set_italic(true);
    }
    m_stack.push_back(changed);
}

void html_reader::parse(html_text_sink* field)
{
    // This reference and the pointer taken from it are used during the whole walk, so the field
    // must not change its source while text or images are being appended.
    const zu_string& source = field->get_html_source();
    const int length = source.length();
    if (length == 0)
        return;
    const char* text = source.c_str();
    player* owner = field->get_html_player();
    m_stack.clear();
    m_stack.push_back(field->get_base_attributes());
    // The code below calls back() without checking, so the stack must hold the base entry.
    if (m_stack.size() == 0)
        return;
    int paragraphs = 0;
    int pos = 0;
    while (pos < length)
    {
        if (text[pos] == '<')
        {
            if (pos + 1 >= length)
                break;
            const char* close = static_cast<const char*>(std::memchr(text + pos, '>', length - pos));
            // An unclosed tag ends the walk and drops the rest: "a<b" yields only "a".
            if (!close)
                break;
            const int end = static_cast<int>(close - text);
            if (text[pos + 1] == '/')
            {
                // The closing tag's name is not compared. In "<b><i>x</b>y" the pop removes the
                // italic entry, so y is still bold.
                if (m_stack.size() > 1)
                    m_stack.pop_back();
                pos = end + 1;
                continue;
            }
            // The tag is copied into a string that grows with it: no tag is too long.
            const zu_string tag(text + pos + 1, end - pos - 1);
            html_attributes attributes;
            parse_tag(attributes, tag.c_str());
            zu_string name;
            attributes.get(zu_stringi("name"), &name);
            zu_string value;
            if (std::strcmp(name.c_str(), "p") == 0)
            {
                // The break goes before every paragraph except the first, so two paragraphs a and
                // b give "a", a newline, then "b".
                if (paragraphs != 0)
                    field->append_text(zu_string("\n"), m_stack.back(), true);
                ++paragraphs;
            }
            else if (std::strcmp(name.c_str(), "font") == 0)
                push_font_tag(attributes, owner);
            else if (std::strcmp(name.c_str(), "b") == 0)
                push_style(owner, true, false);
            else if (std::strcmp(name.c_str(), "i") == 0)
                push_style(owner, false, true);
            else if (std::strcmp(name.c_str(), "u") == 0)
            {
                text_attributes changed = m_stack.back();
                changed.m_underline = true;
                m_stack.push_back(changed);
            }
            else if (std::strcmp(name.c_str(), "img") == 0)
            {
                zu_string src, width, height;
                attributes.get(zu_stringi("src"), &src);
                attributes.get(zu_stringi("width"), &width);
                attributes.get(zu_stringi("height"), &height);
                field->append_image(src, std::atoi(width.c_str()), std::atoi(height.c_str()));
            }
            pos = end + 1;
            continue;
        }
        const char* next = static_cast<const char*>(std::memchr(text + pos, '<', length - pos));
        const int end = next ? static_cast<int>(next - text) : length;
        // The character at pos is not '<' here, so the run has at least one character and the loop
        // always advances.
        field->append_text(zu_string(text + pos, end - pos), m_stack.back(), true);
        pos = end;
    }
}

void removeHTML(zu_string& text)
{
    const char* start = text.c_str();
    const char* closing = std::strstr(start, "</");
    if (!closing)
        return;
    const char* open = closing;
    // Stops just after the last '>' before the closing tag, so nested markup yields the innermost
    // text: "<p><b>hi</b></p>" becomes "hi".
    while (open > start && open[-1] != '>')
        --open;
    // No '>' precedes the closing tag, so there is no element to extract and the text stays
    // unchanged.
    if (open == start)
        return;
    // The content is kept whole, however long.
    const zu_string content(open, static_cast<int>(closing - open));
    text = content;
}

} // namespace reel

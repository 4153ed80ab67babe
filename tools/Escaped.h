#pragma once
// Text read from a file (labels, export names, a resource file's magic) as the tools print it:
// control characters, the quote and the backslash escaped, so that a file cannot move the
// cursor, retitle the terminal or forge lines. Well-formed UTF-8 passes as it is, except the C1
// controls (U+0080 to U+009F, which some UTF-8 terminals obey as the escape does); any other byte
// of 0x80 or more is escaped, as an 8-bit terminal takes 0x9B for the escape that starts a
// control sequence.

#include <cstdio>
#include <string>
#include <string_view>

namespace tarn {
namespace tools {

// The length of the well-formed UTF-8 sequence of two or more bytes at the start of text, 0 when
// there is none there or it encodes a C1 control.
inline std::size_t utf8Length(std::string_view text)
{
    const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = at(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the second byte's range; later ones are 0x80 to 0xBF
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, low = lead == 0xC2 ? 0xA0 : 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else
        return 0;
    if (at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    return length;
}

// A byte as the escape \xNN.
inline void appendHexEscape(std::string& out, unsigned char byte)
{
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    out += code;
}

inline std::string escaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80)
        {
            if (const std::size_t length = utf8Length(text.substr(i)))
            {
                out.append(text.substr(i, length));
                i += length - 1;
            }
            else
                appendHexEscape(out, byte);
            continue;
        }
        switch (byte)
        {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                appendHexEscape(out, byte);
            else
                out += static_cast<char>(byte);
        }
    }
    return out;
}

inline std::string escaped(const char* text) { return escaped(std::string_view(text ? text : "")); }

} // namespace tools
} // namespace tarn

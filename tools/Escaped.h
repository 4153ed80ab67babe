#pragma once
// Text read from a file (labels, export names, a resource file's magic) as the tools print it:
// control characters, the quote and the backslash escaped, so that a file cannot move the
// cursor, retitle the terminal or forge lines.

#include <cstdio>
#include <string>
#include <string_view>

namespace tarn {
namespace tools {

inline std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte)
        {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
            {
                char code[5];
                std::snprintf(code, sizeof code, "\\x%02X", byte);
                out += code;
            }
            else
                out += static_cast<char>(byte);
        }
    }
    return out;
}

inline std::string escaped(const char* text) { return escaped(std::string_view(text ? text : "")); }

} // namespace tools
} // namespace tarn

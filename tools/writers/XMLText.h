#pragma once
// Writes a document given as bytes (each byte one character) in one of the encodings the
// engine's XML reader takes, with or without a byte-order mark.

#include <string>

namespace tarn {
namespace test {

enum class XMLEncoding
{
    Ascii,
    Utf8Mark,
    Utf16LE,
    Utf16LEMark,
    Utf16BE,
    Utf16BEMark,
    Utf32LE,
    Utf32LEMark,
    Utf32BE,
    Utf32BEMark
};

inline std::string encodeXML(const std::string& text, XMLEncoding encoding)
{
    int width = 1;
    bool bigEndian = false;
    bool mark = false;
    switch (encoding)
    {
    case XMLEncoding::Ascii: break;
    case XMLEncoding::Utf8Mark: return "\xEF\xBB\xBF" + text;
    case XMLEncoding::Utf16LE: width = 2; break;
    case XMLEncoding::Utf16LEMark: width = 2; mark = true; break;
    case XMLEncoding::Utf16BE: width = 2; bigEndian = true; break;
    case XMLEncoding::Utf16BEMark: width = 2; bigEndian = true; mark = true; break;
    case XMLEncoding::Utf32LE: width = 4; break;
    case XMLEncoding::Utf32LEMark: width = 4; mark = true; break;
    case XMLEncoding::Utf32BE: width = 4; bigEndian = true; break;
    case XMLEncoding::Utf32BEMark: width = 4; bigEndian = true; mark = true; break;
    }
    if (width == 1)
        return text;

    std::string out;
    auto put = [&](unsigned unit) {
        for (int i = 0; i < width; ++i)
        {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    if (mark)
        put(0xFEFF);
    for (unsigned char c : text)
        put(c);
    return out;
}

} // namespace test
} // namespace tarn

/*
 * Converts between UTF-8 and code points and prepares text for display. Decoding takes one
 * character per call and moves the caller's cursor, so a loop runs until it gets 0. Encoding uses
 * the same lead-byte scheme, with forms of up to six bytes, and appends at an index it advances.
 */
#include "src/libs/reel/src/base/utf8.h"

namespace reel {

namespace {
const std::uint32_t s_replacement = 0xFFFD;
}

std::uint32_t decode_next_unicode_character(const char** cursor)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    const unsigned char c = *p;
    if (c == 0)
        return 0;
    ++p;
    if (c < 0x80)
    {
        *cursor = reinterpret_cast<const char*>(p);
        return c;
    }
    int continuation;
    std::uint32_t value;
    // The high bits of the lead byte give the number of bytes to follow, its low bits the top of
    // the value. 0xE2 gives 2 bytes and value 2; 0x82 and 0xAC then bring it to 0x20AC.
    if ((c & 0xE0) == 0xC0) { continuation = 1; value = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { continuation = 2; value = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { continuation = 3; value = c & 0x07; }
    else if ((c & 0xFC) == 0xF8) { continuation = 4; value = c & 0x03; }
    else if ((c & 0xFE) == 0xFC) { continuation = 5; value = c & 0x01; }
    else
    {
        *cursor = reinterpret_cast<const char*>(p);
        // A continuation byte without a lead, 0xFE and 0xFF end here and use up one byte.
        return s_replacement;
    }
    for (int i = 0; i < continuation; ++i)
    {
        const unsigned char next = *p;
        if (next == 0)
        {
            *cursor = reinterpret_cast<const char*>(p);
            return 0;
        }
        if ((next & 0xC0) != 0x80)
        {
            // Left under the cursor: it starts the next character.
            *cursor = reinterpret_cast<const char*>(p);
            return s_replacement;
        }
        ++p;
        value = (value << 6) | (next & 0x3F);
    }
    *cursor = reinterpret_cast<const char*>(p);
    static const std::uint32_t s_lowest[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    // Rejects a value written in more bytes than it needs: 0xC0 0x80 decodes to 0, below the 0x80
    // that two bytes start at, so it cannot pass for the terminator.
    if (value < s_lowest[continuation])
        return s_replacement;
    if (continuation == 2 && ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF))
        return s_replacement;
    return value;
}

int encoded_length(std::uint32_t u)
{
    if (u < 0x80) return 1;
    if (u < 0x800) return 2;
    if (u < 0x10000) return 3;
    if (u < 0x200000) return 4;
    if (u < 0x4000000) return 5;
    if (u < 0x80000000u) return 6;
    return 0;
}

void encode_unicode_character(char* buffer, int* index, std::uint32_t u)
{
    static const unsigned char s_lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    const int length = encoded_length(u);
    if (length == 0)
        return;
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer) + *index;
    if (length == 1)
        out[0] = static_cast<unsigned char>(u);
    else
    {
        // For 0x20AC the length is 3 and the shift 12: 0xE0 + 2 gives 0xE2, and the remaining
        // groups of six bits give 0x82 and 0xAC.
        const int shift = 6 * (length - 1);
        out[0] = static_cast<unsigned char>(s_lead[length] + (u >> shift));
        for (int i = 1; i < length; ++i)
            out[i] = static_cast<unsigned char>(0x80 + ((u >> (6 * (length - 1 - i))) & 0x3F));
    }
    *index += length;
}

int format_utf_text(const char* source, char* destination, int destination_size, char key)
{
    if (!destination || destination_size < 1)
        return 0;
    int written = 0;
    if (source)
    {
        for (const char* p = source; *p; ++p)
        {
            const char c = *p;
            const char next = p[1];
            if (c == ' ' && (next == '!' || next == ':' || next == ';' || next == '?'))
            {
                // Both bytes and the terminator must fit, so a size of 3 has room for one no-break
                // space and nothing more.
                if (written + 2 >= destination_size)
                    break;
                destination[written++] = static_cast<char>(0xC2);
                destination[written++] = static_cast<char>(0xA0);
                continue;
            }
            if (written + 1 >= destination_size)
                break;
            destination[written++] = (c == key) ? '\x11' : c;
        }
    }
    destination[written] = 0;
    return written;
}

} // namespace reel

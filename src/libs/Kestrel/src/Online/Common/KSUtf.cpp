// The porting layer's text conversions between UTF-8 and 16-bit units (the online services send
// and receive UTF-8; the game keeps some texts as 16-bit units).

#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

// Encodes one unit; returns the bytes written (1 to 3).
int encodeUnit(unsigned int unit, char* output)
{
    // Each unit is encoded by itself, so no unit yields more than three bytes; the callers' 3 ×
    // count + 1 buffers rely on that bound.
    if (unit < 0x80)
    {
        output[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800)
    {
        // The top five bits go into the lead byte and the low six into the second: 0xE9 becomes
        // 0xC3 0xA9.
        output[0] = static_cast<char>(0xC0 | (unit >> 6));
        output[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    // Four, six and six bits: 0x20AC becomes 0xE2 0x82 0xAC.
    output[0] = static_cast<char>(0xE0 | (unit >> 12));
    output[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    output[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

// Bytes below 0x80 keep their value; from 0x80 up the high byte is filled with ones, so 0x80 gives
// 0xFF80.
unsigned short signExtended(unsigned char byte)
{
    return static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(byte)));
}

} // namespace

// The count alone ends the loop: a zero unit is written as a zero byte, so the length must be
// taken from the result. Null units give just the terminator.
int ConvertUnicodeToUTF8(char* output, const unsigned short* units, int count)
{
    int written = 0;
    for (int i = 0; units && i < count; ++i)
        written += encodeUnit(units[i], output + written);
    output[written] = 0;
    return written;
}

// Every step consumes at least one byte and writes one unit, which is why count + 1 units suffice.
// A zero byte does not stop it, so all `count` bytes must be readable.
int ConvertUTF8ToUnicode(unsigned short* output, const char* utf8, int count)
{
    int written = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    for (int at = 0; bytes && at < count;)
    {
        const unsigned char lead = bytes[at];
        // A sequence cut short by the count ends the conversion rather than read past it.
        if ((lead & 0xE0) == 0xE0)
        {
            if (at + 3 > count)
                break;
            output[written++] = static_cast<unsigned short>(((lead & 0x0F) << 12) | ((bytes[at + 1] & 0x3F) << 6) |
                                                            (bytes[at + 2] & 0x3F));
            at += 3;
        }
        else if ((lead & 0xC0) == 0xC0)
        {
            // Leads from 0xE0 up match this mask too, so the three-byte test has to come first.
            // 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
            if (at + 2 > count)
                break;
            output[written++] = static_cast<unsigned short>(((lead & 0x1F) << 6) | (bytes[at + 1] & 0x3F));
            at += 2;
        }
        else
        {
            output[written++] = signExtended(lead);
            ++at;
        }
    }
    output[written] = 0;
    return written;
}

int TranslateUtf82Unicode(unsigned short** output, const char* utf8, int count, bool allocate)
{
    if (!output || count < 0)
        return 0;
    // Allocating overwrites the caller's pointer without freeing what it held. Otherwise the
    // caller's own buffer must hold count + 1 units, since all of them are cleared below.
    if (allocate)
        *output = new unsigned short[static_cast<std::size_t>(count) + 1]();
    if (!*output)
        return 0;
    std::memset(*output, 0, (static_cast<std::size_t>(count) + 1) * sizeof(unsigned short));
    return ConvertUTF8ToUnicode(*output, utf8, count);
}

int TranslateUtf82WChar(wchar_t** output, const char* utf8, int count, bool allocate)
{
    if (!output || count < 0)
        return 0;
    // The conversion produces 16-bit units while wchar_t may be wider, so the units are built in a
    // temporary buffer and then widened one by one.
    unsigned short* units = new unsigned short[static_cast<std::size_t>(count) + 1]();
    const int converted = ConvertUTF8ToUnicode(units, utf8, count);
    if (allocate)
        *output = new wchar_t[static_cast<std::size_t>(count) + 1]();
    if (*output)
    {
        std::memset(*output, 0, (static_cast<std::size_t>(count) + 1) * sizeof(wchar_t));
        for (int i = 0; i < converted; ++i)
            (*output)[i] = static_cast<wchar_t>(units[i]);
    }
    delete[] units;
    return *output ? converted : 0;
}

int TranslateUnicode2Utf8(char** output, const unsigned short* units, int count, bool allocate)
{
    if (!output || count < 0)
        return 0;
    // Sized for the worst case of three bytes per unit plus the terminator: 4 units need 13 bytes.
    const std::size_t size = 3 * static_cast<std::size_t>(count) + 1;
    if (allocate)
        *output = new char[size]();
    if (!*output)
        return 0;
    std::memset(*output, 0, size);
    return ConvertUnicodeToUTF8(*output, units, count);
}

int TranslateWChar2Utf8(char** output, const wchar_t* characters, int count, bool allocate)
{
    if (!output || count < 0)
        return 0;
    unsigned short* units = new unsigned short[static_cast<std::size_t>(count) + 1]();
    // Only the low 16 bits of a character are kept, whatever the width of wchar_t.
    for (int i = 0; characters && i < count; ++i)
        units[i] = static_cast<unsigned short>(characters[i] & 0xFFFF);
    const int written = TranslateUnicode2Utf8(output, units, count, allocate);
    delete[] units;
    return written;
}

unsigned short* UTF8ToUnicode_Old(unsigned short* output, const char* utf8)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    std::size_t written = 0;
    for (std::size_t at = 0; bytes && bytes[at];)
    {
        const unsigned char lead = bytes[at];
        // The leading one bits of the lead give the sequence length: 0xE2 is 11100010, so three
        // bytes.
        int ones = 0;
        while (ones < 8 && (lead & (0x80 >> ones)))
            ++ones;
        // A plain byte, a stray continuation byte or a lead announcing more than five
        // continuation bytes stands for itself.
        if (ones < 2 || ones > 6)
        {
            output[written++] = ones == 0 ? lead : signExtended(lead);
            ++at;
            continue;
        }
        // The mask drops the length bits: for three ones 0x7F >> 3 is 0x0F, leaving 2 of 0xE2.
        unsigned int value = lead & (0x7F >> ones);
        std::size_t used = 1;
        // Stopping at a zero byte keeps a sequence cut short from running past the terminator; the
        // bits gathered so far become the unit.
        for (; used < static_cast<std::size_t>(ones) && bytes[at + used]; ++used)
            value = (value << 6) | (bytes[at + used] & 0x3F);
        output[written++] = static_cast<unsigned short>(value & 0xFFFF);
        at += used;
    }
    return output;
}

int ConvertUnicodeToUTF8_Old(char* output, const void* units)
{
    const auto* bytes = static_cast<const unsigned char*>(units);
    int written = 0;
    // Takes each unit's bytes when there is no output, so measuring and writing share one loop.
    char scratch[3];
    for (std::size_t i = 0; bytes; i += 2)
    {
        unsigned short unit = 0;
        // Copied bytewise because the text may sit at an odd address.
        std::memcpy(&unit, bytes + i, sizeof unit);
        if (unit == 0)
            break;
        written += encodeUnit(unit, output ? output + written : scratch);
    }
    if (output)
    {
        output[written] = 0;
        return written;
    }
    // The measured size counts the terminator, the written length does not: a lone 0xE9 gives 3
    // here and 2 above.
    return written + 1;
}

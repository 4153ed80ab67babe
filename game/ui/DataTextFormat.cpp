/*
 * Copies a text and replaces its conversions, each rebuilt from bounded pieces before snprintf
 * sees it. Arguments are used up in order, and the collected result is cut into the output at the
 * end.
 */
#include "game/ui/DataTextFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

void formatDataText(char* out, std::size_t size, const char* format, const FormatArgument* arguments, int count)
{
    if (!out || size == 0)
        return;
    std::string result;
    int next = 0;
    for (const char* p = format ? format : ""; *p; ++p)
    {
        if (*p != '%')
        {
            result += *p;
            continue;
        }
        if (p[1] == '%')
        {
            result += '%';
            ++p;
            continue;
        }
        // "%" flags width precision (each bounded), length modifiers skipped, conversion.
        std::string directive = "%";
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q) && directive.size() < 6)
            directive += *q++;
        // Digits after the third are read but dropped, so a width of 12345 becomes 123.
        for (int digits = 0; *q >= '0' && *q <= '9'; ++q)
            if (digits++ < 3)
                directive += *q;
        if (*q == '.')
        {
            directive += *q++;
            for (int digits = 0; *q >= '0' && *q <= '9'; ++q)
                if (digits++ < 3)
                    directive += *q;
        }
        // The modifiers in the text are dropped because numbers are held as long long; "ll" is
        // added below instead.
        while (*q && std::strchr("hlLqjzt", *q))
            ++q;
        const char conversion = *q;
        // A text that ends inside a conversion stops here; what was collected so far is still
        // written.
        if (!conversion)
            break;
        p = q;
        // An unknown conversion uses up no argument.
        if (!std::strchr("sdiuxXc", conversion) || next >= count)
            continue;
        const FormatArgument& argument = arguments[next++];
        // A wide field is cut to 511 characters.
        char piece[512];
        char number[32];
        // The argument's own type decides: a text is written as text under any accepted
        // conversion.
        if (conversion == 's' || argument.text)
        {
            const char* text = argument.text;
            if (!text)
            {
                std::snprintf(number, sizeof number, "%lld", argument.number);
                text = number;
            }
            std::snprintf(piece, sizeof piece, (directive + "s").c_str(), text);
        }
        else if (conversion == 'c')
            std::snprintf(piece, sizeof piece, (directive + "c").c_str(), static_cast<int>(argument.number & 0xFF));
        else if (conversion == 'd' || conversion == 'i')
            std::snprintf(piece, sizeof piece, (directive + "lld").c_str(), argument.number);
        else
            std::snprintf(piece, sizeof piece, (directive + "ll" + conversion).c_str(),
                          static_cast<unsigned long long>(argument.number));
        result += piece;
    }
    // Passed through "%s" so that a percent sign in the result is not read as a conversion.
    std::snprintf(out, size, "%s", result.c_str());
}

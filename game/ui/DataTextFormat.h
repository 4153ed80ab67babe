#pragma once
// Texts of the language files formatted with typed arguments. The texts are data: the
// conversions take the arguments in order, and a conversion beyond them or one that is not
// known (%n among them) writes nothing, so that no text can make the formatting read or write
// memory of its own.

#include <cstddef>

// One argument of a text from the language files.
struct FormatArgument
{
    const char* text;
    long long number;
};

inline FormatArgument textArgument(const char* text) { return {text ? text : "", 0}; }
inline FormatArgument numberArgument(long long number) { return {nullptr, number}; }

// %s a text, %d %i %u %x %X %c a number (a text given where a number is asked is written as
// text, and the other way round); flags, width and precision are kept. The result is cut to
// `size` bytes.
void formatDataText(char* out, std::size_t size, const char* format, const FormatArgument* arguments, int count);

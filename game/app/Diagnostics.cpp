#include "game/app/Diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "base/ConsoleLog.h"

namespace {

const int DEBUG_LINE_SIZE = 8192;

void printFormatted(const char* format, va_list arguments)
{
    if (!format)
        return;
    char buffer[DEBUG_LINE_SIZE];
    // Bounded: a longer text is cut instead of running past the buffer.
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    // The formatted text is printed as it is; a "%" it contains is not a format.
    std::fputs(buffer, stdout);
}

} // namespace

void appDebugLog(const char* format, ...)
{
    if (!tarn::console::gameLogShown())
        return;
    va_list arguments;
    va_start(arguments, format);
    printFormatted(format, arguments);
    va_end(arguments);
}

void appLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    printFormatted(format, arguments);
    va_end(arguments);
}

namespace sys {

void print(const char* format, ...)
{
    if (!tarn::console::gameLogShown())
        return;
    va_list arguments;
    va_start(arguments, format);
    printFormatted(format, arguments);
    va_end(arguments);
}

} // namespace sys

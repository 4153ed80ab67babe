/*
 * Formats each line into a 512-byte stack buffer, so longer text is cut to 511 characters. The
 * sink is atomic and loaded once per line, so the null test and the call see the same pointer.
 */
#include "src/libs/tamber/src/TamberLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace tamber
{

namespace
{
std::atomic<TamberLogSink> g_sink{nullptr};
} // namespace

void SetLogSink(TamberLogSink sink) { g_sink.store(sink); }

void Log(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);

    TamberLogSink sink = g_sink.load();
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "tamber: %s\n", line);
}

} // namespace tamber

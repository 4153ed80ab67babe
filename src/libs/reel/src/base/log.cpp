/*
 * Formats printf-style messages into one static buffer and hands the text, with an error flag, to
 * the current callback. The next message overwrites that buffer, so a callback that keeps the text
 * must copy it.
 */
#include "src/libs/reel/src/base/log.h"

#include <cstdarg>
#include <cstdio>

namespace reel {

namespace {

log_callback s_log_callback = standard_logger;
// Longer messages are cut to 499 bytes.
char s_log_buffer[500];

void log_v(bool error, const char* format, va_list args)
{
    // With the log off, the arguments are not even formatted.
    if (!s_log_callback)
        return;
    std::vsnprintf(s_log_buffer, sizeof(s_log_buffer), format, args);
    s_log_callback(error, s_log_buffer);
}

} // namespace

void register_log_callback(log_callback callback) { s_log_callback = callback; }

void log_msg(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_v(false, format, args);
    va_end(args);
}

void log_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_v(true, format, args);
    va_end(args);
}

void standard_logger(bool error, const char* text)
{
    std::fputs(text, error ? stderr : stdout);
}

} // namespace reel

#pragma once
// The player's log: one replaceable callback that receives every message, formatted into one
// shared 500-byte buffer. Messages carry their own line ends.

namespace reel {

typedef void (*log_callback)(bool error, const char* text);

// Replaces the callback; null switches the log off. At start-up it is standard_logger.
void register_log_callback(log_callback callback);

void log_msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the text unchanged to standard output, or to standard error for an error.
void standard_logger(bool error, const char* text);

} // namespace reel

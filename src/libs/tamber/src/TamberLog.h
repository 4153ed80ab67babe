#pragma once
// The sound engine's diagnostics: one line per event, written to standard error unless a sink
// is installed (the tests install one to read the lines).

namespace tamber
{

using TamberLogSink = void (*)(const char* line);

// Installs the sink that receives every line; null restores standard error.
void SetLogSink(TamberLogSink sink);

// Formats one line (without a trailing newline) and hands it to the sink.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tamber

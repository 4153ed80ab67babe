/*
 * Brings every log call down to one narrow string and passes it to add, which alone filters by
 * level and appends to Lines. A text and its hint are joined with a colon and a space, and a null
 * text or hint counts as empty. ScopedGlobalLogger puts such a logger into the engine's global
 * printer.
 */
#include "tests/support/RecordingLogger.h"

#include <cstdio>

#include "engine/core/os.h"

namespace tarn {
namespace test {

namespace {
// Keeps the low byte of each character, so only codes up to 255 survive: U+0142 turns into 'B'.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text & 0xFF));
    return out;
}
} // namespace

void RecordingLogger::add(std::string text, korin::ELOG_LEVEL level)
{
    if (level < Level)
        return;
    Lines.push_back({std::move(text), level});
}

void RecordingLogger::log(const char* text, korin::ELOG_LEVEL level) { add(text ? text : "", level); }

void RecordingLogger::log(const char* text, const char* hint, korin::ELOG_LEVEL level)
{
    add(std::string(text ? text : "") + ": " + (hint ? hint : ""), level);
}

void RecordingLogger::log(const wchar_t* text, const wchar_t* hint, korin::ELOG_LEVEL level)
{
    add(narrow(text) + ": " + narrow(hint), level);
}

void RecordingLogger::log(const wchar_t* text, korin::ELOG_LEVEL level) { add(narrow(text), level); }

void RecordingLogger::vlogf(korin::ELOG_LEVEL level, const char* format, va_list arguments)
{
    // The measuring pass uses up its argument list, so it gets a copy and the second pass reads
    // the original.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    add(std::move(text), level);
}

bool RecordingLogger::contains(const std::string& part) const
{
    for (const Line& line : Lines)
        if (line.text.find(part) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> RecordingLogger::texts() const
{
    std::vector<std::string> out;
    for (const Line& line : Lines)
        out.push_back(line.text);
    return out;
}

ScopedGlobalLogger::ScopedGlobalLogger() : Logger(new RecordingLogger), Previous(korin::os::Printer::Logger)
{
    korin::os::Printer::Logger = Logger;
}

ScopedGlobalLogger::~ScopedGlobalLogger()
{
    // The global pointer is put back before drop(), which may destroy the logger it pointed to.
    korin::os::Printer::Logger = Previous;
    Logger->drop();
}

} // namespace test
} // namespace tarn

#pragma once
// A logger double that keeps every line it is given, in order, with its level.
// Install it as the process-wide logger with ScopedGlobalLogger.

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "engine/ILogger.h"

namespace tarn {
namespace test {

class RecordingLogger : public korin::ILogger
{
public:
    struct Line
    {
        std::string text;
        korin::ELOG_LEVEL level;
    };

    korin::ELOG_LEVEL getLogLevel() const override { return Level; }
    void setLogLevel(korin::ELOG_LEVEL level) override { Level = level; }
    void log(const char* text, korin::ELOG_LEVEL level) override;
    void log(const char* text, const char* hint, korin::ELOG_LEVEL level) override;
    void log(const wchar_t* text, const wchar_t* hint, korin::ELOG_LEVEL level) override;
    void log(const wchar_t* text, korin::ELOG_LEVEL level) override;
    void vlogf(korin::ELOG_LEVEL level, const char* format, va_list arguments) override;

    // True when some line contains `part`.
    bool contains(const std::string& part) const;
    std::vector<std::string> texts() const;

    std::vector<Line> Lines;
    korin::ELOG_LEVEL Level = korin::ELL_INFORMATION;

private:
    void add(std::string text, korin::ELOG_LEVEL level);
};

// Makes a recording logger the process-wide one for a scope and restores the previous one after.
class ScopedGlobalLogger
{
public:
    ScopedGlobalLogger();
    ~ScopedGlobalLogger();
    ScopedGlobalLogger(const ScopedGlobalLogger&) = delete;
    ScopedGlobalLogger& operator=(const ScopedGlobalLogger&) = delete;

    RecordingLogger& logger() { return *Logger; }

private:
    RecordingLogger* Logger;
    korin::ILogger* Previous;
};

} // namespace test
} // namespace tarn

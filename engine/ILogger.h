/*
 * Declares the logging calls an implementation supplies and builds the printf-style one on top of
 * them, so formatted text takes the implementation's vlogf path.
 */
#pragma once
// The engine's log sink.

#include <cstdarg>

#include "engine/core/ELogLevel.h"
#include "engine/core/IReferenceCounted.h"

namespace korin {

class ILogger : public IReferenceCounted
{
public:
    virtual ELOG_LEVEL getLogLevel() const = 0;
    virtual void setLogLevel(ELOG_LEVEL level) = 0;
    virtual void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    virtual void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    virtual void log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    virtual void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION) = 0;
    virtual void vlogf(ELOG_LEVEL level, const char* format, va_list arguments) = 0;

    // The attribute counts the hidden this as argument 1, so the format is 3 and the values start
    // at 4.
    void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        va_list arguments;
        va_start(arguments, format);
        vlogf(level, format, arguments);
        va_end(arguments);
    }
};

} // namespace korin

#pragma once
// The engine's log sink: filters by level, offers each passing text to the application's
// event receiver as a log event and prints it to standard output unless the receiver
// absorbs it. Standard output shows information lines only when the console shows debug
// lines (base/ConsoleLog.h); the receiver gets every passing text either way.

#include "engine/ILogger.h"

namespace korin {

class IEventReceiver;

class CLogger : public ILogger
{
public:
    // The receiver is not counted and may be null.
    explicit CLogger(IEventReceiver* receiver);
    ~CLogger() override;

    ELOG_LEVEL getLogLevel() const override;
    void setLogLevel(ELOG_LEVEL level) override;
    void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION) override;
    void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION) override;
    void log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level = ELL_INFORMATION) override;
    void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION) override;
    void vlogf(ELOG_LEVEL level, const char* format, va_list arguments) override;

    void setReceiver(IEventReceiver* receiver);
    IEventReceiver* getReceiver() const { return Receiver; }

    // What the receiver is given of a formatted text: the buffer size and the longest text
    // (one byte for the terminator, one spare).
    static const int FormatBufferSize = 4000;
    static const int FormatLimit = 3998;

private:
    // A text passes when its level is not below the logger's; nothing else is done first.
    bool passes(ELOG_LEVEL level) const { return level >= LogLevel; }
    // Whether standard output shows a text of this level: warnings and errors always,
    // information with the debug lines.
    static bool printed(ELOG_LEVEL level);
    // True when the receiver absorbed the text.
    bool offerToReceiver(const char* text, ELOG_LEVEL level) const;

    ELOG_LEVEL LogLevel;
    IEventReceiver* Receiver;
};

} // namespace korin

#include "engine/CLogger.h"

#include <cstdio>

#include "base/ConsoleLog.h"

#include "engine/core/IEventReceiver.h"
#include "engine/core/korinMemory.h"
#include "engine/core/os.h"
#include "engine/core/stringUtil.h"

namespace korin {

using core::stringw2stringc;

CLogger::CLogger(IEventReceiver* receiver) : LogLevel(ELL_INFORMATION), Receiver(receiver) {}

CLogger::~CLogger() {}

ELOG_LEVEL CLogger::getLogLevel() const { return LogLevel; }

void CLogger::setLogLevel(ELOG_LEVEL level) { LogLevel = level; }

void CLogger::setReceiver(IEventReceiver* receiver) { Receiver = receiver; }

bool CLogger::printed(ELOG_LEVEL level)
{
    // Information lines print with the game's log: always in the game, as debug lines in the
    // tools.
    return level >= ELL_WARNING || tarn::console::gameLogShown();
}

bool CLogger::offerToReceiver(const char* text, ELOG_LEVEL level) const
{
    if (!Receiver)
        return false;
    SEvent event;
    event.EventType = EET_LOG_TEXT_EVENT;
    event.LogEvent.Reserved = 0;
    event.LogEvent.Text = text;
    event.LogEvent.Level = level;
    return Receiver->onEvent(event);
}

void CLogger::log(const char* text, ELOG_LEVEL level)
{
    if (!passes(level))
        return;
    if (!text)
        text = "";
    if (offerToReceiver(text, level) || !printed(level))
        return;
    // Printed as it is: a "%" in the text is not a format.
    std::printf("%s\n", text);
}

void CLogger::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    if (!passes(level))
        return;
    logf(level, "%s: %s", text ? text : "", hint ? hint : "");
}

void CLogger::log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level)
{
    if (!passes(level))
        return;
    const core::stringc narrowText = stringw2stringc(text);
    const core::stringc narrowHint = stringw2stringc(hint);
    logf(level, "%s: %s", narrowText.c_str(), narrowHint.c_str());
}

void CLogger::log(const wchar_t* text, ELOG_LEVEL level)
{
    if (!passes(level))
        return;
    const core::stringc narrowText = stringw2stringc(text);
    log(narrowText.c_str(), level);
}

void CLogger::vlogf(ELOG_LEVEL level, const char* format, va_list arguments)
{
    if (!passes(level))
        return;
    if (!format)
        format = "";

    if (Receiver)
    {
        // The text is formatted twice, once for the receiver and once for the output, and a
        // va_list can be walked only once: the receiver's formatting walks a copy.
        va_list receiverArguments;
        va_copy(receiverArguments, arguments);
        bool absorbed = false;
        char* buffer = new char[FormatBufferSize];
        if (buffer)
        {
            std::vsnprintf(buffer, FormatLimit, format, receiverArguments);
            absorbed = offerToReceiver(buffer, level);
            delete[] buffer;
        }
        va_end(receiverArguments);
        if (absorbed)
            return;
    }

    if (printed(level))
        os::Printer::vprint(format, arguments);
}

} // namespace korin

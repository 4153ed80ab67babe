/*
 * Stores log events in arrival order in Lines, which the query methods then search from the start;
 * nothing here empties the list, so counts cover all lines since a test last cleared it.
 */
#include "tests/support/LogCapture.h"

namespace tarn {
namespace test {

bool LogCapture::onEvent(const korin::SEvent& event)
{
    if (event.EventType != korin::EET_LOG_TEXT_EVENT)
        return false;
    // A null text is stored as an empty line, since a std::string cannot be built from null.
    Lines.push_back({event.LogEvent.Text ? event.LogEvent.Text : "", event.LogEvent.Level});
    return Absorb;
}

int LogCapture::count(const std::string& text) const
{
    int n = 0;
    for (const Line& line : Lines)
        if (line.text == text)
            ++n;
    return n;
}

bool LogCapture::contains(const std::string& part) const
{
    for (const Line& line : Lines)
        if (line.text.find(part) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> LogCapture::texts() const
{
    std::vector<std::string> out;
    for (const Line& line : Lines)
        out.push_back(line.text);
    return out;
}

} // namespace test
} // namespace tarn

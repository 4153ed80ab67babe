#pragma once
// Log capture through an event receiver: it records every log event (text and level) and
// absorbs it, so nothing reaches standard output. Other events pass on unabsorbed.

#include <string>
#include <vector>

#include "engine/core/IEventReceiver.h"

namespace tarn {
namespace test {

class LogCapture : public korin::IEventReceiver
{
public:
    struct Line
    {
        std::string text;
        korin::ELOG_LEVEL level;
    };

    bool onEvent(const korin::SEvent& event) override;

    // Number of lines equal to `text`, and of lines containing `part`.
    int count(const std::string& text) const;
    bool contains(const std::string& part) const;
    std::vector<std::string> texts() const;

    std::vector<Line> Lines;
    // False lets log events go on to standard output after they were recorded.
    bool Absorb = true;
};

} // namespace test
} // namespace tarn

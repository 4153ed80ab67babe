#include "base/ConsoleLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarn {
namespace console {
namespace {

// -1 until decided; then 0 or 1. The sound engine's threads print as well.
std::atomic<int> s_debugShown{-1};
// Set by the game program: its own log is always on.
std::atomic<bool> s_gameLogAlways{false};

const char* levelText()
{
    const char* value = std::getenv("TARN_LOG");
    return value ? value : "";
}

} // namespace

bool debugLinesShown()
{
    int shown = s_debugShown.load(std::memory_order_relaxed);
    if (shown < 0)
    {
        shown = std::strcmp(levelText(), "debug") == 0 ? 1 : 0;
        int undecided = -1;
        // A concurrent showDebugLines wins over the environment.
        if (!s_debugShown.compare_exchange_strong(undecided, shown))
            shown = undecided;
    }
    return shown != 0;
}

void showDebugLines(bool shown) { s_debugShown.store(shown ? 1 : 0); }

void showGameLogAlways(bool always) { s_gameLogAlways.store(always); }

bool gameLogShown() { return s_gameLogAlways.load(std::memory_order_relaxed) || debugLinesShown(); }

bool levelIsKnown()
{
    const char* value = levelText();
    return !*value || std::strcmp(value, "debug") == 0 || std::strcmp(value, "warning") == 0;
}

bool refuseUnknownLevel(const char* program)
{
    if (levelIsKnown())
        return false;
    std::fprintf(stderr, "%s: TARN_LOG=\"%s\" is not a log level (debug or warning)\n", program, levelText());
    return true;
}

} // namespace console
} // namespace tarn

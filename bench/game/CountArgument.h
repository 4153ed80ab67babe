#pragma once
// A whole-number operand of a measuring program's command line.

#include <cstdlib>

namespace tarn::bench
{

// True, with the value in `out`, when `text` is a whole number in [low, high] and nothing else.
inline bool parseCount(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace tarn::bench

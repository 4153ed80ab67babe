#pragma once
// Strings of the sound engine's own tables (zip entry names, music state names), held in the
// engine's memory, and the byte-wise order its maps keep them in.

#include <cstring>
#include <string>

#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

using TamberString = std::basic_string<char, std::char_traits<char>, TamberAllocator<char>>;

// Byte-wise (unsigned, as memcmp) over the common length; the shorter string first when that part
// is equal.
struct StringComp
{
    bool operator()(const TamberString& a, const TamberString& b) const
    {
        const std::size_t common = a.size() < b.size() ? a.size() : b.size();
        const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
        if (order != 0)
            return order < 0;
        return a.size() < b.size();
    }
};

using StringCompare = StringComp;

} // namespace tamber

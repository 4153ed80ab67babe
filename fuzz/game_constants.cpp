// The constants table read from any bytes, twice over (a reload keeps no stale values), then
// every value looked up.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/app/Constants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    if (size > 0x7FFFFFFF)
        return 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        LoadConstants(data, static_cast<int>(size));
        long sum = 0;
        for (std::size_t g = 0; g < g_constants->size(); ++g)
            for (std::size_t i = 0; i < (*g_constants)[g].size(); ++i)
                sum += GetConstant(static_cast<int>(g), static_cast<int>(i));
        (void)sum;
    }
    FreeConstants();
    return 0;
}

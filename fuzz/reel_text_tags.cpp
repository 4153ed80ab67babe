// The static text and font tags over hostile bodies: the first byte picks DefineText,
// DefineText2, DefineFont, DefineFont2 or DefineFont3, the rest is its body, which the target
// wraps into a one-frame movie and loads.

#include <cstddef>
#include <cstdint>

#include "fuzz/reel_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    static const std::uint16_t codes[] = {11, 33, 10, 48, 75};
    const std::uint16_t code = codes[data[0] % 5];
    fuzz::loadTagMovie("reel_text_tags", code, data + 1, size - 1, [](reel::movie_def_impl*) {});
    return 0;
}

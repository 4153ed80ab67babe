// The static text tags over hostile bodies: the first byte picks DefineText or DefineText2, the
// rest is its body, which the target wraps into a one-frame movie and loads.

#include <cstddef>
#include <cstdint>

#include "fuzz/reel_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const std::uint16_t code = (data[0] & 1) ? 33 : 11;
    fuzz::loadTagMovie(code, data + 1, size - 1, [](reel::movie_def_impl*) {});
    return 0;
}

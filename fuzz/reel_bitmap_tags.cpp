// The bitmap tags over hostile bodies: the first byte picks the tag (DefineBitsLossless,
// DefineBitsLossless2, the native image tag, the JPEG tags), the rest is its body, which the
// target wraps into a one-frame movie and loads.

#include <cstddef>
#include <cstdint>

#include "fuzz/reel_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint16_t codes[] = {20, 36, 200, 6, 21, 35, 8};
    if (size < 1 || size > 1 << 20)
        return 0;
    const std::uint16_t code = codes[data[0] % (sizeof(codes) / sizeof(codes[0]))];
    fuzz::loadTagMovie("reel_bitmap_tags", code, data + 1, size - 1, [](reel::movie_def_impl*) {});
    return 0;
}

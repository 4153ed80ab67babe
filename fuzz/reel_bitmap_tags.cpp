// The bitmap tags over hostile bodies: the first byte picks the tag (DefineBitsLossless,
// DefineBitsLossless2, the native image tag, the JPEG tags), the rest is its body, which the
// target wraps into a one-frame movie and loads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace {
std::vector<std::uint8_t> s_movie;

reel::zu_file* openInput(const char*)
{
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(s_movie.size()), s_movie.data());
}

void le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint16_t codes[] = {20, 36, 200, 6, 21, 35, 8};
    if (size < 1 || size > 1 << 20)
        return 0;
    const std::uint16_t code = codes[data[0] % (sizeof(codes) / sizeof(codes[0]))];
    std::vector<std::uint8_t> body;
    // The frame rectangle (5-bit sizes of 0), rate and count.
    le(body, 0, 1);
    le(body, 24 << 8, 2);
    le(body, 1, 2);
    le(body, static_cast<std::uint32_t>(code << 6 | 0x3F), 2);
    le(body, static_cast<std::uint32_t>(size - 1), 4);
    body.insert(body.end(), data + 1, data + size);
    le(body, 1 << 6, 2);
    le(body, 0, 2);
    s_movie = {'F', 'W', 'S', 10};
    le(s_movie, static_cast<std::uint32_t>(8 + body.size()), 4);
    s_movie.insert(s_movie.end(), body.begin(), body.end());

    reel::register_log_callback(nullptr);
    reel::register_file_opener_callback(openInput);
    reel::init_memory_allocator();
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        player->create_movie("bitmap.swf");
    }
    reel::clears_tag_loaders();
    reel::close_memory_allocator();
    return 0;
}

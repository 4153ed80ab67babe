// The interpreter over hostile byte code: the input is the body of a DoAction tag in the first
// frame of a two-frame movie, which is loaded as a running movie and advanced three times, so
// the code runs against a built root with its clip, environment and global object. Every run is
// bounded by an action limit; calls by the interpreter's nesting limit.

#include <cstddef>
#include <cstdint>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::vector<std::uint8_t> body;
    // The frame rectangle (5-bit sizes of 0), rate and two frames.
    fuzz::reelLE(body, 0, 1);
    fuzz::reelLE(body, 24 << 8, 2);
    fuzz::reelLE(body, 2, 2);
    fuzz::reelLE(body, static_cast<std::uint32_t>(12 << 6 | 0x3F), 2);
    fuzz::reelLE(body, static_cast<std::uint32_t>(size), 4);
    body.insert(body.end(), data, data + size);
    fuzz::reelLE(body, 1 << 6, 2);
    fuzz::reelLE(body, 1 << 6, 2);
    fuzz::reelLE(body, 0, 2);
    std::vector<std::uint8_t>& movie = fuzz::reelMovie();
    movie = {'F', 'W', 'S', 10};
    fuzz::reelLE(movie, static_cast<std::uint32_t>(8 + body.size()), 4);
    movie.insert(movie.end(), body.begin(), body.end());

    fuzz::openReelHeap([] {
        reel::ensure_loaders_registered();
        reel::standard_method_map_init();
    });
    reel::register_file_opener_callback([](const char*) {
        return new (swf::MEMHINT_DEFAULT) reel::zu_file(reel::zu_file::memory_buffer,
                                                         static_cast<int>(fuzz::reelMovie().size()),
                                                         fuzz::reelMovie().data());
    });
    reel::set_action_limit(20000);
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        reel::smart_ptr<reel::root> r = player->load_file("code.swf");
        for (int i = 0; r && i < 3; ++i)
            r->advance(0.05f, false);
        r = nullptr;
        reel::release_script_heap(player.get_ptr());
    }
    // new of an unknown class enters its name in the plug-in table, which the put-back empties.
    fuzz::putBackReelHeap("reel_avm1");
    return 0;
}

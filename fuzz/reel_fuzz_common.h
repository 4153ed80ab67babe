#pragma once
// Shared by the SWF tag fuzz targets: a one-frame movie around one hostile tag body, loaded by a
// player on its own context with the allocator on, and by their seeders: the body of a tag the
// SWF builder wrote, behind a selector byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_avm2.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace fuzz {

// Closes the player's allocator as the game does when it finishes: the process-wide tables that
// live in the allocator's memory (tag loaders, plugin libraries, standard names and methods, the
// disassembler's) are cleared first, so that the next input does not find them freed.
inline void closeReel()
{
    reel::clears_tag_loaders();
    reel::clear_shared_libs();
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clear_disasm();
    reel::close_memory_allocator();
}

inline std::vector<std::uint8_t>& reelMovie()
{
    static std::vector<std::uint8_t> movie;
    return movie;
}

inline void reelLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Loads a movie of one frame holding one tag of the code with the body, and hands its
// definition (null when it did not load) to `inspect` while the player lives.
template<class Inspect>
void loadTagMovie(std::uint16_t code, const std::uint8_t* data, std::size_t size, Inspect inspect)
{
    std::vector<std::uint8_t> body;
    // The frame rectangle (5-bit sizes of 0), rate and count.
    reelLE(body, 0, 1);
    reelLE(body, 24 << 8, 2);
    reelLE(body, 1, 2);
    reelLE(body, static_cast<std::uint32_t>(code << 6 | 0x3F), 2);
    reelLE(body, static_cast<std::uint32_t>(size), 4);
    body.insert(body.end(), data, data + size);
    reelLE(body, 1 << 6, 2);
    reelLE(body, 0, 2);
    std::vector<std::uint8_t>& movie = reelMovie();
    movie = {'F', 'W', 'S', 10};
    reelLE(movie, static_cast<std::uint32_t>(8 + body.size()), 4);
    movie.insert(movie.end(), body.begin(), body.end());

    reel::register_log_callback(nullptr);
    reel::register_file_opener_callback([](const char*) {
        return new (swf::MEMHINT_DEFAULT) reel::zu_file(reel::zu_file::memory_buffer,
                                                         static_cast<int>(reelMovie().size()), reelMovie().data());
    });
    reel::init_memory_allocator();
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        inspect(player->create_movie("tag.swf"));
    }
    closeReel();
}

} // namespace fuzz

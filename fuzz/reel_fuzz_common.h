#pragma once
// Shared by the movie-player fuzz targets: the player's allocator kept from one input to the next
// and put back after each, and a one-frame movie around one hostile tag body, loaded by a player
// on its own context.
//
// Opening the allocator and filling its slabs cost more than most inputs: the slabs come zeroed
// from the host, so every input paid for their pages again. The allocator and the tables that
// are the same for every input (the tag loaders, the standard methods where a target uses them)
// are therefore made on the first input and kept. Each input still makes its own context and
// player, since a kept player would carry the input's interned strings, script globals and pooled
// instances into the next. After the input the tables it may have filled are emptied and every
// allocator unit it took must be back (or the input is reported as a leak: the kept allocator
// would otherwise hide a leaked object), so each input starts from the warm-up's state and a
// reproducer fails alone as it failed in a run. Free units keep the bytes of their last use, as
// in the game, whose allocator stays open too; zeroing them and putting back their order after
// each input cost a third of a short input's time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/unit_heap.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_avm2.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace fuzz {

namespace detail {

constexpr int k_reel_size_classes = 8;

struct KeptReelHeap
{
    bool open = false;
    // Bytes in use in each size class after the warm-up.
    int used[k_reel_size_classes] = {};
};

inline KeptReelHeap& keptReelHeap()
{
    static KeptReelHeap kept;
    return kept;
}

// Empties the process-wide tables an input may fill (plug-in names a script asked for, the
// disassembler's table, strings interned without a player, the event names, the standard member
// names).
inline void clearInputTables()
{
    reel::clear_shared_libs();
    reel::clear_disasm();
    reel::clear_static_strings();
    reel::clear_standard_fnames();
    reel::clear_standard_property_map();
}

} // namespace detail

// Opens the kept allocator on the first call: `warm` makes the tables every input shares, then
// the allocator's state is noted. Later calls do nothing.
template<class Warm>
void openReelHeap(Warm warm)
{
    detail::KeptReelHeap& kept = detail::keptReelHeap();
    if (kept.open)
        return;
    kept.open = true;
    reel::register_log_callback(nullptr);
    reel::init_memory_allocator();
    warm();
    detail::clearInputTables();
    for (int i = 0; i < detail::k_reel_size_classes; ++i)
        kept.used[i] = reel::get_size_class(i)->GetUsedHeap();
}

// The kept allocator with only the tag loaders made ahead.
inline void openReelHeap()
{
    openReelHeap([] { reel::ensure_loaders_registered(); });
}

// Puts the kept allocator back as the warm-up left it, once everything the input made is gone;
// a unit the input left in use is reported as a leak (the process ends), like any other finding.
inline void putBackReelHeap(const char* target)
{
    detail::KeptReelHeap& kept = detail::keptReelHeap();
    detail::clearInputTables();
    for (int i = 0; i < detail::k_reel_size_classes; ++i)
    {
        const reel::GrowableUnitHeap* heap = reel::get_size_class(i);
        const int used = heap->GetUsedHeap();
        if (used <= kept.used[i])
            continue;
        std::fprintf(stderr, "%s: leak: %d bytes of %d-byte units in use after the input, %d before\n", target, used,
                     heap->GetUnitSize(), kept.used[i]);
        std::abort();
    }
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

// Loads a movie of one frame holding one tag of the code with the body on the kept allocator, and
// hands its definition (null when it did not load) to `inspect` while the player lives; `target`
// names the target in a leak report.
template<class Inspect>
void loadTagMovie(const char* target, std::uint16_t code, const std::uint8_t* data, std::size_t size, Inspect inspect)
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

    openReelHeap();
    reel::register_file_opener_callback([](const char*) {
        return new (swf::MEMHINT_DEFAULT) reel::zu_file(reel::zu_file::memory_buffer,
                                                         static_cast<int>(reelMovie().size()), reelMovie().data());
    });
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        inspect(player->create_movie("tag.swf"));
    }
    putBackReelHeap(target);
}

} // namespace fuzz

// Shape-cache files (".gsc" beside a movie): the player reads the cached meshes of a fixed movie's
// shapes from hostile bytes, then draws the movie into a recording render handler at two times,
// so that the meshes read are drawn and tolerances not in the file are tessellated beside them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/reel_shape_cache_movie.h"
#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tests/support/RecordingRenderHandler.h"

namespace
{

std::vector<std::uint8_t> Movie;
const std::uint8_t* Cache = nullptr;
int CacheSize = 0;

reel::zu_file* open(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length > 4 && std::strcmp(path + length - 4, ".gsc") == 0)
        return new (swf::MEMHINT_DEFAULT) reel::zu_file(reel::zu_file::memory_buffer, CacheSize, Cache);
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(Movie.size()), Movie.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Movie = fuzz::shapeCacheMovie();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    Cache = data;
    CacheSize = static_cast<int>(size);
    fuzz::openReelHeap();
    reel::register_file_opener_callback(open);
    reel::set_use_cache_files(true);
    {
        tarn::test::InstalledRenderHandler installed;
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        if (reel::smart_ptr<reel::root> r = player->load_file("shapes.swf"))
        {
            r->display();
            r->advance(0.1f, false);
            r->display();
        }
    }
    fuzz::putBackReelHeap("reel_shape_cache");
    reel::set_use_cache_files(false);
    return 0;
}

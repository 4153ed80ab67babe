// The movie loader over a hostile FWS or CWS file: the header, the tag loop and every tag loader,
// nested sprites and imports; then the movie runs a few frames (places, removes, gotos back and
// forth, buttons) and is picked at and drawn without a renderer. Every path the movie imports is served the same bytes, so that
// import chains and cycles are exercised too.

#include <cstddef>
#include <cstdint>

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

namespace {
const std::uint8_t* s_data = nullptr;
int s_size = 0;

reel::zu_file* openInput(const char*)
{
    return new (swf::MEMHINT_DEFAULT) reel::zu_file(reel::zu_file::memory_buffer, s_size, s_data);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    s_data = data;
    s_size = static_cast<int>(size);
    fuzz::openReelHeap();
    reel::register_file_opener_callback(openInput);
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        player->set_workdir("dir/");
        if (reel::movie_def_impl* def = player->create_movie("movie.swf"))
        {
            for (int f = 0; f < def->get_frame_count(); ++f)
                def->get_playlist(f);
            def->get_labeled_frame(reel::zu_stringi("a"), nullptr);
        }
        if (reel::smart_ptr<reel::root> r = player->load_file("movie.swf"))
        {
            for (int i = 0; i < 4; ++i)
                r->advance(0.1f, false);
            if (reel::character* movie = r->get_root_movie())
            {
                movie->goto_frame(movie->get_frame_count() - 1);
                movie->goto_frame(0);
                r->advance(0.1f, false);
                movie->get_topmost_mouse_entity(100.0f, 100.0f);
            }
            r->display();
        }
    }
    fuzz::putBackReelHeap("reel_movie_loader");
    return 0;
}

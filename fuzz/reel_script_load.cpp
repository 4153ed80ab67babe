// The movie player's script loads over a hostile file: a fixed movie whose first frame's script
// loads the input into a named clip with loadMovie, as a picture into a second clip (the image
// path, read by the texture manager of a driver that draws nothing), through a MovieClipLoader's
// loadClip into a third, and last into _root, which the loaded movie replaces; the movie then
// runs a few frames and is drawn without a renderer.
// The paths the scripts name are served the input; the fixed movie is served for its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/CNullDriver.h"
#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace
{

using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;

const std::uint8_t* s_data = nullptr;
int s_size = 0;

// clip.loadMovie(url); the result dropped.
void loadMovie(Avm1Asm& code, const char* clip, const char* url)
{
    code.push({Avm1Item::String(url), Avm1Item::Int(1), Avm1Item::String(clip)})
        .op(Avm1Asm::GetVariable)
        .push({Avm1Item::String("loadMovie")})
        .op(Avm1Asm::CallMethod)
        .op(Avm1Asm::Pop);
}

const std::vector<std::uint8_t>& hostMovie()
{
    static const std::vector<std::uint8_t> file = []
    {
        tarn::test::SwfMovie movie;
        movie.frameCount = 2;
        tarn::test::SwfTags empty;
        empty.showFrame();
        movie.defineSprite(1, 1, empty);
        tarn::test::placeNamed(movie, 1, 1, "child");
        tarn::test::placeNamed(movie, 1, 2, "picture");
        tarn::test::placeNamed(movie, 1, 3, "target");
        Avm1Asm code;
        loadMovie(code, "child", "child.swf");
        loadMovie(code, "picture", "picture.png");
        // var loader = new MovieClipLoader(); loader.loadClip("clip.swf", "target");
        code.push({Avm1Item::String("loader"), Avm1Item::Int(0), Avm1Item::String("MovieClipLoader")})
            .op(Avm1Asm::NewObject)
            .op(Avm1Asm::SetVariable)
            .push({Avm1Item::String("target"), Avm1Item::String("clip.swf"), Avm1Item::Int(2),
                   Avm1Item::String("loader")})
            .op(Avm1Asm::GetVariable)
            .push({Avm1Item::String("loadClip")})
            .op(Avm1Asm::CallMethod)
            .op(Avm1Asm::Pop);
        code.end();
        movie.doAction(code.bytes());
        movie.showFrame();
        Avm1Asm last;
        loadMovie(last, "_root", "root.swf");
        last.op(Avm1Asm::Stop).end();
        movie.doAction(last.bytes());
        movie.showFrame();
        return movie.file();
    }();
    return file;
}

reel::zu_file* open(const char* path)
{
    const bool host = path && std::strstr(path, "host.swf");
    const std::uint8_t* data = host ? hostMovie().data() : s_data;
    const int size = host ? static_cast<int>(hostMovie().size()) : s_size;
    return new (swf::MEMHINT_DEFAULT) reel::zu_file(reel::zu_file::memory_buffer, size, data);
}


// Plays the host movie with the bytes served for every path it loads.
void play(const std::uint8_t* data, std::size_t size)
{
    s_data = data;
    s_size = static_cast<int>(size);
    reel::register_file_opener_callback(open);
    reel::set_action_limit(20000);
    // The picture goes through the engine's image loaders of a driver that draws nothing.
    boost::intrusive_ptr<korin::video::IVideoDriver> driver(korin::video::createNullDriver(nullptr), false);
    reel::player_context context;
    context.set_video_driver(driver.get());
    reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
    if (reel::smart_ptr<reel::root> r = player->load_file("host.swf"))
    {
        for (int i = 0; i < 5; ++i)
            r->advance(0.05f, false);
        r->display();
    }
    reel::release_script_heap(player.get_ptr());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    hostMovie();
    // The warm-up plays the host movie once with nothing to load, so that what the player makes
    // once a process (the loaders' and interpreter's tables) is counted before the first input.
    fuzz::openReelHeap([] {
        reel::ensure_loaders_registered();
        reel::standard_method_map_init();
        play(nullptr, 0);
    });
    play(data, size);
    fuzz::putBackReelHeap("reel_script_load");
    return 0;
}

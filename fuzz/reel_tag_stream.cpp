// The tags no other movie input reaches on its own, as a stream of tags behind a movie header:
// the sound tags with a sound handler installed (event sounds of every format, ADPCM decoded;
// stream heads and blocks; button sounds), CSMTextSettings, font names, symbol classes, scene
// and frame-label data, metadata, tab indices, debugger and file-attribute tags. The movie then
// runs a few frames, so that started sounds and stream blocks reach the handler.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sound.h"

namespace
{

// Reads every byte it is given, so that a read past a tag's data shows.
class TouchingSoundHandler : public reel::sound_handler
{
public:
    int define_sample(const void* data, int size, int, int, int, bool) override
    {
        touch(data, size);
        return Next++;
    }
    void append_sample_data(int, const void* data, int size) override { touch(data, size); }
    void start_sample(int, int) override {}
    void stop_sample(int) override {}
    void stop_all_sounds() override {}
    void release_sample(int) override {}
    bool is_available() const override { return true; }
    void notify_play_state(int, int) override {}

    unsigned Sum = 0;

private:
    void touch(const void* data, int size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (int i = 0; data && i < size; ++i)
            Sum += bytes[i];
    }
    int Next = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    std::vector<std::uint8_t>& movie = fuzz::reelMovie();
    movie = {'F', 'W', 'S', 10};
    // The header's length, then the frame rectangle (5-bit sizes of 0), rate and frame count.
    fuzz::reelLE(movie, static_cast<std::uint32_t>(8 + 5 + size + 2), 4);
    fuzz::reelLE(movie, 0, 1);
    fuzz::reelLE(movie, 24 << 8, 2);
    fuzz::reelLE(movie, 2, 2);
    movie.insert(movie.end(), data, data + size);
    fuzz::reelLE(movie, 0, 2);

    TouchingSoundHandler handler;
    reel::set_sound_handler(&handler);
    fuzz::openReelHeap();
    reel::register_file_opener_callback(
        [](const char*)
        {
            return new (swf::MEMHINT_DEFAULT) reel::zu_file(
                reel::zu_file::memory_buffer, static_cast<int>(fuzz::reelMovie().size()), fuzz::reelMovie().data());
        });
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        if (reel::smart_ptr<reel::root> r = player->load_file("tags.swf"))
        {
            for (int i = 0; i < 3; ++i)
                r->advance(0.1f, false);
            if (reel::character* root = r->get_root_movie())
            {
                root->goto_frame(0);
                r->advance(0.1f, false);
            }
        }
    }
    fuzz::putBackReelHeap("reel_tag_stream");
    reel::set_sound_handler(nullptr);
    return 0;
}

// `swf render`: a movie's frame drawn through the render handler on the OpenGL ES 2 driver.

#include "tools/swf/render.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/AppPath.h"
#include "engine/video/IVideoDriver.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_render_handler_korin.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/zlib_adapter.h"
#include "tools/offscreen/Offscreen.h"
#include "tools/writers/ResourceFileWriter.h"

namespace swf_tool {

namespace {

using namespace korin;

// Pictures larger than this are refused (the frame size comes from the file).
constexpr int kMaxSide = 4096;


// The frame rectangle of the movie's header, in twips; false when the file is no movie.
bool readFrame(const char* path, reel::rect& frame)
{
    reel::zu_file* file = reel::open_host_file(path);
    if (!file)
        return false;
    // Zeroed, so that after a short read the signature is compared with zeros and not with
    // leftover memory.
    unsigned char header[8] = {};
    const bool compressed = file->read_bytes(header, 8) == 8 && std::memcmp(header, "CWS", 3) == 0;
    if (!compressed && std::memcmp(header, "FWS", 3) != 0)
    {
        reel::delete_internal(file);
        return false;
    }
    // The first 8 bytes are plain in both kinds of movie. In a CWS file the zlib data starts right
    // after them, which is where the file now stands.
    reel::zu_file* body = compressed ? reel::zlib_adapter::make_inflater(file) : reel::get_buffered_file(file);
    bool ok = false;
    {
        reel::stream in(body, compressed);
        // The rectangle is a 5-bit field width and four fields of at most 31 bits, 129 bits or 17
        // bytes in all, so it fits below this limit even when positions count the 8 header bytes.
        in.set_limit(32);
        frame.read(&in);
        // Data that ran out inside the rectangle would leave made-up sides, so the result depends
        // on it. The stream is asked here because it goes out of scope before the body it reads is
        // deleted.
        ok = !in.input_ended();
    }
    // The body reads through the file, so it goes first.
    reel::delete_internal(body);
    reel::delete_internal(file);
    return ok;
}

// Removes the temporary application folder when the tool ends.
struct TemporaryFolder
{
    // Stays empty until the folder has been made, and the destructor then removes nothing.
    std::string path;
    ~TemporaryFolder()
    {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

// Whether the file can be a movie: a file (not a folder) that opens and starts with an SWF
// signature. Says why not on standard error.
// Text in device fonts is drawn with this face whatever font the movie names.
const char* const kDeviceFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool deviceFontFile(const char*, bool, bool, char* buffer, int size)
{
    // snprintf returns the length the whole path needs, so a buffer that is too small gives false
    // and not a path cut short that looks valid.
    return std::snprintf(buffer, static_cast<std::size_t>(size), "%s", kDeviceFont) < size;
}

bool looksLikeMovie(const char* path)
{
    struct stat info{};
    if (stat(path, &info) != 0)
    {
        std::fprintf(stderr, "swf: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // On Linux fopen can open a folder for reading and the read then fails, so without this test a
    // folder would be reported as an empty file.
    if (S_ISDIR(info.st_mode))
    {
        std::fprintf(stderr, "swf: %s is a folder, not an SWF movie\n", path);
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
    {
        std::fprintf(stderr, "swf: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    unsigned char header[8] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // The signature as far as the file holds it: a file that starts as a movie does but ends
    // inside the header is a movie cut short, not one of another kind.
    const std::size_t signature = got < 3 ? got : 3;
    // A two-byte file "FW" is compared over two bytes, matches, and goes on to the "cut short"
    // message below. An empty file needs its own test because a comparison over zero bytes counts
    // as equal.
    if (got == 0 || (std::memcmp(header, "FWS", signature) != 0 && std::memcmp(header, "CWS", signature) != 0))
    {
        std::fprintf(stderr, "swf: %s is not an SWF movie (%s)\n", path,
                     got == 0 ? "the file is empty" : "no FWS or CWS signature");
        return false;
    }
    if (got < sizeof header)
    {
        std::fprintf(stderr, "swf: %s is cut short: its %zu bytes end inside the %zu-byte header\n", path, got,
                     sizeof header);
        return false;
    }
    return true;
}

bool readWhole(const char* path, const reel::movie_def_impl& def)
{
    // Both figures come from the loaded definition, so this is asked after loading; in `run` and
    // `render` it follows the playing.
    if (def.get_loaded_bytes() >= def.get_file_bytes())
        return true;
    std::fprintf(stderr, "swf: %s is cut short: its data ends at byte %d of the %d its header declares\n", path,
                 def.get_loaded_bytes(), def.get_file_bytes());
    return false;
}

// The checks on the file come first, while there is nothing to undo. After them come the context,
// the temporary folder, the device and the player, and they are taken down in the reverse order.
// Once the device exists, failures set `status` and fall through to the common clean-up instead of
// returning.
int render(const char* path, const char* out, int frame)
{
    if (!looksLikeMovie(path))
        return 1;
    reel::rect bounds;
    if (!readFrame(path, bounds))
    {
        std::fprintf(stderr, "swf: %s is not an SWF movie\n", path);
        return 1;
    }
    // Twenty twips make a pixel: a rectangle 11000 twips wide gives 550.
    const float w = (bounds.m_x_max - bounds.m_x_min) / 20.0f, h = (bounds.m_y_max - bounds.m_y_min) / 20.0f;
    // Written as a negated "all in range", so that a NaN, which fails every comparison, is refused
    // too. A rectangle with swapped sides gives a negative size and is refused as well.
    if (!(w >= 1.0f && h >= 1.0f && w <= kMaxSide && h <= kMaxSide))
    {
        std::fprintf(stderr, "swf: the frame of %s is %g x %g pixels; 1 to %d are drawn\n", path, w, h, kMaxSide);
        return 1;
    }
    // Rounds to the nearest pixel, so 100.5 becomes 101; the upper limit of 4096 stays 4096.
    const int width = static_cast<int>(w + 0.5f), height = static_cast<int>(h + 0.5f);

    std::string error;
    // Opened before the device, whose driver needs a GL context to start, and destroyed after
    // device->drop() because it lives until the function returns.
    tarn::tools::OffscreenContext context;
    if (!context.open(width, height, error))
    {
        std::fprintf(stderr, "swf: %s\n", error.c_str());
        return 1;
    }
    TemporaryFolder folder;
    {
        // mkdtemp replaces the six X in place, so it needs a writable string; the result is copied
        // before `pattern` goes out of scope.
        std::string pattern = (std::filesystem::temp_directory_path() / "swf_render_XXXXXX").string();
        if (const char* made = mkdtemp(pattern.data()))
            folder.path = made;
    }
    if (folder.path.empty())
    {
        std::fprintf(stderr, "swf: cannot make a temporary folder\n");
        return 1;
    }
    tarn::test::bdae::writeReelEffectFiles(folder.path);
    const std::string picture = std::filesystem::absolute(out).string();
    char* savedRoot = m_gAppPath;
    // The global points into folder.path's own buffer. The string must not change or go away
    // before the old pointer is put back at the end; the folder is removed after that, on return.
    m_gAppPath = folder.path.data();

    SCreationParameters parameters;
    parameters.WindowSize = core::dimension2d<int>(width, height);
    tarn::tools::RenderDevice* device = new tarn::tools::RenderDevice(parameters);
    video::IVideoDriver* driver = device->getVideoDriver();
    int status = 0;
    if (!driver)
    {
        std::fprintf(stderr, "swf: the OpenGL ES 2 driver did not start\n");
        status = 1;
    }
    else
    {
        reel::standard_method_map_init();
        reel::render_handler_korin* handler = reel::create_render_handler_korin(driver);
        // A bare pointer: it is set back to null below before the handler is destroyed.
        reel::s_render_handler = handler;
        handler->open();
        handler->set_antialiased(true);
        // The glyph sources the menus have: device fonts in a 1024 x 512 atlas at scale 1.
        reel::register_fontfile_callback(deviceFontFile);
        reel::player_context* playerContext = reel::create_player_context(1024, 512, 0, 0, false, 1.0f);
        if (!playerContext)
        {
            std::fprintf(stderr, "swf: no memory for the player\n");
            status = 1;
        }
        else
        {
            playerContext->set_video_driver(driver);
            reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(playerContext);
            reel::smart_ptr<reel::root> movie = player->load_file(path);
            if (!movie)
            {
                std::fprintf(stderr, "swf: cannot load %s\n", path);
                status = 1;
            }
            else
            {
                movie->set_display_viewport(0, 0, width, height);
                const float rate = movie->get_frame_rate();
                // A header may declare a rate of 0, which would divide by zero; 12 frames per
                // second stands in, a step of about 0.083 seconds. A rate of 24 gives about 0.042.
                const float dt = rate > 0.0f ? 1.0f / rate : 1.0f / 12.0f;
                // FRAME counts from 1, so the first frame is drawn after one step, not before any.
                for (int i = 0; i < frame; ++i)
                    movie->advance(dt, false);
                const reel::rgba& background = movie->get_background_color();
                driver->beginScene();
                // Alpha is fixed at 255, whatever the movie's background colour holds there. The
                // colour is set before the clear that uses it.
                driver->setClearColor(video::SColor(255, background.m_r, background.m_g, background.m_b));
                driver->clearBuffers(1 | 2);
                movie->display();
                driver->endScene();
                std::string why;
                // A failure here does not skip the check below, so a movie cut short is still
                // reported.
                if (!tarn::tools::writeScreenshot(driver, picture, why))
                {
                    std::fprintf(stderr, "swf: cannot write %s: %s\n", out, why.c_str());
                    status = 1;
                }
                if (!movie->get_definition() || !readWhole(path, *movie->get_definition()))
                    status = 1;
            }
            // The movie is let go while its player still exists, then the player's script heap is
            // released. The player itself goes at the end of this block, before its context is
            // deleted.
            movie = nullptr;
            reel::release_script_heap(player.get_ptr());
        }
        // Its atlas texture goes before the handler that made it.
        reel::delete_internal(playerContext);
        reel::register_fontfile_callback(nullptr);
        reel::s_render_handler = nullptr;
        reel::destroy_render_handler_korin(handler);
        reel::clear_standard_method_map();
        reel::clear_standard_property_map();
        reel::clear_standard_fnames();
    }
    // The handler was made with this device's driver, so the device is dropped after it.
    device->drop();
    m_gAppPath = savedRoot;
    return status;
}

} // namespace swf_tool

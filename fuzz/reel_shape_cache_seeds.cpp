// Writes starting inputs for the shape-cache target: the cache the player itself writes for the
// target's movie once its shapes have been drawn (whole, and cut after its first shape), and a
// cache of the right header that ends at once.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/reel_shape_cache_movie.h"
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

// Plays the fixed shape movie once, has its definition write the mesh cache to seed0, then reads
// that file back to make the cut seed1; seed2 is built by hand. The opener serves these bytes
// whatever path is asked for, so they must be filled in before the player loads anything. The reel
// part runs between opening and closing the allocator, and the remaining seeds need only plain
// file calls.
std::vector<std::uint8_t> Movie;

reel::zu_file* open(const char*)
{
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(Movie.size()), Movie.data());
}

// A file that can't be opened gives an empty string, which main then reports as no cache written.
std::string readAll(const std::string& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

bool writeAll(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and the close must succeed too, since buffered
    // bytes may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    const std::string folder = argv[1];
    Movie = fuzz::shapeCacheMovie();
    reel::register_log_callback(nullptr);
    reel::register_file_opener_callback(open);
    reel::init_memory_allocator();
    const std::string whole = folder + "/seed0";
    {
        // The inner block destroys the root, player, context and handler before the tables are
        // cleared and the allocator is closed.
        tarn::test::InstalledRenderHandler installed;
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        reel::movie_def_impl* def = player->create_movie("shapes.swf");
        if (reel::smart_ptr<reel::root> r = player->load_file("shapes.swf"))
            r->display();
        reel::zu_file* out = new (swf::MEMHINT_DEFAULT) reel::zu_file(whole.c_str(), "wb");
        // Written only after display, because drawing is what asks for the meshes. If there is no
        // definition, the file already opened stays empty and the size check below ends the run.
        if (def && out && out->get_error() == reel::ZU_FILE_NO_ERROR)
            def->output_cached_data(out, reel::cache_options{});
        if (out)
        {
            out->close();
            reel::delete_internal(out);
        }
    }
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::clears_tag_loaders();
    reel::close_memory_allocator();
    const std::string bytes = readAll(whole);
    if (bytes.size() < 6)
    {
        std::fprintf(stderr, "no cache written\n");
        return 1;
    }
    // Six bytes in all: the four of the header, then two of 0xFF that end the cache.
    const std::string ended = std::string("gsc\x06", 4) + "\xFF\xFF";
    // The cut falls at half the byte count, wherever that lands among the shapes: 1001 bytes would
    // leave 500. If seed1 fails, seed2 is not tried and the exit code is 1.
    return writeAll(folder + "/seed1", bytes.substr(0, bytes.size() / 2)) && writeAll(folder + "/seed2", ended) ? 0 : 1;
}

// A user's first look at an SWF movie: the header, every tag with its size (the tags inside
// sprites indented under them), the dictionary and exports, and the frames with their labels.
//
//   swf dump FILE
//   swf run FILE [FRAMES]
//   swf render FILE OUT.png [FRAME]
//   swf --help

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "base/ConsoleLog.h"
#include "engine/video/CNullDriver.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/button.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/sprite_definition.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "src/libs/reel/src/zlib_adapter.h"
#include "tools/Escaped.h"
#include "tools/swf/render.h"

namespace {

// Checks a command line, sets up the reel library and hands over to one of three verbs. Dumping
// walks the raw tags itself and then has the player load the same file, to print the dictionary,
// exports and frames. Running advances the movie without drawing and prints its trace lines, while
// rendering is left to swf_tool::render. The verbs share the library's global state: the log and
// file callbacks and the allocator are set up in main before a verb runs, and the tag loaders and
// shared libraries are cleared before the allocator closes. Wrong usage exits with 2, a movie that
// fails with 1.
const char* const kUsage =
    "usage: swf dump FILE\n"
    "       swf run FILE [FRAMES]\n"
    "       swf render FILE OUT.png [FRAME]\n"
    "       swf --help\n"
    "\n"
    "dump  prints the movie's header, every tag with its size, the dictionary and the frames.\n"
    "run   plays the movie headless for FRAMES frames (1 when not given) and prints every\n"
    "      trace line of its scripts (texts in device fonts lay out with DejaVu Sans, as below).\n"
    "render plays the movie headless up to FRAME (1, the first, when not given) and writes that\n"
    "      frame, drawn through the engine's OpenGL ES 2 driver at the movie's size, to OUT.png.\n"
    "      Text in device fonts is drawn with DejaVu Sans (fonts-dejavu-core), whatever font\n"
    "      the movie names.\n";

// A script that loops for ever is ended after this many actions per run.
constexpr long kActionLimit = 10000000;

using tarn::tools::escaped;

using swf_tool::looksLikeMovie;
using swf_tool::readWhole;

// The line arrives without its line end, which is added here. Traces go to standard output, apart
// from the messages on standard error.
void printTrace(const char* line) { std::printf("%s\n", line); }

// Plays by calling advance once per frame and never draws; the trace lines appear as the scripts
// run. A movie that cannot be loaded sets `status` and still goes through the clean-up at the end,
// which takes the set-up down again.
int run(const char* path, int frames)
{
    reel::standard_method_map_init();
    reel::set_trace_handler(printTrace);
    reel::set_action_limit(kActionLimit);
    int status = 0;
    // Images that scripts load are read by the engine's loaders of a driver that draws nothing.
    boost::intrusive_ptr<korin::video::IVideoDriver> driver(korin::video::createNullDriver(nullptr), false);
    // The glyph sources the game and `render` have: device fonts (DejaVu Sans), so the texts of
    // movies that name device fonts lay out as in the game.
    reel::register_fontfile_callback(swf_tool::deviceFontFile);
    reel::player_context* context = reel::create_player_context(1024, 512, 0, 0, false, 1.0f);
    if (!context)
    {
        std::fprintf(stderr, "swf: no memory for the player\n");
        reel::register_fontfile_callback(nullptr);
        return 1;
    }
    context->set_video_driver(driver.get());
    {
        // The inner block ends the smart pointers' lives before the context they were built on is
        // deleted below.
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(context);
        // looksLikeMovie has already printed its reason when it refuses a file, so `candidate`
        // keeps a second, vaguer message from following it.
        const bool candidate = looksLikeMovie(path);
        reel::smart_ptr<reel::root> movie = candidate ? player->load_file(path) : nullptr;
        if (!movie)
        {
            if (candidate)
                std::fprintf(stderr, "swf: cannot load %s\n", path);
            status = 1;
        }
        else
        {
            const float rate = movie->get_frame_rate();
            // A rate of 0 would divide by zero, so 12 frames per second is used then. `render`
            // picks its step the same way, so both verbs play a movie at the same pace.
            const float dt = rate > 0.0f ? 1.0f / rate : 1.0f / 12.0f;
            // With FRAMES 0 the movie is loaded and checked for completeness but not advanced.
            for (int i = 0; i < frames; ++i)
                movie->advance(dt, false);
            // What was there has played; a movie cut short is still not one that worked.
            if (!movie->get_definition() || !readWhole(path, *movie->get_definition()))
                status = 1;
        }
        // The movie goes first, then the script heap of the player, which is still alive at this
        // point.
        movie = nullptr;
        reel::release_script_heap(player.get_ptr());
    }
    reel::delete_internal(context);
    reel::register_fontfile_callback(nullptr);
    // Writes out the buffered trace lines before the library's shared tables are cleared.
    std::fflush(stdout);
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::clear_standard_fnames();
    return status;
}

// Gives a label for the listing and nothing else: a code without a name here is still listed, as
// "unknown" with its number beside it. Adding a case changes the printout, not what is loaded.
const char* tagName(int code)
{
    switch (code)
    {
    case 0: return "End";
    case 1: return "ShowFrame";
    case 2: return "DefineShape";
    case 4: return "PlaceObject";
    case 5: return "RemoveObject";
    case 6: return "DefineBits";
    case 7: return "DefineButton";
    case 8: return "JPEGTables";
    case 9: return "SetBackgroundColor";
    case 10: return "DefineFont";
    case 11: return "DefineText";
    case 12: return "DoAction";
    case 13: return "DefineFontInfo";
    case 14: return "DefineSound";
    case 15: return "StartSound";
    case 17: return "DefineButtonSound";
    case 18: return "SoundStreamHead";
    case 19: return "SoundStreamBlock";
    case 20: return "DefineBitsLossless";
    case 21: return "DefineBitsJPEG2";
    case 22: return "DefineShape2";
    case 24: return "Protect";
    case 26: return "PlaceObject2";
    case 28: return "RemoveObject2";
    case 32: return "DefineShape3";
    case 33: return "DefineText2";
    case 34: return "DefineButton2";
    case 35: return "DefineBitsJPEG3";
    case 36: return "DefineBitsLossless2";
    case 37: return "DefineEditText";
    case 39: return "DefineSprite";
    case 43: return "FrameLabel";
    case 45: return "SoundStreamHead2";
    case 46: return "DefineMorphShape";
    case 48: return "DefineFont2";
    case 56: return "ExportAssets";
    case 57: return "ImportAssets";
    case 58: return "EnableDebugger";
    case 59: return "DoInitAction";
    case 60: return "DefineVideoStream";
    case 61: return "VideoFrame";
    case 62: return "DefineFontInfo2";
    case 63: return "DebugID";
    case 64: return "EnableDebugger2";
    case 66: return "SetTabIndex";
    case 69: return "FileAttributes";
    case 70: return "PlaceObject3";
    case 73: return "DefineFontAlignZones";
    case 74: return "CSMTextSettings";
    case 75: return "DefineFont3";
    case 76: return "SymbolClass";
    case 77: return "Metadata";
    case 82: return "DoABC";
    case 83: return "DefineShape4";
    case 84: return "DefineMorphShape2";
    case 86: return "DefineSceneAndFrameLabelData";
    case 88: return "DefineFontName";
    case 200: return "NativeImage";
    default: return "unknown";
    }
}

// Sprites inside sprites are listed this deep at most, as the loader reads them.
const int kMaxDepth = 16;

// Lists the tags from the stream's position to end; DefineSprite bodies are listed under their
// tag. Stops, as the loader does, at an End tag, at the end of the data or without progress.
void listTags(reel::stream& in, int end, int depth)
{
    // Counted per call, so the frames inside a sprite are numbered from 1 on their own and do not
    // disturb the numbering of the list around it.
    int frame = 1;
    // Two spaces at the top level and two more per level of sprite: depth 1 gives four.
    const std::string indent(static_cast<std::size_t>(depth) * 2 + 2, ' ');
    // Compared as unsigned, so a negative `end`, which a CWS header declaring fewer than 8 bytes
    // produces, counts as a very large one. The loop then ends through the tests at its bottom.
    while (static_cast<unsigned>(in.get_position()) < static_cast<unsigned>(end))
    {
        const int start = in.get_position();
        const int code = in.open_tag();
        // Taken after open_tag has read the tag's own header, so it is the size of the body alone,
        // while `start` is where the header begins.
        const int size = in.get_tag_end_position() - in.get_position();
        std::printf("%s%8d  %-28s code %3d  %d bytes", indent.c_str(), start, tagName(code), code, size);
        // A DefineSprite body opens with two 16-bit numbers, the id and the frame count, and the
        // rest is a tag list of its own. They are read here so that the nested call starts at the
        // first inner tag.
        if (code == 39)
        {
            const int id = in.read_u16();
            const int frames = in.read_u16();
            std::printf("  id %d, %d frames\n", id, frames);
            // Depths 0 to 15 are listed. A sprite found at depth 15 still gets its line, but its
            // body is not entered, which bounds the recursion on a file with deep nesting.
            if (depth + 1 < kMaxDepth)
                listTags(in, in.get_tag_end_position(), depth + 1);
        }
        else if (code == 1)
            std::printf("  (end of frame %d)\n", frame++);
        else
            std::printf("\n");
        // Bodies other than a sprite's are not read above, so it is closing the tag that takes the
        // stream on to the next one.
        in.close_tag();
        // The position test stops the loop when a tag did not move the stream forward; without it
        // such data would be listed for ever.
        if (code == 0 || in.input_ended() || in.get_position() <= start)
            break;
    }
}

// The table maps a label to its frame, so finding a frame's labels means walking all of it.
// Several labels on one frame are all printed, in the table's order. `frame` counts from 0 here.
void printLabels(const reel::hash<reel::stringi_pointer, int>& labels, int frame)
{
    for (const auto& entry : labels)
        if (entry.second == frame && entry.first.m_string)
            std::printf(" \"%s\"", escaped(entry.first.m_string->c_str()).c_str());
}

// Serves the main movie as well as sprites, so the labels and the indent are passed in. Frames
// count from 0 in the playlist and the labels but from 1 in print: f = 0 is "frame 1".
void printTimeline(const reel::movie_definition_sub& def, const reel::hash<reel::stringi_pointer, int>& labels,
                   const char* indent)
{
    for (int f = 0; f < def.get_frame_count(); ++f)
    {
        std::printf("%sframe %d: %d tags", indent, f + 1, def.get_playlist(f)->size());
        printLabels(labels, f);
        std::printf("\n");
    }
}

// The first test that fits wins, so the order matters: morph shapes are asked for before shapes,
// and a definition that passes both casts is called a morph shape. What fits none is a plain
// "definition".
const char* kindOf(const reel::character_def* def)
{
    if (def->is(11))
        return "sprite";
    if (def->is(13))
        return "sound";
    if (def->is(19))
        return "font";
    if (dynamic_cast<const reel::morph2_character_def*>(def))
        return "morph shape";
    if (dynamic_cast<const reel::shape_character_def*>(def))
        return "shape";
    if (dynamic_cast<const reel::text_character_def*>(def))
        return "text";
    if (dynamic_cast<const reel::edit_text_character_def*>(def))
        return "edit text";
    if (dynamic_cast<const reel::button_character_definition*>(def))
        return "button";
    return "definition";
}

// Reads the file twice. The first pass lists the tags straight from the stream and needs no
// player; the second loads the movie through a player and prints what that made of it. The listing
// is therefore already out when the player cannot load the movie.
int dump(const char* path)
{
    if (!looksLikeMovie(path))
        return 1;
    reel::zu_file* file = reel::open_host_file(path);
    if (!file)
    {
        std::fprintf(stderr, "swf: cannot open %s\n", path);
        return 1;
    }
    unsigned char header[8] = {};
    const int got = file->read_bytes(header, 8);
    const bool compressed = got == 8 && std::memcmp(header, "CWS", 3) == 0;
    if (got < 8 || (!compressed && std::memcmp(header, "FWS", 3) != 0))
    {
        std::fprintf(stderr, "swf: %s is not an SWF movie (no FWS or CWS signature)\n", path);
        reel::delete_internal(file);
        return 1;
    }
    // The length is stored with its lowest byte first: 10 27 00 00 in hex is 10000. The top byte
    // is made unsigned before the shift, since 0x80 or more shifted by 24 does not fit a signed
    // int.
    const unsigned length = header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<unsigned>(header[7]) << 24);
    reel::zu_file* body = compressed ? reel::zlib_adapter::make_inflater(file) : reel::get_buffered_file(file);
    {
        reel::stream in(body, compressed);
        // The declared length counts the whole uncompressed movie with its 8 header bytes.
        // Inflated data starts after them, so a length of 10000 ends at 9992 in a CWS file and at
        // 10000 in an FWS file.
        const long long endPosition = compressed ? static_cast<long long>(length) - 8 : length;
        // The header can declare up to 4294967295 bytes, but stream positions are ints, so the end
        // is held at the largest int.
        const int end = endPosition > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(endPosition);
        in.set_limit(end);
        reel::rect frame;
        frame.read(&in);
        // The rate is a fixed-point number with 8 bits after the point: 6144 / 256 is 24 frames
        // per second. Rectangle, rate and frame count must be read in this order, as the first tag
        // follows them directly.
        const float rate = in.read_u16() / 256.0f;
        const int frames = in.read_u16();
        std::printf("%s: %s version %d, file length %u\n", path, compressed ? "CWS" : "FWS", header[3], length);
        std::printf("frame %g x %g pixels, %g frames per second, %d frames\n",
                    (frame.m_x_max - frame.m_x_min) / 20.0, (frame.m_y_max - frame.m_y_min) / 20.0, rate, frames);
        std::printf("tags (position, name, code, body size):\n");
        listTags(in, end, 0);
        // Asked before the block closes, because the stream that knows it ends there, ahead of the
        // body and the file it reads from.
        if (in.input_ended())
            std::printf("  the data ends before the declared length\n");
    }
    reel::delete_internal(body);
    reel::delete_internal(file);

    // Declared before the player, so it is destroyed after it.
    reel::player_context context;
    reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
    reel::movie_def_impl* def = player->create_movie(path);
    if (!def)
    {
        std::fprintf(stderr, "swf: cannot load %s\n", path);
        return 1;
    }
    std::printf("dictionary (%d entries, %d fonts):\n", def->get_character_count(), def->get_font_count());
    std::vector<std::pair<int, const reel::character_def*>> entries;
    for (const auto& entry : def->get_characters())
        entries.emplace_back(entry.first, entry.second.get_ptr());
    // The dictionary is a hash table, whose order says nothing; sorting by id gives a listing that
    // can be read and compared.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : entries)
    {
        std::printf("  id %d: %s", entry.first, entry.second ? kindOf(entry.second) : "none");
        // This is the test by which kindOf answers "sprite", and it is what makes the static_cast
        // below valid. An entry can hold no definition, so the pointer is tested first.
        if (entry.second && entry.second->is(11))
        {
            const auto* sprite = static_cast<const reel::sprite_definition*>(entry.second);
            std::printf(", %d frames\n", sprite->get_frame_count());
            printTimeline(*sprite, sprite->get_named_frames(), "    ");
        }
        else
            std::printf("\n");
    }
    // An export whose definition is absent is shown with id -1.
    for (const auto& entry : def->get_exports())
        std::printf("  export \"%s\" -> id %d\n", escaped(entry.first.c_str()).c_str(),
                    entry.second ? entry.second->get_id() : -1);
    std::printf("frames (%d declared, %d shown):\n", def->get_frame_count(), def->get_loading_frame());
    printTimeline(*def, def->get_named_frames(), "  ");
    std::printf("loaded %d of %d bytes\n", def->get_loaded_bytes(), def->get_file_bytes());
    std::fflush(stdout);
    // A movie cut short is printed as far as it goes and still gives status 1.
    return readWhole(path, *def) ? 0 : 1;
}

// What is wrong with the words of a command line, empty when nothing is: said before the usage.
std::string usageProblem(const std::vector<std::string>& words)
{
    if (words.empty())
        return "no verb given";
    const std::string& verb = words[0];
    if (verb != "dump" && verb != "run" && verb != "render")
        return "unknown verb " + verb;
    // The limits count the verb: "dump FILE" is 2 words, "run FILE FRAMES" 3, "render FILE OUT.png
    // FRAME" 4. The first word too many is therefore words[most].
    const std::size_t most = verb == "dump" ? 2 : verb == "run" ? 3 : 4;
    if (words.size() > most)
        return "extra argument " + words[most] + " after " +
               (verb == "dump"  ? "dump FILE"
                : verb == "run" ? "run FILE FRAMES"
                                : "render FILE OUT.png FRAME");
    // Together with the next test this guarantees main a words[1] for any verb and a words[2] for
    // render; main indexes both without looking again.
    if (words.size() < 2)
        return verb + " takes a FILE";
    if (verb == "render" && words.size() < 3)
        return "render takes FILE and OUT.png";
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::printf("%s", kUsage);
            return 0;
        }
        // A lone "-" passes as a word. A negative frame number such as "-1" is caught here and
        // reported as an unknown option.
        if (arg.size() > 1 && arg[0] == '-')
        {
            std::fprintf(stderr, "swf: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        words.push_back(arg);
    }
    // A log level the tool does not know would quietly show less than was asked for.
    if (tarn::console::refuseUnknownLevel("swf"))
        return 2;
    const std::string wrong = usageProblem(words);
    if (!wrong.empty())
    {
        std::fprintf(stderr, "swf: %s\n%s", wrong.c_str(), kUsage);
        return 2;
    }
    const std::string& command = words[0];
    // The pointer stays valid because `words` is not changed after this; the same holds for the
    // output path and the frame text.
    const char* path = words[1].c_str();
    const bool isRun = command == "run";
    const bool isRender = command == "render";
    const char* outPath = isRender ? words[2].c_str() : nullptr;
    // FRAME follows OUT.png in `render`, while FRAMES follows FILE directly in `run`.
    const std::size_t framesAt = isRender ? 3 : 2;
    const char* framesText = command != "dump" && words.size() > framesAt ? words[framesAt].c_str() : nullptr;
    int frames = 1;
    if (framesText)
    {
        // run counts FRAMES from 0; render names one FRAME, the first being 1.
        char* end = nullptr;
        const long n = std::strtol(framesText, &end, 10);
        // Refuses an empty word, trailing characters as in "10x" and values outside the range. A
        // number too big for long comes back as its largest value and so fails the upper limit.
        if (!*framesText || !end || *end || n < (isRender ? 1 : 0) || n > 1000000)
        {
            std::fprintf(stderr, "swf: %s must be a number from %d to 1000000\n%s", isRender ? "FRAME" : "FRAMES",
                         isRender ? 1 : 0, kUsage);
            return 2;
        }
        frames = static_cast<int>(n);
    }
    // The player's own lines (skipped tags, refused headers) go to standard error.
    reel::register_log_callback([](bool, const char* text) { std::fputs(text, stderr); });
    reel::register_file_opener_callback(reel::open_host_file);
    // Must come before the verbs, which allocate from the library, and is undone last of all.
    reel::init_memory_allocator();
    const int status = isRun ? run(path, frames) : isRender ? swf_tool::render(path, outPath, frames) : dump(path);
    // Tag loaders and shared libraries are library state that outlives a single verb, so they are
    // cleared here for all three, while the allocator is still open.
    reel::clears_tag_loaders();
    reel::clear_shared_libs();
    reel::close_memory_allocator();
    return status;
}

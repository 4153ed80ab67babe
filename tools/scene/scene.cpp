// scene: looks at "korin_scene" files.
//   scene render [--time MS] FILE OUT.png [WIDTH HEIGHT]   draws the scene through its camera
//     off screen into a PNG, advanced MS milliseconds in frame steps when a time is given

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ConsoleLog.h"
#include "tools/scene/render.h"

namespace {

// Turns the command line into one call of scene_tool::render and the outcome into an exit status.
// main sorts the arguments into options and plain words, checks the words by number, parses the
// size, and then starts the drawing. Wrong usage ends with 2 and the usage text on standard error,
// a failed drawing with 1 and the reason that call left in its error string, success or a request
// for help with 0.
const char* const Usage = "usage: scene render [--time MS] FILE OUT.png [WIDTH HEIGHT]\n"
                          "  render  load the scene file with the engine's default factories, run its animators\n"
                          "          for MS milliseconds (0 unless given) in frame steps, draw it through its\n"
                          "          camera off screen, 1024x600 unless given, and write it as PNG\n"
                          "  -h, --help  this text\n";

// A picture size: a whole number from 1 to 4096.
bool size(const std::string& text, int& value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // *end is set where strtol stopped early, as in "640px"; a number too big for long comes back
    // clamped and fails the range test. `value` keeps its default on failure.
    if (text.empty() || *end || n < 1 || n > 4096)
        return false;
    value = static_cast<int>(n);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words;
    long long timeMs = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
        {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--time")
        {
            char* end = nullptr;
            // ++i takes the value out of the word list; a missing one becomes "" and is refused
            // below.
            const char* value = i + 1 < argc ? argv[++i] : "";
            errno = 0;
            timeMs = std::strtoll(value, &end, 10);
            // An empty value would parse as 0 with *end zero, hence its own test. errno catches
            // overflow.
            if (!*value || *end || errno || timeMs < 0 || timeMs > 0xFFFFFFFFll)
            {
                std::fprintf(stderr, "scene: --time takes milliseconds from 0 to 4294967295\n%s", Usage);
                return 2;
            }
            continue;
        }
        // A lone "-" stays a plain word.
        if (arg.size() > 1 && arg[0] == '-')
        {
            std::fprintf(stderr, "scene: unknown option %s\n%s", arg.c_str(), Usage);
            return 2;
        }
        words.push_back(arg);
    }
    // A log level the tool does not know would quietly show less than was asked for.
    if (tarn::console::refuseUnknownLevel("scene"))
        return 2;
    // The counts include the verb, so four words mean a WIDTH alone. The empty case comes first
    // because the next test reads words[0].
    const std::string wrong = words.empty()          ? "no verb given"
                              : words[0] != "render" ? "unknown verb " + words[0]
                              : words.size() < 3     ? "render takes FILE and OUT.png"
                              : words.size() == 4    ? "WIDTH " + words[3] + " without HEIGHT"
                              : words.size() > 5
                                  ? "extra argument " + words[5] + " after render FILE OUT.png WIDTH HEIGHT"
                                  : "";
    if (!wrong.empty())
    {
        std::fprintf(stderr, "scene: %s\n%s", wrong.c_str(), Usage);
        return 2;
    }
    int width = 1024, height = 600;
    if (words.size() == 5 && !(size(words[3], width) && size(words[4], height)))
    {
        std::fprintf(stderr, "scene: WIDTH and HEIGHT are whole numbers from 1 to 4096\n%s", Usage);
        return 2;
    }
    std::string error;
    if (!scene_tool::render(words[1], words[2], width, height, error, timeMs))
    {
        std::fprintf(stderr, "scene: %s: %s\n", words[1].c_str(), error.c_str());
        return 1;
    }
    return 0;
}

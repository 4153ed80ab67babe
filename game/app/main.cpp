// The program: the game object opens the window, plays the intro and runs the frame loop
// until the exit request has taken everything down; then the process ends.
//
// Exit status: 0 after the exit request (and after --help), 1 when the game could not start or
// go on (no or damaged application data among others, the menu files and the data archives the
// front end needs included) or the screenshot TARN_SCREENSHOT asks for could not be written (or
// its TARN_SCREENSHOT_FRAME never came), 2 when the request to run was itself wrong (an
// argument, a frame count in TARN_EXIT_AFTER_FRAMES or TARN_SCREENSHOT_FRAME that is not one,
// a TARN_LOG level it does not know, or a WAV file of the sound output that cannot be written).

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "base/ConsoleLog.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "platform/bps.h"
#include "platform/egl.h"

namespace {

const char kUsage[] =
    "usage: tarn [-h|--help]\n"
    "Runs the game on the application folder app/native under the working folder (tools/mkapp\n"
    "writes a sample one; scripts/run builds both and runs the game). Saves go to data/ in the\n"
    "working folder. With DISPLAY set the game plays in a 1024x600 X11 window (the left mouse button\n"
    "is the finger; closing the window ends the game); without it, it runs headless on a 1024x600\n"
    "pbuffer until TARN_EXIT_AFTER_FRAMES ends it.\n"
    "  -h, --help  print this text\n"
    "Environment:\n"
    "  TARN_EXIT_AFTER_FRAMES=N  headless: the exit request arrives after the N-th frame (N from 1)\n"
    "  TARN_TAPS=F:X,Y;...       headless: a touch at pixel (X, Y) pressed after frame F, released one\n"
    "                            frame later; F:X,Y-G:X2,Y2[-...] holds the finger and drags it in a\n"
    "                            straight line to reach (X2, Y2) at frame G, lifting it a frame after\n"
    "                            the last point; entries that overlap are different fingers\n"
    "  TARN_FRAME_MS=N           headless: the game's clock steps N ms a frame (1 to 1000), so a\n"
    "                            scripted run plays the same on a fast or a loaded machine\n"
    "  TARN_SCREENSHOT=FILE      headless: the last frame (or TARN_SCREENSHOT_FRAME) written as a PNG\n"
    "  TARN_SCREENSHOT_FRAME=N   the frame TARN_SCREENSHOT keeps (N from 1)\n"
    "  TARN_LOG=debug            standard output also shows the debug lines (archive look-ups, the GL\n"
    "                            extensions, the engine's information lines); the default, warning,\n"
    "                            shows the game's log (its traces and every file it opens), warnings,\n"
    "                            errors, the states entered and left and the exit line\n"
    "  TARN_SOUND_OUTPUT=MODE    alsa, wav, discard or auto (the default: ALSA when a device opens,\n"
    "                            otherwise the WAV file when TARN_SOUND_WAV names one, else discard)\n"
    "  TARN_SOUND_WAV=FILE       the WAV file the mix is written to (tarn-sound.wav for wav without it)\n"
    "  TARN_ALSA_DEVICE=NAME     the ALSA device (default)\n"
    "  TARN_PPS_ROOT=DIR         the folder of the platform's status objects (a folder of this process\n"
    "                            in TMPDIR or /tmp when unset)\n"
    "Exit status: 0 after the exit request (the window closed, or the frames ran), 1 when the game\n"
    "could not start or go on (missing or damaged application data) or the screenshot could not be\n"
    "written, 2 for a wrong argument or a wrong value of TARN_EXIT_AFTER_FRAMES,\n"
    "TARN_SCREENSHOT_FRAME or TARN_LOG, or a WAV file of the sound output that cannot be written.\n";

// Why a frame count of the environment is refused: one past what the count holds is a number
// all the same, only too large.
void refuseFrameCount(const char* setting, const char* text)
{
    bool digits = *text != '\0';
    bool zero = true;
    for (const char* c = text; *c; ++c)
    {
        digits = digits && *c >= '0' && *c <= '9';
        zero = zero && *c == '0';
    }
    if (digits && !zero)
        std::fprintf(stderr, "tarn: %s=\"%s\" is too large a frame count (at most %" PRIu64 ")\n", setting, text,
                     UINT64_MAX);
    else
        std::fprintf(stderr, "tarn: %s=\"%s\" is not a positive frame count (a whole number from 1)\n", setting, text);
}

// The WAV file the sound output is to write, when the settings ask for one (TARN_SOUND_OUTPUT
// wav, or auto with TARN_SOUND_WAV set): false, with the system's reason on standard error,
// when it cannot be written. The sound engine would otherwise start without an output, or
// discard the mix that was asked for. Nothing is left behind by the look.
bool soundFileWritable()
{
    const char* mode = std::getenv("TARN_SOUND_OUTPUT");
    const char* wav = std::getenv("TARN_SOUND_WAV");
    const bool named = wav && *wav;
    const bool wavMode = mode && std::strcmp(mode, "wav") == 0;
    const bool autoMode = !mode || !*mode || std::strcmp(mode, "auto") == 0;
    if (!wavMode && !(autoMode && named))
        return true;
    const char* path = named ? wav : "tarn-sound.wav";
    const bool existed = access(path, F_OK) == 0;
    std::FILE* file = std::fopen(path, "ab");
    if (!file)
    {
        const int reason = errno;
        if (named)
            std::fprintf(stderr, "tarn: TARN_SOUND_WAV=\"%s\" cannot be written (%s)\n", path, std::strerror(reason));
        else
            std::fprintf(stderr, "tarn: the WAV file %s of TARN_SOUND_OUTPUT=wav cannot be written (%s)\n", path,
                         std::strerror(reason));
        return false;
    }
    std::fclose(file);
    if (!existed)
        std::remove(path);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Log lines go out as they are written, also into a file or a pipe: a reader sees the game's
    // progress while it runs, and nothing is lost in a buffer if the process dies.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The game's own log (its traces and the line of every file it opens) is always on.
    tarn::console::showGameLogAlways(true);

    // The game takes no arguments of its own: one it does not know would otherwise start the
    // game as though the user had not asked for something else.
    if (argc > 1)
    {
        const auto isHelp = [](const char* argument) {
            return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
        };
        if (argc == 2 && isHelp(argv[1]))
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const char* wrong = nullptr;
        for (int i = 1; i < argc && !wrong; ++i)
            if (!isHelp(argv[i]))
                wrong = argv[i];
        if (wrong)
            std::fprintf(stderr, "tarn: unknown argument \"%s\": tarn takes only -h or --help\n", wrong);
        else
            std::fprintf(stderr, "tarn: -h or --help once, and nothing with it\n");
        return 2;
    }

    // A level the console does not know would quietly show less than was asked for.
    if (tarn::console::refuseUnknownLevel("tarn"))
        return 2;

    // A count that is not a positive number of frames would never bring the exit request, and
    // a headless run would never end.
    const char* frames = std::getenv("TARN_EXIT_AFTER_FRAMES");
    std::uint64_t count = 0;
    if (frames && *frames && !platform::parseFrameCount(frames, count))
    {
        refuseFrameCount("TARN_EXIT_AFTER_FRAMES", frames);
        return 2;
    }

    // The same for the frame a screenshot is to be taken of: a wrong one would never be kept.
    const char* shotFrame = std::getenv("TARN_SCREENSHOT_FRAME");
    if (shotFrame && *shotFrame && !platform::parseFrameCount(shotFrame, count))
    {
        refuseFrameCount("TARN_SCREENSHOT_FRAME", shotFrame);
        return 2;
    }

    if (!soundFileWritable())
        return 2;

    // The game reads its data from the application folder under the working folder; without it
    // the first look-up in the constants table would stop the program with less to go on.
    static const char kConstants[] = "app/native/data/Constants.bin";
    if (access(kConstants, R_OK) != 0)
    {
        std::fprintf(stderr,
                     "tarn: no application data here (%s is missing); tools/mkapp writes a sample application "
                     "folder, and scripts/run runs the game on it\n",
                     kConstants);
        return 1;
    }

    // The save folder beside the application folder: the tablet always has it, a fresh working
    // folder may not, and every save would then fail.
    static const char kSaveFolder[] = "data";
    if (mkdir(kSaveFolder, 0755) != 0 && errno != EEXIST)
        std::fprintf(stderr, "tarn: warning: cannot create the save folder %s (%s); nothing will be saved\n",
                     kSaveFolder, std::strerror(errno));

    TarnGame& game = TarnGame::instance();
    const int status = game.start();
    if (status == 0)
        std::printf("tarn: %" PRIu64 " frames run %s; ended on the exit request\n", game.getFrameCount(),
                    platform::isHeadless() ? "headless (1024x600 pbuffer)" : "in a 1024x600 X11 window");
    else
        std::fprintf(stderr, "tarn: start-up failed\n");
    // The last frame shown, when TARN_SCREENSHOT asks for it.
    if (!Screen::instance().writeScreenshot())
        return status == 0 ? 1 : status;
    return status;
}

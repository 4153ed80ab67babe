// The program: the game object opens the window, plays the intro and runs the frame loop
// until the exit request has taken everything down; then the process ends.
//
// Exit status: 0 after the exit request, 1 when the game could not start or go on (no or
// damaged application data among others, the front end's menu file included) or the screenshot
// TARN_SCREENSHOT asks for could not be written (or its TARN_SCREENSHOT_FRAME never came), 2 when
// the request to run was itself wrong (a frame count, TARN_EXIT_AFTER_FRAMES or
// TARN_SCREENSHOT_FRAME, that is not one).

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "platform/bps.h"
#include "platform/egl.h"

int main()
{
    // Log lines go out as they are written, also into a file or a pipe: a reader sees the game's
    // progress while it runs, and nothing is lost in a buffer if the process dies.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // A count that is not a positive number of frames would never bring the exit request, and
    // a headless run would never end.
    const char* frames = std::getenv("TARN_EXIT_AFTER_FRAMES");
    std::uint64_t count = 0;
    if (frames && *frames && !platform::parseFrameCount(frames, count))
    {
        std::fprintf(stderr,
                     "tarn: TARN_EXIT_AFTER_FRAMES=\"%s\" is not a positive frame count (a whole number from 1)\n",
                     frames);
        return 2;
    }

    // The same for the frame a screenshot is to be taken of: a wrong one would never be kept.
    const char* shotFrame = std::getenv("TARN_SCREENSHOT_FRAME");
    if (shotFrame && *shotFrame && !platform::parseFrameCount(shotFrame, count))
    {
        std::fprintf(stderr,
                     "tarn: TARN_SCREENSHOT_FRAME=\"%s\" is not a positive frame count (a whole number from 1)\n",
                     shotFrame);
        return 2;
    }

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

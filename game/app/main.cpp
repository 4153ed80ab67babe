// The program: the game object opens the window, plays the intro and runs the frame loop
// until the exit request has taken everything down; then the process ends.

#include <cinttypes>
#include <cstdio>

#include <unistd.h>

#include "game/app/platform/TarnGame.h"
#include "platform/egl.h"

int main()
{
    // Log lines go out as they are written, also into a file or a pipe: a reader sees the game's
    // progress while it runs, and nothing is lost in a buffer if the process dies.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The game reads its data from the application folder under the working folder; without it
    // the first look-up in the constants table would stop the program with less to go on.
    static const char kConstants[] = "app/native/data/Constants.bin";
    if (access(kConstants, R_OK) != 0)
    {
        std::printf("tarn: no application data here (%s is missing); tools/mkapp writes a sample "
                    "application folder, and scripts/run runs the game on it\n",
                    kConstants);
        return 1;
    }

    TarnGame& game = TarnGame::instance();
    const int status = game.start();
    if (status == 0)
        std::printf("tarn: %" PRIu64 " frames run %s; ended on the exit request\n", game.getFrameCount(),
                    platform::isHeadless() ? "headless (1024x600 pbuffer)" : "in a 1024x600 X11 window");
    else
        std::printf("tarn: start-up failed\n");
    return status;
}

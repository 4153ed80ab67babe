// Writes starting inputs for the movie-header fuzz target into the folder given.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/MovieWriter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    const tarn::test::MovieLayout layouts[] = {
        {0, 1000, 10000, 64, true, 0},
        {1, 90000, 900000, 16, false, 0},
        {0, 600, 4500, 0, true, 24},
    };
    // Numbers the outputs seed0, seed1 and seed2 in the order of the layouts, so a second run
    // writes to the same names.
    int index = 0;
    for (const tarn::test::MovieLayout& layout : layouts)
    {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        // The first failure ends the run with status 1; seeds written before it are not removed
        // here.
        if (!tarn::test::WriteMovieFile(path, layout))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

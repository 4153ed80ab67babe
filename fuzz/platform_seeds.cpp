// Writes starting inputs for the movie-header fuzz target into the folder given.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/MovieWriter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    const tarn::test::MovieSpec specs[] = {
        {0, 1000, 10000, 64, true, 0},
        {1, 90000, 900000, 16, false, 0},
        {0, 600, 4500, 0, true, 24},
    };
    int index = 0;
    for (const tarn::test::MovieSpec& spec : specs)
    {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        if (!tarn::test::WriteMovieFile(path, spec))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

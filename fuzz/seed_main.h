#pragma once
// The seeders' one entry point: `seeder <corpus folder>` writes each seed as <folder>/seed<N>.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz {

inline int writeSeeds(int argc, char** argv, const std::vector<std::string>& seeds)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    for (std::size_t i = 0; i < seeds.size(); ++i)
    {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        std::ofstream file(path, std::ios::binary);
        if (!file.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size())))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace fuzz

// Seeds for the height-map target: small grey PNG height maps from the terrain writer, and a
// few images cut short.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/TerrainWriter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    int index = 0;
    for (std::uint32_t size : {2u, 9u, 17u, 33u, 40u})
    {
        std::vector<std::uint8_t> png = tarn::test::terrainHeightMapPng(size);
        for (std::size_t cut : {png.size(), png.size() / 2})
        {
            std::FILE* file = std::fopen((std::string(argv[1]) + "/seed_" + std::to_string(index++)).c_str(), "wb");
            if (!file)
                return 1;
            std::fwrite(png.data(), 1, cut, file);
            std::fclose(file);
        }
    }
    return 0;
}

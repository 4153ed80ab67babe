// Writes starting inputs for the mesh-buffer record fuzz target: a byte-order byte followed by
// records of the mesh-buffer writer, in both byte orders.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/MeshBufferWriter.h"

using namespace tarn::test;

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    MeshBufferLayout unindexed = MeshBufferTriangle();
    unindexed.indexType = 255;
    MeshBufferLayout narrow = MeshBufferTriangle();
    narrow.indexType = 0;
    MeshBufferLayout wide = MeshBufferGrid(3);
    wide.indexType = 2;
    for (const MeshBufferLayout& layout : {MeshBufferTriangle(), MeshBufferGrid(5), unindexed, narrow, wide})
        for (bool swap : {false, true})
        {
            const std::vector<std::uint8_t> bytes = MeshBufferBytes(layout, swap);
            seeds.push_back(std::string(1, swap ? '\1' : '\0') + std::string(bytes.begin(), bytes.end()));
        }
    return fuzz::writeSeeds(argc, argv, seeds);
}

// Writes starting inputs for the batch-mesh cache archive fuzz target: archives of the cache
// writer in both byte orders, with and without segments, and a few damaged ones.

#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/BatchCacheWriter.h"

using namespace tarn::test;

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    for (bool big : {false, true})
    {
        seeds.push_back(BatchCacheBytes(BatchCacheSample(big)));
        BatchCache empty = BatchCacheSample(big);
        empty.batches.resize(1);
        empty.batches[0].segments.clear();
        empty.batches[0].staticCount = 0;
        empty.table.clear();
        seeds.push_back(BatchCacheBytes(empty));
        BatchCache mapped = BatchCacheSample(big);
        mapped.batches[1].maps = {std::vector<std::uint8_t>(24, 0xFF)};
        seeds.push_back(BatchCacheBytes(mapped));
    }
    BatchCache grid = BatchCacheSample();
    grid.batches[1].meshBuffer = MeshBufferGrid(6);
    seeds.push_back(BatchCacheBytes(grid));
    BatchCache cut = BatchCacheSample();
    cut.truncate = {{"segments_info.bin", 7}};
    seeds.push_back(BatchCacheBytes(cut));
    return fuzz::writeSeeds(argc, argv, seeds);
}

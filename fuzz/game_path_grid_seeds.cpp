// Seeds of the "_pf" reader: a level's grid with a low wall, connection points and jumpable
// tiles, several grids in one file, and hostile files (count -1, width 0 and 2^31, tile size
// 0, a last grid cut short).

#include <cstdint>
#include <limits>

#include "fuzz/seed_main.h"
#include "tools/writers/PathGridWriter.h"

using namespace tarn::test;

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    PathGridRecord hall = PathGridRecord::fromMap({"..........", "....##....", "....##....", "..........",
                                                   "j.......jj", "..........", "....c....."},
                                                  100, 50, 50);
    for (int c = 0; c < 10; ++c)
        hall.setHeight(c, 6, 30 * (c % 4));
    PathGridFile one;
    one.grids.push_back(hall);
    seeds.push_back(one.finish());

    PathGridFile several;
    several.grids.push_back(PathGridRecord::fromMap({"....c", "....."}, 100));
    several.grids.push_back(PathGridRecord::fromMap({"c....", ".....", "....."}, 100, 550, 50, 300));
    several.grids.push_back(PathGridRecord::fromMap({"..", ".."}, 100, 50, 50, 10));
    seeds.push_back(several.finish());

    PathGridFile hostile = several;
    hostile.storedCount = -1;
    seeds.push_back(hostile.finish());
    hostile = several;
    hostile.grids[1].storedWidth = 0;
    seeds.push_back(hostile.finish());
    hostile = several;
    hostile.grids[1].storedWidth = std::numeric_limits<std::int32_t>::min();
    seeds.push_back(hostile.finish());
    hostile = several;
    hostile.grids[0].storedTileSize = 0;
    seeds.push_back(hostile.finish());
    hostile = several;
    hostile.cutBytes = 6;
    seeds.push_back(hostile.finish());
    return fuzz::writeSeeds(argc, argv, seeds);
}

// Seeds of the room file readers: the sample level's room file made by the writer's helpers
// and hostile variants (entry count −1, tiles 0, a split of 40,000, 40 nested quads, masks cut
// short); its descriptor file and a short one.

#include "fuzz/seed_main.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/RoomFileWriter.h"

using namespace tarn::test;

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
#ifdef TARN_SEEDS_game_room_file
    const LevelLayout layout = bdae::corridorLayout();
    const std::string good = roomfile::roomFile(roomfile::mapOfLevel(layout, 200), roomfile::masksOfLevel(layout));
    seeds.push_back(good);
    std::string variant = good;
    variant[4] = '\xFF';
    seeds.push_back(variant);
    RoomMapLayout map = roomfile::mapOfLevel(layout, 200);
    const std::string section = roomfile::mapSection(map);
    RoomMapLayout zero = map;
    zero.tilesX = 0;
    seeds.push_back(roomfile::mapSection(zero));
    // The root's splits follow the 24 header bytes after the index.
    std::string index;
    {
        RoomMapLayout bare = map;
        bare.tilesX = bare.tilesZ = 0;
        bare.tiles.clear();
        index = roomfile::mapSection(bare);
        index.resize(index.size() - 4 - 4 - 24);
    }
    std::string split = section;
    split[index.size() + 24] = '\x40';
    split[index.size() + 25] = '\x9C';
    seeds.push_back(split);
    std::string deep = section.substr(0, index.size() + 24);
    for (int i = 0; i < 40; ++i)
        deep += std::string("\0\0\0\0\x02", 5);
    seeds.push_back(deep);
    seeds.push_back(good.substr(0, good.size() - 6));
#else
    RoomDescriptorRecord gallery;
    gallery.room = "room_gallery";
    gallery.fields[0] = 200;
    gallery.fields[11] = 3;
    RoomDescriptorRecord unknown;
    unknown.room = "room_nowhere";
    const std::string file = roomfile::descriptorFile({gallery, unknown});
    seeds.push_back(file);
    seeds.push_back(file.substr(0, file.size() - 5));
    std::string count = file;
    count[0] = '\x7F';
    seeds.push_back(count);
#endif
    return fuzz::writeSeeds(argc, argv, seeds);
}

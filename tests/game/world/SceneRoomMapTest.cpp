// The room map: tiles of points, floors of a tile, border snapping, the tile tree, reading
// refused maps, and a map computed from the rooms' collision against the writer's map of the
// same level.

#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <random>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/SceneRoomMap.h"
#include "tests/game/world/RoomFixture.h"
#include "tools/writers/RoomFileWriter.h"

using namespace tarn::test;
using korin::core::vector3d;

namespace {

// A stream over a copy of the bytes.
struct Bytes
{
    explicit Bytes(const std::string& bytes) : copy(bytes), buffer(0, static_cast<int>(copy.size()), copy.data()),
                                               stream(buffer, DataStream::LITTLE_ENDIAN_DATA)
    {
    }
    // The declaration order matters: members are initialised in this order, whatever the
    // initialiser list says, so copy has to come before buffer, which takes its size and address,
    // and buffer before stream.
    std::string copy;
    BufferStream buffer;
    DataStream stream;
};

// Every tile holds list number 0, and list 0 has one entry, room 0 at floor 0, so a point inside
// the map picks the scene's first room. Tests change single fields of the result to get the case
// they need.
RoomMapLayout oneTileMap(int tilesX, int tilesZ, int tileSize)
{
    RoomMapLayout map;
    map.tilesX = tilesX;
    map.tilesZ = tilesZ;
    map.tileSize = tileSize;
    map.tiles.assign(static_cast<std::size_t>(tilesX * tilesZ), 0);
    map.lists.push_back({{0, 0}});
    return map;
}

} // namespace

class SceneRoomMapTest : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        startRooms();
    }

    // Rooms without geometry, for maps that only name them.
    void plainRooms(int count)
    {
        for (int i = 0; i < count; ++i)
            Scene->AddRoom(new SceneRoom(nullptr, Scene));
    }

    // Loads the bytes into a new map on Scene. The stream lives until the return, so the map is
    // used after its source is gone. A failed expectation does not stop the test, and the map is
    // returned even when the load is expected to fail.
    std::unique_ptr<SceneRoomMap> read(const std::string& bytes, bool expectOk = true)
    {
        auto map = std::make_unique<SceneRoomMap>(*Scene);
        Bytes in(bytes);
        EXPECT_EQ(map->LoadFromFile(in.stream), expectOk);
        return map;
    }
};

TEST_F(SceneRoomMapTest, PointsFallInTilesCentredOnTheirPositions)
{
    auto map = read(roomfile::mapSection(oneTileMap(4, 4, 200)));
    // Tile 0 is centred on 0 and reaches from -100 to 100, so 99 is in tile 0 and 100 starts tile
    // 1. With the half tile added, -100.5 becomes -0.5, whose fraction is dropped, giving tile 0,
    // while -101 becomes -1 and must round down to tile -1, not towards zero. 699 gives 799 / 200
    // = 3, the last column, and 700 gives 4, just past it.
    struct Case
    {
        float x;
        int tile;
    } cases[] = {{99, 0}, {100, 1}, {-100.5f, 0}, {-101, -1}, {699, 3}, {700, 4},
                 // Far out or not a number: a tile far outside the map, never an overflow.
                 // (Offsets are held to the largest float below 2^31, 2147483520.)
                 {3e9f, 2147483520 / 200}, {-3e9f, static_cast<int>(-(2147483520LL + 200) / 200)},
                 {std::numeric_limits<float>::quiet_NaN(), static_cast<int>(-(2147483520LL + 200) / 200)}};
    for (const Case& c : cases)
    {
        // Both start at 7 so that an output left unwritten fails the checks below.
        int x = 7, z = 7;
        map->WorldToTilePosition(vector3d<float>(c.x, 0, 0), x, z);
        EXPECT_EQ(x, c.tile) << c.x;
        EXPECT_EQ(z, 0);
    }
    // The room is added after the map was read and is still found, so a map may name rooms that
    // the scene gets later.
    plainRooms(1);
    EXPECT_EQ(map->PickRoom(vector3d<float>(-101, 0, 0)), nullptr) << "outside the map";
    EXPECT_EQ(map->PickRoom(vector3d<float>(-100.5f, 0, 0)), Scene->GetRooms()[0]);
    for (const float far : {3e9f, -3e9f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(map->PickRoom(vector3d<float>(far, 0, far)), nullptr) << far;
    // A tile's world position is its centre: 2 * 200 = 400 and 3 * 200 = 600, with no half tile
    // added.
    EXPECT_EQ(map->TileToWorldPosition(2, 3), vector3d<float>(400, 0, 600));
}

TEST_F(SceneRoomMapTest, ThePointsHeightPicksTheFloor)
{
    plainRooms(4);
    RoomMapLayout layout = oneTileMap(2, 2, 200);
    // An entry is a room number and its floor height, and the highest floor comes first.
    layout.lists[0] = {{3, 400}, {1, 0}};
    layout.lists.push_back({});
    // Tiles are stored row by row along X: (0,0) uses list 0, (1,0) the empty list 1, (0,1) names
    // list 7, which does not exist, and (1,1) holds 255, the mark for no room.
    layout.tiles = {0, 1, 7, 255};
    auto map = read(roomfile::mapSection(layout));
    SceneRoom** rooms = Scene->GetRooms();
    // The first floor below the point wins: 450 is above 400 and gives room 3, while 399 falls
    // through to room 1. At 0 and -50 no floor lies below the point, and the lowest entry answers
    // instead of nothing.
    const struct
    {
        float y;
        SceneRoom* room;
    } cases[] = {{450, rooms[3]}, {399, rooms[1]}, {0, rooms[1]}, {-50, rooms[1]}};
    for (const auto& c : cases)
        EXPECT_EQ(map->PickRoom(vector3d<float>(0, c.y, 0)), c.room) << c.y;
    EXPECT_EQ(map->PickRoom(vector3d<float>(200, 0, 0)), nullptr) << "an empty list";
    EXPECT_EQ(map->PickRoom(vector3d<float>(0, 0, 200)), nullptr) << "a list number beyond the lists";
    EXPECT_EQ(map->PickRoom(vector3d<float>(200, 0, 200)), nullptr) << "no room";
}

TEST_F(SceneRoomMapTest, SnappingMovesToTheNearerTileBorder)
{
    Scene->AddRoom(new SceneRoom(nullptr, Scene));
    auto map = read(roomfile::mapSection(oneTileMap(4, 4, 200)));
    // X 200 is the middle of tile 1, which reaches from 100 to 300, so both borders are equally
    // far.
    vector3d<float> centre(200, 5, 400);
    map->SnapBetweenTilesX(centre);
    EXPECT_EQ(centre, vector3d<float>(100, 5, 400)) << "a centre goes to the lower border";
    // X 230 lies in the upper half of tile 1 and goes to 300; Z 420 lies in the upper half of tile
    // 2, from 300 to 500, and goes to 500. Each call changes its own axis and leaves Y alone.
    vector3d<float> above(230, 0, 420);
    map->SnapBetweenTilesX(above);
    map->SnapBetweenTilesZ(above);
    EXPECT_EQ(above, vector3d<float>(300, 0, 500));

    // The manager snaps along the normal's axis, and not at all without a map.
    vector3d<float> p(230, 0, 420);
    // The map read above belongs to this test and was not handed to Scene, so the manager has none
    // to snap with.
    Scene->SnapBetweenRoomTiles(p, vector3d<float>(1, 0, 0));
    EXPECT_EQ(p, vector3d<float>(230, 0, 420));
}

TEST_F(SceneRoomMapTest, TheTileTreeLeavesOutEmptyAreas)
{
    // Nine tiles with the middle one used fit in a single grid node; the 10 by 10 area below is
    // large enough to be split into a quad.
    std::vector<unsigned char> small(9, 255);
    small[4] = 0;
    std::unique_ptr<RoomTileNode> grid(RoomTileGrid::CreateNode(small.data(), 3, 3, 3));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetType(), RoomTileNode::k_grid);

    std::vector<unsigned char> large(100, 255);
    // Row 2, column 3 is in the first quarter, so the other three hold nothing but 255 and get no
    // child.
    large[2 * 10 + 3] = 5;
    std::unique_ptr<RoomTileNode> quad(RoomTileGrid::CreateNode(large.data(), 10, 10, 10));
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->GetType(), RoomTileNode::k_quad);
    const auto* q = static_cast<const RoomTileGrid*>(quad.get());
    EXPECT_NE(q->GetChild(0), nullptr);
    EXPECT_EQ(q->GetChild(1), nullptr);
    EXPECT_EQ(q->GetChild(2), nullptr);
    EXPECT_EQ(q->GetChild(3), nullptr);
    // Where a child is missing the tree must still answer 255, so the whole area is compared with
    // the source array.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(quad->Get(x, y), large[y * 10 + x]);

    // Export of a read map gives the bytes read.
    RoomMapLayout layout = oneTileMap(30, 20, 100);
    // Lists 0 and 1 alternate like a chessboard for x up to 20 and z up to 12, and the rest is
    // empty, so the export has to write both filled and left-out parts of the tree.
    for (int z = 0; z < 20; ++z)
        for (int x = 0; x < 30; ++x)
            layout.tiles[z * 30 + x] = (x > 20 || z > 12) ? 255 : static_cast<std::uint8_t>((x + z) % 2);
    layout.lists.push_back({{1, 200}, {0, 0}});
    layout.origin[0] = -500;
    layout.origin[1] = -20;
    const std::string bytes = roomfile::mapSection(layout);
    auto map = read(bytes);
    BufferStream out(0, 0, nullptr);
    DataStream data(out, DataStream::LITTLE_ENDIAN_DATA);
    map->Export(data);
    // The pointer is taken at the write position, so Tell() is subtracted to reach the first byte.
    // The size is passed because the data contains zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetPtr()) - out.Tell(), out.Size()), bytes);
}

TEST_F(SceneRoomMapTest, OnlyMapsThatCannotBeReadOrUsedSafelyAreRefused)
{
    const std::string good = roomfile::mapSection(oneTileMap(10, 10, 200));
    // Overwrites bytes in place, so the length and all later offsets stay the same. The patches
    // are built with explicit lengths because many contain zero bytes.
    auto patched = [&](std::size_t at, const std::string& with) {
        std::string bytes = good;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // What follows the section in a room file: found after a map read to its end.
    const std::string after = "MASK";
    // Index: count 1, list: count byte 1, entry (8 bytes) → header at 13, root at 37.
    const struct
    {
        const char* what;
        std::string bytes;
        bool passed; // read to its end
    } refused[] = {
        {"entry count -1", patched(4, std::string("\xFF", 1)), false},
        {"list count -1", patched(0, std::string("\xFF\xFF\xFF\xFF", 4)), false},
        {"kind 3", patched(41, std::string("\x03", 1)), false},
        {"cut short", good.substr(0, good.size() - 3), false},
        // Tile numbers are divided by the tile size.
        {"tile size 0", patched(21, std::string("\0\0\0\0", 4)), true},
        {"tile size -200", patched(21, std::string("\x38\xFF\xFF\xFF", 4)), true},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        auto map = std::make_unique<SceneRoomMap>(*Scene);
        // (A cut section takes what follows as its own.)
        Bytes in(c.passed ? c.bytes + after : c.bytes);
        EXPECT_FALSE(map->LoadFromFile(in.stream));
        EXPECT_FALSE(map->IsLoaded());
        EXPECT_EQ(map->IsSectionPassed(), c.passed);
        // A refused map whose section was read to its end leaves the stream exactly at the next
        // section, here the 4 bytes of "MASK".
        if (c.passed)
            EXPECT_EQ(in.stream.Size() - in.stream.Tell(), static_cast<int>(after.size()));
        EXPECT_EQ(map->PickRoom(vector3d<float>(0, 0, 0)), nullptr);
    }
    // 40 nested quads: refused past 32 levels.
    std::string deep = good.substr(0, 37);
    // Each round adds one level: two split values of 0 and kind 2, another quad.
    for (int i = 0; i < 40; ++i)
        deep += std::string("\0\0\0\0\x02", 5);
    read(deep, false);

    // Read as stored: values no real level has, but whose lookups stay inside the map's data
    // and inside int. Picking anywhere, however far, answers a room or nothing.
    const struct
    {
        const char* what;
        std::string bytes;
    } kept[] = {
        {"tiles 0", patched(13, std::string("\0\0\0\0", 4))},
        {"tiles -5", patched(13, std::string("\xFB\xFF\xFF\xFF", 4))},
        {"split of 40000 (negative)", patched(37, std::string("\x40\x9C", 2))},
        {"split past the area", patched(37, std::string("\x40\x00", 2))},
        {"tile size 2^31 - 1", patched(21, std::string("\xFF\xFF\xFF\x7F", 4))},
        {"origin x -2^31", patched(25, std::string("\0\0\0\x80", 4))},
        {"origin y -2^31", patched(29, std::string("\0\0\0\x80", 4))},
        {"far edge past 2^24", patched(33, std::string("\x18\xFC\xFF\0", 4))},
        {"a grid larger than its area", good.substr(0, 37) + std::string("\x05\0\x05\0\x01\x06\0\x05\0", 9) +
                                            std::string(30, '\0') + std::string(3, '\0')},
    };
    for (const auto& c : kept)
    {
        SCOPED_TRACE(c.what);
        auto map = read(c.bytes);
        EXPECT_TRUE(map->IsLoaded());
        EXPECT_TRUE(map->IsSectionPassed());
        for (const float at : {0.0f, 150.0f, -3.0e9f, 3.0e9f, 1.0e38f, -1.0e38f})
        {
            // Built anew for each distance, because the snaps below change it.
            vector3d<float> point(at, 10, at);
            SceneRoom* room = map->PickRoom(point);
            EXPECT_TRUE(room == nullptr || room == Scene->GetRooms()[0]) << at;
            map->SnapBetweenTilesX(point);
            map->SnapBetweenTilesZ(point);
        }
    }
}

TEST_F(SceneRoomMapTest, ListsAreSharedAndFloorsCloseTogetherMerge)
{
    using Index = SceneRoomMap::RoomIndex;
    Index index;
    // FindIndex sorts the list it is given in place, which the check on a[0] relies on.
    Index::List a{{0, 0}, {1, 300}};
    EXPECT_EQ(index.FindIndex(a), 0);
    EXPECT_EQ(a[0].room, 1) << "sorted highest first";
    Index::List b{{1, 300}};
    EXPECT_EQ(index.FindIndex(b), 0) << "contained in list 0";
    // The same rooms as list 0 at other heights: no new list is made, and room 1 goes from 300 to
    // 250.
    Index::List c{{1, 250}, {0, -10}};
    EXPECT_EQ(index.FindIndex(c), 0);
    EXPECT_EQ(index.GetIdList(0)->at(0).floor, 250) << "the lower floor is kept";
    // Room 2 is in no list yet, so a second list is started.
    Index::List d{{2, 0}};
    EXPECT_EQ(index.FindIndex(d), 1);
    // This list contains all of list 1, so list 1 is extended in place and keeps its number; room
    // 3 at 500 goes ahead of room 2 at 0.
    Index::List e{{2, 0}, {3, 500}};
    EXPECT_EQ(index.FindIndex(e), 1) << "list 1 grows by the new room";
    EXPECT_EQ(index.GetIdList(1)->size(), 2u);
    EXPECT_EQ(index.GetIdList(1)->at(0).room, 3);
}

TEST_F(SceneRoomMapTest, FloorsOverATileMergeWhenCloserThan250)
{
    for (float second : {100.0f, 300.0f})
    {
        SCOPED_TRACE(second);
        // Empties the scene so that the second pass does not number its rooms after those of the
        // first.
        Scene->clear();
        Scene->Init(nullptr);
        LevelLayout layout;
        LevelRoom low;
        low.name = "low";
        const float lowBox[6] = {0, 0, 0, 400, 600, 400};
        std::memcpy(low.box, lowBox, sizeof lowBox);
        LevelRoom high = low;
        high.name = "high";
        // Raises the bottom of the upper room's box, so the two floors lie 100 or 300 apart over
        // the same ground.
        high.box[1] = second;
        high.floorHeight = second + 10;
        layout.rooms = {low, high};
        ASSERT_NE(loadLevel(layout), nullptr);
        // The upper room is added first and becomes room 0; the lower one becomes room 1.
        for (const char* name : {"room_high", "room_low"})
            addRoom(name);
        SceneRoomMap map(*Scene);
        // A tile size of 0 is refused here as it is when reading, and the same map object can then
        // be computed with a valid size.
        EXPECT_FALSE(map.LoadFromRooms(0));
        EXPECT_FALSE(map.IsLoaded());
        ASSERT_TRUE(map.LoadFromRooms(200));
        EXPECT_EQ(map.GetTilesX(), 2);
        const int number = map.GetTile(1, 1);
        ASSERT_NE(number, 255);
        const auto* list = map.GetRoomIndex()->GetIdList(number);
        ASSERT_NE(list, nullptr);
        if (second < 250)
        {
            ASSERT_EQ(list->size(), 1u);
            EXPECT_EQ(list->at(0).room, 0) << "the higher floor";
        }
        else
        {
            ASSERT_EQ(list->size(), 2u);
            EXPECT_EQ(list->at(0).room, 0);
            // The floor is 300, the bottom of the box, not the floorHeight of 310.
            EXPECT_EQ(list->at(0).floor, 300);
            EXPECT_EQ(list->at(1).floor, 0);
        }
    }
}

// PickRoom reads a tile array and flattened lists built from the tree and the index (the tree
// alone past a million tiles); every answer must be the one the tree and the lists give.
TEST_F(SceneRoomMapTest, PickingAnswersWhatTheTileTreeAndTheListsSay)
{
    plainRooms(6);
    // The last map has 1100 * 1000 = 1.1 million tiles and takes the path without the tile array.
    // The others vary the tile size from 1 to 65537, which is more than 16 bits hold.
    const struct
    {
        int tilesX, tilesZ, tileSize;
    } maps[] = {{7, 5, 1}, {9, 4, 3}, {40, 20, 200}, {3, 3, 65537}, {1100, 1000, 50}};
    // A fixed seed gives the same points on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const auto& m : maps)
    {
        SCOPED_TRACE(m.tileSize);
        RoomMapLayout layout;
        layout.tilesX = m.tilesX;
        layout.tilesZ = m.tilesZ;
        layout.tileSize = m.tileSize;
        // The extra 1 in Z keeps the origin off a multiple of the tile size; for 200 the origin is
        // -600 and 401.
        layout.origin[0] = -3 * m.tileSize;
        layout.origin[2] = 2 * m.tileSize + 1;
        // Room 9 does not exist: its entry is dropped once the rooms are known.
        layout.lists = {{{3, 400}, {1, 0}}, {{5, 0}}, {}, {{9, 200}, {2, -100}}, {{0, 100}, {4, 50}, {2, -1000}}};
        layout.tiles.resize(static_cast<std::size_t>(m.tilesX) * m.tilesZ);
        for (std::uint8_t& tile : layout.tiles)
        {
            // 0 to 4 are the lists above, 5 becomes the missing list 6, and 6 becomes 255.
            const int pick = static_cast<int>(random() % 7);
            tile = static_cast<std::uint8_t>(pick < 5 ? pick : pick == 5 ? 6 : 255);
        }
        auto map = read(roomfile::mapSection(layout));
        // The drop changes the map for good, so the untouched pass comes first. Over list 3 at
        // height 300, room 9 is chosen at first and gives nothing; after the drop room 2 answers.
        for (bool dropped : {false, true})
        {
            if (dropped)
                map->DropUnknownRooms(Scene->GetNumRooms());
            const float spanX = static_cast<float>(m.tilesX + 4) * m.tileSize;
            const float spanZ = static_cast<float>(m.tilesZ + 4) * m.tileSize;
            // The ranges reach beyond the map on each side, so points outside it are compared too.
            std::uniform_real_distribution<float> x(layout.origin[0] - 2.0f * m.tileSize, layout.origin[0] + spanX);
            std::uniform_real_distribution<float> z(layout.origin[2] - 2.0f * m.tileSize, layout.origin[2] + spanZ);
            std::uniform_real_distribution<float> y(-1200, 600);
            int found = 0;
            for (int n = 0; n < 4000; ++n)
            {
                // A quarter of the points stand exactly on a floor of the lists.
                const float floors[] = {400, 0, 200, -100, 100, 50, -1000};
                // Standing exactly on a floor tests the strict comparison: at 400 over list 0,
                // room 3 is not below the point and room 1 is picked.
                const float height = n % 4 ? y(random) : floors[random() % 7];
                const vector3d<float> p(x(random), height, z(random));
                int tileX = 0, tileZ = 0;
                map->WorldToTilePosition(p, tileX, tileZ);
                SceneRoom* expected = nullptr;
                const auto* list = map->GetRoomIndex()->GetIdList(map->GetTile(tileX, tileZ));
                if (list && !list->empty())
                {
                    // Starts from the lowest entry, which stands if no floor lies below the point.
                    // The list runs from high to low, so the first match is the nearest floor
                    // beneath.
                    const SceneRoomMap::RoomIndex::RoomId* chosen = &list->back();
                    for (const auto& id : *list)
                        if (static_cast<float>(id.floor) < p.Y)
                        {
                            chosen = &id;
                            break;
                        }
                    if (chosen->room >= 0 && chosen->room < Scene->GetNumRooms())
                        expected = Scene->GetRooms()[chosen->room];
                }
                ASSERT_EQ(map->PickRoom(p), expected) << p.X << " " << p.Y << " " << p.Z << " dropped " << dropped;
                found += expected ? 1 : 0;
            }
            // Without this, the comparison would also pass if both sides answered nothing for
            // every point.
            EXPECT_GT(found, 100) << "rooms are found, not only nothing";
        }
    }
}

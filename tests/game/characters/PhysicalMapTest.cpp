// The physical map over writer-made floor resources: floors in node order, casts onto all
// floors and onto one, retests, the box, grids computed from floors, and casts kept off the
// edges between walkable and blocked tiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/CNullDriver.h"
#include "game/characters/PathDebugDraw.h"
#include "game/characters/PhysicalMap.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "tests/game/app/data/DataFixture.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/characters/SampleFloorWalk.h"
#include "tools/writers/FloorWriter.h"
#include "tools/writers/LevelFloorWriter.h"

using namespace tarn::test;
using korin::core::vector3d;
typedef vector3d<float> V3;

namespace {

using tarn::test::floorwalk::FloorDevice;

class FloorWorld : public World
{
public:
    PathFinding* GetPathFinding() const override { return Finder; }
    PathFinding* Finder = nullptr;
};

class FloorGameplay : public Gameplay
{
public:
    World* GetWorld() const override { return const_cast<FloorWorld*>(&Level); }
    FloorWorld Level;
};

// Ground at y 0 over (0, 0)–(1000, 1000) and a balcony at y 300 over its left half.
std::vector<FloorDesc> groundAndBalcony()
{
    return {{"ground", {FloorPiece::flat(0, 0, 1000, 1000, 0, 2)}},
            {"balcony", {FloorPiece::flat(0, 0, 500, 1000, 300)}}};
}

} // namespace

class PhysicalMapTest : public DataFolderTest
{
protected:
    void TearDown() override
    {
        Maps.clear();
        if (Device)
            Device->drop();
        Device = nullptr;
        DataFolderTest::TearDown();
    }

    // Writes each scene as a floor resource, installs the index and starts the device.
    std::vector<int> install(const std::vector<std::string>& scenes)
    {
        std::vector<int> ids;
        for (std::size_t i = 0; i < scenes.size(); ++i)
        {
            const std::string path = "data/3d/level_floor" + std::to_string(i) + ".bdae";
            put(path, scenes[i]);
            ids.push_back(Index.add(path));
        }
        installIndex(Index);
        Device = new FloorDevice();
        return ids;
    }

    PhysicalMap* map(const std::vector<std::vector<FloorDesc>>& resources)
    {
        std::vector<std::string> scenes;
        for (const auto& floors : resources)
            scenes.push_back(floorScene(floors));
        const std::vector<int> ids = install(scenes);
        Maps.push_back(std::make_unique<PhysicalMap>(static_cast<int>(ids.size()), ids.data(), scene()));
        return Maps.back().get();
    }

    korin::scene::CSceneManager* scene() const { return Device ? Device->getSceneManager() : nullptr; }

    // Computes a grid of 100 from the one floor of `floor` as the game does, checks it against the
    // one grid of the "_pf" file `written` (frame, and every tile's walkable and height bits) and
    // returns the written grid.
    std::unique_ptr<PathFindingGrid> expectComputedGrid(const std::string& floor, const std::string& written)
    {
        GridList grids;
        EXPECT_FALSE(floor.empty());
        EXPECT_TRUE(readGrids(written, grids));
        if (grids.size() != 1)
            return nullptr;
        PathFindingGrid& file = *grids[0];
        const std::vector<int> ids = install({floor});
        PhysicalMap floors(1, ids.data(), scene());
        EXPECT_EQ(floors.GetNumFloors(), 1);
        PathFindingGrid computed(floors.GetFloor(0), 100, nullptr);
        EXPECT_EQ(computed.GetWidth(), file.GetWidth());
        EXPECT_EQ(computed.GetHeight(), file.GetHeight());
        EXPECT_EQ(computed.GetOriginX(), file.GetOriginX());
        EXPECT_EQ(computed.GetOriginZ(), file.GetOriginZ());
        EXPECT_EQ(computed.GetBaseHeight(), file.GetBaseHeight());
        if (!computed.IsValid() || computed.GetWidth() != file.GetWidth() || computed.GetHeight() != file.GetHeight())
            return nullptr;
        for (int r = 0; r < file.GetHeight(); ++r)
            for (int c = 0; c < file.GetWidth(); ++c)
            {
                const PathFindingGrid::Tile a = *computed.GetRealTile(c, r), b = *file.GetRealTile(c, r);
                EXPECT_EQ(PathFindingGrid::Walkable(a), PathFindingGrid::Walkable(b)) << "tile " << c << ", " << r;
                EXPECT_EQ(PathFindingGrid::Height(a), PathFindingGrid::Height(b)) << "tile " << c << ", " << r;
            }
        return std::move(grids[0]);
    }

    ResArrayWriter Index;
    FloorDevice* Device = nullptr;
    std::vector<std::unique_ptr<PhysicalMap>> Maps;
};

TEST_F(PhysicalMapTest, FloorsComeInNodeOrderAndCastsFindTheNearest)
{
    PhysicalMap* floors = map({groundAndBalcony()});
    ASSERT_EQ(floors->GetNumFloors(), 2);
    EXPECT_EQ(floors->GetFloor(0)->GetBoundingBox().MaxEdge.Y, 0.f);
    EXPECT_EQ(floors->GetFloor(1)->GetBoundingBox().MaxEdge.Y, 300.f);
    EXPECT_EQ(floors->GetFloor(2), nullptr);
    EXPECT_EQ(floors->GetFloor(-1), nullptr);

    PhysicalMap::CollisionResult hit = floors->CollideFloor(V3(250, 500, 400), -1, false);
    EXPECT_EQ(hit.type, PhysicalMap::k_hitFloor);
    EXPECT_EQ(hit.index, 1);
    EXPECT_FLOAT_EQ(hit.distance, 200.f);
    EXPECT_FLOAT_EQ(hit.position.Y, 300.f);
    EXPECT_EQ(hit.position.X, 250.f);
    EXPECT_EQ(hit.triangle.pointA.Y, 300.f);

    // Below the balcony only the ground is met.
    hit = floors->CollideFloor(V3(250, 100, 400), -1, false);
    EXPECT_EQ(hit.index, 0);
    EXPECT_FLOAT_EQ(hit.distance, 100.f);

    // With the balcony's index the cast starts 10 above its top, whatever the height given.
    hit = floors->CollideFloor(V3(250, 100, 400), 1, false);
    EXPECT_EQ(hit.index, 1);
    EXPECT_FLOAT_EQ(hit.distance, 10.f);
    EXPECT_FLOAT_EQ(hit.position.Y, 300.f);

    // Off every floor, and an index outside the floors: a miss.
    for (const PhysicalMap::CollisionResult& miss :
         {floors->CollideFloor(V3(1500, 500, 400), -1, false), floors->CollideFloor(V3(250, 500, 400), 2, false),
          floors->CollideFloor(V3(250, 500, 400), -7, false)})
    {
        EXPECT_EQ(miss.distance, -1.f);
        EXPECT_EQ(miss.type, PhysicalMap::k_hitNone);
        EXPECT_FALSE(miss.IsHit());
    }

    hit = floors->CollideHighestFloor(V3(750, -1000, 400));
    EXPECT_EQ(hit.index, 0);
    EXPECT_FLOAT_EQ(hit.distance, 310.f);
    hit = floors->CollideHighestFloor(V3(100, -1000, 400));
    EXPECT_EQ(hit.index, 1);

    korin::core::aabbox3d<float> box;
    floors->GetBoundingBox(box);
    EXPECT_EQ(box.MinEdge, V3(0, 0, 0));
    EXPECT_EQ(box.MaxEdge, V3(1000, 300, 1000));
}

TEST_F(PhysicalMapTest, EqualDistancesKeepTheLowerFloorAndResourcesFollowInOrder)
{
    PhysicalMap* floors = map({{{"a", {FloorPiece::flat(0, 0, 500, 500, 50)}}},
                               {{"b", {FloorPiece::flat(0, 0, 500, 500, 50)}}, {"c", {FloorPiece::flat(0, 0, 500, 500, 80)}}}});
    ASSERT_EQ(floors->GetNumFloors(), 3);
    PhysicalMap::CollisionResult hit = floors->CollideFloor(V3(100, 70, 100), -1, false);
    EXPECT_EQ(hit.index, 0);
    EXPECT_FLOAT_EQ(hit.distance, 20.f);
    EXPECT_EQ(floors->CollideFloor(V3(100, 90, 100), -1, false).index, 2);
}

// A floor of more vertices than 16-bit indices reach (a large level's): 16,384 tiles of four
// vertices each, then a raised tile whose vertices lie past the 65,536th. The floor loads and
// a cast finds the raised tile, not the tile its indices would name cut to 16 bits.
TEST_F(PhysicalMapTest, AFloorPastSixteenBitIndicesLoadsWhole)
{
    FloorDesc wide{"wide", {}};
    for (int row = 0; row < 128; ++row)
        for (int column = 0; column < 128; ++column)
            wide.pieces.push_back(FloorPiece::flat(10.f * column, 10.f * row, 10.f * column + 10, 10.f * row + 10, 0));
    wide.pieces.push_back(FloorPiece::flat(2000, 2000, 2100, 2100, 40));
    PhysicalMap* floors = map({{wide}});
    ASSERT_EQ(floors->GetNumFloors(), 1);
    PhysicalMap::CollisionResult hit = floors->CollideFloor(V3(2050, 100, 2050), -1, false);
    ASSERT_TRUE(hit.IsHit());
    EXPECT_FLOAT_EQ(hit.distance, 60.f);
    hit = floors->CollideFloor(V3(5, 100, 5), -1, false);
    ASSERT_TRUE(hit.IsHit());
    EXPECT_FLOAT_EQ(hit.distance, 100.f);
}

TEST_F(PhysicalMapTest, RetestReusesTheTriangleOrCastsAgain)
{
    // A ramp rising 100 over 200 along x: two triangles.
    PhysicalMap* floors = map({{{"ramp", {FloorPiece::ramp(0, 0, 200, 200, 0, 100, true)}}}});
    const PhysicalMap::CollisionResult first = floors->CollideFloor(V3(20, 300, 150), -1, false);
    ASSERT_TRUE(first.IsHit());
    EXPECT_NEAR(first.position.Y, 10.f, 1e-3);

    // Still over the same triangle: the triangle is reused.
    PhysicalMap::CollisionResult again = floors->RetestFloor(V3(40, 300, 180), first, false);
    EXPECT_NEAR(again.distance, 280.f, 1e-3);
    EXPECT_NEAR(again.position.Y, 20.f, 1e-3);
    EXPECT_EQ(again.triangle.pointA, first.triangle.pointA);

    // Onto the neighbouring triangle: the floor is cast again.
    PhysicalMap::CollisionResult moved = floors->RetestFloor(V3(150, 300, 20), first, false);
    ASSERT_TRUE(moved.IsHit());
    EXPECT_EQ(moved.index, 0);
    EXPECT_NEAR(moved.position.Y, 75.f, 1e-3);
    EXPECT_NEAR(moved.distance, 225.f, 1e-3);
    EXPECT_FALSE(moved.triangle.pointA == first.triangle.pointA && moved.triangle.pointB == first.triangle.pointB &&
                 moved.triangle.pointC == first.triangle.pointC);
    vector3d<float> onTriangle;
    EXPECT_TRUE(moved.triangle.getIntersectionWithLine(V3(150, 300, 20), V3(0, -1, 0), onTriangle));

    // Off the floor.
    PhysicalMap::CollisionResult off = floors->RetestFloor(V3(500, 300, 20), first, false);
    EXPECT_EQ(off.distance, -1.f);
    EXPECT_EQ(off.type, PhysicalMap::k_hitNone);

    // A previous result that is no hit, or names no floor, is not trusted.
    PhysicalMap::CollisionResult stale = first;
    stale.distance = -1.f;
    EXPECT_FALSE(floors->RetestFloor(V3(40, 300, 180), stale, false).IsHit());
    stale = first;
    stale.index = 5;
    EXPECT_FALSE(floors->RetestFloor(V3(40, 300, 180), stale, false).IsHit());
}

TEST_F(PhysicalMapTest, WithoutFloorsEverythingMisses)
{
    install({});
    PhysicalMap floors(0, nullptr, scene());
    EXPECT_EQ(floors.GetNumFloors(), 0);
    const PhysicalMap::CollisionResult hit = floors.CollideHighestFloor(V3(1, 2, 3));
    EXPECT_EQ(hit.distance, -1.f);
    EXPECT_EQ(hit.type, -1);
    korin::core::aabbox3d<float> box(1, 2, 3, 4, 5, 6);
    floors.GetBoundingBox(box);
    EXPECT_EQ(box.MinEdge, V3(0, 0, 0));
    EXPECT_EQ(box.MaxEdge, V3(0, 0, 0));
    EXPECT_FALSE(floors.CollideFloor(V3(0, 10, 0), -1, false).IsHit());
}

TEST_F(PhysicalMapTest, NoMoreThanEightFloors)
{
    std::vector<FloorDesc> many;
    for (int i = 0; i < 10; ++i)
        many.push_back({"", {FloorPiece::flat(0, 0, 100, 100, 10.f * i)}});
    testing::internal::CaptureStdout();
    PhysicalMap* floors = map({many});
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(floors->GetNumFloors(), PhysicalMap::k_maxFloors);
    EXPECT_NE(log.find("PhysicalMap: more than 8 floors"), std::string::npos) << log;
    EXPECT_EQ(floors->CollideFloor(V3(50, 200, 50), -1, false).index, 7);
}

TEST_F(PhysicalMapTest, GridsComputedFromFloorsSampleEachTileNineTimes)
{
    // A ramp y = x from x 0 to 60: tile column 1 (x 0–100) sees it under 2 of its 3 sample
    // columns, so 3 samples miss and the mean of the 6 hits is its height. Under a strip 40
    // wide, 4 samples miss: blocked.
    PhysicalMap* floors = map({{{"wide", {FloorPiece::ramp(0, 0, 60, 1000, 0, 60, true)}},
                                {"narrow", {FloorPiece::flat(0, 0, 40, 1000, 0)}}}});
    ASSERT_EQ(floors->GetNumFloors(), 2);
    PathFindingGrid wide(floors->GetFloor(0), 100, nullptr);
    EXPECT_EQ(wide.GetOriginX(), -50.f);
    EXPECT_EQ(wide.GetOriginZ(), -50.f);
    EXPECT_EQ(wide.GetBaseHeight(), -2.f);
    EXPECT_EQ(wide.GetWidth(), 2);
    EXPECT_EQ(wide.GetHeight(), 12);
    EXPECT_TRUE(PathFindingGrid::Walkable(*wide.GetRealTile(1, 3)));
    // Samples at x 25 and 50: heights 25 and 50, mean 37.5, 39.5 above the base.
    EXPECT_EQ(PathFindingGrid::Height(*wide.GetRealTile(1, 3)), 39);
    EXPECT_EQ(wide.GetTileY(1, 3), 37.f);
    EXPECT_FALSE(PathFindingGrid::Walkable(*wide.GetRealTile(0, 3)));
    EXPECT_FALSE(PathFindingGrid::Walkable(*wide.GetRealTile(1, 11)));

    PathFindingGrid narrow(floors->GetFloor(1), 100, nullptr);
    EXPECT_FALSE(PathFindingGrid::Walkable(*narrow.GetRealTile(1, 3)));

    // Recomputing a zone brings back what was changed.
    std::vector<PathFindingGrid*> grids = {&wide};
    PathFinding finder(1, grids.data(), 40, nullptr);
    wide.SetTileWalkable(1, 3, false);
    finder.RecomputeZone(floors->GetFloor(0), 0, 0, 90, 400, 0);
    EXPECT_TRUE(PathFindingGrid::Walkable(*wide.GetRealTile(1, 3)));

    // No floor or no tile size: an empty grid.
    PathFindingGrid empty(nullptr, 100, nullptr);
    EXPECT_FALSE(empty.IsValid());
    PathFindingGrid zero(floors->GetFloor(0), 0, nullptr);
    EXPECT_EQ(zero.GetWidth(), 0);
}

// A level layout's floor and grid are written from one map of its tiles: the grid the game
// computes from the floor is the written grid, frame and tiles, in the walkable and height bits.
// The sample's walls between rooms run across Z and its ramp rises along +z; the small layout's
// run across X and rise along +x.
TEST_F(PhysicalMapTest, TheSampleFloorComputesTheSampleGrid)
{
    std::unique_ptr<PathFindingGrid> file =
        expectComputedGrid(sampleLevelFile("sample_floor0.bdae"), sampleLevelFile("sample_floor0.pf"));
    ASSERT_NE(file, nullptr);
    int walkable = 0, raised = 0;
    for (int r = 0; r < file->GetHeight(); ++r)
        for (int c = 0; c < file->GetWidth(); ++c)
        {
            walkable += PathFindingGrid::Walkable(*file->GetRealTile(c, r));
            raised += PathFindingGrid::Height(*file->GetRealTile(c, r)) > 2 ? 1 : 0;
        }
    // Of the 8 x 24 tiles of the rooms, the walls between them and the low wall block 20, and the
    // platform's front 6 more, west of the ramp's top (east of it is the vault's wall); the ramp's
    // 6 and the platform's 24 stand higher.
    EXPECT_EQ(walkable, 8 * 24 - 26);
    EXPECT_EQ(raised, 6 + 3 * 8);
}

TEST_F(PhysicalMapTest, ALayoutAlongXComputesItsWrittenGrid)
{
    // Two rooms side by side along X, a door 200 wide in the middle of their wall, a block
    // reaching into two tiles of the west room, a ramp rising 90 along +x in the east room up to
    // a platform at its end.
    LevelLayout layout;
    for (const char* name : {"west", "east"})
    {
        LevelRoom room;
        room.name = name;
        const float x0 = layout.rooms.empty() ? 0.f : 600.f;
        const float box[6] = {x0, 0, 0, x0 + 600, 300, 400};
        std::copy(box, box + 6, room.box);
        layout.rooms.push_back(room);
    }
    LevelDoorway door;
    door.a = "west";
    door.b = "east";
    layout.doorways.push_back(door);
    LevelBlock block;
    block.room = "west";
    block.x0 = 150;
    block.x1 = 260;
    block.z0 = 150;
    block.z1 = 170;
    layout.blocks.push_back(block);
    LevelRaise ramp;
    ramp.room = "east";
    ramp.x0 = 800;
    ramp.x1 = 1100;
    ramp.z0 = 0;
    ramp.z1 = 400;
    ramp.rise1 = 90;
    LevelRaise platform = ramp;
    platform.x0 = 1100;
    platform.x1 = 1200;
    platform.rise0 = 90;
    layout.raises = {ramp, platform};
    PathGridFile written;
    written.grids.push_back(levelGrid(layout, 100));
    std::unique_ptr<PathFindingGrid> file = expectComputedGrid(floorScene({levelFloor(layout, 100)}), written.finish());
    ASSERT_NE(file, nullptr);
    const std::vector<std::string> expected = {"##############", "#......#.....#", "#.##.........#",
                                               "#............#", "#......#.....#", "##############"};
    for (int r = 0; r < file->GetHeight(); ++r)
    {
        std::string row;
        for (int c = 0; c < file->GetWidth(); ++c)
            row += PathFindingGrid::Walkable(*file->GetRealTile(c, r)) ? '.' : '#';
        EXPECT_EQ(row, expected[static_cast<std::size_t>(r)]) << "row " << r;
    }
    // Floor 10, base 8: the flat tiles at 2, the ramp's three at 17, 47 and 77, the platform at 92.
    int heights[6] = {};
    for (int c = 7; c <= 12; ++c)
        heights[c - 7] = PathFindingGrid::Height(*file->GetRealTile(c, 2));
    EXPECT_EQ(std::vector<int>(heights, heights + 6), (std::vector<int>{2, 2, 17, 47, 77, 92}));
}

TEST_F(PhysicalMapTest, OffsetGridEdgeKeepsCastsOffWalkabilityChanges)
{
    PhysicalMap* floors = map({groundAndBalcony()});
    // Tile edges at multiples of 100: column 0 (x 0–100) walkable, column 1 (x 100–200)
    // blocked, columns 2 and 3 walkable.
    Finder finder(oneGrid(PathGridRecord::fromMap({".#..", ".#..", ".#.."}, 100, 50, 50)));
    FloorGameplay play;
    play.Level.Finder = finder.Search.get();
    Gameplay* saved = Gameplay::s_instance;
    Gameplay::s_instance = &play;
    struct Case
    {
        float x, expected;
    };
    const Case cases[] = {
        {101, 98},  // 1 into the blocked tile: 2 inside the walkable one
        {198.5f, 202}, // 1.5 before the far edge of the blocked tile
        {103, 103}, // 3 from the edge
        {301, 301}, // between two walkable tiles
    };
    for (const Case& c : cases)
    {
        V3 point(c.x, 50, 150);
        floors->OffsetGridEdge(point, 0);
        EXPECT_FLOAT_EQ(point.X, c.expected) << c.x;
        EXPECT_EQ(point.Z, 150.f);
    }
    // The cast with the edge offset starts from the moved point.
    PhysicalMap::CollisionResult hit = floors->CollideFloor(V3(101, 50, 150), 0, true);
    EXPECT_EQ(hit.position.X, 98.f);
    Gameplay::s_instance = nullptr;
    V3 point(101, 50, 150);
    floors->OffsetGridEdge(point, 0);
    EXPECT_EQ(point.X, 101.f);
    Gameplay::s_instance = saved;
}

namespace {

struct RecordingDraw : PathDebugDraw
{
    void Rectangle(const korin::core::aabbox3d<float>& area, korin::video::SColor colour) override
    {
        Rectangles.push_back({area, colour});
    }
    void Line(const korin::core::line3d<float>&, korin::video::SColor colour) override { Lines.push_back(colour); }
    std::vector<std::pair<korin::core::aabbox3d<float>, korin::video::SColor>> Rectangles;
    std::vector<korin::video::SColor> Lines;
};

} // namespace

TEST(PathDebug, GridsDrawTheirWalkableTilesAndSearchesTheirNodes)
{
    PathGridRecord record = PathGridRecord::fromMap({".#j", "o.."}, 100, 0, 0, 10);
    record.setHeight(0, 0, 20);
    Finder finder(oneGrid(record));
    RecordingDraw draw;
    finder->SetDebugDraw(&draw);
    finder->RenderDebugGrid(0);
    ASSERT_EQ(draw.Rectangles.size(), 5u);
    EXPECT_EQ(draw.Rectangles[0].first.MinEdge, V3(-50, 35, -50));
    EXPECT_EQ(draw.Rectangles[0].first.MaxEdge, V3(50, 35, 50));
    EXPECT_EQ(draw.Rectangles[0].second, korin::video::SColor(0, 0, 255, 255));
    EXPECT_EQ(draw.Rectangles[1].second, korin::video::SColor(255, 255, 0, 255)); // jumpable
    EXPECT_EQ(draw.Rectangles[2].second, korin::video::SColor(255, 0, 0, 255));   // obstructed
    EXPECT_EQ(draw.Rectangles[2].first.MinEdge.Y, 17.f);

    Path path;
    finder->ComputePath(0, 0, 0, 200, 100, 0, &path, false);
    const int investigated = finder->GetInvestigatedCount();
    EXPECT_EQ(finder->RenderDebug(0), investigated);
    EXPECT_FALSE(draw.Lines.empty());
    EXPECT_EQ(draw.Lines.size() % 2, 0u);
}

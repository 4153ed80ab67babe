// Floors, bounding volumes and obstruction of level objects: the tile-edge rule, the ray test
// against an object, and the rectangle an obstacle marks in the path-finding grid.

#include <gtest/gtest.h>

#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::vector3d;
typedef vector3d<float> V3;

TEST(GameObjectTileEdgeTest, AStepStopsTwoUnitsShortOfTheBorderItCrosses)
{
    const struct
    {
        float p, d, expected;
    } cases[] = {
        {70.f, 50.f, 28.f},      // ends at 98
        {-130.f, 100.f, 28.f},   // ends at −102
        {130.f, -50.f, -28.f},   // ends at 102
        {-70.f, -50.f, -28.f},   // ends at −98
        {50.f, 48.f, 48.f},      // already 2 short of 100: kept
        {-50.f, -48.f, -48.f},   // already 2 short of −100: kept
        {10.f, 0.f, -12.f},      // no step: back to 2 short of the border behind
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GameObject::GetTileEdge(c.p, c.d, 100), c.expected) << c.p << " + " << c.d;
    // Without tiles the step stays.
    EXPECT_EQ(GameObject::GetTileEdge(70.f, 50.f, 0), 50.f);
}

TEST_F(ObjectModelTest, ASegmentThatMissesTheBoxHitsNothing)
{
    Thing crate(*Level, "crate");
    crate.SetPosition(V3(100.f, 0.f, 100.f));
    crate.SetLocalBox(V3(-10.f, 0.f, -10.f), V3(10.f, 20.f, 10.f));

    PhysicalMap::CollisionResult miss = crate.CollideSelf(V3(0.f, 10.f, 0.f), V3(50.f, 0.f, 50.f));
    EXPECT_EQ(miss.distance, -1.f);
    EXPECT_EQ(miss.type, PhysicalMap::k_hitNone);
    miss = crate.CollideSelf(V3(0.f, 30.f, 0.f), V3(200.f, 0.f, 200.f));
    EXPECT_EQ(miss.type, PhysicalMap::k_hitNone);

    const PhysicalMap::CollisionResult hit = crate.CollideSelf(V3(0.f, 10.f, 100.f), V3(200.f, 0.f, 0.f));
    EXPECT_EQ(hit.type, PhysicalMap::k_hitGameObject);
    EXPECT_EQ(hit.object, &crate);
    EXPECT_EQ(hit.position, crate.GetPosition());
    EXPECT_FLOAT_EQ(hit.distance, crate.GetPosition().getDistanceFrom(V3(0.f, 10.f, 100.f)));
}

class ObstructionTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Paths = std::make_unique<Finder>(oneGrid(PathGridRecord::fromMap(
            {".....", ".....", ".....", ".....", "....."}, 100)));
        Level->Paths = Paths->Search.get();
        Box = std::make_unique<Thing>(*Level, "box");
        Box->SetPosition(V3(250.f, 0.f, 250.f));
        Box->SetLocalBox(V3(-40.f, 0.f, -40.f), V3(40.f, 100.f, 40.f));
        Box->SetFloor(floorAt(0, 0.f));
    }
    void TearDown() override
    {
        Box.reset();
        Level->Paths = nullptr;
        Paths.reset();
        ObjectModelTest::TearDown();
    }
    static PhysicalMap::CollisionResult floorAt(int index, float y)
    {
        PhysicalMap::CollisionResult floor;
        floor.type = PhysicalMap::k_hitFloor;
        floor.index = index;
        floor.distance = 50.f;
        floor.position = V3(250.f, y, 250.f);
        return floor;
    }
    bool blocked(float x, float z) const { return Level->Paths->IsZoneObstructed(x, z, x, z, 0); }

    std::unique_ptr<Finder> Paths;
    std::unique_ptr<Thing> Box;
};

TEST_F(ObstructionTest, AnObstacleMarksItsBoxUntilLiftedOffItsFloor)
{
    Box->UpdateObstruction();
    EXPECT_FALSE(Box->GetObstruction().marked);
    EXPECT_FALSE(blocked(250.f, 250.f));

    Box->SetObstruct(true);
    Box->UpdateObstruction();
    ASSERT_TRUE(Box->GetObstruction().marked);
    EXPECT_EQ(Box->GetObstruction().grid, 0);
    EXPECT_TRUE(blocked(250.f, 250.f));
    EXPECT_FALSE(blocked(50.f, 50.f));

    // A move under the tolerance keeps the marking as it was.
    const GameObject::Box marked = Box->GetObstruction().box;
    Box->SetPosition(V3(250.1f, 0.f, 250.1f));
    Box->UpdateObstruction();
    EXPECT_EQ(Box->GetObstruction().box.v[0], marked.v[0]);
    EXPECT_TRUE(blocked(250.f, 250.f));

    // Lifted within the tolerance of its floor it still stands on it.
    Box->SetPosition(V3(250.f, static_cast<float>(model::k_liftTolerance), 250.f));
    Box->UpdateObstruction();
    EXPECT_TRUE(Box->GetObstruction().marked);
    EXPECT_TRUE(blocked(250.f, 250.f));

    Box->SetPosition(V3(250.f, static_cast<float>(model::k_liftTolerance) + 1.f, 250.f));
    Box->UpdateObstruction();
    EXPECT_FALSE(Box->GetObstruction().marked);
    EXPECT_EQ(Box->GetObstruction().grid, -1);
    EXPECT_FALSE(blocked(250.f, 250.f));
}

TEST_F(ObstructionTest, MovingReleasesTheOldRectangleAndUnspawningReleasesAll)
{
    Box->SetObstruct(true);
    Box->UpdateObstruction();
    Box->SetPosition(V3(50.f, 0.f, 50.f));
    Box->UpdateObstruction();
    EXPECT_FALSE(blocked(250.f, 250.f));
    EXPECT_TRUE(blocked(50.f, 50.f));

    Box->Unspawn(false);
    EXPECT_FALSE(Box->GetObstruction().marked);
    EXPECT_FALSE(blocked(50.f, 50.f));
}

TEST_F(ObstructionTest, AFloorWithoutAGridMarksNothing)
{
    for (const PhysicalMap::CollisionResult& floor : {floorAt(3, 0.f), PhysicalMap::CollisionResult()})
    {
        PhysicalMap::CollisionResult ground = floor;
        ground.position.Y = 0.f;
        Box->SetFloor(ground);
        Box->SetObstruct(true);
        Box->UpdateObstruction();
        EXPECT_TRUE(Box->GetObstruction().marked);
        EXPECT_EQ(Box->GetObstruction().grid, -1);
        EXPECT_FALSE(blocked(250.f, 250.f));
        Box->SetObstruct(false);
        Box->UpdateObstruction();
        EXPECT_FALSE(Box->GetObstruction().marked);
    }
}

TEST_F(ObstructionTest, TheGridFloorIsTheHighestWalkableTileBelowThePoint)
{
    std::uint32_t tile = 0;
    const PhysicalMap::CollisionResult found = Box->CollideGridFloor(V3(250.f, 60.f, 250.f), tile, -1);
    EXPECT_EQ(found.type, PhysicalMap::k_hitFloor);
    EXPECT_EQ(found.index, 0);
    EXPECT_FLOAT_EQ(found.position.Y, 0.f);
    EXPECT_FLOAT_EQ(found.distance, 60.f);
    EXPECT_TRUE(tile & 1u);

    // Below the tile, or outside the grid, or on a grid that does not exist: a miss.
    for (const PhysicalMap::CollisionResult& miss :
         {Box->CollideGridFloor(V3(250.f, -10.f, 250.f), tile, -1), Box->CollideGridFloor(V3(950.f, 60.f, 250.f), tile, -1),
          Box->CollideGridFloor(V3(250.f, 60.f, 250.f), tile, 4)})
    {
        EXPECT_EQ(miss.type, PhysicalMap::k_hitNone);
        EXPECT_EQ(miss.distance, -1.f);
    }
    // On one grid the tile counts whatever its height.
    EXPECT_EQ(Box->CollideGridFloor(V3(250.f, -10.f, 250.f), tile, 0).type, PhysicalMap::k_hitFloor);
}

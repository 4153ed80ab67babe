// The sample level's door in its doorway: registered in the portal at load, and while it
// obstructs, the portal's box blocks the doorway's tiles for the path finder.

#include <gtest/gtest.h>

#include <memory>

#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/characters/PathFinding.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tools/writers/LevelFolderWriter.h"

namespace tarn {
namespace test {
namespace {

class SampleDoorTest : public SampleLevelTest
{
};

TEST_F(SampleDoorTest, TheDoorStandsInItsPortalAndWhileItObstructsItBlocksTheDoorway)
{
    World& world = *Harness->GetWorld();
    ASSERT_NE(world.GetGameObjectManager(), nullptr);
    GameObject* door = world.GetGameObjectManager()->GetGameObjectByName("door_hall");
    ASSERT_NE(door, nullptr);
    ScenePortal* portal = door->GetPortal();
    ASSERT_NE(portal, nullptr);
    EXPECT_TRUE(portal->GetBox().isPointInside(door->GetPosition()));
    ASSERT_NE(door->GetRoom(), nullptr);

    PathFinding* paths = world.GetPathFinding();
    ASSERT_NE(paths, nullptr);
    const int grid = door->GetFloorIndex();
    ASSERT_GE(grid, 0);
    // The doorway's opening, from corner to corner of the portal.
    const korin::core::vector3d<float>* corners = portal->GetCorners();
    korin::core::aabbox3d<float> opening(corners[0]);
    for (int i = 1; i < 4; ++i)
        opening.addInternalPoint(corners[i]);
    const auto blocked = [&] {
        return paths->IsZoneObstructed(opening.MinEdge.X, opening.MinEdge.Z, opening.MaxEdge.X, opening.MaxEdge.Z, grid);
    };
    EXPECT_FALSE(blocked());

    door->SetObstruct(true);
    door->UpdateObstruction();
    ASSERT_TRUE(door->GetObstruction().marked);
    EXPECT_EQ(door->GetObstruction().grid, grid);
    // The portal's box, not the door's own.
    EXPECT_EQ(door->GetObstruction().box.Min(), opening.MinEdge);
    EXPECT_EQ(door->GetObstruction().box.Max(), opening.MaxEdge);
    EXPECT_TRUE(blocked());
    // A route from the hall into the gallery ends at the closed door, and goes through once it opens.
    const korin::core::vector3d<float> at = door->GetPosition();
    const auto route = [&] { return paths->ComputePath(at.X, at.Z - 300, grid, at.X, at.Z + 200, grid, nullptr, false); };
    EXPECT_EQ(route(), PathFinding::k_partialPath);

    door->SetObstruct(false);
    door->UpdateObstruction();
    EXPECT_FALSE(door->GetObstruction().marked);
    EXPECT_FALSE(blocked());
    EXPECT_EQ(route(), PathFinding::k_goalReached);
}

} // namespace
} // namespace test
} // namespace tarn

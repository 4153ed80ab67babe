// The sample level's door in its doorway: registered in the portal at load, and while it
// obstructs, the portal's box blocks the doorway's tiles for the path finder. A player walking
// up to it by the stick anywhere along its width is held short of it while it is shut, opens it
// and walks on into the gallery.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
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
#include "tools/writers/SampleObjectsWriter.h"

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

// Straight at the shut door from 300 before it, at a given distance from its middle.
class SampleDoorWalkTest : public SampleLevelTest, public testing::WithParamInterface<float>
{
};

TEST_P(SampleDoorWalkTest, ThePlayerWalkingUpToTheDoorAnywhereAlongItOpensItAndWalksThrough)
{
    World& world = *Harness->GetWorld();
    GameObject* door = world.GetGameObjectManager()->GetGameObjectByName("door_hall");
    Character* player = world.GetMainCharacter();
    ASSERT_TRUE(door && player);
    world.Start();
    // The door's automat the frame update runs: shut (state 2) after its first updates; open (6)
    // once its slide has played.
    constexpr int kShut = 2, kOpen = 6;
    testing::internal::CaptureStdout();
    Harness->Update(33, 4);
    ASSERT_EQ(stateIndex(*door), kShut);
    const korin::core::vector3d<float> at = door->GetPosition();
    player->SetPosition({at.X + GetParam(), player->GetPosition().Y, at.Z - 300.f});
    // The panel's face on the hall's side; the player's eyes sit about 7 ahead of his body and
    // see from 7 before them on.
    const float face = at.Z - static_cast<float>(sample::DoorPanelHalfThickness);
    float nearestWhileShut = -1e9f;
    int frames = 0;
    for (; frames < 300 && player->GetPosition().Z < at.Z + 150.f; ++frames)
    {
        if (stateIndex(*door) <= kShut)
            nearestWhileShut = std::max(nearestWhileShut, player->GetPosition().Z);
        player->Move({0.f, 0.f, 1.f});
        Harness->Update(33);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_LT(nearestWhileShut + 14.f, face);
    EXPECT_EQ(stateIndex(*door), kOpen);
    EXPECT_GT(player->GetPosition().Z, at.Z + 150.f) << "after " << frames << " frames";
    EXPECT_NEAR(player->GetPosition().X, at.X + GetParam(), 1.f);
}

// With its zone switched off the door stays shut: pushed at it, the player comes up to it and
// is held with the panel beyond what his eyes see from.
TEST_F(SampleDoorTest, TheShutDoorHoldsThePlayerShortOfItsPanel)
{
    World& world = *Harness->GetWorld();
    GameObject* door = world.GetGameObjectManager()->GetGameObjectByName("door_hall");
    GameObject* zone = world.GetGameObjectManager()->GetGameObjectByName("zone_door");
    Character* player = world.GetMainCharacter();
    ASSERT_TRUE(door && zone && player);
    zone->Activate(nullptr, false);
    world.Start();
    const korin::core::vector3d<float> at = door->GetPosition();
    const float face = at.Z - static_cast<float>(sample::DoorPanelHalfThickness);
    testing::internal::CaptureStdout();
    for (float x : {0.f, 90.f})
    {
        player->SetPosition({at.X + x, player->GetPosition().Y, at.Z - 200.f});
        for (int frame = 0; frame < 150; ++frame)
        {
            player->Move({0.f, 0.f, 1.f});
            Harness->Update(33);
        }
        EXPECT_EQ(stateIndex(*door), 2) << "shut, at " << x;
        EXPECT_LT(player->GetPosition().Z + 14.f, face) << x;
        EXPECT_GT(player->GetPosition().Z, face - 50.f) << x;
    }
    testing::internal::GetCapturedStdout();
}

// Across the doorway: its middle and toward either jamb, as far as the player's clearance from
// the wall beside it lets him pass straight.
INSTANTIATE_TEST_SUITE_P(AlongTheDoor, SampleDoorWalkTest, testing::Values(0.f, -60.f, 60.f, -80.f, 80.f));

} // namespace
} // namespace test
} // namespace tarn

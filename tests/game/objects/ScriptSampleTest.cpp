// The sample level's zones: the player walking into "zone_door" triggers the door, and onto the
// vault's platform triggers "obj_exit", what the exit objective waits for.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/characters/PathFinding.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/TriggerZone.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/Objective.h"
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

class SampleZoneTest : public SampleLevelTest
{
protected:
    void Prepare(LevelFolder& level) override
    {
        // With the sample's mission, which the gameplay state runs once it is the current one.
        ASSERT_GT(level.objectivesId, 0);
        level.descriptor.objectivesResource = level.objectivesId;
        level.rewriteDescriptor();
    }

    GameObject* find(const char* name) const
    {
        return Harness->GetWorld()->GetGameObjectManager()->GetGameObjectByName(name);
    }
    // Puts the player over the centre of the zone's first box, at the zone's height, on the
    // floor under it.
    void moveInto(GameObject& player, TriggerZone& zone) const
    {
        const korin::core::aabbox3d<float>& box = zone.GetZone(0);
        player.SetPosition({(box.MinEdge.X + box.MaxEdge.X) / 2, zone.GetPosition().Y, (box.MinEdge.Z + box.MaxEdge.Z) / 2});
        player.UpdateFloor(false);
    }
};

TEST_F(SampleZoneTest, ThePlayerInTheDoorZoneTriggersTheDoorAndOnThePlatformTheExit)
{
    GameObject* player = Harness->GetWorld()->GetMainCharacter();
    ASSERT_NE(player, nullptr);
    auto* doorZone = dynamic_cast<TriggerZone*>(find("zone_door"));
    auto* exitZone = dynamic_cast<TriggerZone*>(find("zone_exit"));
    GameObject* door = find("door_hall");
    GameObject* exit = find("obj_exit");
    ASSERT_TRUE(doorZone && exitZone && door && exit);
    EXPECT_EQ(doorZone->GetNumZones(), 2);
    EXPECT_EQ(doorZone->GetTriggerId(), 0);
    ASSERT_GE(doorZone->GetTestedCount(), 1);
    EXPECT_EQ(doorZone->GetTestedObject(0), player);

    door->ClearTriggers();
    doorZone->Update(16);
    EXPECT_EQ(door->GetTriggers(), 0u);
    moveInto(*player, *doorZone);
    doorZone->Update(16);
    EXPECT_EQ(doorZone->GetNumObjectsInZone(), 1);
    EXPECT_TRUE(door->Triggered(0));
    EXPECT_EQ(door->GetUser(), player);
    EXPECT_EQ(door->GetTriggerer(), doorZone);

    // The door's automat, run as the frame update will: entered, it closes its doorway and
    // obstructs it, and waits closed; triggered, it opens its doorway and stops obstructing,
    // and stays open.
    ASSERT_NE(door->GetAutomat(), nullptr);
    ASSERT_EQ(door->GetAutomat()->GetStateCount(), 7);
    ScenePortal* portal = door->GetPortal();
    ASSERT_NE(portal, nullptr);
    portal->Open();
    door->SetObstruct(false);
    door->GetAutomat()->Enter();
    for (int tick = 0; tick < 3 && stateIndex(*door) != 2; ++tick)
        door->GetAutomat()->Update(16);
    door->UpdateObstruction();
    EXPECT_EQ(stateIndex(*door), 2);
    EXPECT_FALSE(portal->IsOpen());
    ASSERT_TRUE(door->GetObstruction().marked);
    // Closed (2) → open portal, stop obstructing, the sliding opening with its sound (5) for
    // the half second its animation lasts → open (6).
    door->Trigger(player, 0, doorZone);
    for (int tick = 0; tick < 6; ++tick)
        door->GetAutomat()->Update(16);
    EXPECT_EQ(stateIndex(*door), 5);
    int ticks = 6;
    for (; ticks < 120 && stateIndex(*door) != 6; ++ticks)
        door->GetAutomat()->Update(16);
    EXPECT_GE(ticks * 16, 500);
    door->UpdateObstruction();
    EXPECT_EQ(stateIndex(*door), 6);
    // The panel stands its width aside along the wall, where the standing-open animation keeps it.
    door->GetAutomat()->Update(16);
    door->Synchronize3dObject();
    korin::scene::ISceneNode* panel = door->FindDummy("door_panel");
    ASSERT_NE(panel, nullptr);
    panel->updateAbsolutePosition(true);
    EXPECT_NEAR(panel->getAbsolutePosition().X - door->GetPosition().X, static_cast<float>(sample::DoorPanelSlide),
                1.f);
    EXPECT_NEAR(panel->getAbsolutePosition().Z, door->GetPosition().Z, 1.f);
    EXPECT_TRUE(portal->IsOpen());
    EXPECT_FALSE(door->GetObstruction().marked);

    exit->ClearTriggers();
    moveInto(*player, *exitZone);
    doorZone->Update(16);
    exitZone->Update(16);
    EXPECT_EQ(doorZone->GetNumObjectsInZone(), 0);
    EXPECT_EQ(exitZone->GetNumObjectsInZone(), 1);
    EXPECT_TRUE(exit->Triggered(0));

    // The exit zone's own automat, which its frame update runs: triggered by the player's
    // entry it leaves "wait" (0) within a few updates, stays in "done" (1) for 500 ms and then
    // ends the level (2).
    ASSERT_NE(exitZone->GetAutomat(), nullptr);
    for (int tick = 0; tick < 4 && stateIndex(*exitZone) != 1; ++tick)
        exitZone->Update(16);
    ASSERT_EQ(stateIndex(*exitZone), 1);
    for (int elapsed = 16; elapsed < 480; elapsed += 16)
        exitZone->Update(16);
    EXPECT_EQ(stateIndex(*exitZone), 1);
    for (int tick = 0; tick < 8 && stateIndex(*exitZone) != 2; ++tick)
        exitZone->Update(16);
    EXPECT_EQ(stateIndex(*exitZone), 2);
}

// The same walk through the world's own frame: the zones, the automats and the objectives run
// only from `World::Update`.
TEST_F(SampleZoneTest, ThroughTheWorldUpdateTheDoorOpensItsRouteAndTheExitEndsTheSection)
{
    // The loading gameplay state runs the level as the top-level automat's does: it is the
    // current one, and the level's sections follow its chapter table.
    Gameplay* gameplay = Harness->GetGameplay();
    ASSERT_NE(gameplay, nullptr);
    ASSERT_TRUE(gameplay->LoadChapterTable());
    Gameplay::s_instance = gameplay;
    World& world = *Harness->GetWorld();
    GameObject* player = world.GetMainCharacter();
    auto* doorZone = dynamic_cast<TriggerZone*>(find("zone_door"));
    auto* exitZone = dynamic_cast<TriggerZone*>(find("zone_exit"));
    GameObject* door = find("door_hall");
    ASSERT_TRUE(player && doorZone && exitZone && door);
    ScenePortal* portal = door->GetPortal();
    PathFinding* paths = world.GetPathFinding();
    ASSERT_TRUE(portal && paths);
    Harness->Update(16, 4);
    EXPECT_EQ(stateIndex(*door), 2);

    // The closed door has shut and obstructs its doorway by itself: the route from the hall
    // into the gallery ends at it.
    EXPECT_FALSE(portal->IsOpen());
    EXPECT_TRUE(door->GetObstruction().marked);
    const int grid = door->GetFloorIndex();
    const korin::core::vector3d<float> at = door->GetPosition();
    const auto route = [&] { return paths->ComputePath(at.X, at.Z - 300, grid, at.X, at.Z + 200, grid, nullptr, false); };
    ASSERT_EQ(route(), PathFinding::k_partialPath);

    moveInto(*player, *doorZone);
    for (int tick = 0; tick < 120 && stateIndex(*door) != 6; ++tick)
        Harness->Update(16);
    EXPECT_EQ(stateIndex(*door), 6);
    EXPECT_TRUE(portal->IsOpen());
    EXPECT_FALSE(door->GetObstruction().marked);
    EXPECT_EQ(route(), PathFinding::k_goalReached);

    // Onto the vault's platform, with the vault's objective current (as a checkpoint there
    // leaves it): the frame that finds the player in the exit zone triggers "obj_exit", and the
    // next one completes the objective, the mission's last.
    ObjectiveEngine* objectives = gameplay->GetObjectiveEngine();
    ASSERT_TRUE(objectives && objectives->GetRoot());
    // (The exit's is the fourth: reach the gallery, kill the guard, climb the ramp, reach the
    // exit.)
    objectives->ResetToCheckPoint(3);
    Objective* vault = objectives->GetCurrentObjective();
    ASSERT_NE(vault, nullptr);
    ASSERT_EQ(vault->m_target, find("obj_exit"));
    // Not in the middle: on the drawn square's near edge (it is 100 across), the player's middle
    // 20 units short of it and his feet on it.
    GameObject* mark = find("exit_mark");
    ASSERT_NE(mark, nullptr);
    player->SetPosition({mark->GetPosition().X, exitZone->GetPosition().Y, mark->GetPosition().Z - 70});
    player->UpdateFloor(false);
    // The player's own update first takes it into the vault's room, which the walk then visits.
    for (int tick = 0; tick < 3 && exitZone->GetNumObjectsInZone() == 0; ++tick)
        Harness->Update(16);
    ASSERT_EQ(exitZone->GetNumObjectsInZone(), 1);
    EXPECT_EQ(vault->GetState(), Objective::k_running);
    Harness->Update(16);
    EXPECT_EQ(vault->GetState(), Objective::k_complete);
    EXPECT_EQ(objectives->GetRoot()->GetState(), Objective::k_complete);

    // The exit zone's automat waits 500 ms in "done", then its level end moves the gameplay
    // state on to the chapter's second section.
    for (int tick = 0; tick < 4 && stateIndex(*exitZone) != 1; ++tick)
        Harness->Update(16);
    ASSERT_EQ(stateIndex(*exitZone), 1);
    for (int elapsed = 16; elapsed < 480; elapsed += 16)
        Harness->Update(16);
    EXPECT_EQ(gameplay->GetQuitResult(), Gameplay::k_quitNone);
    for (int tick = 0; tick < 8 && gameplay->GetQuitResult() == Gameplay::k_quitNone; ++tick)
        Harness->Update(16);
    EXPECT_EQ(stateIndex(*exitZone), 2);
    EXPECT_EQ(gameplay->GetQuitResult(), Gameplay::k_quitNextSection);
    int chapter = -1, section = -1;
    gameplay->GetIndexesForWorld(gameplay->GetWorldToLoad(), chapter, section);
    EXPECT_EQ(std::make_pair(chapter, section), std::make_pair(0, 1));
    Gameplay::s_instance = nullptr;
}

} // namespace
} // namespace test
} // namespace tarn

// The sample level's zones: the player walking into "zone_door" triggers the door, and onto the
// vault's platform triggers "obj_exit", what the exit objective waits for.

#include <gtest/gtest.h>

#include <memory>

#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/TriggerZone.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/LevelFolderWriter.h"

namespace tarn {
namespace test {
namespace {

class SampleZoneTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Level = levelFolder();
        ASSERT_TRUE(Level.write(Folder.path()));
        FileManager::Init();
        LoadConstants();
        App->takeDevice(new WorldDevice());
        Harness = std::make_unique<LevelLoadHarness>();
        ASSERT_TRUE(Harness->IsReady()) << Harness->GetError();
        testing::internal::CaptureStdout();
        const bool loaded = Harness->Load(Level.worldId);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
        ASSERT_NE(Harness->GetWorld(), nullptr);
    }
    void TearDown() override
    {
        Harness.reset();
        SceneAnimationSet::ClearAnimationSets();
        SceneObject::DiscardGlowMaterial();
        DataFolderTest::TearDown();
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

    // The index of the automat's current state; −1 when none.
    static int stateIndex(const GameObject& object)
    {
        const StateAutomat* automat = object.GetAutomat();
        const StateAutomat::State* state = automat ? automat->GetCurrentState() : nullptr;
        for (int i = 0; state && i < automat->GetStateCount(); ++i)
            if (automat->GetState(i) == state)
                return i;
        return -1;
    }

    LevelFolder Level;
    std::unique_ptr<LevelLoadHarness> Harness;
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

    // The door's automat, run as the frame update will: triggered, it opens its doorway and
    // stops obstructing, and stays open.
    ASSERT_NE(door->GetAutomat(), nullptr);
    ASSERT_EQ(door->GetAutomat()->GetStateCount(), 5);
    if (!door->GetAutomat()->IsEntered())
        door->GetAutomat()->Enter();
    ScenePortal* portal = door->GetPortal();
    ASSERT_NE(portal, nullptr);
    door->SetObstruct(true);
    door->UpdateObstruction();
    portal->Close();
    ASSERT_TRUE(door->GetObstruction().marked);
    EXPECT_EQ(stateIndex(*door), 0);
    // Closed (0) → open portal, stop obstructing, sound → open (4).
    door->Trigger(player, 0, doorZone);
    for (int tick = 0; tick < 6; ++tick)
        door->GetAutomat()->Update(16);
    door->UpdateObstruction();
    EXPECT_EQ(stateIndex(*door), 4);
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

} // namespace
} // namespace test
} // namespace tarn

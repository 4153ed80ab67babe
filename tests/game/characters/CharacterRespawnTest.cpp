// A soldier spawned again over the character manager's world (a camera at the origin looking
// along +z): its first update after the respawn is a newcomer's, which makes room for it when the
// level is full.

#include <gtest/gtest.h>

#include <vector>

#include "tests/game/objects/SpawnFixture.h"

using namespace tarn::test;
using namespace tarn::test::spawn;

TEST_F(SpawnTest, ARespawnedSoldiersFirstUpdateMakesRoomWhenTheLevelIsFull)
{
    const int now = Map->GetWorldClock();
    PooledSoldier* comeback = soldier();
    comeback->Place(V3(0.f, 10.f, 300.f), now);
    comeback->Update(k_frame);
    ASSERT_FALSE(comeback->IsUnspawned());

    // The level fills up: the budget's worth in front of the camera and one behind it.
    std::vector<PooledSoldier*> listed;
    for (int i = 0; i < CharacterManager::k_defaultBudget; ++i)
    {
        listed.push_back(soldier());
        listed.back()->Place(V3(0.f, 10.f, 500.f + 100.f * i), now);
    }
    PooledSoldier* behind = soldier();
    behind->Place(V3(0.f, 10.f, -800.f), now);
    listed.push_back(behind);
    const auto listAll = [this, &listed] {
        for (PooledSoldier* s : listed)
            manager().OnCharacterUpdated(s);
    };
    listAll();
    manager().Update(k_frame);
    ASSERT_FALSE(manager().HasRoomForSpawn());

    // The next frame: an update that is not the soldier's first makes no room.
    listAll();
    comeback->Update(k_frame);
    EXPECT_FALSE(behind->IsUnspawned());

    // Spawned again within that frame, it is a newcomer once more.
    comeback->Respawn();
    comeback->Update(k_frame);
    EXPECT_TRUE(behind->IsUnspawned()) << "the farthest behind the camera makes room";
    for (int i = 0; i < CharacterManager::k_defaultBudget; ++i)
        EXPECT_FALSE(listed[i]->IsUnspawned()) << i;
    EXPECT_FALSE(comeback->IsUnspawned());

    // Only its first update does so.
    behind->Place(V3(0.f, 10.f, -800.f), now);
    comeback->Update(k_frame);
    EXPECT_FALSE(behind->IsUnspawned());
}

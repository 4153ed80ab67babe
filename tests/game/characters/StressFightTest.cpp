// A small stress level of the authoring kit (4 rooms, 4 soldiers) played headless on the null
// driver, the engine clock moved a frame's step at a time: soldiers of the two teams find each
// other, shoot, take damage and die, and the spawners, which bring in every soldier of the level,
// bring the fallen back until as many stand as the level has.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/characters/Character.h"
#include "game/objects/Weapon.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/SoldierModel.h"
#include "tools/writers/StressLevelWriter.h"

namespace
{

namespace stress = tarn::test::stress;

constexpr int kRooms = 4, kSoldiers = 4;
constexpr int kFrameMs = 33;
// The fight is given this many frames at most (100 s of play); it stops once all is seen.
constexpr int kMostFrames = 3000;

// 0: the player's enemies; 1: the player's side.
int teamOf(const Character& character)
{
    return character.GetTeamMask() == static_cast<std::uint32_t>(tarn::test::game::SideEnemy) ? 0 : 1;
}

struct Fight
{
    // Soldiers of a team hit by a soldier of the other team (once a life), and by one of their own.
    int hitByOtherTeam[2] = {0, 0};
    int hitByOwnTeam = 0;
    int killed = 0;
    // A spawner of that team brought a soldier in after one of the team had fallen.
    bool cameBack[2] = {false, false};
    // After a soldier fell, the level's count of soldiers stood again.
    bool fullAgain = false;

    bool seenAll() const
    {
        return hitByOtherTeam[0] > 0 && hitByOtherTeam[1] > 0 && killed > 0 && (cameBack[0] || cameBack[1]) &&
               fullAgain;
    }
};

TEST(StressFightTest, SoldiersOfTheTwoTeamsFightAndTheSpawnersBringTheFallenBack)
{
    const tarn::test::sample::LevelContent content = stress::stressLevel(kRooms, kSoldiers);
    tarn::test::LevelFolderOptions options;
    options.content = &content;
    const tarn::test::LevelFolderOnDisk folder(true, options);
    ASSERT_FALSE(folder.path.empty());
    tarn::test::FakeClock clock(10000);
    LevelLoadHarness harness(folder.path.c_str());
    ASSERT_TRUE(harness.IsReady()) << harness.GetError();
    ASSERT_TRUE(harness.Load(folder.level.worldId)) << harness.GetError();
    World* world = harness.GetWorld();
    ASSERT_NE(world, nullptr);
    Character* player = world->GetMainCharacter();
    ASSERT_NE(player, nullptr);
    world->Start();

    // The spawners by team.
    std::vector<SpawnPoint*> points[2];
    for (int k = 0; k < stress::spawnerCount(kSoldiers); ++k)
    {
        int count = 0;
        const std::string name = stress::spawnerName(k);
        auto* point = dynamic_cast<SpawnPoint*>(world->GetGameObjectByName(nullptr, count, name.c_str()));
        ASSERT_NE(point, nullptr) << name;
        points[k % 2].push_back(point);
    }
    ASSERT_FALSE(points[0].empty());
    const auto spawns = [&points](int team) {
        int total = 0;
        for (const SpawnPoint* point : points[team])
            total += point->GetNumSpawned();
        return total;
    };

    Fight fight;
    std::set<const Character*> hit, dead;
    // The spawns of a team's points when a soldier of that team first fell (−1: none fell yet).
    int spawnsAtFall[2] = {-1, -1};
    int mostStanding = 0;
    // The soldiers seen holding their rifle on their hand's hold node, and those seen with it
    // anywhere else once it was hung.
    std::set<const Character*> armed;
    std::vector<std::string> misplaced;
    for (int frame = 0; frame < kMostFrames && !fight.seenAll(); ++frame)
    {
        clock.advance(kFrameMs);
        korin::os::Timer::tick();
        harness.Update(kFrameMs);
        int count = 0, standing = 0;
        Character* const* characters = world->GetAllCharacters(count);
        for (int i = 0; i < count; ++i)
        {
            const Character* soldier = characters[i];
            if (!soldier || soldier == player || soldier->IsUnspawned())
                continue;
            const int team = teamOf(*soldier);
            standing += soldier->IsAlive() ? 1 : 0;
            if (const Weapon* rifle = soldier->IsAlive() ? soldier->GetCurrentWeapon() : nullptr;
                rifle && rifle->IsAttached())
            {
                const korin::scene::ISceneNode* hand = soldier->FindDummy(tarn::test::soldier::GunHoldNode);
                const SceneObject* held = rifle->GetSceneObject();
                if (hand && held && held->GetRootNode() && held->GetRootNode()->getParent() == hand)
                    armed.insert(soldier);
                else
                    misplaced.push_back(soldier->GetName());
            }
            // A fallen soldier that stands again is a new life.
            if (soldier->IsAlive() && dead.erase(soldier))
                hit.erase(soldier);
            const auto* attacker = dynamic_cast<const Character*>(soldier->m_lastAttacker);
            if (attacker && attacker != player && hit.insert(soldier).second)
            {
                if (teamOf(*attacker) != team)
                    ++fight.hitByOtherTeam[team];
                else
                    ++fight.hitByOwnTeam;
            }
            // A spawned soldier's death time lasts only until his spawner takes the body back, within
            // the frame that stamps it: a death is seen as the body lying there.
            if (!soldier->IsAlive() && dead.insert(soldier).second)
            {
                ++fight.killed;
                if (spawnsAtFall[team] < 0)
                    spawnsAtFall[team] = spawns(team);
            }
        }
        for (int team = 0; team < 2; ++team)
            if (spawnsAtFall[team] >= 0 && spawns(team) > spawnsAtFall[team])
                fight.cameBack[team] = true;
        if (fight.killed > 0 && standing == kSoldiers)
            fight.fullAgain = true;
        mostStanding = std::max(mostStanding, standing);
    }

    EXPECT_GT(fight.hitByOtherTeam[0], 0) << "the player's side hit none of the enemy team";
    EXPECT_GT(fight.hitByOtherTeam[1], 0) << "the enemy team hit none of the player's side";
    EXPECT_EQ(fight.hitByOwnTeam, 0);
    EXPECT_GT(fight.killed, 0);
    EXPECT_TRUE(fight.cameBack[0] || fight.cameBack[1]) << "no spawner brought a soldier in after one fell";
    EXPECT_TRUE(fight.fullAgain) << "the fallen were not all brought back";
    EXPECT_EQ(mostStanding, kSoldiers);
    // They fought with their rifles in their hands.
    EXPECT_GE(armed.size(), static_cast<std::size_t>(kSoldiers));
    EXPECT_TRUE(misplaced.empty()) << misplaced.front();
    // The fight went on between soldiers: the player, who stands still, is not what it is about.
    EXPECT_TRUE(player->IsAlive());
}

} // namespace

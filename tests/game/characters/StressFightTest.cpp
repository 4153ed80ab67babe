// A small stress level of the authoring kit (4 rooms, 4 soldiers) played headless on the null
// driver, the engine clock moved a frame's step at a time: soldiers of the two teams find each
// other, shoot, take damage and die, and the spawners bring soldiers back in place of the fallen.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "game/characters/Character.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelFolderWriter.h"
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

    bool seenAll() const
    {
        return hitByOtherTeam[0] > 0 && hitByOtherTeam[1] > 0 && killed > 0 && (cameBack[0] || cameBack[1]);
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
    for (int room = 1; room <= stress::spawnerRoomCount(kRooms, kSoldiers); ++room)
        for (int team = 0; team < 2; ++team)
        {
            int count = 0;
            const std::string name = stress::spawnerName(room, team);
            auto* point = dynamic_cast<SpawnPoint*>(world->GetGameObjectByName(nullptr, count, name.c_str()));
            ASSERT_NE(point, nullptr) << name;
            points[team].push_back(point);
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
    for (int frame = 0; frame < kMostFrames && !fight.seenAll(); ++frame)
    {
        clock.advance(kFrameMs);
        korin::os::Timer::tick();
        harness.Update(kFrameMs);
        int count = 0;
        Character* const* characters = world->GetAllCharacters(count);
        for (int i = 0; i < count; ++i)
        {
            const Character* soldier = characters[i];
            if (!soldier || soldier == player || soldier->IsUnspawned())
                continue;
            const int team = teamOf(*soldier);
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
            if (!soldier->IsAlive() && soldier->GetDeathTime() >= 0 && dead.insert(soldier).second)
            {
                ++fight.killed;
                if (spawnsAtFall[team] < 0)
                    spawnsAtFall[team] = spawns(team);
            }
        }
        for (int team = 0; team < 2; ++team)
            if (spawnsAtFall[team] >= 0 && spawns(team) > spawnsAtFall[team])
                fight.cameBack[team] = true;
    }

    EXPECT_GT(fight.hitByOtherTeam[0], 0) << "the player's side hit none of the enemy team";
    EXPECT_GT(fight.hitByOtherTeam[1], 0) << "the enemy team hit none of the player's side";
    EXPECT_EQ(fight.hitByOwnTeam, 0);
    EXPECT_GT(fight.killed, 0);
    EXPECT_TRUE(fight.cameBack[0] || fight.cameBack[1]) << "no spawner brought a soldier in after one fell";
    // The fight went on between soldiers: the player, who stands still, is not what it is about.
    EXPECT_TRUE(player->IsAlive());
}

} // namespace

// Soldiers on the sample level's floor and grid: the floor each finds under its feet while it
// walks, checked against every triangle of the floor, and the path cost it leaves on the grid's
// tiles where it stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/PathFindingGrid.h"
#include "tests/game/app/data/DataFixture.h"
#include "tests/game/characters/SampleFloorWalk.h"

using namespace tarn::test;
using namespace tarn::test::floorwalk;

namespace {

constexpr int k_costFalloff = 10;
constexpr int k_cost = 30;

class CharacterFloorTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        ConstantsWriter constants;
        sample::levelConstants(constants, 0);
        constants.set(6, 72, k_costFalloff);
        constants.set(6, 73, k_cost);
        // Only the tile itself.
        constants.set(6, 74, 0);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Floor = std::make_unique<SampleFloor>();
        ASSERT_TRUE(Floor->Make(Folder.path()));
        Play.Level = &Floor->Level;
        Gameplay::s_instance = &Play;
    }
    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        Floor.reset();
        DataFolderTest::TearDown();
    }
    int costAt(float x, float z) const { return PathFindingGrid::Cost(*Floor->Paths->GetRealTile(0, x, z)); }

    std::unique_ptr<SampleFloor> Floor;
    FloorGameplay Play;
};

} // namespace

TEST_F(CharacterFloorTest, WalkingSoldiersFindTheFloorUnderTheirFeet)
{
    std::vector<std::unique_ptr<Walker>> walkers = Floor->Walkers();
    ASSERT_EQ(walkers.size(), static_cast<std::size_t>(k_walkers));
    float lowest = 1e9f, highest = -1e9f;
    for (int tick = 0; tick < 120; ++tick)
        for (std::size_t i = 0; i < walkers.size(); ++i)
        {
            Walker& w = *walkers[i];
            w.Step();
            w.UpdateFloor(true);
            ASSERT_TRUE(w.GetFloor().IsHit()) << "walker " << i << " tick " << tick;
            ASSERT_EQ(w.GetFloor().index, 0);
            // Kept off the tile edges by 2 units at most, on a ramp of 120 over 300.
            const float expected = Floor->Plain(w.GetPosition());
            ASSERT_NEAR(w.GetFloor().position.Y, expected, 1.f) << "walker " << i << " tick " << tick;
            w.StandAt(w.GetFloor().position.Y);
            lowest = std::min(lowest, w.GetFloor().position.Y);
            highest = std::max(highest, w.GetFloor().position.Y);
        }
    // From the rooms' floor up the ramp onto the vault's platform (a sloped tile lies half a unit
    // over the ramp, so its top edge is half a unit over the platform).
    EXPECT_NEAR(lowest, 10.f, 1e-3f);
    EXPECT_GE(highest, 130.f - 1e-3f);
    EXPECT_LE(highest, 130.5f + 1e-3f);
}

TEST_F(CharacterFloorTest, ThePathCostRingFollowsTheSoldierAndLeavesTheTilesItLeft)
{
    Walker soldier(Floor->Level, V3(-350, 0, 150), V3(-350, 0, 150), 0.f);
    soldier.StandAt(10);
    static_cast<GameObject&>(soldier).InitFloor();
    soldier.m_firstUpdate = false;
    // Eleven tiles of the hall, one after the other. The cell of a position is the integer
    // part of x ÷ 100 and z ÷ 100, so the cell at 0 spans two tiles: the tile at x = 50 shares
    // it with the one at −50 and is left out of the walk.
    std::vector<V3> cells;
    const float xs[7] = {-350, -250, -150, -50, 150, 250, 350};
    for (int i = 0; i < 11; ++i)
        cells.push_back(V3(xs[i % 7], 10, 150.f + 100.f * static_cast<float>(i / 7)));
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        soldier.SetPosition(cells[i]);
        soldier.Update(33);
        // Standing still within the tile adds nothing more.
        soldier.SetPosition(cells[i] + V3(20, 0, 20));
        soldier.Update(33);
        for (std::size_t j = 0; j <= i; ++j)
        {
            const bool held = i - j < static_cast<std::size_t>(Character::k_pathCostHistory);
            EXPECT_EQ(costAt(cells[j].X, cells[j].Z), held ? k_cost : 0) << "cell " << j << " after " << i;
        }
    }
    // The player leaves no cost behind.
    Walker player(Floor->Level, V3(150, 0, 650), V3(150, 0, 650), 0.f);
    player.m_characterFlags = static_cast<std::uint32_t>(tarn::test::game::MainCharacterFlag);
    player.StandAt(10);
    static_cast<GameObject&>(player).InitFloor();
    player.m_firstUpdate = false;
    player.Update(33);
    EXPECT_EQ(costAt(150, 650), 0);
}

TEST_F(CharacterFloorTest, ASoldierPutBeyondAnyLevelLeavesNoPathCost)
{
    // A match peer's respawn or state can place a copy anywhere a float reaches.
    Walker soldier(Floor->Level, V3(-350, 0, 150), V3(-350, 0, 150), 0.f);
    soldier.StandAt(10);
    static_cast<GameObject&>(soldier).InitFloor();
    soldier.m_firstUpdate = false;
    soldier.Update(33);
    ASSERT_EQ(costAt(-350, 150), k_cost);
    for (const V3& far : {V3(7.7e29f, 10, 150), V3(-350, 10, -3.0e38f), V3(1.0e15f, 10, 1.0e15f)})
    {
        soldier.SetPosition(far);
        soldier.Update(33);
        soldier.SetPosition(V3(-350, 10, 150));
        soldier.Update(33);
    }
    // The tile it came back to is the only one it marked.
    EXPECT_EQ(costAt(-350, 150), k_cost);
    EXPECT_EQ(costAt(-250, 150), 0);
}

TEST_F(CharacterFloorTest, ASoldierOnItsFloorStepsOntoWalkableTilesOnly)
{
    // A soldier (it has a head) standing exactly on the hall's floor, as the floor snap leaves it.
    class Soldier : public Walker
    {
    public:
        using Walker::Walker;
        bool IsHuman() const override { return true; }
    };
    Soldier soldier(Floor->Level, V3(0, 0, 1050), V3(0, 0, 1050), 0.f);
    soldier.StandAt(10);
    static_cast<GameObject&>(soldier).InitFloor();
    ASSERT_TRUE(soldier.GetFloor().IsHit());
    soldier.StandAt(soldier.GetFloor().position.Y);
    EXPECT_TRUE(soldier.MoveFromAnimationMotion(V3(0, 0, 5), 33));
    EXPECT_EQ(soldier.GetPosition(), V3(0, 10, 1055));
    // The gallery's low wall blocks the tiles from z 1100 to 1300 between x −200 and 200.
    EXPECT_FALSE(soldier.MoveFromAnimationMotion(V3(0, 0, 100), 33));
    EXPECT_EQ(soldier.GetPosition(), V3(0, 10, 1055));
    EXPECT_TRUE(soldier.MoveFromAnimationMotion(V3(-5, 0, -100), 33));
    EXPECT_EQ(soldier.GetPosition(), V3(-5, 10, 955));
}

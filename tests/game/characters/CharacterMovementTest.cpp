// A soldier's movement and navigation over writer-made grids and the sample level's grid: goals and
// the path refresh (a goal underfoot needs no search, a partial path moves the goal and holds for
// 2 s, an unreachable goal with nodes gives up, one without keeps its place), a lost enemy followed
// as far as the activation depth reaches, the stop command, the line-of-sight test's cached wall,
// flags and n points, waypoints, the stick input, the speed classes and speeds, the move state's
// animation speed, its facing of the shoot target whatever walks the state has, and the path
// followed around the sample's low wall. The straight-line check that path following leans on is
// compared with the grid's general walk.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterYaw.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/multiplayer/RanksMP.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Structs.h"
#include "game/world/SceneRoom.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

using V3 = korin::core::vector3d<float>;

// Constants of the movement code, each distinct so that a wrong lookup shows.
constexpr int k_goTo = 4;
constexpr int k_stop = 6;
constexpr int k_crouchSpeed = 90;
constexpr int k_runSpeed = 360;
constexpr int k_sprintSpeed = 540;
constexpr int k_walkSpeed = 180;
constexpr int k_sprintThreshold = 50;
constexpr int k_rampMs = 500;
constexpr int k_walkPercent = 50;
constexpr int k_runAnimPercent = 80;
constexpr int k_typeRun = 2;
constexpr int k_typeWalk = 3;
constexpr int k_typeFollow = 4;

struct MovementConstants
{
    int walkPercent = k_walkPercent;
    int rampMs = k_rampMs;
};

std::string movementConstants(const MovementConstants& values)
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 25, k_crouchSpeed);
    constants.set(6, 30, k_runSpeed);
    constants.set(6, 31, k_sprintSpeed);
    constants.set(6, 32, k_walkSpeed);
    constants.set(6, 39, 1000);
    constants.set(6, 66, k_sprintThreshold);
    constants.set(6, 75, values.rampMs);
    constants.set(6, 76, values.walkPercent);
    constants.set(6, 77, k_runAnimPercent);
    for (int i = 1; i <= 7; ++i)
        constants.set(8, i, i);
    for (int i = 0; i <= 4; ++i)
        constants.set(39, i, i);
    for (int i = 0; i <= 20; ++i)
        constants.set(59, i, i);
    // The skills' name texts.
    constants.set(81, 150, 0);
    return constants.finish();
}

// A soldier standing on grid 0 (or none), human unless said otherwise.
class Walker : public Character
{
public:
    explicit Walker(World& world, bool main = false) : Character(game::ClassCharacter, nullptr, world)
    {
        if (main)
            m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
        m_health = 100.f;
        StandOnGrid(0);
    }
    bool IsHuman() const override { return Human; }
    bool IsInVisibles(const Character* other) const override { return other && other == Seen; }
    void StandOnGrid(int grid)
    {
        m_floor = PhysicalMap::CollisionResult();
        if (grid < 0)
            return;
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.distance = 1.f;
        m_floor.index = grid;
    }
    void Place(float x, float z, float yaw = 0.f)
    {
        m_position = V3(x, 0.f, z);
        m_previousPosition = m_position;
        m_rotation.Y = yaw;
    }
    void SetTargets(std::vector<GameObject*> list, bool loop)
    {
        CopyTargetList(list.data(), static_cast<int>(list.size()));
        m_loopTargets = loop;
        m_targetCursor = 0;
        SetTarget(list.empty() ? nullptr : list[0]);
    }
    void SetFlagBits(int bits) { m_flags = static_cast<std::uint32_t>(bits); }
    float AnimSpeed() const { return m_animSpeed; }
    bool Human = true;
    const Character* Seen = nullptr;
};

// A world whose rays the test decides: a ray is blocked when `Blocks` says so for its end.
class SightWorld : public ModelWorld
{
public:
    struct Cast
    {
        int casterFlags;
        int targetFlags;
        bool charactersBlock;
    };
    PhysicalMap::CollisionResult CollideRay(GameObject* from, const V3& start, const V3& ray,
                                            const IterationCondition* filter) override
    {
        Cast cast{from ? from->GetFlags() : 0, Target ? Target->GetFlags() : 0, false};
        if (filter && Other)
            cast.charactersBlock = filter->IsRespected(*Other);
        Casts.push_back(cast);
        PhysicalMap::CollisionResult result;
        if (Blocks && Blocks(start + ray))
        {
            result.distance = 5.f;
            result.type = PhysicalMap::k_hitRoom;
            result.triangle = korin::core::triangle3d<float>(V3(1000.f, 0.f, 1000.f), V3(1001.f, 0.f, 1000.f),
                                                             V3(1000.f, 1.f, 1000.f));
        }
        return result;
    }
    Character* GetMainCharacter() const override { return Main; }
    std::function<bool(const V3&)> Blocks;
    Character* Main = nullptr;
    GameObject* Target = nullptr;
    // A character carrying flag 19/23, to see whether the filter lets characters block.
    GameObject* Other = nullptr;
    std::vector<Cast> Casts;
};

class MovementTest : public ::testing::Test
{
protected:
    void SetUp() override { load({}); }
    void TearDown() override
    {
        Level.reset();
        Grid.reset();
        FreeConstants();
    }
    void load(const MovementConstants& values)
    {
        Level.reset();
        FreeConstants();
        const std::string bytes = movementConstants(values);
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Level = std::make_unique<SightWorld>();
    }
    // The grid of the map (tile size 100, tile (c, r) centred on (100c, 100r)) becomes the
    // world's path finder.
    void useMap(const std::vector<std::string>& rows)
    {
        Grid = std::make_unique<Finder>(oneGrid(PathGridRecord::fromMap(rows, 100)));
        Level->Paths = Grid->Search.get();
    }
    void useSampleGrid()
    {
        GridList grids;
        ASSERT_TRUE(readGrids(sampleLevelFile("sample_floor0.pf"), grids));
        Grid = std::make_unique<Finder>(std::move(grids), 40);
        Level->Paths = Grid->Search.get();
    }

    std::unique_ptr<Finder> Grid;
    std::unique_ptr<SightWorld> Level;
};

// ---- goals and paths

TEST_F(MovementTest, AGoalUnderfootIsReachedWithoutASearch)
{
    useMap({".....", ".###.", "....."});
    Walker soldier(*Level);
    soldier.Place(0.f, 0.f);
    soldier.SelectGoToPosition(V3(0.f, 0.f, 0.f), -1, nullptr);
    EXPECT_EQ(soldier.m_activeCommand, k_goTo);
    EXPECT_EQ(soldier.m_objectiveGrid, 0);

    PathFinding::ResetDebugStats();
    EXPECT_TRUE(soldier.RefreshPathFinding());
    EXPECT_EQ(soldier.m_pathResult, PathFinding::k_goalReached);
    EXPECT_EQ(PathFinding::GetNumPathRequests(), 0);
    EXPECT_TRUE(soldier.m_pathPointValid);
    EXPECT_EQ(soldier.m_pathLength, 0.f);

    // One unit off the goal behind the wall's row: a search runs.
    soldier.SelectGoToPosition(V3(200.f, 0.f, 200.f), -1, nullptr);
    soldier.Place(200.f, 1.f);
    EXPECT_TRUE(soldier.RefreshPathFinding());
    EXPECT_EQ(PathFinding::GetNumPathRequests(), 1);
    EXPECT_EQ(soldier.m_pathResult, PathFinding::k_goalReached);
    // The path point is the farthest node reachable in a straight line, never across the wall.
    EXPECT_TRUE(soldier.m_pathPointValid);
    EXPECT_TRUE(Grid->Search->IsPathClear(200.f, 1.f, 0, soldier.m_pathPoint.X, soldier.m_pathPoint.Z, 0));
    EXPECT_GT(soldier.m_pathLength, 200.f);
}

TEST_F(MovementTest, WithoutAGridOrNotHumanNothingIsSearched)
{
    useMap({"...", "###", "..."});
    Walker soldier(*Level);
    soldier.Place(0.f, 0.f);
    soldier.SelectGoToPosition(V3(0.f, 0.f, 200.f), -1, nullptr);
    soldier.Human = false;
    PathFinding::ResetDebugStats();
    // A character without a head walks straight.
    EXPECT_TRUE(soldier.RefreshPathFinding());
    EXPECT_EQ(soldier.m_pathResult, PathFinding::k_goalReached);
    soldier.Human = true;
    // Standing on no grid: no search, unreachable.
    soldier.StandOnGrid(-1);
    Path path;
    EXPECT_EQ(soldier.ComputePathTo(0.f, 200.f, 0, &path, false), PathFinding::k_noPath);
    EXPECT_EQ(path.count, 0);
    EXPECT_EQ(PathFinding::GetNumPathRequests(), 0);
    EXPECT_FALSE(soldier.RefreshPathFinding());
    EXPECT_FALSE(soldier.IsObjectiveReachable());
}

TEST_F(MovementTest, APartialPathMovesTheGoalAndHoldsForTwoSeconds)
{
    // The goal (5, 0) is walled in: the search ends at the tile next to the wall.
    useMap({"....#.", "....##"});
    Walker soldier(*Level);
    soldier.Place(0.f, 0.f);
    soldier.SelectGoToPosition(V3(500.f, 0.f, 0.f), -1, nullptr);
    EXPECT_TRUE(soldier.RefreshPathFinding());
    EXPECT_EQ(soldier.m_pathResult, PathFinding::k_partialPath);
    EXPECT_EQ(soldier.m_pathRefreshTimer, 2000);
    EXPECT_FLOAT_EQ(soldier.m_objectivePosition.X, 300.f);
    EXPECT_FLOAT_EQ(soldier.m_objectivePosition.Z, 0.f);

    // Further orders for the same target (none) are ignored while the timer runs.
    soldier.SelectGoToPosition(V3(0.f, 0.f, 100.f), -1, nullptr);
    EXPECT_FLOAT_EQ(soldier.m_objectivePosition.X, 300.f);
    // A new target lifts the hold.
    GameObject other(game::ClassGameObject, nullptr, *Level);
    soldier.SetTarget(&other);
    soldier.SelectGoToPosition(V3(0.f, 0.f, 100.f), -1, nullptr);
    EXPECT_FLOAT_EQ(soldier.m_objectivePosition.Z, 100.f);
    EXPECT_EQ(soldier.m_pathRefreshTimer, -1);

    // Back on no target with the timer run out (the frame update counts it down).
    soldier.SetTarget(nullptr);
    soldier.SelectGoToPosition(V3(500.f, 0.f, 0.f), -1, nullptr);
    soldier.RefreshPathFinding();
    soldier.m_pathRefreshTimer = 0;
    soldier.SelectGoToPosition(V3(0.f, 0.f, 100.f), -1, nullptr);
    EXPECT_FLOAT_EQ(soldier.m_objectivePosition.Z, 100.f);
}

TEST_F(MovementTest, AnUnreachableGoalWithoutPathNodesStaysWhereItWas)
{
    useMap({"..#.."});
    Walker soldier(*Level);
    soldier.Place(0.f, 0.f);
    // The goal's grid does not exist: no search can run, so there are no nodes to give up on.
    soldier.SelectGoToPosition(V3(400.f, 0.f, 0.f), -1, nullptr);
    soldier.m_objectiveGrid = 3;
    const int timer = soldier.m_pathRefreshTimer;
    EXPECT_FALSE(soldier.RefreshPathFinding());
    EXPECT_EQ(soldier.m_objectivePosition.X, 400.f);
    EXPECT_EQ(soldier.m_pathRefreshTimer, timer);
}

TEST_F(MovementTest, UnderTheStopCommandTheObjectiveIsNeverReached)
{
    useMap({"..."});
    Walker soldier(*Level);
    soldier.Place(100.f, 0.f);
    soldier.SelectGoToPosition(V3(100.f, 0.f, 0.f), -1, nullptr);
    // Reachable with nothing left to walk.
    soldier.m_pathResult = PathFinding::k_goalReached;
    soldier.m_pathLength = 0.f;
    soldier.m_pathPointValid = false;
    EXPECT_TRUE(soldier.IsObjectiveReached());
    soldier.m_activeCommand = k_stop;
    EXPECT_FALSE(soldier.IsObjectiveReached());
    // A stop takes the goal underfoot and ends both commands.
    soldier.Place(200.f, 0.f);
    soldier.StopGoTo();
    EXPECT_EQ(soldier.m_activeCommand, -1);
    EXPECT_EQ(soldier.m_objectivePosition.X, 200.f);
    soldier.m_activeCommand = 1;
    soldier.StopMove();
    EXPECT_EQ(soldier.m_activeCommand, 1);
}

TEST_F(MovementTest, TheObjectiveFollowsTheTargetAndItsMovementType)
{
    useMap({"....."});
    Walker soldier(*Level);
    soldier.Place(0.f, 0.f);
    Walker leader(*Level);
    leader.Place(300.f, 0.f);
    leader.m_movementType = 0;
    soldier.SetTarget(&leader);
    soldier.m_movementType = k_typeWalk;
    soldier.RefreshObjectivePosition();
    EXPECT_EQ(soldier.m_objectivePosition.X, 300.f);
    EXPECT_EQ(soldier.m_objectiveGrid, 0);
    EXPECT_EQ(soldier.m_objectiveKind, 0);
    EXPECT_EQ(soldier.m_movementType, leader.GetMovementType());
    EXPECT_TRUE(soldier.m_movementTypeChanged);

    // A cover zone without one of its own: the soldier stops and forgets the target.
    GameObject zone(game::ClassCoverZone, nullptr, *Level);
    zone.SetPosition(V3(200.f, 0.f, 0.f));
    soldier.SetTarget(&zone);
    soldier.m_activeCommand = k_goTo;
    soldier.RefreshObjectivePosition();
    EXPECT_EQ(soldier.GetTarget(), nullptr);
    EXPECT_EQ(soldier.m_activeCommand, -1);
    EXPECT_EQ(soldier.m_objectivePosition.X, 0.f);

    // A lost target in no room is not followed.
    soldier.SetTarget(&leader);
    soldier.m_lostTarget = &leader;
    soldier.m_roomActivationDepth = 2;
    soldier.RefreshObjectivePosition();
    EXPECT_EQ(soldier.m_objectivePosition.X, 0.f);
}

// An enemy lost from sight is followed into rooms as far as the soldier's room activation depth
// reaches, in the rooms' own adjacency count (a depth of 1 reaches two portals on); a depth of 0
// follows nowhere, not even within the soldier's own room.
TEST_F(MovementTest, ALostTargetIsFollowedAsFarAsTheActivationDepthReaches)
{
    useMap({"....."});
    // Four rooms in a row, each with a portal into the next.
    SceneRoom hall(nullptr, nullptr), gallery(nullptr, nullptr), vault(nullptr, nullptr), cellar(nullptr, nullptr);
    hall.AddPortal(new ScenePortalBypass(&gallery, nullptr));
    gallery.AddPortal(new ScenePortalBypass(&vault, nullptr));
    vault.AddPortal(new ScenePortalBypass(&cellar, nullptr));
    struct Case
    {
        int depth, portals;
        bool follows;
    };
    SceneRoom* const rooms[] = {&hall, &gallery, &vault, &cellar};
    const Case cases[] = {{1, 0, true}, {1, 1, true}, {1, 2, true}, {1, 3, false}, {2, 3, true}, {0, 0, false}, {0, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", portals on " << c.portals);
        Walker soldier(*Level);
        soldier.Place(0.f, 0.f);
        soldier.SetRoom(&hall);
        Walker enemy(*Level);
        enemy.Place(300.f, 0.f);
        enemy.SetRoom(rooms[c.portals]);
        soldier.SetTarget(&enemy);
        soldier.m_lostTarget = &enemy;
        soldier.m_roomActivationDepth = c.depth;
        soldier.m_activeCommand = k_goTo;
        soldier.RefreshObjectivePosition();
        EXPECT_EQ(soldier.m_objectivePosition.X, c.follows ? 300.f : 0.f);
        EXPECT_EQ(soldier.m_activeCommand, c.follows ? k_goTo : -1);
        soldier.SetRoom(nullptr);
        enemy.SetRoom(nullptr);
    }
}

TEST_F(MovementTest, ReachabilityOfAnotherTargetLeavesTheTargetAlone)
{
    useMap({"..#..", "..#..", "....."});
    Walker soldier(*Level);
    soldier.Place(0.f, 0.f);
    GameObject there(game::ClassGameObject, nullptr, *Level);
    there.SetPosition(V3(400.f, 0.f, 0.f));
    GameObject waypoint(game::ClassGameObject, nullptr, *Level);
    soldier.SetTarget(&waypoint);
    EXPECT_FALSE(there.GetFloorIndex() >= 0);
    // The object stands on no grid: not reachable.
    EXPECT_FALSE(soldier.TestReachability(&there));
    EXPECT_EQ(soldier.GetTarget(), &waypoint);
    Walker other(*Level);
    other.Place(400.f, 0.f);
    EXPECT_TRUE(soldier.TestReachability(&other));
    EXPECT_EQ(soldier.GetTarget(), &waypoint);
}

// ---- following the sample's path around the low wall

TEST_F(MovementTest, TheSoldierWalksAroundTheSamplesLowWall)
{
    useSampleGrid();
    // Across the low wall both ways (from the hall's side to the vault's and back) and
    // slantwise past either end, from and to free tiles (the wall blocks the two tile rows it
    // straddles, z 1100–1300, from x −200 to 200); each walk is longer than the way round the
    // wall's nearer end.
    struct Walk
    {
        float x0, z0, x1, z1;
        int longerThan;
    };
    const Walk walks[] = {
        {0.f, 1000.f, 0.f, 1450.f, 550},
        {0.f, 1450.f, 0.f, 1000.f, 550},
        {-100.f, 1350.f, 100.f, 1050.f, 550},
        {150.f, 1050.f, -150.f, 1350.f, 550},
    };
    PathFindingGrid* grid = Grid->Search->GetGrid(0);
    for (const Walk& walk : walks)
    {
        SCOPED_TRACE(testing::Message() << "from " << walk.x0 << "," << walk.z0 << " to " << walk.x1 << "," << walk.z1);
        Walker soldier(*Level);
        soldier.Place(walk.x0, walk.z0);
        const V3 goal(walk.x1, 0.f, walk.z1);
        soldier.SelectGoToPosition(goal, -1, nullptr);
        int steps = 0;
        bool reached = false;
        for (; steps < 400 && !reached; ++steps)
        {
            ASSERT_TRUE(soldier.RefreshObjectivePositionAndPathfinding(false));
            // The path point is always in a straight line from where the soldier stands.
            ASSERT_TRUE(Grid->Search->IsPathClear(soldier.GetPosition().X, soldier.GetPosition().Z, 0,
                                                    soldier.m_pathPoint.X, soldier.m_pathPoint.Z, 0))
                << "step " << steps;
            soldier.Place(soldier.GetPosition().X, soldier.GetPosition().Z, soldier.m_objectiveRotation.Y);
            const V3 step = soldier.GetDirection() * 10.f;
            soldier.Place(soldier.GetPosition().X + step.X, soldier.GetPosition().Z + step.Z, soldier.GetRotation().Y);
            int c = 0, r = 0;
            grid->WorldToTilePosition(soldier.GetPosition().X, soldier.GetPosition().Z, c, r);
            ASSERT_TRUE(PathFindingGrid::Walkable(*grid->GetRealTile(c, r))) << "step " << steps;
            // Never through the wall: x −200 to 200 across z 1190–1210.
            ASSERT_FALSE(std::fabs(soldier.GetPosition().X) < 200.f && std::fabs(soldier.GetPosition().Z - 1200.f) < 10.f);
            reached = soldier.GetPosition().getDistanceFrom(goal) < 15.f;
        }
        EXPECT_TRUE(reached);
        EXPECT_GT(steps * 10, walk.longerThan);
    }
}

// ---- line of sight

TEST_F(MovementTest, LineOfSightWithNPointsCountsFromTheFirstVisible)
{
    Walker soldier(*Level);
    Walker enemy(*Level);
    const int shootable = game::objectFlag(23);
    enemy.SetFlagBits(shootable);
    Level->Target = &enemy;
    V3 offsets[4] = {V3(0, 10, 100), V3(0, 20, 100), V3(0, 30, 100), V3(0, 40, 100)};
    PhysicalMap::CollisionResult results[4];
    struct Case
    {
        float visibleFrom;
        int expected;
    };
    for (const Case& c : {Case{40.f, 1}, Case{10.f, 4}, Case{30.f, 2}, Case{99.f, 0}})
    {
        Level->Blocks = [&c](const V3& end) { return end.Y < c.visibleFrom; };
        for (PhysicalMap::CollisionResult& r : results)
            r = PhysicalMap::CollisionResult();
        EXPECT_EQ(soldier.TestLineOfSight(&enemy, offsets, 4, V3(), results), c.expected) << c.visibleFrom;
        // The first visible point's result is copied to the later ones: no hit.
        if (c.expected > 0)
        {
            EXPECT_FALSE(results[3].IsHit());
        }
    }
    // A target without flag 19/23 is never visible, and nothing is cast.
    enemy.SetFlagBits(0);
    Level->Blocks = nullptr;
    Level->Casts.clear();
    EXPECT_EQ(soldier.TestLineOfSight(&enemy, offsets, 4, V3(), results), 0);
    EXPECT_TRUE(Level->Casts.empty());
}

TEST_F(MovementTest, TheCastHidesBothEndsAndTheCachedWallAnswersFirst)
{
    const int shootable = game::objectFlag(23);
    Walker soldier(*Level);
    soldier.SetFlagBits(shootable | game::objectFlag(2));
    Walker enemy(*Level);
    enemy.SetFlagBits(shootable);
    Walker bystander(*Level);
    bystander.SetFlagBits(shootable);
    Level->Target = &enemy;
    Level->Other = &bystander;
    PhysicalMap::CollisionResult result;
    EXPECT_TRUE(soldier.TestLineOfSight(&enemy, V3(0, 0, 100), V3(), result));
    ASSERT_EQ(Level->Casts.size(), 1u);
    EXPECT_EQ(Level->Casts[0].casterFlags, game::objectFlag(2));
    EXPECT_EQ(Level->Casts[0].targetFlags, 0);
    EXPECT_TRUE(Level->Casts[0].charactersBlock);
    // Restored afterwards.
    EXPECT_EQ(soldier.GetFlags(), shootable | game::objectFlag(2));
    EXPECT_EQ(enemy.GetFlags(), shootable);

    // For the player no character blocks.
    Walker player(*Level, true);
    EXPECT_TRUE(player.TestLineOfSight(&enemy, V3(0, 0, 100), V3(), result));
    EXPECT_FALSE(Level->Casts.back().charactersBlock);

    // A wall across the segment from the last test answers without a cast; one beside it does not.
    result = PhysicalMap::CollisionResult();
    result.distance = 50.f;
    result.type = PhysicalMap::k_hitRoom;
    result.triangle = korin::core::triangle3d<float>(V3(-50, -50, 50), V3(50, -50, 50), V3(0, 50, 50));
    const std::size_t casts = Level->Casts.size();
    EXPECT_FALSE(soldier.TestLineOfSight(&enemy, V3(0, 0, 100), V3(), result));
    EXPECT_EQ(Level->Casts.size(), casts);
    result.triangle = korin::core::triangle3d<float>(V3(200, -50, 50), V3(300, -50, 50), V3(250, 50, 50));
    EXPECT_TRUE(soldier.TestLineOfSight(&enemy, V3(0, 0, 100), V3(), result));
    EXPECT_EQ(Level->Casts.size(), casts + 1);
    // A hit on an object is not cached: the ray is cast again.
    result.distance = 50.f;
    result.type = PhysicalMap::k_hitGameObject;
    result.object = &bystander;
    result.triangle = korin::core::triangle3d<float>(V3(-50, -50, 50), V3(50, -50, 50), V3(0, 50, 50));
    Level->Blocks = [](const V3&) { return true; };
    EXPECT_FALSE(soldier.TestLineOfSight(&enemy, V3(0, 0, 100), V3(), result));
    EXPECT_EQ(Level->Casts.size(), casts + 2);
    EXPECT_TRUE(result.IsHit());
}

// ---- waypoints, teams, input

TEST_F(MovementTest, WaypointsAdvanceLoopOrEndTheTarget)
{
    Walker soldier(*Level);
    GameObject a(game::ClassGameObject, nullptr, *Level), b(game::ClassGameObject, nullptr, *Level);
    soldier.SetTargets({&a, &b}, false);
    soldier.SetWPReached();
    EXPECT_EQ(soldier.GetTarget(), &b);
    EXPECT_EQ(soldier.GetTargetCursor(), 1);
    soldier.SetWPReached();
    EXPECT_EQ(soldier.GetTarget(), nullptr);
    EXPECT_EQ(soldier.GetTargetCursor(), 2);

    soldier.SetTargets({&a, &b}, true);
    soldier.SetWPReached();
    soldier.SetWPReached();
    EXPECT_EQ(soldier.GetTarget(), &a);
    EXPECT_EQ(soldier.GetTargetCursor(), 0);

    // Only a waypoint (a plain object) is advanced past.
    Walker leader(*Level);
    soldier.SetTarget(&leader);
    soldier.SetWPReached();
    EXPECT_EQ(soldier.GetTarget(), &leader);
    // Without a list the target ends.
    Walker loner(*Level);
    loner.SetTarget(&a);
    loner.SetWPReached();
    EXPECT_EQ(loner.GetTarget(), nullptr);
}

TEST_F(MovementTest, EnemiesShareNoTeamBit)
{
    Walker a(*Level), b(*Level);
    a.m_teamMask = 1;
    b.m_teamMask = 2;
    EXPECT_TRUE(a.IsEnemyWith(&b));
    b.m_teamMask = 3;
    EXPECT_FALSE(a.IsEnemyWith(&b));
    EXPECT_FALSE(a.IsEnemyWith(nullptr));
}

TEST_F(MovementTest, StickInputTurnsIntoTheWorldDirection)
{
    Walker soldier(*Level);
    const float quarter = 3.14159265f / 2.f;
    soldier.Place(0.f, 0.f, quarter);
    EXPECT_TRUE(soldier.Move(V3(0.f, 0.f, 0.5f)));
    EXPECT_FLOAT_EQ(soldier.m_speedFactor, 0.5f);
    // Forward at a yaw of 90°: (−sin yaw, 0, cos yaw), unit length for a non-player.
    const V3 forward = soldier.m_movementInput[Character::k_moveDirection];
    EXPECT_NEAR(forward.X, -1.f, 1e-5f);
    EXPECT_NEAR(forward.Z, 0.f, 1e-5f);
    EXPECT_EQ(soldier.m_movementInput[Character::k_moveStep].Z, 0.5f);

    // Zero clears the direction, leaves a human's speed factor at 0 and answers false.
    EXPECT_FALSE(soldier.Move(V3()));
    EXPECT_EQ(soldier.m_movementInput[Character::k_moveDirection], V3());
    EXPECT_EQ(soldier.m_speedFactor, 0.f);

    // The player's direction keeps the input's length.
    Walker player(*Level, true);
    player.Place(0.f, 0.f, 0.f);
    EXPECT_TRUE(player.Move(V3(0.3f, 0.f, 0.4f)));
    EXPECT_NEAR(player.m_movementInput[Character::k_moveDirection].getLength(), 0.5f, 1e-5f);
    EXPECT_NEAR(player.m_movementInput[Character::k_moveDirection].X, -0.3f, 1e-5f);
    // Input that is not a number stops.
    EXPECT_FALSE(player.Move(V3(std::nanf(""), 0.f, 0.f)));
    EXPECT_EQ(player.m_movementInput[Character::k_moveDirection], V3());
}

TEST_F(MovementTest, TheStickWalksThePlayerAtItsSpeedAndNotOntoABlockedTile)
{
    // Tile (2, 0) is blocked; the player stands on (0, 0), turned to face +x.
    useMap({"..#.", "....", "...."});
    Walker player(*Level, true);
    const float right = -3.14159265f / 2.f;
    player.Place(0.f, 0.f, right);
    // Standing a little above the grid's ground, as the floor snap leaves it.
    player.SetPosition(V3(0.f, 10.f, 0.f));
    player.Move(V3(0.f, 0.f, 0.25f));
    // Below the walk fraction: the walk speed, 180 / 360 units per ms, for 100 ms.
    player.MoveFromAnimationMotion(100);
    EXPECT_NEAR(player.GetPosition().X, k_walkSpeed / 360.f * 100.f * 0.25f, 1e-3f);
    EXPECT_NEAR(player.GetPosition().Z, 0.f, 1e-3f);
    for (int i = 0; i < 100; ++i)
        player.MoveFromAnimationMotion(100);
    // Stopped short of the blocked tile's border at x = 150.
    EXPECT_LT(player.GetPosition().X, 150.f);
    EXPECT_GT(player.GetPosition().X, 100.f);
    // No input, no step.
    player.Move(V3());
    const V3 before = player.GetPosition();
    player.MoveFromAnimationMotion(100);
    EXPECT_EQ(player.GetPosition(), before);
}

TEST_F(MovementTest, FacingAndTheArmsSnap)
{
    Walker player(*Level, true);
    FPArms arms(game::ClassFPArms, &player, *Level);
    player.m_arms = &arms;
    player.Place(0.f, 0.f, 1.f);
    GameObject crate(game::ClassGameObject, nullptr, *Level);
    // Straight along +x: atan2(0, 100) − π/2.
    crate.SetPosition(V3(100.f, 0.f, 0.f));
    player.FaceObject(&crate);
    EXPECT_FLOAT_EQ(player.GetRotation().Y, -3.14159265f / 2.f);
    EXPECT_FLOAT_EQ(arms.m_yaw, player.GetRotation().Y);
    // Nothing to face on the same spot: the yaw stays.
    crate.SetPosition(V3(0.f, 50.f, 0.f));
    player.FaceObject(&crate);
    EXPECT_FLOAT_EQ(player.GetRotation().Y, -3.14159265f / 2.f);

    // Under the arms: their position less the offset, their yaw; the floor comes with them.
    arms.SetPosition(V3(300.f, 70.f, 200.f));
    arms.m_yaw = 0.5f;
    player.SnapToFPArm(V3(5.f, 60.f, -20.f));
    EXPECT_EQ(player.GetPosition(), V3(295.f, 10.f, 220.f));
    EXPECT_FLOAT_EQ(player.GetRotation().Y, 0.5f);
    EXPECT_EQ(player.GetFloorIndex(), arms.GetFloorIndex());
    // Without arms nothing moves.
    Walker soldier(*Level);
    soldier.Place(1.f, 2.f);
    soldier.SnapToFPArm(V3());
    EXPECT_EQ(soldier.GetPosition(), V3(1.f, 0.f, 2.f));
}

// ---- speeds

TEST_F(MovementTest, MovementSpeedIsTheSpeedConstantOver360)
{
    Walker player(*Level, true);
    struct Case
    {
        const char* name;
        bool crouched;
        int sprint;
        int constant;
    };
    // Without a HUD the stick reads 0: the player walks, sprinting or not; crouched it crouches.
    for (const Case& c : {Case{"crouched", true, 0, k_crouchSpeed}, Case{"walking", false, 0, k_walkSpeed},
                          Case{"walking while sprinting", false, 100, k_walkSpeed}})
    {
        player.m_crouched = c.crouched;
        player.m_sprintValue = c.sprint;
        EXPECT_FLOAT_EQ(player.GetMovementSpeed(), static_cast<float>(c.constant) / 360.f) << c.name;
    }
    // A non-player with movement type 39/3 walks at or below the walk fraction, else runs or
    // sprints (no shoot target, no lost target).
    Walker soldier(*Level);
    soldier.m_movementType = k_typeWalk;
    soldier.m_speedFactor = 0.5f;
    EXPECT_FLOAT_EQ(soldier.GetMovementSpeed(), k_walkSpeed / 360.f);
    soldier.m_speedFactor = 1.f;
    EXPECT_FLOAT_EQ(soldier.GetMovementSpeed(), k_sprintSpeed / 360.f);
    soldier.m_lostTarget = &player;
    EXPECT_FLOAT_EQ(soldier.GetMovementSpeed(), k_runSpeed / 360.f);
    // The movement-speed skill of a match adds its percentage.
    soldier.m_mpSkill = 0;
    soldier.m_mpSkillLevel = 1;
    const float s = static_cast<float>(SkillsMP::GetSkill(SkillsMP::SKILL_MOVEMENT_SPEED, 1).value);
    EXPECT_FLOAT_EQ(soldier.GetMovementSpeed(), k_runSpeed / 360.f * (1.f + s / 100.f));
}

TEST_F(MovementTest, SpeedClassesFollowTheTypeAndTheFactor)
{
    Walker soldier(*Level);
    soldier.m_movementType = k_typeRun;
    EXPECT_TRUE(soldier.ShouldRun());
    EXPECT_FALSE(soldier.ShouldWalk());
    soldier.m_movementType = k_typeFollow;
    EXPECT_FALSE(soldier.ShouldRun());
    EXPECT_FALSE(soldier.ShouldWalk());
    soldier.m_movementType = k_typeWalk;
    soldier.m_speedFactor = 0.9f;
    EXPECT_TRUE(soldier.ShouldRun());
    // Forced to run only near the player (constant 6/39 = 1000).
    Walker player(*Level, true);
    player.Place(5000.f, 0.f);
    Level->Main = &player;
    soldier.m_forceRun = true;
    EXPECT_FALSE(soldier.ShouldRun());
    player.Place(500.f, 0.f);
    EXPECT_TRUE(soldier.ShouldRun());
    Level->Main = nullptr;

    soldier.m_sprintValue = k_sprintThreshold + 1;
    EXPECT_TRUE(soldier.IsSprinting());
    soldier.m_crouched = true;
    EXPECT_FALSE(soldier.IsSprinting());

    soldier.Place(0.f, 0.f);
    EXPECT_FALSE(soldier.IsMoving());
    soldier.SetPosition(V3(0.2f, 0.f, 0.f));
    EXPECT_TRUE(soldier.IsMoving());

    player.Move(V3(0.f, 0.f, 1.f));
    EXPECT_TRUE(player.IsWalking());
    player.Move(V3());
    EXPECT_FALSE(player.IsWalking());
    soldier.SetMovementType(k_typeWalk);
    soldier.m_movementTypeChanged = false;
    soldier.SetMovementType(k_typeWalk);
    EXPECT_FALSE(soldier.m_movementTypeChanged);
}

TEST_F(MovementTest, TheMoveStateSetsTheAnimationSpeedFromTheFactor)
{
    useMap({".....", ".....", ".....", ".....", "....."});
    Structs::MoveState record;
    record.animSpeedPercent = 200;
    MoveState state(record);
    Walker soldier(*Level);
    soldier.Place(0.f, 0.f);
    soldier.SelectGoToPosition(V3(400.f, 0.f, 0.f), -1, nullptr);

    // No shoot target: full speed, the animation at the state's speed.
    soldier.UpdateMove(state);
    EXPECT_EQ(soldier.m_speedFactor, 1.f);
    // 1 is above w = 0.5: 0.8 + 0.2 × (1 − 0.5) / 0.5 = 1, times 2.
    EXPECT_FLOAT_EQ(soldier.AnimSpeed(), 2.f);
    // The soldier faces where it walks.
    EXPECT_FLOAT_EQ(soldier.GetRotation().Y, soldier.m_objectiveRotation.Y);

    // Walking backward away from a seen shoot target: the walk fraction, ramped over 6/75.
    Walker enemy(*Level);
    enemy.Place(200.f, 800.f);
    soldier.m_shootTarget = &enemy;
    soldier.Seen = &enemy;
    soldier.Place(200.f, 400.f);
    soldier.m_moveStateTime = k_rampMs / 2;
    soldier.SelectGoToPosition(V3(200.f, 0.f, 0.f), -1, nullptr);
    soldier.UpdateMove(state);
    EXPECT_NEAR(soldier.GetRotation().Y, 0.f, 1e-5f);
    EXPECT_FLOAT_EQ(soldier.m_speedFactor, 0.25f);
    // At or below w the animation runs at factor / w.
    EXPECT_FLOAT_EQ(soldier.AnimSpeed(), 0.25f / 0.5f * 2.f);
    soldier.m_moveStateTime = k_rampMs;
    soldier.UpdateMove(state);
    EXPECT_FLOAT_EQ(soldier.m_speedFactor, 0.5f);
    // Running, the soldier keeps full speed whichever way it faces.
    soldier.m_movementType = k_typeRun;
    soldier.UpdateMove(state);
    EXPECT_FLOAT_EQ(soldier.m_speedFactor, 1.f);
}

// The soldier faces its shoot target on the move whatever walks its state has: a state with a
// forward walk only (a crouched one) turns it no more toward its route than one with walks in
// every direction. Facing its enemy across a wall (x −50 to 450 at z 200), with its goal behind
// the wall and the doorway to the side (x 450 to 650), it is moved along its route round through
// the doorway, facing the enemy all the way.
TEST_F(MovementTest, TheMoveStateFacesTheShootTargetWhateverWalksItHas)
{
    useMap({".......", ".......", "#####..", ".......", "......."});
    PathFindingGrid* grid = Grid->Search->GetGrid(0);
    Structs::MoveState record;
    const int forward = 1, back = 2, left = 3, right = 4;
    struct Case
    {
        const char* name;
        bool allWays;
    };
    for (const Case& kind : {Case{"forward only", false}, Case{"every way", true}})
    {
        SCOPED_TRACE(kind.name);
        MoveState state(record);
        state.Primary().SetIds(&forward, 1);
        if (kind.allWays)
        {
            state.Back().SetIds(&back, 1);
            state.NegX().SetIds(&left, 1);
            state.PosX().SetIds(&right, 1);
        }
        Walker enemy(*Level);
        enemy.Place(100.f, 0.f);
        Walker soldier(*Level);
        soldier.Place(100.f, 300.f);
        soldier.m_shootTarget = &enemy;
        const V3 goal(100.f, 0.f, 100.f);
        soldier.SelectGoToPosition(goal, -1, nullptr);
        bool reached = false, aside = false;
        for (int steps = 0; steps < 200 && !reached; ++steps)
        {
            soldier.UpdateMove(state);
            EXPECT_FLOAT_EQ(soldier.GetRotation().Y, YawToward(soldier.GetPosition(), enemy.GetPosition(), 0.f))
                << "step " << steps;
            // The route leads away from where the soldier faces (round the wall's end).
            aside = aside || std::fabs(GetAngleDeltaRad(soldier.GetRotation().Y, soldier.m_objectiveRotation.Y)) > 0.5f;
            const float yaw = soldier.m_objectiveRotation.Y;
            const V3 to = soldier.GetPosition() + V3(-std::sin(yaw), 0.f, std::cos(yaw)) * 10.f;
            int c = 0, r = 0;
            grid->WorldToTilePosition(to.X, to.Z, c, r);
            ASSERT_TRUE(PathFindingGrid::Walkable(*grid->GetRealTile(c, r))) << "step " << steps << " into the wall";
            soldier.Place(to.X, to.Z, soldier.GetRotation().Y);
            reached = soldier.GetPosition().getDistanceFrom(goal) < 15.f;
        }
        EXPECT_TRUE(aside);
        EXPECT_TRUE(reached);
    }
}

TEST_F(MovementTest, AWalkFractionOrRampOfZeroDividesNothing)
{
    MovementConstants values;
    values.walkPercent = 0;
    values.rampMs = 0;
    load(values);
    useMap({".....", ".....", ".....", ".....", "....."});
    Structs::MoveState record;
    MoveState state(record);
    Walker soldier(*Level);
    Walker enemy(*Level);
    enemy.Place(200.f, 800.f);
    soldier.Place(200.f, 400.f);
    soldier.m_shootTarget = &enemy;
    soldier.Seen = &enemy;
    soldier.m_moveStateTime = 0;
    soldier.SelectGoToPosition(V3(200.f, 0.f, 0.f), -1, nullptr);
    soldier.UpdateMove(state);
    // Backward: the factor is w = 0, with no ramp; the animation factor is 1.
    EXPECT_EQ(soldier.m_speedFactor, 0.f);
    EXPECT_FLOAT_EQ(soldier.AnimSpeed(), 1.f);
}

// ---- the straight-line check

// IsPathClear on one grid walks the same tiles as the grid's own walk in walkable mode: over the
// sample level's grid and over a grid of random heights, jumpable and obstructed tiles, with
// points off the grid too.
TEST(PathClear, MatchesTheGridsGeneralWalk)
{
    GridList sample;
    ASSERT_TRUE(readGrids(sampleLevelFile("sample_floor0.pf"), sample));
    std::mt19937 random(3);
    PathGridRecord rough = PathGridRecord::blank(40, 30, 50, -200, 100);
    for (int r = 0; r < rough.height; ++r)
        for (int c = 0; c < rough.width; ++c)
        {
            PathTileFields tile;
            tile.walkable = random() % 5 != 0;
            tile.jumpable = random() % 7 == 0;
            tile.obstruction = random() % 11 == 0 ? 1 : 0;
            tile.height = static_cast<int>(random() % 120);
            rough.set(c, r, tile);
        }
    GridList roughGrids = readGrids(oneGrid(rough));
    ASSERT_EQ(roughGrids.size(), 1u);

    for (GridList* grids : {&sample, &roughGrids})
    {
        PathFindingGrid* grid = (*grids)[0].get();
        Finder finder(std::move(*grids), 40);
        const float size = static_cast<float>(grid->GetTileSize());
        const float left = grid->GetOriginX() - size * 0.5f, top = grid->GetOriginZ() - size * 0.5f;
        const float width = size * static_cast<float>(grid->GetWidth()), height = size * static_cast<float>(grid->GetHeight());
        // Starts on the grid (a walk from off the grid reads whatever the grid's scratch word last
        // held, in both walks); ends anywhere near it.
        std::uniform_real_distribution<float> startX(left, left + width - 0.01f), startZ(top, top + height - 0.01f);
        std::uniform_real_distribution<float> x(left - 3.f * size, left + width + 3.f * size);
        std::uniform_real_distribution<float> z(top - 3.f * size, top + height + 3.f * size);
        int clear = 0;
        for (int i = 0; i < 4000; ++i)
        {
            const float ax = startX(random), az = startZ(random), bx = x(random), bz = z(random);
            int c = 0, r = 0, ce = 0, re = 0;
            grid->WorldToTilePosition(ax, az, c, r);
            grid->WorldToTilePosition(bx, bz, ce, re);
            const bool sameTile = c == ce && r == re;
            bool expected = false;
            if (grid->IsInside(ce, re))
                expected = sameTile || grid->WalkTiles(c, r, ce, re, 40, false, true);
            const bool ours = finder->IsPathClear(ax, az, 0, bx, bz, 0);
            ASSERT_EQ(ours, expected) << ax << "," << az << " to " << bx << "," << bz;
            clear += ours ? 1 : 0;

            // With the start tested, from anywhere: the same answer and the same stopping tile.
            const float sx = x(random), sz = z(random);
            int sc = 0, sr = 0;
            grid->WorldToTilePosition(sx, sz, sc, sr);
            const bool fromSameTile = sc == ce && sr == re;
            const bool general = fromSameTile || grid->WalkTiles(sc, sr, ce, re, 40, true, true);
            float wx = sx, wz = sz;
            ASSERT_EQ(finder->WalkTiles(0, wx, wz, bx, bz, true, true), general) << sx << "," << sz;
            if (!fromSameTile)
            {
                float ex = 0, ez = 0;
                grid->TileToWorldPosition(sc, sr, ex, ez);
                ASSERT_EQ(wx, ex);
                ASSERT_EQ(wz, ez);
            }
        }
        EXPECT_GT(clear, 0);
    }

    // Long shallow lines, where the doubles land just below a whole tile: from (0, 0) to (98, 2)
    // the walk moves to row 1 at column 50, not 49 (49 × (2/98) < 1), so the blocked tile (48, 1)
    // is never a corner of it. From the corner to every tile, the same answer and stopping tile.
    PathGridRecord wide = PathGridRecord::blank(160, 7, 100);
    for (int r = 0; r < wide.height; ++r)
        for (int c = 0; c < wide.width; ++c)
        {
            PathTileFields tile;
            tile.walkable = !(c == 48 && r == 1) && (c < 100 || (c * 7 + r * 13) % 17 != 5);
            wide.set(c, r, tile);
        }
    Finder finder(oneGrid(wide), 40);
    PathFindingGrid* grid = finder->GetGrid(0);
    for (int r = 0; r < wide.height; ++r)
        for (int c = 1; c < wide.width; ++c)
        {
            int sc = 0, sr = 0;
            const bool general = grid->WalkTiles(sc, sr, c, r, 40, true, true);
            float x = 0.f, z = 0.f;
            ASSERT_EQ(finder->WalkTiles(0, x, z, wide.centreX(c), wide.centreZ(r), true, true), general) << c << "," << r;
            ASSERT_EQ(x, wide.centreX(sc)) << c << "," << r;
            ASSERT_EQ(z, wide.centreZ(sr)) << c << "," << r;
            int gc = 0, gr = 0;
            EXPECT_EQ(finder->IsPathClear(0.f, 0.f, 0, wide.centreX(c), wide.centreZ(r), 0),
                      grid->WalkTiles(gc, gr, c, r, 40, false, true))
                << c << "," << r;
        }
}

} // namespace
} // namespace test
} // namespace tarn

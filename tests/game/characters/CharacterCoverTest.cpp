// The soldier's cover search, jump-down, falls, anti-jump zones and alarm decision over
// character doubles: the search takes a call per candidate and lists only reachable zones, the
// random choice keeps to the preferred side, the cover timer's range, tile edges, landing, and
// the railing zone that forbids jumping but not falling; a trigger zone that notices the
// player's step through its corner in one slow frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/TriggerZone.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/PathGridWriter.h"

namespace tarn {
namespace test {
namespace {

using V3 = korin::core::vector3d<float>;

constexpr int k_stepHeight = 40;
constexpr int k_fallLimit1 = 200;
constexpr int k_fallLimit2 = 500;

std::string coverConstants()
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 50, k_stepHeight);
    // The cover shooting roll, the player's facing limit and the probe ahead, the range of the
    // interaction test.
    constants.set(6, 57, 50);
    constants.set(6, 10, 30);
    constants.set(6, 11, 60);
    constants.set(6, 23, 200);
    constants.set(6, 79, 45);
    // Jumps and falls: far and near fall probes, no hole test, the probe ahead, the vertical
    // speed and the speed range.
    constants.set(33, 0, 100);
    constants.set(33, 1, 50);
    constants.set(33, 6, 0);
    constants.set(33, 9, 60);
    constants.set(33, 12, 300);
    constants.set(33, 16, 900);
    constants.set(33, 17, 300);
    for (int n = 0; n <= 4; ++n)
        constants.set(34, n, n);
    constants.set(38, 14, 14);
    constants.set(38, 17, 17);
    return constants.finish();
}

class CoverWorld : public ModelWorld
{
public:
    using World::m_badCount;
    using World::m_characters;
    using World::m_coverZones;
    using World::m_fallLimit1;
    using World::m_fallLimit2;
    using World::m_jumpDownLimit;
    using World::m_mainCharacter;
    using World::m_neutralCount;
    using World::m_updateCounter;
};

// A soldier whose paths the test decides: a result per zone (2 by default) and a length.
class Soldier : public Character
{
public:
    Soldier(World& world, const V3& at, std::uint32_t team = game::SideEnemy) : Character(game::ClassCharacter, nullptr, world)
    {
        m_position = at;
        m_teamMask = team;
        m_health = 100.f;
        m_coverReachDistanceSquared = 1e12f;
    }
    int ComputeCoverPath(CoverZone* zone, float& length) override
    {
        ++PathCalls;
        length = Lengths.count(zone) ? Lengths[zone] : 100.f;
        return Results.count(zone) ? Results[zone] : 2;
    }
    void SetFloor(float y, int grid = 0)
    {
        m_floor.position.Y = y;
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.index = grid;
        m_floor.distance = 1.f;
    }
    V3& Position() { return m_position; }
    V3& Rotation() { return m_rotation; }
    int& SearchIndex() { return m_coverSearchIndex; }
    int FrontCount() const { return m_coverCandidatesInFrontCount; }
    int BehindCount() const { return m_coverCandidatesBehindCount; }
    using Character::RestartCoverTimer;

    int PathCalls = 0;
    std::map<CoverZone*, int> Results;
    std::map<CoverZone*, float> Lengths;
};

class Zone : public CoverZone
{
public:
    Zone(World& world, const V3& at, int side = game::SideEnemy) : CoverZone(game::ClassCoverZone, nullptr, world)
    {
        m_position = at;
        m_scale = V3(4.f, 1.f, 1.f);
        m_side = side;
    }
    void SetKind(int kind) { m_coverKind = kind; }
};

class CharacterCoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = coverConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<CoverWorld>();
    }
    void TearDown() override
    {
        Level->m_coverZones.clear();
        Level->m_characters.clear();
        Zones.clear();
        Level.reset();
        Paths.reset();
        FreeConstants();
    }
    Zone& zone(const V3& at, int side = game::SideEnemy)
    {
        Zones.push_back(std::make_unique<Zone>(*Level, at, side));
        Zones.back()->Initialize();
        Level->m_coverZones.push_back(Zones.back().get());
        return *Zones.back();
    }
    // Runs a whole search; the number of calls it took.
    static int search(Soldier& s)
    {
        int calls = 0;
        do
        {
            s.FindCover();
            ++calls;
        } while (s.SearchIndex() != 0 && calls < 100);
        return calls;
    }
    // A path finder over one grid: tiles of `size`, heights by the caller.
    void grid(PathGridRecord record)
    {
        Paths = std::make_unique<Finder>(oneGrid(record), k_stepHeight);
        Level->Paths = Paths->Search.get();
    }

    std::unique_ptr<CoverWorld> Level;
    std::vector<std::unique_ptr<Zone>> Zones;
    std::unique_ptr<Finder> Paths;
};

TEST_F(CharacterCoverTest, TheSearchTakesACallPerCandidateAndListsOnlyReachableZones)
{
    Soldier s(*Level, V3(0.f, 0.f, 0.f));
    Zone& a = zone(V3(0.f, 0.f, 1000.f));
    Zone& b = zone(V3(300.f, 0.f, 1000.f));
    zone(V3(0.f, 0.f, 2000.f), game::SidePlayer); // the other side's: no candidate
    Zone& d = zone(V3(-300.f, 0.f, 1000.f));
    s.Results[&b] = 1; // a partial path
    s.Results[&d] = 0; // no path

    const int calls = search(s);
    EXPECT_GE(calls, 3);
    EXPECT_EQ(s.PathCalls, 3);
    EXPECT_EQ(s.FrontCount(), 1);
    EXPECT_EQ(s.BehindCount(), 0);
    EXPECT_EQ(s.GetCoverZone(), &a);
    EXPECT_EQ(s.GetTarget(), &a);
    EXPECT_EQ(a.GetOccupiedCount(), 1);
    EXPECT_FALSE(s.m_coverDecided);
}

TEST_F(CharacterCoverTest, TheChoiceIsRandomWithinThePreferredSide)
{
    // Facing +z: two zones ahead, one behind.
    std::vector<Zone*> ahead = {&zone(V3(-200.f, 0.f, 1000.f)), &zone(V3(200.f, 0.f, 1000.f))};
    Zone& behind = zone(V3(0.f, 0.f, -1000.f));
    std::set<CoverZone*> chosen;
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        std::srand(seed);
        Soldier s(*Level, V3(0.f, 0.f, 0.f));
        s.m_coverFire = true;
        search(s);
        chosen.insert(s.GetCoverZone());
        if (s.GetCoverZone())
            s.GetCoverZone()->FreeCoverSpot(&s);
    }
    EXPECT_EQ(chosen, std::set<CoverZone*>(ahead.begin(), ahead.end()));

    // Preferring the back: only the zone behind; with nothing behind, the front is used.
    Soldier back(*Level, V3(0.f, 0.f, 0.f));
    back.m_coverFire = false;
    search(back);
    EXPECT_EQ(back.GetCoverZone(), &behind);
    back.GetCoverZone()->FreeCoverSpot(&back);
    Level->m_coverZones.pop_back();
    Soldier front(*Level, V3(0.f, 0.f, 0.f));
    front.m_coverFire = false;
    search(front);
    EXPECT_TRUE(front.GetCoverZone() == ahead[0] || front.GetCoverZone() == ahead[1]);

    // The best cover: the shortest path on the preferred side.
    for (Zone* z : ahead)
        z->FreeCoverSpot(&front);
    Soldier best(*Level, V3(0.f, 0.f, 0.f));
    best.m_useBestCover = true;
    best.Lengths[ahead[0]] = 500.f;
    best.Lengths[ahead[1]] = 300.f;
    search(best);
    EXPECT_EQ(best.GetCoverZone(), ahead[1]);
}

TEST_F(CharacterCoverTest, TheCoverTimerRestartsWithinItsRange)
{
    Soldier s(*Level, V3(0.f, 0.f, 0.f));
    s.m_coverTimeMin = 1000;
    s.m_coverTimeMax = 3000;
    for (unsigned seed = 1; seed <= 50; ++seed)
    {
        std::srand(seed);
        s.RestartCoverTimer();
        EXPECT_GE(s.m_coverTimer, 2000);
        EXPECT_LE(s.m_coverTimer, 3999);
    }
    const struct
    {
        int min, max, expected;
    } rows[] = {{-1, 3000, 77}, {1000, -1, 77}, {1000, 1000, 1000}, {0, 3000, 77}};
    for (const auto& row : rows)
    {
        s.m_coverTimer = 77;
        s.m_coverTimeMin = row.min;
        s.m_coverTimeMax = row.max;
        s.RestartCoverTimer();
        EXPECT_EQ(s.m_coverTimer, row.expected) << row.min << " " << row.max;
    }
}

TEST_F(CharacterCoverTest, MovingAwayFromTheEdgeKeepsFifteenInsideTheTile)
{
    Soldier s(*Level, V3(0.f, 0.f, 0.f));
    // No path finder: nothing moves.
    s.Position() = V3(10.5f, 0.f, 10.5f);
    s.MoveAwayFromEdge();
    EXPECT_FLOAT_EQ(s.Position().X, 10.5f);

    grid(PathGridRecord::blank(4, 4, 50));
    const struct
    {
        float from, to;
    } rows[] = {{10.5f, 15.5f}, {45.5f, 35.5f}, {-10.5f, -15.5f}, {25.5f, 25.5f}, {-45.5f, -35.5f}, {0.f, 15.f}};
    for (const auto& row : rows)
    {
        s.Position() = V3(row.from, 0.f, 25.5f);
        s.MoveAwayFromEdge();
        EXPECT_FLOAT_EQ(s.Position().X, row.to) << row.from;
        EXPECT_FLOAT_EQ(s.Position().Z, 25.5f);
    }
}

TEST_F(CharacterCoverTest, LandingWaitsForTheDropUnlessForced)
{
    Soldier s(*Level, V3(0.f, 300.f, 0.f));
    s.SetFloor(200.f);
    s.m_jumpStartFloorHeight = 200;
    s.m_jumpStartHeight = 320;
    s.m_jumpingDown = true;
    // Still over the start floor: no landing.
    EXPECT_FALSE(s.Land(5, false));
    EXPECT_TRUE(s.m_jumpingDown);
    // A forced landing lands, at the floor height plus the offset.
    EXPECT_TRUE(s.Land(5, true));
    EXPECT_FLOAT_EQ(s.Position().Y, 205.f);
    EXPECT_FALSE(s.m_jumpingDown);
    EXPECT_EQ(s.m_jumpType, -1);

    // Over a floor far enough below: lands once it comes down to it.
    s.SetFloor(0.f);
    s.m_jumpStartFloorHeight = 200;
    s.m_jumpStartHeight = 205;
    s.Position().Y = 150.f;
    EXPECT_FALSE(s.Land(0, false));
    EXPECT_EQ(s.m_jumpStartHeight, 150);
    s.Position().Y = 20.f;
    EXPECT_TRUE(s.Land(0, false));
    EXPECT_FLOAT_EQ(s.Position().Y, 0.f);
}

// The edge a dying character falls from: its own coordinate, or for +x and +z the probe's
// (coordinate + tile size), less |coordinate mod tile size| of its own coordinate.
TEST_F(CharacterCoverTest, TheFallEdgeTakesTheRemainderOfTheCharactersOwnCoordinate)
{
    // A ledge 150 high over columns 1 and 2 (x from −150 to 50); the floor at 0 beyond it.
    PathGridRecord ledge =
        PathGridRecord::fromMap({".....", ".....", ".....", ".....", "....."}, 100, -200, 0);
    for (int row = 0; row < 5; ++row)
    {
        ledge.setHeight(1, row, 150);
        ledge.setHeight(2, row, 150);
    }
    grid(ledge);
    Level->m_fallLimit1 = k_fallLimit1;
    Level->m_fallLimit2 = k_fallLimit2;
    struct Case
    {
        float x;
        float edgeX;
    };
    // Only +x falls: −30 + 100 less |−30 mod 100| is 40, −10 + 100 less 10 is 80.
    const Case cases[] = {{-30.f, 40.f}, {-10.f, 80.f}};
    for (const Case& c : cases)
    {
        Soldier s(*Level, V3(c.x, 150.f, 200.f));
        s.SetFloor(150.f);
        V3 edge, target;
        ASSERT_GT(s.CanDieHeight(edge, target), 0) << c.x;
        EXPECT_FLOAT_EQ(edge.X, c.edgeX) << c.x;
        EXPECT_FLOAT_EQ(edge.Z, 200.f) << c.x;
        EXPECT_FLOAT_EQ(target.X, c.edgeX + 100.f) << c.x;
    }
}

TEST_F(CharacterCoverTest, ARailingZoneForbidsJumpingButNotFalling)
{
    // Tiles of 100: the character on a ledge 300 high at column 1; the rest of the grid lies at 0.
    PathGridRecord ledge = PathGridRecord::fromMap({".....", ".....", ".....", ".....", "....."}, 100);
    for (int row = 0; row < 5; ++row)
        ledge.setHeight(1, row, 150);
    grid(ledge);
    Level->m_jumpDownLimit = 400;
    Level->m_fallLimit1 = k_fallLimit1;
    Level->m_fallLimit2 = k_fallLimit2;

    Soldier s(*Level, V3(100.f, 150.f, 200.f));
    s.SetFloor(150.f);
    s.Rotation().Y = -3.14159265f / 2.f; // facing +x
    EXPECT_TRUE(s.CanJumpDown());
    EXPECT_EQ(s.m_jumpStartFloorHeight, 150);

    s.EnterAntiJumpZone(true);
    EXPECT_FALSE(s.CanJumpDown());
    EXPECT_EQ(s.CanFallInDirection(V3(150.f, 150.f, 200.f), V3(1.f, 0.f, 0.f), 50.f, 100.f), 1);
    V3 edge, target;
    EXPECT_GT(s.CanDieHeight(edge, target), 0);

    // A plain anti-jump zone forbids both.
    s.EnterAntiJumpZone(false);
    EXPECT_EQ(s.CanFallInDirection(V3(150.f, 150.f, 200.f), V3(1.f, 0.f, 0.f), 50.f, 100.f), 0);

    // Leaving more often than entering stays at 0; a reset clears.
    s.ExitAntiJumpZone(false);
    s.ExitAntiJumpZone(false);
    EXPECT_EQ(s.GetAntiJumpZoneCount(false), 0);
    s.EnterAntiJumpZone(true);
    s.ResetAntiJumpZone(true);
    EXPECT_EQ(s.GetAntiJumpZoneCount(true), 0);
    EXPECT_TRUE(s.CanJumpDown());
}

TEST_F(CharacterCoverTest, ThePlayerLeavesCoverForwardOnlyFacingItOverLevelFloor)
{
    grid(PathGridRecord::fromMap({".....", ".....", ".....", ".....", "....."}, 100));
    Zone& cover = zone(V3(200.f, 0.f, 200.f), game::SidePlayer);
    cover.SetKind(game::CoverExitForward);
    Soldier player(*Level, V3(200.f, 0.f, 200.f), game::SidePlayer);
    player.m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
    player.SetFloor(0.f);
    player.SetCoverZone(&cover);

    EXPECT_TRUE(player.IsFacingCoverZone());
    EXPECT_FALSE(player.IsNearFrontCoverZone());
    EXPECT_TRUE(player.CanExitCoverFront());
    player.Rotation().Y = 1.f; // 57 degrees off the zone's yaw
    EXPECT_FALSE(player.IsFacingCoverZone());
    player.Rotation().Y = 0.f;
    player.Position().Z = 290.f; // 15 ahead leaves the zone box
    EXPECT_TRUE(player.IsNearFrontCoverZone());
    player.SetFloor(100.f); // the floor ahead lies a step lower
    EXPECT_FALSE(player.CanExitCoverFront());
    player.SetFloor(0.f);
    cover.SetKind(game::CoverPlain);
    EXPECT_FALSE(player.CanExitCoverFront());

    player.TakeCover();
    EXPECT_EQ(player.m_activeCommand, GetConstant(8, 7));
    player.m_coverState = 2;
    player.StartExitCoverFront();
    EXPECT_EQ(player.m_activeCommand, GetConstant(8, 1));
    EXPECT_TRUE(player.IsExitingCover());
    EXPECT_TRUE(player.IsInCutscene());
    EXPECT_EQ(player.m_coverState, 0);
    EXPECT_EQ(player.GetCoverZone(), &cover); // the player keeps its zone
    EXPECT_FLOAT_EQ(player.Position().Z, 285.f); // 15 inside its tile
    player.EndExitCover();
    EXPECT_FALSE(player.IsInCutscene());
    EXPECT_FALSE(player.IsExitingCover());

    // Any other soldier leaving cover frees its spot.
    Soldier other(*Level, V3(100.f, 0.f, 200.f));
    ASSERT_TRUE(cover.TakeCoverSpot(&other, false));
    other.SetCoverZone(&cover);
    other.ExitCover();
    EXPECT_EQ(other.GetCoverZone(), nullptr);
    EXPECT_EQ(cover.GetOccupiedCount(), 0);
}

TEST_F(CharacterCoverTest, ZoneScriptsCountThePlayersAntiJumpZones)
{
    Soldier player(*Level, V3(0.f, 0.f, 0.f), game::SidePlayer);
    player.m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
    Level->m_mainCharacter = &player;
    Thing zone(*Level, "zone");
    const struct
    {
        int index, arg, plain, railing;
    } rows[] = {{153, 1, 0, 1}, {153, 0, 1, 1}, {153, 1, 1, 2}, {154, 1, 1, 1}, {194, 0, 0, 1}, {154, 0, 0, 1}};
    for (const auto& row : rows)
    {
        zone.ProcessScriptInstruction(GetConstant(58, row.index), row.arg);
        EXPECT_EQ(player.GetAntiJumpZoneCount(false), row.plain) << row.index << " " << row.arg;
        EXPECT_EQ(player.GetAntiJumpZoneCount(true), row.railing) << row.index << " " << row.arg;
    }
    Level->m_mainCharacter = nullptr;
}

TEST_F(CharacterCoverTest, TheZoneTestsFindTheZonesOfTheirMetatype)
{
    Structs::TriggerZone record;
    record.mesh = -1;
    record.metatype = GetConstant(38, 17);
    record.zoneSizeX = record.zoneSizeZ = record.zoneSizeY = 200;
    auto* railing = new TriggerZone(game::ClassTriggerZone, nullptr, *Level);
    railing->Load(record);
    Level->GetGameObjectManager()->Add(railing);
    railing->Initialize();

    Soldier s(*Level, V3(50.f, 0.f, 50.f));
    EXPECT_TRUE(s.TestIsInAntiJumpRailingZone());
    EXPECT_FALSE(s.TestIsInAntiJumpZone());
    s.Position() = V3(500.f, 0.f, 0.f);
    EXPECT_FALSE(s.TestIsInAntiJumpRailingZone());
}

TEST_F(CharacterCoverTest, ThePlayersStepThroughAZonesCornerInOneFrameEntersAndLeavesIt)
{
    // A zone that counts what it notices.
    class Counting : public TriggerZone
    {
    public:
        using TriggerZone::SetFlag;
        using TriggerZone::TriggerZone;
        void OnObjectEnter(GameObject* object) override
        {
            TriggerZone::OnObjectEnter(object);
            ++Entries;
        }
        void OnObjectExit(GameObject* object) override
        {
            TriggerZone::OnObjectExit(object);
            ++Exits;
        }
        int Entries = 0;
        int Exits = 0;
    };
    Structs::TriggerZone record;
    record.mesh = -1;
    record.zoneSizeX = record.zoneSizeZ = 100;
    record.zoneSizeY = 200;
    auto* zone = new Counting(game::ClassTriggerZone, nullptr, *Level);
    zone->Load(record);
    Level->GetGameObjectManager()->Add(zone);
    auto* player = new Soldier(*Level, V3(-500.f, 0.f, 0.f), game::SidePlayer);
    player->m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
    auto* other = new Soldier(*Level, V3(-500.f, 0.f, 300.f));
    Level->GetGameObjectManager()->Add(player);
    Level->GetGameObjectManager()->Add(other);
    Level->m_mainCharacter = player;
    zone->Initialize();
    zone->SetFlag(0, true);
    zone->CacheObjectsToTest();
    // Without a filter the zone watches itself too: it stands in its own box, counted inside
    // from its first update on.
    ASSERT_EQ(zone->GetTestedCount(), 3);
    const int self = 1;
    const korin::core::aabbox3d<float> box = zone->GetZone(0);
    // On both sides of the box's corner, on a slant that clips 14 units of it.
    const V3 before(box.MinEdge.X - 20.f, 0.f, box.MaxEdge.Z - 30.f);
    const V3 after(box.MinEdge.X + 30.f, 0.f, box.MaxEdge.Z + 20.f);
    const V3 far(box.MaxEdge.X + 200.f, 0.f, box.MinEdge.Z - 100.f);

    struct Step
    {
        const char* what;
        V3 player, other;
        int frames, entries, inside;
    };
    const Step steps[] = {
        {"first look", before, before, 1, 0, 0},
        // The other object's step is the same: it is not the player, and where it stands counts.
        {"through the corner", after, after, 1, 1, 0},
        {"standing still", after, after, 1, 1, 0},
        {"back through it, two frames later", before, after, 2, 1, 0},
        {"through it again", after, after, 1, 2, 0},
        {"a jump across the box", far, after, 1, 2, 0},
        {"to the line of an edge", V3(box.MinEdge.X, 0.f, box.MaxEdge.Z + 40.f), after, 1, 2, 0},
        {"along the edge: touching is not entering", V3(box.MinEdge.X, 0.f, box.MaxEdge.Z - 40.f), after, 1, 2, 0},
        {"into the box", box.getCenter(), after, 1, 3, 1},
        {"out of it", after, after, 1, 3, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        player->Position() = step.player;
        other->Position() = step.other;
        Level->m_updateCounter += step.frames;
        zone->Update(100);
        EXPECT_EQ(zone->Entries, step.entries + self);
        EXPECT_EQ(zone->GetNumObjectsInZone(), step.inside + self);
        // Every entry of one frame's step was also left by it, and one that ends inside is left
        // when the player walks out.
        EXPECT_EQ(zone->Exits, step.entries - step.inside);
    }
    Level->m_mainCharacter = nullptr;
}

TEST_F(CharacterCoverTest, AnAllyAtTheSameDistanceKeepsTheAlarm)
{
    Thing alarm(*Level, "alarm");
    alarm.SetPosition(V3(0.f, 0.f, 0.f));
    Soldier s(*Level, V3(100.f, 0.f, 0.f));
    Soldier ally(*Level, V3(-100.f, 0.f, 0.f));
    s.m_alarm = &alarm;
    Level->m_characters = {&s, &ally};
    Level->m_badCount = 2;
    // No ally goes for it: ring.
    EXPECT_TRUE(s.ShouldRingAlarm());
    ally.SetTarget(&alarm);
    EXPECT_FALSE(s.ShouldRingAlarm());
    s.Position().X = 50.f;
    EXPECT_TRUE(s.ShouldRingAlarm());
    alarm.SetUser(&ally);
    EXPECT_FALSE(s.ShouldRingAlarm());
}

} // namespace
} // namespace test
} // namespace tarn

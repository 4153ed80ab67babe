// Spawn points and groups over pooled props and soldier doubles: batches and delays, waiting for
// an empty point, the triggers that toggle and stop a point, the total limit and the group that
// counts a stopped point while its soldiers live, the reuse of the object farthest behind the
// camera, the neighbour on the grid, what a spawned soldier is given, and bad settings.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/objects/CoverZone.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/SpawnFixture.h"

using namespace tarn::test;
using namespace tarn::test::spawn;

namespace
{

// Prepares ready objects until the point holds `count` (or refuses).
void prepare(SpawnPoint* p, int count)
{
    // The count is the total to hold, not a number to add: after prepare(p, 2), prepare(p, 3)
    // makes one more. A null from IncReadyObjects ends the loop, so a refusing point holds fewer,
    // and tests that depend on the number check it.
    while (p->GetNumReady() < count && p->IncReadyObjects())
    {
    }
}

} // namespace

TEST_F(SpawnTest, ABatchOfThreeWaitsForThreeThenSpawnsOnePerExpiredDelay)
{
    // Three alive at most and a batch of three, so the limit on living soldiers does not hold back
    // any spawn checked here.
    SpawnPointRecord r = record("sp", 3, 3);
    // Equal bounds take the chance out of the drawn delay, so the timer can be checked to the
    // millisecond.
    r.minDelay = r.maxDelay = 500;
    SpawnPoint* p = point(r);
    for (int i = 0; i < 3; ++i)
        soldier();
    open(p);
    ASSERT_TRUE(p->IsOpen());

    prepare(p, 2);
    tick(p);
    EXPECT_EQ(p->GetNumAlive(), 0) << "2 ready of a batch of 3";
    prepare(p, 3);
    tick(p);
    EXPECT_EQ(p->GetNumAlive(), 1) << "three ready: the first spawns at once";
    EXPECT_EQ(p->GetNumReady(), 2);
    // 500 − 33 leaves 467 ms: the spawn resets the timer first, then the same tick's time is taken
    // off.
    EXPECT_EQ(p->GetSpawnTimer(), 500 - k_frame) << "the delay restarts and runs in the same tick";
    // The delay runs while the point is open and below its limit; a spawn waits for it.
    for (int t = 0; t < 450; t += 50)
        tick(p, 50);
    // Nine ticks of 50 ms have used 450 of the 467 ms, so 17 ms are left and the second soldier
    // still waits.
    EXPECT_EQ(p->GetNumAlive(), 1);
    // The first of these ticks uses up the last 17 ms. The second gives the point an update with
    // the delay already expired, so the spawn is only checked after both.
    tick(p, 50);
    tick(p, 50);
    EXPECT_EQ(p->GetNumAlive(), 2);
    EXPECT_EQ(p->GetNumSpawned(), 2);
}

TEST_F(SpawnTest, WaitingForEmptySpawnsTheNextOnlyOnceTheSpawnedAreGone)
{
    // Two may be alive at once, so only waitForEmpty can hold back the second soldier.
    SpawnPointRecord r = record("sp", 2, 1);
    r.waitForEmpty = 1;
    SpawnPoint* p = point(r);
    soldier();
    soldier();
    open(p);
    prepare(p, 2);
    tick(p);
    ASSERT_EQ(p->GetNumAlive(), 1);
    for (int i = 0; i < 5; ++i)
        tick(p);
    EXPECT_EQ(p->GetNumAlive(), 1) << "one alive: the second waits";
    GameObject* spawned = p->GetAliveObject(0);
    ASSERT_NE(spawned, nullptr);
    // The soldier's unspawn counts it out of its point.
    spawned->Unspawn(false);
    // No tick lies between the unspawn and this check: the count falls within Unspawn itself, not
    // at the point's next update.
    EXPECT_EQ(p->GetNumAlive(), 0);
    tick(p);
    EXPECT_EQ(p->GetNumAlive(), 1);
    // The soldier that follows is the other one, which was ready all along.
    EXPECT_NE(p->GetAliveObject(0), spawned);
}

TEST_F(SpawnTest, TriggersToggleThePointAndATriggerZonesFirstTriggerStopsIt)
{
    SpawnPoint* p = point(record());
    EXPECT_FALSE(p->IsOpen());
    open(p);
    EXPECT_TRUE(p->IsOpen());
    EXPECT_EQ(manager().GetNumOpened(), 1);
    soldier();
    prepare(p, 1);
    ASSERT_EQ(p->GetNumReady(), 1);
    // The helper only sends a player's trigger, and a trigger toggles. On a point that is already
    // open the same call closes it.
    open(p);
    EXPECT_FALSE(p->IsOpen());
    EXPECT_EQ(manager().GetNumOpened(), 0);
    EXPECT_EQ(p->GetNumReady(), 0) << "closing releases the ready objects";
    open(p);
    EXPECT_TRUE(p->IsOpen());

    Thing zone(*Map, "zone", game::ClassTriggerZone);
    // The point is open again at this moment, so the stop also has to take it out of the manager's
    // count of opened points.
    p->Trigger(&zone, 0, &zone);
    tick(p);
    EXPECT_FALSE(p->IsPointActive());
    EXPECT_EQ(manager().GetNumOpened(), 0);
    EXPECT_EQ(p->IncReadyObjects(), nullptr) << "a stopped point prepares nothing";
}

TEST_F(SpawnTest, ATotalOfTwoStopsThePointAtItsSecondSpawnAndTheGroupCountsItUntilItsLastSoldierGoes)
{
    // The group is put in the world before the point whose record names it. Straight after the
    // point is initialised the group already counts it.
    SpawnGroup* g = group("group_a", 3);
    SpawnPointRecord r = record("sp", 2, 1);
    r.totalLimit = 2;
    r.groupName = "group_a";
    SpawnPoint* p = point(r);
    EXPECT_EQ(g->GetNumPoints(), 1);
    // The point's own record says 4, so a 3 here can only come from the group.
    EXPECT_EQ(p->GetMaxConcurrentObjects(), 3) << "the group's limit";
    soldier();
    soldier();
    open(p);
    EXPECT_EQ(manager().GetSpawnBudget(), 3);
    prepare(p, 2);
    tick(p);
    EXPECT_TRUE(p->IsPointActive());
    tick(p);
    ASSERT_EQ(p->GetNumAlive(), 2);
    EXPECT_FALSE(p->IsPointActive()) << "stopped by its second spawn";
    EXPECT_EQ(manager().GetSpawnedCount(), 2);
    EXPECT_EQ(manager().GetSpawnedSinceUpdate(), 2);
    // tick() leaves the manager's Update out unless asked. The spawn counters move at the spawn
    // itself, while the active count stays 0 because the manager has not updated here.
    EXPECT_EQ(manager().GetActiveCount(), 0) << "active from the manager's next update on";
    EXPECT_FALSE(p->IsOpen());
    EXPECT_EQ(g->GetNumPoints(), 1) << "its soldiers live";
    GameObject* first = p->GetAliveObject(0);
    GameObject* second = p->GetAliveObject(1);
    first->Unspawn(false);
    g->Update(k_frame);
    EXPECT_EQ(g->GetNumPoints(), 1);
    EXPECT_TRUE(g->IsGroupActive());
    second->Unspawn(false);
    // The group's count drops as the last soldier goes, before the group updates. Whether the
    // group is still active is checked only after its Update.
    EXPECT_EQ(g->GetNumPoints(), 0);
    g->Update(k_frame);
    EXPECT_FALSE(g->IsGroupActive());
    g->Respawn();
    EXPECT_TRUE(g->IsGroupActive());
}

TEST_F(SpawnTest, WithEveryPooledObjectInUseThePointTakesOverTheOneFarthestBehindTheCamera)
{
    SpawnPoint* p = point(record("sp", 2, 1));
    const int now = Map->GetWorldClock();
    PooledSoldier* ahead = soldier();
    PooledSoldier* near = soldier();
    PooledSoldier* far = soldier();
    // The camera stands at z = 0 and looks along +z, so z = −300 and z = −900 are behind it. The
    // soldier at z = 3000 is farther off than both but lies ahead, so distance alone must not
    // decide.
    ahead->Place(V3(0.f, 10.f, 3000.f), now);
    near->Place(V3(0.f, 10.f, -300.f), now);
    far->Place(V3(100.f, 10.f, -900.f), now);
    // Place() cleared the free mark of all three soldiers, so the point finds none free and has to
    // take one over. The one taken is unspawned and owned by the point, ready for a later spawn.
    GameObject* taken = p->IncReadyObjects();
    EXPECT_EQ(taken, far);
    EXPECT_TRUE(far->IsUnspawned());
    EXPECT_EQ(far->GetOwner(), p);
    EXPECT_EQ(far->GetDeathTime(), -1);
    EXPECT_FALSE(near->IsUnspawned());
    EXPECT_FALSE(ahead->IsUnspawned());

    // One that keeps itself spawned is not taken over.
    SpawnPoint* other = point(record("other", 2, 1));
    // The far soldier now belongs to the first point and the one ahead is in front of the camera,
    // so this was the last candidate. With it marked, the second point gets nothing.
    near->KeepSpawned();
    EXPECT_EQ(other->IncReadyObjects(), nullptr);
    EXPECT_FALSE(near->IsUnspawned());
    EXPECT_EQ(other->GetNumReady(), 0);
}

TEST_F(SpawnTest, APointOffTheGridSpawnsAtTheFirstNeighbourOnIt)
{
    // Tiles of 100 centred on the multiples of 100: the point's tile and the first neighbours in
    // the order x −200, 0, +200 then z −200, 0, +200 are blocked until (0, 400).
    PathGridRecord map = PathGridRecord::fromMap({"#....", ".....", "#.#..", ".....", "....."}, 100);
    Finder paths(oneGrid(map), 40);
    Map->Paths = paths.Search.get();
    // Columns are x and rows are z, so (200, 200) is the second # of the third row. Every
    // neighbour at x = 0 is tried first: z = 0 is blocked, z = 200 is blocked, z = 400 is free.
    SpawnPoint* p = point(record(), 200.f, 200.f);
    const V3 at = p->GetSpawnPosition();
    EXPECT_FLOAT_EQ(at.X, 0.f);
    EXPECT_FLOAT_EQ(at.Z, 400.f);
    EXPECT_FLOAT_EQ(at.Y, 10.f) << "at the point's height";
    SpawnPoint* on = point(record("on"), 300.f, 100.f);
    EXPECT_EQ(on->GetSpawnPosition(), on->GetPosition());
    // The point and all neighbours 200 away lie outside the five by five tiles, so the search
    // finds nothing and the point's own position is used.
    SpawnPoint* nowhere = point(record("nowhere"), 5000.f, 5000.f);
    EXPECT_EQ(nowhere->GetSpawnPosition(), nowhere->GetPosition());
    // The world outlives the local path finder until TearDown, so its raw pointer is cleared
    // before the finder goes.
    Map->Paths = nullptr;
}

TEST_F(SpawnTest, ASpawnedSoldierTakesThePointsPlaceOverridesGrenadesAndAlert)
{
    SpawnPointRecord r = record("sp", 1, 1);
    r.spawnAlerted = 1;
    r.coverChance = 40;
    r.advanceDistance = 30;
    r.playerTargetChance = 0;
    r.grenadeChance = -1;
    r.grenadeCounts = {5, 6};
    r.rotation[1] = 90;
    SpawnPoint* p = point(r, 700.f, 500.f);
    PooledSoldier* s = soldier();
    // These values differ from the record's, so an override can be told from a value left alone.
    s->m_coverChance = 7;
    s->m_grenadeChance = 9;
    s->m_playerTargetChance = 3;
    prepare(p, 1);
    // A ready object is handed straight to the spawn, so neither opening, batch nor delay plays a
    // part in this test.
    p->IncSpawnedObjects(p->DecReadyObjects());
    EXPECT_FALSE(s->IsUnspawned());
    EXPECT_EQ(s->GetPosition(), p->GetPosition());
    EXPECT_FLOAT_EQ(s->GetRotation().Y, p->GetRotation().Y);
    EXPECT_EQ(s->GetOwner(), p);
    EXPECT_EQ(s->m_awarenessLevel, 3);
    EXPECT_EQ(s->m_detectedEnemy, Hero);
    EXPECT_EQ(s->m_coverChance, 40);
    EXPECT_EQ(s->m_advanceDistanceSquared, 900) << "squared at load";
    EXPECT_EQ(s->m_playerTargetChance, 0) << "0 overrides";
    EXPECT_EQ(s->m_grenadeChance, 9) << "−1 leaves the soldier's";
    // A shorter grenade list overrides only the types it has.
    EXPECT_EQ(s->m_grenades[0], 5);
    EXPECT_EQ(s->m_grenades[1], 6);
    EXPECT_EQ(s->m_grenades[2], 1);
    EXPECT_TRUE(p->IsPointActive()) << "−1 in all: still working";
}

TEST_F(SpawnTest, AnAdvanceDistanceWhoseSquareNoIntHoldsGivesTheLargestSquare)
{
    SpawnPointRecord r = record("sp", 1, 1);
    // The square is about 2.9e18, far beyond a 32-bit int. The largest distance whose square still
    // fits is 46340 (2147395600); 46341 already gives 2147488281.
    r.advanceDistance = 1701405804;
    SpawnPoint* p = point(r, 700.f, 500.f);
    PooledSoldier* s = soldier();
    prepare(p, 1);
    p->IncSpawnedObjects(p->DecReadyObjects());
    EXPECT_EQ(s->m_advanceDistanceSquared, INT32_MAX);
}

TEST_F(SpawnTest, TheSpawnDelayIsDrawnBetweenTheBoundsAndAnEmptyRangeTakesTheMinimum)
{
    // lo and hi are both inclusive. For 800 and 300 the gap is 500, so 0 to 499 is added to 800,
    // giving 800 to 1299.
    const struct
    {
        int minDelay, maxDelay, lo, hi;
    } cases[] = {
        {0, 0, 0, 0},          // no delay
        {300, -1, 0, 0},       // no maximum: no delay
        {500, 500, 500, 500},  // empty range
        {800, 300, 800, 1299}, // reversed range: up from the minimum by less than the gap
        {100, 200, 100, 199},  // drawn
    };
    // A fixed seed repeats the same draws on each run with the same C library, so the check that
    // the values vary does not depend on luck.
    std::srand(5);
    for (const auto& c : cases)
    {
        SpawnPointRecord r = record();
        r.minDelay = c.minDelay;
        r.maxDelay = c.maxDelay;
        SpawnPoint* p = point(r);
        bool varies = false;
        for (int i = 0; i < 20; ++i)
        {
            p->ResetRandomTimer();
            EXPECT_GE(p->GetSpawnTimer(), c.lo) << c.minDelay << "–" << c.maxDelay;
            EXPECT_LE(p->GetSpawnTimer(), c.hi) << c.minDelay << "–" << c.maxDelay;
            varies = varies || p->GetSpawnTimer() != c.lo;
        }
        EXPECT_EQ(varies, c.lo != c.hi) << c.minDelay << "–" << c.maxDelay;
    }
}

TEST_F(SpawnTest, BadSettingsAreClampedOrPrepareNothing)
{
    ::testing::internal::CaptureStdout();
    SpawnPoint* many = point(record("many", 12, 1));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(many->GetMaxAlive(), SpawnPoint::k_maxObjects);
    EXPECT_EQ(printed.find("SpawnPoint"), std::string::npos) << "clamped silently\n" << printed;
    for (int i = 0; i < 10; ++i)
        soldier();
    // Ten soldiers are free and ten are asked for, so the point's own limit ends the loop rather
    // than an empty pool.
    prepare(many, 10);
    EXPECT_EQ(many->GetNumReady(), SpawnPoint::k_maxObjects) << "nothing past the list";

    SpawnPointRecord bare = record("bare");
    bare.metatypes.clear();
    SpawnPoint* none = point(bare);
    // A free prop of k_metaA is at hand, so the refusal comes from the empty metatype list and not
    // from a lack of objects.
    prop();
    EXPECT_EQ(none->IncReadyObjects(), nullptr) << "without metatypes nothing is prepared";
    EXPECT_EQ(none->GetNumReady(), 0);
    none->IncSpawnedObjects(nullptr);
    EXPECT_EQ(none->GetNumAlive(), 0);
}

TEST_F(SpawnTest, ThePoolHoldsWhatThePointCanHaveAliveWithinItsLimits)
{
    // The last row starts with 3 entries, already above the concurrency of 1: the point adds
    // nothing, but it does not lower the count either.
    const struct
    {
        int maxAlive, maxConcurrent, totalLimit, before, expected;
    } cases[] = {
        {2, 4, -1, 0, 2},                  // unlimited: the smaller of maxAlive and the concurrency
        {3, 1, -1, 0, 1}, {3, 4, 2, 0, 2}, // two in all
        {2, 4, -1, 1, 3},                  // an entry already there adds the point's
        {2, 1, -1, 3, 3},
    };
    for (const auto& c : cases)
    {
        SpawnPointRecord r = record("sp", c.maxAlive, 1);
        r.maxConcurrent = c.maxConcurrent;
        r.totalLimit = c.totalLimit;
        SpawnPoint* p = point(r);
        GameObjectPool pool;
        if (c.before)
            pool.Add(c.before, k_metaA);
        p->CollectGameObjectPool(pool);
        // An entry of the same metatype is raised in place; a second one beside it would make the
        // length 2.
        ASSERT_EQ(pool.GetLength(), 1);
        EXPECT_EQ(pool.GetPair(0).metatype, k_metaA);
        EXPECT_EQ(pool.GetPair(0).count, c.expected) << c.maxAlive << " " << c.maxConcurrent << " " << c.totalLimit;
    }
}

TEST_F(SpawnTest, AScriptGivesTheUsersEnemyToItsPointsAsTheEnemyOfTheSoldiersTheyAlert)
{
    SpawnPoint* listed = point(record("listed", 1, 1));
    SpawnPoint* targeted = point(record("targeted", 1, 1));
    SpawnPoint* untouched = point(record("untouched", 1, 1));
    // The user and his enemy are of k_metaB, while the points ask for k_metaA, so neither can be
    // picked as a soldier to spawn.
    PooledSoldier* user = soldier(k_metaB);
    PooledSoldier* enemy = soldier(k_metaB);
    user->Place(V3(0.f, 10.f, 500.f), Map->GetWorldClock());
    enemy->Place(V3(0.f, 10.f, 900.f), Map->GetWorldClock());
    user->m_detectedEnemy = enemy;
    Thing caller(*Map, "caller");
    GameObject* points[] = {listed};
    caller.CopyTargetList(points, 1);
    caller.SetTarget(targeted);
    caller.SetUser(user);
    // One call reaches both the listed point and the single target. The untouched point has the
    // same settings, so the alert of the other two comes from this instruction.
    caller.ProcessScriptInstruction(game::instructionId(304), 1);
    for (SpawnPoint* p : {listed, targeted, untouched})
    {
        PooledSoldier* s = soldier();
        prepare(p, 1);
        ASSERT_EQ(p->GetNumReady(), 1) << p->GetName();
        p->IncSpawnedObjects(p->DecReadyObjects());
        EXPECT_EQ(s->m_detectedEnemy, p == untouched ? nullptr : enemy) << p->GetName();
        EXPECT_EQ(s->m_awarenessLevel, p == untouched ? 0 : 3) << p->GetName();
    }
}

TEST_F(SpawnTest, APointThatRequiresFacingIsOpenOnlyWhileThePlayerFacesItAndTheAnglesAreNotWrapped)
{
    SpawnPointRecord r = record();
    r.requireFacing = 1;
    SpawnPoint* ahead = point(r, 0.f, 1000.f);
    SpawnPoint* behind = point(record("behind"), 0.f, -1000.f);
    // The limit lies between 1.5 and 1.6 radians to the side, which fits a quarter turn (about
    // 1.571).
    const struct
    {
        float yaw;
        bool facesAhead;
    } cases[] = {
        {0.f, true},
        {1.5f, true},
        {1.6f, false},
        {-1.5f, true},
        // A full turn is the same heading, but the angles are compared as they are.
        {6.2831853f, false},
    };
    for (const auto& c : cases)
    {
        Hero->SetRotation(V3(0.f, c.yaw, 0.f));
        EXPECT_EQ(ahead->IsMcFacing(), c.facesAhead) << c.yaw;
    }
    Hero->SetRotation(V3());
    EXPECT_FALSE(behind->IsMcFacing());

    open(ahead);
    EXPECT_TRUE(ahead->IsOpen());
    Hero->SetRotation(V3(0.f, 3.f, 0.f));
    // Turning away closes the point but leaves it enabled, so turning back opens it again without
    // another trigger.
    tick(ahead);
    EXPECT_FALSE(ahead->IsOpen()) << "turned away: closed";
    EXPECT_TRUE(ahead->IsEnabled());
    Hero->SetRotation(V3());
    tick(ahead);
    EXPECT_TRUE(ahead->IsOpen());
}

// The character manager over spawn points, pooled props and soldier doubles, with the camera at
// the origin looking along +z: the budget from the opened points, the weighted choice of a
// point, room made from the dead and from those behind the camera, rail mode, the checkpoint
// restart, and the full lists.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/objects/SpawnFixture.h"

using namespace tarn::test;
using namespace tarn::test::spawn;

namespace
{

// A seed after which the first rand() % modulo is `draw`.
unsigned seedFor(int draw, int modulo)
{
    // The search has no upper limit, so draw must lie between 0 and modulo - 1; no remainder could
    // equal anything else. Seeds are searched for at run time because the sequence behind a given
    // seed differs between C libraries.
    for (unsigned seed = 1;; ++seed)
    {
        // Testing a seed uses up its first rand(), so a caller has to pass the returned seed to
        // srand again before the code under test draws.
        std::srand(seed);
        if (std::rand() % modulo == draw)
            return seed;
    }
}

// Angles are measured from the camera's +z direction: 0 gives z = distance, 180 gives z =
// -distance. At 140 degrees and 500 units the point is about (-321, 10, -383), at 130 about (-383,
// 10, -321), so both of those lie behind the camera plane.
V3 atAngle(float degrees, float distance)
{
    const float a = degrees * 3.14159265f / 180.f;
    return V3(-std::sin(a) * distance, 10.f, std::cos(a) * distance);
}

} // namespace

TEST_F(SpawnTest, ANewWorldsBudgetIsTenInAMatchAndFiveOtherwise)
{
    for (const bool multiplayer : {true, false})
    {
        CharacterManager fresh(*Map, multiplayer);
        EXPECT_EQ(fresh.GetSpawnBudget(), multiplayer ? 10 : 5);
        EXPECT_TRUE(fresh.HasRoomForSpawn());
    }
    EXPECT_EQ(manager().GetSpawnBudget(), 5);
}

TEST_F(SpawnTest, TheBudgetIsTheLargestLimitOfTheOpenedPointsAndFiveWithoutOne)
{
    std::vector<SpawnPoint*> points;
    for (const int limit : {-1, 3, 6})
    {
        SpawnPointRecord r = record();
        // A limit of -1 puts no number of its own into the budget. With all three points open the
        // budget is the larger of 3 and 6, and the three weights of 2 add up to 6.
        r.maxConcurrent = limit;
        r.weight = 2;
        points.push_back(point(r));
        points.back()->Open();
    }
    EXPECT_EQ(manager().GetSpawnBudget(), 6);
    EXPECT_EQ(manager().GetTotalWeight(), 6);
    // The points close from the largest limit down, so each step uncovers the next one: 6, then 3,
    // then the default. The default is not a minimum, since the budget rises from 3 back to 5 once
    // the point with limit 3 has gone.
    points[2]->Close(false);
    EXPECT_EQ(manager().GetSpawnBudget(), 3);
    points[1]->Close(false);
    EXPECT_EQ(manager().GetSpawnBudget(), 5) << "only −1 is left";
    points[0]->Close(false);
    EXPECT_EQ(manager().GetSpawnBudget(), 5);
    EXPECT_EQ(manager().GetNumOpened(), 0);
    points[0]->Close(false);
    EXPECT_EQ(manager().GetNumOpened(), 0) << "a point not in the list changes nothing";

    // All points were closed above, so they are opened again to give the restart something to
    // clear; otherwise the zeros below would hold without it.
    for (SpawnPoint* p : points)
        p->Open();
    manager().OnRestartCheckpoint();
    EXPECT_EQ(manager().GetSpawnBudget(), 5);
    EXPECT_EQ(manager().GetNumOpened(), 0);
    EXPECT_EQ(manager().GetTotalWeight(), 0);
}

TEST_F(SpawnTest, TheWeightedDrawTriesThePointItFallsOnThenTheLaterOnesAndTheFallbackTriesAll)
{
    SpawnPointRecord heavy = record("heavy");
    // Weights 3 and 1 make four possible draws: 0, 1 and 2 fall on the first point and 3 on the
    // second.
    heavy.weight = 3;
    SpawnPointRecord light = record("light");
    light.weight = 1;
    // The two points take different metatypes, so each can be served by just one of the two props.
    // Taking a prop away in the table therefore disables one point and leaves the other working.
    light.metatypes = {k_metaB};
    SpawnPoint* first = point(heavy);
    SpawnPoint* second = point(light);
    first->Open();
    second->Open();
    // The seeds below are picked for a remainder by 4, so the table means nothing unless the total
    // weight is exactly 4.
    ASSERT_EQ(manager().GetTotalWeight(), 4);
    PooledProp* a = prop(k_metaA);
    PooledProp* b = prop(k_metaB);
    Thing keeper(*Map, "keeper");
    const struct
    {
        int draw;
        bool aFree, bFree;
        SpawnPoint* winner;
    } cases[] = {
        {0, true, true, first},     {1, true, true, first},
        {2, true, true, first},     {3, true, true, second}, // the second only: the first is not tried
        {0, false, true, second},   {2, false, true, second},
        {3, true, false, first}, // the weighted pass fails; the fallback tries both
        {3, false, false, nullptr},
    };
    for (const auto& c : cases)
    {
        // The object readied in the previous case is handed back first. The ready counts then
        // start from zero, and the owners set next are the ones this draw sees.
        first->ReleaseReadyObjects();
        second->ReleaseReadyObjects();
        a->SetOwner(c.aFree ? nullptr : &keeper);
        b->SetOwner(c.bFree ? nullptr : &keeper);
        // Seeding comes last, directly before the call, because any rand() in between would shift
        // the draw away from c.draw.
        std::srand(seedFor(c.draw, 4));
        EXPECT_EQ(manager().IncReadyObjects(), c.winner != nullptr) << c.draw;
        EXPECT_EQ(first->GetNumReady(), c.winner == first ? 1 : 0) << c.draw;
        EXPECT_EQ(second->GetNumReady(), c.winner == second ? 1 : 0) << c.draw;
    }
    // The keeper is a local that is destroyed when the test body ends, so the props must stop
    // naming it as their owner before that.
    a->SetOwner(nullptr);
    b->SetOwner(nullptr);
}

TEST_F(SpawnTest, AtTheBudgetTheFirstDeadIsUnspawnedBeforeAnObjectIsPrepared)
{
    SpawnPointRecord r = record();
    // With a budget of 2 and two dead soldiers listed there is no room, so nothing can be prepared
    // until one of them goes.
    r.maxConcurrent = 2;
    SpawnPoint* p = point(r);
    p->Open();
    const int now = Map->GetWorldClock();
    PooledSoldier* early = soldier();
    PooledSoldier* late = soldier();
    early->Place(V3(0.f, 10.f, 500.f), now);
    late->Place(V3(0.f, 10.f, 600.f), now);
    early->m_health = late->m_health = 0.f;
    early->m_deathTime = now - 2000;
    late->m_deathTime = now - 1000;
    // The later death is listed first on purpose. Taking the first entry of the list would remove
    // the wrong soldier, so the choice has to come from the death times.
    manager().OnCharacterUpdated(late);
    manager().OnCharacterUpdated(early);
    EXPECT_EQ(manager().GetDeadCount(), 2);
    p->SetLastUpdateTime(now);
    manager().Update(k_frame);
    EXPECT_TRUE(early->IsUnspawned()) << "the first to die";
    EXPECT_FALSE(late->IsUnspawned());
    EXPECT_EQ(manager().GetActiveCount(), 1);
    // Both steps happen within one Update: the soldier is unspawned first and then claimed by the
    // point, which becomes its owner. The active count falls from 2 to 1 while the ready count
    // rises to 1.
    EXPECT_EQ(p->GetNumReady(), 1) << "the unspawned soldier is free for the point";
    EXPECT_EQ(early->GetOwner(), p);
    EXPECT_EQ(manager().GetReadyCount(), 1);
}

TEST_F(SpawnTest, AnEagerPointUnspawnsTheFarthestBehindTheCameraAndNobodyInFront)
{
    SpawnPointRecord r = record();
    r.maxConcurrent = 1;
    // The point wants a metatype other than the one these soldiers have, so it cannot claim an
    // unspawned soldier as it did in the previous test.
    r.metatypes = {k_metaB};
    SpawnPoint* p = point(r, 0.f, 1000.f);
    p->Open();
    const int now = Map->GetWorldClock();
    PooledSoldier* ahead = soldier();
    ahead->Place(V3(0.f, 10.f, 500.f), now);
    // Living characters are at stake here, so the test first makes sure that the point really is
    // eager; a point that was not would make the first check pass for the wrong reason.
    ASSERT_TRUE(p->WouldReallyLoveToSpawn());
    manager().OnCharacterUpdated(ahead);
    p->SetLastUpdateTime(now);
    manager().Update(k_frame);
    EXPECT_FALSE(ahead->IsUnspawned()) << "in front of the camera";

    PooledSoldier* behind = soldier();
    PooledSoldier* further = soldier();
    behind->Place(V3(0.f, 10.f, -300.f), now);
    further->Place(V3(0.f, 10.f, -800.f), now);
    // Update starts a new list, so the soldier already reported has to be reported again beside
    // the two new ones. Three are then listed against a budget of 1, yet a single Update removes
    // just the one at -800.
    for (Character* c :
         {static_cast<Character*>(ahead), static_cast<Character*>(behind), static_cast<Character*>(further)})
        manager().OnCharacterUpdated(c);
    manager().Update(k_frame);
    EXPECT_TRUE(further->IsUnspawned());
    EXPECT_FALSE(behind->IsUnspawned());
    EXPECT_FALSE(ahead->IsUnspawned());
}

TEST_F(SpawnTest, InRailModeACharacterAt140DegreesIsUnspawnedAndOneAt130Stays)
{
    // No point is opened, so the budget is 5 with two characters listed. Lack of room cannot be
    // the cause of an unspawn here; the angle decides.
    Map->Rail = true;
    const int now = Map->GetWorldClock();
    PooledSoldier* wide = soldier();
    PooledSoldier* narrow = soldier();
    wide->Place(atAngle(140.f, 500.f), now);
    narrow->Place(atAngle(130.f, 500.f), now);
    manager().OnCharacterUpdated(wide);
    manager().OnCharacterUpdated(narrow);
    manager().Update(k_frame);
    EXPECT_TRUE(wide->IsUnspawned());
    EXPECT_FALSE(narrow->IsUnspawned());
}

TEST_F(SpawnTest, MakingRoomFromTheLivingTakesTheFarthestBehindOrElseTheFirstListed)
{
    EXPECT_FALSE(manager().UnspawnActiveCharacter()) << "nobody listed";
    const int now = Map->GetWorldClock();
    PooledSoldier* ahead = soldier();
    PooledSoldier* aheadToo = soldier();
    // The first listed is also the nearer, 500 against 900, which shows that distance plays no
    // part when nobody is behind the camera.
    ahead->Place(V3(0.f, 10.f, 500.f), now);
    aheadToo->Place(V3(0.f, 10.f, 900.f), now);
    manager().OnCharacterUpdated(ahead);
    manager().OnCharacterUpdated(aheadToo);
    EXPECT_TRUE(manager().UnspawnActiveCharacter());
    EXPECT_TRUE(ahead->IsUnspawned()) << "nobody behind: the first listed";
    EXPECT_FALSE(aheadToo->IsUnspawned());
    // No Update has run in between, so the unspawned soldier is still listed; the second call has
    // to pass over it to reach the next one.
    EXPECT_TRUE(manager().UnspawnActiveCharacter());
    EXPECT_TRUE(aheadToo->IsUnspawned());
    EXPECT_FALSE(manager().UnspawnActiveCharacter()) << "every listed one is unspawned";

    // This Update drops the used-up entries, so the second half starts from an empty list.
    manager().Update(k_frame);
    PooledSoldier* front = soldier();
    PooledSoldier* back = soldier();
    PooledSoldier* backFar = soldier();
    // At 2000 this soldier is the farthest of the three and is listed first, yet he must stay:
    // distance is compared among those behind the camera, where 700 beats 200.
    front->Place(V3(0.f, 10.f, 2000.f), now);
    back->Place(V3(0.f, 10.f, -200.f), now);
    backFar->Place(V3(0.f, 10.f, -700.f), now);
    for (Character* c :
         {static_cast<Character*>(front), static_cast<Character*>(back), static_cast<Character*>(backFar)})
        manager().OnCharacterUpdated(c);
    EXPECT_TRUE(manager().UnspawnActiveCharacter());
    EXPECT_TRUE(backFar->IsUnspawned());
    EXPECT_FALSE(back->IsUnspawned());
    EXPECT_FALSE(front->IsUnspawned());
}

TEST_F(SpawnTest, TheAlertCountIsOfTheLivingAtLevelThree)
{
    const int now = Map->GetWorldClock();
    PooledSoldier* alerted = soldier();
    PooledSoldier* calm = soldier();
    // The dead soldier has level 3 as well, so his health alone keeps him out of the alert count.
    // The calm one is alive but a level short.
    PooledSoldier* dead = soldier();
    for (PooledSoldier* s : {alerted, calm, dead})
        s->Place(V3(0.f, 10.f, 500.f), now);
    alerted->SetAwarenessLevel(3);
    dead->SetAwarenessLevel(3);
    calm->SetAwarenessLevel(2);
    dead->m_health = 0.f;
    for (PooledSoldier* s : {alerted, calm, dead})
        manager().OnCharacterUpdated(s);
    manager().Update(k_frame);
    EXPECT_EQ(manager().GetNumAlertedCharacters(), 1);
    EXPECT_EQ(manager().GetListedCount(), 0) << "a new list starts";
    // The active count still includes the dead soldier, unlike the alert count.
    EXPECT_EQ(manager().GetActiveCount(), 3);
}

TEST_F(SpawnTest, FullListsRefuseFurtherEntriesWithOneLogLineAndAWeightOfZeroSkipsTheDraw)
{
    ::testing::internal::CaptureStdout();
    std::vector<SpawnPoint*> points;
    // Two entries beyond the limit are refused, not one, so a log line per refusal would show up
    // as an extra line in the count below.
    for (int i = 0; i < CharacterManager::k_maxOpenedSpawnPoints + 2; ++i)
    {
        SpawnPointRecord r = record();
        r.weight = 0;
        points.push_back(point(r));
        points.back()->Open();
    }
    const int now = Map->GetWorldClock();
    for (int i = 0; i < CharacterManager::k_maxListedCharacters + 2; ++i)
    {
        PooledSoldier* s = soldier(k_metaB);
        s->Place(V3(0.f, 10.f, 500.f), now);
        manager().OnCharacterUpdated(s);
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(manager().GetNumOpened(), CharacterManager::k_maxOpenedSpawnPoints);
    EXPECT_EQ(manager().GetListedCount(), CharacterManager::k_maxListedCharacters);
    std::size_t lines = 0;
    for (std::size_t at = printed.find("CharacterManager"); at != std::string::npos;
         at = printed.find("CharacterManager", at + 1))
        ++lines;
    // One line is expected for the full point list and one for the full character list, although
    // four entries were refused in all.
    EXPECT_EQ(lines, 2u) << printed;
    // Weights of 0: no draw; the fallback gives the first point an object.
    prop(k_metaA);
    EXPECT_TRUE(manager().IncReadyObjects());
    EXPECT_EQ(points[0]->GetNumReady(), 1);
    // A closed point leaves its slot to the last one.
    points[0]->Close(false);
    // The last accepted point moves into slot 0, so the order of the opened points changes on a
    // close and an index taken earlier may name another point. The two refused points were not in
    // the list to begin with.
    EXPECT_EQ(manager().GetOpened(0), points[CharacterManager::k_maxOpenedSpawnPoints - 1]);
}

TEST_F(SpawnTest, APointWaitingToCompleteItsBatchIsServedBeforeTheDraw)
{
    SpawnPoint* drawn = point(record("drawn", 2, 1));
    SpawnPointRecord r = record("batch", 3, 3);
    r.waitForEmpty = 1;
    // A weight of 0 keeps the draw from ever landing on the batch point, so the objects it gains
    // through the manager must come from the step before the draw.
    r.weight = 0;
    SpawnPoint* batch = point(r);
    drawn->Open();
    batch->Open();
    for (int i = 0; i < 3; ++i)
        prop(k_metaA);
    // One object is readied directly on the point, which leaves the batch begun but incomplete.
    // The two manager calls then take it from 1 to 2 to 3, using up the three props.
    ASSERT_NE(batch->IncReadyObjects(), nullptr);
    EXPECT_TRUE(manager().IncReadyObjects());
    EXPECT_EQ(batch->GetNumReady(), 2);
    EXPECT_EQ(drawn->GetNumReady(), 0) << "the draw (weight 1 of 1) would have chosen it";
    EXPECT_TRUE(manager().IncReadyObjects());
    EXPECT_EQ(batch->GetNumReady(), 3);
    EXPECT_FALSE(manager().IncReadyObjects()) << "the pool is empty";
}

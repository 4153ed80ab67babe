// The multiplayer world services: the spawn choice (strict and relaxed passes, team-mates,
// enemies, the bomb, the score-weighted roll and the fallbacks), the registration tables, the
// bomb sites, the flags per match mode (and a dropped flag's zone box) and the match start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <type_traits>

#include "game/objects/PickableObject.h"
#include "tests/game/world/CheckpointMatchFixture.h"

namespace tarn {
namespace test {
namespace {

constexpr int FREE_FOR_ALL = 0;
constexpr int TEAM_DEATHMATCH = 1;
constexpr int CAPTURE_THE_FLAG = 2;
constexpr int BOMB = 3;

class MultiplayerServicesTest : public WorldServicesTest
{
protected:
    void TearDown() override
    {
        for (auto& point : Points)
            delete point;
        WorldServicesTest::TearDown();
    }

    SpawnDouble* addPoint(float x, float z, int team = TEAM_NEUTRAL, bool flagBase = false)
    {
        Points.push_back(new SpawnDouble(x, z, team, flagBase));
        Level.MP_AddSpawnPoint(Points.back());
        return Points.back();
    }

    SoldierDouble* addSoldier(float x, float z, int team)
    {
        Soldiers.push_back(std::make_unique<SoldierDouble>());
        SoldierDouble* soldier = Soldiers.back().get();
        soldier->SetPosition(korin::core::vector3d<float>(x, 0.f, z));
        soldier->Team = team;
        Level.Characters.push_back(soldier);
        return soldier;
    }

    // How often each point is chosen over `trials` choices from a seeded rand.
    std::map<SpawnPointMP*, int> choices(SoldierDouble* who, bool relaxed, int trials = 2000)
    {
        std::srand(12345);
        std::map<SpawnPointMP*, int> counts;
        for (int i = 0; i < trials; ++i)
        {
            who->m_lastSpawnPoint = nullptr;
            ++counts[Level.MP_GetRandomSpawnPoint(who, relaxed)];
        }
        return counts;
    }

    ThingDouble* thing(int metatype = 0, int classId = 0)
    {
        Things.emplace_back(metatype, classId);
        return &Things.back();
    }

    // Before the world: the world's list still links them while it goes.
    std::deque<ThingDouble> Things;
    ServicesWorld Level;
    std::vector<SpawnDouble*> Points;
    std::vector<std::unique_ptr<SoldierDouble>> Soldiers;
};

TEST_F(MultiplayerServicesTest, WithAnEnemyNearEveryPointTheRelaxedRepeatAcceptsEveryAllowedPoint)
{
    setMatch(FREE_FOR_ALL);
    SoldierDouble* me = addSoldier(0.f, 90000.f, TEAM_A);
    // One enemy 100 units from each of four points, within the minimum distance of 300: the
    // strict pass accepts none and the scores are all equal.
    addSoldier(0.f, 0.f, TEAM_B);
    addPoint(100.f, 0.f);
    addPoint(0.f, 100.f);
    addPoint(-100.f, 0.f);
    addPoint(0.f, -100.f);
    // A flag base is never a spawn, even relaxed.
    addPoint(0.f, 1000.f, TEAM_NEUTRAL, true);
    bool repeat = false;
    EXPECT_EQ(Level.Choose(me, false, repeat), nullptr);
    EXPECT_TRUE(repeat);
    for (bool relaxed : {false, true})
    {
        SCOPED_TRACE(relaxed);
        auto counts = choices(me, relaxed, 400);
        EXPECT_EQ(counts[nullptr], 0);
        EXPECT_EQ(counts[Points[4]], 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_GT(counts[Points[i]], 50) << i;
    }
    // The last spawn point is not taken again.
    for (int i = 0; i < 50; ++i)
    {
        me->m_lastSpawnPoint = Points[0];
        EXPECT_NE(Level.MP_GetRandomSpawnPoint(me, false), Points[0]);
    }
    EXPECT_NE(me->m_lastSpawnPoint, Points[0]);
}

TEST_F(MultiplayerServicesTest, ATeamMateWithinOneHundredUnitsBlocksAPointInTheStrictPass)
{
    setMatch(TEAM_DEATHMATCH);
    SoldierDouble* me = addSoldier(90000.f, 0.f, TEAM_A);
    // The enemy at the origin; the best point far from it, three nearer ones below it.
    addSoldier(0.f, 0.f, TEAM_B);
    SpawnDouble* best = addPoint(0.f, 30000.f, TEAM_A);
    addPoint(0.f, -1000.f, TEAM_A);
    addPoint(0.f, -2000.f, TEAM_A);
    addPoint(0.f, -4000.f, TEAM_A);
    EXPECT_GT(choices(me, false)[best], 800);

    // A team-mate 50 units from it changes no score but blocks it in the strict pass.
    SoldierDouble* mate = addSoldier(0.f, 30050.f, TEAM_A);
    auto counts = choices(me, false);
    EXPECT_EQ(counts[best], 0);
    EXPECT_EQ(counts[nullptr], 0);
    EXPECT_GT(choices(me, true)[best], 800);
    // A dead or unspawned team-mate blocks nothing.
    mate->m_health = 0.f;
    EXPECT_GT(choices(me, false)[best], 800);
    mate->m_health = 100.f;
    mate->Unspawned = true;
    EXPECT_GT(choices(me, false)[best], 800);
}

TEST_F(MultiplayerServicesTest, ScoresBelowTheMeanNeverWinAndTheRestWinInProportion)
{
    setMatch(FREE_FOR_ALL);
    // The chooser itself never counts.
    SoldierDouble* me = addSoldier(0.f, 500.f, TEAM_A);
    addSoldier(0.f, 0.f, TEAM_B);
    // Each point loses 1/d² to the one enemy: the farther, the better.
    double scores[5];
    for (int i = 0; i < 5; ++i)
    {
        const double x = 1000.0 * (i + 1);
        addPoint(static_cast<float>(x), 0.f);
        scores[i] = -1.0 / (x * x);
    }
    double mean = 0.0;
    for (double score : scores)
        mean += score / 5.0;
    double least = 0.0, sum = 0.0;
    int kept = 0;
    for (double score : scores)
        if (score >= mean)
        {
            least = kept == 0 ? score : std::min(least, score);
            sum += score;
            ++kept;
        }
    const double spread = sum - least * kept;
    ASSERT_EQ(kept, 4);

    const int trials = 4000;
    const auto counts = choices(me, false, trials);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const int got = counts.count(Points[i]) ? counts.at(Points[i]) : 0;
        if (scores[i] < mean)
            EXPECT_EQ(got, 0);
        else
            EXPECT_NEAR(double(got) / trials, (scores[i] - least) / spread, 0.03);
    }
    // The least of the kept points has weight 0: the nearest kept point never wins either.
    EXPECT_EQ(counts.count(Points[1]), 0u);
}

TEST_F(MultiplayerServicesTest, RestrictedModesKeepToTheTeamsPointsAndTheBombsSurroundings)
{
    setMatch(CAPTURE_THE_FLAG);
    SoldierDouble* me = addSoldier(-90000.f, 0.f, TEAM_A);
    // Scored against an enemy at the origin: the neutral point is the best, then own3.
    addPoint(1000.f, 0.f, TEAM_A);
    addPoint(2000.f, 0.f, TEAM_A);
    SpawnDouble* own3 = addPoint(4000.f, 0.f, TEAM_A);
    SpawnDouble* neutral = addPoint(30000.f, 0.f, TEAM_NEUTRAL);
    SpawnDouble* theirs = addPoint(0.f, 30000.f, TEAM_B);
    // Nobody else lives: a random point of the own team.
    auto counts = choices(me, false, 300);
    EXPECT_EQ(counts[neutral] + counts[theirs], 0);
    EXPECT_GT(counts[own3], 50);

    addSoldier(0.f, 0.f, TEAM_B);
    // Visible: own and neutral; waiting to respawn (invisible): own only, unless relaxed.
    counts = choices(me, false, 400);
    EXPECT_EQ(counts[theirs], 0);
    EXPECT_GT(counts[neutral], 100);
    me->Visible = false;
    counts = choices(me, false, 200);
    EXPECT_EQ(counts[own3], 200);
    counts = choices(me, true, 400);
    EXPECT_EQ(counts[theirs], 0);
    EXPECT_GT(counts[neutral], 100);

    // Bomb mode: points within the bomb's exclusion (squared 90000: 300 units) are skipped.
    setMatch(BOMB);
    me->Visible = true;
    ThingDouble* site = thing(BOMB_METATYPE);
    site->SetPosition(korin::core::vector3d<float>(30100.f, 0.f, 0.f));
    Level.MP_AddBomb(site);
    Level.MP_SetBomb(0);
    counts = choices(me, false, 400);
    EXPECT_EQ(counts[neutral], 0);
    EXPECT_EQ(counts[own3], 400);
}

TEST_F(MultiplayerServicesTest, NoPointToChooseFromGivesNullWithALogLine)
{
    setMatch(FREE_FOR_ALL);
    SoldierDouble* me = addSoldier(0.f, 0.f, TEAM_A);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Level.MP_GetRandomSpawnPoint(me, false), nullptr);
    EXPECT_EQ(Level.MP_GetRandomSpawnPoint(nullptr, true), nullptr);
    // A restricted mode whose team has no point of its own.
    setMatch(BOMB);
    addPoint(100.f, 0.f, TEAM_B);
    EXPECT_EQ(Level.MP_GetRandomSpawnPoint(me, false), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

TEST_F(MultiplayerServicesTest, TheTablesKeepTheirFirstEntries)
{
    testing::internal::CaptureStdout();
    for (int i = 0; i < World::k_maxSpawnPoints + 2; ++i)
        addPoint(float(i), 0.f);
    for (int i = 0; i < World::k_maxBombSites + 1; ++i)
        Level.MP_AddBomb(thing(BOMB_METATYPE));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_EQ(Level.MP_GetSpawnPointCount(), World::k_maxSpawnPoints);
    EXPECT_EQ(Level.MP_GetSpawnPoint(0), Points[0]);
    EXPECT_EQ(Level.MP_GetSpawnPoint(World::k_maxSpawnPoints), nullptr);
    EXPECT_EQ(Level.MP_GetBombCount(), World::k_maxBombSites);
}

TEST_F(MultiplayerServicesTest, SettingABombOutsideTheSitesActivatesNone)
{
    ThingDouble* sitePointers[3];
    ThingDouble* targetPointers[3];
    for (int i = 0; i < 3; ++i)
    {
        sitePointers[i] = thing(BOMB_METATYPE);
        targetPointers[i] = thing(BOMB_TARGET);
        sitePointers[i]->Target = targetPointers[i];
        Level.MP_AddBomb(sitePointers[i]);
        Level.Objects.Add(sitePointers[i]);
        Level.Objects.Add(targetPointers[i]);
    }
    auto& sites = sitePointers;
    auto& targets = targetPointers;
    EXPECT_EQ(Level.MP_GetBombIndex(), -1);
    Level.MP_SetBomb(1);
    EXPECT_EQ(Level.MP_GetActiveBomb(), sites[1]);
    EXPECT_EQ(Level.MP_GetBombIndex(), 1);
    EXPECT_TRUE(sites[1]->Visible && sites[1]->Active);
    EXPECT_EQ(sites[1]->Respawns, 1);
    EXPECT_TRUE(targets[1]->Visible && targets[1]->Active && targets[1]->Obstructs);
    EXPECT_FALSE(sites[0]->Visible || targets[0]->Visible);
    // The same visible site again changes nothing.
    Level.MP_SetBomb(1);
    EXPECT_EQ(sites[1]->Respawns, 1);

    for (int index : {3, -1})
    {
        SCOPED_TRACE(index);
        Level.MP_SetBomb(1);
        Level.MP_SetBomb(index);
        EXPECT_EQ(Level.MP_GetActiveBomb(), nullptr);
        EXPECT_EQ(Level.MP_GetBombIndex(), -1);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FALSE(sites[i]->Visible || sites[i]->Active) << i;
            EXPECT_FALSE(targets[i]->Visible || targets[i]->Active || targets[i]->Obstructs) << i;
        }
    }
    std::srand(3);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(Level.MP_GetRandomBomb(), nullptr);
}

TEST_F(MultiplayerServicesTest, AFlagIsShownHiddenOrCarriedByTheMatchMode)
{
    SoldierDouble player;
    player.Team = TEAM_A;
    Level.SetPlayer(&player);
    SoldierDouble enemy;
    ThingDouble flag;
    SpawnDouble* base = addPoint(0.f, 0.f, TEAM_A, true);
    base->Flag = &flag;
    EXPECT_EQ(Level.MP_GetFlagBase(TEAM_A), base);
    EXPECT_EQ(Level.MP_GetTeamFlag(TEAM_A), &flag);
    EXPECT_EQ(Level.MP_GetTeamFlag(TEAM_B), nullptr);

    // At home in capture the flag: shown, active, respawned, full size and detached.
    setMatch(CAPTURE_THE_FLAG);
    flag.Owner = base;
    flag.AttachedTo = &enemy;
    Level.MP_UpdateFlag(TEAM_A);
    EXPECT_TRUE(base->Visible);
    EXPECT_TRUE(flag.Visible && flag.Active);
    EXPECT_EQ(flag.Respawns, 1);
    EXPECT_EQ(flag.Scale, 1.f);
    EXPECT_EQ(flag.AttachedTo, nullptr);
    EXPECT_EQ(flag.ZoneBoxes, 1);

    // Carried by an enemy: scaled by 44/1 and hung on its "flag_hold".
    flag.Owner = &enemy;
    Level.MP_UpdateFlag(TEAM_A);
    EXPECT_TRUE(flag.Visible);
    EXPECT_FLOAT_EQ(flag.Scale, FLAG_SCALE / 100.f);
    EXPECT_EQ(flag.AttachedTo, &enemy);
    EXPECT_EQ(flag.Dummy, "flag_hold");

    // Carried by the player: the HUD shows it instead.
    flag.Owner = &player;
    Level.MP_UpdateFlag(TEAM_A);
    EXPECT_FALSE(flag.Visible || flag.Active);
    EXPECT_EQ(flag.AttachedTo, nullptr);

    // Any other mode hides flag and base.
    setMatch(TEAM_DEATHMATCH);
    flag.Owner = base;
    Level.MP_UpdateFlag(TEAM_A);
    EXPECT_FALSE(base->Visible || flag.Visible || flag.Active);
    EXPECT_EQ(flag.Respawns, 2);
}

// A flag that is a zone of its own (a trigger zone, or a pick-up with a 30-unit half size),
// held by whom the test says; its box from a local box of 20 × 40 × 20 above its position.
template <class Zone> class ZoneFlag : public Zone
{
public:
    ZoneFlag()
    {
        this->m_localBox.Set(korin::core::vector3d<float>(-10.f, 0.f, -10.f),
                             korin::core::vector3d<float>(10.f, 40.f, 10.f));
        if constexpr (std::is_same_v<Zone, PickableObject>)
            this->m_zoneHalfSize = 30;
    }
    GameObject* GetOwner() const override { return Owner; }
    void Respawn() override {}
    GameObject* Owner = nullptr;
};

TEST_F(MultiplayerServicesTest, ADroppedFlagsZoneBoxIsWhereTheFlagLies)
{
    SoldierDouble player;
    player.Team = TEAM_A;
    Level.SetPlayer(&player);
    SoldierDouble enemy;
    SpawnDouble* base = addPoint(0.f, 0.f, TEAM_A, true);
    setMatch(CAPTURE_THE_FLAG);
    ZoneFlag<TriggerZone> zone;
    ZoneFlag<PickableObject> pickup;
    using korin::core::aabbox3d;
    using korin::core::vector3d;
    const struct
    {
        TriggerZone* flag;
        GameObject** owner;
        vector3d<float> low, high; // the box around a flag at the origin
    } flags[] = {{&zone, &zone.Owner, {-10.f, 0.f, -10.f}, {10.f, 40.f, 10.f}},
                 {&pickup, &pickup.Owner, {-30.f, -150.f, -30.f}, {30.f, 150.f, 30.f}}};
    for (const auto& f : flags)
    {
        base->Flag = f.flag;
        for (const vector3d<float> at : {vector3d<float>(300.f, 0.f, 0.f), vector3d<float>(-200.f, 20.f, 50.f)})
        {
            // Carried by the enemy, then dropped where it lies now.
            *f.owner = &enemy;
            Level.MP_UpdateFlag(TEAM_A);
            *f.owner = nullptr;
            f.flag->SetPosition(at);
            Level.MP_UpdateFlag(TEAM_A);
            EXPECT_EQ(f.flag->GetZone(0), aabbox3d<float>(at + f.low, at + f.high)) << at.X;
        }
    }
}

TEST_F(MultiplayerServicesTest, StartingAMatchBringsBackPickedObjectsAndStartsTheTimer)
{
    ThingDouble& picked = *thing(0, CLASS_PICKABLE);
    ThingDouble& untouched = *thing(0, CLASS_PICKABLE);
    ThingDouble& other = *thing(0, CLASS_RACK);
    picked.SpawnTime = 4000;
    other.SpawnTime = 4000;
    for (ThingDouble* object : {&picked, &untouched, &other})
        Level.Objects.Add(object);
    AloneSync sync;
    Game->Sync = &sync;
    setMatch(TEAM_DEATHMATCH, 7);
    Level.StartMP();
    EXPECT_EQ(picked.Unspawns, 1);
    EXPECT_EQ(untouched.Unspawns, 0);
    EXPECT_EQ(other.Unspawns, 0);
    EXPECT_EQ(TheHud->m_timerDuration, 7 * 60000);
    EXPECT_EQ(TheHud->m_countdownTimer, 7 * 60000);

    // The host alone, or no limit: no timer.
    for (int limit : {7, 0})
    {
        TheHud->StopTimer();
        sync.Alone = limit != 0;
        setMatch(TEAM_DEATHMATCH, limit);
        Level.StartMP();
        EXPECT_EQ(TheHud->m_countdownTimer, -1) << limit;
    }

    Level.UnspawnWeaponRacks();
    EXPECT_EQ(other.Unspawns, 1);
    EXPECT_EQ(Level.GetObjectiveMP(), 0);
}

TEST_F(MultiplayerServicesTest, TheLocalPlayerIsTheMainCharacterOfTheNetworkObjects)
{
    SoldierDouble player;
    Level.SetPlayer(&player);
    EXPECT_EQ(Level.MP_SpawnNetworkObject(3, "Kite", true, true), &player);
    EXPECT_EQ(player.Name, "Kite");
    EXPECT_EQ(player.FirstSpawns, 1);
    // Without the player models nobody is free for a remote player.
    EXPECT_EQ(Level.MP_SpawnNetworkObject(3, "Other", false, false), nullptr);
}

} // namespace
} // namespace test
} // namespace tarn

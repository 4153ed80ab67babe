// The level statistics: their counters, the trophies a few of them unlock at their threshold
// (single player only), the one-magazine streak and the head-shot trophy of world 2836.

#include <gtest/gtest.h>

#include "game/world/LevelStats.h"
#include "tests/game/world/MissionFixture.h"

namespace tarn {
namespace test {
namespace {

// Trophy identifiers as unlocked() and relock() take them. SetUp clears every trophy, so one found
// unlocked was earned by the running test's own calls.
constexpr int MAGAZINE_TROPHY = 15;
constexpr int HEADSHOT_TROPHY = 19;

// Each test gets a fresh Stats, built with the fixture object and so before SetUp loads the
// constants. The tests that make a local LevelStats build it after that.
class LevelStatsTest : public MissionTest
{
protected:
    LevelStats Stats;
};

TEST_F(LevelStatsTest, StartsEmptyWithItsFirstFourTrophyFlagsSet)
{
    EXPECT_EQ(Stats.m_kills + Stats.m_flashKills + Stats.m_headShots + Stats.m_killCams + Stats.m_shotsFired +
                  Stats.m_hits + Stats.m_meleeKills + Stats.m_airStrikes + Stats.m_weaponTypesUsed +
                  Stats.m_killsWithOneMagazine + Stats.m_tankKillsWithAirStrike,
              0);
    EXPECT_EQ(Stats.m_elapsedTime, 0.f);
    EXPECT_EQ(Stats.m_streakWeaponType, -1);
    // The list needs an entry for each of the k_trophyFlagCount flags, since the loop below reads
    // that many.
    const bool flags[] = {true, true, true, true, false};
    for (int i = 0; i < LevelStats::k_trophyFlagCount; ++i)
        EXPECT_EQ(Stats.m_trophyFlags[i], flags[i]) << i;
}

TEST_F(LevelStatsTest, TheFifthKillOfOneMagazineUnlocksItsTrophyOnceAndAReloadStartsAgain)
{
    // The trophy unlocks in single player only, so the gameplay state has to say that there is no
    // match before any kill is counted.
    play(100, false);
    // Kills without a streak weapon do not count.
    Stats.IncKills();
    EXPECT_EQ(Stats.m_killsWithOneMagazine, 0);

    Stats.m_streakWeaponType = 3;
    for (int i = 0; i < 4; ++i)
        Stats.IncKills();
    EXPECT_FALSE(unlocked(MAGAZINE_TROPHY));
    // A reload in between: four more kills still are not five in one magazine.
    Stats.ClearKillsWithOneMagazine();
    // Clearing forgets the weapon type as well as the count, so the type must be set again before
    // further kills count.
    EXPECT_EQ(Stats.m_streakWeaponType, -1);
    Stats.m_streakWeaponType = 3;
    for (int i = 0; i < 4; ++i)
        Stats.IncKills();
    EXPECT_FALSE(unlocked(MAGAZINE_TROPHY));
    Stats.IncKills();
    EXPECT_TRUE(unlocked(MAGAZINE_TROPHY));
    // One kill without a streak weapon, four before the reload and five after it make 10, while
    // the streak holds only the last five.
    EXPECT_EQ(Stats.m_kills, 10);
    EXPECT_EQ(Stats.m_killsWithOneMagazine, 5);
    // Further kills of the same magazine do not unlock it again.
    relock(MAGAZINE_TROPHY);
    for (int i = 0; i < 10; ++i)
        Stats.IncKills();
    EXPECT_FALSE(unlocked(MAGAZINE_TROPHY));
}

TEST_F(LevelStatsTest, KillsWithTheExcludedWeaponTypeNeverCountTowardTheStreak)
{
    play(100, false);
    Stats.m_streakWeaponType = WEAPON_EXCLUDED;
    for (int i = 0; i < 10; ++i)
        Stats.IncKills();
    // Ten kills are twice the streak's threshold, yet they raise the kill total alone.
    EXPECT_EQ(Stats.m_kills, 10);
    EXPECT_EQ(Stats.m_killsWithOneMagazine, 0);
    EXPECT_FALSE(unlocked(MAGAZINE_TROPHY));
}

TEST_F(LevelStatsTest, CountersUnlockTheirTrophyAtTheirThresholdInSinglePlayerOnly)
{
    struct Case
    {
        const char* what;
        // Pointers to members let one loop drive counters that share nothing but their shape: a
        // call that adds one and an int that holds the sum.
        void (LevelStats::*inc)();
        int LevelStats::*counter;
        int threshold;
        int trophy;
    };
    const Case cases[] = {
        {"flash kills", &LevelStats::IncFlashKills, &LevelStats::m_flashKills, 4, 3},
        {"kill cams", &LevelStats::IncKillCams, &LevelStats::m_killCams, 5, 16},
        {"one magazine", &LevelStats::IncKillsWithOneMagazine, &LevelStats::m_killsWithOneMagazine, 5, 15},
        {"melee kills", &LevelStats::IncMeleeKills, &LevelStats::m_meleeKills, 15, 44},
        {"tank kills by air strike", &LevelStats::IncTankKillsWithAirStrike, &LevelStats::m_tankKillsWithAirStrike, 2,
         46},
    };
    for (bool match : {false, true})
        for (const Case& c : cases)
        {
            play(100, match);
            // The single player pass leaves these trophies unlocked, so without this the match
            // pass would find them already set.
            relock(c.trophy);
            LevelStats stats;
            // Starting at 1 stops one call short of the threshold: for the air strikes' 2 it calls
            // once, and the call after the loop makes the second.
            for (int i = 1; i < c.threshold; ++i)
                (stats.*c.inc)();
            EXPECT_FALSE(unlocked(c.trophy)) << c.what;
            (stats.*c.inc)();
            EXPECT_EQ(stats.*c.counter, c.threshold) << c.what;
            // In a match the counter still reaches its threshold; only the unlock is withheld.
            EXPECT_EQ(unlocked(c.trophy), !match) << c.what << (match ? " in a match" : "");
        }

    // Without a gameplay state the world is single player; a counter restored near the wrap
    // keeps counting.
    Gameplay::s_instance = nullptr;
    relock(3);
    LevelStats restored;
    // One call takes this from 3 to 4, the flash kills' threshold.
    restored.m_flashKills = 3;
    restored.IncFlashKills();
    EXPECT_TRUE(unlocked(3));
    restored.m_meleeKills = 0x7FFFFFFF;
    restored.IncMeleeKills();
    // One more than the largest int has to wrap to the lowest, -2147483648. Plain signed overflow
    // is undefined in C++, so the sum cannot rely on it.
    EXPECT_EQ(restored.m_meleeKills, static_cast<int>(0x80000000u));
}

TEST_F(LevelStatsTest, AHeadShotOnWorld2836WithOneHitAndOneKillUnlocksItsTrophyEvenInAMatch)
{
    struct Case
    {
        const char* what;
        int world;
        bool match;
        int kills;
        int hits;
        bool unlocks;
    };
    // Each row that keeps the trophy locked differs in a single value from one of the two that
    // unlock it, so a failure points at the condition concerned.
    const Case cases[] = {
        {"single player", 2836, false, 1, 1, true},
        {"a match", 2836, true, 1, 1, true},
        {"two kills", 2836, false, 2, 1, false},
        {"two hits", 2836, true, 1, 2, false},
        {"no kill yet", 2836, false, 0, 1, false},
        {"another world", 2835, false, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        play(c.world, c.match);
        relock(HEADSHOT_TROPHY);
        LevelStats stats;
        // Kills and hits are set before the head shot is counted, because that call judges them as
        // they stand.
        stats.m_kills = c.kills;
        stats.m_hits = c.hits;
        stats.IncHeadShots();
        EXPECT_EQ(stats.m_headShots, 1) << c.what;
        EXPECT_EQ(unlocked(HEADSHOT_TROPHY), c.unlocks) << c.what;
    }
}

} // namespace
} // namespace test
} // namespace tarn

// The progression tables: ranks by XP, what each rank unlocks, the rank cache, the sorted
// unlock lists, skills and kill-signature conditions.

#include <gtest/gtest.h>

#include "game/app/Constants.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/multiplayer/RanksMP.h"
#include "tools/writers/ConstantsWriter.h"

namespace tarn {
namespace test {
namespace {

// Checks the progression rules (the rank for an XP total, what a rank unlocks, the order of
// unlocks, skill values and kill-signature texts) against constants written in memory, so that
// expected ids and texts can be worked out by hand. SetUp loads the constants and empties the
// static rank cache before a test asks for a rank; TearDown empties it again and then frees them.
// Ranks are built on request and kept in that cache, so tests that hold several ranks copy them.
// The sorted lists are filled by explicit calls and are not reset here.
class RanksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstantsWriter w;
        // Weapon 71/n has id n; texts are 1000 + index (group 81) and 5000 + index (group 83).
        for (int n = 0; n <= 25; ++n)
            w.set(71, n, n);
        for (int i = 0; i <= 199; ++i)
            w.set(81, i, 1000 + i);
        for (int i = 0; i <= 527; ++i)
            w.set(83, i, 5000 + i);
        const std::string constants = w.finish();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        RanksMP::RanksCache.clear();
    }
    void TearDown() override
    {
        RanksMP::RanksCache.clear();
        FreeConstants();
    }

    static int bits(std::uint32_t mask)
    {
        int n = 0;
        // Each pass clears the lowest set bit, so the loop runs once per bit: 1010 becomes 1000,
        // then 0, which gives 2.
        for (; mask; mask &= mask - 1)
            ++n;
        return n;
    }
};

TEST_F(RanksTest, RanksByXpInTheTableOfTheCurrentLink)
{
    // Pairs on both sides of a threshold: rank 2 starts at exactly 300 XP and rank 72 at exactly
    // 600000, so the limits are inclusive.
    const struct
    {
        int xp;
        int rank;
    } wifi[] = {{299, 1}, {300, 2}, {599999, 71}, {600000, 72}};
    for (const auto& c : wifi)
    {
        SCOPED_TRACE(c.xp);
        EXPECT_EQ(RanksMP::GetUnlockedItemsForXp(c.xp).rank, c.rank);
    }
    // The online table is passed explicitly. Its last rank starts at 3000000, five times the value
    // above.
    EXPECT_EQ(RanksMP::RankForXp(2999999, RanksMP::xpForRankOnline), 71);
    EXPECT_EQ(RanksMP::RankForXp(3000000, RanksMP::xpForRankOnline), 72);
}

TEST_F(RanksTest, WhatTheFirstAndLastRanksHold)
{
    const RanksMP::Rank first = RanksMP::GetUnlockedItemsForRank(1);
    EXPECT_EQ(first.weapons, (1u << 0) | (1u << 15));
    EXPECT_EQ(first.fragGrenades, 1);
    EXPECT_EQ(first.flashGrenades, 0);
    // Rank names follow one another in group 81 from index 23: rank 1 is 1000 + 23, rank 5 is 1027
    // and rank 72 is 1094.
    EXPECT_EQ(first.nameText, 1023);
    EXPECT_EQ(first.skills, 0u);

    const RanksMP::Rank last = RanksMP::GetUnlockedItemsForRank(72);
    EXPECT_EQ(last.rank, 72);
    // The 21 weapons are the 13 primary and 8 secondary ones that the sorted lists hold.
    EXPECT_EQ(bits(last.weapons), 21);
    int secondary = 0;
    for (int w = 0; w < 32; ++w)
        secondary += RanksMP::HasWeapon(last, w) && RanksMP::IsSecondaryWeapon(w);
    EXPECT_EQ(secondary, 8);
    EXPECT_EQ(last.flashGrenades, 3);
    EXPECT_EQ(last.fragGrenades, 3);
    // 0x1FFF has the low 13 bits set, one for each skill.
    EXPECT_EQ(last.skills, 0x1FFFu);
    EXPECT_EQ(last.nameText, 1094);
    const std::int8_t levels[SkillsMP::SKILL_COUNT] = {2, 2, 2, 3, 2, 1, 2, 1, 1, 1, 1, 1, 1};
    for (int s = 0; s < SkillsMP::SKILL_COUNT; ++s)
        EXPECT_EQ(last.skillLevels[s], levels[s]) << "skill " << s;

    // Every fifth rank adds only its name.
    const RanksMP::Rank four = RanksMP::GetUnlockedItemsForRank(4);
    const RanksMP::Rank five = RanksMP::GetUnlockedItemsForRank(5);
    EXPECT_EQ(four.weapons, five.weapons);
    EXPECT_EQ(five.nameText, 1027);
}

TEST_F(RanksTest, TheCacheGrowsToTheRankAskedFor)
{
    RanksMP::GetUnlockedItemsForRank(10);
    ASSERT_EQ(RanksMP::RanksCache.size(), 10u);
    // Asking for rank 10 makes room for ranks 1 to 9 but does not build them. Rank r sits at index
    // r - 1.
    for (int r = 1; r <= 9; ++r)
        EXPECT_FALSE(RanksMP::RanksCache[r - 1].valid) << r;
    EXPECT_TRUE(RanksMP::RanksCache[9].valid);

    // A reference will do here: the cache already has ten entries, so asking for rank 5 fills one
    // in without growing it.
    const RanksMP::Rank& five = RanksMP::GetUnlockedItemsForRank(5);
    EXPECT_TRUE(five.valid);
    EXPECT_EQ(five.rank, 5);
    EXPECT_EQ(&RanksMP::GetUnlockedItemsForRank(5), &RanksMP::RanksCache[4]);
    EXPECT_EQ(RanksMP::RanksCache.size(), 10u);

    // Beyond the last rank: everything, the number kept.
    const RanksMP::Rank beyond = RanksMP::GetUnlockedItemsForRank(80);
    EXPECT_EQ(beyond.rank, 80);
    EXPECT_EQ(bits(beyond.weapons), 21);
    EXPECT_EQ(beyond.nameText, 1094);
}

TEST_F(RanksTest, SortedUnlockLists)
{
    RanksMP::LazyInitializationSortedWeapon();
    ASSERT_EQ(RanksMP::SortedPrimaryWeapons.size(), 13u);
    ASSERT_EQ(RanksMP::SortedSecondaryWeapons.size(), 8u);
    EXPECT_EQ(RanksMP::SortedPrimaryWeapons.front().id, 0);
    EXPECT_EQ(RanksMP::SortedPrimaryWeapons.front().rank, 1);
    EXPECT_EQ(RanksMP::SortedPrimaryWeapons.back().id, 1);
    EXPECT_EQ(RanksMP::SortedPrimaryWeapons.back().rank, 72);
    EXPECT_EQ(RanksMP::SortedSecondaryWeapons.front().id, 15);
    EXPECT_EQ(RanksMP::SortedSecondaryWeapons.front().rank, 1);
    EXPECT_EQ(RanksMP::SortedSecondaryWeapons.back().id, 4);
    for (std::size_t i = 1; i < RanksMP::SortedPrimaryWeapons.size(); ++i)
        EXPECT_LE(RanksMP::SortedPrimaryWeapons[i - 1].rank, RanksMP::SortedPrimaryWeapons[i].rank);

    // Rebuilt from scratch each time.
    RanksMP::LazyInitializationSortedWeapon();
    // A second call that appended to the old list would give 26.
    EXPECT_EQ(RanksMP::SortedPrimaryWeapons.size(), 13u);

    RanksMP::LazyInitializationSortedSkills();
    ASSERT_EQ(RanksMP::SortedSkills.size(), 13u);
    EXPECT_EQ(RanksMP::SortedSkills.front().id, 3);
    EXPECT_EQ(RanksMP::SortedSkills.front().rank, 7);
    EXPECT_EQ(RanksMP::SortedSkills.back().id, 12);
    EXPECT_EQ(RanksMP::SortedSkills.back().rank, 41);

    // Only the rank decides: id 5 at rank 1 comes before id 0 at rank 2. Equal ranks compare false
    // both ways, as a sort predicate must.
    EXPECT_TRUE(RanksMP::CompareRanks({5, 1}, {0, 2}));
    EXPECT_FALSE(RanksMP::CompareRanks({0, 2}, {5, 2}));
    EXPECT_EQ(RanksMP::GetDefaultPrimaryWeapon(), 0);
    EXPECT_EQ(RanksMP::GetDefaultSecondaryWeapon(), 15);
}

TEST_F(RanksTest, SkillValuesByLevel)
{
    // Levels -1 and 9 still yield a value (-20 and 30). Skills 13 and -1 lie just outside 0 to 12
    // and yield value 0 and text -1, though the skill number asked for is still returned.
    const struct
    {
        int skill;
        int level;
        int value;
        int name;
    } cases[] = {{3, 3, 200, 1100}, {3, 2, 150, 1100}, {5, 2, 50, 1098},   {1, -1, -20, 1104},
                 {0, 9, 30, 1102},  {6, 2, 75, 1095},  {12, 0, 20, 1107},  {13, 0, 0, -1},
                 {-1, 1, 0, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " level " << c.level);
        const SkillsMP::Skill skill = SkillsMP::GetSkill(static_cast<SkillsMP::eSkills>(c.skill), c.level);
        EXPECT_EQ(skill.value, c.value);
        EXPECT_EQ(skill.nameText, c.name);
        EXPECT_EQ(skill.skill, c.skill);
    }
}

TEST_F(RanksTest, KillSignatureTableAndConditionTexts)
{
    // This text is stored in the table itself; the constants loaded here go no higher than 5527.
    EXPECT_EQ(KillSignaturesMP::killSignatures[0].text, 0x40239);
    EXPECT_EQ(KillSignaturesMP::killSignatures[46].condition, KillSignaturesMP::CONDITION_RANK);
    EXPECT_EQ(KillSignaturesMP::killSignatures[46].threshold, 70);
    using C = KillSignaturesMP::eKillSignaturesConditions;
    // Conditions run from 1 to 15, so 0 and 16 are the nearest values without a text.
    EXPECT_EQ(KillSignaturesMP::GetKillSignatureConditionString(static_cast<C>(0)), -1);
    EXPECT_EQ(KillSignaturesMP::GetKillSignatureConditionString(static_cast<C>(16)), -1);
    // The text indices do not follow the condition's number: 1, 4 and 15 use 507, 517 and 510 of
    // group 83.
    EXPECT_EQ(KillSignaturesMP::GetKillSignatureConditionString(static_cast<C>(1)), 5507);
    EXPECT_EQ(KillSignaturesMP::GetKillSignatureConditionString(static_cast<C>(4)), 5517);
    EXPECT_EQ(KillSignaturesMP::GetKillSignatureConditionString(static_cast<C>(15)), 5510);
}

} // namespace
} // namespace test
} // namespace tarn

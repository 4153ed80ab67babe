/*
 * Turns experience points into a multiplayer rank, and a rank into everything unlocked up to it:
 * weapons, skills with their levels, and grenades. Thresholds give the rank number, then the
 * per-rank step table is replayed from rank 1 to build a cumulative record, kept in a cache shared
 * by the lookups. The sorted weapon and skill lists and the default weapons are derived from those
 * records. Two smaller tables map match actions to rewards and skill levels to values. Weapon ids,
 * rewards and texts go through GetConstant, so the constants must be available before these
 * functions are called.
 */
#include "game/multiplayer/RanksMP.h"

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/multiplayer/Comms.h"

#include <algorithm>

// Entry i is the XP needed for rank i + 1, so entry 0 is rank 1 and must stay the lowest. Values
// must rise, because RankForXp counts the thresholds reached.
const std::int32_t RanksMP::xpForRankWifi[k_rankCount] = {
    0,      300,    750,    1500,   2250,   3000,   3750,   4500,   6000,   7500,   9000,   10500,
    12000,  13500,  15000,  22500,  30000,  37500,  45000,  48000,  51000,  54000,  57000,  60000,
    67500,  75000,  82500,  90000,  97500,  105000, 109500, 114000, 118500, 123000, 132000, 141000,
    150000, 159000, 168000, 177000, 183000, 189000, 195000, 201000, 207000, 217500, 228000, 238500,
    249000, 264000, 279000, 294000, 309000, 324000, 339000, 354000, 369000, 384000, 399000, 414000,
    429000, 444000, 459000, 474000, 489000, 504000, 519000, 534000, 549000, 564000, 579000, 600000};

// Matches the Wi-Fi table up to rank 44 and then climbs more steeply: 600000 XP is rank 72 there
// but only rank 59 here.
const std::int32_t RanksMP::xpForRankOnline[k_rankCount] = {
    0,       300,     750,     1500,    2250,    3000,    3750,    4500,    6000,    7500,    9000,    10500,
    12000,   13500,   15000,   22500,   30000,   37500,   45000,   48000,   51000,   54000,   57000,   60000,
    67500,   75000,   82500,   90000,   97500,   105000,  109500,  114000,  118500,  123000,  132000,  141000,
    150000,  159000,  168000,  177000,  183000,  189000,  195000,  201000,  210000,  225000,  240000,  255000,
    270000,  285000,  300000,  330000,  360000,  390000,  420000,  450000,  495000,  540000,  585000,  630000,
    690000,  750000,  900000,  1050000, 1200000, 1350000, 1500000, 1650000, 1800000, 2250000, 2625000, 3000000};

namespace {

// What one rank adds on top of the ranks below it.
enum StepKind : std::int8_t
{
    // Must stay zero: rows of k_steps that list fewer than three steps are zero-filled, and those
    // gaps have to mean "nothing added".
    STEP_NONE,
    STEP_WEAPON,      // weapon 71/n
    STEP_SKILL,       // skill n unlocked at level 0
    STEP_SKILL_LEVEL, // skill n one level up
    STEP_FRAG,        // one more frag grenade
    STEP_FLASH        // one more flash grenade
};

struct Step
{
    StepKind kind;
    std::int8_t value;
};

constexpr int k_stepsPerRank = 3;
constexpr Step W(int n) { return {STEP_WEAPON, static_cast<std::int8_t>(n)}; }
constexpr Step S(int n) { return {STEP_SKILL, static_cast<std::int8_t>(n)}; }
constexpr Step L(int n) { return {STEP_SKILL_LEVEL, static_cast<std::int8_t>(n)}; }
constexpr Step FRAG{STEP_FRAG, 0};
constexpr Step FLASH{STEP_FLASH, 0};
constexpr Step NONE{STEP_NONE, 0};

// Row r - 1 holds what rank r adds. A skill's S entry has to come in an earlier rank than its L
// entries, since unlocking sets the level back to 0. Skill 3, for example, unlocks at rank 7 and
// rises at ranks 42, 62 and 69, ending at level 3.
const Step k_steps[RanksMP::k_rankCount][k_stepsPerRank] = {
    {W(0), W(15), FRAG}, {W(24)}, {W(19)}, {W(25)}, {NONE},  {W(13)}, {S(3)},  {W(3)},  {FLASH}, {NONE},  // 1-10
    {W(6)},  {S(2)},  {W(14)}, {W(5)},  {NONE},  {FRAG},  {W(17)}, {S(1)},  {W(23)}, {NONE},           // 11-20
    {S(0)},  {FLASH}, {S(6)},  {W(10)}, {NONE},  {S(5)},  {FRAG},  {W(16)}, {S(4)},  {NONE},           // 21-30
    {S(7)},  {FLASH}, {S(8)},  {W(7)},  {NONE},  {S(9)},  {S(10)}, {S(11)}, {W(20)}, {NONE},           // 31-40
    {S(12)}, {L(3)},  {L(2)},  {W(12)}, {NONE},  {L(1)},  {L(0)},  {W(18)}, {L(6)},  {NONE},           // 41-50
    {L(5)},  {W(2)},  {L(4)},  {L(7)},  {NONE},  {L(8)},  {L(9)},  {L(10)}, {L(11)}, {NONE},           // 51-60
    {L(12)}, {L(3)},  {L(2)},  {L(1)},  {NONE},  {L(0)},  {L(6)},  {L(4)},  {L(3)},  {NONE},           // 61-70
    {W(4)},  {W(1)},                                                                                   // 71-72
};

// These are positions in constant table 71, not weapon ids; IsSecondaryWeapon translates them
// before comparing.
const int k_secondaryWeapons[] = {17, 18, 19, 20, 15, 16, 3, 4};

void applyStep(RanksMP::Rank& record, const Step& step)
{
    switch (step.kind)
    {
    case STEP_WEAPON:
    {
        const int id = GetConstant(71, step.value);
        // A weapon id that has no bit in the mask cannot be unlocked.
        if (id >= 0 && id < RanksMP::k_weaponBits)
            record.weapons |= 1u << id;
        break;
    }
    case STEP_SKILL:
        record.skills |= 1u << step.value;
        record.skillLevels[step.value] = 0;
        break;
    case STEP_SKILL_LEVEL:
        ++record.skillLevels[step.value];
        break;
    case STEP_FRAG:
        ++record.fragGrenades;
        break;
    case STEP_FLASH:
        ++record.flashGrenades;
        break;
    case STEP_NONE:
        break;
    }
}

} // namespace

std::vector<RanksMP::Rank> RanksMP::RanksCache;
std::vector<RanksMP::UnlockRank> RanksMP::SortedPrimaryWeapons;
std::vector<RanksMP::UnlockRank> RanksMP::SortedSecondaryWeapons;
std::vector<RanksMP::UnlockRank> RanksMP::SortedSkills;

namespace {

// Replays the steps of the ranks up to the given one on an empty record, so the result is
// cumulative. Above 72 the items and name stay those of rank 72 while the number is kept: 100
// gives rank 100, and 200 is stored as 127.
RanksMP::Rank buildRank(int rank)
{
    RanksMP::Rank record = RanksMP::Rank();
    // The record's rank field is 8-bit.
    record.rank = static_cast<std::int8_t>(rank > 127 ? 127 : rank);
    const int last = rank > RanksMP::k_rankCount ? RanksMP::k_rankCount : rank;
    for (int r = 1; r <= last; ++r)
    {
        // Overwritten on each pass, so the name of the last rank replayed remains: constant 23 for
        // rank 1, 94 for rank 72.
        record.nameText = GetConstant(81, 22 + r);
        for (const Step& step : k_steps[r - 1])
            applyStep(record, step);
    }
    record.valid = true;
    return record;
}

} // namespace

// Returns a reference into shared storage. A later call may grow the cache and move its records,
// or overwrite the single out-of-range record, so copy the result if it must outlive the next
// call.
RanksMP::Rank& RanksMP::GetUnlockedItemsForRank(int rank)
{
    static Rank outside;
    if (rank < 1)
    {
        outside = Rank();
        return outside;
    }
    if (rank > k_rankCount)
    {
        outside = buildRank(rank);
        return outside;
    }
    // Size alone is not enough: asking for rank 5 first also creates entries for ranks 1 to 4 that
    // are not built yet, and the valid flag tells them apart.
    if (RanksCache.size() >= static_cast<std::size_t>(rank) && RanksCache[rank - 1].valid)
        return RanksCache[rank - 1];
    const Rank record = buildRank(rank);
    if (RanksCache.size() < static_cast<std::size_t>(rank))
        RanksCache.resize(static_cast<std::size_t>(rank), Rank());
    RanksCache[rank - 1] = record;
    return RanksCache[rank - 1];
}

bool RanksMP::CompareRanks(const UnlockRank& a, const UnlockRank& b) { return a.rank < b.rank; }

namespace {

// The first rank whose mask holds `bit`, found by walking down from 72 while the bit stays set;
// 0 when rank 72 does not hold it.
int firstRankWith(int bit, std::uint32_t RanksMP::Rank::*mask)
{
    // Asking for the top rank first grows the cache to its full size, so the walk below fills
    // entries without resizing it.
    if (!(RanksMP::GetUnlockedItemsForRank(RanksMP::k_rankCount).*mask & (1u << bit)))
        return 0;
    int rank = RanksMP::k_rankCount;
    // Stopping at the first gap is correct because steps only ever add bits to a mask; a bit once
    // set stays set in all higher ranks.
    while (rank > 1 && (RanksMP::GetUnlockedItemsForRank(rank - 1).*mask & (1u << bit)))
        --rank;
    return rank;
}

} // namespace

void RanksMP::LazyInitializationSortedWeapon()
{
    // Cleared first so that a repeated call rebuilds the lists instead of adding duplicates.
    SortedPrimaryWeapons.clear();
    SortedSecondaryWeapons.clear();
    for (int w = 0; w < k_weaponBits; ++w)
    {
        const int rank = firstRankWith(w, &Rank::weapons);
        if (rank == 0)
            continue;
        (IsSecondaryWeapon(w) ? SortedSecondaryWeapons : SortedPrimaryWeapons).push_back({w, rank});
    }
    // Entries were added in id order and the sort is stable, so weapons unlocked at the same rank
    // stay ordered by id.
    std::stable_sort(SortedPrimaryWeapons.begin(), SortedPrimaryWeapons.end(), CompareRanks);
    std::stable_sort(SortedSecondaryWeapons.begin(), SortedSecondaryWeapons.end(), CompareRanks);
}

void RanksMP::LazyInitializationSortedSkills()
{
    SortedSkills.clear();
    for (int s = 0; s < SkillsMP::SKILL_COUNT; ++s)
    {
        const int rank = firstRankWith(s, &Rank::skills);
        if (rank != 0)
            SortedSkills.push_back({s, rank});
    }
    std::stable_sort(SortedSkills.begin(), SortedSkills.end(), CompareRanks);
}

bool RanksMP::IsSecondaryWeapon(int weaponId)
{
    for (int index : k_secondaryWeapons)
        if (GetConstant(71, index) == weaponId)
            return true;
    return false;
}

// Counts the thresholds reached beyond rank 1. With 1500 XP, 300, 750 and 1500 are reached, giving
// rank 4. An exact match counts, negative XP still gives rank 1, and the result cannot exceed 72.
int RanksMP::RankForXp(int xp, const std::int32_t* table)
{
    int rank = 1;
    for (int r = 1; r < k_rankCount; ++r)
        if (table[r] <= xp)
            ++rank;
    return rank;
}

// Falls back to the Wi-Fi thresholds when there is no application, no Comms, or any connection
// other than online.
const std::int32_t* RanksMP::CurrentTable()
{
    const Application* app = Application::s_instance;
    const Comms* comms = app ? app->GetComms() : nullptr;
    const bool online = comms && comms->GetConnectionType() == NetworkCst::CONNECTION_ONLINE;
    return online ? xpForRankOnline : xpForRankWifi;
}

RanksMP::Rank RanksMP::GetUnlockedItemsForXp(int xp) { return GetUnlockedItemsForRank(RankForXp(xp, CurrentTable())); }

bool RanksMP::HasWeapon(const Rank& rank, int weaponId)
{
    // The range test must come before the shift, as shifting by a negative or too large amount is
    // undefined.
    return weaponId >= 0 && weaponId < k_weaponBits && (rank.weapons & (1u << weaponId)) != 0;
}

// Picks the lowest id from 0 to 12 that rank 1 unlocks and that is not secondary; −1 when none
// qualifies.
int RanksMP::GetDefaultPrimaryWeapon()
{
    const Rank first = GetUnlockedItemsForRank(1);
    for (int w = 0; w <= 12; ++w)
        if (HasWeapon(first, w) && !IsSecondaryWeapon(w))
            return w;
    return -1;
}

int RanksMP::GetDefaultSecondaryWeapon()
{
    const Rank first = GetUnlockedItemsForRank(1);
    for (int w = 0; w < k_weaponBits; ++w)
        if (HasWeapon(first, w) && IsSecondaryWeapon(w))
            return w;
    return -1;
}

namespace {
struct ExperienceRow
{
    int xpIndex;
    int messageIndex;
};
// Rows are indexed by action value, so their order must follow the eActions enumeration. Action 0
// takes its XP from constant 9 of table 45 and its message from constant 194 of table 81.
const ExperienceRow k_experience[Experience::ACTION_COUNT] = {
    {9, 194}, {8, 193}, {0, 182},  {10, 195}, {15, 199}, {7, 191},  {5, 190}, {6, 189},
    {14, 186}, {3, 184}, {12, 185}, {13, 198}, {2, 183},  {11, 197}, {4, 188},
};
} // namespace

Experience::Reward Experience::GetExperienceForAction(eActions action)
{
    const int index = static_cast<int>(action);
    // An unknown action earns 0 XP and carries −1 in place of a message.
    if (index < 0 || index >= ACTION_COUNT)
        return {0, -1};
    return {GetConstant(45, k_experience[index].xpIndex), GetConstant(81, k_experience[index].messageIndex)};
}

namespace {
struct SkillRow
{
    std::int32_t values[SkillsMP::k_levels];
    int nameIndex;
};
// Rows follow the eSkills order. Where a skill has fewer distinct levels, its last value is
// repeated to fill the row.
const SkillRow k_skills[SkillsMP::SKILL_COUNT] = {
    {{10, 20, 30, 30}, 102},  {{-20, -40, -60, -60}, 104}, {{15, 25, 50, 50}, 105}, {{50, 100, 150, 200}, 100},
    {{10, 20, 30, 30}, 101},  {{25, 50, 50, 50}, 98},      {{25, 50, 75, 75}, 95},  {{20, 30, 30, 30}, 103},
    {{20, 30, 30, 30}, 96},   {{20, 30, 30, 30}, 106},     {{20, 30, 30, 30}, 108}, {{20, 30, 30, 30}, 99},
    {{20, 30, 30, 30}, 107},
};
} // namespace

// An unknown skill gives value 0 and name −1, with the index passed back unchanged. Levels are
// clamped instead of rejected: skill 3 yields 150 at level 2, and 50 at level −1.
SkillsMP::Skill SkillsMP::GetSkill(eSkills skill, int level)
{
    const int index = static_cast<int>(skill);
    if (index < 0 || index >= SKILL_COUNT)
        return {0, -1, index};
    if (level < 0)
        level = 0;
    if (level >= k_levels)
        level = k_levels - 1;
    return {k_skills[index].values[level], GetConstant(81, k_skills[index].nameIndex), index};
}

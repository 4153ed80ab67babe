#pragma once
// Multiplayer progression: the 72 ranks reached by experience (XP), what each rank unlocks,
// and the experience that an action earns. Weapon ids are the values of the constants of
// group 71; a weapon id is also its bit in a rank's weapon mask (ids 0 to 31).

#include <cstdint>
#include <vector>

class SkillsMP
{
public:
    // A skill number 0 to 12; −1 for none.
    enum eSkills : int
    {
        SKILL_NONE = -1,
        SKILL_MOVEMENT_SPEED = 0,
        SKILL_RECOIL = 1,
        SKILL_RELOAD_SPEED = 2,
        SKILL_MAX_AMMO = 3,
        SKILL_MAX_HEALTH = 4,
        SKILL_HEALTH_REGEN = 5,
        SKILL_WEAPON_CONE = 6,
        SKILL_PISTOL_DAMAGE = 7,
        SKILL_ASSAULT_DAMAGE = 8,
        SKILL_SHOTGUN_DAMAGE = 9,
        SKILL_SMG_DAMAGE = 10,
        SKILL_HEAVY_DAMAGE = 11,
        SKILL_SNIPER_DAMAGE = 12,
        SKILL_COUNT = 13
    };
    static constexpr int k_levels = 4;

    // A skill's effect at a level, in percent of the base quantity (the weapon cone shrinks by
    // it, everything else grows by it).
    struct Skill
    {
        std::int32_t value;
        std::int32_t nameText;
        std::int32_t skill;
    };

    // Levels below 0 count as 0, above the last as the last. Any other skill: value 0, name
    // text −1.
    static Skill GetSkill(eSkills skill, int level);
};

class RanksMP
{
public:
    static constexpr int k_rankCount = 72;
    static constexpr int k_weaponBits = 32;

    // The items unlocked at a rank, cumulative over ranks 1 to this rank.
    struct Rank
    {
        std::int8_t rank;
        std::int8_t flashGrenades;
        std::int8_t fragGrenades;
        std::int32_t nameText;
        std::uint32_t weapons;
        std::uint32_t skills;
        bool valid;
        std::int8_t skillLevels[SkillsMP::SKILL_COUNT];
    };

    // A weapon or skill and the first rank that unlocks it.
    struct UnlockRank
    {
        std::int32_t id;
        std::int32_t rank;
    };

    // Entry r is the XP at which rank r + 1 begins.
    static const std::int32_t xpForRankOnline[k_rankCount];
    static const std::int32_t xpForRankWifi[k_rankCount];

    // Built records at index rank − 1; slots below the highest asked rank that were not asked
    // for yet hold empty records (valid false).
    static std::vector<Rank> RanksCache;
    // Rebuilt on demand for the menus, ordered by the rank that unlocks them.
    static std::vector<UnlockRank> SortedPrimaryWeapons;
    static std::vector<UnlockRank> SortedSecondaryWeapons;
    static std::vector<UnlockRank> SortedSkills;

    // The record of a rank 1 to 72, built on first use and cached; the reference is valid
    // until the next call, so callers copy it at once. A rank above 72 holds everything and
    // keeps its number (not cached); a rank below 1 gives an empty record (valid false).
    static Rank& GetUnlockedItemsForRank(int rank);
    static void LazyInitializationSortedWeapon();
    static void LazyInitializationSortedSkills();
    // True when the first unlocks at a lower rank.
    static bool CompareRanks(const UnlockRank& a, const UnlockRank& b);
    // True when the weapon id is one of the secondary weapons 71/17, 71/18, 71/19, 71/20,
    // 71/15, 71/16, 71/3 or 71/4.
    static bool IsSecondaryWeapon(int weaponId);

    // The rank (1 to 72) that `xp` reaches in `table`: 1 plus the number of thresholds
    // table[1] to table[71] that are not above xp.
    static int RankForXp(int xp, const std::int32_t* table);
    // The table of the current mode: online while the application's link is an online one.
    static const std::int32_t* CurrentTable();
    // A copy of the record of the rank that xp reaches in the current mode's table.
    static Rank GetUnlockedItemsForXp(int xp);
    // The lowest weapon id 0 to 12 unlocked at rank 1 that is not secondary; −1 when none.
    static int GetDefaultPrimaryWeapon();
    // The lowest weapon id 0 to 31 unlocked at rank 1 that is secondary; −1 when none.
    static int GetDefaultSecondaryWeapon();
    // Whether the record's weapon mask holds `weaponId`; ids outside 0 to 31 are never held.
    static bool HasWeapon(const Rank& rank, int weaponId);
};

class Experience
{
public:
    // The actions that earn XP are numbered by the multiplayer code that earns them.
    enum eActions : int
    {
        ACTION_COUNT = 15
    };

    struct Reward
    {
        int xp;
        // −1: the action earns nothing.
        int messageId;
    };

    // {GetConstant(45, a), GetConstant(81, b)} of the action's row; {0, −1} for any other
    // action.
    static Reward GetExperienceForAction(eActions action);
};

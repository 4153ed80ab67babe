#pragma once
// Multiplayer progression: the 72 ranks reached by experience (XP), what each rank unlocks,
// and the experience that an action earns. Weapon ids are the values of the constants of
// group 71; a weapon id is also its bit in a rank's weapon mask (ids 0 to 31).

#include <cstdint>

class SkillsMP
{
public:
    // A skill number 0 to 12; −1 for none.
    enum eSkills : int
    {
        SKILL_NONE = -1,
        SKILL_COUNT = 13
    };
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

    // Entry r is the XP at which rank r + 1 begins.
    static const std::int32_t xpForRankOnline[k_rankCount];
    static const std::int32_t xpForRankWifi[k_rankCount];

    // The record of a rank 1 to 72, built on first use and cached; callers copy it at once.
    // A rank outside 1 to 72 gives an empty record (valid false, nothing unlocked).
    static Rank& GetUnlockedItemsForRank(int rank);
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

#pragma once
// Kill signatures: titles a player can show, each unlocked when a profile statistic reaches
// a threshold.

#include <cstdint>

class GameSettings;

class KillSignaturesMP
{
public:
    static constexpr int k_count = 47;

    // What a signature's threshold is compared with.
    enum eKillSignaturesConditions : int
    {
        CONDITION_ALWAYS = 0,
        CONDITION_TOTAL_KILLS = 1,
        CONDITION_DEATHS = 2,
        CONDITION_HEADSHOTS = 3,
        CONDITION_RANK = 4,
        CONDITION_KILL_CHAIN = 5,
        CONDITION_FLAG_STEALS = 6,
        CONDITION_BOMB_DEFUSES = 7,
        CONDITION_KNIFE_KILLS = 8,
        CONDITION_RPG_KILLS = 9,
        CONDITION_SMG_KILLS = 10,
        CONDITION_PISTOL_KILLS = 11,
        CONDITION_SNIPER_KILLS = 12,
        CONDITION_ASSAULT_KILLS = 13,
        CONDITION_SHOTGUN_KILLS = 14,
        CONDITION_HEAVY_KILLS = 15
    };

    struct KillSignature
    {
        // Packed string id of the name (table in the high 16 bits).
        std::int32_t text;
        std::int32_t condition;
        std::int32_t threshold;

        // Whether the profile's statistic for the condition is at least the threshold; an
        // unknown condition is never unlocked.
        bool IsUnlocked() const;
        bool IsUnlocked(const GameSettings& profile) const;
    };

    static const KillSignature killSignatures[k_count];

    // The text id of a condition's description (constants of group 83); −1 for condition 0
    // and unknown conditions.
    static int GetKillSignatureConditionString(eKillSignaturesConditions condition);
};

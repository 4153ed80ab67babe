#pragma once
// The statistics of a running match: one record per player, turning match events (hits, kills,
// flags, the bomb, a won match) into experience awards, profile statistics, trophies and HUD
// messages. The match synchroniser owns one and resets it at the start of every match.
//
// Times are the world's elapsed game time in milliseconds, read when the event happens.

#include <cstdint>

#include "game/multiplayer/RanksMP.h"

class Character;
class GameSettings;
class Weapon;
class GameObject;

class PlayerStats
{
public:
    // The ring holds the four most recent kills: one place stays free to tell full from empty.
    static constexpr int k_killRing = 5;
    static constexpr int k_damageRecords = 10;

    struct Kill
    {
        Character* victim = nullptr;
        std::int32_t time = 0;
    };
    struct Damage
    {
        Character* attacker = nullptr;
        float damage = 0.f;
        std::int32_t time = 0;
    };

    explicit PlayerStats(Character* owner);

    // A new life in a new match: no kills, damage or chain, payback ready.
    void Init();
    void IncKill(Character* victim);
    // The player died: every damage record is cleared and payback is ready again.
    void IncDeath();
    void ReceiveDamageFrom(Character* attacker, float damage);
    // Nothing is kept of damage dealt.
    void DealDamageTo(Character* victim, float damage);
    // The n-th most recent kill (1 = latest); null when the ring holds fewer than n.
    const Kill* GetLastKill(int n) const;
    // Milliseconds since the n-th most recent kill; −1 when there is none.
    int GetTimeSinceKill(int n) const;
    // The attacker (not the killer) that did the most recent-enough damage; null when none.
    Character* GetAssist(Character* killer);
    // Whether this player (the victim of `killer`) killed one of the killer's teammates within
    // the last 5000 ms.
    bool IsRevenge(Character* killer) const;
    void AddPlayer(Character* player);
    // The player leaves: its kills keep their times without a victim, its damage goes to 0.
    void RemovePlayer(Character* player);

    Character* GetOwner() const { return m_owner; }
    int GetKillChain() const { return m_killChain; }
    bool IsPaybackReady() const { return m_paybackReady; }
    const Damage& GetDamageRecord(int index) const { return m_damage[index]; }

private:
    friend class MultiplayerStatsManager;

    Character* m_owner;
    Kill m_kills[k_killRing];
    std::int32_t m_oldestKill = 0;
    std::int32_t m_nextKill = 0;
    Damage m_damage[k_damageRecords];
    std::int32_t m_killChain = 0;
    bool m_paybackReady = false;
};

class MultiplayerStatsManager
{
public:
    static constexpr int k_maxPlayers = 10;
    // A player earns the defuse-start award at most once in this many milliseconds.
    static constexpr int k_defuseStartPause = 5500;
    // Kills at most this far apart make a chain.
    static constexpr int k_killChainTime = 4999;
    // A kill of a teammate at most this long ago can be avenged.
    static constexpr int k_revengeTime = 5000;
    // The sound of an XP award and of a new rank.
    static constexpr int k_xpSound = 4781;
    static constexpr int k_rankUpSound = 4695;

    // The actions that earn experience (Experience::GetExperienceForAction).
    enum : int
    {
        ACTION_KILL = 0,
        ACTION_HEADSHOT = 1,
        ACTION_ASSIST = 2,
        ACTION_KILL_CHAIN = 3,
        ACTION_WIN_MATCH = 4,
        ACTION_CAPTURE_FLAG = 5,
        ACTION_RETURN_FLAG = 6,
        ACTION_RESCUE_FLAG = 7,
        ACTION_START_DEFUSE = 8,
        ACTION_DEFUSE_BOMB = 9,
        ACTION_KILL_DEFENDER_IN_ZONE = 10,
        ACTION_AVENGER = 11,
        ACTION_LOW_HEALTH_KILL = 12,
        ACTION_PAYBACK = 13,
        ACTION_FIRST_BLOOD = 14
    };

    MultiplayerStatsManager();
    virtual ~MultiplayerStatsManager();
    MultiplayerStatsManager(const MultiplayerStatsManager&) = delete;
    MultiplayerStatsManager& operator=(const MultiplayerStatsManager&) = delete;

    // A new match: no records, no defuse times, the rank of the profile's XP, the XP bar, and
    // the kill signatures unlocked now remembered without being announced.
    void Init();
    // A new record in the first free slot; nothing when all are taken.
    void PlayerConnected(Character* player);
    void PlayerDisconnected(Character* player);
    // The player's record, made when it has none; null when no slot is free.
    PlayerStats* GetStatsForPlayer(Character* player);
    // −1 when the player has no record.
    int GetPlayerId(Character* player) const;
    // True while the match is finished, or without a match synchroniser.
    bool IsMatchFinished() const;

    void IncHit(GameObject* attacker, GameObject* victim, float damage);
    void IncKill(GameObject* killer, GameObject* victim, bool headShot, bool knife);
    void IncCaptureFlag(Character* player);
    void IncReturnFlag(Character* player);
    void IncSaveFlag(Character* player);
    void IncStartDefuseBomb(Character* player);
    void IncCancelDefuseBomb(Character* player);
    void DefuseBombCompleted();
    void IncEndMatch(Character* player);
    void EarnXP(Character* player, Experience::eActions action);
    void EarnXPMP(Experience::eActions action);
    void LevelUp();
    void UpdateKillSignature();

    // The local player's rank (1 to 72) as last stored.
    int GetRank() const { return m_rank.rank; }
    std::uint64_t GetKillSignatureMask() const { return m_killSignatureMask; }
    PlayerStats* GetPlayerStats(int slot) const { return slot >= 0 && slot < k_maxPlayers ? m_players[slot] : nullptr; }
    int GetDefuseTime(int slot) const { return slot >= 0 && slot < k_maxPlayers ? m_defuseTimes[slot] : -1; }

    // The world's elapsed game time (ms); 0 without a world.
    static int Now();
    // Adds kills to the profile's count of the weapon's class (pistol, rocket launcher,
    // sub-machine gun, sniper rifle, assault rifle, heavy weapon, shotgun, tested in that order);
    // false, and nothing added, for a weapon of another class.
    static bool AddKillsByWeaponClass(GameSettings& profile, const Weapon& weapon, int kills);
    // The kill signatures unlocked by the profile now, bit i for signature i.
    static std::uint64_t UnlockedKillSignatures();

private:
    // The HUD's XP bar for the rank r of the table: maximum T[r] − T[r−1], value XP − T[r−1].
    // At the top rank there is no next threshold: the bar shows full.
    void SetXPBar(bool setMaximum);

    PlayerStats* m_players[k_maxPlayers] = {};
    std::int32_t m_defuseTimes[k_maxPlayers];
    RanksMP::Rank m_rank;
    std::uint64_t m_killSignatureMask = 0;
};

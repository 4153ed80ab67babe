#pragma once
// What the player does during one level: kills of each kind, shots and hits, elapsed time and
// the few conditions that trophies depend on. The world keeps one; the checkpoint file saves it
// and the debriefing shows and judges it. A few counters unlock a trophy of the profile
// themselves when they reach their threshold, in single player only.

class LevelStats
{
public:
    static constexpr int k_trophyFlagCount = 5;
    // The world whose single head shot on a single hit and kill earns a trophy even in a match.
    static constexpr int k_headShotTrophyWorld = 2836;

    LevelStats() = default;

    // The one-magazine streak ends (a reload, another weapon, a grenade or rocket kill).
    void ClearKillsWithOneMagazine();
    // A kill by the player; it extends the one-magazine streak unless the streak's weapon type
    // is the one that never counts.
    void IncKills();
    void IncFlashKills();
    // A head shot; on world 2836 with exactly one hit and one kill it earns its trophy.
    void IncHeadShots();
    void IncKillCams();
    void IncKillsWithOneMagazine();
    void IncMeleeKills();
    void IncTankKillsWithAirStrike();

    int m_kills = 0;
    int m_flashKills = 0;
    int m_headShots = 0;
    // Seconds.
    float m_elapsedTime = 0.f;
    int m_killCams = 0;
    int m_shotsFired = 0;
    int m_hits = 0;
    int m_meleeKills = 0;
    // Rockets fired by a character on a turret.
    int m_airStrikes = 0;
    // Bit n: the player shot with weapon type n.
    int m_weaponTypesUsed = 0;
    // The weapon type of the current one-magazine streak; −1 none.
    int m_streakWeaponType = -1;
    int m_killsWithOneMagazine = 0;
    int m_tankKillsWithAirStrike = 0;
    // 1: no checkpoint reload; 2: cleared by a level script; 3 and 4: only saved and restored;
    // 5: set by a turret's heat.
    bool m_trophyFlags[k_trophyFlagCount] = {true, true, true, true, false};

private:
    // counter + 1; the trophy 68/trophyIndex unlocks when the old value was threshold − 1, in
    // single player only.
    static void IncWithTrophy(int& counter, int threshold, int trophyIndex);
};

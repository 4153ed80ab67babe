/*
 * Counts what the player does in a level and unlocks profile trophies when counters reach fixed
 * marks. IncWithTrophy tests the value from before the increment, so a trophy is tied to one exact
 * step and not to every count past the mark. IncHeadShots tests other counters instead and has no
 * single-player check.
 */
#include "game/world/LevelStats.h"

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/world/Gameplay.h"

namespace {

// A match has a synchroniser; single player has none (nor has a world without a gameplay state).
bool isSinglePlayer()
{
    return !Gameplay::s_instance || !Gameplay::s_instance->GetWorldSynchronizer();
}

// Counters come back from the checkpoint file: they wrap as 32-bit counters rather than overflow.
int bump(int& counter)
{
    const int old = counter;
    counter = static_cast<int>(static_cast<unsigned>(counter) + 1u);
    return old;
}

void unlockTrophy(int trophyIndex)
{
    if (GameSettings* profile = GameSettings::GetInstance())
        profile->UnlockTrophy(GetConstant(68, trophyIndex));
}

} // namespace

void LevelStats::IncWithTrophy(int& counter, int threshold, int trophyIndex)
{
    const int old = bump(counter);
    // With threshold 5 the unlock comes when the old value is 4, on the fifth count; a counter
    // restored at 5 goes on without unlocking.
    if (old == threshold - 1 && isSinglePlayer())
        unlockTrophy(trophyIndex);
}

void LevelStats::ClearKillsWithOneMagazine()
{
    m_killsWithOneMagazine = 0;
    m_streakWeaponType = -1;
}

void LevelStats::IncKills()
{
    bump(m_kills);
    if (m_streakWeaponType != -1 && m_streakWeaponType != GetConstant(71, 26))
        IncKillsWithOneMagazine();
}

void LevelStats::IncFlashKills() { IncWithTrophy(m_flashKills, 4, 3); }

void LevelStats::IncHeadShots()
{
    bump(m_headShots);
    const int worldId = Gameplay::s_instance ? Gameplay::s_instance->GetWorldToLoad() : -1;
    // Reads m_kills and m_hits as they stand, so both must already include this shot.
    if (worldId == k_headShotTrophyWorld && m_kills == 1 && m_hits == 1)
        unlockTrophy(19);
}

void LevelStats::IncKillCams() { IncWithTrophy(m_killCams, 5, 16); }

void LevelStats::IncKillsWithOneMagazine() { IncWithTrophy(m_killsWithOneMagazine, 5, 15); }

void LevelStats::IncMeleeKills() { IncWithTrophy(m_meleeKills, 15, 44); }

void LevelStats::IncTankKillsWithAirStrike() { IncWithTrophy(m_tankKillsWithAirStrike, 2, 46); }

// The multiplayer half of the profile: the name, the selections and the experience of each
// mode, the rank, the career statistics and the trophies they unlock.

#include <cstring>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/KillSignaturesMP.h"

// The link is looked up afresh on each call, so the getters and setters below switch between the
// two sets of values as soon as the connection type changes. Without an application or a link the
// answer is false and the Wi-Fi values apply.
bool GameSettings::IsOnlineMode()
{
    const Application* app = Application::s_instance;
    const Comms* comms = app ? app->GetComms() : nullptr;
    return comms && comms->GetConnectionType() == NetworkCst::CONNECTION_ONLINE;
}

void GameSettings::SetMultiplayerName(const char* name)
{
    // A null or empty name is swapped for a string-manager text before the length is measured, so
    // the limit below covers the substitute too.
    if (!name || !name[0])
    {
        const StringMgr* strings = StringMgr::Get();
        name = strings ? strings->GetString(GetConstant(83, 527)) : "";
    }
    std::size_t length = std::strlen(name);
    // The buffer holds 15 bytes of name and a terminator: a 20-byte name keeps its first 15 bytes
    // and the zero goes to index 15. The limit counts bytes, not characters.
    if (length > static_cast<std::size_t>(k_nameLength))
        length = k_nameLength;
    std::memcpy(m_mpName, name, length);
    m_mpName[length] = '\0';
}

int GameSettings::GetPrimaryWeapon() const { return IsOnlineMode() ? m_onlinePrimary : m_wifiPrimary; }
int GameSettings::GetSecondaryWeapon() const { return IsOnlineMode() ? m_onlineSecondary : m_wifiSecondary; }
int GameSettings::GetSkill() const { return IsOnlineMode() ? m_onlineSkill : m_wifiSkill; }
int GameSettings::GetXP() const { return IsOnlineMode() ? m_onlineXP : m_wifiXP; }

void GameSettings::SetPrimaryWeapon(int weapon)
{
    // The XP checked belongs to the same mode that receives the weapon, so one earned online
    // cannot be chosen for Wi-Fi until the Wi-Fi XP unlocks it as well. A refusal leaves the
    // selection as it was.
    if (!RanksMP::HasWeapon(RanksMP::GetUnlockedItemsForXp(GetXP()), weapon))
        return;
    (IsOnlineMode() ? m_onlinePrimary : m_wifiPrimary) = weapon;
}

void GameSettings::SetSecondaryWeapon(int weapon)
{
    if (!RanksMP::HasWeapon(RanksMP::GetUnlockedItemsForXp(GetXP()), weapon))
        return;
    (IsOnlineMode() ? m_onlineSecondary : m_wifiSecondary) = weapon;
}

void GameSettings::SetSkill(SkillsMP::eSkills skill) { (IsOnlineMode() ? m_onlineSkill : m_wifiSkill) = skill; }

void GameSettings::AddXP(int n)
{
    // Both branches are members of the same type, so the conditional yields the member itself and
    // Accumulate changes it in place.
    Accumulate(IsOnlineMode() ? m_onlineXP : m_wifiXP, n);
}

void GameSettings::SetXP(int xp) { (IsOnlineMode() ? m_onlineXP : m_wifiXP) = xp; }

// The rank is worked out from the XP on each call instead of being stored, so it cannot fall out
// of step with it.
int GameSettings::GetRankWifi() const { return RanksMP::RankForXp(m_wifiXP, RanksMP::CurrentTable()); }
int GameSettings::GetRankOnline() const { return RanksMP::RankForXp(m_onlineXP, RanksMP::CurrentTable()); }

int GameSettings::GetMPTotalKill() const
{
    return m_mpKillsKnife + m_mpKillsRPG + m_mpKillsSMG + m_mpKillsPistol + m_mpKillsSniper + m_mpKillsAssault +
           m_mpKillsShotgun;
}

void GameSettings::AddWithTrophy(std::int32_t& counter, int n, int threshold, int trophyIndex)
{
    Accumulate(counter, n);
    // The test looks at the total after the addition, so a step may jump past the threshold: 98
    // plus 3 gives 101 and unlocks a trophy set at 100. Later calls above the threshold request
    // the unlock again.
    if (counter >= threshold)
        UnlockTrophy(GetConstant(68, trophyIndex));
}

void GameSettings::AddMPHeadshot(int n) { AddWithTrophy(m_mpHeadshots, n, 100, 29); }
void GameSettings::AddMPFlagSteal(int n) { AddWithTrophy(m_mpFlagSteals, n, 50, 45); }
void GameSettings::AddMPBombDefuse(int n) { AddWithTrophy(m_mpBombDefuses, n, 50, 6); }
void GameSettings::AddMPKillRPG(int n) { AddWithTrophy(m_mpKillsRPG, n, 100, 36); }
void GameSettings::AddMPKillSMG(int n) { AddWithTrophy(m_mpKillsSMG, n, 100, 41); }
void GameSettings::AddMPKillPistol(int n) { AddWithTrophy(m_mpKillsPistol, n, 75, 35); }
void GameSettings::AddMPKillSniper(int n) { AddWithTrophy(m_mpKillsSniper, n, 100, 43); }
void GameSettings::AddMPKillAssault(int n) { AddWithTrophy(m_mpKillsAssault, n, 100, 2); }
void GameSettings::AddMPKillShotgun(int n) { AddWithTrophy(m_mpKillsShotgun, n, 100, 42); }
void GameSettings::AddMPKillHeavy(int n) { AddWithTrophy(m_mpKillsHeavy, n, 100, 18); }

void GameSettings::SetMPMaxKillChain(int chain)
{
    // Keeps a maximum, not a sum: with 7 stored, a chain of 5 changes nothing and 9 replaces it.
    if (chain > m_mpMaxKillChain)
        m_mpMaxKillChain = chain;
}

void GameSettings::SetKillSignature(int signature)
{
    m_killSignature = signature;
    SaveSettings();
}

void GameSettings::ResetMultiplayerOfflineXP()
{
    // Only the Wi-Fi selections and XP go back to their starting values; the online set and the
    // career statistics are kept.
    m_wifiPrimary = RanksMP::GetDefaultPrimaryWeapon();
    m_wifiSecondary = RanksMP::GetDefaultSecondaryWeapon();
    m_wifiSkill = -1;
    m_wifiXP = 0;
    SaveSettings();
}

void GameSettings::ValidateMPSettings()
{
    // A stored −1 counts as no selection. Both modes are filled whatever the current link, and the
    // defaults are assigned directly, without the XP check of the setters.
    if (m_onlinePrimary == -1)
        m_onlinePrimary = RanksMP::GetDefaultPrimaryWeapon();
    if (m_wifiPrimary == -1)
        m_wifiPrimary = RanksMP::GetDefaultPrimaryWeapon();
    if (m_onlineSecondary == -1)
        m_onlineSecondary = RanksMP::GetDefaultSecondaryWeapon();
    if (m_wifiSecondary == -1)
        m_wifiSecondary = RanksMP::GetDefaultSecondaryWeapon();
    if (m_killSignature == -1)
    {
        // The first unlocked signature in table order wins. If none is unlocked the value stays −1
        // and the next call searches again.
        for (int i = 0; i < KillSignaturesMP::k_count; ++i)
            if (KillSignaturesMP::killSignatures[i].IsUnlocked(*this))
            {
                m_killSignature = i;
                break;
            }
    }
}

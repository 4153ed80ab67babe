/*
 * Answers the text commands that the menu movie sends for multiplayer and writes the results back
 * into the movie. OnMultiplayerFSCommand compares the command with one literal after another and
 * runs the first branch that matches; OnOnlineFSCommand gets its turn partway down, ahead of the
 * match settings. The helpers above it fill pages from the saved profile or carry match settings
 * between the profile and the movie's global variables. Clips are looked up by path on each call,
 * and a page that is not found is skipped. The local search keeps its state in s_timer, s_counter,
 * s_subMenuState and m_serverPage, which MPWFSearch and MPWFJoin prepare for the commands that
 * poll.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "game/app/Application.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/MultiplayerStatsManager.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/CLobbyParameterAndQuery.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuMPHelpers.h"
#include "game/ui/MenuManager.h"
#include "game/ui/ProgressBar.h"
#include "game/objects/Weapon.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

using namespace menump;

namespace {

// Discovery broadcasts of the local search page are spaced by this much, and the list of
// servers is refreshed every so many broadcasts.
const std::uint32_t k_discoveryIntervalMs = 250;
// The counter falls by one per broadcast, and broadcasts are more than 250 ms apart, so 20 of them
// put over five seconds between two refreshes of the list.
const int k_broadcastsPerRefresh = 20;
const int k_textSize = 256;

// Falls back to plain decimal digits when there is no string manager, so callers can join the
// result to other text without a check.
std::string amount(int value)
{
    StringMgr* strings = Strings();
    return strings ? strings->formatAmount(value, false, false) : std::to_string(value);
}

// The fallback is an empty string and not null, because the result goes straight into text fields
// and into the argument lists of FormatArgs.
const char* stringOf(int id)
{
    StringMgr* strings = Strings();
    return strings ? strings->GetString(id) : "";
}

// The path is resolved from the start clip, and a field that is not found is skipped. The start is
// often itself an unchecked lookup result, so it can be null here.
void setTextAt(RenderFX* fx, reel::character* start, const char* path, const char* text)
{
    if (reel::character* field = FindBelow(fx, path, start))
        fx->SetText(field, text, false);
}

// The button's look: "released" for the chosen entry, "idle" for another enabled one,
// "disabled" otherwise.
void showChoice(RenderFX* fx, reel::character* button, bool enabled, bool chosen)
{
    // The lists are drawn by count, without asking how many buttons the movie has, so an entry
    // without a button ends here.
    if (!button)
        return;
    fx->SetEnabled(button, enabled);
    // Enabled is tested before chosen, so an entry that is still stored as the choice but is
    // locked shows "disabled" and not "released".
    fx->GotoFrame(button, enabled ? (chosen ? "released" : "idle") : "disabled", false);
}

// Redraws the signature page from the profile and the signature table. A signature is selectable
// only if it is unlocked and has a text; a locked one shows its unlock condition in the place of
// its name.
void refreshKillSignatures(RenderFX* fx)
{
    reel::character* sign = fx ? fx->Find("menu_multiplayerSign") : nullptr;
    if (!sign)
        return;
    reel::character* content = FindBelow(fx, "allSignature.mc_content", sign);
    const int chosen = GameSettings::GetInstance()->GetKillSignature();
    SetMember(sign, "setSign", reel::as_value(chosen));
    char path[32];
    char text[k_textSize];
    for (int i = 0; i < KillSignaturesMP::k_count; ++i)
    {
        // The table index is also the number in the button's name and the value kept in the
        // profile: entry 3 is drawn on btn_sign3 and is marked when the stored signature is 3.
        // Reordering the table would therefore change what a saved choice means.
        const KillSignaturesMP::KillSignature& signature = KillSignaturesMP::killSignatures[i];
        std::snprintf(path, sizeof(path), "btn_sign%d", i);
        reel::character* button = FindBelow(fx, path, content);
        reel::character* label = FindBelow(fx, "signName", button);
        bool enabled = false;
        if (signature.IsUnlocked())
        {
            // A text of -1 means there is no name to show. Such an entry keeps the label it had
            // and stays disabled, even when it is unlocked.
            if (signature.text != -1)
            {
                setTextAt(fx, label, "lbl", stringOf(signature.text));
                enabled = true;
            }
        }
        else if (signature.text != -1)
        {
            const int condition = KillSignaturesMP::GetKillSignatureConditionString(
                static_cast<KillSignaturesMP::eKillSignaturesConditions>(signature.condition));
            // A condition of -1 has no string, so an empty format takes its place and -1 is not
            // looked up as a string id. The threshold is the format's only argument.
            FormatArgs(text, sizeof(text), condition == -1 ? "" : stringOf(condition), {amount(signature.threshold)});
            setTextAt(fx, label, "lbl", text);
        }
        showChoice(fx, button, enabled, i == chosen);
    }
}

// One list of the loadout page: the buttons in the order of the sorted list, the icons of
// their items, the locked notes.
void refreshWeaponList(RenderFX* fx, reel::character* selector, const RanksMP::Rank& rank,
                       const std::vector<RanksMP::UnlockRank>& sorted, const char* list, const char* choice,
                       int equipped)
{
    char path[64];
    char text[k_textSize];
    for (std::size_t k = 0; k < sorted.size(); ++k)
    {
        // Two numberings meet here. The button is named by the place k in the sorted list, while
        // the gun's frame and the locked note go by the weapon id. If the entry at k = 2 has id 7,
        // btn_weapon2 shows gun frame 7 and its note is title7.
        const RanksMP::UnlockRank& entry = sorted[k];
        std::snprintf(path, sizeof(path), "%s.mc_content.btn_weapon%d", list, static_cast<int>(k));
        // The button has to be found now, because the path buffer is written again for the locked
        // note below.
        reel::character* button = FindBelow(fx, path, selector);
        const bool unlocked = RanksMP::HasWeapon(rank, entry.id);
        if (!unlocked)
        {
            // The note gives the rank at which the weapon unlocks. It is written only for locked
            // weapons; for the others the text is left as it was.
            std::snprintf(path, sizeof(path), "%s.locked.title%d.lbl", choice, entry.id);
            FormatArgs(text, sizeof(text), Text81(171), {std::to_string(entry.rank)});
            setTextAt(fx, selector, path, text);
        }
        if (reel::character* gun = FindBelow(fx, "gun", button))
            fx->GotoFrame(gun, entry.id, false);
        showChoice(fx, button, unlocked, entry.id == equipped);
    }
}

// Redraws the whole loadout page. The XP gives one rank record, and that record decides which
// weapons and skills are unlocked and how many grenades there are. The profile is only read: the
// replacements made below for a locked choice are for display and are not stored.
void refreshWeaponSelector(RenderFX* fx)
{
    reel::character* selector = fx ? fx->Find("menu_weaponsSelector") : nullptr;
    if (!selector)
        return;
    GameSettings* profile = GameSettings::GetInstance();
    const int xp = profile->GetXP();
    const RanksMP::Rank rank = RanksMP::GetUnlockedItemsForXp(xp);
    int primary = profile->GetPrimaryWeapon();
    // A negative id means that nothing was chosen. A weapon that the current rank does not include
    // is treated the same way, so the list marks the default as equipped and not a locked button.
    if (primary < 0 || !RanksMP::HasWeapon(rank, primary))
        primary = RanksMP::GetDefaultPrimaryWeapon();
    int secondary = profile->GetSecondaryWeapon();
    if (secondary < 0 || !RanksMP::HasWeapon(rank, secondary))
        secondary = RanksMP::GetDefaultSecondaryWeapon();
    int skill = profile->GetSkill();
    // The unlocked skills are a bit mask with bit n for skill id n: a mask of binary 101 unlocks
    // ids 0 and 2 but not 1. The range is tested first because shifting by a negative amount or by
    // the full width or more is undefined.
    auto skillUnlocked = [&](int id) { return id >= 0 && id < 32 && ((rank.skills >> id) & 1u); };
    // There is no default skill to fall back on, as there is for weapons. With -1 no skill button
    // is drawn as chosen.
    if (!skillUnlocked(skill))
        skill = -1;

    // Ranks count from 1 and frames from 0, so rank 1 shows frame 0.
    if (reel::character* icon = FindBelow(fx, "PlayerInfos.icon", selector))
        fx->GotoFrame(icon, rank.rank - 1, false);
    std::string xpText = Text81(11);
    // The XP table is indexed from 0 and ranks count from 1, so the entry at index rank is the
    // threshold of the following rank: at rank 3 the text ends in entry 3. The top rank has no
    // such entry, and reading it would run past the table, so only the XP is shown.
    if (rank.rank >= RanksMP::k_rankCount)
        xpText += amount(xp);
    else
        xpText += amount(xp) + "/" + amount(CurrentXpTable()[rank.rank]);
    setTextAt(fx, selector, "PlayerInfos.XP", xpText.c_str());
    setTextAt(fx, selector, "PlayerInfos.rankName", stringOf(rank.nameText));

    char path[64];
    char text[k_textSize];
    // Has to stay ahead of the loop, which reads the sorted list that this call prepares.
    RanksMP::LazyInitializationSortedSkills();
    for (std::size_t k = 0; k < RanksMP::SortedSkills.size(); ++k)
    {
        // As with the weapons, k names the button, while the id selects the icon frame, the mask
        // bit and the title fields.
        const RanksMP::UnlockRank& entry = RanksMP::SortedSkills[k];
        std::snprintf(path, sizeof(path), "skill.mc_content.btn_skill%d", static_cast<int>(k));
        reel::character* button = FindBelow(fx, path, selector);
        if (reel::character* icon = FindBelow(fx, "skill", button))
            fx->GotoFrame(icon, entry.id, false);
        const bool unlocked = skillUnlocked(entry.id);
        showChoice(fx, button, unlocked, entry.id == skill);
        // An id outside the skill range would read past the level array, so it is described at
        // level 0.
        const int level = entry.id >= 0 && entry.id < SkillsMP::SKILL_COUNT ? rank.skillLevels[entry.id] : 0;
        const SkillsMP::Skill value = SkillsMP::GetSkill(static_cast<SkillsMP::eSkills>(entry.id), level);
        // Sign and size are separate arguments: a value of -15 passes "-" and "15", and a value of
        // 15 passes "+" and "15". The value is widened before it is negated because the lowest int
        // has no positive counterpart in its own type.
        FormatArgs(text, sizeof(text), Text81(97),
                   {value.value < 0 ? "-" : "+", std::to_string(value.value < 0 ? -static_cast<long long>(value.value)
                                                                                : value.value),
                    stringOf(value.nameText)});
        std::snprintf(path, sizeof(path), "SkillsChoice.skill.title%d.lbl", entry.id);
        setTextAt(fx, selector, path, text);
        // The title above is written for locked skills too, so the player can read what a skill
        // does before reaching it; the locked note is added to it.
        if (!unlocked)
        {
            FormatArgs(text, sizeof(text), Text81(171), {std::to_string(entry.rank)});
            std::snprintf(path, sizeof(path), "SkillsChoice.locked.title%d.lbl", entry.id);
            setTextAt(fx, selector, path, text);
        }
    }

    // Both weapon lists are prepared by this one call, which must come before either is drawn.
    RanksMP::LazyInitializationSortedWeapon();
    refreshWeaponList(fx, selector, rank, RanksMP::SortedPrimaryWeapons, "primary", "PrimaryChoice", primary);
    refreshWeaponList(fx, selector, rank, RanksMP::SortedSecondaryWeapons, "secondary", "SecondaryChoice", secondary);

    // The grenade counts come from the rank record alone; the player has no choice to make here.
    setTextAt(fx, selector, "grenade0.number", std::to_string(rank.fragGrenades).c_str());
    setTextAt(fx, selector, "grenade1.number", std::to_string(rank.flashGrenades).c_str());
}

// Copies the saved match settings into global variables of the movie. saveSettings reads the
// settings back under the same names, so a name changed in one must be changed in the other. The
// variables about the host and the kind of connection are set only while a synchronizer exists.
void loadSettings()
{
    MenuManager* menus = MenuManager::s_instance;
    if (!menus)
        return;
    GameSettings* profile = GameSettings::GetInstance();
    const MultiplayerMatchSettings& settings = profile->Multiplayer();
    // The movie works with map indices and the profile with world ids, so the value is converted
    // here and converted back in saveSettings. With a world id of -1 the variable keeps its
    // earlier value.
    if (settings.GetWorldId() != -1)
        menus->SetGlobalVariable("_multiplayerLevel",
                                 reel::as_value(WorldSynchronizer::WorldIdToMapIndex(settings.GetWorldId())));
    menus->SetGlobalVariable("_multiplayerMatchType", reel::as_value(settings.GetMatchType()));
    menus->SetGlobalVariable("_autoLock", reel::as_value(settings.IsAutoLock()));
    menus->SetGlobalVariable("_timeLimit", reel::as_value(settings.GetTimeLimit()));
    menus->SetGlobalVariable("_scoreLimit", reel::as_value(settings.GetScoreLimit()));
    menus->SetGlobalVariable("_regeneration", reel::as_value(settings.IsRegeneration()));
    menus->SetGlobalVariable("_HostPrivate", reel::as_value(settings.IsThirdFlag()));
    menus->SetGlobalVariable("_maxPlayer", reel::as_value(settings.GetMaxPlayers()));
    menus->SetGlobalVariable("_multiplayerName", reel::as_value(profile->GetMultiplayerName()));
    menus->SetGlobalVariable("_selectedCharacter", reel::as_value(profile->GetMultiplayerModelId()));
    WorldSynchronizer* synchronizer = Synchronizer();
    if (!synchronizer)
        return;
    menus->SetGlobalVariable("_isPlayerHost", reel::as_value(synchronizer->IsMatchHost()));
    if (const Comms* comms = Transport())
    {
        const int type = comms->GetConnectionType();
        // A connection type outside 0 to 2 has no name here and leaves the movie's variable
        // unchanged.
        const char* name = type == 0 ? "wifi" : type == 1 ? "bluetooth" : type == 2 ? "piazza" : nullptr;
        if (name)
            menus->SetGlobalVariable("_typeCommunication", reel::as_value(name));
    }
}

// Numbers of the movie truncated to integers; anything else reads as 0.
int globalInt(MenuManager& menus, const char* name)
{
    const double value = menus.GetGlobalVariable(name).to_number();
    // Written as a negated range test so that NaN, which fails both comparisons, also ends up as
    // 0. Converting a double that does not fit an int is undefined, so the test must come first.
    // 3.9 gives 3, -3.9 gives -3 and 3000000000 gives 0.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    return static_cast<int>(value);
}

bool globalBool(MenuManager& menus, const char* name) { return menus.GetGlobalVariable(name).to_bool(); }

// Reads the movie's variables into the profile and saves it. If this device owns the online room
// and something changed, the new settings are sent to the room as well.
void saveSettings()
{
    MenuManager* menus = MenuManager::s_instance;
    if (!menus)
        return;
    GameSettings* profile = GameSettings::GetInstance();
    MultiplayerMatchSettings& settings = profile->Multiplayer();
    // The settings are a reference into the profile and are changed in place, so this copy must be
    // made before the first setter runs. It is what the comparison below detects a change against.
    const MultiplayerMatchSettings before = settings;
    settings.SetWorldId(WorldSynchronizer::MapIndexToWorldId(globalInt(*menus, "_multiplayerLevel")));
    // Only the low three bits are kept, so the stored type lies between 0 and 7: 3 stays 3 and 9
    // becomes 1.
    settings.SetMatchType(globalInt(*menus, "_multiplayerMatchType") & 7);
    settings.SetAutoLock(globalBool(*menus, "_autoLock"));
    settings.SetTimeLimit(globalInt(*menus, "_timeLimit"));
    settings.SetScoreLimit(globalInt(*menus, "_scoreLimit"));
    settings.SetRegeneration(globalBool(*menus, "_regeneration"));
    // Four bits are kept, which limits the value to 0 to 15.
    settings.SetMaxPlayers(globalInt(*menus, "_maxPlayer") & 15);
    settings.SetThirdFlag(globalBool(*menus, "_HostPrivate"));
    // Saved ahead of the online checks, so the settings are stored locally even when the function
    // returns early below.
    profile->SaveSettings();

    const Comms* comms = Transport();
    MerlinManager* online = Online();
    // The match's host on an online link is the room's owner, as the lobby client tells it.
    const bool onlineHost = comms && comms->GetConnectionType() == 2 && WorldSynchronizer::OwnsOnlineRoom();
    // Comparing the raw bytes covers all the settings at once. Closing the page without a change
    // sends nothing to the room.
    if (!onlineHost || !online ||
        std::memcmp(before.Bytes(), settings.Bytes(), MultiplayerMatchSettings::k_size) == 0)
        return;
    // The length sent below is found with strlen, so the text must end in a zero byte; the buffer
    // starts out filled with zeros. UpdateLobbyPage reads a room's settings with the matching
    // ReadFromGameParam.
    char parameters[128] = {};
    settings.WriteToGameParam(parameters);
    if (KestrelMPLobby* client = online->GetLobbyClient())
    {
        CLobbyParameterAndQuery query;
        // The same text travels twice: as parameter 0 of the query and as the game parameter
        // itself.
        query.SetParameterValue(0, parameters);
        client->mpSendSetGameParameter(parameters, static_cast<int>(std::strlen(parameters)), &query);
    }
    online->SetOnlineSubState(MerlinManager::SUBSTATE_JOINING_ROOM);
}

} // namespace

// Names must match exactly, including case, while the page kinds given as arguments are compared
// without case. A null command is ignored. A null argument becomes an empty string, so the
// branches can parse or compare it without a check. Transport, application and menu pointers can
// be null, and the branches test them where they are used.
void MenuBase::OnMultiplayerFSCommand(const char* command, const char* argument)
{
    if (!command)
        return;
    if (!argument)
        argument = "";
    auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
    RenderFX* fx = GetMenuFX();
    // The same movie under a second type: fx serves for work on clips and frames, menus for the
    // page stack.
    MenuFX* menus = GetMenuFX();
    Application* app = Application::s_instance;
    GameSettings* profile = GameSettings::GetInstance();
    Comms* comms = Transport();

    // Profile and statistics.
    if (is("MPUnlockAllRanks"))
        profile->SetXPWifi(CurrentXpTable()[RanksMP::k_rankCount - 1]);
    else if (is("MPUnlockOneRank"))
    {
        // The first threshold above the current XP is the next rank's, provided the table rises.
        // With thresholds 0, 100 and 300 and an XP of 150, entry 2 is the first above and the XP
        // becomes 295, five short of the rank. Without the break the loop would go on to the later
        // ranks.
        const int* table = CurrentXpTable();
        const int xp = profile->GetXPWifi();
        // At the top rank no threshold lies above: the XP stays.
        for (int i = 1; i < RanksMP::k_rankCount; ++i)
            if (table[i] > xp)
            {
                profile->SetXPWifi(table[i] - 5);
                break;
            }
        // The experience bar shows the rank all but reached.
        Gameplay* gameplay = Gameplay::s_instance;
        // The bar exists only with a HUD. Without one the XP is still changed and just the display
        // is skipped.
        Hud* hud = gameplay ? gameplay->GetHud() : nullptr;
        if (ProgressBar* experience = hud ? hud->m_progressBars[Hud::k_experienceBar] : nullptr)
            experience->SetPercent(99.f);
    }
    else if (is("MPAddKill"))
    {
        // The kills count by the class of the player's current weapon, as a match's kills do;
        // outside a level there is no weapon and nothing is added.
        World* world = Gameplay::s_instance ? Gameplay::s_instance->GetWorld() : nullptr;
        Character* player = world ? world->GetMainCharacter() : nullptr;
        if (Weapon* weapon = player ? player->GetCurrentWeapon() : nullptr)
            MultiplayerStatsManager::AddKillsByWeaponClass(*profile, *weapon, LastDigits(argument, 3));
    }
    else if (is("MPAddDeath"))
        profile->AddMPDeath(LastDigits(argument, 3));
    else if (is("MPAddHeadshot"))
        profile->AddMPHeadshot(LastDigits(argument, 3));
    else if (is("MPResetSavedStats"))
        profile->ResetMultiplayerOfflineXP();
    else if (is("MPSetSignatures"))
        profile->SetKillSignature(LastDigits(argument, 2));
    else if (is("MPrefreshKillSign"))
        refreshKillSignatures(fx);
    else if (is("MPRefreshPlayerStats"))
    {
        const MerlinManager* online = Online();
        const BrimfallLeaderboard* board = online ? online->GetBrimfallLeaderboard() : nullptr;
        // The argument picks the source: "piazza" the leaderboard, "wifi" and "bluetooth" the same
        // local counters. Any other argument, and "piazza" while the board is not ready, falls to
        // the last branch and shows zeros.
        const bool piazza = strcasecmp(argument, "piazza") == 0;
        // The own record is the player's only once a ranking answer has been read: before the
        // first answer it is all zeros, and while a new request is out it is the last one's.
        if (piazza && board && board->IsReady())
        {
            const int* stats = board->GetOwnEntry().stats;
            // Showing the page also changes the profile: the ranking's points replace the online
            // XP held there.
            profile->SetXPOnline(stats[BrimfallLeaderboard::STAT_POINTS]);
            RefreshPlayerStats(stats[BrimfallLeaderboard::STAT_POINTS], stats[BrimfallLeaderboard::STAT_KILLS],
                               stats[BrimfallLeaderboard::STAT_DEATHS], stats[BrimfallLeaderboard::STAT_MATCHES]);
        }
        else if (strcasecmp(argument, "wifi") == 0 || strcasecmp(argument, "bluetooth") == 0)
            RefreshPlayerStats(profile->GetXPWifi(), profile->m_mpWifiKills, profile->m_mpWifiDeaths,
                               profile->m_mpWifiMatches);
        else
            RefreshPlayerStats(0, 0, 0, 0);
    }
    else if (is("MPRefreshIGMPlayerStats"))
    {
        if (const WorldSynchronizer* synchronizer = Synchronizer())
            RefreshIGMPlayerStats(profile->GetXP(), synchronizer->GetPlayerMatchXP(), synchronizer->GetPlayerKills(),
                                  synchronizer->GetPlayerDeaths());
    }
    // Loadout.
    else if (is("MPOpenWeaponsSelector"))
    {
        // The HUD opens the loadout at its next weapon-selection update, once nothing blocks it.
        Gameplay* gameplay = Gameplay::s_instance;
        if (Hud* hud = gameplay ? gameplay->GetHud() : nullptr)
            hud->m_weaponCustomisationPending = true;
    }
    else if (is("MPWeaponSelectionCompleted"))
    {
        Gameplay* gameplay = Gameplay::s_instance;
        // A negative marker means that a selection may still be completed. Setting it to 0 makes a
        // repeated command do nothing until MPWeaponSelectionIsHiding puts it back to -1.
        if (gameplay && gameplay->m_weaponSelectionMarker < 0)
        {
            gameplay->m_weaponSelectionMarker = 0;
            gameplay->SetWeaponSelectionCompleted(true);
        }
    }
    else if (is("MPWeaponSelectionIsHiding"))
    {
        if (Gameplay* gameplay = Gameplay::s_instance)
            gameplay->m_weaponSelectionMarker = -1;
    }
    else if (is("MPShowWeaponSelector"))
    {
        if (Gameplay* gameplay = Gameplay::s_instance)
        {
            // The HUD leaves its pause before the loadout is opened. A missing HUD does not keep
            // the loadout from opening.
            if (Hud* hud = gameplay->GetHud())
                hud->UnPause(true);
            gameplay->CustomizeWeaponMP();
        }
    }
    else if (is("MPrefreshWeaponSelector"))
        refreshWeaponSelector(fx);
    else if (is("MPSetPrimaryGun"))
        profile->SetPrimaryWeapon(LastDigits(argument, 2));
    else if (is("MPSetSecondaryGun"))
        profile->SetSecondaryWeapon(LastDigits(argument, 2));
    else if (is("MPSetSkill"))
    {
        // Clearing the skill is a case of its own: the whole text is compared with "-1" before any
        // digits are read from it.
        if (std::strcmp(argument, "-1") == 0)
            profile->SetSkill(SkillsMP::SKILL_NONE);
        else
        {
            const int skill = LastDigits(argument, 2);
            const RanksMP::Rank rank = RanksMP::GetUnlockedItemsForXp(profile->GetXP());
            // The skill is checked against the rank's mask before it is stored. With a mask of
            // binary 110, skills 1 and 2 are accepted and skill 0 is ignored, leaving the earlier
            // choice in place. The test against 32 keeps the shift in range.
            if (skill < 32 && ((rank.skills >> skill) & 1u))
                profile->SetSkill(static_cast<SkillsMP::eSkills>(skill));
        }
    }
    else if (is("MPSetMultiName"))
        profile->SetMultiplayerName(argument);
    else if (is("MPStopMatch"))
    {
        if (WorldSynchronizer* synchronizer = Synchronizer())
        {
            synchronizer->FinishMatch();
            // A client ends the match for itself only; the host goes on to request the stop.
            if (synchronizer->IsMatchHost())
                synchronizer->RequestStopMatch();
        }
    }
    // Bluetooth entries.
    else if (is("MPBluetooth"))
    {
        // Without Bluetooth the page does not change: an alert appears and the focus is reset so
        // that the current menu can be used again.
        if (app && app->m_bluetoothAvailable)
        {
            if (menus)
                menus->PushMenu("menu_multiplayerlocal");
        }
        else
        {
            if (app)
                app->ShowAlert("", Message(57), "OK");
            if (fx)
                fx->ResetFocus(0);
        }
    }
    else if (is("MPSetHasBluetooth"))
    {
        // The movie gets the words "true" and "false" as text, not a boolean, the same form
        // ShowRoom uses for validServer. With no application the answer is "false".
        SetMember(Clip(*this), "_allowBluetooth",
                  reel::as_value(app && app->m_bluetoothAllowed ? "true" : "false"));
    }
    else if (is("MPBTStartGame"))
        StartMatchBluetooth();
    else if (is("MPBTSearch"))
        m_serverPage = 0;
    else if (is("MPBTJoin") || is("MPBTStopJoining") || is("MPBTHostWaiting"))
    {
    }
    else if (is("MPBTHost"))
        s_subMenuState = 6;
    // Local Wi-Fi matches.
    else if (is("MPLocalWiFi"))
        PushWhenWifi(menus, "menu_multiplayerlocal");
    else if (is("MPWFHost"))
    {
        // Hosting passes true here, where searching and returning from a join pass false.
        if (app)
            app->StartNetCommunication(NetworkCst::CONNECTION_LOCAL_WIFI, true, nullptr, 0);
        // Bytes 4 and 5 of the raw settings are cleared, as StartMatchBluetooth does. Both places
        // depend on the layout of that record and must change with it.
        profile->Multiplayer().Bytes()[4] = 0;
        profile->Multiplayer().Bytes()[5] = 0;
    }
    else if (is("MPWFJoin"))
    {
        // The number is the server's index in the transport's list plus one. A number outside
        // the list moves no server (the transport refuses the slot); the join goes on with
        // whatever slot 0 holds.
        const int slot = Slot(argument);
        if (comms)
        {
            // The chosen server goes to slot 0 before connecting, because Connect below and the
            // check in MPWFClientWaiting both look at that slot.
            comms->MoveDeviceToSlotZero(static_cast<unsigned>(slot));
            if (comms->GetDevice(0))
                comms->Connect(0);
        }
        // The waiting page opens even when no connection was started. MPWFClientWaiting then finds
        // no connection and turns the page to "ClientFailed".
        if (menus)
        {
            menus->PushMenu("menu_multiplayerwaiting");
            menus->GotoFrame("menu_multiplayerwaiting", "ClientConnecting", true);
        }
        // Any state other than 4 lets MPWFClientWaiting report a failure, so a new join clears the
        // mark left by an earlier one.
        s_subMenuState = 1;
    }
    else if (is("MPWFStopJoining"))
    {
        if (app)
        {
            // The link is closed first and then opened again without hosting, which puts the
            // device back where MPWFSearch had it, ready to look for servers.
            app->EndNetCommunication();
            app->StartNetCommunication(NetworkCst::CONNECTION_LOCAL_WIFI, false, nullptr, 0);
        }
    }
    else if (is("MPWFClientWaiting"))
    {
        // Sent repeatedly while the player waits. State 4 records that the failure page is already
        // up, so the frame is not set again on each poll.
        if (s_subMenuState != 4 && (!comms || !comms->m_alreadyConnected || !comms->GetDevice(0)))
        {
            if (fx)
                fx->GotoFrame("menu_multiplayerwaiting", "ClientFailed", true);
            s_subMenuState = 4;
        }
    }
    else if (is("MPWFFindServer"))
    {
        // A host or a connected client has nothing to search for. Timer and counter keep their
        // values.
        if (!comms || comms->m_isHost || comms->m_alreadyConnected)
            return;
        const std::uint32_t now = Application::RealTime();
        // The movie may poll far more often than broadcasts are wanted, so the command does
        // nothing until the interval has passed. MPWFSearch sets the timer to 0, which lets the
        // first poll broadcast without waiting once the clock is past 250 ms.
        if (now - s_timer > k_discoveryIntervalMs)
        {
            comms->DiscoverServers();
            s_timer = now;
            s_counter -= 1;
        }
        // A counter that never was set refreshes at once and starts again from the full count.
        if (s_counter <= 0)
        {
            // The list is refreshed before UpdateNavigationVariable, which counts its devices to
            // decide whether more pages exist.
            comms->UpdateServerDiscoveredList();
            s_counter = k_broadcastsPerRefresh;
            UpdateNavigationVariable();
        }
    }
    else if (is("MPWFSearch"))
    {
        // A new search starts on the first page with a full counter, so polling alone refreshes
        // the list only after 20 broadcasts; MPWFUpdateRooms can do it sooner.
        m_serverPage = 0;
        if (app)
            app->StartNetCommunication(NetworkCst::CONNECTION_LOCAL_WIFI, false, nullptr, 0);
        s_timer = 0;
        s_counter = k_broadcastsPerRefresh;
    }
    else if (is("MPWFUpdateRooms"))
    {
        if (comms)
        {
            // The list is refreshed first and the next broadcast sent after it, so answers to that
            // broadcast are left to a later refresh.
            comms->UpdateServerDiscoveredList();
            comms->DiscoverServers();
        }
    }
    else if (is("MPWFUpdateCurrentPage") || is("MPBTUpdateCurrentPage"))
    {
        const int count = comms ? static_cast<int>(comms->CountNumDevices()) : 0;
        // Servers can vanish between two updates. If the page's first index no longer exists, the
        // list returns to page 0: with 8 per page and 8 servers, page 1 would start at index 8,
        // which is one past the last.
        if (m_serverPage * k_serversPerPage >= count)
            m_serverPage = 0;
        UpdateServerList(argument, m_serverPage, "btn_server", false);
    }
    else if (is("MPWFGetMoreRooms") || is("MPBTGetMoreRooms"))
    {
        const int count = comms ? static_cast<int>(comms->CountNumDevices()) : 0;
        // The comparison lets an exactly full page advance: with 8 per page and 8 servers, 8 is
        // not above 8 and the page becomes 1. The update command then finds that page empty and
        // goes back to 0. With 5 servers the page returns to 0 at once.
        if ((m_serverPage + 1) * k_serversPerPage > count)
            m_serverPage = 0;
        else
            m_serverPage += 1;
    }
    else if (OnOnlineFSCommand(command, argument))
    {
    }
    // Match settings.
    else if (is("MPLoadSettings"))
        loadSettings();
    else if (is("MPSaveSettings"))
        saveSettings();
    else if (is("MPEditSettings"))
    {
        if (Synchronizer())
            Gameplay::s_instance->StopTestingMultiplayerMatchFinish();
    }
    else if (is("MPCommitSuicide"))
    {
        // The player character of the loaded world takes all its health, by its own hand.
        World* world = Gameplay::s_instance ? Gameplay::s_instance->GetWorld() : nullptr;
        if (Character* player = world ? world->GetMainCharacter() : nullptr)
            player->DamageAllHealth(player);
    }
}

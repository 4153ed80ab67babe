// The multiplayer HUD of the controller: the score and experience bars, the match objective
// texts, the kill, XP and unlock messages, the kill signatures, the rank pop-up, the
// statistics screen and the weapon selection; the glyph preloading that runs when the HUD
// resumes; and the in-game music player, which is switched off (its panel never opens).
//
// Every text written here is formatted into a bounded buffer; texts of the language files are
// data and are formatted with typed arguments only. Indices from the synchroniser and the
// characters (kill signatures, weapon types) are checked against their tables.

#include "game/ui/Hud.h"
#include "game/ui/HudMenuRegistration.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/DataTextFormat.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuDialog.h"
#include "game/ui/MenuDisplayName.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuHUD.h"
#include "game/ui/MenuInGameMessage.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuSounds.h"
#include "game/ui/ProgressBar.h"
#include "game/ui/RenderFX.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/texture_cache.h"
#include "src/libs/reel/src/types.h"

namespace
{
// Match types of the match settings.
enum
{
    // The values are compared with GetMatchType() of the match settings, so they must stay equal
    // to the numbers stored there. MPFirstSpawn gives no start objective for a type outside these
    // four.
    k_freeForAll = 0,
    k_teamDeathmatch = 1,
    k_captureTheFlag = 2,
    k_bomb = 3
};

// The sound of the music player's buttons.
constexpr int k_musicPlayerClick = 4851;
// The online transport type of the link.
constexpr int k_onlineTransport = 2;
// The label of the playlist menu.
constexpr const char* k_playlistLabelPath = "ALLIESNAME.PlaylistName.lbl";

Gameplay* gameplay() { return Gameplay::s_instance; }

// Null before the gameplay exists. Callers test the result, and matchFinished() then reads as
// false, so the HUD behaves as in a running match.
WorldSynchronizer* synchronizer() { return gameplay() ? gameplay()->GetWorldSynchronizer() : nullptr; }

bool matchFinished()
{
    WorldSynchronizer* sync = synchronizer();
    return sync && sync->IsMatchFinished();
}

bool paused() { return gameplay() && gameplay()->IsPaused(); }

int matchType() { return GameSettings::GetInstance()->Multiplayer().GetMatchType(); }

// The string whose id is constant (81, index).
int matchString(int index) { return GetConstant(81, index); }

// With no application or no link this answers false, which makes rankThresholds() pick the Wi-Fi
// table.
bool onlineTransport()
{
    const Application* app = Application::s_instance;
    const Comms* comms = app ? app->GetComms() : nullptr;
    return comms && comms->GetConnectionType() == k_onlineTransport;
}

// The kill signature and the rank pop-up both take their table from here, so the same XP gives the
// same rank in both.
const std::int32_t* rankThresholds() { return onlineTransport() ? RanksMP::xpForRankOnline : RanksMP::xpForRankWifi; }

// Never null: a missing character or a missing name gives "", so the result can go straight into a
// message.
const char* characterName(const Character* character)
{
    const char* name = character ? character->GetCharacterName() : nullptr;
    return name ? name : "";
}

// The player name of a match character: the synchroniser's, else the character's own.
const char* playerName(const Character* character)
{
    WorldSynchronizer* sync = synchronizer();
    const char* name = sync && character ? sync->GetPlayerName(character) : nullptr;
    return name ? name : characterName(character);
}

// The character that carries a flag; null while the flag lies at its base or nobody has it.
const Character* flagCarrier(const GameObject* flag)
{
    const GameObject* owner = flag ? flag->GetOwner() : nullptr;
    return owner && owner->IsCharacter() ? static_cast<const Character*>(owner) : nullptr;
}

void setVisible(reel::character* character, bool visible)
{
    if (character)
        character->set_visible(visible);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Helpers and loading

const char* Hud::TextOf(int stringId)
{
    // Never null: without a string manager, or for an id that has no text, the result is "". That
    // is why callers pass it to "%s" without a test.
    const StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(stringId) : nullptr;
    return text ? text : "";
}

// FindCharacter returns null when this does, so a method that holds a clip found by it can use
// MenuLayer() without another test.
RenderFX* Hud::MenuLayer() const { return m_menuManager ? m_menuManager->GetRenderFX() : nullptr; }

// A null start doesn't mean "not found": the search then runs without a starting clip. Callers
// that want a child of a particular clip therefore test the parent first, or a missing parent
// would turn into a wider search for the same name.
reel::character* Hud::FindCharacter(const char* path, reel::character* start) const
{
    RenderFX* fx = MenuLayer();
    if (!fx || !path)
        return nullptr;
    return start ? fx->Find(path, start) : fx->Find(path);
}

void Hud::LoadMultiplayerMenus()
{
    if (!m_menuManager)
        return;
    // The old bars go before the clip is looked for, so a movie without the bar menu leaves null
    // pointers and not bars tied to an earlier clip. It also lets the method be called repeatedly
    // without leaking them.
    DeleteProgressBars();
    MenuBase* barsMenu = m_menuManager->GetMenuByName("menu_ProgressBar");
    reel::character* clip = barsMenu ? barsMenu->clip.get_ptr() : nullptr;
    if (!clip)
        return;
    reel::character* top = FindCharacter("topProgressBar", clip);
    reel::character* rankPop = FindCharacter("RankPop", clip);
    // A caption sits one level down, in the "lbl" child of the named field. The result is null
    // when the top clip, the field or the child is missing.
    auto label = [&](const char* field)
    {
        reel::character* holder = top ? FindCharacter(field, top) : nullptr;
        return holder ? FindCharacter("lbl", holder) : nullptr;
    };
    // A bar is created even when its own clip or caption wasn't found; the constructor then
    // receives null for that part. Past this point the three bars exist together, so a null
    // pointer means that the menu itself has not been loaded.
    m_progressBars[k_topBar] =
        new ProgressBar(barsMenu, top ? FindCharacter("topBar", top) : nullptr, label("topText"));
    m_progressBars[k_bottomBar] =
        new ProgressBar(barsMenu, top ? FindCharacter("bottomBar", top) : nullptr, label("bottomText"));
    // The experience bar has no caption of its own in the top clip: it borrows the title label
    // inside "RankPop", while its bar comes from "xpBar" directly under the menu's clip.
    reel::character* rankTitle = rankPop ? FindCharacter("rankTitle", rankPop) : nullptr;
    m_progressBars[k_experienceBar] =
        new ProgressBar(barsMenu, FindCharacter("xpBar", clip), rankTitle ? FindCharacter("lbl", rankTitle) : nullptr);
}

reel::character* Hud::TopProgressBar() const
{
    MenuBase* barsMenu = m_menuManager ? m_menuManager->GetMenuByName("menu_ProgressBar") : nullptr;
    return barsMenu ? FindCharacter("topProgressBar", barsMenu->clip.get_ptr()) : nullptr;
}

void Hud::DeleteProgressBars()
{
    // The loop variable is a reference to the array's pointer, so the null lands in the array
    // itself. A second call then deletes null, which does nothing.
    for (ProgressBar*& bar : m_progressBars)
    {
        delete bar;
        bar = nullptr;
    }
}

void Hud::ReleaseMovieLinks()
{
    // Everything that points into the movie is dropped here, before those pointers can outlive it.
    // The playlist menu is only forgotten, not deleted, because the menu manager owns it.
    DeleteProgressBars();
    m_playlistLabel = reel::weak_ptr<reel::character>();
    // Clearing this flag makes UpdateMusicPlayer search for the label again and read its resting
    // position from the next movie.
    m_playlistLabelLookedUp = false;
    m_messageMenu = nullptr;
    m_playlistMenu = nullptr;
}

void Hud::CreatePlaylistMenu()
{
    if (m_menuManager)
        m_playlistMenu = RegisterHudMenu<MenuSounds>(*m_menuManager, "SOUNDS");
}

// ---------------------------------------------------------------------------------------
// Match flow

void Hud::MPFirstSpawn(bool customizeWeapon)
{
    // The request is only raised here, never lowered: a later call with false leaves an earlier
    // request standing until UpdateWeaponSelection or StartPendingMatch clears it.
    if (customizeWeapon)
        m_weaponCustomisationPending = true;
    WorldSynchronizer* sync = synchronizer();
    int index = -1;
    // A host without other players gets string 22 whatever the match type is, so this test comes
    // before the switch. Each case below sets an index and the default leaves, so the -1 never
    // reaches matchString.
    if (sync && sync->IsHostAlone())
        index = 22;
    else
    {
        switch (matchType())
        {
        case k_freeForAll:
            index = 20;
            break;
        case k_teamDeathmatch:
            index = 21;
            break;
        case k_captureTheFlag:
            index = 17;
            break;
        case k_bomb:
            // Team constant (66, 1) gets string 18; the other team, or a HUD with no attached
            // character, gets 19. MP_UpdateTargetObjective makes the same split, and the two must
            // stay in step.
            index = m_attachedCharacter && m_attachedCharacter->GetTeam() == GetConstant(66, 1) ? 18 : 19;
            break;
        default:
            return;
        }
    }
    ShowMPStartGameObjective(matchString(index));
}

// Nothing is drawn yet: the string id waits in m_startObjectiveString until StartPendingMatch
// shows it. A second call before that replaces the first text.
void Hud::ShowMPStartGameObjective(int stringId)
{
    m_startObjectiveString = stringId;
    m_startObjectivePending = true;
}

void Hud::StartPendingMatch()
{
    // UpdateWeaponSelection raises this flag and the dead-state update lowers it while the game is
    // paused. It is cleared below, so one request starts the match once, however often this is
    // called.
    if (!m_matchStartPending)
        return;
    if (!matchFinished())
        UnPause(false);
    m_matchStartPending = false;
    // A negative countdown means there is no time to show, so the timer stays as it is. It also
    // stays so when m_timerVisible is off.
    if (HUDControl* timer = m_controls[k_timer])
        if (m_countdownTimer >= 0 && m_timerVisible)
            timer->SetVisible(true);
    m_displayedDamage = 0.f;
    // Starting the match drops a weapon customisation that is still waiting, so
    // UpdateWeaponSelection won't open it after the start.
    m_weaponCustomisationPending = false;
    if (m_startObjectivePending)
    {
        MenuHUD* hints = m_hintMenu;
        // The objective's team is set only when the logo was asked for, and before the start
        // message is issued below.
        if (m_teamLogoShown && hints && m_attachedCharacter)
            hints->SetObjectiveTeam(m_attachedCharacter->GetTeam());
        if (m_messageMenu)
            m_messageMenu->ShowMPStartGameObjective(m_startObjectiveString);
        // The id and the flag are reset together, even when there is no message menu, so the
        // objective is used up by this start and the start sound plays once for it.
        m_startObjectiveString = -1;
        m_startObjectivePending = false;
        if (Gameplay* play = gameplay())
            play->PlayMultiplayerStartGameSound();
    }
}

void Hud::MP_UpdateTargetObjective()
{
    MenuDisplayName* tags = m_nameTagMenu;
    World* world = CurrentWorld();
    // The tags are cleared for every match type first, so tags of an earlier match cannot remain
    // when the current type sets none.
    if (tags)
        tags->ClearGenericTags();
    const int type = matchType();
    if (type == k_captureTheFlag && tags)
    {
        GameObject* first = world ? world->MP_GetFlag(GetConstant(66, 1)) : nullptr;
        GameObject* second = world ? world->MP_GetFlag(GetConstant(66, 2)) : nullptr;
        // Slot 0 is the flag of team constant (66, 1) and slot 1 that of (66, 2).
        // UpdateFlagIndicator hides and shows the tags by these slot numbers, so the order must be
        // kept in both places. Without a world both flags are null and FlagStateText gives the
        // text of string 13.
        tags->SetGenericTag(0, first, MenuDisplayName::GENERIC_TAG_FLAG_TEAM1, FlagStateText(first));
        tags->SetGenericTag(1, second, MenuDisplayName::GENERIC_TAG_FLAG_TEAM2, FlagStateText(second));
        tags->ShowGenericTags();
    }
    else if (type == k_bomb)
    {
        const bool attacker = m_attachedCharacter && m_attachedCharacter->GetTeam() == GetConstant(66, 1);
        // Only the stored id changes here; m_startObjectivePending is left alone, so the text
        // appears only if a start is still waiting. For team constant (66, 1) the pair is
        // objective 18 with tag text 113, otherwise 19 with 114.
        m_startObjectiveString = matchString(attacker ? 18 : 19);
        if (tags)
        {
            tags->SetGenericTag(0, world ? world->MP_GetBomb() : nullptr, MenuDisplayName::GENERIC_TAG_BOMB,
                                TextOf(matchString(attacker ? 113 : 114)));
            tags->ShowGenericTag(0);
        }
    }
    WorldSynchronizer* sync = synchronizer();
    // This comes last so that a host without other players gets string 22 in place of the bomb
    // objective chosen above.
    if (sync && sync->IsHostAlone())
        m_startObjectiveString = matchString(22);
}

void Hud::UpdateCurrentTeamMatchObjective(int team)
{
    // Set before the clip is looked for: StartPendingMatch uses the flag to pass the team to the
    // hint menu, even when the movie has no logo.
    m_teamLogoShown = true;
    reel::character* top = TopProgressBar();
    reel::character* logo = top ? FindCharacter("teamlogo", top) : nullptr;
    if (!logo)
        return;
    // The team number serves directly as the frame number of the logo, so team 1 shows frame 1. A
    // value other than 0 and 1 has no frame and hides the logo.
    if (team == 0 || team == 1)
    {
        logo->set_visible(true);
        MenuLayer()->GotoFrame(logo, team, false);
    }
    else
        logo->set_visible(false);
}

void Hud::HideLogo()
{
    // Lowering the flag also stops the next StartPendingMatch from setting a team on the
    // objective.
    m_teamLogoShown = false;
    reel::character* top = TopProgressBar();
    setVisible(top ? FindCharacter("teamlogo", top) : nullptr, false);
}

void Hud::UpdateSuddenDeathMatchObjective()
{
    // Asked on every update of a sudden death: the text comes back whenever another one (a
    // flag carrier's) has taken its place.
    MenuHUD* hints = m_hintMenu;
    const int id = matchString(111);
    const StringMgr* strings = StringMgr::Get();
    // The text is left alone when it is already the one on show, so calling this on every update
    // does not restart it. An id of -1 has no string to compare, so the comparison is skipped for
    // it. Nothing is started while the game is paused.
    if (!hints || (strings && id != -1 && hints->ShowsObjective(strings->GetString(id))) || paused())
        return;
    hints->SetObjectiveText(-1, id);
    hints->StartObjective();
}

void Hud::ClearMatchObjective()
{
    if (MenuHUD* hints = m_hintMenu)
        hints->StopObjective();
}

void Hud::InitProgressBarsText()
{
    ProgressBar* top = m_progressBars[k_topBar];
    ProgressBar* bottom = m_progressBars[k_bottomBar];
    if (!top || !bottom)
        return;
    // Both parts of both bars are shown first, because ClearAllMPIngame may have hidden them at
    // the end of an earlier match.
    top->Show(ProgressBar::PART_BOTH);
    bottom->Show(ProgressBar::PART_BOTH);
    const MultiplayerMatchSettings& settings = GameSettings::GetInstance()->Multiplayer();
    const int type = settings.GetMatchType();
    if (type == k_bomb)
    {
        // In a bomb match only the top bar runs, as a clock, so the bottom one is stopped and
        // keeps just its text. Without a synchroniser the -1 makes the clock start from 0 elapsed.
        bottom->Stop();
        WorldSynchronizer* sync = synchronizer();
        StartBombBars(sync ? sync->GetTimeRemaining() : -1);
        return;
    }
    // A bar may still be running as the clock of an earlier bomb match. It is stopped before its
    // maximum is changed from a time to the score limit.
    top->Stop();
    bottom->Stop();
    top->maximum = static_cast<unsigned>(settings.GetScoreLimit());
    bottom->maximum = static_cast<unsigned>(settings.GetScoreLimit());
    if (type == k_freeForAll)
    {
        // The name the match plays the player under, as each score update writes it: a profile
        // without a name plays under the default one.
        const WorldSynchronizer* sync = synchronizer();
        const char* name = sync ? sync->GetOwnPlayerName() : nullptr;
        if (!name || !name[0])
            name = GameSettings::GetInstance()->GetMultiplayerName();
        char shortName[k_scoreBarNameSize];
        ScoreBarName(shortName, name);
        top->SetText(shortName);
        // In a free-for-all the lower bar starts without a name; in the team modes below, each bar
        // has a fixed team text.
        bottom->SetText("");
    }
    else
    {
        top->SetText(TextOf(matchString(117)));
        bottom->SetText(TextOf(matchString(118)));
    }
}

void Hud::ScoreBarName(char (&out)[k_scoreBarNameSize], const char* name)
{
    const StringMgr* strings = StringMgr::Get();
    const int language = strings ? strings->getCurrentLanguage() : 0;
    // Languages 5 to 7 get a shorter limit of 7, of which a cut name spends three on the dots and
    // has four left. The other languages may fill the buffer up to its terminator.
    const int limit = language >= 5 && language <= 7 ? 7 : k_scoreBarNameSize - 1;
    // Only the first limit + 1 characters decide the short form (the name whole, or cut with
    // "..." taking three of the limit), so that is all the short form is made from: it never
    // outgrows the buffer, whatever the name.
    // Copied by its measured length (not formatted): a longer name is cut here on purpose.
    const char* source = name ? name : "";
    // strnlen stops at k_scoreBarNameSize even if the name goes on, so the array below needs
    // exactly one more element for the terminator.
    const size_t length = strnlen(source, k_scoreBarNameSize);
    char bounded[k_scoreBarNameSize + 1];
    std::memcpy(bounded, source, length);
    bounded[length] = '\0';
    StringMgr::CreateShortString(out, bounded, "...", 3, limit);
}

void Hud::StartBombBars(int remaining)
{
    ProgressBar* top = m_progressBars[k_topBar];
    ProgressBar* bottom = m_progressBars[k_bottomBar];
    if (!top || !bottom)
        return;
    top->SetText(TextOf(matchString(10)));
    bottom->SetText(TextOf(matchString(12)));
    // The top bar is the match clock. The remaining time is the synchroniser's: −1 (no limit)
    // or a time beyond the limit starts the clock at 0 instead of wrapping.
    const unsigned limit = static_cast<unsigned>(GameSettings::GetInstance()->Multiplayer().GetTimeLimit()) * 60000u;
    unsigned elapsed = 0;
    // The sign is tested before the cast, since a negative int would become a huge unsigned
    // number. The second test keeps the subtraction from going below zero.
    if (remaining >= 0 && static_cast<unsigned>(remaining) <= limit)
        elapsed = limit - static_cast<unsigned>(remaining);
    top->Start(limit, elapsed, true);
}

void Hud::SwitchTopBarPosition()
{
    reel::character* top = TopProgressBar();
    if (top)
        MenuLayer()->GotoFrame(top, "switch", true);
}

void Hud::ClearAllMPIngame()
{
    // Takes down what the match put on the screen: the messages, then the three bars, the logo and
    // the tags. Each step copes with a missing menu, so it can also run before the movie has been
    // loaded.
    ClearMessages();
    for (int which : {k_bottomBar, k_topBar, k_experienceBar})
        if (ProgressBar* bar = m_progressBars[which])
        {
            bar->Hide(ProgressBar::PART_BOTH);
            bar->Stop();
        }
    HideLogo();
    if (MenuDisplayName* tags = m_nameTagMenu)
        tags->ClearGenericTags();
}

// ---------------------------------------------------------------------------------------
// Indicators and messages

void Hud::ShowFlagIndicator(bool hide)
{
    if (!m_menuFlagIndicator)
        return;
    if (hide)
        m_menuFlagIndicator->Hide();
    else
        m_menuFlagIndicator->Show();
    m_menuFlagIndicator->SetVisible(hide);
}

const char* Hud::FlagStateText(const GameObject* flag)
{
    // There are three outcomes: a character holds the flag and its name is returned; something
    // that is not a character owns it and string 14 is used; nobody owns it, or there is no flag,
    // and string 13 is used. The result is never null.
    if (const Character* carrier = flagCarrier(flag))
        return playerName(carrier);
    return TextOf(matchString(flag && flag->GetOwner() ? 14 : 13));
}

void Hud::UpdateFlagIndicator()
{
    if (!m_menuFlagIndicator)
        return;
    if (matchType() != k_captureTheFlag)
    {
        // Leaving a capture-the-flag match hides the indicator once; after that the visibility
        // test makes the call do nothing.
        if (m_menuFlagIndicator->IsVisible())
            m_menuFlagIndicator->Hide();
        return;
    }
    // The tags are slots 0 and 1, the teams' flags in order (the team constants are not tag
    // slots): a carried flag's tag gives way to its label, which names the carrier.
    MenuDisplayName* tags = m_nameTagMenu;
    World* world = CurrentWorld();
    reel::character* clip = m_menuFlagIndicator->clip.get_ptr();
    const char* labels[] = {"playerlbl", "player2lbl"};
    for (int i = 0; i < 2; ++i)
    {
        // The loop counts from 0 for the tag slots and labels, while the team constants start at
        // index 1: i = 0 reads (66, 1) and i = 1 reads (66, 2).
        const GameObject* flag = world ? world->MP_GetFlag(GetConstant(66, i + 1)) : nullptr;
        if (tags)
        {
            if (flagCarrier(flag))
                tags->HideGenericTag(i);
            else
                tags->ShowGenericTag(i);
        }
        if (reel::character* label = clip ? FindCharacter(labels[i], clip) : nullptr)
            MenuLayer()->SetText(label, FlagStateText(flag), false);
    }
}

void Hud::StartMessage(Character* character, int message)
{
    if (m_messageMenu)
        m_messageMenu->AddMessage(characterName(character), message);
}

void Hud::StartXPMessage(int reason, int xp)
{
    if (m_messageMenu)
        m_messageMenu->AddXPMessage(reason, xp);
}

void Hud::StartXPMessage(int reason, int xp, int argument)
{
    if (m_messageMenu)
        m_messageMenu->AddXPMessage(reason, xp, argument);
}

void Hud::StartNewRankMessage(int rankName)
{
    // The first argument is the string id of the message itself, from constant (81, 175); the
    // caller's id of the rank name is handed on unchanged.
    if (m_messageMenu)
        m_messageMenu->AddUnlockNewRankMessage(GetConstant(81, 175), rankName);
}

void Hud::StartGrenadeFragUnlockedMessage(int count)
{
    if (m_messageMenu)
        m_messageMenu->AddGrenadeFragUnlockedMessage(count);
}

void Hud::StartGrenadeFlashUnlockedMessage(int count)
{
    if (m_messageMenu)
        m_messageMenu->AddGrenadeFlashUnlockedMessage(count);
}

void Hud::StartSkillUnlockedMessage(int skill, int level)
{
    if (m_messageMenu)
        m_messageMenu->AddSkillUnlockedMessage(skill, level);
}

void Hud::StartKillSignatureUnlockedMessage(int name)
{
    if (m_messageMenu)
        m_messageMenu->AddKillSignatureUnlockedMessage(name);
}

void Hud::StartWeaponUnlockedMessage(int weaponType)
{
    // Weapon type constant (71, t) → name constant (83, k).
    static const int k_names[][2] = {{0, 537},  {1, 542},  {2, 538},  {3, 539},  {4, 540},  {5, 541},
                                     {6, 544},  {7, 545},  {8, 546},  {9, 547},  {10, 549}, {11, 550},
                                     {12, 551}, {13, 552}, {14, 553}, {15, 555}, {16, 556}, {17, 559},
                                     {18, 560}, {19, 557}, {20, 558}, {23, 563}, {24, 564}, {25, 554}};
    if (!m_messageMenu)
        return;
    // The weapon type is compared with the value of constant (71, t), not with t itself. For the
    // pair {4, 540}, a type equal to constant (71, 4) announces the name id in constant (83, 540).
    // A type that matches no entry, as for t = 21 and 22, which are not in the table, shows no
    // message.
    for (const auto& entry : k_names)
        if (weaponType == GetConstant(71, entry[0]))
        {
            m_messageMenu->AddWeaponUnlockedMessage(GetConstant(83, entry[1]));
            return;
        }
}

void Hud::StartKillMessage(Character* killer, Character* victim)
{
    // Both characters need a player slot of the match; a negative slot means none, and such a kill
    // is not announced.
    if (!m_messageMenu || !killer || !victim || killer->m_mpPlayerSlot < 0 || victim->m_mpPlayerSlot < 0)
        return;
    int icon = 0;
    // Death type 2 gives icon 0 and type 4 gives icon 2, without looking at the weapon. Other
    // deaths take the killer's current weapon type plus 3, so type 0 uses icon 3 and type 5 uses
    // icon 8. If the killer holds no weapon there is no icon, and no message.
    if (victim->m_deathType == 2)
        icon = 0;
    else if (victim->m_deathType == 4)
        icon = 2;
    else
    {
        const Weapon* weapon = killer->GetCurrentWeapon();
        if (!weapon)
            return;
        icon = weapon->GetType() + 3;
    }
    m_messageMenu->AddKillMessage(characterName(killer), characterName(victim), icon);
}

void Hud::ClearMessages()
{
    if (m_messageMenu)
        m_messageMenu->ClearMessages();
}

void Hud::ShowHostMessage()
{
    const Application* app = Application::s_instance;
    if (!m_messageMenu || !app || !app->GetComms())
        return;
    WorldSynchronizer* sync = synchronizer();
    char text[k_mpTextSize];
    // The text goes through "%s" and is not used as the format itself, so a percent sign in a
    // language file is copied as it stands.
    if (sync && sync->IsMatchHost())
        std::snprintf(text, sizeof text, "%s", TextOf(matchString(201)));
    else
    {
        // The host is the match's player 0.
        const char* host = sync ? sync->GetPlayerNameByNumber(0) : nullptr;
        const FormatArgument name = textArgument(host);
        formatDataText(text, sizeof text, TextOf(matchString(15)), &name, 1);
    }
    m_messageMenu->ShowMPHostChanged(text);
}

void Hud::SetKillSignatureVisible(bool visible)
{
    reel::character* death = m_menuDeathInterface ? m_menuDeathInterface->clip.get_ptr() : nullptr;
    setVisible(death ? FindCharacter("killSign", death) : nullptr, visible);
}

void Hud::StartKillSignature(int index, Character* killer)
{
    // The table holds KillSignaturesMP::k_count (47) signatures: any other index, from the
    // synchroniser, is refused before anything changes.
    if (index < 0 || index >= KillSignaturesMP::k_count || !killer)
        return;
    if (matchFinished())
        return;
    if (paused())
        UnPause(true);
    reel::character* death = m_menuDeathInterface ? m_menuDeathInterface->clip.get_ptr() : nullptr;
    // Each clip is searched inside the one before it. If a link is missing, the method leaves
    // before it has written any text.
    reel::character* sign = death ? FindCharacter("killSign", death) : nullptr;
    reel::character* anim = sign ? FindCharacter("anim", sign) : nullptr;
    if (!anim)
        return;
    if (reel::character* field = FindCharacter("signName", anim))
    {
        // The order matters: the killer's name fills the first place of string 16 and the
        // signature's name the second.
        const FormatArgument arguments[] = {textArgument(playerName(killer)),
                                            textArgument(TextOf(KillSignaturesMP::killSignatures[index].text))};
        char text[k_mpTextSize];
        formatDataText(text, sizeof text, TextOf(matchString(16)), arguments, 2);
        MenuLayer()->SetText(field, text, false);
    }
    WorldSynchronizer* sync = synchronizer();
    // The -1 covers a missing synchroniser. For a negative total the rank icon keeps its frame,
    // and the signature is still shown.
    const int xp = sync ? sync->GetPlayerTotalXP(killer) : -1;
    if (xp >= 0)
        if (reel::character* rank = FindCharacter("xp", anim))
            MenuLayer()->GotoFrame(rank, RankForXP(xp, rankThresholds()) - 1, false);
    // The animation starts last, when the text and the rank frame are already in place.
    MenuLayer()->PlayAnim(sign, "Show");
}

int Hud::RankForXP(int xp, const std::int32_t* thresholds)
{
    int rank = 1;
    if (!thresholds)
        return rank;
    // The highest index whose threshold is reached wins, which needs a table in ascending order.
    // With thresholds 0, 100 and 300, an XP of 150 passes k = 1, giving rank 2, and fails k = 2.
    // Entry 0 is never read, since rank 1 is the least. The two bounds keep k inside both the
    // table and the range of the pop-up.
    for (int k = 1; k <= k_rankPopHighestIndex && k < RanksMP::k_rankCount; ++k)
        if (xp >= thresholds[k])
            rank = k + 1;
    return rank;
}

void Hud::RankPop()
{
    RenderFX* fx = MenuLayer();
    reel::character* pop = FindCharacter("RankPop");
    if (!fx || !pop)
        return;
    // The XP is that of the local profile, whereas StartKillSignature asks the synchroniser for
    // the killer's total.
    const int rank = RankForXP(GameSettings::GetInstance()->GetXP(), rankThresholds());
    if (reel::character* icon = FindCharacter("XPIcon", pop))
    {
        if (reel::character* level = FindCharacter("lvl", icon))
        {
            char text[16];
            std::snprintf(text, sizeof text, "%d", rank);
            fx->SetText(level, text, false);
        }
        fx->GotoFrame(icon, rank - 1, false);
    }
    fx->PlayAnim(pop, "Show");
}

void Hud::HideDeathInterface()
{
    MenuFX* menus = m_menuManager ? m_menuManager->GetMenuFX() : nullptr;
    // The menu is popped only while it is the current state, so a call made when another menu is
    // on top changes nothing.
    if (menus && m_menuDeathInterface && menus->GetCurrentState() == m_menuDeathInterface)
        m_menuManager->PopMenu(m_menuDeathInterface);
}

void Hud::SetNoUploadTextVisible(bool visible)
{
    reel::character* stats = m_menuStats ? m_menuStats->clip.get_ptr() : nullptr;
    setVisible(stats ? FindCharacter("noUploadtxt", stats) : nullptr, visible);
}

// ---------------------------------------------------------------------------------------
// Statistics and weapon selection

void Hud::UpdateMPStatsButton()
{
    if (!m_menuStats || !m_menuManager)
        return;
    Gameplay* play = gameplay();
    // While the weapon selector is open the menu stack is left alone, whether the statistics were
    // asked for or not.
    const bool selector = play && play->IsInWeaponSelectorScreen();
    if (selector)
        return;
    // The screen follows the request flag: it is pushed when the flag is set and the screen is
    // hidden, and popped when the flag is off and it is visible. The visibility tests keep
    // repeated updates from pushing or popping it twice.
    if (m_statisticsRequest)
    {
        if (!m_menuStats->IsVisible())
        {
            m_menuManager->PushMenu(m_menuStats);
            if (RenderFX* fx = MenuLayer())
                fx->GotoFrame(m_menuStats->clip.get_ptr(), "Display", false);
            // This must follow the push, because the refresh does nothing while the statistics
            // menu is not visible.
            RefreshMultiplayerInGameStats();
        }
    }
    else if (m_menuStats->IsVisible())
        m_menuManager->PopMenu(m_menuStats);
}

void Hud::RefreshMultiplayerInGameStats()
{
    Gameplay* play = gameplay();
    if (play && m_menuStats && play->ShouldRefreshMultiplayerInGameStats() && m_menuStats->IsVisible())
        play->FillMultiplayerStatsScreen(m_menuStats->clip.get_ptr());
}

void Hud::ShowWeaponSelection()
{
    Gameplay* play = gameplay();
    const FPArms* arms = m_attachedCharacter ? m_attachedCharacter->GetFPArms() : nullptr;
    const MerlinManager* online = MerlinManager::Singleton;
    // This is called on every update of the dead state, so each condition must hold at that moment
    // and a refusal simply waits for the next update. The test that the death interface is not yet
    // visible keeps it from being pushed again. A missing online manager does not block it.
    if (!play || !arms || !arms->IsInDeadState() || play->IsPaused() || play->IsHoldingMultiplayerLoadout() ||
        (online && online->m_busy) || !m_menuDeathInterface || m_menuDeathInterface->IsVisible() ||
        play->IsInWeaponSelectorScreen() || matchFinished() || !m_menuManager)
        return;
    m_menuManager->PushMenu(m_menuDeathInterface);
    play->SetWeaponSelectionCompleted(true);
}

void Hud::UpdateWeaponSelection()
{
    Gameplay* play = gameplay();
    const MerlinManager* online = MerlinManager::Singleton;
    const WorldSynchronizer* sync = synchronizer();
    // None of these early returns clears the request, so the customisation is tried again on the
    // next update until nothing blocks it. A busy online manager blocks it only while not
    // connected, unlike in ShowWeaponSelection, where being busy is enough.
    if (!m_weaponCustomisationPending || !play || play->IsHoldingMultiplayerLoadout() ||
        (online && online->m_busy && !online->m_connected) || (m_menuLoading && m_menuLoading->IsVisible()) ||
        (sync && sync->WasMatchAlreadyFinishedAfterJoining()))
        return;
    // The match start is left to StartPendingMatch, which acts once this flag is set.
    m_matchStartPending = true;
    play->CustomizeWeaponMP();
    m_weaponCustomisationPending = false;
}

void Hud::UpdateMPControlsFromDeadState(int dt)
{
    ShowWeaponSelection();
    m_frameTime = dt;
    // The factor is 1 for a frame of about 33.3 ms, or 30 frames a second; a dt of 50 gives 1.5.
    m_frameFactor = static_cast<float>(dt) / 33.333332f;
    // With the request withdrawn, the next UpdateMPStatsButton closes the statistics screen if it
    // is open.
    m_statisticsRequest = false;
    // This comes before UpdateWeaponSelection, which may raise the flag again in the same update;
    // in the other order the new request would be lost.
    if (paused())
        m_matchStartPending = false;
    UpdateWeaponSelection();
}

void Hud::UpdateCharaterHealthBar(Character* character)
{
    if (MenuDisplayName* tags = m_nameTagMenu)
        tags->UpdateCharaterHealthBar(character);
}

void Hud::RefreshDisplayNamesBank() { ReInitDisplayNames(); }

void Hud::ReInitDisplayNames()
{
    MenuDisplayName* tags = m_nameTagMenu;
    World* world = CurrentWorld();
    if (tags && world)
        tags->Init(*world);
}

// ---------------------------------------------------------------------------------------
// Glyph preloading

void Hud::PreloadGameplayGlyphs()
{
    const Application* app = Application::s_instance;
    RenderFX* fx = MenuLayer();
    // Without a real driver or a movie there are no glyph textures to fill.
    if (!app || app->IsNullDriver() || !fx)
        return;
    // The two menus are of different types, so one side is cast to the common base for the
    // conditional. Menus that do not exist stay as null entries in the array below and are skipped
    // by each loop.
    MenuBase* talk = m_multiplayer ? static_cast<MenuBase*>(m_messageMenu) : m_dialogueMenu;
    MenuBase* menus[] = {m_hintMenu, m_nameTagMenu, talk, m_multiplayer ? m_menuDeathInterface : nullptr,
                         m_multiplayer ? m_menuWeaponsSelector : nullptr};
    const int menuCount = static_cast<int>(sizeof menus / sizeof menus[0]);

    // One buffer serves all the menus: they share its cursor, so the order in which they use it is
    // part of its contents.
    std::unique_ptr<MenuBase::SavedTextBuffer> buffer(new MenuBase::SavedTextBuffer());
    for (int i = 0; i < menuCount; ++i)
        if (menus[i])
            menus[i]->InitDynamicText(*buffer, true);

    // The ammunition read-out shows its label and every digit while the glyphs load.
    reel::character* ammo = fx->Find("text_ammo");
    std::string saved;
    if (ammo)
    {
        const char* text = fx->GetText(ammo);
        // The text is copied into a string of its own before the field is overwritten, since the
        // pointer may refer to the field's own storage.
        saved = text ? text : "";
        char digits[k_mpTextSize];
        std::snprintf(digits, sizeof digits, "%s1234567890+", TextOf(matchString(8)));
        fx->SetText(ammo, digits, false);
    }

    // The order is fixed: the temporary texts are in the fields, the caches are emptied, and only
    // then are the glyphs loaded. Clearing later would throw away what was just loaded.
    fx->ClearGlyphTextureCaches();
    for (int i = 0; i < menuCount; ++i)
        if (menus[i])
            menus[i]->PreloadGlyphs();
    if (ammo)
        fx->PreloadGlyphs(ammo);

    // The cursor goes back to the start for the second pass, which visits the menus in the same
    // order as the first, so each one meets its own part of the buffer.
    buffer->cursor = buffer->area;
    for (int i = 0; i < menuCount; ++i)
        if (menus[i])
            menus[i]->InitDynamicText(*buffer, false);
    if (ammo)
        fx->SetText(ammo, saved.c_str(), false);

    if (reel::player_context* context = RenderFX::s_default_context)
        reel::texture_cache::unlock_all(context);
}

// ---------------------------------------------------------------------------------------
// Music player

void Hud::UpdateMusicPlayer(int dt)
{
    // Looked up once, with the movie.
    if (!m_playlistLabelLookedUp && MenuLayer())
    {
        // Set before the search, so a movie without the label is searched once and not on every
        // update.
        m_playlistLabelLookedUp = true;
        if (reel::character* label = FindCharacter(k_playlistLabelPath))
        {
            m_playlistLabel = label;
            // The matrix holds its translation in twentieths of the unit that SetPosition takes: a
            // stored 2400 is a position of 120.
            m_playlistLabelX = label->get_matrix().m_[0][2] / 20.f;
            m_playlistLabelY = label->get_matrix().m_[1][2] / 20.f;
        }
    }

    // The transition runs from 0, closed, to 1, open. A frame as long as half of
    // k_musicPlayerSlideTime moves it by 0.5. It is clamped to exactly 0 or 1 at the ends, so the
    // comparison below finds no change once the slide is over and the controls are not moved
    // again.
    const float previous = m_musicPlayerTransition;
    const float step = static_cast<float>(dt) / k_musicPlayerSlideTime;
    float t = m_musicPlayerTransition + (m_musicPlayerOpenRequest ? step : -step);
    if (t < 0.f)
        t = 0.f;
    if (t > 1.f)
        t = 1.f;
    m_musicPlayerTransition = t;
    if (t != previous)
        UpdateMusicPlayerTransition();

    // The playlist is disabled, so the HUD is never in an interactive state: the panel never
    // opens and its button stays off.
    m_musicPlayerOpen = false;
    m_musicPlayerFullyOpen = false;
    DesactivateButton(m_controls[k_iPodButton], false);
}

void Hud::UpdateMusicPlayerTransition()
{
    // The cube makes the panel move fast at first and settle slowly when opening. At t = 0 the
    // offset is the full -k_musicPlayerSlide, at 0.5 it is an eighth of that, and at 1 it is 0.
    const float closed = 1.f - m_musicPlayerTransition;
    const float dx = -k_musicPlayerSlide * closed * closed * closed;
    // A saved position of (-1, -1) stands for none, and the control is then left where it is.
    if (HUDControl* player = m_controls[k_iPodPlayer])
        if (m_savedMusicPlayerPosition.X != -1.f || m_savedMusicPlayerPosition.Y != -1.f)
            player->SetRelativePosition(
                HUDControl::Point(m_savedMusicPlayerPosition.X + dx, m_savedMusicPlayerPosition.Y));
    // The label is held by a weak pointer, which gives null once the clip is gone. The label gets
    // the same offset as the panel so that the two slide together.
    if (reel::character* label = m_playlistLabel.get_ptr())
        if (RenderFX* fx = MenuLayer())
            fx->SetPosition(label, static_cast<int>(m_playlistLabelX + dx), static_cast<int>(m_playlistLabelY));
}

// The buttons return to their state for playing music, with Pause on and Play off. m_musicPaused
// is not changed, so UpdateMusicPlayerEvents puts Play back when the panel is opened while the
// music is paused.
void Hud::HideIPodPlayer()
{
    DesactivateButton(m_controls[k_iPodPlayer], false);
    DesactivateButton(m_controls[k_iPodPlay], false);
    ActivateButton(m_controls[k_iPodPause], true);
    if (HUDControl* placeHolder = m_controls[k_iPodPlaylistNamePlaceHolder])
        placeHolder->SetVisible(false);
    setVisible(FindCharacter(k_playlistLabelPath), false);
    m_musicPlayerOpenRequest = false;
}

void Hud::ShowIPodControls(bool show)
{
    if (!m_controls[k_iPodPlayer])
        return;
    // Play is switched off in both cases. Pause takes its place when the controls are shown, and a
    // caller that has paused music must call IPodControlsSetPlayVisible afterwards.
    DesactivateButton(m_controls[k_iPodPlay], false);
    for (NamedControl which : {k_iPodPause, k_iPodPrevious, k_iPodNext})
    {
        if (show)
            ActivateButton(m_controls[which], true);
        else
            DesactivateButton(m_controls[which], false);
    }
}

void Hud::IPodControlsSetPlayVisible()
{
    ActivateButton(m_controls[k_iPodPlay], true);
    DesactivateButton(m_controls[k_iPodPause], false);
}

void Hud::UpdateMusicPlayerEvents()
{
    if (ConsumeEvent(23))
    {
        PlayMusicPlayerClick();
        if (m_musicPlayerOpenRequest)
            HideIPodPlayer();
        else
        {
            // The panel slides in showing the chosen playlist and the state of the music.
            m_musicPlayerOpenRequest = true;
            ActivateButton(m_controls[k_iPodPlayer], true);
            if (HUDControl* placeHolder = m_controls[k_iPodPlaylistNamePlaceHolder])
                placeHolder->SetVisible(true);
            setVisible(FindCharacter(k_playlistLabelPath), true);
            if (m_playlistMenu)
            {
                m_playlistMenu->UpdatePlaylists();
                m_playlistMenu->RefreshIPodControlsVisibility();
            }
            // This stays after the refresh of the playlist menu, so that the Play button of paused
            // music has the last word.
            if (m_musicPaused)
                IPodControlsSetPlayVisible();
        }
    }
    if (ConsumeEvent(15))
    {
        PlayMusicPlayerClick();
        // The flag and the buttons change even without a sound manager, so the panel stays
        // consistent with itself.
        m_musicPaused = !m_musicPaused;
        if (SoundManager* sounds = SoundManager::s_instance)
            m_musicPaused ? sounds->PauseMusicBG() : sounds->ResumeMusicBG();
        if (m_musicPaused)
            IPodControlsSetPlayVisible();
        else
        {
            DesactivateButton(m_controls[k_iPodPlay], false);
            ActivateButton(m_controls[k_iPodPause], true);
        }
    }
    // A playlist change starts the new playlist's music.
    auto changePlaylist = [this](const char* direction) {
        PlayMusicPlayerClick();
        // Without the playlist menu there is only the click: the music keeps its paused state,
        // because no new playlist has started.
        if (!m_playlistMenu)
            return;
        m_playlistMenu->OnFSCommand("ChangePlayList", direction);
        m_musicPaused = false;
    };
    // Three events share the "Previous" action. Each is consumed on its own, so two of them in the
    // same update go back twice.
    for (int previous : {16, 13, 17})
        if (ConsumeEvent(previous))
            changePlaylist("Previous");
    if (ConsumeEvent(14))
        changePlaylist("Next");
}

void Hud::PlayMusicPlayerClick()
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->PlayEx(k_musicPlayerClick, nullptr, false, 0.75f, 1.0f, 0, false, nullptr, 0);
}

// Writes the name with its font markup into out and shortens it until the label can hold it. The
// width comes from a callback, so the fitting does not depend on the movie; an empty callback
// skips the fitting by width. A null name is treated as empty.
void Hud::FitPlayListName(const char* name, char* out, int outSize, const std::function<float(const char*)>& width)
{
    if (!out || outSize <= 0)
        return;
    std::string shown = name ? name : "";
    // Characters, not bytes: the byte where each UTF-8 character starts.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if ((static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    // starts[k_playlistNameCut] is the byte where the first dropped character begins, so the cut
    // falls between characters. k_playlistNameCut must stay below k_playlistNameLimit, or the
    // index could lie past the end of the list.
    if (static_cast<int>(starts.size()) >= k_playlistNameLimit)
        shown = shown.substr(0, starts[k_playlistNameCut]) + "...";
    auto write = [&](const std::string& text)
    {
        std::snprintf(out, static_cast<std::size_t>(outSize), "<font face=\"wqyzenhei\" size=\"%i\">%s</font>",
                      k_playlistFontSize, text.c_str());
    };
    write(shown);
    // The name loses one character at a time (before its "...") while the label is too wide.
    std::string kept = shown;
    // The dots are taken off because each pass below adds them again; otherwise "Summer..." would
    // be shortened among its dots and then get three more.
    if (kept.size() >= 3 && kept.compare(kept.size() - 3, 3, "...") == 0)
        kept.resize(kept.size() - 3);
    // The callback measures the complete markup in out, which write() replaces on each pass. Each
    // pass removes at least one byte, so the loop ends at the latest when nothing is left of the
    // name but the dots.
    while (width && !kept.empty() && width(out) > k_playlistLabelWidth)
    {
        kept.pop_back();
        // Not cutting a UTF-8 character in two.
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80)
            kept.pop_back();
        if (!kept.empty() && static_cast<unsigned char>(kept.back()) >= 0xC0)
            kept.pop_back();
        write(kept + "...");
    }
}

void Hud::SetPlayListName(const char* name)
{
    RenderFX* fx = MenuLayer();
    reel::character* label = FindCharacter(k_playlistLabelPath);
    if (!fx || !label)
        return;
    // The extra 64 bytes leave room for the font markup around the name.
    char text[k_mpTextSize + 64];
    FitPlayListName(name, text, sizeof text,
                    [&](const char* html)
                    {
                        // The text has to be in the label before its width can be read, so
                        // measuring changes what the label shows.
                        fx->SetText(label, html, true);
                        reel::as_value width;
                        // An unreadable width counts as 0, which ends the shortening and keeps the
                        // current text.
                        if (!label->get_member("textWidth", &width) || !width.is_number())
                            return 0.f;
                        return static_cast<float>(width.to_number());
                    });
    // The last text may never have been measured, as for an empty name or one shortened down to
    // its dots, so the result is written to the label once more.
    fx->SetText(label, text, true);
}

// The screens at the end of a level or during a match: the single-player debriefing with its
// trophies and the ending, the multiplayer loadout with its respawn countdown, the results
// screen with its player lines and ranks, and the announcers of a match's start and end.

#include "game/world/Gameplay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "game/world/World.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"

namespace
{
constexpr int k_debriefingMusic = 4834;
// Room of a text of these screens (terminator included); longer texts are cut.
constexpr int k_textSize = 128;
// Names shortened in the languages whose fields are narrow.
constexpr int k_shortNameLimit = 10;
constexpr int k_shortNameCut = 3;
// On the results screen the local player's name is white and the other names are grey.
constexpr unsigned k_localColour = 0xFFFFFF;
constexpr unsigned k_otherColour = 0x999999;
// Accuracy above this many percent earns its trophy.
constexpr int k_accuracyTrophyAbove = 75;
// More weapon types than this used in a chapter earn their trophy.
constexpr int k_weaponTypesTrophyAbove = 6;
// Inclusive, unlike the two limits above: 6 air strikes still earn the trophy of chapter 3, 7 do
// not.
constexpr int k_airStrikeTrophyMost = 6;

// The text whose string id is constant group/index; empty when missing.
const char* Text(int group, int index)
{
    // Callers hand the result straight to strstr and snprintf, so it must never be null.
    const StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(GetConstant(group, index)) : nullptr;
    return text ? text : "";
}

const char* TextOfId(int id)
{
    // The id -1 stands for no text and is answered before the string manager is asked.
    if (id == -1)
        return "";
    const StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(id) : nullptr;
    return text ? text : "";
}

void PlaySound(int id)
{
    // A negative id means silence: StartGameSound and EndGameSound return -1 for modes with bit 4
    // set, and their result comes here unchecked.
    if (id >= 0 && SoundManager::s_instance)
        SoundManager::s_instance->PlayEx(id, nullptr, false, 1.f, 1.f, 0, false, nullptr, 0);
}

void PopAllMenus()
{
    if (MenuManager* menus = MenuManager::s_instance)
        if (MenuFX* fx = menus->GetMenuFX())
            fx->PopAll();
}

RenderFX* Layer()
{
    // Null without a menu manager. Below returns null in that case too, so code that got an object
    // from Below may use this pointer without another check.
    return MenuManager::s_instance ? MenuManager::s_instance->GetRenderFX() : nullptr;
}

int MatchType()
{
    GameSettings* settings = GameSettings::GetInstance();
    // Falls back to 0 without settings. The low two bits are the mode and bit 4 is a separate
    // flag, so callers that compare the mode mask with 3 first.
    return settings ? settings->Multiplayer().GetMatchType() : 0;
}

// Looks at the low two bits only, so bit 4 changes nothing: 6 gives 2, a team mode, while 4 gives
// 0, the mode without teams.
bool TeamMode(int mode) { return (mode & 3) >= 1 && (mode & 3) <= 3; }

// The unlock of trophy 68/n, and of its hardest-difficulty twin 68/(n + 1) on difficulty 3.
void UnlockPair(GameSettings& profile, int n)
{
    profile.UnlockTrophy(GetConstant(68, n));
    if (profile.GetDifficulty() == GameSettings::DIFFICULTY_3)
        profile.UnlockTrophy(GetConstant(68, n + 1));
}

void FormatTime(char* text, int size, int seconds)
{
    // The debriefing passes a best time of -1 when there is no profile; it shows as 0:00:00
    // instead of a negative time.
    if (seconds < 0)
        seconds = 0;
    // Hours have no upper bound, while minutes and seconds are padded to two digits: 3725 seconds
    // become 1:02:05.
    std::snprintf(text, static_cast<std::size_t>(size), "%i:%02i:%02i", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
}

// A display object below the root; null when the movie lacks it (the lookup walks the live
// display list, so what it finds is alive).
reel::character* Below(reel::character* root, const char* path)
{
    RenderFX* fx = Layer();
    if (!fx || !root)
        return nullptr;
    return fx->Find(path, root);
}

void SetTextBelow(reel::character* root, const char* path, const char* text)
{
    // A field the movie lacks is skipped silently, so callers may try paths that not every movie
    // has. Layer() needs no check here because Below has already found it.
    if (reel::character* field = Below(root, path))
        Layer()->SetText(field, text, false);
}

void SetVisibleBelow(reel::character* root, const char* path, bool visible)
{
    if (reel::character* clip = Below(root, path))
        clip->set_visible(visible);
}

// The main character's team; 0 without one.
int LocalTeam(const Gameplay& gameplay)
{
    World* world = gameplay.GetWorld();
    Character* player = world ? world->GetMainCharacter() : nullptr;
    // The 0 is what the callers compare with the team constants when there is no world or no main
    // character.
    return player ? player->GetTeam() : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Single player

void Gameplay::PushStatsScreen(int value)
{
    if (Application::s_instance && Application::s_instance->GetTouchScreen())
        Application::s_instance->GetTouchScreen()->Reset();
    World* world = GetWorld();
    GameSettings* profile = GameSettings::GetInstance();
    // Both start at -1, which matches none of the chapter trophies below if the lookup leaves them
    // untouched.
    int chapter = -1;
    int position = -1;
    GetIndexesForWorld(m_worldToLoad, chapter, position);
    if (world && profile)
    {
        const LevelStats& stats = world->GetLevelStats();
        // Flag 0 counts in whatever chapter it was raised; the flags and the air strike count
        // further down are tied to one chapter each.
        if (stats.m_trophyFlags[0])
            UnlockPair(*profile, 32);
        // Pairs of chapter and trophy index in constant group 68. The entry {4, 7} unlocks 68/7
        // when chapter 4 ends, and 68/8 as well on difficulty 3.
        static const int k_chapterTrophies[][2] = {{0, 13}, {4, 7}, {8, 9}, {11, 11}};
        for (const auto& entry : k_chapterTrophies)
            if (chapter == entry[0])
                UnlockPair(*profile, entry[1]);
        // This trophy and the next two have no twin for the hardest difficulty, so they are
        // unlocked directly and not through UnlockPair.
        if (chapter == 2 && stats.m_trophyFlags[3])
            profile->UnlockTrophy(GetConstant(68, 20));
        if (chapter == 6 && stats.m_trophyFlags[1])
            profile->UnlockTrophy(GetConstant(68, 22));
        if (chapter == 3 && stats.m_airStrikes <= k_airStrikeTrophyMost)
            profile->UnlockTrophy(GetConstant(68, 21));
    }

    // Only stored here; nothing else in this method depends on it.
    m_debriefingValue = value;
    if (Hud* hud = GetHud())
        hud->Pause(false, false);
    if (world)
        world->StopAmbientMusic(0);
    if (SoundManager* sound = SoundManager::s_instance)
    {
        // Everything is stopped before the debriefing music starts; in the other order the music
        // would be stopped with the rest.
        sound->StopAllSounds(-1, true);
        sound->PlayEx(k_debriefingMusic, nullptr, false, 1.f, 1.f, 0, false, nullptr, 0);
    }

    // The statistics are judged even when the movie lacks the menu that shows them.
    MenuManager* menus = MenuManager::s_instance;
    MenuBase* menu = menus ? menus->GetMenuByName("menu_DEBRIEFING") : nullptr;
    if (world)
    {
        const LevelStats& stats = world->GetLevelStats();
        const int elapsed = static_cast<int>(stats.m_elapsedTime);
        // Recorded before the best time is read back below, so the time shown beside this run
        // already takes the run into account.
        if (profile)
            profile->UpdateBestTimes(chapter, elapsed);
        const int best = profile ? profile->GetTimeInSeconds(chapter) : -1;
        // Integer arithmetic that cannot overflow for any counters the checkpoint restores.
        const int accuracy =
            stats.m_shotsFired > 0
                ? static_cast<int>(static_cast<long long>(stats.m_hits) * 100 / stats.m_shotsFired)
                : 0;
        // The division drops the fraction, so the trophy needs a full 76 percent: 19 hits of 25
        // shots earn it, while 151 of 200, which is 75.5, count as 75 and do not.
        if (accuracy > k_accuracyTrophyAbove && profile)
            profile->UnlockTrophy(GetConstant(68, 0));
        int typesUsed = 0;
        // The clamp keeps the shift below between 0 and 30, within the width of a 32-bit integer,
        // whatever the constant holds. A negative constant gives no loop at all.
        const int typeLimit = std::clamp(GetConstant(71, 22), 0, 31);
        // Counts the set bits, one per weapon type. A mask of 0x7F gives 7, just above the limit
        // of 6; firing one type many times still counts once.
        for (int bit = 0; bit < typeLimit; ++bit)
            typesUsed += (stats.m_weaponTypesUsed >> bit) & 1;
        if (typesUsed > k_weaponTypesTrophyAbove && profile)
            profile->UnlockTrophy(GetConstant(68, 50));
        if (menu)
        {
            reel::character* root = menu->GetClip();
            char text[k_textSize];
            std::snprintf(text, sizeof(text), "%d", stats.m_kills);
            menus->SetText("stat_kills.lbl", text, root);
            std::snprintf(text, sizeof(text), "%d", stats.m_headShots);
            menus->SetText("stat_headshots.lbl", text, root);
            std::snprintf(text, sizeof(text), "%d %%", accuracy);
            menus->SetText("stat_accuracy.lbl", text, root);
            FormatTime(text, sizeof(text), elapsed);
            menus->SetText("stat_time.lbl", text, root);
            FormatTime(text, sizeof(text), best);
            menus->SetText("stat_best_time.lbl", text, root);
            menus->SetText("stat_title", TextOfId(world->GetTitleText()), root);
            // Pushed last, when all its fields hold their texts.
            menus->PushMenu(menu);
        }
    }

    // The next world becomes the campaign's saved place; the last world has none.
    const Structs::Chapter* current = m_chapters.GetChapter(chapter);
    // Without a record of the chapter there is no world count to advance by, so neither the saved
    // place nor the checkpoint is touched.
    if (!current)
        return;
    int nextChapter = chapter;
    int nextPosition = position + 1;
    // Positions count from 0. In a chapter of 3 worlds, position 1 leads to position 2 of the same
    // chapter, and position 2 leads to position 0 of the next one.
    if (nextPosition >= current->worldCount)
    {
        ++nextChapter;
        nextPosition = 0;
    }
    // An id of 0 or less means that no world follows. After the last world the profile therefore
    // keeps the place it had, and no checkpoint is written.
    if (m_chapters.GetWorldId(nextChapter, nextPosition) <= 0)
        return;
    // The place is moved on before the checkpoint file is written, so the save happens with the
    // profile already pointing at the next world.
    if (profile)
        profile->UpdateSavedContext(nextChapter, nextPosition);
    if (world)
        world->SaveCheckPointFile(true, nullptr, false);
}

void Gameplay::PushEndingScreen()
{
    // The HUD is paused even when the movie has no ending menu to push.
    if (Hud* hud = GetHud())
        hud->Pause(false, false);
    MenuManager* menus = MenuManager::s_instance;
    if (MenuBase* menu = menus ? menus->GetMenuByName("menu_Ending") : nullptr)
        menus->PushMenu(menu);
}

// ---------------------------------------------------------------------------------------------
// Multiplayer loadout

void Gameplay::CustomizeWeaponMP()
{
    // With an error on screen nothing changes: the completed flag, the profile's choices and the
    // menus stay as they are.
    if (m_errorShown)
        return;
    // UpdateMultiplayerWeaponSelectorScreen closes the loadout only once this is true again, so it
    // is cleared before the menu opens. It is cleared even when the profile is missing and no menu
    // follows.
    m_weaponSelectionCompleted = false;
    GameSettings* profile = GameSettings::GetInstance();
    if (!profile)
        return;
    // The saved loadout is checked against what the player's XP unlocks. A choice that is unset or
    // not unlocked is replaced by the default and written back to the profile, so the menu and the
    // profile agree afterwards.
    const RanksMP::Rank rank = RanksMP::GetUnlockedItemsForXp(profile->GetXP());
    int primary = profile->GetPrimaryWeapon();
    if (primary < 0 || !RanksMP::HasWeapon(rank, primary))
    {
        primary = RanksMP::GetDefaultPrimaryWeapon();
        profile->SetPrimaryWeapon(primary);
    }
    int secondary = profile->GetSecondaryWeapon();
    if (secondary < 0 || !RanksMP::HasWeapon(rank, secondary))
    {
        secondary = RanksMP::GetDefaultSecondaryWeapon();
        profile->SetSecondaryWeapon(secondary);
    }
    int skill = profile->GetSkill();
    // The range is tested first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined. With skills 0x5, skill 2 is kept while skill 1 falls back to SKILL_NONE.
    if (skill < 0 || skill >= 32 || ((rank.skills >> skill) & 1u) == 0)
    {
        skill = SkillsMP::SKILL_NONE;
        profile->SetSkill(SkillsMP::SKILL_NONE);
    }

    MenuManager* menus = MenuManager::s_instance;
    MenuBase* selector = menus ? menus->GetMenuByName("menu_weaponsSelector") : nullptr;
    reel::character* clip = selector ? selector->GetClip() : nullptr;
    if (clip)
    {
        const struct
        {
            const char* name;
            int value;
        } choices[] = {{"primChoice", primary}, {"secChoice", secondary}, {"skillChoice", skill}};
        for (const auto& choice : choices)
        {
            reel::as_value held;
            // Only members that the movie already holds as strings are overwritten, and again with
            // strings, so their type stays what the movie's script works with.
            if (!clip->get_member(reel::zu_stringi(choice.name), &held) || !held.is_string())
                continue;
            char text[16];
            std::snprintf(text, sizeof(text), "%d", choice.value);
            clip->set_member(reel::zu_stringi(choice.name), reel::as_value(text));
        }
    }
    if (menus)
    {
        reel::as_value terrorist;
        // The loadout movie's terrorists are team 1, the team number as the match keeps it.
        terrorist.set_bool(LocalTeam(*this) == 1);
        // Set before the menu is pushed, so the value is in place when the loadout opens.
        menus->SetGlobalVariable("isTerrorist", terrorist);
        if (selector)
            menus->PushMenu(selector);
    }
    // Done whether or not the movie has the loadout menu, so a changed game speed does not last
    // into the respawn wait.
    if (World* world = GetWorld())
        world->SetSpeedFactor(1.f);
}

// Ticks left of the respawn wait, at 30 per second. The state time is in milliseconds, so 2000 ms
// use up 60 ticks; the product is taken in 64 bits and capped, so the result stays between 0 and
// k_respawnTicks. Without arms the whole wait is left. The arms' state is not checked here: the
// time means a respawn wait only while they are dead, which the loadout update tests first.
int Gameplay::TimeLeftBeforeSpawn() const
{
    World* world = GetWorld();
    Character* player = world ? world->GetMainCharacter() : nullptr;
    const FPArms* arms = player ? player->GetFPArms() : nullptr;
    const long long ticks = arms ? static_cast<long long>(std::max(arms->GetStateTime(), 0)) * 30 / 1000 : 0;
    return k_respawnTicks - static_cast<int>(std::min<long long>(ticks, k_respawnTicks));
}

// Runs while the loadout is up and has two paths. With the arms no longer dead it closes the
// menus, provided the selection is completed and the player is alive; with the arms dead it moves
// the countdown on and watches for a refused respawn.
void Gameplay::UpdateMultiplayerWeaponSelectorScreen()
{
    if (!IsInWeaponSelectorScreen())
        return;
    World* world = GetWorld();
    Character* player = world ? world->GetMainCharacter() : nullptr;
    const FPArms* arms = player ? player->GetFPArms() : nullptr;
    const bool dead = arms && arms->IsInDeadState();
    if (!dead)
    {
        // A first spawn (a join that starts the host's match again) counts the selection as
        // completed and leaves the player hidden with no health, his arms not dead: the loadout
        // waits for the real respawn, or the player would play on unseen, his shots refused and
        // nothing able to hit him.
        if (!m_weaponSelectionCompleted || (player && !player->IsAlive()))
            return;
        // The HUD is released only if the game is paused, and before the menus go.
        if (m_paused)
            if (Hud* hud = GetHud())
                hud->UnPause(false);
        m_weaponSelectionMarker = -1;
        PopAllMenus();
        return;
    }
    // The ticks elapsed, the complement of the ticks left; they serve both as the end test and as
    // the frame of the timer clip.
    const int ticks = k_respawnTicks - TimeLeftBeforeSpawn();
    const WorldSynchronizer* sync = GetWorldSynchronizer();
    // A refusal is acted on only when the whole countdown has run. Until then the timer goes on as
    // usual, and afterwards the error code is set again on each update while the refusal lasts.
    if (ticks >= k_respawnTicks && sync && sync->IsRespawnRefused() && MerlinManager::Singleton)
        MerlinManager::Singleton->m_errorCode = -2;
    MenuManager* menus = MenuManager::s_instance;
    MenuBase* selector = menus ? menus->GetMenuByName("menu_weaponsSelector") : nullptr;
    reel::character* timer = Below(selector ? selector->GetClip() : nullptr, "mc_timer");
    if (!timer)
        return;
    // The clip advances one frame per elapsed tick while its label counts down, so the two run in
    // opposite directions.
    Layer()->GotoFrame(timer, ticks, false);
    char text[16];
    // Whole seconds, rounded down: 89 ticks left show 2, and the last 29 ticks show 0.
    std::snprintf(text, sizeof(text), "%d", (k_respawnTicks - ticks) / 30);
    SetTextBelow(timer, "lbl_timer.lbl", text);
}

// ---------------------------------------------------------------------------------------------
// Results screen

int Gameplay::RankOfXP(int xp) { return RanksMP::RankForXp(xp, RanksMP::CurrentTable()); }

int Gameplay::AddPlayerLine(reel::character* root, int line, const char* name, int kills, int deaths, int points,
                            int score, bool local, int rank)
{
    // A line outside the screen is returned unchanged and nothing is written. Otherwise the result
    // is the next free line, which FillMultiplayerStatsScreen feeds into its next call.
    if (line < 0 || line >= k_statsLines)
        return line;
    const int n = line + 1;
    char path[48];
    char text[k_textSize];
    std::snprintf(path, sizeof(path), "lbl_player%iName", n);
    if (reel::character* field = Below(root, path))
    {
        const StringMgr* strings = StringMgr::Get();
        const int language = strings ? strings->GetLanguage() : -1;
        const char* shown = name ? name : "";
        if (language >= 5 && language <= 7)
        {
            // The short form holds at most the limit's bytes and its terminator.
            char shortName[k_shortNameLimit + 1];
            StringMgr::CreateShortString(shortName, shown, "...", k_shortNameCut, k_shortNameLimit);
            std::snprintf(text, sizeof(text), "%s", shortName);
        }
        else
            std::snprintf(text, sizeof(text), "%s", shown);
        Layer()->SetText(field, text, false);
        const unsigned colour = local ? k_localColour : k_otherColour;
        // The script side keeps numbers as doubles, hence the conversion of the colour.
        field->set_member(reel::zu_stringi("textColor"), reel::as_value(static_cast<double>(colour)));
        if (auto* edit = dynamic_cast<reel::edit_text_character*>(field))
            edit->format_text(false);
    }
    std::snprintf(path, sizeof(path), "lbl_player%iKill", n);
    std::snprintf(text, sizeof(text), "%d", kills);
    SetTextBelow(root, path, text);
    std::snprintf(path, sizeof(path), "lbl_player%iKilled", n);
    std::snprintf(text, sizeof(text), "%d", deaths);
    SetTextBelow(root, path, text);
    // Only mode 2 writes the score field; in the other modes whatever it holds is left alone.
    if ((MatchType() & 3) == 2)
    {
        std::snprintf(path, sizeof(path), "lbl_player%iScore", n);
        std::snprintf(text, sizeof(text), "%d", score);
        SetTextBelow(root, path, text);
    }
    std::snprintf(path, sizeof(path), "lbl_player%iPoints", n);
    StringMgr* strings = StringMgr::Get();
    // Points of -1 mean that no amount is known and show as a dash, whereas 0 is a real amount and
    // is formatted like any other.
    SetTextBelow(root, path, points == -1 ? "-" : strings ? strings->formatAmount(points, false, false) : "");
    std::snprintf(path, sizeof(path), "Rank%i.rankNumber", n);
    std::snprintf(text, sizeof(text), "%d", rank);
    SetTextBelow(root, path, text);
    std::snprintf(path, sizeof(path), "Rank%i", n);
    // AddPlayerLineEmpty hides the badge, so a line that was empty in an earlier fill has to show
    // it again.
    SetVisibleBelow(root, path, true);
    return line + 1;
}

int Gameplay::AddPlayerLineEmpty(reel::character* root, int line)
{
    // The same bounds and result as in AddPlayerLine, so both can be mixed while walking down the
    // screen.
    if (line < 0 || line >= k_statsLines)
        return line;
    const int n = line + 1;
    char path[48];
    // The score is cleared in every mode, although AddPlayerLine writes it in mode 2 only.
    for (const char* field : {"Name", "Kill", "Killed", "Score", "Points"})
    {
        std::snprintf(path, sizeof(path), "lbl_player%i%s", n, field);
        SetTextBelow(root, path, "");
    }
    std::snprintf(path, sizeof(path), "Rank%i", n);
    SetVisibleBelow(root, path, false);
    return line + 1;
}

// Updates the points and the rank of a line already on screen, without touching its name or its
// kills. Points of -1 leave the shown amount as it is, where AddPlayerLine would write a dash.
void Gameplay::AjustPlayerLineXP(reel::character* root, int line, int points, int gained)
{
    if (line < 0 || line >= k_statsLines)
        return;
    const int n = line + 1;
    char path[48];
    char text[16];
    if (points != -1)
    {
        std::snprintf(path, sizeof(path), "lbl_player%iPoints", n);
        StringMgr* strings = StringMgr::Get();
        SetTextBelow(root, path, strings ? strings->formatAmount(points, false, false) : "");
    }
    // The rank is that of both amounts together: points 300 and gained 200 show the rank of 500
    // XP. If either is negative the rank stays. The sum is made in 64 bits and capped at
    // INT32_MAX, so it cannot wrap into a negative XP.
    if (points >= 0 && gained >= 0)
    {
        std::snprintf(path, sizeof(path), "Rank%i.rankNumber", n);
        const long long total = std::min<long long>(static_cast<long long>(points) + gained, INT32_MAX);
        std::snprintf(text, sizeof(text), "%d", RankOfXP(static_cast<int>(total)));
        SetTextBelow(root, path, text);
    }
}

// Writes the match result into the movie's fixed set of lines, then the team background, names and
// scores. It needs the synchronizer, the movie's root and the render layer, and does nothing if
// one is missing. Each line is either filled or emptied, so a repeated fill leaves no player of an
// earlier one behind.
void Gameplay::FillMultiplayerStatsScreen(reel::character* root)
{
    WorldSynchronizer* sync = GetWorldSynchronizer();
    if (!sync || !root || !Layer())
        return;
    const int mode = MatchType() & 3;
    const bool teams = TeamMode(mode);
    if (Hud* hud = GetHud())
        hud->SetNoUploadTextVisible(sync->IsHostAlone());
    int count = 0;
    const WorldSynchronizer::MatchPlayer* players = sync->GetMatchResult(count);
    // A count without a list would send the loops below through a null pointer; with 0 they are
    // skipped and all lines come out empty.
    if (!players)
        count = 0;
    // The win award goes through PlayerEarnXP, which keeps XP for the local player only: a
    // winner's points are those its own device counted at the end and confirmed to everyone, so
    // every device shows the same points for him.
    if (sync->IsMatchCompleted())
        for (int i = 0; i < count; ++i)
            if (players[i].winner && !players[i].local && players[i].networkId >= 0)
                sync->PlayerEarnXP(sync->GetNetworkGameObject(players[i].networkId), GetConstant(45, 15));

    // A friend list still empty is asked for again, so that the next results know who is a
    // friend already.
    if (KestrelUserFriend* friends = MerlinManager::Singleton ? MerlinManager::Singleton->GetFriends() : nullptr)
        if (friends->GetFriendsCount() == 0)
        {
            friends->sendGetUserFriendsCount();
            friends->sendGetUserFriends(0, 0);
        }

    char path[48];
    // All the buttons are hidden first, and the loop below shows those that apply; a button from
    // an earlier fill would otherwise stay beside another player.
    for (int i = 1; i <= k_statsLines; ++i)
    {
        std::snprintf(path, sizeof(path), "btn_addFriend%i", i);
        SetVisibleBelow(root, path, false);
    }

    int line = 0;
    int localLine = -1;
    for (int i = 0; i < count && line < k_statsLines; ++i)
    {
        const WorldSynchronizer::MatchPlayer& player = players[i];
        if (teams && i > 0 && player.team != players[i - 1].team)
            while (line % k_teamBlock != 0 && line < k_statsLines)
            {
                sync->SetStatsLineName(line, nullptr);
                line = AddPlayerLineEmpty(root, line);
            }
        // The filling above may have used up the last lines, and then there is no room for this
        // player.
        if (line >= k_statsLines)
            break;
        // Match XP can be -1 when unknown, which must not lower the total: 900 stored and -1 from
        // the match give the rank of 900. The cap before the narrowing keeps a huge total from
        // turning negative.
        const long long total =
            static_cast<long long>(player.storedXP) + std::max(0, player.matchXP);
        const int rank = RankOfXP(static_cast<int>(std::min<long long>(total, INT32_MAX)));
        if (player.local)
            localLine = line;
        // The name is bounded by its buffer even when the result's is not terminated.
        char name[WorldSynchronizer::k_playerNameSize + 1];
        std::memcpy(name, player.name, WorldSynchronizer::k_playerNameSize);
        name[WorldSynchronizer::k_playerNameSize] = '\0';
        sync->SetStatsLineName(line, name);
        std::snprintf(path, sizeof(path), "btn_addFriend%i", line + 1);
        // Offered only once an online match has finished, and not for the local player or for
        // someone who is a friend already.
        if (sync->IsOnlineMatchFinished() && !player.local && !player.isFriend)
            SetVisibleBelow(root, path, true);
        // Negative kills are shown as 0, but the match XP is passed on as it is, because
        // AddPlayerLine turns -1 into a dash.
        line = AddPlayerLine(root, line, name, std::max(0, player.kills), player.deaths, player.matchXP, player.score,
                             player.local, rank);
    }

    if (teams)
    {
        const int first = GetConstant(66, 1);
        const int second = GetConstant(66, 2);
        int team = LocalTeam(*this);
        // The frame follows the team in the upper block. A local player on a line from k_teamBlock
        // on is in the lower one, so the other team's frame is taken. If he is not in the list,
        // localLine is still -1 and his own team is kept.
        if (localLine >= k_teamBlock)
            team = team == first ? second : first;
        if (reel::character* background = Below(root, "mc_stats.mc_teamStats.bg"))
            Layer()->GotoFrame(background, team, false);
    }
    // Empties what is left below the last player, or the whole screen when there was no result.
    while (line < k_statsLines)
        line = AddPlayerLineEmpty(root, line);
    if (teams)
        for (int i = 1; i <= 2; ++i)
        {
            const int team = GetConstant(66, i);
            std::snprintf(path, sizeof(path), "lbl_team%ilabel", i);
            const char* name = sync->GetTeamName(team);
            char text[k_textSize];
            std::snprintf(text, sizeof(text), "%s", name ? name : "");
            SetTextBelow(root, path, text);
            std::snprintf(path, sizeof(path), "lbl_team%iscore", i);
            std::snprintf(text, sizeof(text), "%d", sync->GetTeamScore(team));
            SetTextBelow(root, path, text);
        }
}

void Gameplay::PushMultiplayerStatsScreen()
{
    Hud* hud = GetHud();
    if (hud)
    {
        // A pause still in force, such as that of the loadout, is ended first; the results then
        // start their own.
        if (m_paused)
            hud->UnPause(false);
        hud->Pause(false, false);
    }
    World* world = GetWorld();
    if (Character* player = world ? world->GetMainCharacter() : nullptr)
        player->Respawn();
    if (hud)
    {
        hud->ClearMessages();
        hud->ClearMatchObjective();
        hud->StopTimer();
    }
    m_weaponSelectionMarker = -1;
    // Open menus go before the results are pushed, so the loadout is not left underneath.
    PopAllMenus();
    MenuManager* menus = MenuManager::s_instance;
    MenuBase* menu = menus ? menus->GetMenuByName("menu_stats") : nullptr;
    if (!menu)
        return;
    reel::character* root = menu->GetClip();
    FillMultiplayerStatsScreen(root);
    WorldSynchronizer* sync = GetWorldSynchronizer();
    if (reel::character* title = Below(root, "mc_titre.lbl"))
    {
        const bool completed = sync && sync->IsMatchCompleted();
        const bool joinedFinished = sync && sync->WasMatchAlreadyFinishedAfterJoining();
        // The winner is announced only for a match this device saw to its end; after joining one
        // that was already finished the title stays hidden.
        title->set_visible(completed && !joinedFinished);
        if (completed && !joinedFinished)
        {
            const char* winner = nullptr;
            int count = 0;
            const WorldSynchronizer::MatchPlayer* players = sync->GetMatchResult(count);
            // Declared outside the branch because winner points into it until the text is built
            // below. The zero fill and the extra byte keep the copied name terminated even if it
            // takes up the whole field.
            char first[WorldSynchronizer::k_playerNameSize + 1] = {};
            // Without teams the winner is the first entry of the result; in the team modes the
            // synchronizer names the winning team.
            if ((MatchType() & 3) == 0)
            {
                if (players && count > 0)
                {
                    std::memcpy(first, players[0].name, WorldSynchronizer::k_playerNameSize);
                    winner = first;
                }
            }
            else
                winner = sync->GetTeamName(sync->GetWinningTeam());
            char text[k_textSize];
            const char* format = Text(83, 644);
            // The text's single argument is the winner's name.
            const char* mark = std::strstr(format, "%s");
            // The text is split around its %s and never used as a format itself. "Winner: %s!"
            // gives a prefix of 8 characters, the name and "!". A text without %s, or with another
            // percent sign after it, is shown unchanged.
            if (mark && std::strstr(mark + 2, "%") == nullptr)
                std::snprintf(text, sizeof(text), "%.*s%s%s", static_cast<int>(mark - format), format,
                              winner ? winner : "", mark + 2);
            else
                std::snprintf(text, sizeof(text), "%s", format);
            Layer()->SetText(title, text, false);
        }
    }
    // Waiting for the host is what a device whose next-match command does nothing sees: neither
    // the link's server nor the match's host (online, the room's owner).
    if (!(sync && (sync->IsServer() || sync->IsMatchHost())))
        if (reel::character* waiting = Below(root, "lblWaitingForHost.lbl"))
            Layer()->SetText(waiting, Text(83, sync && sync->IsMatchCompleted() ? 34 : 35), false);
    // Comes after the lines, the title and the waiting text are written, so the menu opens
    // complete.
    menus->PushMenu(menu);
}

// ---------------------------------------------------------------------------------------------
// Announcers

int Gameplay::StartGameSound(int mode, bool firstTeam)
{
    // Modes with bit 4 set have no start announcement; PlaySound takes -1 as silence.
    if ((mode & 4) != 0)
        return -1;
    switch (mode & 3)
    {
    case 0:
        return 4681;
    case 1:
        return 4693;
    case 2:
        return 4670;
    default:
        // Only mode 3 reaches this, and it is the one mode whose start sound depends on the
        // player's team.
        return firstTeam ? 4676 : 4677;
    }
}

int Gameplay::EndGameSound(bool completed, int mode, int place, int players, bool won, bool firstTeam)
{
    // Tested before bit 4, so a match that ends without being completed gets this sound in every
    // mode, including those that are otherwise silent.
    if (!completed)
        return 4687;
    if ((mode & 4) != 0)
        return -1;
    switch (mode & 3)
    {
    case 0:
        // Places count from 0. Second place has its own sound from 3 players on and third from 4
        // on, so coming last in a match of several players always gives 4680: place 1 of 2 and
        // place 2 of 3 both do.
        if (place == 0)
            return 4682;
        if (place == 1)
            return players >= 3 ? 4683 : 4680;
        if (place == 2)
            return players > 3 ? 4684 : 4680;
        return 4680;
    case 1:
        return won ? 4694 : 4692;
    case 2:
        return won ? 4671 : 4669;
    default:
        // In mode 3 the sound depends on both the outcome and the team, which makes four cases;
        // modes 1 and 2 ask only for the outcome.
        if (won)
            return firstTeam ? 4678 : 4679;
        return firstTeam ? 4674 : 4675;
    }
}

void Gameplay::PlayMultiplayerStartGameSound()
{
    PlaySound(StartGameSound(MatchType(), LocalTeam(*this) == GetConstant(66, 1)));
}

void Gameplay::PlayMultiplayerEndGameSound()
{
    WorldSynchronizer* sync = GetWorldSynchronizer();
    int count = 0;
    const WorldSynchronizer::MatchPlayer* players = sync ? sync->GetMatchResult(count) : nullptr;
    // Starts one past the last index and is replaced when the local player is found. With two
    // players and none of them local it stays 2, which EndGameSound answers with 4680 in mode 0.
    int place = count;
    for (int i = 0; players && i < count; ++i)
        if (players[i].local)
        {
            place = i;
            break;
        }
    // Without a synchronizer the match counts as not completed, so the sound is 4687 whatever the
    // other arguments are.
    PlaySound(EndGameSound(sync && sync->IsMatchCompleted(), MatchType(), place, count,
                           sync && sync->IsLocalPlayerWinner(), LocalTeam(*this) == GetConstant(66, 1)));
}

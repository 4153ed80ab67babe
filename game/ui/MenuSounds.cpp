/*
 * Keeps the chosen playlist in step between the page, the stored settings, the sound manager and
 * the HUD. A refresh polls until the playlist count is no longer negative, then turns the stored
 * name into an index once and shows it; after that only the player's arrows change the index.
 * Index -1 stands for the game's own music throughout, and both paths end in SetPlayListName,
 * which writes the name to the page and the HUD.
 */
#include "game/ui/MenuSounds.h"

#include <cstdio>
#include <cstring>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/sound/SoundManager.h"
#include "game/ui/HUDControl.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/character.h"

namespace
{

// Room for a playlist name from the sound manager, terminator included.
const int k_nameRoom = GameSettings::k_playlistLength + 1;

// The number of playlists; the game's own music only (0) without a sound manager.
int playlistCount() { return SoundManager::s_instance ? SoundManager::s_instance->GetNumPlaylists() : 0; }

// The name of a playlist, always terminated inside `name`.
void playlistName(int index, char (&name)[k_nameRoom])
{
    // Zeroed first, so the name is empty when there is no sound manager to fill it.
    std::memset(name, 0, sizeof name);
    if (SoundManager::s_instance)
        SoundManager::s_instance->GetPlaylistName(index, name);
    name[k_nameRoom - 1] = '\0';
}

} // namespace

MenuSounds::MenuSounds() : MenuBase("SOUNDS") {}

const char* MenuSounds::DefaultName()
{
    StringMgr* strings = StringMgr::Get();
    const char* name = strings ? strings->GetString(GetConstant(83, 588)) : nullptr;
    return name ? name : "";
}

void MenuSounds::ProcessLocalization()
{
    // The base goes first, then the name is written over whatever the clip shows.
    MenuBase::ProcessLocalization();
    UpdatePlaylists();
}

void MenuSounds::UpdatePlaylists()
{
    // Clearing m_playlistsShown here makes the code below look the stored name up again instead of
    // stopping at the early return.
    if (Application::s_instance && Application::s_instance->IsFirstRun())
    {
        m_dotCount = 0;
        m_playlistsShown = false;
        m_playlistIndex = -1;
        m_lastDotTime = 0;
        Application::s_instance->ClearFirstRun();
    }
    const int count = playlistCount();
    if (count < 0)
    {
        // The playlists are not ready: the waiting dots.
        m_playlistsShown = false;
        const std::uint32_t now = Application::RealTime();
        // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00
        // to 0x00000100 it gives 512, which is past the period.
        if (now - static_cast<std::uint32_t>(m_lastDotTime) > k_dotPeriod)
        {
            m_lastDotTime = static_cast<std::int32_t>(now);
            m_dotCount = (m_dotCount + 1) % 3;
            const char* const dots[] = {".", "..", "..."};
            SetPlayListName(dots[m_dotCount]);
        }
        RefreshPlaylistArrowsVisibility(false);
        return;
    }
    // Already shown, so the index stays as ChangePlayList left it. Only the first-run reset or a
    // return to the waiting dots leads to another lookup.
    if (m_playlistsShown)
        return;
    m_playlistIndex =
        SoundManager::s_instance
            ? SoundManager::s_instance->GetPlaylistIndexFromString(GameSettings::GetInstance()->GetPlaylist())
            : -1;
    // The stored name may no longer be one of the playlists the sound manager offers.
    if (m_playlistIndex < -1 || m_playlistIndex >= count)
        m_playlistIndex = -1;
    char name[k_nameRoom];
    if (m_playlistIndex == -1)
        std::snprintf(name, sizeof name, "%s", DefaultName());
    else
    {
        playlistName(m_playlistIndex, name);
        // No null check is needed: without a sound manager the index is -1 and this branch is not
        // reached.
        SoundManager::s_instance->SetPlaylist(m_playlistIndex);
    }
    SetPlayListName(name);
    m_playlistsShown = true;
    // With no playlists there is only the default entry, so the arrows are hidden.
    RefreshPlaylistArrowsVisibility(playlistCount() > 0);
}

void MenuSounds::SetPlayListName(const char* name)
{
    if (!name)
        name = "";
    // A long name shows its first k_shownLength characters (not bytes).
    char shown[4 * k_shownLength + 1];
    const char* displayed = name;
    int characters = 0;
    int cut = 0;
    for (int i = 0; name[i]; ++i)
    {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
            continue;
        // Remembers the byte where the 14th character starts: 13 for plain ASCII, 39 when the
        // characters before it take three bytes each.
        if (characters == k_shownLength)
            cut = i;
        ++characters;
    }
    // Names of 14 or 15 characters are still shown whole; one of 16 is cut to 13.
    if (characters > k_longName)
    {
        // Malformed text may hold more bytes per character than UTF-8 allows.
        if (cut >= static_cast<int>(sizeof shown))
            cut = RenderFX::CompleteUtf8Length(name, static_cast<int>(sizeof shown) - 1);
        std::memcpy(shown, name, static_cast<std::size_t>(cut));
        shown[cut] = '\0';
        displayed = shown;
    }
    // The 64 spare bytes cover the 40 of the markup.
    char text[k_nameRoom + 64];
    std::snprintf(text, sizeof text, "<font face=\"wqyzenhei\" size=\"14\">%s</font>", displayed);
    reel::character* field = owner && Clip() ? owner->Find("playListName", Clip()) : nullptr;
    if (field)
        owner->SetText(field, text, true);
    // The HUD receives the whole name, also when the page's own field is not there.
    if (Hud* hud = HUDControl::GetHud())
        hud->SetPlayListName(name);
}

void MenuSounds::RefreshPlaylistArrowsVisibility(bool visible)
{
    if (!owner || !Clip())
        return;
    for (const char* arrow : {"btn_prevList", "btn_nextList"})
        if (reel::character* c = owner->Find(arrow, Clip()))
            c->set_visible(visible);
}

void MenuSounds::RefreshIPodControlsVisibility()
{
    if (Hud* hud = HUDControl::GetHud())
        hud->ShowIPodControls(m_playlistIndex >= 0);
}

// Steps through a ring of the playlists and the default entry. With three playlists, "Next" goes
// -1, 0, 1, 2, -1 and "Previous" goes -1, 2, 1, 0, -1; with none, both stay at -1.
void MenuSounds::ChangePlayList(const char* direction)
{
    const int count = playlistCount();
    if (count < 0)
        return;
    Hud* hud = HUDControl::GetHud();
    if (hud)
    {
        World* world = Gameplay::s_instance ? Gameplay::s_instance->GetWorld() : nullptr;
        if (world)
        {
            world->StopAmbientMusic(0);
            world->ResetAmbientMusic();
        }
    }
    int index;
    if (direction && std::strcmp(direction, "Next") == 0)
        index = m_playlistIndex + 1;
    else if (direction && std::strcmp(direction, "Previous") == 0)
    {
        index = m_playlistIndex - 1;
        if (index < -1)
            index = count - 1;
    }
    else
        return;
    if (index < -1 || index >= count)
        index = -1;
    m_playlistIndex = index;

    char name[k_nameRoom];
    if (index != -1)
    {
        playlistName(index, name);
        GameSettings::GetInstance()->SetPlaylist(name);
        if (hud)
            hud->ShowIPodControls(true);
    }
    else
    {
        std::snprintf(name, sizeof name, "%s", DefaultName());
        GameSettings::GetInstance()->SetPlaylist("");
        if (hud)
            hud->ShowIPodControls(false);
    }
    if (SoundManager::s_instance)
    {
        // The old music stops before the playlist changes. Only a playlist of the player's is
        // started here; the default entry is selected without a start.
        SoundManager::s_instance->StopMusicBG();
        SoundManager::s_instance->SetPlaylist(index);
        if (index != -1)
            SoundManager::s_instance->PlayBGMusic();
    }
    SetPlayListName(name);
}

void MenuSounds::OnFSCommand(const char* command, const char* argument)
{
    if (!command)
        return;
    if (std::strcmp(command, "ChangePlayList") == 0)
        ChangePlayList(argument);
    else if (std::strcmp(command, "UpdateIPodPlaylist") == 0)
        UpdatePlaylists();
    else
    {
        // ChangePlayList only changes the settings object; they are saved when the page is left,
        // before the base handles the command.
        if (std::strcmp(command, "PopMenu") == 0)
            GameSettings::GetInstance()->SaveSettings();
        MenuBase::OnFSCommand(command, argument);
    }
}

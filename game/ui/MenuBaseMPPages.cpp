/*
 * Draws the multiplayer pages: server and room lists, error messages and player statistics. It
 * also holds the steps for leaving a room or the online service. UpdateServerList and
 * UpdateLobbyPage each pass one page of slots to ShowRoom, which draws filled and empty rows
 * alike, so rows of an earlier list do not linger. DisplayError only raises s_needClearRoomData or
 * s_needOnlineDisconnect; ClearRoomData and DisconnectOnline lower them again. Paths and labels
 * are built in the shared buffers m_path and m_label, so one text must be used before the next is
 * written.
 */
#include <cstdio>
#include <string>

#include "game/app/Application.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuMPHelpers.h"
#include "game/ui/MenuManager.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

using namespace menump;

namespace {

// The room button labels of the match types 0 to 3.
const char* const k_matchTypeLabels[] = {"solo", "team", "captureflag", "defusebomb"};

// Names longer than this are shortened on the lists in Japanese, Korean and Chinese.
const int k_shortNameLimit = 10;

std::string number(int value) { return std::to_string(value); }

void setText(RenderFX* fx, reel::character* field, const char* text)
{
    if (fx && field)
        fx->SetText(field, text, false);
}

void setTextBelow(RenderFX* fx, reel::character* start, const char* path, const char* text)
{
    setText(fx, FindBelow(fx, path, start), text);
}

// The rank's name string of the rank record.
const char* rankName(const RanksMP::Rank& rank)
{
    StringMgr* strings = Strings();
    return strings ? strings->GetString(rank.nameText) : "";
}

} // namespace

// Draws one row of a list. Buttons count from 1 with two digits: prefix "btn_server" and slot 0
// give "btn_server01", and the limit of 99 on the slot keeps the number at two digits. A valid row
// shows its details only if it has an infos clip, settings and a world id that maps to a map
// index; otherwise just the name is shown.
void MenuBase::ShowRoom(const char* prefix, reel::character* list, int slot, const char* name,
                        const MultiplayerMatchSettings* settings, int players, bool valid, bool bluetoothHost)
{
    RenderFX* fx = Fx(*this);
    if (!fx || !list || !prefix || slot < 0 || slot >= 99)
        return;
    if (!name)
        name = "";

    // A prefix too long for the path buffer names no button of the movie.
    if (std::snprintf(m_path, sizeof(m_path), "%s%02d", prefix, slot + 1) >= static_cast<int>(sizeof(m_path)))
        return;
    reel::character* button = FindBelow(fx, m_path, list);
    SetMember(button, "validServer", reel::as_value(valid ? "true" : "false"));
    reel::character* infos = FindBelow(fx, "mc_serverInfos", button);
    // The infos clip and the message label take turns: a valid row shows the first, an empty row
    // the second.
    menump::SetVisible(infos, valid);
    menump::SetVisible(FindBelow(fx, "lbl_message", button), !valid);

    // The suffix makes this path four characters longer than the button's, so its length is tested
    // again. The button was already looked up, so the buffer can be reused.
    if (std::snprintf(m_path, sizeof(m_path), "%s%02d.lbl", prefix, slot + 1) < static_cast<int>(sizeof(m_path)))
    {
        if (IsShortNameLanguage())
        {
            StringMgr::CreateShortString(m_label, name, "...", 1, k_shortNameLimit);
            setTextBelow(fx, list, m_path, m_label);
        }
        else
            setTextBelow(fx, list, m_path, name);
    }
    menump::SetVisible(FindBelow(fx, "mc_bluetoothhost", button), bluetoothHost);

    const int mapIndex = settings ? WorldSynchronizer::WorldIdToMapIndex(settings->GetWorldId()) : -1;
    const bool detailed = valid && infos && settings && mapIndex >= 0;
    reel::character* mapLogo = FindBelow(fx, "mc_mapLogo", button);
    reel::character* gameType = FindBelow(fx, "mc_gametype", button);
    reel::character* aimAssist = FindBelow(fx, "aimAssist", button);
    reel::character* regen = FindBelow(fx, "regen", button);
    reel::character* playersLabel = FindBelow(fx, "lbl_nbplayers", button);
    reel::character* ranks = FindBelow(fx, "ranks", button);
    // The six detail clips are switched together before the early return. Rows are reused from one
    // refresh to the next, and an empty row would otherwise keep the icons of the room shown there
    // before.
    for (reel::character* c : {mapLogo, gameType, aimAssist, regen, playersLabel, ranks})
        menump::SetVisible(c, detailed);
    if (!detailed)
        return;

    menump::SetVisible(infos, true);
    if (mapLogo)
        fx->GotoFrame(mapLogo, mapIndex, false);
    // Frame 0 is the picture for on and frame 1 for off; regeneration below follows the same
    // order.
    if (aimAssist)
        fx->GotoFrame(aimAssist, settings->IsAutoLock() ? 0 : 1, false);
    if (regen)
        fx->GotoFrame(regen, settings->IsRegeneration() ? 0 : 1, false);
    const int type = settings->GetMatchType();
    // The label table ends at type 3, while saveSettings can store types up to 7. Higher types
    // leave the clip on its current frame.
    if (gameType && type < 4)
        fx->GotoFrame(gameType, k_matchTypeLabels[type], false);
    if (playersLabel)
    {
        // The player count comes from the caller and the limit from the settings, so 3 players in
        // a match for 8 read "3/8".
        std::snprintf(m_label, sizeof(m_label), "%d/%d", players, settings->GetMaxPlayers());
        if (MenuManager* menus = MenuManager::s_instance)
            menus->SetText("lbl_nbplayers", m_label, button, false);
    }
    if (ranks)
    {
        const int rank = settings->GetGameRank();
        fx->GotoFrame(ranks, rank, false);
        std::snprintf(m_label, sizeof(m_label), "%d", rank);
        setTextBelow(fx, ranks, "number", m_label);
    }
}

// Shows one page of the servers found locally. The row number and the device index run separately,
// because an extra first row or a skipped device shifts one against the other.
void MenuBase::UpdateServerList(const char* list, int page, const char* prefix, bool)
{
    RenderFX* fx = Fx(*this);
    reel::character* listClip = fx && list ? fx->Find(list) : nullptr;
    if (!listClip)
        return;
    // The page is cast to unsigned below, where a negative number would turn into a huge index.
    if (page < 0)
        page = 0;

    int slot = 0;
    if (GameSettings::GetInstance()->ShowAlpha01Server())
    {
        // This row has no settings, so ShowRoom draws it as valid but without details. The found
        // servers then start at row 1.
        ShowRoom(prefix, listClip, slot, "Alpha01", nullptr, 0, true, false);
        slot = 1;
    }
    if (const Comms* comms = Transport())
    {
        const unsigned count = comms->GetDevicesNo();
        // With 8 servers per page, page 1 covers indices 8 to 15, cut short by the device count.
        // The test on the slot stops the loop when the rows are used up.
        for (unsigned i = static_cast<unsigned>(page) * k_serversPerPage;
             i < static_cast<unsigned>(page + 1) * k_serversPerPage && i < count && slot < k_serversPerPage; ++i)
        {
            const DeviceDetails* server = comms->GetDevice(i);
            // A missing device uses no row, so the list shows no gap.
            if (!server)
                continue;
            ShowRoom(prefix, listClip, slot, server->name, &server->settings, server->settings.GetPlayerCount(), true,
                     false);
            slot += 1;
        }
    }
    // The rows left over are drawn as empty, which clears what the previous refresh put there.
    for (; slot < k_serversPerPage; ++slot)
        ShowRoom(prefix, listClip, slot, "", nullptr, 0, false, false);
}

// Shows the rooms of the online lobby. No page offset is worked out here: the slot number alone is
// passed to the lobby manager.
void MenuBase::UpdateLobbyPage(const char* list, const char* prefix)
{
    RenderFX* fx = Fx(*this);
    reel::character* listClip = fx && list ? fx->Find(list) : nullptr;
    if (!listClip)
        return;
    MerlinManager* online = Online();
    LobbyManager* lobby = Lobby();
    // A pending error code, a missing client or a missing lobby makes the whole page empty instead
    // of leaving old rooms on it.
    const bool usable = online && !online->m_errorCode && online->GetLobbyClient() && lobby;
    for (int slot = 0; slot < k_serversPerPage; ++slot)
    {
        const _LOBBY* room = usable ? lobby->GetLobby(slot) : nullptr;
        if (!room)
        {
            ShowRoom(prefix, listClip, slot, "", nullptr, 0, false, false);
            continue;
        }
        // The settings are parsed afresh from each room's parameter text. The local object is
        // enough, because ShowRoom uses the pointer only during the call.
        MultiplayerMatchSettings settings;
        settings.ReadFromGameParam(room->parameters.c_str());
        ShowRoom(prefix, listClip, slot, room->name.c_str(), &settings, room->players, true, false);
    }
}

namespace {

void setMoreRoomsVariable(MenuBase& menu, bool more)
{
    reel::character* search = FindBelow(Fx(menu), "menu_multiplayersearch", Clip(menu));
    reel::as_value current;
    // The variable is written only if the clip already holds it as a boolean, so it is neither
    // created nor given another type.
    if (GetMember(search, "isMoreRoomsAvailable", current) && current.is_bool())
        SetMember(search, "isMoreRoomsAvailable", reel::as_value(more));
}

} // namespace

void MenuBase::UpdateNavigationVariable()
{
    const Comms* comms = Transport();
    const int count = comms ? static_cast<int>(comms->CountNumDevices()) : 0;
    // True when a further page can be reached, and also on any page but the first, where asking
    // for more can lead back to page 0. With 8 per page and 5 servers it is false on page 0. The
    // comparison matches the one in MPWFGetMoreRooms, and the two should change together.
    setMoreRoomsVariable(*this, (m_serverPage + 1) * k_serversPerPage <= count || m_serverPage != 0);
}

void MenuBase::UpdateLobbyNavigationVariable()
{
    const LobbyManager* lobby = Lobby();
    // The lobby manager itself knows whether more rooms exist; without one the answer is false.
    setMoreRoomsVariable(*this, lobby && lobby->IsMoreRoomsAvailable());
}

namespace {

// Ties an error code to the number of its message and to the cleanup that has to follow.
struct ErrorMessage
{
    int code;
    int message;
    // 0 none, 1 clear the room, 2 leave the online service.
    int followUp;
};

// Each code may appear only once: the search in DisplayError does not stop at a hit, so the last
// of two equal codes would win.
const ErrorMessage k_errorMessages[] = {
    {0, 602, 0},     {1, 1, 0},       {46, 590, 0},     {47, 587, 0},    {49, 321, 0},    {52, 421, 0},
    {63, 243, 1},    {67, 242, 0},    {504, 253, 1},    {16398, 253, 1}, {16399, 245, 0}, {16464, 53, 2},
    {-9999, 1, 0},   {-997, 653, 0},  {-996, 246, 1},   {-995, 244, 2},  {-994, 58, 1},
};
// Used for codes the table lacks; its own code field is not compared with anything. Code 0 is in
// the table and does not end up here.
const ErrorMessage k_otherError = {0, 59, 2};

} // namespace

// Shows the message for an error and notes which cleanup it calls for. Automatic matching and all
// sounds are stopped first, whatever the code. The follow-up is noted even if the message clip is
// missing.
void MenuBase::DisplayError(int code)
{
    if (LobbyManager* lobby = Lobby())
        lobby->CancelAutoMatch();
    if (SoundManager* sound = SoundManager::s_instance)
        sound->StopAllSounds(-1, true);

    RenderFX* fx = Fx(*this);
    reel::character* message = FindBelow(fx, "lbl_message", Clip(*this));
    if (fx)
        fx->SetAlpha("lbl_message", 100.0f);

    const ErrorMessage* entry = &k_otherError;
    for (const ErrorMessage& e : k_errorMessages)
        if (e.code == code)
            entry = &e;
    if (message)
        if (MenuManager* menus = MenuManager::s_instance)
            menus->SetText("lbl_error", Message(entry->message), message, false);

    // Only a flag is raised here; the cleanup itself is the work of ClearRoomData and
    // DisconnectOnline.
    if (entry->followUp == 1)
        s_needClearRoomData = true;
    else if (entry->followUp == 2)
        s_needOnlineDisconnect = true;
    // UpdateLobbyPage draws empty rows as long as this code is not zero, so it is cleared once the
    // error has been handled.
    if (MerlinManager* online = Online())
        online->m_errorCode = 0;
}

namespace {

// The rank badge of a statistics page: its number, the badge's frame and the rank text.
void showRank(RenderFX* fx, reel::character* stats, const char* numberPath, const RanksMP::Rank& rank, char* label,
              int labelSize)
{
    // The two statistics pages keep the rank number under different paths, so the caller supplies
    // the path along with the text buffer. The frame below counts from 0, so rank 1 shows frame 0.
    setTextBelow(fx, stats, numberPath, number(rank.rank).c_str());
    if (reel::character* playerXP = FindBelow(fx, "playerXP", stats))
        fx->GotoFrame(playerXP, rank.rank - 1, false);
    FormatArgs(label, labelSize, Message(611), {number(rank.rank)});
    setTextBelow(fx, stats, "rankNumber", label);
}

} // namespace

// Fills the statistics page from the caller's numbers; only the rank and the ratio are worked out
// here. Nothing happens while that page is not loaded.
void MenuBase::RefreshPlayerStats(int xp, int kills, int deaths, int matches)
{
    RenderFX* fx = Fx(*this);
    reel::character* stats = fx ? fx->Find("menu_multiplayerlocal.playerStats") : nullptr;
    if (!stats)
        return;
    const RanksMP::Rank rank = RanksMP::GetUnlockedItemsForXp(xp);
    showRank(fx, stats, "playerXP.number", rank, m_label, sizeof(m_label));
    setTextBelow(fx, stats, "lblXPNumber", number(xp).c_str());
    setTextBelow(fx, stats, "rankName", rankName(rank));
    setTextBelow(fx, stats, "lblKillsNumber", number(kills).c_str());
    setTextBelow(fx, stats, "lblDeathsNumber", number(deaths).c_str());
    setTextBelow(fx, stats, "lblMatchesNumber", number(matches).c_str());
    const char* ratio = "-";
    StringMgr* strings = Strings();
    // Without deaths the dash stays, which avoids a division by zero. The 0.005 is half of the
    // last shown decimal, so cutting after two places gives the rounded ratio: 2 kills to 3 deaths
    // make 0.6667, then 0.6717, and read 0.67.
    if (deaths != 0 && strings)
        ratio = strings->formatFloatAmount(static_cast<float>(kills) / static_cast<float>(deaths) + 0.005f, 2,
                                           false, false);
    setTextBelow(fx, stats, "lblRatioNumber", ratio);
}

// The in-game counterpart of RefreshPlayerStats. The rank follows from the total XP; the XP of the
// match is only displayed.
void MenuBase::RefreshIGMPlayerStats(int totalXp, int matchXp, int kills, int deaths)
{
    RenderFX* fx = Fx(*this);
    reel::character* stats = fx ? fx->Find("menu_IGM.playerStats") : nullptr;
    if (!stats)
        return;
    const RanksMP::Rank rank = RanksMP::GetUnlockedItemsForXp(totalXp);
    showRank(fx, stats, "playerXP.lvl", rank, m_label, sizeof(m_label));
    setTextBelow(fx, stats, "rankName", rankName(rank));
    setTextBelow(fx, stats, "lblcurrentXpNumber", number(matchXp).c_str());
    setTextBelow(fx, stats, "lbltotalXpNumber", number(totalXp).c_str());
    // The next rank's threshold; the top rank has none and shows its own, the table's last.
    int next = rank.rank;
    // Index rank is the following rank's entry, as ranks count from 1. With n ranks, rank 1 reads
    // entry 1, while rank n would read past the end and is held at n - 1.
    if (next > RanksMP::k_rankCount - 1)
        next = RanksMP::k_rankCount - 1;
    if (next < 0)
        next = 0;
    setTextBelow(fx, stats, "lblnextRankNumber", number(CurrentXpTable()[next]).c_str());
    setTextBelow(fx, stats, "lblKillsNumber", number(kills).c_str());
    setTextBelow(fx, stats, "lblDeathsNumber", number(deaths).c_str());
}

// Leaves the online service in a fixed order: the match is told first, then the transport closes,
// and then the lobby or login session ends. It can be called with any of these parts absent.
void MenuBase::DisconnectOnline()
{
    MerlinManager* online = Online();
    if (online)
    {
        online->m_errorsMuted = true;
        online->m_roomRequestPending = false;
    }
    // Must come before EndNetCommunication, since the message needs the link that the next step
    // closes.
    if (WorldSynchronizer* synchronizer = Synchronizer())
        synchronizer->SendDisconnect(0);
    if (Application* app = Application::s_instance)
        app->EndNetCommunication();
    if (online)
    {
        if (KestrelMPLobby* client = online->GetLobbyClient())
        {
            // The lobby is left before the connection is dropped, and only when a session exists.
            // The login's own logout is used only when there is no lobby client.
            if (client->mpIsInSession())
                client->mpSendLeaveLobby();
            client->mpSendDisconnect();
        }
        else if (KestrelLogin* login = online->GetLogin(); login && login->IsLoggedIn())
            login->SendLogout();
        // Cleared after the calls above, so that an error code set during them does not remain.
        online->m_errorCode = 0;
        online->ResetMessageTimers();
    }
    s_needOnlineDisconnect = false;
}

// The lighter cleanup: it forgets the room, its pending request and the error but keeps the online
// connection. The flag is lowered even without an online manager.
void MenuBase::ClearRoomData()
{
    if (MerlinManager* online = Online())
    {
        online->m_errorCode = 0;
        online->SetOnlineSubState(MerlinManager::SUBSTATE_JOINING_ROOM);
        online->m_roomRequestPending = false;
    }
    s_needClearRoomData = false;
}

// Closes all menus, prepares the profile and then tells the other devices to start.
void MenuBase::StartMatchBluetooth()
{
    if (MenuFX* menus = GetMenuFX())
        menus->PopAll();
    GameSettings* profile = GameSettings::GetInstance();
    // The difficulty picked in the menu becomes the one in force for the match.
    profile->SetDifficulty(profile->GetSelectedDifficulty());
    std::uint8_t* bytes = profile->Multiplayer().Bytes();
    bytes[4] = 0;
    bytes[5] = 0;
    if (Comms* comms = Transport())
    {
        // The message consists of its type byte alone, hence the length of 1. It is queued for all
        // slots last, when the local settings are already in place.
        const std::uint8_t message = Comms::MSG_START_MATCH;
        comms->PutMessageInQueue(&message, 1, Comms::k_allSlots, true);
    }
}

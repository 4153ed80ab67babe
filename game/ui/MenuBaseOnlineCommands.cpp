/*
 * Carries out the online commands that the menu movie sends: login, friends and invitations, the
 * room list, hosting and joining, quick match and the leaderboard. A chain of exact name
 * comparisons picks one branch, which sets flags or the sub-state in MerlinManager and then hands
 * a request to the login, friends, lobby or leaderboard object. Branches do not wait for the
 * answer; later commands from the movie look for it. Hosting stamps a start time that the error
 * check measures against, and a leaderboard request clears a flag on the movie clip so that the
 * next refresh draws the new rows.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/app/Application.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuMPHelpers.h"
#include "game/ui/MenuManager.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/CLobbyParameterAndQuery.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

using namespace menump;

namespace {

// An unanswered room request becomes error −2 after this long.
const std::uint32_t k_roomRequestTimeoutMs = 25000;
// Serves both as the number of rows in the movie, entry01 to entry10, and as the size of the
// top-of-board request, so the two have to change together.
const int k_leaderboardEntries = 10;
const int k_textSize = 512;
const int k_shortNameLimit = 10;

void setText(RenderFX* fx, const char* path, const char* text)
{
    if (fx)
        fx->SetText(path, text, false);
}

// Called repeatedly while the leaderboard is open, but draws a given answer once. The "refreshed"
// member of the clip is the latch: MPPLZLeaderboard sets it to false, a received list with entries
// sets it to true, and later calls then return at once.
void refreshLeaderboard(RenderFX* fx, MerlinManager& online, BrimfallLeaderboard& leaderboard)
{
    reel::character* board = fx ? fx->Find("mc_leaderboard") : nullptr;
    reel::as_value refreshed;
    if (GetMember(board, "refreshed", refreshed) && refreshed.to_bool())
        return;
    const bool received = leaderboard.IsReady();
    const std::vector<BrimfallLeaderboard::Entry>& records = leaderboard.GetEntries();
    const int count = static_cast<int>(records.size());
    // Three cases: nothing received writes false and leaves; a list with entries writes true and
    // goes on to draw; an empty list skips this block, so the latch stays open for the answer to
    // the second request below.
    if (!received || count > 0)
    {
        SetMember(board, "refreshed", reel::as_value(received));
        if (!received)
            return;
    }
    if (received && count == 0)
    {
        // The player has no ranking yet: the top of the board instead.
        if (fx)
        {
            // Focus moves to the other button in the same step, so that it does not stay on one
            // that has just been disabled and hidden.
            fx->SetEnabled("btn_showMyRanking", false);
            fx->SetVisible("btn_showMyRanking", false);
            fx->SetFocus("btn_showLeaders", 0);
        }
        online.SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
        // From here count is still 0, so the row loop hides all ten rows and reads no record; a
        // later refresh draws what this request brings.
        leaderboard.customSendRankGet(0, k_leaderboardEntries);
    }
    // Only drawing needs the movie; the flag and the second request above are dealt with first.
    if (!fx)
        return;
    StringMgr* strings = Strings();
    // Returns a std::string by value, so the c_str() taken at each call lasts until the end of
    // that statement. Without a string manager the plain digits are used.
    auto amount = [strings](int value)
    { return strings ? std::string(strings->formatAmount(value, false, false)) : std::to_string(value); };
    char path[64];
    char text[k_textSize];
    // Rows count from 1 and records from 0: entry 3 is "mc_leaderboard.entry03" and reads
    // records[2]. With 4 records, rows 5 to 10 are hidden and skipped.
    for (int entry = 1; entry <= k_leaderboardEntries; ++entry)
    {
        std::snprintf(path, sizeof(path), "mc_leaderboard.entry%02d", entry);
        const bool exists = entry <= count;
        fx->SetVisible(path, exists);
        if (!exists)
            continue;
        const BrimfallLeaderboard::Entry& record = records[static_cast<std::size_t>(entry - 1)];
        // Marks the player's own row, ignoring letter case. It has to come before path is reused
        // for the labels, since the frame belongs to the row itself.
        fx->GotoFrame(path, strcasecmp(record.name, online.GetUserName()) == 0 ? "highlighted" : "normal", false);
        std::snprintf(path, sizeof(path), "mc_leaderboard.entry%02d.lbl_position", entry);
        fx->FormatText(path, "%s", amount(record.position).c_str());
        std::snprintf(path, sizeof(path), "mc_leaderboard.entry%02d.lbl_name", entry);
        if (IsShortNameLanguage())
        {
            StringMgr::CreateShortString(text, record.name, "...", 1, k_shortNameLimit);
            setText(fx, path, text);
        }
        else
            setText(fx, path, record.name);
        std::snprintf(path, sizeof(path), "mc_leaderboard.entry%02d.rank_icon.rankNumber", entry);
        // The rank shown is worked out from the row's points.
        setText(fx, path, std::to_string(RankForXp(record.stats[BrimfallLeaderboard::STAT_POINTS])).c_str());
        // The order follows the stat indices, labels[i] being the field for stats[i]. A higher
        // k_statCount needs a label here too, or the loop reads past the array.
        const char* const labels[] = {"lbl_matches",    "lbl_kills",  "lbl_deaths",       "lbl_headshots",
                                      "lbl_efficiency", "lbl_points", "lbl_rankvariation"};
        const int* values = record.stats;
        for (int i = 0; i < BrimfallLeaderboard::k_statCount; ++i)
        {
            std::snprintf(path, sizeof(path), "mc_leaderboard.entry%02d.%s", entry, labels[i]);
            setText(fx, path, amount(values[i]).c_str());
        }
        // Runs after the loop so that it replaces the plain number written to the same label. The
        // figure is kills as a percentage of deaths, with deaths counted as at least 1 to avoid
        // dividing by zero: 15 kills and 10 deaths give 150.0, 7 kills and no deaths give 700.0.
        std::snprintf(path, sizeof(path), "mc_leaderboard.entry%02d.lbl_efficiency", entry);
        const double efficiency = std::max(record.stats[BrimfallLeaderboard::STAT_KILLS], 0) * 100.0 /
                                  std::max(record.stats[BrimfallLeaderboard::STAT_DEATHS], 1);
        std::snprintf(text, sizeof(text), "%.01f", efficiency);
        setText(fx, path, text);
    }
}

} // namespace

// Returns true once a name matches, even if the manager it needs is absent and nothing happens;
// false means the command is not one of these. Both strings must be non-null, as they are compared
// and indexed without a test.
bool MenuBase::OnOnlineFSCommand(const char* command, const char* argument)
{
    auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
    MenuFX* menus = GetMenuFX();
    RenderFX* fx = menus;
    Application* app = Application::s_instance;
    GameSettings* profile = GameSettings::GetInstance();
    MerlinManager* online = Online();
    LobbyManager* lobby = Lobby();

    if (is("MPPLZP2P"))
    {
        if (online)
            online->MakeSureConfigIsLoaded();
        PushWhenWifi(menus, "menu_multiplayeronlinelogin");
    }
    else if (is("MPPLZUsername"))
    {
        if (online)
            online->SetUserName(argument);
    }
    else if (is("MPPLZPassword"))
    {
        if (online)
            online->SetPassword(argument);
    }
    else if (is("MPPLZAutoLogin"))
    {
        // Only the exact text "true" turns it on; an empty argument or "True" turns it off.
        if (online)
            online->m_autoLogin = std::strcmp(argument, "true") == 0;
    }
    else if (is("MPPLZRoomName"))
    {
        if (app)
            app->SetRoomName(argument);
    }
    else if (is("MPPLZRetrievePassword"))
    {
        if (online)
        {
            const std::string copy = argument;
            // Lifts the muting that MPPLZCancelLogin may have left, before the request goes out.
            online->m_errorsMuted = false;
            if (KestrelUser* user = online->GetUser())
                user->sendRetrievalPassword(copy.c_str());
        }
    }
    else if (is("MPPLZSetUsernameField"))
    {
        if (online)
            SetStrVarInCurrMenu("lbl_PLZLoginName", online->GetUserName());
    }
    else if (is("MPPLZSetPasswordField"))
    {
        if (online)
            SetStrVarInCurrMenu("lbl_HiddenOnlinePassword", online->GetPassword());
    }
    else if (is("MPPLZSetRoomNameField "))
        SetStrVarInCurrMenu("lbl_usernamefriend", Application::s_roomName ? Application::s_roomName : "");
    else if (is("MPPLZSetAutoLogin"))
    {
        if (online)
        {
            // With automatic login off, a kept password is dropped from the manager and from the
            // field together, so the player types it again.
            if (!online->m_autoLogin && online->GetPassword()[0])
            {
                online->SetPassword("");
                SetStrVarInCurrMenu("lbl_HiddenOnlinePassword", "");
            }
            reel::character* remember = FindBelow(fx, "btn_rememberme", Clip(*this));
            reel::as_value checked;
            // The check box holds the words "true" and "false", not a boolean. It is written only
            // where a string member already exists, so a clip without one is left alone.
            if (GetMember(remember, "_isChecked", checked) && checked.is_string())
                SetMember(remember, "_isChecked", reel::as_value(online->m_autoLogin ? "true" : "false"));
        }
    }
    else if (is("MPPLZSendInvite"))
    {
        if (online && argument[0])
        {
            char body[512];
            FormatArgs(body, sizeof(body), Message(324), {online->GetUserName(), online->GetUserName()});
            const std::string subject = Message(180);
            if (KestrelMessage* messages = online->GetMessage())
                messages->SendOnlineMessage(argument, 8, subject.c_str(), body, static_cast<int>(std::strlen(body)),
                                            false);
            if (menus)
                menus->PushMenu("menu_messageBox_Alert");
            char alert[512];
            FormatArgs(alert, sizeof(alert), Message(325), {argument});
            if (MenuManager* manager = MenuManager::s_instance)
                manager->SetText("lbl_message_text", alert);
        }
    }
    else if (is("MPPLZAddFriend"))
    {
        WorldSynchronizer* synchronizer = Synchronizer();
        if (online && synchronizer && argument[0])
        {
            // The argument is a player number. In a match of 4, numbers 0 to 3 are looked up,
            // while -1 and 4 give no name and the command ends quietly.
            const int n = std::atoi(argument);
            // Only players of the match have a name to add.
            const char* name =
                n >= 0 && n < synchronizer->GetPlayerCount() ? synchronizer->GetPlayerNameByNumber(n) : nullptr;
            if (name && name[0])
            {
                // The length is bounded by the size of the name field, so a name that fills it
                // without a terminator is not read beyond its end.
                const std::string copy(name, strnlen(name, WorldSynchronizer::k_playerNameSize));
                if (KestrelUserFriend* friends = online->GetFriends())
                    friends->sendAddUserFriend(copy.c_str(), Message(9), false);
                char alert[256];
                FormatArgs(alert, sizeof(alert), Message(7), {copy});
                if (app)
                    app->ShowAlert("", alert, "OK");
            }
        }
    }
    else if (is("MPPLZRefreshFriends"))
    {
        KestrelUserFriend* friends = online ? online->GetFriends() : nullptr;
        const int count = friends ? std::max(friends->GetFriendsCount(), 0) : 0;
        // An empty list asks for the count and the friends again. The answers are not awaited:
        // this call goes on with the count it has, and a later refresh can show the names.
        if (friends && count == 0)
        {
            friends->sendGetUserFriendsCount();
            friends->sendGetUserFriends(0, 0);
        }
        // Rounds up, and gives one page even for an empty list. If a page held 5, then 11 friends
        // would make 10 / 5 + 1 = 3 pages.
        const int pages = count >= 1 ? (count - 1) / k_friendsPerPage + 1 : 1;
        // "1" steps forward, any other non-empty argument steps back, and an empty one returns to
        // the first page. Both directions wrap: of 3 pages, forward from 2 gives 0 and back from 0
        // gives 2.
        if (std::strcmp(argument, "1") == 0)
            m_friendsPage = m_friendsPage + 1 >= pages ? 0 : m_friendsPage + 1;
        else if (argument[0])
            m_friendsPage = m_friendsPage - 1 < 0 ? pages - 1 : m_friendsPage - 1;
        else
            m_friendsPage = 0;
        // A page left from a longer list shows the first.
        if (m_friendsPage >= pages || m_friendsPage < 0)
            m_friendsPage = 0;
        for (int k = 1; k <= k_friendsPerPage; ++k)
        {
            // A missing name writes an empty label, so that names from the page shown before do
            // not linger in the unused rows.
            const char* name = friends ? friends->GetName(m_friendsPage * k_friendsPerPage + k - 1) : nullptr;
            std::snprintf(m_path, sizeof(m_path), "btn_friend%02d.lbl", k);
            if (fx)
                fx->SetText(m_path, name ? name : "", false);
        }
    }
    else if (is("MPPLZCancelLogin"))
    {
        if (app)
            app->StopAutoStartGame();
        if (online)
        {
            const KestrelMPLobby* client = online->GetLobbyClient();
            // A lobby client past the unconnected state needs a real disconnect and a return to
            // the login menu. Otherwise it is enough to withdraw the login request and mute
            // errors, so that a late failure is not reported for a login the player gave up.
            if (client && client->GetState() != KestrelMPBase::STATE_NOT_CONNECTED)
            {
                DisconnectOnline();
                OnFSCommand("PopAllAbove", "menu_multiplayeronlinelogin");
            }
            else
            {
                online->m_loginRequested = false;
                online->m_errorsMuted = true;
            }
        }
    }
    else if (is("MPPLZShowInvitationSent") || is("MPPLZCheckLoginError") || is("MPPLZJoinFriend"))
    {
    }
    else if (is("MPPLZLogin"))
    {
        if (!online)
            return true;
        // User name first, then password, each with its own message. Either one missing ends the
        // command before any state is touched.
        if (!online->GetUserName()[0])
            PushErrorBox(menus, 46);
        else if (!online->GetPassword()[0])
            PushErrorBox(menus, 47);
        else
        {
            // Everything left from an earlier attempt is cleared before sending: an old error code
            // would make MPPLZHost return early, and an old pending room request could run into
            // the timeout of MPPLZCheckForError.
            online->m_errorCode = 0;
            online->m_loginRequested = true;
            online->m_errorsMuted = false;
            online->m_roomRequestPending = false;
            online->SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
            profile->SetXPOnline(0);
            if (online->IsVersionUpToDate())
            {
                // A login after the first carries the user id the last one was given.
                const char* userId = online->GetLobbyLoginName();
                if (KestrelLogin* login = online->GetLogin())
                    login->SendLogin(online->GetUserName(), online->GetPassword(), userId[0] ? userId : nullptr, 1,
                                     nullptr, "EN", true);
            }
            else
            {
                // An outdated version sends no login; the error is recorded, which also blocks
                // hosting, and is shown at once.
                online->SetOnlineSubState(MerlinManager::SUBSTATE_WIFI_UNAVAILABLE);
                online->m_errorCode = -997;
                online->DisplayError(-997);
            }
        }
    }
    else if (is("MPPLZLogout"))
        DisconnectOnline();
    else if (is("MPPLZHideError"))
    {
        if (online)
            online->m_errorBoxShown = false;
    }
    else if (is("MPPLZCheckForError"))
    {
        // Polled by the movie. A request stamped at 10000 is still waiting at 35000 and times out
        // from 35001. The test for a shown box keeps repeated polls from raising the error again
        // while it is on screen.
        if (online && online->m_roomRequestPending && !online->m_errorBoxShown &&
            KS_API_GET_TIME() - online->m_roomRequestTime > k_roomRequestTimeoutMs)
        {
            online->m_errorCode = -2;
            online->DisplayError(-2);
        }
    }
    else if (is("MPPLZStartUpdatingRoomList"))
    {
        if (lobby)
        {
            // The kind of request is chosen before updating starts. Any argument other than '0' or
            // '1' at the front keeps the kind set earlier.
            if (argument[0] == '0')
                lobby->SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
            else if (argument[0] == '1')
                lobby->SetRequestType(LobbyManager::REQUEST_BY_NAME);
            lobby->Activate(true);
        }
    }
    else if (is("MPPLZStopUpdatingRoomList"))
    {
        if (lobby)
            lobby->Activate(false);
    }
    else if (is("MPPLZRefreshLobby"))
    {
        if (lobby)
            lobby->Refresh();
        // Comes after Refresh so that the navigation reflects the lobby's new state, and runs even
        // without a lobby.
        UpdateLobbyNavigationVariable();
    }
    else if (is("MPPLZUpdateCurrentPage"))
        UpdateLobbyPage(argument, "btn_server");
    else if (is("MPPLZGetMoreRooms"))
    {
        if (lobby)
            lobby->GetMoreRooms();
    }
    else if (is("MPPLZJoin"))
    {
        // A number past the room list names no room.
        _LOBBY* room = lobby ? lobby->GetLobby(Slot(argument)) : nullptr;
        if (room)
        {
            lobby->JoinLobby(room);
            if (fx)
                fx->GotoFrame("menu_multiplayerwaiting", "ClientConnecting", true);
        }
    }
    else if (is("MPPLZHost"))
    {
        // A standing error code blocks hosting until the next login clears it.
        if (!online || online->m_errorCode)
            return true;
        const BrimfallLeaderboard* board = online->GetBrimfallLeaderboard();
        // Without a leaderboard, -1 stands in for the points.
        const int points = board ? board->GetOwnEntry().stats[BrimfallLeaderboard::STAT_POINTS] : -1;
        // Both blocks go out whole, zero-filled behind their text.
        char playerBlock[128] = {};
        std::snprintf(playerBlock, sizeof(playerBlock), "%d%d", profile->GetMultiplayerModelId(), points);
        MultiplayerMatchSettings& settings = profile->Multiplayer();
        // A world id of -1 means no map is chosen yet. The first map is written into the settings
        // before they are packed, so that the block sent carries a valid world.
        if (settings.GetWorldId() == -1)
            settings.SetWorldId(WorldSynchronizer::MapIndexToWorldId(0));
        char settingsBlock[128] = {};
        settings.WriteToGameParam(settingsBlock);
        // Starts the clock that MPPLZCheckForError reads. It is set even when there is no lobby
        // client, so the wait on the connecting screen can still end in the timeout error.
        online->m_roomRequestPending = true;
        online->m_roomRequestTime = KS_API_GET_TIME();
        if (KestrelMPLobby* client = online->GetLobbyClient())
        {
            auto* parameters = new CLobbyParameterAndQuery();
            // The packed settings travel twice, as parameter 0 of the lobby and as the settings
            // block of the create call.
            parameters->SetParameterValue(0, settingsBlock);
            client->mpSendCreateLobby(online->GetUserName(), 1, 0, settings.GetMaxPlayers(), settingsBlock,
                                      sizeof(settingsBlock), playerBlock, sizeof(playerBlock), parameters);
            // The parameters belong to this function and end here, so the create call must be done
            // with the pointer when it returns.
            delete parameters;
        }
        online->SetOnlineSubState(MerlinManager::SUBSTATE_JOINING_ROOM);
        if (fx)
            fx->GotoFrame("menu_multiplayerwaiting", "ClientConnecting", true);
    }
    else if (is("MPQuickMatch"))
    {
        if (lobby)
        {
            // Automatic matching works on the paged list, so the kind is set and updating switched
            // on before it starts, whatever the room list menu used last.
            lobby->SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
            lobby->Activate(true);
            lobby->AutoMatch(RankForXp(profile->GetXP()));
        }
    }
    else if (is("MPCancelQuickMatch"))
    {
        if (lobby)
            lobby->CancelAutoMatch();
    }
    else if (is("MPPLZSetPrivateGame"))
        profile->Multiplayer().SetThirdFlag(true);
    else if (is("MPPLZSetPublicGame"))
        profile->Multiplayer().SetThirdFlag(false);
    else if (is("MPPLZStartGame"))
    {
        if (online)
        {
            online->SetOnlineSubState(MerlinManager::SUBSTATE_JOINING_ROOM);
            // The room owner's launch request goes out when the lobby confirms its ready
            // status; the start request of the lobby client sends nothing of its own.
            if (KestrelMPLobby* client = online->GetLobbyClient())
                client->mpSendStartGame();
        }
    }
    else if (is("MPPLZCancelAutoJoin"))
    {
        if (app)
            app->StopAutoStartGame();
    }
    else if (is("MPPLZLeaderboard"))
    {
        BrimfallLeaderboard* board = online ? online->GetBrimfallLeaderboard() : nullptr;
        if (!board)
            return true;
        char path[40];
        for (int entry = 1; entry <= k_leaderboardEntries; ++entry)
        {
            std::snprintf(path, sizeof(path), "mc_leaderboard.entry%02d", entry);
            // Old rows are hidden right away, so that the previous ranking is not taken for the
            // new one while the answer is on its way.
            if (fx)
                fx->SetVisible(path, false);
        }
        online->SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
        if (std::strcmp(argument, "MyRanking") == 0)
            board->customSendRankGetAroundPlayer(0, 5);
        else
            board->customSendRankGet(0, k_leaderboardEntries);
        // Opens the latch of refreshLeaderboard. Left true from an earlier view, it would make
        // every refresh return at once and the rows hidden above would stay hidden.
        SetMember(fx ? fx->Find("mc_leaderboard") : nullptr, "refreshed", reel::as_value(false));
    }
    else if (is("MPPLZLeaderboardRefresh"))
    {
        // A board is found only through online, so a non-null board also means online can be
        // dereferenced.
        if (BrimfallLeaderboard* board = online ? online->GetBrimfallLeaderboard() : nullptr)
            refreshLeaderboard(fx, *online, *board);
    }
    else
        return false;
    return true;
}

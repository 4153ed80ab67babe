/*
 * Keeps three lists of owned rooms: replies fill m_fill, Refresh moves it to m_shown for the menu,
 * and look-ups by name use m_byName. Update sends or repeats requests while the browser is active,
 * and OnMPListSessionSuccess parses the answers according to m_requestType. m_pending marks a
 * request on its way and m_listReady a filled page waiting for Refresh, which holds back further
 * requests. Joining hands the room over to MerlinManager, which then owns it.
 */
#include "game/multiplayer/LobbyManager.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/multiplayer/LobbyPacketText.h"
#include "game/multiplayer/MerlinManager.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"

namespace
{

// The constants of the look-up by name and of the quick match (ms).
const int k_timeoutGroup = 44;
const int k_autoMatchTimeoutIndex = 0;
const int k_byNameTimeoutIndex = 14;

MerlinManager* manager() { return MerlinManager::Singleton; }

// Looked up on each use because MerlinManager deletes and replaces the client during a session;
// null while there is none.
KestrelMPLobby* client()
{
    MerlinManager* online = manager();
    return online ? online->GetLobbyClient() : nullptr;
}

const char* automaticRoomName() { return Application::s_roomName; }

} // namespace

LobbyManager::LobbyManager() = default;

LobbyManager::~LobbyManager()
{
    ClearLobbyList(m_shown);
    ClearLobbyList(m_fill);
    ClearLobbyList(m_byName);
}

void LobbyManager::Activate(bool on)
{
    const unsigned char value = on ? 1 : 0;
    // A repeated call with the same value keeps the paging state. Switching on cancels a quick
    // match, so AutoMatch(rank) has to come after Activate(true).
    if (value != m_active)
    {
        if (on)
            CancelAutoMatch();
        m_listReady = 0;
        m_pending = 0;
        m_sinceRequest = 0;
        m_currentStart = 0;
    }
    m_active = value;
}

void LobbyManager::SetRequestType(request_Type type)
{
    if (type != m_requestType)
    {
        m_requestType = type;
        m_currentStart = 0;
        m_pending = 0;
        m_sinceRequest = 0;
    }
    // Set even when the type is unchanged, so asking for the same name search again restarts its
    // time limit. A value of -1 switches the limit off in Update.
    m_byNameTimeout = type == REQUEST_BY_NAME ? GetConstant(k_timeoutGroup, k_byNameTimeoutIndex) : -1;
}

void LobbyManager::SendRequest(int start)
{
    KestrelMPLobby* lobby = client();
    MerlinManager* online = manager();
    KestrelLogin* login = online ? online->GetLogin() : nullptr;
    if (!lobby)
        return;
    // The login's user name is read as a number here; without a login or a name, 0 is sent.
    const int userNumber = login && login->getUserName() ? std::atoi(login->getUserName()) : 0;
    lobby->mpSendGetLobbyListWithGameParam(userNumber, start, k_pageSize, nullptr, 0);
    m_pending = 1;
    m_sinceRequest = 0;
}

void LobbyManager::Update(int ms)
{
    MerlinManager* online = manager();
    KestrelMPLobby* lobby = client();
    if (!m_active || !online || !lobby || !online->GetLogin() || lobby->GetState() < KestrelMPBase::STATE_IN_LOBBY)
        return;
    if (m_byNameTimeout >= 0)
    {
        m_byNameTimeout -= ms;
        // The browser is switched off before the error is reported, so the look-up stops instead
        // of timing out again on the next update.
        if (m_byNameTimeout <= 0)
        {
            Activate(false);
            online->DisplayError(63);
            return;
        }
    }
    if (m_autoMatch && m_autoMatchTimeout >= 0)
    {
        m_autoMatchTimeout -= ms;
        if (m_autoMatchTimeout <= 0)
        {
            Activate(false);
            CancelAutoMatch();
            online->DisplayError(MerlinManager::ERROR_AUTO_MATCH_TIMEOUT);
            return;
        }
    }
    m_sinceRequest += ms;
    // An unanswered request blocks new ones for 2000 ms; the first update that brings the wait
    // above that sends it again.
    if (m_pending && m_sinceRequest <= k_resendMs)
        return;
    // A finished page waits here until Refresh takes it over.
    if (m_listReady)
        return;
    m_sinceRequest = 0;
    // A look-up by name does not set m_listReady, so after a reply without the wanted room the
    // next update asks again, until the room turns up or the time limit ends.
    if (m_requestType == REQUEST_PAGED_LIST)
        SendRequest(m_currentStart);
    else if (m_requestType == REQUEST_BY_NAME)
    {
        const char* name = automaticRoomName();
        if (name && name[0])
        {
            lobby->mpSendGetLobbyForName(name);
            m_pending = 1;
        }
    }
}

void LobbyManager::Refresh()
{
    if (!m_listReady)
        return;
    ClearLobbyList(m_shown);
    // m_shown was just emptied, so the swap also leaves m_fill empty for the page requested below.
    m_shown.swap(m_fill);
    m_listReady = 0;
    m_currentStart = m_nextStart;
    SendRequest(m_currentStart);
}

void LobbyManager::GetMoreRooms()
{
    if (m_moreRooms)
    {
        m_nextStart += k_pageSize;
        // Refresh does nothing without this flag, so it is set even if the current page has not
        // finished loading.
        m_listReady = 1;
        Refresh();
    }
    else
        m_nextStart = 0;
}

_LOBBY* LobbyManager::GetLobby(int i) const
{
    return i >= 0 && i < static_cast<int>(m_shown.size()) ? m_shown[static_cast<std::size_t>(i)] : nullptr;
}

_LOBBY* LobbyManager::GetLobbyForName(int i) const
{
    return i >= 0 && i < static_cast<int>(m_byName.size()) ? m_byName[static_cast<std::size_t>(i)] : nullptr;
}

void LobbyManager::AutoMatch(int rank)
{
    m_autoMatchRank = rank;
    m_autoMatch = 1;
    m_listReady = 0;
    m_currentStart = 0;
    m_autoMatchTimeout = GetConstant(k_timeoutGroup, k_autoMatchTimeoutIndex);
    // m_listReady is 0 here, so the first try looks at the rooms already shown. If none is there,
    // the choice is left to later replies.
    AutoMatch();
}

void LobbyManager::AutoMatch()
{
    Refresh();
    _LOBBY* best = nullptr;
    int bestDistance = 0;
    for (_LOBBY* room : m_shown)
    {
        MultiplayerMatchSettings settings;
        settings.ReadFromGameParam(room->parameters.c_str());
        const int distance = std::abs(settings.GetGameRank() - m_autoMatchRank);
        // The strict comparison lets the first room win a tie: for rank 10 and rooms of rank 7, 12
        // and 8, the distances are 3, 2 and 2 and the room of rank 12 is taken.
        if (!best || distance < bestDistance)
        {
            best = room;
            bestDistance = distance;
        }
    }
    // Joined after the loop, because JoinLobby removes rooms from the list being walked.
    if (best)
        JoinLobby(best);
}

void LobbyManager::CancelAutoMatch()
{
    m_autoMatchRank = 0;
    m_autoMatchTimeout = -1;
    m_autoMatch = 0;
}

void LobbyManager::JoinLobby(const char* name)
{
    MerlinManager* online = manager();
    // No second join starts while a room request is under way or an error is still stored.
    if (!name || !online || online->m_errorCode || !online->GetLobbyClient() || online->m_roomRequestPending)
        return;
    for (_LOBBY* room : m_byName)
        if (strcasecmp(room->name.c_str(), name) == 0)
        {
            // The call changes m_byName, so the loop must not go on after it.
            JoinLobby(room);
            return;
        }
}

void LobbyManager::JoinLobby(_LOBBY* room)
{
    if (!room)
        return;
    MerlinManager* online = manager();
    CancelAutoMatch();
    m_byNameTimeout = -1;
    // A look-up by name ends here, so Update sends no more requests for it; paging keeps its type.
    if (m_requestType != REQUEST_PAGED_LIST)
        m_requestType = REQUEST_NONE;
    m_listReady = 0;
    // The room leaves every list it is in before the lists are emptied: the manager owns it now.
    auto takeOut = [room](std::vector<_LOBBY*>& list)
    {
        for (std::size_t i = list.size(); i-- > 0;)
            if (list[i] == room)
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    };
    takeOut(m_shown);
    takeOut(m_fill);
    takeOut(m_byName);
    const int id = room->id;
    // Other records of the same room are deleted too. Walking backwards keeps the remaining
    // indexes valid after an erase.
    for (std::size_t i = m_shown.size(); i-- > 0;)
        if (m_shown[i]->id == id)
        {
            delete m_shown[i];
            m_shown.erase(m_shown.begin() + static_cast<std::ptrdiff_t>(i));
        }
    if (!online)
    {
        // Without a manager nobody takes the room over, and it is no longer in a list that would
        // free it.
        delete room;
        ClearLobbyList(m_shown);
        return;
    }
    online->SetCurrentLobby(room);
    // While this is set, MerlinManager::Update skips the browser's update, so no list request
    // interferes with the join.
    online->m_roomRequestPending = true;
    online->m_roomRequestTime = KS_API_GET_TIME();
    if (KestrelMPLobby* lobby = online->GetLobbyClient())
        lobby->mpSendJoinLobby(id, 2, "", 0);
    online->SetOnlineSubState(MerlinManager::SUBSTATE_JOINING_ROOM);
    ClearLobbyList(m_shown);
}

void LobbyManager::ClearLobbyList(std::vector<_LOBBY*>& list)
{
    MerlinManager* online = manager();
    for (std::size_t i = list.size(); i-- > 0;)
    {
        if (online && online->GetCurrentLobby() == list[i])
            online->ForgetCurrentLobby();
        delete list[i];
    }
    list.clear();
}

bool LobbyManager::Accepts(const _LOBBY& room) const
{
    if (room.parameters.empty())
        return false;
    MultiplayerMatchSettings settings;
    settings.ReadFromGameParam(room.parameters.c_str());
    // A room for 8 players holding 8 counts as full.
    if (!m_showFull && room.players >= settings.GetMaxPlayers())
        return false;
    // Bit 0x20 of settings byte 12 marks a private room, which is let through when its owner is
    // among the player's friends, ignoring case.
    if (m_showPrivate || !(settings.Bytes()[12] & 0x20))
        return true;
    MerlinManager* online = manager();
    KestrelUserFriend* friends = online ? online->GetFriends() : nullptr;
    const int count = friends ? friends->GetFriendsCount() : 0;
    for (int f = 0; f < count; ++f)
    {
        const char* name = friends->GetName(f);
        if (name && strcasecmp(name, room.name.c_str()) == 0)
            return true;
    }
    return false;
}

int LobbyManager::ListLobby(DataPacket* packet)
{
    m_pending = 0;
    int n = 0;
    if (!packet || !packet->getInt(n))
        n = 0;
    // The count is the server's word; the rooms stop at the first field that cannot be read.
    for (int r = 0; r < n; ++r)
    {
        auto room = std::make_unique<_LOBBY>();
        bool read = packet->getInt(room->id);
        ReadLobbyText(packet, room->name);
        ReadLobbyText(packet, room->text);
        for (int b = 0; read && b < 4; ++b)
            read = packet->getByte(room->bytes[b]);
        read = read && packet->getInt(room->players) && packet->getInt(room->value);
        if (!read)
            break;
        ReadLobbyText(packet, room->parameters);
        if (!Accepts(*room))
            continue;
        bool replaced = false;
        // A repeated request can bring a room again; the newer record replaces the one with the
        // same id, so the list holds no duplicates.
        for (_LOBBY*& kept : m_fill)
            if (kept->id == room->id)
            {
                delete kept;
                kept = room.release();
                replaced = true;
                break;
            }
        if (!replaced)
            m_fill.push_back(room.release());
    }
    // n is the announced count, not the accepted one, so a page of five with four rooms filtered
    // out still counts as full. A quick match goes on to the next page without a Refresh.
    if (n == k_pageSize && m_autoMatch)
    {
        m_currentStart += k_pageSize;
        SendRequest(m_currentStart);
        return n;
    }
    // Paging ran past the end, so browsing starts over at the first room.
    if (n == 0 && m_fill.empty() && m_currentStart != 0 && !m_autoMatch)
    {
        m_nextStart = 0;
        m_currentStart = 0;
        SendRequest(0);
        return n;
    }
    m_listReady = 1;
    return n;
}

void LobbyManager::ListLobbyForName(DataPacket* packet)
{
    m_pending = 0;
    ClearLobbyList(m_byName);
    int n = 0;
    if (!packet || !packet->getInt(n))
        return;
    for (int r = 0; r < n; ++r)
    {
        auto room = std::make_unique<_LOBBY>();
        const bool hasId = packet->getInt(room->id);
        ReadLobbyText(packet, room->name);
        ReadLobbyText(packet, room->text);
        // Entries of this reply carry two bytes and end there, so player count and parameters keep
        // their defaults and Accepts is not applied.
        if (!hasId || !packet->getByte(room->bytes[0]) || !packet->getByte(room->bytes[1]))
            break;
        m_byName.push_back(room.release());
    }
}

void LobbyManager::OnMPListSessionSuccess(DataPacket* packet)
{
    m_pending = 0;
    if (!m_active)
        return;
    if (m_requestType == REQUEST_PAGED_LIST)
    {
        const int n = ListLobby(packet);
        m_moreRooms = n == k_pageSize || m_currentStart > 0 ? 1 : 0;
        // A first page of fewer than five rooms leaves m_moreRooms at 0, so the quick match
        // chooses at once.
        if (m_autoMatch && !(m_moreRooms && m_autoMatchTimeout >= k_resendMs))
            AutoMatch();
    }
    else if (m_requestType == REQUEST_BY_NAME)
    {
        ListLobbyForName(packet);
        JoinLobby(automaticRoomName());
    }
}

#pragma once
// The online room browser: it pages through the lobby server's rooms five at a time, leaves out
// full rooms and other players' private rooms, finds the room of a given name, picks a room for
// a quick match by the closest game rank, and joins a room. The online services manager owns it,
// updates it while the player is in the lobby and hands it every room-list reply.

#include <string>
#include <vector>

class DataPacket;

// One room of the lobby.
struct _LOBBY
{
    int id = 0;
    // The name of the room's owner.
    std::string name;
    std::string text;
    unsigned char bytes[4] = {};
    // The first int is the number of players in the room.
    int players = 0;
    int value = 0;
    // The room's match settings in the game's text form.
    std::string parameters;
};

class LobbyManager
{
public:
    enum request_Type
    {
        REQUEST_NONE = -1,
        REQUEST_PAGED_LIST = 0,
        REQUEST_BY_NAME = 1
    };
    // Rooms per page.
    static constexpr int k_pageSize = 5;
    // A request without an answer is sent again after this long (ms).
    static constexpr int k_resendMs = 2000;

    LobbyManager();
    virtual ~LobbyManager();
    LobbyManager(const LobbyManager&) = delete;
    LobbyManager& operator=(const LobbyManager&) = delete;

    void Activate(bool on);
    bool IsActive() const { return m_active != 0; }
    void SetRequestType(request_Type type);
    request_Type GetRequestType() const { return m_requestType; }
    void Update(int ms);
    void Refresh();
    void GetMoreRooms();
    bool IsMoreRoomsAvailable() const { return m_moreRooms != 0; }
    bool IsListReady() const { return m_listReady != 0; }
    bool IsRequestPending() const { return m_pending != 0; }
    // Null outside the lists.
    _LOBBY* GetLobby(int i) const;
    int GetLobbyCount() const { return static_cast<int>(m_shown.size()); }
    _LOBBY* GetLobbyForName(int i) const;
    int GetLobbyForNameCount() const { return static_cast<int>(m_byName.size()); }
    int GetFillCount() const { return static_cast<int>(m_fill.size()); }
    int GetCurrentStart() const { return m_currentStart; }
    int GetNextPageStart() const { return m_nextStart; }

    void AutoMatch(int rank);
    void AutoMatch();
    void CancelAutoMatch();
    bool IsAutoMatching() const { return m_autoMatch != 0; }
    int GetAutoMatchTimeout() const { return m_autoMatchTimeout; }
    int GetByNameTimeout() const { return m_byNameTimeout; }

    // A null room does nothing.
    void JoinLobby(_LOBBY* room);
    void JoinLobby(const char* name);

    void SetShowFullRooms(bool on) { m_showFull = on ? 1 : 0; }
    void SetShowPrivateRooms(bool on) { m_showPrivate = on ? 1 : 0; }

    // Every room-list reply, the packet's cursor behind the status.
    void OnMPListSessionSuccess(DataPacket* packet);
    // Deletes every room of the list, clearing the manager's pointer to a room that is its
    // current room.
    void ClearLobbyList(std::vector<_LOBBY*>& list);

    // Reads one page of rooms into the fill list; the number of rooms the reply announced, or
    // the number read when the reply ends before them.
    int ListLobby(DataPacket* packet);
    void ListLobbyForName(DataPacket* packet);

private:
    void SendRequest(int start);
    bool Accepts(const _LOBBY& room) const;

    std::vector<_LOBBY*> m_shown;
    std::vector<_LOBBY*> m_fill;
    std::vector<_LOBBY*> m_byName;
    unsigned char m_showFull = 0;
    unsigned char m_showPrivate = 0;
    unsigned char m_pending = 0;
    int m_sinceRequest = 0;
    request_Type m_requestType = REQUEST_NONE;
    int m_nextStart = 0;
    int m_currentStart = 0;
    unsigned char m_moreRooms = 0;
    unsigned char m_listReady = 0;
    unsigned char m_active = 0;
    int m_byNameTimeout = -1;
    int m_autoMatchTimeout = -1;
    int m_autoMatchRank = 0;
    unsigned char m_autoMatch = 0;
};

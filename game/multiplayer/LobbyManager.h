#pragma once
// The online room browser: it pages through the lobby's rooms (or looks one up by name), joins
// one, and starts or cancels an automatic match.
//
// The lobby is not reachable yet: the browser keeps the rooms it is given, and what it would
// ask the lobby is kept in its list of requests not sent.

#include <string>
#include <vector>

class LobbyManager
{
public:
    enum RequestType
    {
        REQUEST_PAGED_LIST = 0,
        REQUEST_BY_NAME = 1
    };

    // One room: its name, the match settings as lobby game-parameter text, its players.
    struct Room
    {
        std::string name;
        std::string gameParameters;
        int players = 0;
    };

    LobbyManager();
    virtual ~LobbyManager();

    void SetRequestType(int type) { m_requestType = type; }
    int GetRequestType() const { return m_requestType; }
    void Activate(bool active);
    bool IsActive() const { return m_active; }
    // Whether the lobby announced more rooms than the page holds; none known yet.
    bool IsMoreRoomsAvailable() const { return m_moreRooms; }
    void GetMoreRooms();
    void Refresh();
    // Null past the list.
    const Room* GetLobby(int index) const;
    int GetLobbyCount() const { return static_cast<int>(m_rooms.size()); }
    // A page of rooms as the lobby would answer it, and whether more exist.
    void SetRooms(const std::vector<Room>& rooms, bool moreRooms);
    // A null room is ignored.
    void JoinLobby(const Room* room);
    void AutoMatch(int rank);
    void CancelAutoMatch();
    bool IsAutoMatching() const { return m_autoMatching; }

    const std::vector<std::string>& GetUnsentRequests() const { return m_unsentRequests; }

private:
    int m_requestType = REQUEST_PAGED_LIST;
    bool m_active = false;
    bool m_moreRooms = false;
    bool m_autoMatching = false;
    std::vector<Room> m_rooms;
    std::vector<std::string> m_unsentRequests;
};

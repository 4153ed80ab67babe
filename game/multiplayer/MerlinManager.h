#pragma once
// The online services manager: the player's credentials, the pending online error, the state
// flags the online menus read and write, and the services behind them (login, profile,
// friends, messages, leaderboard, the lobby client and the room browser).
//
// The online services are not reachable yet: nothing here opens a connection. The manager
// keeps what it is told and reads it back; a request that would go to a service is kept in
// the list of requests not sent, and every answer a service would give stays empty until it
// is set (no login, no friends, no leaderboard, no lobby client).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BrimfallLeaderboard;
class LobbyManager;

class MerlinManager
{
public:
    // Null while no online services manager exists.
    static MerlinManager* Singleton;

    // Room for the user name (31 bytes) and the password (34 bytes) with their terminating zero.
    static constexpr int k_userNameSize = 32;
    static constexpr int k_passwordSize = 35;
    static constexpr int k_userIdSize = 64;

    // Online sub-states the menus set.
    enum
    {
        SUBSTATE_NONE = 0,
        SUBSTATE_JOINING_ROOM = 8,
        SUBSTATE_WIFI_UNAVAILABLE = 14
    };

    // One leaderboard record as the service sends it: 160 bytes, little-endian.
    struct LeaderboardRecord
    {
        static constexpr int k_size = 160;
        static constexpr int k_nameSize = 128;
        std::int32_t position = 0;
        char name[k_nameSize] = {};
        std::int32_t matches = 0;
        std::int32_t kills = 0;
        std::int32_t deaths = 0;
        std::int32_t headshots = 0;
        std::int32_t efficiency = 0;
        // The player's XP.
        std::int32_t points = 0;
        std::int32_t rankVariation = 0;

        // The stored size of a record.
        static constexpr std::size_t k_storedSize = 160;

        // Reads a record from its stored bytes (the name is cut at its zero, or at 127 bytes).
        // Fewer than k_storedSize bytes: false, with a log line, and `out` is left as it was.
        static bool FromBytes(const std::uint8_t* bytes, std::size_t size, LeaderboardRecord& out);
    };

    // The lobby client's connection: 0 idle; 2 and above connected to the lobby server.
    struct LobbyClient
    {
        std::uint8_t connectionState = 0;
        bool inSession = false;
    };

    MerlinManager();
    virtual ~MerlinManager();

    virtual void Update(int dt);
    // Keeps the lobby session alive during long loads; does nothing.
    virtual void SendKeepAlive();

    // Set while a multiplayer message is shown.
    void SetShowingMessage(bool showing) { m_showingMessage = showing; }
    bool IsShowingMessage() const { return m_showingMessage; }

    // Credentials. Longer texts are cut at a character boundary to fit; null empties.
    void SetUserName(const char* name);
    const char* GetUserName() const { return m_userName; }
    void SetPassword(const char* password);
    const char* GetPassword() const { return m_password; }
    // The user id of the last login; empty before the first.
    void SetUserId(const char* id);
    const char* GetUserId() const { return m_userId; }

    // Asks for the services' configuration; none can be fetched yet, so it is only asked for.
    void MakeSureConfigIsLoaded();
    bool IsConfigRequested() const { return m_configRequested; }
    // No configuration has announced a newer game version: true unless told otherwise.
    bool IsVersionUpToDate() const { return m_versionUpToDate; }
    void SetVersionUpToDate(bool upToDate) { m_versionUpToDate = upToDate; }
    void SetOnlineSubState(int state) { m_onlineSubState = state; }
    int GetOnlineSubState() const { return m_onlineSubState; }
    // Pushes the message box for the code ("menu_multiplayermessagebox" for 504, 16399, 63,
    // 16398 and −996, else "menu_multiplayererrormessagebox") and shows the error on it;
    // nothing while errors are muted.
    virtual void DisplayError(int code);
    // The name of the menu that shows an error code.
    static const char* ErrorMenuName(int code);
    void ResetMessageTimers() { m_messageTimersReset += 1; }
    int GetMessageTimersResetCount() const { return m_messageTimersReset; }

    // The requests that would go to the services, in order, one line each ("login user",
    // "friends count", "rank get 0 10", ...): kept because no service is reachable.
    const std::vector<std::string>& GetUnsentRequests() const { return m_unsentRequests; }
    void ClearUnsentRequests() { m_unsentRequests.clear(); }

    // Login service.
    void SendLogin(const char* user, const char* password, const char* userId, const char* language);
    void SendLogout();
    bool IsLoggedIn() const { return m_loggedIn; }
    void SetLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }
    // User service.
    void SendRetrievalPassword(const char* user);
    // Friends service: the count and names of the last friend-list answer (none yet).
    int GetFriendsCount() const { return static_cast<int>(m_friends.size()); }
    // Null outside the list.
    const char* GetFriendName(int index) const;
    void SetFriends(const std::vector<std::string>& names) { m_friends = names; }
    void SendGetUserFriendsCount();
    void SendGetUserFriends(int start, int count);
    void SendAddUserFriend(const char* name, const char* message);
    // Message service.
    void SendOnlineMessage(const char* recipient, int type, const char* subject, const char* body, int length);
    // Leaderboard service: whether the manager has one, whether it answered, the player's own
    // record (null before an answer with it) and the records of the last answer.
    bool HasLeaderboard() const { return m_hasLeaderboard; }
    void SetHasLeaderboard(bool has) { m_hasLeaderboard = has; }
    bool IsLeaderboardReceived() const { return m_leaderboardReceived; }
    const LeaderboardRecord* GetOwnLeaderboardRecord() const { return m_hasOwnRecord ? &m_ownRecord : nullptr; }
    const std::vector<LeaderboardRecord>& GetLeaderboardRecords() const { return m_records; }
    // An answer of the leaderboard service: the records and, when given, the player's own.
    void SetLeaderboardAnswer(const std::vector<LeaderboardRecord>& records, const LeaderboardRecord* own);
    // A new request forgets the last answer.
    void SendRankGet(int board, int count);
    void SendRankGetAroundPlayer(int board, int count);
    // The lobby client: null while the manager has none (none is made yet).
    LobbyClient* GetLobbyClient() { return m_hasLobbyClient ? &m_lobbyClient : nullptr; }
    void SetHasLobbyClient(bool has) { m_hasLobbyClient = has; }
    void SendCreateLobby(const char* name, int maximumPlayers, const char* gameParameters, const char* roomData);
    void SendSetGameParameter(const char* text);
    void SendLeaveLobby();
    void SendLobbyDisconnect();
    void SendStartGame();
    // The room browser, owned by the manager.
    LobbyManager* GetLobbyManager() const { return m_lobbyManager; }

    // The pending online error (0: none).
    int m_errorCode = 0;
    // The weapon selection waits while the manager is busy and not connected.
    bool m_busy = false;
    bool m_connected = false;
    bool m_autoLogin = false;
    bool m_loginRequested = false;
    bool m_errorsMuted = false;
    bool m_errorBoxShown = false;
    bool m_roomRequestPending = false;
    // When the pending room request was made (milliseconds of the online clock).
    std::uint32_t m_roomRequestTime = 0;

    // ---- the game leaderboard, through which a finished online match uploads its score
    // Null until one is made (the services that would make it are not reachable yet).
    BrimfallLeaderboard* GetBrimfallLeaderboard() const { return m_brimfallLeaderboard; }
    // The manager owns the leaderboard it is given; a former one is deleted (null removes it).
    void SetBrimfallLeaderboard(BrimfallLeaderboard* leaderboard);
    BrimfallLeaderboard* m_brimfallLeaderboard = nullptr;

private:
    void record(const std::string& request) { m_unsentRequests.push_back(request); }

    bool m_showingMessage = false;
    char m_userName[k_userNameSize] = {};
    char m_password[k_passwordSize] = {};
    char m_userId[k_userIdSize] = {};
    bool m_configRequested = false;
    bool m_versionUpToDate = true;
    int m_onlineSubState = 0;
    int m_messageTimersReset = 0;
    std::vector<std::string> m_unsentRequests;
    bool m_loggedIn = false;
    std::vector<std::string> m_friends;
    bool m_hasLeaderboard = false;
    bool m_leaderboardReceived = false;
    bool m_hasOwnRecord = false;
    LeaderboardRecord m_ownRecord;
    std::vector<LeaderboardRecord> m_records;
    bool m_hasLobbyClient = false;
    LobbyClient m_lobbyClient;
    LobbyManager* m_lobbyManager = nullptr;
};

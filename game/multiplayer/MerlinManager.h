#pragma once
// The game's side of the online services: one process-wide manager that owns the online
// library's components (server configuration, login, user, friends, messages, the game
// leaderboard and the lobby client), drives them once per frame, hears every result as their
// observer, keeps the online profile, the current room and its players, and turns results into
// game actions: menu states, error boxes and at last the start of an online match.

#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/KestrelMPBaseObserver.h"

class BrimfallLeaderboard;
class KestrelLogin;
class KestrelMessage;
class KestrelMPLobby;
class KestrelSereverConfig;
class KestrelUser;
class KestrelUserFriend;
class LobbyManager;
struct _LOBBY;

class MerlinManager : public KestrelMPBaseObserver, public KestrelObserver
{
public:
    // Null while no online services manager exists.
    static MerlinManager* Singleton;

    // The profile's name and password fields (16 bytes each in "profile.sav"), with room for the
    // terminating zero in memory.
    static constexpr int k_userNameSize = 17;
    static constexpr int k_passwordSize = 17;
    static constexpr int k_messageTimerCount = 10;
    static constexpr int k_noticeSize = 256;
    static constexpr int k_profileHeaderSize = 31;
    static constexpr int k_profileSize = 64;
    static constexpr char k_profileHeader[k_profileHeaderSize] = "_Piazza_Profile_Head_V_0.0.0.1";
    static constexpr char k_profileFile[] = "profile.sav";

    enum OnlineSubState
    {
        SUBSTATE_NONE = 0,
        SUBSTATE_SETUP = 1,
        SUBSTATE_LEADERBOARD_DONE = 4,
        SUBSTATE_LEADERBOARD_DONE_2 = 5,
        SUBSTATE_WEB_DONE = 6,
        SUBSTATE_JOINING_ROOM = 8,
        SUBSTATE_IN_ROOM = 9,
        SUBSTATE_ROOM_LIST = 10,
        SUBSTATE_GAME_LAUNCHED = 11,
        SUBSTATE_MATCH_SERVER = 12,
        SUBSTATE_WIFI_UNAVAILABLE = 14,
        SUBSTATE_WEB_ERROR = 15,
        SUBSTATE_OUT_OF_ROOM = 17,
        SUBSTATE_CANNOT_START = 20,
        SUBSTATE_ROOM_INFO = 21
    };

    enum
    {
        ERROR_LOST_CONNECTION = -2,
        ERROR_AUTO_MATCH_TIMEOUT = -996,
        ERROR_VERSION_IS_NOT_UP_TO_DATE = -997,
        ERROR_ACCOUNT_NOT_EXIST = -9999
    };

    // One player of the current room.
    struct _PLAYER
    {
        std::string name;
        // At most 7 characters.
        std::string shortText;
        // 2 in the room, 3 ready.
        unsigned char status = 0;
        std::string parameters;
    };

    // One room-information reply.
    struct _LOBBY_INFO
    {
        std::string name;
        std::string data;
        unsigned char bytes[2] = {};
        int values[2] = {};
        std::string text;
        unsigned char moreBytes[2] = {};
    };

    MerlinManager();
    virtual ~MerlinManager();
    MerlinManager(const MerlinManager&) = delete;
    MerlinManager& operator=(const MerlinManager&) = delete;

    virtual void Update(int ms);
    // The lobby client's own update, as Update drives it; the client may be gone after it
    // (a disconnect it reported deletes it).
    void UpdateLobby();
    // Keeps the lobby session alive during long loads; does nothing.
    virtual void SendKeepAlive();

    // Set while a multiplayer message is shown.
    void SetShowingMessage(bool showing) { m_showingMessage = showing; }
    bool IsShowingMessage() const { return m_showingMessage; }

    // The profile's credentials, cut to their 16 bytes at a character boundary; null empties.
    void SetUserName(const char* name);
    const char* GetUserName() const { return m_userName; }
    void SetPassword(const char* password);
    const char* GetPassword() const { return m_password; }
    const char* GetCountry() const { return m_country; }
    const char* GetShortText() const { return m_shortText; }
    const char* GetLobbyLoginName() const { return m_lobbyLoginName; }
    const char* GetLobbyAddress() const { return m_lobbyAddress.c_str(); }
    const char* GetRoomName() const { return m_roomName; }
    int GetCurrentRoomId() const { return m_currentRoomId; }
    const char* GetNotice() const { return m_notice; }
    // The last lobby error's text (a copy: the lobby client replaces and frees its own); null until one came.
    const char* GetErrorText() const { return m_hasErrorText ? m_errorText.c_str() : nullptr; }

    void SetOnlineSubState(OnlineSubState state);
    OnlineSubState GetOnlineSubState() const { return m_subState; }
    OnlineSubState GetPreviousSubState() const { return m_previousSubState; }
    virtual void DisplayError(int code);
    // The name of the menu that shows an error code.
    static const char* ErrorMenuName(int code);
    void ResetMessageTimers();
    int GetMessageTimer(int i) const { return i >= 0 && i < k_messageTimerCount ? m_messageTimers[i] : -1; }
    void SetMessageTimer(int i, int value)
    {
        if (i >= 0 && i < k_messageTimerCount)
            m_messageTimers[i] = value;
    }

    bool LoadProfile();
    bool SaveProfile();
    // The folder of "profile.sav": the save folder of the game unless set (tests).
    static void SetProfileFolder(const char* folder);
    static std::string ProfilePath();

    void MakeSureConfigIsLoaded();
    void OnConfigLoaded();
    // False as well when either version text cannot be weighed.
    bool IsVersionUpToDate() const;
    // Parts weigh 65536, 256, 1 and 0; −1 (logged) when a part or the sum does not fit an int.
    static int VersionStrToNumber(const char* version);
    // Replaces the host name with a new 128-byte buffer holding its first address, or null.
    static void TransToIp(char*& name);

    // The components; null until made.
    KestrelSereverConfig* GetServerConfig() const { return m_config; }
    KestrelMPLobby* GetLobbyClient() const { return m_lobby; }
    KestrelUser* GetUser() const { return m_user; }
    KestrelMessage* GetMessage() const { return m_message; }
    KestrelUserFriend* GetFriends() const { return m_friends; }
    KestrelLogin* GetLogin() const { return m_login; }
    BrimfallLeaderboard* GetBrimfallLeaderboard() const { return m_leaderboard; }
    LobbyManager* GetLobbyManager() const { return m_lobbyManager; }

    // The room being joined or created (owned); a former one is deleted unless it is the same.
    _LOBBY* GetCurrentLobby() const { return m_currentLobby; }
    void SetCurrentLobby(_LOBBY* room);
    // Forgets the current room without deleting it (its list deletes it).
    void ForgetCurrentLobby() { m_currentLobby = nullptr; }
    const std::vector<_PLAYER*>& GetPlayers() const { return m_players; }
    const _PLAYER* GetLocalPlayer() const { return m_localPlayer; }
    const std::vector<_LOBBY_INFO*>& GetLobbyInfos() const { return m_lobbyInfos; }
    // What the lobby login told the online login menu (1, 2 or 3; 0 before).
    int GetConnectionStatus() const { return m_connectionStatus; }

    // ---- the web services' results
    void OnNetworkError() override;
    void OnRequestTimeout(int functionId) override;
    void OnRequestSuccess(int functionId, const char* reply, int length) override;
    void OnRequestFailure(int functionId, int errorCode) override;
    void OnDownloadError(int code) override;

    // ---- the lobby's results
    void OnMPNetworkError(int code) override;
    void OnMPFunctionError(char* message, int code) override;
    void OnMPEstablishConnectionSuccess() override;
    void OnMPDisconnectSuccess() override;
    void OnMPLoginSuccess(DataPacket* packet) override;
    void OnMPCreateSessionSuccess(DataPacket* packet) override;
    void OnMPListSessionSuccess(DataPacket* packet) override;
    void OnMPJoinSessionSuccess(DataPacket* packet) override;
    void OnMPLeaveSessionSuccess() override;
    void OnMPKickOutPlayerSuccess() override;
    void OnMPStartGameSuccess(DataPacket* packet) override;
    void OnMPFinishGameSuccess() override {}
    void OnMPuPnPTestSuccess() override {}
    void OnMPLeaveGameSuccess() override {}
    void OnMPSetParamSuccess(int type) override;
    void OnMPProcessPushMessages(DataPacket* packet, int type) override;
    void OnMPRejoinLobbySuccess(DataPacket* packet, bool inRoom) override;
    void OnMPGetLobbyInfo(DataPacket* packet) override;
    void OnMPStartGameFailed(int code) override;
    void OnMPGetLobbyForName(DataPacket* packet) override;
    void OnMPGetLobbyForFriend(DataPacket* packet) override;
    void OnMPAutoMatchRequeset(int status) override;
    void OnMPAutoMatchRequesetCancel() override;

    // The pending online error (0: none).
    int m_errorCode = 0;
    // The weapon selection waits while the manager is busy and not connected.
    bool m_busy = false;
    bool m_connected = false;
    // The profile's remember flag: the password is saved with the name.
    bool m_autoLogin = false;
    // The player asked to go online.
    bool m_loginRequested = false;
    // Callbacks suppressed (from construction until the menus take the player online).
    bool m_errorsMuted = true;
    // An error box has been shown.
    bool m_errorBoxShown = false;
    // A join or create is in flight.
    bool m_roomRequestPending = false;
    // When the join or create was started (ms of the online clock).
    std::uint32_t m_roomRequestTime = 0;

protected:
    // The game leaderboard that OnConfigLoaded makes.
    virtual BrimfallLeaderboard* CreateLeaderboard();

private:
    void LobbyLoginDone(DataPacket* packet);
    void ClearPlayers();
    void AddLocalPlayer();
    // Reads `count` players (stopping at the first failed read); the local record by the user
    // name, case ignored or not.
    void ReadPlayers(DataPacket* packet, bool ignoreCase);
    void PlayerLeft(DataPacket* packet);
    void MatchServerPush(DataPacket* packet);
    void LogRequestFailure(int functionId, int code);

    KestrelSereverConfig* m_config = nullptr;
    KestrelMPLobby* m_lobby = nullptr;
    KestrelUser* m_user = nullptr;
    KestrelMessage* m_message = nullptr;
    KestrelUserFriend* m_friends = nullptr;
    KestrelLogin* m_login = nullptr;
    BrimfallLeaderboard* m_leaderboard = nullptr;
    OnlineSubState m_subState = SUBSTATE_SETUP;
    OnlineSubState m_previousSubState = SUBSTATE_NONE;
    std::string m_errorText;
    bool m_hasErrorText = false;
    char m_roomName[32] = {};
    int m_currentRoomId = 0;
    char m_userName[k_userNameSize] = {};
    char m_password[k_passwordSize] = {};
    char m_shortText[8] = {};
    char m_country[32] = {};
    char m_email[32] = {};
    char m_lobbyLoginName[128] = {};
    int m_lobbyLoginNumber = 0;
    LobbyManager* m_lobbyManager = nullptr;
    _LOBBY* m_currentLobby = nullptr;
    std::vector<_PLAYER*> m_players;
    _PLAYER* m_localPlayer = nullptr;
    std::vector<_LOBBY_INFO*> m_lobbyInfos;
    std::string m_lobbyAddress;
    int m_messageTimers[k_messageTimerCount];
    char m_notice[k_noticeSize] = {};
    bool m_showingMessage = false;
    int m_connectionStatus = 0;
    // The lobby client reports its disconnect from inside its own update, where it cannot be
    // deleted yet.
    bool m_inLobbyUpdate = false;
    bool m_deleteLobby = false;
};

#pragma once
// The lobby client: connects to the lobby server, logs in, creates, lists, joins and leaves rooms,
// changes parameters, asks for an automatic match and launches the game of a room. Requests go
// out through the lobby connection; each reply and pushed message becomes one observer call.
// Everything runs on the main thread through Update, once per frame, which handles at most one
// incoming packet. The latency probe measures the lobby host on a thread of its own.

#include <functional>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/KestrelMPBase.h"

class CLobbyParameterAndQuery;
class ConnectionLobby;
class KestrelPing;
class KestrelUserFriend;

class KestrelMPLobby : public KestrelMPBase
{
public:
    // Pending request codes.
    enum Request
    {
        REQUEST_LOGIN = 1,
        REQUEST_LEAVE = 2,
        REQUEST_SET_STATUS = 3,
        REQUEST_CREATE = 4,
        REQUEST_KICK_OUT = 5,
        REQUEST_SET_USER_PARAMETER = 6,
        REQUEST_SET_GAME_PARAMETER = 7,
        REQUEST_LAUNCH = 8,
        REQUEST_ROOM_BY_NAME = 9,
        REQUEST_ROOM_LIST = 10,
        REQUEST_ROOM_OF_FRIEND = 11,
        REQUEST_ROOM_INFO = 12,
        REQUEST_JOIN = 13,
        REQUEST_REJOIN = 14,
        REQUEST_DISCONNECT = 15,
        REQUEST_CANCEL_AUTO_MATCH = 16,
        REQUEST_ROOM_BY_NAME_WITH_PARAMETERS = 17,
        REQUEST_ROOM_LIST_WITH_PARAMETERS = 18,
        REQUEST_ROOM_OF_FRIEND_WITH_PARAMETERS = 19,
        REQUEST_NONE = 20
    };
    // The auto-match status that counts as success besides 0.
    static constexpr int kAutoMatchJoined = 16433;
    static constexpr int kMaxFriends = 30;
    static constexpr int kMaxFriendName = 127;

    // `address` is "scheme://host:port"; "MerlinMPURL" of "oconf.bar" is used without one.
    KestrelMPLobby(KestrelMPBaseObserver* observer, const char* address);
    ~KestrelMPLobby() override;

    void Init();
    int LoadConfig();

    int Update() override;
    void mpSendEstablishConnection() override;
    void mpSendDisconnect() override;
    void mpDisconnect() override;
    bool mpIsInSession() override { return m_state > STATE_IN_LOBBY; }
    bool mpIsInRoom() override { return m_state > STATE_IN_LOBBY; }
    bool mpIsInGame() override { return m_state > 4; }
    bool mpIsMaster() override { return m_master != 0; }
    int mpProcessIncomingMessages() override;

    void mpSendLobbyLogin(long id, const char* name, int length, unsigned char flag);
    void mpSendCreateLobby(const char* name, unsigned char a, unsigned char b, int c, const char* data1, int length1,
                           const char* data2, int length2, CLobbyParameterAndQuery* parameters);
    void mpSendGetLobbyList(int a, int start, unsigned char count, CLobbyParameterAndQuery* parameters,
                            unsigned char flag);
    void mpSendGetLobbyListWithGameParam(int a, int start, unsigned char count, CLobbyParameterAndQuery* parameters,
                                         unsigned char flag);
    void mpSendJoinLobby(int id, unsigned char a, const char* data, int length);
    void mpSendLeaveLobby();
    void mpSendGetLobbyInfo(int id);
    void mpSendKickOut(const char* name);
    void mpSendSetGameParameter(const char* data, int length, CLobbyParameterAndQuery* parameters);
    void mpSendSetUserParameter(const char* data, int length);
    void mpSendSetPlayerStatus(unsigned char status);
    void mpSendLaunchLobbyGame();
    void mpSendRejoinLobby(int id);
    void mpSendGetLobbyForName(const char* name);
    void mpSendGetLobbyForNameWithGameParam(const char* name);
    void mpSendGetLobbyForFriend(int a, unsigned char b, int n, const char* names, int length);
    void mpSendGetLobbyForFriend(int a, unsigned char b, KestrelUserFriend* friends);
    void mpSendGetLobbyForFriendWithGameParam(int a, unsigned char b, int n, const char* names, int length);
    void mpSendGetLobbyForFriendWithGameParam(int a, unsigned char b, KestrelUserFriend* friends);
    void mpSendAutoMatchRequest(const char* data1, int length1, const char* data2, int length2, short a, short b);
    void mpSendCancelAutoMatchRequest();

    // The lobby host's latency in milliseconds, copied from the probe every frame (−1 while none
    // has been measured, −2 after a time-out).
    int GetLatency() const { return m_latency; }
    int GetPendingRequest() const { return m_pending; }
    int GetGameId() const { return m_gameId; }
    bool IsAutoMatch() const { return m_autoMatch != 0; }
    // The game's own knowledge of the room, from pushes the client passes on: a change of master
    // to this player, and its own departure from the room (back in the lobby).
    void SetMaster(bool master) { m_master = master ? 1 : 0; }
    void SetState(State state) { m_state = static_cast<unsigned char>(state); }
    ConnectionLobby* GetConnection() const { return m_lobby; }
    KestrelPing* GetPing() const { return m_ping; }

private:
    // Builds a request when one may go out now and notes it as pending.
    bool Request(int pending, const std::function<void(ConnectionLobby&)>& build);
    // Whether a request may go out now; otherwise reports error 50.
    bool CanSend();
    // Reads a reply's status: true for 0. A failed read reports error 40 and drops the packet;
    // another status is a function error with the packet's bytes as its message.
    bool ReadStatus(const char* errorText);
    // The reply for `request`: false (ignored) when another request is pending.
    bool Expect(int request);
    void FriendNames(KestrelUserFriend* friends, int& n, char*& names, int& length) const;

    ConnectionLobby* m_lobby = nullptr;
    unsigned char m_autoMatch = 0;
    char* m_address = nullptr;
    unsigned char m_master = 0;
    int m_pending = REQUEST_NONE;
    int m_latency = -1;
    unsigned int m_keepAliveTime = 0;
    KestrelPing* m_ping = nullptr;
    int m_gameId = 0;
};

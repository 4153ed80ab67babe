#pragma once
// The game's handle on a lobby-style server: the observer, the local user name, the last error
// (−1 while a request is pending, 0 after success, 50 not connected, −2 connection failed, 40
// malformed reply, or a failed reply's status) with its message, the state (0 not connected,
// 1 connected, 2 in the lobby, 3 in a room, 5 in a started game) and the packet being handled.
// The base implementation drives the older letter-coded protocol over a base Connection;
// KestrelMPLobby is the lobby protocol's.

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/KestrelMPBaseObserver.h"

class Connection;

class KestrelMPBase
{
public:
    static constexpr int kNameSize = 64;

    enum State
    {
        STATE_NOT_CONNECTED = 0,
        STATE_CONNECTED = 1,
        STATE_IN_LOBBY = 2,
        STATE_IN_ROOM = 3,
        STATE_IN_GAME = 5
    };
    enum ConnectState
    {
        CONNECT_NONE = 0,
        CONNECT_CONNECTING = 1,
        CONNECT_CONNECTED = 2,
        CONNECT_FAILED = 3
    };
    enum Error
    {
        ERROR_NONE = 0,
        ERROR_PENDING = -1,
        ERROR_CONNECTION_FAILED = -2,
        ERROR_MALFORMED_REPLY = 40,
        ERROR_NOT_CONNECTED = 50
    };

    explicit KestrelMPBase(KestrelMPBaseObserver* observer);
    virtual ~KestrelMPBase();
    KestrelMPBase(const KestrelMPBase&) = delete;
    KestrelMPBase& operator=(const KestrelMPBase&) = delete;

    virtual int Update() = 0;
    virtual void mpSendEstablishConnection();
    virtual int mpPrepareGameData() { return 0; }
    virtual void mpSendDisconnect();
    virtual void mpDisconnect() = 0;
    virtual void mpSendKickOutPlayer(char*) {}
    virtual void mpSendKickOutPlayer(unsigned short*) {}
    virtual void mpSendLeaveGame() {}
    virtual void mpSendStartGame() {}
    virtual void mpSendFinishGame() {}
    virtual bool mpIsInSession() = 0;
    virtual bool mpIsInRoom() = 0;
    virtual bool mpIsInGame() = 0;
    virtual bool mpIsMaster() = 0;
    virtual void mpSendUPnPPortMapping() {}
    virtual int mpProcessIncomingMessages() = 0;
    virtual void mpProcessPushMessages() {}

    // The letter-coded login: sent in state 1; in any other state it succeeds at once.
    void mpSendLogin(const char* name);

    void Init();
    int LoadConfig();

    // The local user name the game gives before connecting (cut to fit the name buffer).
    void SetName(const char* name);
    const char* GetName() const { return m_name; }
    const char* getErrMsg() const { return m_errMsg; }
    void setErrMsg(const char* message);
    // The current packet's whole message bytes, terminated.
    void setErrMsg();
    int GetError() const { return m_error; }
    int GetState() const { return m_state; }
    int GetConnectState() const { return m_connectState; }
    const char* GetHost() const { return m_host; }
    int GetPort() const { return m_port; }

protected:
    // Replaces `connection` with a new one of class C towards the host, or answers at once when
    // already connected.
    template <class C> void StartConnection(C*& connection);
    // Asks the server to end the connection; true when the finish message went out and the
    // server's answer completes the disconnect.
    bool FinishConnection(Connection* connection);
    // Takes a lobby address "scheme://host:port" apart; no host when it has no "//" or no port.
    void SetAddress(const char* address);

    KestrelMPBaseObserver* m_observer = nullptr;
    char m_name[kNameSize] = {};
    char* m_errMsg = nullptr;
    int m_error = ERROR_NONE;
    Connection* m_connection = nullptr;
    char* m_host = nullptr;
    int m_port = 0;
    unsigned char m_state = STATE_NOT_CONNECTED;
    class DataPacket* m_packet = nullptr;
    int m_connectState = CONNECT_NONE;
};

template <class C> void KestrelMPBase::StartConnection(C*& connection)
{
    if (m_state != STATE_NOT_CONNECTED)
    {
        m_error = ERROR_NONE;
        if (m_observer)
            m_observer->OnMPEstablishConnectionSuccess();
        return;
    }
    if (connection)
    {
        mpDisconnect();
        delete connection;
        connection = nullptr;
    }
    m_error = ERROR_PENDING;
    connection = new C(m_host, m_port);
    connection->setName(m_name);
    m_connectState = CONNECT_CONNECTING;
}

/*
 * Runs the client's side of the lobby: requests go out over a ConnectionLobby, and the server's
 * messages become observer callbacks. Update drives it; a call on a working connection sends
 * queued data, receives, and handles at most one message. A request notes its code in m_pending,
 * and the matching reply clears it, reads the status and calls the observer, so one such reply is
 * awaited at a time. Server pushes need no pending code, and auto-match goes by its own flag.
 * Requests that pass through CanSend need at least STATE_IN_LOBBY.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"

#include <cstring>
#include <functional>
#include <string>

#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelConfigFile.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/ConnectionLobby.h"
#include "src/libs/Kestrel/src/Online/Ping/KestrelPing.h"

namespace
{

constexpr char kConfigFile[] = "oconf.bar";

} // namespace

// The address is copied before Init runs, because LoadConfig takes MerlinMPURL from the file only
// while m_address is null.
KestrelMPLobby::KestrelMPLobby(KestrelMPBaseObserver* observer, const char* address) : KestrelMPBase(observer)
{
    if (address)
        m_address = KS_API_STRNEW(address);
    Init();
}

KestrelMPLobby::~KestrelMPLobby()
{
    delete[] m_address;
    if (m_lobby)
    {
        // Still uses m_lobby, so that object is deleted afterwards. It also frees and clears
        // m_ping, so the last delete then acts on null.
        mpDisconnect();
        delete m_lobby;
        m_lobby = nullptr;
    }
    delete m_ping;
}

// Meant for an object without a connection: m_lobby is cleared here, not deleted.
void KestrelMPLobby::Init()
{
    KestrelMPBase::Init();
    m_pending = REQUEST_NONE;
    m_state = STATE_NOT_CONNECTED;
    m_autoMatch = 0;
    setErrMsg(nullptr);
    m_lobby = nullptr;
    LoadConfig();
    m_latency = -1;
}

// Returns 1 when the file was read and 0 when it was not. An address given to the constructor
// takes precedence over the one in the file and is applied after the loop.
int KestrelMPLobby::LoadConfig()
{
    KestrelConfigLines lines;
    if (!KestrelReadConfigFile(kConfigFile, lines))
    {
        _KS_DEBUG_OUT("[KestrelMPBase] load config - %s not found \n", kConfigFile);
        return 0;
    }
    bool fromFile = false;
    for (const auto& [key, value] : lines)
    {
        if (key == "QGI")
            m_gameId = KS_API_ATOI(value.c_str());
        else if (key == "MerlinMPURL" && !m_address)
        {
            SetAddress(value.c_str());
            fromFile = true;
        }
    }
    if (!fromFile && m_address)
        SetAddress(m_address);
    return 1;
}

// --- connection --------------------------------------------------------------------------------

void KestrelMPLobby::mpSendEstablishConnection() { StartConnection(m_lobby); }

// The teardown itself, mpDisconnect, waits for the server's reply, message 4. Until then the
// request stays in m_pending, and another request sent meanwhile would replace it.
void KestrelMPLobby::mpSendDisconnect()
{
    if (m_lobby && FinishConnection(m_lobby))
        m_pending = REQUEST_DISCONNECT;
}

// Closes at once and tells the observer nothing; reporting is left to the callers. The
// ConnectionLobby object stays allocated, and the destructor deletes it. The current packet is
// freed as well, so a callback that calls this must not touch its packet afterwards.
void KestrelMPLobby::mpDisconnect()
{
    m_latency = -1;
    if (m_ping)
    {
        m_ping->Stop();
        delete m_ping;
        m_ping = nullptr;
    }
    if (m_lobby)
        m_lobby->disconnect();
    delete m_packet;
    m_packet = nullptr;
    m_state = STATE_NOT_CONNECTED;
}

// There are three ways through: a working connection is served, one still being set up is polled,
// and in other cases the connection is torn down and ERROR_CONNECTION_FAILED reported. A call with
// no connection started takes the last way too, so Update belongs after mpSendEstablishConnection.
// The result is 0 on each path.
int KestrelMPLobby::Update()
{
    if (m_lobby && m_lobby->isConnected())
    {
        // A queue the socket could not take earlier goes on from its head.
        m_lobby->sendData();
        m_lobby->receiveDataLen();
        m_latency = m_ping ? m_ping->GetLatency() : -1;
        if (mpProcessIncomingMessages() != 0)
        {
            delete m_packet;
            m_packet = nullptr;
        }
        return 0;
    }
    if (m_lobby && m_lobby->getSocket() && m_connectState == CONNECT_CONNECTING)
    {
        if (m_lobby->connect() == 1)
        {
            m_connectState = CONNECT_CONNECTED;
            m_lobby->resetConnectStep();
            return 0;
        }
        // The attempt is still in progress, and the next Update asks again. A different step means
        // it failed, and control falls through to the teardown below.
        if (m_lobby->getConnectStep() == Connection::CONNECT_CONNECTING)
            return 0;
        m_connectState = CONNECT_FAILED;
        m_lobby->resetConnectStep();
    }
    mpDisconnect();
    m_error = ERROR_CONNECTION_FAILED;
    if (m_observer)
        m_observer->OnMPNetworkError(ERROR_CONNECTION_FAILED);
    return 0;
}

// --- incoming ----------------------------------------------------------------------------------

bool KestrelMPLobby::Expect(int request)
{
    // A reply that is not awaited is ignored and leaves m_pending alone. With one slot, a join
    // sent before the list reply has arrived makes that list reply an unexpected one.
    if (m_pending != request)
        return false;
    // Cleared before a callback runs, so a request sent from inside the callback keeps its own
    // code.
    m_pending = REQUEST_NONE;
    return true;
}

// Reads the status that starts a reply. A missing one is reported as a network error and the
// packet is freed; a nonzero one goes to OnMPFunctionError, and the packet is left for the
// dispatcher to free. After a false result callers must not use m_packet.
bool KestrelMPLobby::ReadStatus(const char* errorText)
{
    int status = 0;
    if (!m_packet->getInt(status))
    {
        _KS_DEBUG_OUT(errorText);
        delete m_packet;
        m_packet = nullptr;
        m_error = ERROR_MALFORMED_REPLY;
        if (m_observer)
            m_observer->OnMPNetworkError(ERROR_MALFORMED_REPLY);
        return false;
    }
    if (status != 0)
    {
        setErrMsg();
        m_error = status;
        if (m_observer)
            m_observer->OnMPFunctionError(m_errMsg, status);
        return false;
    }
    m_error = ERROR_NONE;
    return true;
}

// Takes one message, checks it against the pending request, the auto-match flag or the state where
// its type calls for that, updates the state and calls the observer. Types the switch does not
// list are dropped.
int KestrelMPLobby::mpProcessIncomingMessages()
{
    if (!m_lobby)
        return 0;
    // The keep-alive begins with the login. The comparison relies on the state constants rising
    // from lobby to room to game.
    if (m_state >= STATE_IN_LOBBY && m_lobby->keepConnectionAlive())
        m_keepAliveTime = KS_API_GET_TIME();
    delete m_packet;
    m_packet = m_lobby->getNextIncomingPacket();
    if (!m_packet)
        return 0;
    unsigned char marker = 0;
    // The two reads step over the 01 02 marker, so that GetMessageType finds the type at the
    // cursor.
    m_packet->getByte(marker);
    m_packet->getByte(marker);
    const int type = m_packet->GetMessageType();
    _KS_DEBUG_OUT("get respone Msg type: %d\n", type);

    const char* const kError = "Msg error 2\n";
    KestrelMPBaseObserver* const observer = m_observer;
    // Expect is asked first: the status of an unexpected reply is not read, and m_error stays as
    // it was.
    const auto reply = [&](int request, const char* errorText) { return Expect(request) && ReadStatus(errorText); };
    const auto list = [&](int request)
    {
        if (reply(request, kError) && observer)
            observer->OnMPListSessionSuccess(m_packet);
    };
    const auto setParam = [&](int request, int code)
    {
        if (reply(request, kError) && observer)
            observer->OnMPSetParamSuccess(code);
    };
    const auto push = [&](int code)
    {
        if (observer)
            observer->OnMPProcessPushMessages(m_packet, code);
    };

    // Becomes 1 for messages 2, 14 and 20 only, whether or not the reply was awaited.
    int result = 0;
    switch (type)
    {
    // From here on the login can follow, but CanSend still refuses the other requests. The probe
    // is created now and started only after a successful login.
    case 2:
        m_state = STATE_CONNECTED;
        m_error = ERROR_NONE;
        if (observer)
            observer->OnMPEstablishConnectionSuccess();
        // The probe measures the host the connection reached.
        if (!m_ping)
            m_ping = new KestrelPing(m_host, 0);
        result = 1;
        break;
    case 4:
        if (Expect(REQUEST_DISCONNECT))
        {
            // This frees m_packet, so the callback below gets none and the delete after the switch
            // acts on null.
            mpDisconnect();
            m_error = ERROR_NONE;
            if (observer)
                observer->OnMPDisconnectSuccess();
        }
        break;
    case 6:
        if (m_pending != REQUEST_LOGIN)
            break;
        // The state is raised before the callback, so requests sent from OnMPLoginSuccess already
        // pass CanSend.
        m_state = STATE_IN_LOBBY;
        if (reply(REQUEST_LOGIN, kError))
        {
            if (m_ping)
                m_ping->Start();
            if (observer)
                observer->OnMPLoginSuccess(m_packet);
        }
        break;
    // Answers the keep-alive message 9, which leaves no pending code. Only its status counts, and
    // a nonzero one reaches the observer as a function error.
    case 10:
        ReadStatus(kError);
        break;
    case 12:
        if (m_pending != REQUEST_CREATE)
            break;
        m_state = STATE_IN_ROOM;
        m_master = 1;
        if (reply(REQUEST_CREATE, kError) && observer)
            observer->OnMPCreateSessionSuccess(m_packet);
        break;
    case 14:
        list(REQUEST_ROOM_LIST);
        result = 1;
        break;
    case 16:
        // State and m_master change only on status 0, so a refused join leaves both untouched.
        if (reply(REQUEST_JOIN, kError))
        {
            m_master = 0;
            m_state = STATE_IN_ROOM;
            if (observer)
                observer->OnMPJoinSessionSuccess(m_packet);
        }
        break;
    case 20:
        // A refused leave keeps the state as it was, and the client still counts as being in the
        // room.
        if (reply(REQUEST_LEAVE, kError))
        {
            m_state = STATE_IN_LOBBY;
            if (observer)
                observer->OnMPLeaveSessionSuccess();
        }
        result = 1;
        break;
    case 23:
        if (reply(REQUEST_ROOM_INFO, kError) && observer)
            observer->OnMPGetLobbyInfo(m_packet);
        break;
    case 25:
        if (reply(REQUEST_KICK_OUT, kError) && observer)
            observer->OnMPKickOutPlayerSuccess();
        break;
    case 34:
        // The type of the reply doubles as the code that tells the observer which of the three
        // settings was accepted.
        setParam(REQUEST_SET_GAME_PARAMETER, 34);
        break;
    case 37:
        setParam(REQUEST_SET_USER_PARAMETER, 37);
        break;
    case 40:
        setParam(REQUEST_SET_STATUS, 40);
        break;
    case 43:
        // The pending launch ends with this reply even outside a room.
        if (Expect(REQUEST_LAUNCH) && mpIsInSession() && ReadStatus("Msg error\n"))
        {
            // The client that asked for the launch enters the game here; message 44 brings the
            // same change without a pending request.
            m_state = STATE_IN_GAME;
            if (observer)
                observer->OnMPStartGameSuccess(m_packet);
        }
        break;
    case 46:
        if (reply(REQUEST_REJOIN, "Msg error\n") && observer)
            observer->OnMPRejoinLobbySuccess(m_packet, false);
        break;
    case 53:
        list(REQUEST_ROOM_BY_NAME);
        break;
    case 55:
        list(REQUEST_ROOM_OF_FRIEND);
        break;
    // A reply's type is its request's type plus one. So 97 here answers the list request 96, while
    // the by-name request, itself sent as 97, is answered by 98.
    case 97:
        list(REQUEST_ROOM_LIST_WITH_PARAMETERS);
        break;
    case 98:
        list(REQUEST_ROOM_BY_NAME_WITH_PARAMETERS);
        break;
    case 100:
        list(REQUEST_ROOM_OF_FRIEND_WITH_PARAMETERS);
        break;
    case 57:
        // The flag takes the place of a pending code. It stays set after a result, so later
        // messages 57 and 76 are still handled until the match is cancelled.
        if (m_autoMatch)
        {
            int status = 0;
            m_packet->getInt(status);
            // Either value puts the client in a room; the status passed on lets the observer tell
            // the two apart.
            if (status == 0 || status == kAutoMatchJoined)
            {
                m_error = ERROR_NONE;
                m_state = STATE_IN_ROOM;
                if (observer)
                    observer->OnMPAutoMatchRequeset(status);
            }
            else
            {
                setErrMsg();
                m_error = status;
                if (observer)
                    observer->OnMPFunctionError(m_errMsg, status);
            }
        }
        break;
    // Flag and state were already set back when the cancel was sent, so the reply only informs the
    // observer.
    case 75:
        if (reply(REQUEST_CANCEL_AUTO_MATCH, kError) && observer)
            observer->OnMPAutoMatchRequesetCancel();
        break;
    // Pushes come unasked, so neither m_pending nor a status is looked at. The packet goes on with
    // its cursor behind the type.
    case 17:
    case 18:
    case 21:
    case 32:
    case 35:
    case 38:
    case 41:
    case 47:
    case 80:
        push(type);
        break;
    case 44:
        // Ignored outside a session. The state changes before the push is passed on, so the
        // observer already finds the client in the game.
        if (mpIsInSession())
        {
            m_state = STATE_IN_GAME;
            push(44);
        }
        break;
    case 50:
        if (mpIsInGame())
        {
            m_error = ERROR_NONE;
            push(50);
        }
        break;
    case 76:
        if (m_autoMatch)
        {
            m_error = ERROR_NONE;
            push(76);
        }
        break;
    default:
        break;
    }
    // A callback may have ended the connection (and the packet with it).
    delete m_packet;
    m_packet = nullptr;
    return result;
}

// --- requests ----------------------------------------------------------------------------------

bool KestrelMPLobby::Request(int pending, const std::function<void(ConnectionLobby&)>& build)
{
    // `build` runs within this call, so the callers' lambdas may capture their arguments by
    // reference. A successful call replaces m_pending even when an earlier request is still
    // unanswered.
    if (!CanSend())
        return false;
    build(*m_lobby);
    m_pending = pending;
    return true;
}

// Besides testing, this marks m_error as ERROR_PENDING, so it should be called only when a request
// follows. A refusal reaches the observer at once, before the caller gets its false.
bool KestrelMPLobby::CanSend()
{
    if (m_state < STATE_IN_LOBBY || !m_lobby)
    {
        m_error = ERROR_NOT_CONNECTED;
        if (m_observer)
            m_observer->OnMPNetworkError(ERROR_NOT_CONNECTED);
        return false;
    }
    m_error = ERROR_PENDING;
    return true;
}

// Sets m_pending itself and does not go through Request, which would refuse it: before the login
// the state is still below STATE_IN_LOBBY.
void KestrelMPLobby::mpSendLobbyLogin(long id, const char* name, int length, unsigned char flag)
{
    // The login has no state check, but it needs a connection to go out on.
    if (!m_lobby)
    {
        m_error = ERROR_NOT_CONNECTED;
        if (m_observer)
            m_observer->OnMPNetworkError(ERROR_NOT_CONNECTED);
        return;
    }
    m_error = ERROR_PENDING;
    m_lobby->sendLobbyLoginPackage(id, name, static_cast<short>(length), flag);
    m_pending = REQUEST_LOGIN;
}

// c travels as a short and must fit one. The data blocks are written into the packet during the
// call, so the caller may release them afterwards.
void KestrelMPLobby::mpSendCreateLobby(const char* name, unsigned char a, unsigned char b, int c, const char* data1,
                                       int length1, const char* data2, int length2, CLobbyParameterAndQuery* parameters)
{
    Request(REQUEST_CREATE,
            [&](ConnectionLobby& lobby)
            {
                lobby.sendCreateLobbyPackage(m_gameId, name, a, b, static_cast<short>(c), data1, length1, data2,
                                             length2, parameters);
            });
}

void KestrelMPLobby::mpSendGetLobbyList(int a, int start, unsigned char count, CLobbyParameterAndQuery* parameters,
                                        unsigned char flag)
{
    Request(REQUEST_ROOM_LIST,
            [&](ConnectionLobby& lobby) {
                // A negative start becomes 0 and a count of 0 becomes 1, so start -5 with count 0
                // asks for one entry from 0.
                lobby.sendGetLobbyListPackage(m_gameId, a, start < 0 ? 0 : start, count == 0 ? 1 : count, parameters,
                                              flag);
            });
}

void KestrelMPLobby::mpSendGetLobbyListWithGameParam(int a, int start, unsigned char count,
                                                     CLobbyParameterAndQuery* parameters, unsigned char flag)
{
    // The limits on start and count are those of mpSendGetLobbyList. The pending code is a
    // separate one, because reply 97 is checked against it and reply 14 against REQUEST_ROOM_LIST.
    Request(REQUEST_ROOM_LIST_WITH_PARAMETERS,
            [&](ConnectionLobby& lobby)
            {
                lobby.sendGetLobbyListPackageWithGameParam(m_gameId, a, start < 0 ? 0 : start, count == 0 ? 1 : count,
                                                           parameters, flag);
            });
}

// Sending does not change the state; that follows when reply 16 reports success.
void KestrelMPLobby::mpSendJoinLobby(int id, unsigned char a, const char* data, int length)
{
    Request(REQUEST_JOIN, [&](ConnectionLobby& lobby) { lobby.sendJoinLobbyPackage(id, a, data, length); });
}

void KestrelMPLobby::mpSendLeaveLobby()
{
    Request(REQUEST_LEAVE, [&](ConnectionLobby& lobby) { lobby.sendLeaveLobbyPackage(); });
}

void KestrelMPLobby::mpSendGetLobbyInfo(int id)
{
    Request(REQUEST_ROOM_INFO, [&](ConnectionLobby& lobby) { lobby.sendGetLobbyInfo(id); });
}

void KestrelMPLobby::mpSendKickOut(const char* name)
{
    Request(REQUEST_KICK_OUT, [&](ConnectionLobby& lobby) { lobby.sendKickOutPackage(name); });
}

// `length` is narrowed to a short here, so it must be at most 32767. `parameters` may be null,
// which leaves the group out of the message.
void KestrelMPLobby::mpSendSetGameParameter(const char* data, int length, CLobbyParameterAndQuery* parameters)
{
    Request(REQUEST_SET_GAME_PARAMETER,
            [&](ConnectionLobby& lobby) { lobby.sendSetGameParameter(data, static_cast<short>(length), parameters); });
}

// The limit of 32767 on `length` holds here as well.
void KestrelMPLobby::mpSendSetUserParameter(const char* data, int length)
{
    Request(REQUEST_SET_USER_PARAMETER,
            [&](ConnectionLobby& lobby) { lobby.sendSetUserParameter(data, static_cast<short>(length)); });
}

void KestrelMPLobby::mpSendSetPlayerStatus(unsigned char status)
{
    Request(REQUEST_SET_STATUS, [&](ConnectionLobby& lobby) { lobby.sendSetPlayerStatusPackage(status); });
}

// The state stays as it is until reply 43, which counts only if the client is still in a session
// when it arrives.
void KestrelMPLobby::mpSendLaunchLobbyGame()
{
    Request(REQUEST_LAUNCH, [&](ConnectionLobby& lobby) { lobby.sendLunchLobbyGamePackage(); });
}

void KestrelMPLobby::mpSendRejoinLobby(int id)
{
    Request(REQUEST_REJOIN, [&](ConnectionLobby& lobby) { lobby.sendRejoinLobbyPackage(id); });
}

void KestrelMPLobby::mpSendGetLobbyForName(const char* name)
{
    Request(REQUEST_ROOM_BY_NAME, [&](ConnectionLobby& lobby) { lobby.sendGetLobbyForName(name); });
}

void KestrelMPLobby::mpSendGetLobbyForNameWithGameParam(const char* name)
{
    Request(REQUEST_ROOM_BY_NAME_WITH_PARAMETERS,
            [&](ConnectionLobby& lobby) { lobby.sendGetLobbyForNameWithGameParam(name); });
}

// n is sent as one byte and has to be at most 255. `names` goes in as it is, so it must already
// have the form FriendNames gives it.
void KestrelMPLobby::mpSendGetLobbyForFriend(int a, unsigned char b, int n, const char* names, int length)
{
    Request(REQUEST_ROOM_OF_FRIEND, [&](ConnectionLobby& lobby)
            { lobby.sendGetLobbyForFriend(a, b, static_cast<unsigned char>(n), names, length); });
}

void KestrelMPLobby::mpSendGetLobbyForFriendWithGameParam(int a, unsigned char b, int n, const char* names, int length)
{
    Request(REQUEST_ROOM_OF_FRIEND_WITH_PARAMETERS, [&](ConnectionLobby& lobby)
            { lobby.sendGetLobbyForFriendWithGameParam(a, b, static_cast<unsigned char>(n), names, length); });
}

// Packs the names from last to first, each behind a 2-byte big-endian length. With "ab" first and
// "xyz" second the bytes are 00 03 x y z 00 02 a b, and length is 9. The caller owns the array and
// frees it with delete[]; when nothing was packed it is null and length is 0.
void KestrelMPLobby::FriendNames(KestrelUserFriend* friends, int& n, char*& names, int& length) const
{
    // A null list counts as 0 friends, so the loop below does not run and never calls GetName on
    // it.
    n = friends ? friends->GetFriendsCount() : 0;
    if (n < 0)
        n = 0;
    if (n > kMaxFriends)
        n = kMaxFriends;
    names = nullptr;
    length = 0;
    std::string list;
    for (int i = n - 1; i >= 0; --i)
    {
        const char* name = friends->GetName(i);
        if (!name)
            continue;
        std::size_t size = std::strlen(name);
        // A longer name is cut to kMaxFriendName bytes, and the length written in front is that of
        // the cut name.
        if (size > static_cast<std::size_t>(kMaxFriendName))
            size = kMaxFriendName;
        list += static_cast<char>((size >> 8) & 0xFF);
        list += static_cast<char>(size & 0xFF);
        list.append(name, size);
    }
    if (list.empty())
        return;
    length = static_cast<int>(list.size());
    names = new char[list.size()];
    std::memcpy(names, list.data(), list.size());
}

void KestrelMPLobby::mpSendGetLobbyForFriend(int a, unsigned char b, KestrelUserFriend* friends)
{
    int n = 0;
    int length = 0;
    char* names = nullptr;
    FriendNames(friends, n, names, length);
    mpSendGetLobbyForFriend(a, b, n, names, length);
    // The array can go whether the request was sent or refused, because the names were copied into
    // the packet before the call returned.
    delete[] names;
}

void KestrelMPLobby::mpSendGetLobbyForFriendWithGameParam(int a, unsigned char b, KestrelUserFriend* friends)
{
    int n = 0;
    int length = 0;
    char* names = nullptr;
    FriendNames(friends, n, names, length);
    mpSendGetLobbyForFriendWithGameParam(a, b, n, names, length);
    delete[] names;
}

void KestrelMPLobby::mpSendAutoMatchRequest(const char* data1, int length1, const char* data2, int length2, short a,
                                            short b)
{
    // The auto-match result arrives by its flag, not by a pending code.
    if (!CanSend())
        return;
    m_lobby->sendAutoMatchPackage(data1, length1, data2, length2, a, b);
    // m_pending is left alone, so a reply already awaited is still accepted.
    m_autoMatch = 1;
}

void KestrelMPLobby::mpSendCancelAutoMatchRequest()
{
    // When sending is refused, flag and state stay as they are.
    if (!Request(REQUEST_CANCEL_AUTO_MATCH, [&](ConnectionLobby& lobby) { lobby.sendCancelAutoMatchPackage(); }))
        return;
    // Takes effect without waiting for reply 75: from here on messages 57 and 76 are ignored, and
    // the client counts as back in the lobby.
    m_autoMatch = 0;
    m_state = STATE_IN_LOBBY;
}

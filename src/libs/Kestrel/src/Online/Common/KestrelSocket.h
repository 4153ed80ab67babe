#pragma once
// The online library's polled socket. KestrelSocket declares the platform operations (its one
// implementation is CIPhoneSocket, made by KestrelSocketFactory) and runs on top of them one HTTP
// exchange as a state machine that the main loop advances once per frame: resolve the host,
// connect, send the observer's request, receive and frame the reply, hand the body back.
// Nothing blocks; every step polls with a zero time-out.

#include <netdb.h>

#include "src/libs/Kestrel/src/Online/Common/KestrelHttpReply.h"

// Supplies a socket's request and takes its reply.
class KestrelSocketObserver
{
public:
    virtual const char* GetRequestData() = 0;
    virtual int GetRequestLength() = 0;
    // The observer keeps its own copy of the reply body.
    virtual void SetResponseData(const char* data, int length) = 0;
    // The body length received so far.
    virtual void SetResponseLen(int length) = 0;

protected:
    ~KestrelSocketObserver() = default;
};

class KestrelSocket
{
public:
    enum State
    {
        STATE_IDLE = 0,
        STATE_RESOLVING = 1,
        STATE_CONNECTING = 2,
        STATE_SENDING = 3,
        STATE_RECEIVING = 4,
        STATE_COMPLETE = 5,
        STATE_DONE = 6,
        STATE_ERROR = 7,
        STATE_CANCELLED = 8
    };
    enum KSocketSelectFlag
    {
        SELECT_READ = 0,
        SELECT_WRITE = 1
    };
    enum ConnectState
    {
        CONNECT_NOT_STARTED = 0,
        CONNECT_PENDING = 1,
        CONNECT_DONE = 2,
        CONNECT_FAILED = 3
    };

    static constexpr int kBufferSize = 2048;
    // A host name that has not resolved by then fails the transfer.
    static constexpr unsigned int kResolveTimeoutMs = 10000;
    // A connection that stays silent this long while a request is sent or its reply awaited fails
    // the transfer, so that no request waits for ever on a server that never answers.
    static constexpr unsigned int kInactivityTimeoutMs = 30000;

    KestrelSocket(const char* hostName, int port, KestrelSocketObserver* observer);
    virtual ~KestrelSocket();
    KestrelSocket(const KestrelSocket&) = delete;
    KestrelSocket& operator=(const KestrelSocket&) = delete;

    // The machine's first non-loopback IPv4 address, into `output` (at least 16 bytes).
    virtual int GetLocalIP(char* output) = 0;
    virtual void Start();
    virtual void Run();
    virtual void Cancel();
    virtual bool IsInProgress();
    virtual bool IsErrorOccurred();
    virtual hostent* GetHostByName(const char* name) = 0;
    virtual int GetHostName(char** output) = 0;
    virtual int CreateSocket() = 0;
    virtual int GetLastError() = 0;
    virtual int SetNonBlocking() = 0;
    virtual int Connect() = 0;
    virtual int ConnectByName(const char* name, int port) = 0;
    virtual int CloseSocket() = 0;
    virtual int Select(int flag) = 0;
    virtual int Send(const char* data, int length) = 0;
    virtual int Recv(char* buffer, int size) = 0;
    virtual int IsReadyForRW() = 0;
    virtual KestrelSocket* Accept() = 0;
    virtual int Bind(const char* address, int port) = 0;
    virtual int SendTo(const char* data, int length, const char* address, int port) = 0;
    virtual int RecvFrom(char* buffer, int size) = 0;
    virtual int RecvFromUnkownIP(char* buffer, int size, char** address, int* port) = 0;
    virtual int Listen(int backlog) = 0;
    virtual int ConnectTo(const char* address, int port) = 0;
    virtual int CreateTcpSocket() = 0;
    virtual int CreateUdpSocket() = 0;
    virtual int CreateIcmpSocket() = 0;
    virtual const char* GetSocketAddr() = 0;
    virtual int GetSocketPort() = 0;
    virtual void SetBroadcast() = 0;
    virtual int SendBroadcast(const char* data, int length, int port) = 0;
    // Whether a host-name lookup of this socket is still running on its thread.
    virtual bool IsLookupRunning() { return false; }

    const char* GetAcceptIP() const { return m_acceptIP; }
    int GetAcceptPort() const { return m_acceptPort; }
    void SetAcceptPort(int port) { m_acceptPort = port; }
    void SetAcceptIP(const char* address);
    void SetSocket(int descriptor) { m_socket = descriptor; }
    int GetSocket() const { return m_socket; }
    int GetSocketType() const { return m_socketType; }
    void SetSocketType(int type) { m_socketType = type; }
    int GetState() const { return m_state; }
    int GetConnectState() const { return m_connectState; }
    // Back to "not started", once the owner has taken the outcome of a connection attempt.
    void ResetConnectState() { m_connectState = CONNECT_NOT_STARTED; }
    int GetPort() const { return m_port; }

    // Reply helpers over the bytes received so far (see KestrelHttpReply).
    int ParseHttpHeader(const char* name) const;
    int CalculateTotalLength() const;
    void RemoveHttpHeader();
    bool ParseChunkedContent();

protected:
    // Ends the transfer in the error state with the descriptor closed and one log line.
    void Fail();
    void DeliverBody();

    int m_state = STATE_IDLE;
    int m_socket = -1;
    hostent* m_hostEntry = nullptr;
    int m_port = 0;
    char* m_hostName = nullptr;
    KestrelSocketObserver* m_observer = nullptr;
    char m_recvBuffer[kBufferSize] = {};
    int m_socketType = 0;
    char* m_acceptIP = nullptr;
    int m_acceptPort = 0;
    KestrelHttpReply m_reply;
    int m_sentBytes = 0;
    unsigned int m_sendStart = 0;
    unsigned int m_recvStart = 0;
    unsigned int m_lastActivity = 0;
    int m_connectState = CONNECT_NOT_STARTED;
    int m_lookupFlag = 0;
    unsigned int m_connectStart = 0;
    unsigned int m_lookupStart = 0;
};

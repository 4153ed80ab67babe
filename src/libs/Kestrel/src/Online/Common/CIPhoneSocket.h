#pragma once
// The socket of the online library over the platform's BSD sockets. Host names resolve on a
// worker thread per lookup (getaddrinfo, IPv4); each socket receives its own lookup's result, and
// a process-wide cache of at most 4 names, guarded by a lock, answers later lookups at once. The
// host entry a socket hands out is its own copy.

#include <memory>
#include <pthread.h>

#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"

struct KestrelLookupJob;

class CIPhoneSocket : public KestrelSocket
{
public:
    static constexpr int kCacheSize = 4;
    static constexpr int kMaxHostNameLength = 1024;

    CIPhoneSocket(const char* hostName, int port, KestrelSocketObserver* observer);
    ~CIPhoneSocket() override;

    void Init() {}

    int GetLocalIP(char* output) override;
    void Start() override;
    hostent* GetHostByName(const char* name) override;
    int GetHostName(char** output) override;
    int CreateSocket() override;
    int GetLastError() override;
    int SetNonBlocking() override;
    int Connect() override;
    int ConnectByName(const char* name, int port) override;
    int CloseSocket() override;
    int Select(int flag) override;
    int Send(const char* data, int length) override;
    int Recv(char* buffer, int size) override;
    int IsReadyForRW() override;
    KestrelSocket* Accept() override;
    int Bind(const char* address, int port) override;
    int SendTo(const char* data, int length, const char* address, int port) override;
    int RecvFrom(char* buffer, int size) override;
    int RecvFromUnkownIP(char* buffer, int size, char** address, int* port) override;
    int Listen(int backlog) override;
    int ConnectTo(const char* address, int port) override;
    int CreateTcpSocket() override;
    int CreateUdpSocket() override;
    int CreateIcmpSocket() override;
    const char* GetSocketAddr() override;
    int GetSocketPort() override;
    void SetBroadcast() override;
    int SendBroadcast(const char* data, int length, int port) override;
    bool IsLookupRunning() override;

    // Ignores the broken-pipe signal and empties the host cache.
    static void Startup();
    // Releases every cached host entry.
    static void Clearup();
    // Synchronous lookup on the calling thread: the cached entry, or the address found now (the
    // entry then lives until the next call); null when the name does not resolve.
    static hostent* GetHostIP(const char* name);
    // Number of names in the host cache.
    static int GetCacheCount();

private:
    // Connects the descriptor to `address` (network order) at the socket's port, without waiting.
    // `setupMessage` and `errorMessage` are the log lines of the two ways it can fail.
    int BeginConnect(const unsigned char* address, int length, const char* setupMessage, const char* errorMessage);
    // Polls a pending connect; `limited` gives it up after the connect time-out.
    int PollConnect(bool limited);
    int ConnectFailed();
    void ForgetLookup();
    void TakeLookupResult();
    void AdoptEntry(const char* name, const unsigned char* address);

    short m_pollEvents = 0;
    pthread_t m_lookupThread{};
    bool m_lookupThreadJoinable = false;
    std::shared_ptr<KestrelLookupJob> m_lookupJob;
    hostent* m_ownEntry = nullptr;
};

// Creates the library's sockets, so that nothing else names the implementation.
class KestrelSocketFactory
{
public:
    static KestrelSocket* GetSocket(const char* hostName, int port, KestrelSocketObserver* observer);
};

/*
 * Drives connects and name lookups by polling rather than waiting. ConnectByName is meant to be
 * called repeatedly: GetHostByName starts a lookup thread, later calls pick up its result,
 * BeginConnect issues the connect, and PollConnect returns 1 once when it completes. Failures
 * return 0 as well, so a caller tells them from work in progress by m_state and m_connectState.
 * Sockets and lookup threads share a KestrelLookupJob per lookup and one process-wide name cache,
 * each behind its own lock.
 */
#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

// What a lookup thread and its socket share: the thread writes the outcome under the lock, the
// socket polls it from the main thread. Either side may end first.
struct KestrelLookupJob
{
    // A job leaves RUNNING once and never returns to it, so a reader that has seen another value
    // under the lock can rely on it.
    enum Status
    {
        RUNNING,
        RESOLVED,
        FAILED
    };
    std::mutex lock;
    Status status = RUNNING;
    // Filled before the thread starts and not changed afterwards, which is why both sides read it
    // without the lock.
    char name[CIPhoneSocket::kMaxHostNameLength + 1] = {};
    unsigned char address[4] = {};
};

namespace
{

// PollConnect gives up when more than this has passed: at 30000 ms it still waits, at 30001 it
// fails.
constexpr unsigned int kConnectTimeoutMs = 30000;
constexpr int kLoggedBytes = 4095;

// Guards s_cache and s_cacheCount, which lookup threads and callers both change. The mutex is not
// recursive, so findCached relies on the lock its callers hold and must not take it again.
std::mutex s_cacheLock;
hostent* s_cache[CIPhoneSocket::kCacheSize] = {};
int s_cacheCount = 0;
// The entry GetHostIP returned last. It lies outside s_cacheLock and Clearup leaves it alone, so
// calls of GetHostIP must not overlap.
hostent* s_lastHostIP = nullptr;

// Builds a host entry whose parts are all separate new[] blocks, to be freed by releaseEntry
// alone. The address bytes are copied as they come, in network order.
hostent* makeEntry(const char* name, const unsigned char* address, int length)
{
    auto* entry = new hostent();
    entry->h_name = KS_API_STRNEW(name);
    entry->h_aliases = nullptr;
    entry->h_addrtype = 0;
    entry->h_length = length;
    // Two slots, both null at first: the second stays null and ends the list, as readers of a
    // hostent expect.
    entry->h_addr_list = new char*[2]();
    entry->h_addr_list[0] = new char[static_cast<std::size_t>(length)]();
    std::memcpy(entry->h_addr_list[0], address, static_cast<std::size_t>(length));
    return entry;
}

// Undoes makeEntry part by part; a null entry is accepted, so owners need not check whether they
// ever had one.
void releaseEntry(hostent* entry)
{
    if (!entry)
        return;
    delete[] entry->h_name;
    if (entry->h_addr_list)
        delete[] entry->h_addr_list[0];
    delete[] entry->h_addr_list;
    delete entry;
}

// Caller holds s_cacheLock.
hostent* findCached(const char* name)
{
    for (int i = 0; i < s_cacheCount; ++i)
        if (std::strcmp(s_cache[i]->h_name, name) == 0)
            return s_cache[i];
    return nullptr;
}

// Adds a resolved name while the cache has room; true when it was added.
bool addToCache(const char* name, const unsigned char* address)
{
    std::lock_guard<std::mutex> guard(s_cacheLock);
    // A full cache evicts nothing: a fifth name stays out until Clearup empties it. The search
    // under the same lock keeps two threads that resolved one name from storing it twice.
    if (s_cacheCount >= CIPhoneSocket::kCacheSize || findCached(name))
        return false;
    s_cache[s_cacheCount++] = makeEntry(name, address, 4);
    return true;
}

// Copies the address of a cached name; false when the name is not cached.
bool copyCached(const char* name, unsigned char* address)
{
    std::lock_guard<std::mutex> guard(s_cacheLock);
    const hostent* entry = findCached(name);
    if (!entry)
        return false;
    // The bytes are copied while the lock is held, so Clearup may free the entry as soon as this
    // returns.
    std::memcpy(address, entry->h_addr_list[0], 4);
    return true;
}

// Blocks the calling thread until getaddrinfo answers, then takes the first IPv4 address found. On
// false, `address` is left as it was.
bool resolve(const char* name, unsigned char* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo* at = found; at && !ok; at = at->ai_next)
        if (at->ai_family == AF_INET && at->ai_addr)
        {
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
            std::memcpy(address, &ipv4->sin_addr.s_addr, 4);
            ok = true;
        }
    freeaddrinfo(found);
    return ok;
}

// Takes the name from the job, resolves it, offers it to the cache and then publishes the outcome.
// The cache lock is released before the job lock is taken, so the two are never held together
// here.
void* lookupThread(void* argument)
{
    auto* holder = static_cast<std::shared_ptr<KestrelLookupJob>*>(argument);
    // The heap holder only carries the reference through the void pointer. Moving it into a local
    // keeps the job alive to the end of the thread, even when the socket has dropped its own
    // reference.
    std::shared_ptr<KestrelLookupJob> job = std::move(*holder);
    delete holder;
    unsigned char address[4] = {};
    const bool ok = resolve(job->name, address);
    if (ok && addToCache(job->name, address))
        _KS_DEBUG_OUT("GetHostByName() - Add %s \n", job->name);
    // Declared after `job`, so it is destroyed first: the mutex is unlocked before the last
    // reference to its job can go.
    std::lock_guard<std::mutex> guard(job->lock);
    std::memcpy(job->address, address, sizeof address);
    // Address and status change under one lock, so a socket that reads RESOLVED also reads the
    // matching address.
    job->status = ok ? KestrelLookupJob::RESOLVED : KestrelLookupJob::FAILED;
    return nullptr;
}

// The bytes as a terminated text for the log, cut at the logged maximum.
std::string loggedText(const char* data, int count)
{
    if (!data || count <= 0)
        return std::string();
    return std::string(data, static_cast<std::size_t>(count < kLoggedBytes ? count : kLoggedBytes));
}

// A null address means every local interface, which suits Bind. inet_addr already yields network
// order, so only the port and INADDR_ANY are converted.
sockaddr_in ipv4Address(const char* dotted, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = dotted ? inet_addr(dotted) : htonl(INADDR_ANY);
    return address;
}

} // namespace

// The caller owns the returned socket. It has no descriptor yet; one of the Create methods must
// run before a connect.
KestrelSocket* KestrelSocketFactory::GetSocket(const char* hostName, int port, KestrelSocketObserver* observer)
{
    return new CIPhoneSocket(hostName, port, observer);
}

CIPhoneSocket::CIPhoneSocket(const char* hostName, int port, KestrelSocketObserver* observer)
    : KestrelSocket(hostName, port, observer)
{
}

// Drops the lookup, the descriptor and the host entry, so any hostent this socket returned ends
// here too.
CIPhoneSocket::~CIPhoneSocket()
{
    // A lookup still running finishes on its own; the job it shares outlives this socket.
    ForgetLookup();
    CloseSocket();
    releaseEntry(m_ownEntry);
}

// Changes the signal handling of the whole process, so that a write to a closed connection comes
// back as an error instead of ending the program.
void CIPhoneSocket::Startup()
{
    std::signal(SIGPIPE, SIG_IGN);
    Clearup();
}

// Host entries held by sockets are copies and stay valid; only later lookups notice the empty
// cache, as they have to resolve again.
void CIPhoneSocket::Clearup()
{
    std::lock_guard<std::mutex> guard(s_cacheLock);
    for (int i = 0; i < s_cacheCount; ++i)
    {
        releaseEntry(s_cache[i]);
        s_cache[i] = nullptr;
    }
    s_cacheCount = 0;
}

int CIPhoneSocket::GetCacheCount()
{
    std::lock_guard<std::mutex> guard(s_cacheLock);
    return s_cacheCount;
}

// Waits for the resolver when the name is not cached, unlike GetHostByName, and shares the cache
// with it. Null also answers a null name or one longer than 1024 characters.
hostent* CIPhoneSocket::GetHostIP(const char* name)
{
    if (!name || std::strlen(name) > static_cast<std::size_t>(kMaxHostNameLength))
        return nullptr;
    unsigned char address[4] = {};
    if (copyCached(name, address))
        _KS_DEBUG_OUT("GetHostByName() Existed %s \n", name);
    else
    {
        if (!resolve(name, address))
            return nullptr;
        if (addToCache(name, address))
            _KS_DEBUG_OUT("GetHostByName() - Add %s \n", name);
    }
    // The former result is freed here, after the lookup succeeded; a failed lookup returns earlier
    // and leaves it valid.
    releaseEntry(s_lastHostIP);
    s_lastHostIP = makeEntry(name, address, 4);
    return s_lastHostIP;
}

// Ends this socket's interest in a lookup without waiting for the resolver. Each started thread
// must be either joined or detached once, or its resources would stay allocated;
// m_lookupThreadJoinable keeps that to a single time.
void CIPhoneSocket::ForgetLookup()
{
    if (m_lookupThreadJoinable)
    {
        bool running = false;
        if (m_lookupJob)
        {
            std::lock_guard<std::mutex> guard(m_lookupJob->lock);
            running = m_lookupJob->status == KestrelLookupJob::RUNNING;
        }
        // A running thread is detached, as joining it could block for as long as the name server
        // takes. One that has published its outcome has only to return, so the join is short.
        if (running)
            pthread_detach(m_lookupThread);
        else
            pthread_join(m_lookupThread, nullptr);
        m_lookupThreadJoinable = false;
    }
    m_lookupJob.reset();
}

// Moves a finished lookup into the socket's own entry and clears m_lookupFlag. While the job is
// running or has failed the flag stays 1, which makes GetHostByName answer null.
void CIPhoneSocket::TakeLookupResult()
{
    if (!m_lookupJob)
        return;
    KestrelLookupJob::Status status;
    unsigned char address[4];
    {
        // The lock covers only the copy, so the thread is not held up while the entry is updated.
        std::lock_guard<std::mutex> guard(m_lookupJob->lock);
        status = m_lookupJob->status;
        std::memcpy(address, m_lookupJob->address, sizeof address);
    }
    if (status != KestrelLookupJob::RESOLVED)
    {
        m_lookupFlag = 1;
        return;
    }
    // The result reaches this socket whether or not the cache had room for it.
    AdoptEntry(m_lookupJob->name, address);
    m_lookupFlag = 0;
    // Comes after AdoptEntry because the name passed there lives in the job, which this call
    // releases.
    ForgetLookup();
}

// Gives m_ownEntry the name and address, creating it on first use. The socket owns the entry until
// its destructor.
void CIPhoneSocket::AdoptEntry(const char* name, const unsigned char* address)
{
    // The socket's one entry is updated in place, so that a host entry handed out earlier never
    // dangles; cache entries are never handed out, so clearing the cache cannot pull one away.
    if (!m_ownEntry)
    {
        m_ownEntry = makeEntry(name, address, 4);
        return;
    }
    // An unchanged name keeps its string, so passing the entry's own h_name is harmless. A
    // different name gets a new string, and a pointer saved from the old h_name ends there.
    if (std::strcmp(m_ownEntry->h_name, name) != 0)
    {
        delete[] m_ownEntry->h_name;
        m_ownEntry->h_name = KS_API_STRNEW(name);
    }
    std::memcpy(m_ownEntry->h_addr_list[0], address, 4);
}

bool CIPhoneSocket::IsLookupRunning()
{
    if (!m_lookupJob)
        return false;
    std::lock_guard<std::mutex> guard(m_lookupJob->lock);
    return m_lookupJob->status == KestrelLookupJob::RUNNING;
}

// The earlier job goes before the base class starts again, so its result cannot be taken for that
// of the next lookup.
void CIPhoneSocket::Start()
{
    ForgetLookup();
    KestrelSocket::Start();
}

// Never waits: it returns an entry when one is known and otherwise starts a lookup and returns
// null, to be called again. It looks first at a pending job, then at the cache, then at its own
// entry, and starts a thread only after all three.
hostent* CIPhoneSocket::GetHostByName(const char* name)
{
    if (!name || std::strlen(name) > static_cast<std::size_t>(kMaxHostNameLength))
        return nullptr;
    TakeLookupResult();
    // While a job is pending the name is not compared, so a call with another name gets null as
    // well and starts no second thread.
    if (m_lookupFlag)
        return nullptr;
    unsigned char address[4] = {};
    if (copyCached(name, address))
    {
        _KS_DEBUG_OUT("GetHostByName() Existed %s \n", name);
        AdoptEntry(name, address);
        return m_ownEntry;
    }
    // Needed when the cache was full. With four other names cached, a fifth is found only here;
    // without this test every later call would start another lookup for it.
    if (m_ownEntry && std::strcmp(m_ownEntry->h_name, name) == 0)
        return m_ownEntry;

    ForgetLookup();
    m_lookupStart = KS_API_GET_TIME();
    m_lookupJob = std::make_shared<KestrelLookupJob>();
    // The terminator need not be copied: the job's buffer is zeroed and has 1025 bytes, one more
    // than the longest name allowed above.
    std::memcpy(m_lookupJob->name, name, std::strlen(name));
    m_lookupFlag = 1;
    // The thread receives its own reference on the heap and deletes the holder itself; only when
    // no thread was created does it have to be deleted here.
    auto* holder = new std::shared_ptr<KestrelLookupJob>(m_lookupJob);
    if (pthread_create(&m_lookupThread, nullptr, lookupThread, holder) != 0)
    {
        delete holder;
        std::lock_guard<std::mutex> guard(m_lookupJob->lock);
        // Marked failed so that the job does not pass for a running one; the caller sees null,
        // just as for a lookup in progress.
        m_lookupJob->status = KestrelLookupJob::FAILED;
        return nullptr;
    }
    m_lookupThreadJoinable = true;
    return nullptr;
}

// Hands out a new[] copy that the caller must release with delete[].
int CIPhoneSocket::GetHostName(char** output)
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    if (output)
        *output = KS_API_STRNEW(name);
    return 0;
}

// Unlike the three Create methods below, it also puts the socket into STATE_ERROR on failure;
// those only return 0.
int CIPhoneSocket::CreateSocket()
{
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
    {
        _KS_DEBUG_OUT("CWin32Socket::CreateSocket() error [%d] \n", GetLastError());
        m_state = STATE_ERROR;
        return 0;
    }
    return 1;
}

int CIPhoneSocket::CreateTcpSocket()
{
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    m_socketType = 1;
    return m_socket >= 0 ? 1 : 0;
}

int CIPhoneSocket::CreateUdpSocket()
{
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    m_socketType = 2;
    return m_socket >= 0 ? 1 : 0;
}

// The datagram form of an ICMP socket lets the system grant it without raw-socket rights. Its type
// is 2, the same as for UDP.
int CIPhoneSocket::CreateIcmpSocket()
{
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    m_socketType = 2;
    return m_socket >= 0 ? 1 : 0;
}

// errno belongs to the calling thread, and any later system call may replace it, so it has to be
// read right after the failure.
int CIPhoneSocket::GetLastError() { return errno; }

// Adds O_NONBLOCK to the flags already set instead of replacing them. Failure closes the
// descriptor, so the caller cannot go on with a blocking one.
int CIPhoneSocket::SetNonBlocking()
{
    const int flags = m_socket >= 0 ? fcntl(m_socket, F_GETFL, 0) : -1;
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) < 0)
    {
        _KS_DEBUG_OUT("CIPhoneSocket::SetNonBlocking() err = %d \n", GetLastError());
        CloseSocket();
        m_state = STATE_ERROR;
        return 0;
    }
    return 1;
}

// The common end of every failed connect. It returns 0 so that callers can pass it straight on,
// and CONNECT_FAILED keeps later Connect calls from trying again or polling.
int CIPhoneSocket::ConnectFailed()
{
    CloseSocket();
    m_state = STATE_ERROR;
    m_connectState = CONNECT_FAILED;
    return 0;
}

// Needs an open descriptor. `setupMessage` is used as a format without arguments, and
// `errorMessage` must hold exactly one %d for the error number.
int CIPhoneSocket::BeginConnect(const unsigned char* address, int length, const char* setupMessage,
                                const char* errorMessage)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<unsigned short>(m_port));
    std::memcpy(&target.sin_addr.s_addr, address, static_cast<std::size_t>(length < 4 ? length : 4));
    if (!SetNonBlocking())
    {
        _KS_DEBUG_OUT(setupMessage);
        return ConnectFailed();
    }
    // A connect that succeeds at once is treated as pending too, so PollConnect remains the one
    // place that restores blocking mode and reports success.
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 || errno == EINPROGRESS)
    {
        m_connectState = CONNECT_PENDING;
        m_connectStart = KS_API_GET_TIME();
        return 0;
    }
    _KS_DEBUG_OUT(errorMessage, GetLastError());
    return ConnectFailed();
}

// Returns 1 in the call that sees the connect complete and 0 otherwise, whether still waiting or
// failed.
int CIPhoneSocket::PollConnect(bool limited)
{
    const int ready = Select(SELECT_WRITE);
    if (ready < 0)
        return ConnectFailed();
    if (ready == 0)
    {
        if (limited && KS_API_GET_TIME() - m_connectStart > kConnectTimeoutMs)
            return ConnectFailed();
        return 0;
    }
    // A descriptor becomes writable when a connect fails as well, so SO_ERROR has to decide
    // between the two outcomes.
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
        return ConnectFailed();
    if (pending != 0)
    {
        // The caller's log line reports the connection's own error.
        errno = pending;
        return ConnectFailed();
    }
    // Only O_NONBLOCK is removed: after a completed connect, Send and Recv work on a blocking
    // descriptor.
    const int flags = fcntl(m_socket, F_GETFL, 0);
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return ConnectFailed();
    m_connectState = CONNECT_DONE;
    return 1;
}

// Uses the m_hostEntry already set, without any lookup. Call it until it returns 1 or the connect
// state becomes failed; once done it returns 0 again.
int CIPhoneSocket::Connect()
{
    if (m_connectState == CONNECT_NOT_STARTED)
    {
        if (!m_hostEntry || !m_hostEntry->h_addr_list || !m_hostEntry->h_addr_list[0])
            return ConnectFailed();
        return BeginConnect(reinterpret_cast<const unsigned char*>(m_hostEntry->h_addr_list[0]), m_hostEntry->h_length,
                            "CIPhoneSocket::Connect() err : can not set unblock!!!\n",
                            "CIPhoneSocket::Connect() err = %d \n");
    }
    if (m_connectState == CONNECT_PENDING)
        return PollConnect(true);
    return 0;
}

int CIPhoneSocket::ConnectByName(const char* name, int port)
{
    if (m_connectState == CONNECT_NOT_STARTED)
    {
        // Port 0 means keeping the port the socket already has.
        if (port != 0)
            m_port = port;
        m_hostEntry = GetHostByName(name);
        if (!m_hostEntry)
        {
            // Null stands for a lookup that is running or has failed, so both are polled until
            // kResolveTimeoutMs has passed since the lookup began.
            if (KS_API_GET_TIME() - m_lookupStart < kResolveTimeoutMs)
                return 0;
            _KS_DEBUG_OUT("CIPhoneSocket::ConnectByName(): GetHostByName() err = %d \n", GetLastError());
            m_lookupFlag = 0;
            return ConnectFailed();
        }
        char dotted[16] = {};
        inet_ntop(AF_INET, m_hostEntry->h_addr_list[0], dotted, sizeof dotted);
        _KS_DEBUG_OUT("CIPhoneSocket::ConnectByName(): Server name is: %s\n", m_hostEntry->h_name);
        _KS_DEBUG_OUT("CIPhoneSocket::ConnectByName(): Server address is: %s\n", dotted);
        return BeginConnect(reinterpret_cast<const unsigned char*>(m_hostEntry->h_addr_list[0]), m_hostEntry->h_length,
                            "CIPhoneSocket::ConnectByName(): SetNonBlocking() err : can not set unblock!!!\n",
                            "CIPhoneSocket::ConnectByName: connect() err = %d \n");
    }
    if (m_connectState == CONNECT_PENDING)
        return PollConnect(true);
    return 0;
}

// Takes a dotted address and skips the lookup. The polling has no time limit of its own here, so
// the system decides when the attempt has failed.
int CIPhoneSocket::ConnectTo(const char* address, int port)
{
    if (m_connectState == CONNECT_NOT_STARTED)
    {
        m_port = port;
        const in_addr_t numeric = address ? inet_addr(address) : INADDR_NONE;
        return BeginConnect(reinterpret_cast<const unsigned char*>(&numeric), 4,
                            "CIPhoneSocket::ConnectTo() err : can not set unblock!!!\n",
                            "CIPhoneSocket::Connect() err = %d \n");
    }
    if (m_connectState == CONNECT_PENDING)
        return PollConnect(false);
    return 0;
}

// May be called repeatedly, as the descriptor becomes −1 after the first time. errno is restored
// after close so that close cannot replace an earlier error.
int CIPhoneSocket::CloseSocket()
{
    if (m_socket >= 0)
    {
        _KS_DEBUG_OUT("CloseSocket() [%d]\n", m_socket);
        const int saved = errno;
        close(m_socket);
        errno = saved;
        m_socket = -1;
    }
    return 1;
}

// Asks about one direction with a zero time-out, so it never waits: above 0 is ready, 0 is not
// yet, −1 is an error or an unusable argument.
int CIPhoneSocket::Select(int flag)
{
    // Cleared before any return, so that IsReadyForRW cannot report the events of an earlier poll.
    m_pollEvents = 0;
    if (m_socket < 0 || (flag != SELECT_READ && flag != SELECT_WRITE))
        return -1;
    pollfd watched{m_socket, static_cast<short>(flag == SELECT_READ ? POLLIN : POLLOUT), 0};
    const int result = poll(&watched, 1, 0);
    if (result > 0)
        m_pollEvents = watched.revents;
    return result;
}

// Judges the last Select call, not the present moment. Errors and hang-ups count as ready, because
// the next read or write will then report them.
int CIPhoneSocket::IsReadyForRW() { return m_pollEvents & (POLLIN | POLLOUT | POLLERR | POLLHUP) ? 1 : 0; }

// May send fewer bytes than asked, so the caller has to continue from the returned count.
int CIPhoneSocket::Send(const char* data, int length)
{
    if (m_socket < 0 || !data || length < 0)
        return -1;
    const int sent = static_cast<int>(send(m_socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL));
    // The caller tells a full socket from a broken one by the error; the log must not change it.
    const int error = errno;
    // A result of −1 also comes this way and logs an empty text; from 4096 bytes upwards only the
    // count is logged.
    if (sent < 4096)
        _KS_DEBUG_OUT("CIPhoneSocket::Send() [time:%d]\n[%d] %s\n", static_cast<int>(KS_API_GET_TIME()), sent,
                      loggedText(data, sent).c_str());
    else
        _KS_DEBUG_OUT("CIPhoneSocket::Send() [time:%d]\n[%d]\n", static_cast<int>(KS_API_GET_TIME()), sent);
    errno = error;
    return sent;
}

int CIPhoneSocket::Recv(char* buffer, int size)
{
    // A receive of 0 bytes is a receive call too: it answers 0, as at the end of the stream.
    if (m_socket < 0 || !buffer || size < 0)
        return -1;
    const int received = static_cast<int>(recv(m_socket, buffer, static_cast<std::size_t>(size), 0));
    if (received >= 0 && received <= kLoggedBytes)
        _KS_DEBUG_OUT("CWin32Socket::Recv() [time:%d]\n[%d] %s\n", static_cast<int>(KS_API_GET_TIME()), received,
                      loggedText(buffer, received).c_str());
    return received;
}

int CIPhoneSocket::GetLocalIP(char* output)
{
    ifaddrs* interfaces = nullptr;
    if (!output || getifaddrs(&interfaces) != 0)
        return 0;
    for (ifaddrs* at = interfaces; at; at = at->ifa_next)
    {
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET || !(at->ifa_flags & IFF_UP))
            continue;
        char dotted[16] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr, dotted, sizeof dotted);
        if (std::strcmp(dotted, "127.0.0.1") != 0)
            std::memcpy(output, dotted, sizeof dotted);
    }
    freeifaddrs(interfaces);
    return 1;
}

// Resolves the machine's own host name, independent of this descriptor, and may block meanwhile.
// The text lies in one static buffer shared by all sockets and is overwritten by the next
// successful call.
const char* CIPhoneSocket::GetSocketAddr()
{
    static char dotted[16];
    char name[256] = {};
    unsigned char address[4] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !resolve(name, address))
        return nullptr;
    inet_ntop(AF_INET, address, dotted, sizeof dotted);
    return dotted;
}

int CIPhoneSocket::GetSocketPort()
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (m_socket < 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// Returns the port really bound, which can differ from the one asked for, or −1 when no attempt
// succeeded.
int CIPhoneSocket::Bind(const char* address, int port)
{
    if (m_socket < 0)
        return -1;
    const int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Every port is tried once, from the one asked for upwards.
    for (int attempt = 0; attempt <= 0xFFFF; ++attempt)
    {
        const sockaddr_in local = ipv4Address(address, port);
        if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
            return GetSocketPort();
        // Wraps within 16 bits: starting at 65534 the attempts are 65534, 65535 and then 0, where
        // the system picks a free port itself.
        port = (port + 1) & 0xFFFF;
    }
    return -1;
}

int CIPhoneSocket::Listen(int backlog)
{
    const int result = m_socket >= 0 ? listen(m_socket, backlog) : -1;
    if (result != 0)
        _KS_DEBUG_OUT("Listen failed!\n");
    return result;
}

// Always returns a new socket that the caller owns, even when nothing was accepted; its descriptor
// is then −1 and the peer address and port are not set.
KestrelSocket* CIPhoneSocket::Accept()
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int descriptor = m_socket >= 0 ? accept(m_socket, reinterpret_cast<sockaddr*>(&peer), &size) : -1;
    auto* accepted = new CIPhoneSocket(nullptr, 0, nullptr);
    accepted->SetSocket(descriptor);
    if (descriptor >= 0)
    {
        char dotted[16] = {};
        inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
        accepted->SetAcceptIP(dotted);
        accepted->SetAcceptPort(ntohs(peer.sin_port));
    }
    accepted->SetSocketType(1);
    return accepted;
}

int CIPhoneSocket::SendTo(const char* data, int length, const char* address, int port)
{
    if (m_socket < 0 || !data || length < 0 || !address)
        return -1;
    const sockaddr_in target = ipv4Address(address, port);
    const int sent = static_cast<int>(sendto(m_socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                             reinterpret_cast<const sockaddr*>(&target), sizeof target));
    _KS_DEBUG_OUT("CIPhoneSocket::SendTo()\n [%s:%d] [%d] %s\n", address, port, sent, loggedText(data, sent).c_str());
    return sent;
}

// Serves RecvFrom too, which passes null for both outputs; `address` also selects the name used in
// the log.
int CIPhoneSocket::RecvFromUnkownIP(char* buffer, int size, char** address, int* port)
{
    if (m_socket < 0 || !buffer || size <= 0)
        return -1;
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    const int received = static_cast<int>(recvfrom(m_socket, buffer, static_cast<std::size_t>(size), 0,
                                                   reinterpret_cast<sockaddr*>(&sender), &senderSize));
    const char* name = address ? "CIPhoneSocket::RecvFromUnkownIP()" : "CIPhoneSocket::RecvFrom()";
    if (received > 0)
    {
        char dotted[16] = {};
        inet_ntop(AF_INET, &sender.sin_addr, dotted, sizeof dotted);
        _KS_DEBUG_OUT("%s\n [%s:%d] [%d] %s\n", name, dotted, static_cast<int>(ntohs(sender.sin_port)), received,
                      loggedText(buffer, received).c_str());
        // A new[] copy for the caller to delete[]. Both outputs are written only when bytes
        // arrived, so an empty datagram or an error leaves them unchanged.
        if (address)
            *address = KS_API_STRNEW(dotted);
        if (port)
            *port = ntohs(sender.sin_port);
    }
    else if (received < 0)
        _KS_DEBUG_OUT("%s last error = [%d]\n", name, GetLastError());
    return received;
}

int CIPhoneSocket::RecvFrom(char* buffer, int size) { return RecvFromUnkownIP(buffer, size, nullptr, nullptr); }

// Has to precede SendBroadcast, as the system refuses datagrams to the broadcast address on a
// socket without this option.
void CIPhoneSocket::SetBroadcast()
{
    const int on = 1;
    if (m_socket < 0 || setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        _KS_DEBUG_OUT("CIPhoneSocket::SetBroadcast() last error = [%d]\n", GetLastError());
}

int CIPhoneSocket::SendBroadcast(const char* data, int length, int port)
{
    if (m_socket < 0 || !data || length < 0)
        return -1;
    const sockaddr_in target = ipv4Address("255.255.255.255", port);
    const int sent = static_cast<int>(sendto(m_socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                             reinterpret_cast<const sockaddr*>(&target), sizeof target));
    if (sent > 0)
        _KS_DEBUG_OUT("CIPhoneSocket::SendBroadcast() [%d] [%d] %s\n", port, sent, loggedText(data, sent).c_str());
    else
        _KS_DEBUG_OUT("CIPhoneSocket::SendBroadcast() [%d] last error = [%d]\n", port, GetLastError());
    return sent;
}

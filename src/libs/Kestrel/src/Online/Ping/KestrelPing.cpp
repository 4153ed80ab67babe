/*
 * Measures round-trip time with ICMP echo requests that carry their own send time, as a state
 * machine advanced one pass at a time by Kernel. Prepare must succeed first: it opens the socket
 * and finds out whether replies will arrive with an IPv4 header. The steps then run resolve, send,
 * wait, pause and back to send, with a time-out going from wait straight to send. Latency and step
 * are atomics and the last request sits behind a mutex, so other threads can read them while the
 * probe runs.
 */
#include "src/libs/Kestrel/src/Online/Ping/KestrelPing.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>

#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

// Shared by every probe of the process: each request takes the next of both.
std::atomic<int> s_identifier{1};
std::atomic<int> s_sequence{1};

constexpr unsigned char kEchoRequest = 8;
constexpr unsigned char kEchoReply = 0;
// The ICMP header fills bytes 0 to 7, bytes 8 to 11 stay zero, the send time takes 12 to 15 and
// the pattern runs from 16 to the end.
constexpr int kSendTimeOffset = 12;
constexpr int kPatternOffset = 16;
constexpr int kMinIpHeader = 20;

// The Internet checksum: the complement of the 16-bit one's complement sum. The checksum field
// must be zero in the input. Words are read in host order, which works because the result is
// stored back in host order too.
unsigned short checksum(const unsigned char* bytes, int size)
{
    unsigned int sum = 0;
    for (int i = 0; i + 1 < size; i += 2)
    {
        unsigned short word = 0;
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (size % 2)
        sum += bytes[size - 1];
    // Carries are folded back until none is left, as one round can make a new one: 0x1FFFF gives
    // 0xFFFF + 1 = 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned short>(~sum);
}

} // namespace

KestrelPing::KestrelPing(const char* host, int port) : m_host(host ? KS_API_STRNEW(host) : nullptr), m_port(port)
{
    m_socket = KestrelSocketFactory::GetSocket(m_host, port, nullptr);
    m_replyTimer.period = kReplyTimeoutMs;
    m_intervalTimer.period = kIntervalMs;
}

KestrelPing::~KestrelPing()
{
    // The thread reads every member below; it ends before they go.
    Stop();
    delete[] m_host;
    delete[] m_address;
    delete m_socket;
}

// Only peeks: the number is not reserved, so another probe may take it first. The counter is a
// full int, while a request carries its low 16 bits.
int KestrelPing::GetNextIdentifier() { return s_identifier.load(); }

int KestrelPing::GetNextSequence() { return s_sequence.load(); }

void KestrelPing::GetLastRequest(unsigned char out[kRequestSize]) const
{
    std::lock_guard<std::mutex> guard(m_requestLock);
    std::memcpy(out, m_request, kRequestSize);
}

int KestrelPing::Prepare()
{
    if (!m_host || m_port < 0 || !m_socket || !m_socket->CreateIcmpSocket())
        return -1;
    // A raw socket and a datagram ICMP socket deliver replies differently, so ReadReply needs the
    // type. If the query fails, the socket is treated as not raw.
    int type = 0;
    socklen_t size = sizeof type;
    m_raw = getsockopt(m_socket->GetSocket(), SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_RAW;
    m_step = STEP_RESOLVE;
    return 0;
}

void KestrelPing::Finish() { m_step = STEP_IDLE; }

void KestrelPing::Kernel()
{
    // A failed lookup leaves the step unchanged, so it is tried again on the next pass. A
    // successful one goes on to send and wait within this same pass.
    if (m_step == STEP_RESOLVE)
    {
        if (hostent* entry = m_socket->GetHostByName(m_host))
        {
            char dotted[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, entry->h_addr_list[0], dotted, sizeof dotted);
            delete[] m_address;
            m_address = KS_API_STRNEW(dotted);
            m_step = STEP_SEND;
        }
    }
    if (m_step == STEP_SEND)
        SendRequest();
    if (m_step == STEP_WAIT)
        WaitForReply();
    else if (m_step == STEP_PAUSE && m_intervalTimer.expired(KS_API_GET_TIME()))
        m_step = STEP_SEND;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void KestrelPing::Pause()
{
    m_intervalTimer.start = KS_API_GET_TIME();
    m_step = STEP_PAUSE;
}

void KestrelPing::SendRequest()
{
    // The narrowing wraps the counter: 65537 goes out as 1.
    m_identifier = static_cast<unsigned short>(s_identifier.fetch_add(1));
    m_sequence = static_cast<unsigned short>(s_sequence.fetch_add(1));
    unsigned char request[kRequestSize] = {};
    request[0] = kEchoRequest;
    std::memcpy(request + 4, &m_identifier, 2);
    std::memcpy(request + 6, &m_sequence, 2);
    const unsigned int now = KS_API_GET_TIME();
    std::memcpy(request + kSendTimeOffset, &now, 4);
    for (int i = kPatternOffset; i < kRequestSize; ++i)
        request[i] = static_cast<unsigned char>(0x20 + i - kPatternOffset);
    // Computed last, over the finished message whose checksum bytes are still zero.
    const unsigned short sum = checksum(request, kRequestSize);
    std::memcpy(request + 2, &sum, 2);
    {
        std::lock_guard<std::mutex> guard(m_requestLock);
        std::memcpy(m_request, request, kRequestSize);
    }
    if (m_socket->SendTo(reinterpret_cast<const char*>(request), kRequestSize, m_address, m_port) < 0)
    {
        m_latency = LATENCY_NONE;
        Pause();
        return;
    }
    // Starts from the time stamped into the packet, so the time-out and the latency count from the
    // same moment.
    m_replyTimer.start = now;
    m_step = STEP_WAIT;
}

bool KestrelPing::ReadReply(const unsigned char* data, int size, bool raw, unsigned short identifier,
                            unsigned short sequence, unsigned int& sentTime, int& ttl)
{
    sentTime = 0;
    ttl = -1;
    if (!data || size <= 0)
        return false;
    int offset = 0;
    int headerTtl = -1;
    if (raw)
    {
        // A raw socket delivers the IPv4 header first; its length field says where ICMP begins.
        if (size < kMinIpHeader)
            return false;
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes. Options make the
        // header longer, so the offset cannot be fixed.
        offset = (data[0] & 0x0F) * 4;
        if (offset < kMinIpHeader || offset > size)
            return false;
        headerTtl = data[8];
    }
    const unsigned char* message = data + offset;
    if (size - offset < kSendTimeOffset + 4 || message[0] != kEchoReply)
        return false;
    unsigned short value = 0;
    std::memcpy(&value, message + 6, 2);
    if (value != sequence)
        return false;
    // A ping socket rewrites the identifier; only a raw socket's replies carry ours.
    std::memcpy(&value, message + 4, 2);
    if (raw && value != identifier)
        return false;
    std::memcpy(&sentTime, message + kSendTimeOffset, 4);
    ttl = headerTtl;
    return true;
}

void KestrelPing::WaitForReply()
{
    const int ready = m_socket->Select(KestrelSocket::SELECT_READ);
    if (ready < 0)
    {
        m_latency = LATENCY_NONE;
        Pause();
        return;
    }
    if (ready > 0 && m_socket->IsReadyForRW())
    {
        unsigned char reply[kReplyBufferSize];
        const int received = m_socket->RecvFrom(reinterpret_cast<char*>(reply), kReplyBufferSize);
        if (received < 0)
        {
            m_latency = LATENCY_NONE;
            Pause();
            return;
        }
        unsigned int sent = 0;
        int ttl = -1;
        // A packet that is not our reply is dropped and the wait goes on; a raw socket also sees
        // echo replies meant for others.
        if (ReadReply(reply, received, m_raw, m_identifier, m_sequence, sent, ttl))
        {
            // Unsigned subtraction stays right when the millisecond clock wraps between sending
            // and receiving.
            const int latency = static_cast<int>(KS_API_GET_TIME() - sent);
            m_latency = latency;
            if (latency < 1)
                _KS_DEBUG_OUT("\nReply from: %s: bytes=%d seq:%d time<1ms\n", m_address, 32, m_sequence);
            else
                _KS_DEBUG_OUT("\nReply from: %s: bytes=%d seq:%d TTL=%d time=%ldms\n", m_address, 32, m_sequence, ttl,
                              latency);
            Pause();
            return;
        }
    }
    // Also reached after a packet that did not match, so unrelated traffic cannot prolong the
    // wait. The repeated request takes a new sequence number, so a late reply to the old one is
    // ignored.
    if (m_replyTimer.expired(KS_API_GET_TIME()))
    {
        _KS_DEBUG_OUT("TimeOut\n");
        m_intervalTimer.start = KS_API_GET_TIME();
        m_latency = LATENCY_TIMEOUT;
        m_step = STEP_SEND;
    }
}

// The latency probe's own loop over hostile replies: a probe of 127.0.0.1 steps as its thread
// steps it (resolve, send the echo request, wait for the reply, pause, send again) while the
// input's datagrams arrive at its socket. Each record of the input is a control byte (bits 0–5:
// the probe's clock moves on by that many times 64 ms, so that time-outs and pauses end; bit 6:
// the reply carries the sequence number of the probe's last request; bit 7: and its send time),
// a two-byte length (little-endian, cut to what remains) and the datagram.
//
// The probe needs an ICMP socket to start, and this machine may allow none: the process moves
// into a network namespace of its own where ping sockets are allowed. A ping socket lets only the
// kernel's own echo replies through, so once the probe has made it, a UDP socket on 127.0.0.1
// takes its descriptor: the probe then receives whatever bytes arrive, as it would from a host
// that answers with anything, and sends its requests to the target's own socket.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Ping/KestrelPing.h"
#include "tests/support/NetworkNamespace.h"

namespace {

constexpr int k_maxRecords = 6;
constexpr unsigned int k_clockStep = 64;
// The resolver's thread is waited for by time, not by a count of calls: on a loaded machine it
// may not run at all during a few thousand calls. Each call past the first waits a tenth of a
// millisecond.
constexpr int k_resolveCalls = 50000;
constexpr int k_maxMissedStarts = 3;
int g_missedStarts = 0;

void quiet(const char*, void*) {}

unsigned int g_now = 0;
unsigned int fuzzClock() { return g_now; }

bool icmpSocketsAllowed()
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (probe < 0)
        return false;
    close(probe);
    return true;
}

// A network namespace with loopback up and ping sockets allowed (as the machine's root, or through
// a user namespace of our own); empty when it worked, else why not.
std::string enterNamespace()
{
    if (!tarn::test::enterNetworkNamespace())
        return std::string("no network namespace: ") + std::strerror(errno);
    if (!tarn::test::bringLoopbackUp())
        return "loopback cannot be brought up";
    if (!tarn::test::writeProcFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647"))
        return "ping sockets cannot be allowed";
    return "";
}

// A UDP socket bound to 127.0.0.1 at a port of the system's choice; its port in `port`.
int boundUdpSocket(int& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The descriptor of the process's one ICMP socket (the probe's), −1 without one.
int findIcmpSocket()
{
    for (int fd = 3; fd < 1024; ++fd)
    {
        int protocol = 0;
        socklen_t size = sizeof protocol;
        if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) == 0 && protocol == IPPROTO_ICMP)
            return fd;
    }
    return -1;
}

// The host the probe measures: the target's own socket, which takes the requests.
struct Host
{
    int fd = -1;
    int port = 0;
    bool ready = false;
    Host()
    {
        KS_DEBUG_SetSink(&quiet, nullptr);
        KS_API_SetTimeSource(&fuzzClock);
        if (!icmpSocketsAllowed())
        {
            const std::string reason = enterNamespace();
            if (!reason.empty() || !icmpSocketsAllowed())
            {
                std::fprintf(stderr, "kestrel_ping_probe: no ICMP sockets here (%s); inputs are not run\n",
                             reason.empty() ? "not allowed in the namespace" : reason.c_str());
                return;
            }
        }
        fd = boundUdpSocket(port);
        ready = fd >= 0;
    }
    // Takes the probe's requests sent so far.
    void drain() const
    {
        char request[512];
        while (recv(fd, request, sizeof request, MSG_DONTWAIT) >= 0)
        {
        }
    }
    void send(const std::uint8_t* data, std::size_t size, int toPort) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(toPort));
        sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

Host& host()
{
    static Host instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Before libFuzzer starts threads of its own: a user namespace takes a process of one thread.
    host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Host& target = host();
    if (!target.ready || size > 4096)
        return 0;
    g_now = 100000;
    KestrelPing probe("127.0.0.1", target.port);
    if (probe.Prepare() != 0)
        std::abort();
    const int icmp = findIcmpSocket();
    int probePort = 0;
    const int udp = boundUdpSocket(probePort);
    if (icmp < 0 || udp < 0 || dup2(udp, icmp) < 0)
        std::abort();
    close(udp);

    // The first lookup of the name runs on a thread of its own; later probes find it cached.
    for (int i = 0; i < k_resolveCalls && probe.GetStep() == KestrelPing::STEP_RESOLVE; ++i)
    {
        if (i > 0)
            usleep(100);
        probe.Kernel();
    }
    // Up to here nothing came from the input: a probe that is not waiting for its reply yet met
    // the machine (a loaded one, during a campaign of many targets), not the input, which is
    // skipped. One that misses its start for several inputs running is the target's own fault.
    if (probe.GetStep() != KestrelPing::STEP_WAIT)
    {
        std::fprintf(stderr, "kestrel_ping_probe: the probe is not waiting for a reply (step %d); the input is skipped\n",
                     probe.GetStep());
        if (++g_missedStarts == k_maxMissedStarts)
            std::abort();
        target.drain();
        return 0;
    }
    g_missedStarts = 0;

    std::size_t at = 0;
    for (int record = 0; record < k_maxRecords && at + 3 <= size; ++record)
    {
        const std::uint8_t control = data[at];
        std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
        at += 3;
        if (length > size - at)
            length = size - at;
        std::uint8_t reply[4096];
        std::memcpy(reply, data + at, length);
        at += length;
        unsigned char request[KestrelPing::kRequestSize];
        probe.GetLastRequest(request);
        // A ping socket's reply is the ICMP message alone: sequence at 6, send time at 12.
        if (control & 0x40 && length >= 8)
            std::memcpy(reply + 6, request + 6, 2);
        if (control & 0x80 && length >= 16)
            std::memcpy(reply + 12, request + 12, 4);
        g_now += (control & 0x3F) * k_clockStep;
        target.drain();
        target.send(reply, length, probePort);
        probe.Kernel();
    }
    target.drain();
    return 0;
}

// Datagrams of the input sent over UDP on 127.0.0.1 into the transport's own receive loop (its
// poll, recvfrom and what it does with each datagram): into a host with one joined peer, from that
// peer and from a stranger, and into a client searching for its host, from the host it asked.
//
// Input: datagrams, each a byte (bit 7: sent by the stranger instead of the peer), a length
// (16 bits, little-endian), then that many bytes.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/game_link_fuzz_common.h"
#include "game/app/GameSettings.h"

namespace {

using fuzz::Loopback;
using fuzz::QuietTransport;

constexpr int k_maxDatagrams = 16;
// Frames after the datagrams: each reads a bounded number of datagrams.
constexpr int k_frames = 8;

// A UDP socket on 127.0.0.1 of the test's own; its port once bound.
struct Peer
{
    int socket = -1;
    std::uint16_t port = 0;
    Peer()
    {
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = Loopback(0);
        socklen_t size = sizeof a;
        if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    void send(const std::uint8_t* bytes, std::size_t length, std::uint16_t to) const
    {
        const sockaddr_in target = Loopback(to);
        sendto(socket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    // Reads away what the transports answered.
    void drain() const
    {
        std::uint8_t buffer[2048];
        for (int n = 0; n < 256 && recv(socket, buffer, sizeof buffer, 0) >= 0; ++n)
        {
        }
    }
};

std::uint16_t portOf(int socket)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    return socket >= 0 && getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) == 0 ? ntohs(a.sin_port) : 0;
}

// Sends each datagram of the input, from `peer` or `stranger`, to `port`.
void sendAll(const std::uint8_t* data, std::size_t size, const Peer& peer, const Peer& stranger, std::uint16_t port)
{
    std::size_t at = 0;
    for (int n = 0; n < k_maxDatagrams && at + 3 <= size; ++n)
    {
        const bool fromStranger = (data[at] & 0x80) != 0;
        const std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
        at += 3;
        if (at + length > size)
            break;
        (fromStranger ? stranger : peer).send(data + at, length, port);
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Peer peer;
    static const Peer stranger;
    if (peer.port == 0 || stranger.port == 0)
        std::abort();
    GameSettings::GetInstance()->Multiplayer().SetMaxPlayers(4);
    {
        // A host on a port of its own, the peer joined.
        QuietTransport host;
        host.m_port = 0;
        host.StartServer(true);
        if (host.m_port == 0)
            std::abort();
        DeviceDetails* joined = new DeviceDetails();
        joined->address = Loopback(peer.port);
        joined->hasAddress = true;
        host.AddDevice(joined, 0, false, false);
        host.Connected(0);
        sendAll(data, size, peer, stranger, host.m_port);
        for (int frame = 0; frame < k_frames; ++frame)
            host.update();
    }
    {
        // A client that asked the peer for a match, and reads its answers.
        QuietTransport client;
        std::strcpy(client.m_hostName, "127.0.0.1");
        client.m_port = peer.port;
        client.StartClient();
        if (client.DiscoverServers())
        {
            sendAll(data, size, peer, stranger, portOf(client.GetSocket()));
            for (int frame = 0; frame < k_frames; ++frame)
                client.update();
        }
        for (unsigned s = 0; s < Comms::k_maxSlots; ++s)
            if (const DeviceDetails* device = client.GetDevice(s))
                if (std::memchr(device->name, 0, sizeof(device->name)) == nullptr)
                    std::abort();
    }
    peer.drain();
    stranger.drain();
    return 0;
}

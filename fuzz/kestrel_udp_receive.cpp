// Any bytes as a UDP datagram reaching the online client's socket on 127.0.0.1: read as from an
// unknown sender (its address and port kept) into buffers smaller and larger than the datagram,
// and as from the known peer, as the latency probe reads its socket. The first byte sets the
// buffer sizes.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace {

void quiet(const char*, void*) {}

// The client's socket and a sender of the test's own, both bound on 127.0.0.1; made once.
struct Sockets
{
    CIPhoneSocket receiver{"127.0.0.1", 0, nullptr};
    int sender = -1;
    int port = 0;
    Sockets()
    {
        KS_DEBUG_SetSink(&quiet, nullptr);
        if (!receiver.CreateUdpSocket())
            return;
        port = receiver.Bind("127.0.0.1", 0);
        sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    void send(const std::uint8_t* data, std::size_t size) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        sendto(sender, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Sockets sockets;
    if (sockets.port <= 0 || sockets.sender < 0)
        std::abort();
    if (size < 1 || size > 65000)
        return 0;
    const int small = 1 + data[0] % 64;
    // Unknown sender, into a buffer of exactly `small` bytes and one larger than the datagram.
    for (int capacity : {small, static_cast<int>(size) + 16})
    {
        sockets.send(data + 1, size - 1);
        std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(capacity)]);
        char* address = nullptr;
        int port = -1;
        const int received = sockets.receiver.RecvFromUnkownIP(buffer.get(), capacity, &address, &port);
        if (received > capacity)
            std::abort();
        if (received > 0 && (!address || std::string(address) != "127.0.0.1" || port <= 0))
            std::abort();
        delete[] address;
    }
    // The known peer, as the probe reads.
    sockets.send(data + 1, size - 1);
    std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(small)]);
    if (sockets.receiver.RecvFrom(buffer.get(), small) > small)
        std::abort();
    return 0;
}

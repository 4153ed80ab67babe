// Any bytes as one datagram reaching the UDP transport: as a discovery answer to a searching
// client, as a known peer's datagram, and as an unknown sender's datagram on a host (which
// has no socket, so its answers fail and close the link as a send error does).

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/game_link_fuzz_common.h"

using fuzz::Loopback;
using fuzz::QuietTransport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t length = static_cast<std::uint32_t>(size);
    {
        QuietTransport client;
        client.OnDiscoveryAnswer(data, length, Loopback(7891));
        client.OnDiscoveryAnswer(data, length, Loopback(7892));
        for (unsigned s = 0; s < Comms::k_maxSlots; ++s)
            if (const DeviceDetails* device = client.GetDevice(s))
                if (std::memchr(device->name, 0, sizeof(device->name)) == nullptr)
                    std::abort();
    }
    {
        QuietTransport host;
        host.m_isHost = true;
        DeviceDetails* peer = new DeviceDetails();
        peer->address = Loopback(5000);
        peer->hasAddress = true;
        host.AddDevice(peer, 0, false, false);
        host.Connected(0);
        host.OnDatagram(data, length, Loopback(5000));
        host.OnDatagram(data, length, Loopback(5001));
        host.update();
    }
    return 0;
}

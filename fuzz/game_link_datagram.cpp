// Any bytes as one datagram from a connected peer, into the packet layer of a host and of a
// client, then a frame of the reliability tick and the game taking its messages.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/multiplayer/Comms.h"

namespace {

// Sends nothing, and shows nothing when the host is gone.
class QuietLink : public Comms
{
public:
    explicit QuietLink(bool host)
    {
        m_isHost = host;
        AddDevice(new DeviceDetails(), 0, false, false);
        Connected(0);
    }
    void ShowServerGone(int) override {}
};

void feed(bool host, const std::uint8_t* data, std::size_t size)
{
    QuietLink link(host);
    link.PutCustomMessageInQueue("fuzz", 4, 0, true);
    link.OnDataRecv(data, static_cast<std::uint32_t>(size), 0);
    link.OnDataRecv(data, static_cast<std::uint32_t>(size), 0);
    link.update();
    std::uint32_t length = 0;
    std::uint8_t sender = 0;
    for (int i = 0; i < Comms::k_queueSize && !link.QueueIsEmpty(); ++i)
    {
        const std::uint8_t* payload = link.GetCustomMessageInQueue(length, sender);
        if (payload && length > static_cast<std::uint32_t>(Comms::k_maxCustomPayload))
            std::abort();
    }
    if (link.m_received[0].size() > static_cast<std::size_t>(Comms::k_receivedKept))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    feed(true, data, size);
    feed(false, data, size);
    return 0;
}

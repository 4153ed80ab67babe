#pragma once
// A link whose datagrams go into a list instead of a socket, and which records the errors it
// would show the player.

#include <cstring>
#include <string>
#include <vector>

#include "game/multiplayer/Comms.h"
#include "tools/writers/LinkPacketWriter.h"

namespace tarn {
namespace test {

// The payloads of every queued game message of a link, oldest first (the queue is emptied).
inline std::vector<std::string> drainGameMessages(Comms& link)
{
    std::vector<std::string> out;
    std::uint32_t length = 0;
    std::uint8_t sender = 0;
    for (int i = 0; i < Comms::k_queueSize && !link.QueueIsEmpty(); ++i)
        if (const std::uint8_t* p = link.GetCustomMessageInQueue(length, sender))
            out.emplace_back(reinterpret_cast<const char*>(p), length);
    return out;
}

class RecordingLink : public Comms
{
public:
    struct Sent
    {
        std::string bytes;
        unsigned slot;
        bool reliable;
    };

    bool SendData(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot, bool reliable) override
    {
        SentData.push_back({std::string(reinterpret_cast<const char*>(bytes), length), slot, reliable});
        return true;
    }
    bool DiscoverServers() override
    {
        ++Discoveries;
        return true;
    }
    void ShowServerGone(int error) override { Shown.push_back(error); }

    // A peer record in `slot`, connected unless told otherwise.
    DeviceDetails* addPeer(unsigned slot, bool connected = true, const char* name = "")
    {
        DeviceDetails* device = new DeviceDetails();
        std::strncpy(device->name, name, DeviceDetails::k_nameSize - 1);
        AddDevice(device, static_cast<int>(slot), false, false);
        if (connected)
            Connected(slot);
        return device;
    }

    void receive(const std::string& datagram, unsigned slot)
    {
        OnDataRecv(reinterpret_cast<const std::uint8_t*>(datagram.data()), static_cast<std::uint32_t>(datagram.size()),
                   static_cast<std::uint8_t>(slot));
    }

    std::vector<std::string> drain() { return drainGameMessages(*this); }

    std::vector<Sent> SentData;
    std::vector<int> Shown;
    int Discoveries = 0;
};

inline std::uint32_t sequenceOf(const std::string& packet)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(packet[1])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(packet[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(packet[3])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(packet[4])) << 24;
}

} // namespace test
} // namespace tarn

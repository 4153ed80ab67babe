/*
 * Forwards game messages between the clients of one host link. Start has to succeed before Port is
 * of use to a client, and each later Pump call moves on whatever has arrived.
 */
#include "tests/support/MatchRelay.h"

#include <cstring>
#include <vector>

#include "game/multiplayer/CWlanIPhone.h"

namespace tarn
{
namespace test
{

MatchRelay::MatchRelay() : m_link(std::make_unique<CWlanIPhone>(true)) {}

// Defined here because unique_ptr needs the complete CWlanIPhone to delete it, and the header only
// declares that class.
MatchRelay::~MatchRelay() = default;

bool MatchRelay::Start()
{
    std::snprintf(m_link->m_hostName, sizeof(m_link->m_hostName), "127.0.0.1");
    // Port 0 requests any free port; the one bound is read back from m_port, so a 0 still there
    // counts as failure.
    m_link->m_port = 0;
    m_link->GetLocalDeviceName();
    if (!m_link->StartServer(true) || m_link->m_port == 0)
        return false;
    m_link->ResetQueue();
    m_link->m_alreadyConnected = true;
    m_link->GetConnectionId();
    return true;
}

std::uint16_t MatchRelay::Port() const { return static_cast<std::uint16_t>(m_link->m_port); }

void MatchRelay::Pump()
{
    m_link->update();
    std::uint32_t length = 0;
    std::uint8_t sender = 0;
    // A payload stays valid only until the queue wraps: each is copied before it is sent on.
    while (const std::uint8_t* payload = m_link->GetCustomMessageInQueue(length, sender))
    {
        const std::vector<std::uint8_t> copy(payload, payload + length);
        for (unsigned slot = 0; slot < static_cast<unsigned>(Comms::k_maxSlots); ++slot)
            if (slot != sender && m_link->IsDeviceConnected(slot))
            {
                m_link->PutCustomMessageInQueue(copy.data(), static_cast<std::uint32_t>(copy.size()),
                                                static_cast<std::uint8_t>(slot), true);
                // Counts copies, not messages: one from slot 1 with 0, 1 and 2 connected adds 2.
                ++m_forwarded;
            }
    }
}

int MatchRelay::ConnectedClients() const { return static_cast<int>(m_link->GetConnectedDevicesNo()); }

} // namespace test
} // namespace tarn

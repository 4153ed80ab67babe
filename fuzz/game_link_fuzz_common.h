#pragma once
// Shared by the targets of the local multiplayer link's UDP transport.

#include <arpa/inet.h>

#include <cstdint>

#include "game/multiplayer/CWlanIPhone.h"

namespace fuzz {

// The transport without its error box, with Wi-Fi on.
class QuietTransport : public CWlanIPhone
{
public:
    QuietTransport() : CWlanIPhone(false) {}
    void ShowServerGone(int) override {}
    bool IsWifiEnabled() const override { return true; }
};

// 127.0.0.1 at the port.
inline sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

} // namespace fuzz

#pragma once
// UDP transports on loopback for tests: a host and clients started the way the application
// starts them, frames run on a fake clock, and a raw socket that plays a peer byte by byte.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/app/GameSettings.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LossyRelay.h"

namespace tarn {
namespace test {

class TestTransport : public CWlanIPhone
{
public:
    explicit TestTransport(bool online = false) : CWlanIPhone(online) {}
    void ShowServerGone(int error) override { Shown.push_back(error); }
    bool IsWifiEnabled() const override { return WifiOn; }
    std::vector<int> Shown;
    bool WifiOn = true;
};

// A plain UDP socket on 127.0.0.1 (or another loopback address: all of 127/8 is this machine).
class RawPeer
{
public:
    explicit RawPeer(std::uint32_t loopbackAddress = INADDR_LOOPBACK)
    {
        Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopbackAddress);
        socklen_t size = sizeof(address);
        if (Socket >= 0 && bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            Port = ntohs(address.sin_port);
    }
    ~RawPeer()
    {
        if (Socket >= 0)
            close(Socket);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void sendTo(const std::string& bytes, std::uint16_t port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(Socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    void reply(const std::string& bytes)
    {
        sendto(Socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&Last), sizeof(Last));
    }
    // The next datagram within `waitMs`, or false.
    bool receive(std::string& out, int waitMs = 1000)
    {
        pollfd entry{Socket, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0)
            return false;
        char buffer[65536];
        socklen_t size = sizeof(Last);
        const ssize_t got = recvfrom(Socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&Last), &size);
        if (got < 0)
            return false;
        out.assign(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int Socket = -1;
    std::uint16_t Port = 0;
    sockaddr_in Last{};
};

// Starts a host as the application does, on a free port (read back into m_port).
inline void startHost(CWlanIPhone& host)
{
    host.m_port = 0;
    host.GetLocalDeviceName();
    host.StartServer(true);
    host.ResetQueue();
    host.m_alreadyConnected = true;
}

// Starts a client with the host text "127.0.0.1" as the application does.
inline void startClient(CWlanIPhone& client, std::uint16_t port)
{
    std::snprintf(client.m_hostName, sizeof(client.m_hostName), "127.0.0.1");
    client.m_port = port;
    client.GetLocalDeviceName();
    client.StartClient();
    client.DiscoverServers();
    client.ResetQueue();
}

constexpr std::uint32_t k_frameMs = 16;

// Runs frames of 16 ms: every peer updates in turn (the relay, when given, pumps after each),
// then `each` runs and the clock moves on. Stops when `done` holds; returns the frames run, or
// −1 when `done` never held within `maxFrames`.
inline int runFrames(FakeClock& clock, std::initializer_list<CWlanIPhone*> peers, int maxFrames,
                     const std::function<bool()>& done, LossyRelay* relay = nullptr,
                     const std::function<void()>& each = {})
{
    for (int frame = 0; frame < maxFrames; ++frame)
    {
        for (CWlanIPhone* peer : peers)
        {
            peer->update();
            if (relay)
                relay->pump();
        }
        if (each)
            each();
        if (done())
            return frame + 1;
        clock.advance(k_frameMs);
    }
    return -1;
}

// Keeps the process-wide profile's match settings and name as they were.
class ProfileGuard
{
public:
    ProfileGuard() : Settings(GameSettings::GetInstance()->Multiplayer()), Name(GameSettings::GetInstance()->GetMultiplayerName()) {}
    ~ProfileGuard()
    {
        GameSettings::GetInstance()->Multiplayer() = Settings;
        GameSettings::GetInstance()->SetMultiplayerName(Name.empty() ? "Player" : Name.c_str());
    }

private:
    MultiplayerMatchSettings Settings;
    std::string Name;
};

} // namespace test
} // namespace tarn

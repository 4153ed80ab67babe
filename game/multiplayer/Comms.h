#pragma once
// A multiplayer transport: the link to the peers of a match. The packet layer is not built
// yet, so a transport opens nothing, finds no server and never connects.

#include <cstdint>

class Comms
{
public:
    // Room for the host name, its terminating zero included.
    static constexpr int k_hostNameSize = 64;

    Comms();
    virtual ~Comms();

    // One step of the link: receive, resend, time out.
    virtual void update();
    virtual void DiscoverServers();
    // False when the server could not be started.
    virtual bool StartServer(bool visible);
    // False when the client could not be started.
    virtual bool StartClient();
    // This device's name as the peers see it; empty when it has none.
    virtual const char* GetLocalDeviceName();
    virtual void ResetQueue();
    // −1 while no connection exists.
    virtual int GetConnectionId() const;
    virtual bool IsConnected() const;

    // 2 for a link opened for the online lobby, 0 for local Wi-Fi.
    int GetConnectionType() const { return m_connectionType; }

    char m_hostName[k_hostNameSize];
    std::uint16_t m_port;
    bool m_isHost;
    bool m_alreadyConnected;

protected:
    int m_connectionType;
};

#pragma once
// The local-network transport: the link's packets in UDP datagrams over IPv4. It finds hosts
// by broadcast (or at the given host address), answers searches while hosting, lets clients
// join, pings them and drops silent peers. Also the link of online matches (connection type 2),
// whose host address and port come from the lobby.
//
// Datagrams besides the link's units (little-endian):
//   discovery        client → host: the tag 39 11 02 00
//   discovery answer host → client: tag, 2 reserved bytes, int32 text length m, the match
//                    settings text (m bytes), the host player's name (to the end, no NUL)
//   connect          client → host: 2 reserved bytes, 4 zero bytes, the player's name
//   server full      host → client: an unreliable header and link message 5 (14 bytes)

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>

#include "game/multiplayer/Comms.h"

class CWlanIPhone : public Comms
{
public:
    static constexpr std::uint16_t k_defaultPort = 7891;
    static constexpr int k_bufferSize = 10240;
    static constexpr std::uint8_t k_discoveryTag[4] = {0x39, 0x11, 0x02, 0x00};
    static constexpr std::uint32_t k_peerTimeoutMs = 15000;
    // How long a host keeps a slot for a client that has asked for its id but not yet
    // acknowledged the answer (an honest client needs about one resend, 500 ms; this leaves
    // room for a lossy network); and how long an address whose join lapsed then waits before it
    // may ask again.
    static constexpr std::uint32_t k_joinMs = 5000;
    // A join's time runs only while the host runs: one update counts for at most this much, so
    // that a host that was held (a stalled or stopped process) does not drop a client that
    // could not be answered meanwhile.
    static constexpr std::uint32_t k_joinStepMs = 100;
    // Addresses whose join lapsed, remembered for the wait above and so that each is logged once.
    static constexpr int k_lapsedKept = 16;
    static constexpr std::uint32_t k_pingMs = 1000;
    static constexpr std::uint32_t k_wifiWatchMs = 1000;
    static constexpr int k_wifiOffWatches = 5;
    // How often an online host tries to bind a port that is in use.
    static constexpr int k_bindAttempts = 20;
    static constexpr int k_discoveryAnswerHeader = 10;
    // The fixed part of a connect datagram, before the name.
    static constexpr int k_connectHeader = 6;

    enum State : int
    {
        STATE_IDLE = 0,
        STATE_SEARCHING = 2,
        STATE_CONNECTED = 3
    };

    // `online`: the link of an online match (connection type 2), else of local Wi-Fi (type 0).
    explicit CWlanIPhone(bool online);
    ~CWlanIPhone() override;

    bool update() override;
    bool DiscoverServers() override;
    bool StartServer(bool bind) override;
    bool StartClient() override;
    bool SendData(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot, bool reliable) override;
    const char* GetLocalDeviceName() override;
    void SetLocalDeviceName(const char* name) override;
    bool Connect(int slot) override;
    using Comms::Connect;
    void Disconnect(int slot) override;
    bool IsConnectionAvailable() override;
    void RemoveDevice(unsigned slot) override;

    bool InitSocket(bool bind);
    void CleanUp();
    // The first used slot whose peer has this address (family, port and IPv4 address); −1.
    int FindDevice(const sockaddr_in& address) const;

    // What the receive passes do with one datagram, for datagrams that come from elsewhere
    // than the socket. While searching: a discovery answer makes or refreshes the sender's
    // record. While hosting or joined: a known peer's datagram goes to the packet layer, an
    // unknown sender is answered on the host; false for an unknown sender.
    void OnDiscoveryAnswer(const std::uint8_t* data, std::uint32_t length, const sockaddr_in& from);
    bool OnDatagram(const std::uint8_t* data, std::uint32_t length, const sockaddr_in& from);

    int GetState() const { return m_state; }
    int GetSocket() const { return m_socket; }
    // Datagrams from senders that are no peer, read and left unanswered while hosting or joined
    // (a host answers one stranger a frame).
    std::uint64_t GetStrangerDatagrams() const { return m_strangerDatagrams; }

protected:
    // Wi-Fi is always available on this platform; the application is asked when one exists.
    virtual bool IsWifiEnabled() const;

private:
    // The slot of a connected peer with this address; −1.
    int findConnected(const sockaddr_in& address) const;
    // Reads one datagram into the buffer; its length, or −1.
    ssize_t receiveDatagram(sockaddr_in& from);
    bool sendTo(const std::uint8_t* bytes, std::uint32_t length, const sockaddr_in& address);
    bool receiveSearching();
    bool receiveConnected();
    // The datagram is in the buffer.
    void readDiscoveryAnswer(std::uint32_t length, const sockaddr_in& from);
    bool readDatagram(std::uint32_t length, const sockaddr_in& from);
    // Answers a datagram from an unknown sender on the host; whether it answered it (a discovery
    // answer or "server full" sent, or a join started).
    bool hostUnknownSender(std::uint32_t length, const sockaddr_in& from);
    // Whether a datagram waits on the socket; false with an error set on a poll failure.
    bool readable(bool& error) const;
    // Whether a new client at this address may have a slot: one join under way per IPv4 address
    // (a peer that does not complete its join cannot hold more than one slot, whatever ports it
    // sends from), and none while the address waits after a lapsed join.
    bool mayStartJoin(const sockaddr_in& from, std::uint32_t now) const;
    // Frees a slot whose join did not complete in time and remembers its address.
    void dropLapsedJoin(unsigned slot, std::uint32_t now);

    struct LapsedJoin
    {
        in_addr_t address;
        std::uint32_t time;
        bool used;
    };
    LapsedJoin m_lapsed[k_lapsedKept] = {};
    // The time each join under way has run (see k_joinStepMs), and the last update's time.
    std::uint32_t m_joinRunMs[k_maxSlots] = {};
    std::uint32_t m_lastUpdateTime = 0;

    int m_socket;
    int m_state;
    std::uint8_t m_buffer[k_bufferSize];
    std::uint32_t m_wifiWatchTime;
    int m_wifiOffCount;
    std::uint64_t m_strangerDatagrams = 0;
};

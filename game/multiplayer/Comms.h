#pragma once
// The multiplayer link: a reliable packet layer over datagrams shared by a host and up to 31
// peers. It never touches a socket; the transport (CWlanIPhone) sends and receives the
// datagrams and feeds every one that comes from a known peer to OnDataRecv.
//
// Every unit in a datagram is a 13-byte header and one link message (little-endian):
//   0 reliable flag, 1 sequence number, 5 highest number received from the receiver,
//   9 acknowledgement bits (bit k: number [5] - k received), 13 link message type 1 to 7.
// Reliable packets are resent every 500 ms until acknowledged and held back while they run
// more than 31 numbers ahead of the oldest unacknowledged one. Reliable messages are handed up
// in the order in which they arrive; duplicates are dropped. In an unreliable unit bytes 1 to 12
// are zero and are not read: unreliable messages are handed up as they arrive.

#include <netinet/in.h>

#include <cstdint>
#include <list>

#include "game/app/MultiplayerMatchSettings.h"

// One peer: a host's client, or a server that a searching client has discovered.
struct DeviceDetails
{
    static constexpr int k_nameSize = 256;

    DeviceDetails();

    char name[k_nameSize];
    std::uint8_t reserved[2];
    // The peer's IPv4 socket address; meaningful only while hasAddress is set.
    sockaddr_in address;
    bool hasAddress;
    // What a discovered server announced.
    MultiplayerMatchSettings settings;
};

class Comms
{
public:
    static constexpr int k_maxSlots = 32;
    // Addresses every slot.
    static constexpr std::uint8_t k_allSlots = 255;
    // Room for the host text, its terminating zero included.
    static constexpr int k_hostNameSize = 1024;
    static constexpr int k_headerSize = 13;
    // A whole packet: header and link message.
    static constexpr int k_maxPacketSize = 511;
    static constexpr int k_maxMessageSize = k_maxPacketSize - k_headerSize;
    // Link message 7: type, 16-bit length, payload.
    static constexpr int k_customHeaderSize = 3;
    static constexpr int k_maxCustomPayload = k_maxMessageSize - k_customHeaderSize;
    static constexpr int k_queueSize = 128;
    static constexpr int k_queueEntrySize = 512;
    static constexpr int k_window = 31;
    static constexpr std::uint32_t k_resendMs = 500;
    static constexpr std::uint32_t k_ackMs = 200;
    static constexpr std::uint32_t k_discoveryMs = 250;
    static constexpr int k_receivedKept = 32;
    static constexpr int k_localNameSize = 30;
    static constexpr int k_clientNames = 10;
    // Shown to a client that its host refused or left.
    static constexpr int k_errorServerGone = 504;

    enum MessageType : std::uint8_t
    {
        MSG_PING = 1,
        MSG_ACK = 2,
        MSG_CONNECTION_ID_REQUEST = 3,
        MSG_CONNECTION_ID = 4,
        MSG_SERVER_GONE = 5,
        MSG_START_MATCH = 6,
        MSG_CUSTOM = 7
    };

    struct PacketData
    {
        std::uint32_t sequence;
        std::uint32_t sendTime;
        std::uint32_t length;
        std::uint8_t slot;
        std::uint8_t bytes[k_maxPacketSize];
        bool sent;
    };

    struct PacketInfo
    {
        std::uint32_t sequence;
    };

    Comms();
    virtual ~Comms();
    Comms(const Comms&) = delete;
    Comms& operator=(const Comms&) = delete;

    // The reliability tick: resends, held-back packets, acknowledgements, and a client's
    // search for its given host. Once per frame.
    virtual bool update();
    virtual bool DiscoverServers();
    virtual bool StartServer(bool bind);
    virtual bool StartClient();
    // Sends one datagram to a slot (255: every slot); the base sends nothing.
    virtual bool SendData(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot, bool reliable);
    virtual const char* GetLocalDeviceName();
    virtual void SetLocalDeviceName(const char* name);
    virtual bool Connect(int slot);
    virtual bool Connect(char* name);
    virtual void Disconnect(int slot);
    virtual void ConnectionClosedWith(unsigned slot);
    virtual bool IsConnectionAvailable();
    virtual bool IsActive();
    virtual bool GetPowerState();
    virtual void SetPowerState(bool on);
    // Stores a peer record, which the link then owns. Slot −1: the slot after the last used
    // one. With nameMatch set, a record of the same name is refused, or replaced when replace
    // is set. False when nothing was stored; the caller keeps a refused record.
    virtual bool AddDevice(DeviceDetails* device, int slot, bool replace, bool nameMatch);
    virtual void RemoveDevice(unsigned slot);
    virtual void RemoveClient(unsigned index);
    virtual void StartUnblockingConnect(int);
    virtual bool UpdateUnblockingConnect();
    virtual bool IsUnblockingConnectError();

    // Handles one datagram from a known peer: every unit in it, until one is not a link
    // message or runs past the end. True.
    bool OnDataRecv(const std::uint8_t* data, std::uint32_t length, std::uint8_t slot);
    // The size of the link unit (header and message) that begins a datagram of `length` bytes,
    // or 0 when none does.
    static std::uint32_t UnitSize(const std::uint8_t* unit, std::uint32_t length);

    // Game messages (link message 7). Payloads above k_maxCustomPayload are refused.
    void PutCustomMessageInQueue(const void* payload, std::uint32_t length, std::uint8_t slot, bool reliable);
    bool RequeueCustomMessage(const void* payload, std::uint32_t length, std::uint8_t sender);
    // The payload of the oldest queued game message, or null; valid until the queue wraps.
    const std::uint8_t* GetCustomMessageInQueue(std::uint32_t& length, std::uint8_t& sender);
    // Sends one link message (at most k_maxMessageSize bytes) to a connected slot or to all.
    void PutMessageInQueue(const std::uint8_t* message, std::uint32_t length, std::uint8_t slot, bool reliable);

    // The own id on the link: 0 on the host, the host's answer on a client, −1 until then.
    // A connected client asks once.
    int GetConnectionId();
    int ClientIdToConnectionId(int slot) const;
    int ConnectionIdToClientId(int id) const;
    void SendPingPachet(unsigned slot);

    // The receive queue of game messages.
    bool QueuePut(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t sender);
    const std::uint8_t* QueueGet(std::uint32_t& length, std::uint8_t& sender);
    const std::uint8_t* RecvData(std::uint32_t& length, std::uint8_t& sender) { return QueueGet(length, sender); }
    bool QueueIsEmpty() const { return m_queueRead == m_queueWrite; }
    bool QueueIsFull() const { return (m_queueWrite + 1) % k_queueSize == m_queueRead; }
    void ResetQueue();

    // The device list.
    void RemoveHolesInDevicesList();
    void UpdateServerDiscoveredList();
    void ClearDevicesList();
    unsigned CountNumDevices() const;
    unsigned GetDevicesNo() const { return m_deviceCount; }
    unsigned GetConnectedDevicesNo() const;
    void MoveDeviceToSlotZero(unsigned slot);
    DeviceDetails* SelectFirstDevice();
    DeviceDetails* GetNextDevice();
    void RemoveUnconnectedDevices();
    bool AreAllPingsReceived() const;
    void Connected(unsigned slot);
    DeviceDetails* GetDevice(unsigned slot) const { return slot < k_maxSlots ? m_devices[slot] : nullptr; }
    bool IsDeviceConnected(unsigned slot) const { return slot < k_maxSlots && m_connected[slot]; }
    // How many peers the slot has been connected to: a new number is a new peer, even when the
    // slot was reused between two looks.
    std::uint32_t GetPeerSerial(unsigned slot) const { return slot < k_maxSlots ? m_peerSerial[slot] : 0; }

    // A host's join under way: the slot that a client's first connection-id request made is kept
    // (by the transport) only once the client has acknowledged the id it was given.
    void StartJoin(unsigned slot);
    bool IsJoining(unsigned slot) const { return slot < k_maxSlots && m_joining[slot]; }
    int GetPingTime(unsigned slot) const { return slot < k_maxSlots ? m_pingTime[slot] : -1; }

    // The acknowledgement bits of a received list (bit h − s for each entry s, h the highest).
    static std::uint32_t getAck(const std::list<PacketInfo>& received);
    // Inserts in ascending order; false for a number already present.
    static bool insertSorted(std::list<PacketInfo>& received, std::uint32_t sequence);
    // Erases the oldest pending packet with that number.
    static void remove(std::list<PacketData>& pending, std::uint32_t sequence);

    // 2 for a link opened for the online lobby, 0 for local Wi-Fi.
    int GetConnectionType() const { return m_connectionType; }

    // The receive queue's read and write positions: the match synchroniser takes only the
    // messages that waited when its pass began.
    std::uint32_t GetQueueReadPosition() const { return m_queueRead; }
    std::uint32_t GetQueueWritePosition() const { return m_queueWrite; }

    // Host a client finds directly; empty: broadcast discovery.
    char m_hostName[k_hostNameSize];
    // The transport's UDP port: the host binds it (0: any free port, read back once bound) and
    // discovery goes to it.
    std::uint16_t m_port;
    // This device hosts the match.
    bool m_isHost;
    // A client is connected to its host, or this device hosts a match.
    bool m_alreadyConnected;
    bool m_connecting;
    // Wi-Fi stayed off while no peer was connected.
    bool m_linkLost;

    DeviceDetails* m_devices[k_maxSlots];
    std::uint32_t m_deviceCount;
    bool m_connected[k_maxSlots];
    bool m_answered[k_maxSlots];
    std::uint32_t m_lastReceivedSequence[k_maxSlots];
    std::uint32_t m_lastReceiveTime[k_maxSlots];
    std::uint32_t m_lastSendTime[k_maxSlots];
    std::int32_t m_pingTime[k_maxSlots];
    std::uint32_t m_pingSendTime[k_maxSlots];
    std::list<PacketData> m_pending[k_maxSlots];
    std::list<PacketInfo> m_received[k_maxSlots];
    std::uint32_t m_sequence;
    std::uint32_t m_pingNumber;
    std::uint32_t m_connectedCount;
    std::int32_t m_connectionId;
    bool m_idRequestSent;
    std::uint32_t m_lastDiscoveryTime;
    std::uint32_t m_lastPingTime;
    char m_localDeviceName[k_localNameSize];
    char m_clientNames[k_clientNames][16];
    int m_clientCount;

protected:
    // The clock of every time-out, resend and ping: the engine's real time in milliseconds.
    static std::uint32_t Now();
    // Tells the player that the host refused or left.
    virtual void ShowServerGone(int error);

    int m_connectionType;

private:
    void clearSlot(unsigned slot);
    void sendAck(unsigned slot);
    // Removes from the slot's pending list what the peer says it received: bit k of `bits`
    // stands for number highest − k.
    void removeAcknowledged(unsigned slot, std::uint32_t highest, std::uint32_t bits);
    // Ends a join under way once the client's id answer is no longer pending (acknowledged).
    void checkJoined(unsigned slot);
    void handleMessage(const std::uint8_t* message, std::uint32_t size, std::uint8_t slot);

    bool m_joining[k_maxSlots];
    // The number of the id answer sent to a joining client, once it is sent.
    bool m_joinAnswered[k_maxSlots];
    std::uint32_t m_joinAnswer[k_maxSlots];
    std::uint32_t m_peerSerial[k_maxSlots];

    std::uint8_t m_queue[k_queueSize][k_queueEntrySize];
    std::uint32_t m_queueLength[k_queueSize];
    std::uint8_t m_queueSender[k_queueSize];
    std::uint32_t m_queueRead;
    std::uint32_t m_queueWrite;
    std::uint32_t m_iterator;
};

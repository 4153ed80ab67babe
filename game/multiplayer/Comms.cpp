/*
 * Implements the packet layer above a transport: reliable delivery, the link messages, the queue
 * of game messages and the device slots. Reliable messages get a sequence number and stay in
 * m_pending until the peer acknowledges them; update() resends them and sends acknowledgements. A
 * transport passes each peer datagram to OnDataRecv, which splits it into units, drops duplicates
 * and hands the rest to handleMessage, and game messages wait in a ring until
 * GetCustomMessageInQueue takes them. One slot number indexes the record, the connection flag and
 * the packet lists alike, so these must be changed together.
 */
#include "game/multiplayer/Comms.h"

#include <cstring>

#include "engine/core/os.h"
#include "engine/io/LittleEndian.h"
#include "game/app/Application.h"

namespace le = korin::io::le;

namespace {

// The size of a link message of a fixed size (type byte included); 0 for type 7 and unknown
// types.
std::uint32_t fixedMessageSize(std::uint8_t type)
{
    switch (type)
    {
    // A ping is type, number and measured time (1 + 4 + 4 = 9); an acknowledgement is type and
    // three 32-bit numbers (1 + 12 = 13).
    case Comms::MSG_PING:
        return 9;
    case Comms::MSG_ACK:
        return 13;
    case Comms::MSG_CONNECTION_ID_REQUEST:
    case Comms::MSG_SERVER_GONE:
    case Comms::MSG_START_MATCH:
        return 1;
    case Comms::MSG_CONNECTION_ID:
        return 2;
    default:
        return 0;
    }
}

} // namespace

DeviceDetails::DeviceDetails() : name(), reserved(), address(), hasAddress(false), settings() {}

// A connection id of −1 means not yet known; GetConnectionId asks for one as long as it finds that
// value.
Comms::Comms()
    : m_hostName(), m_port(0), m_isHost(false), m_alreadyConnected(false), m_connecting(false), m_linkLost(false),
      m_devices(), m_deviceCount(0), m_connected(), m_answered(), m_lastReceivedSequence(),
      m_lastReceiveTime(), m_lastSendTime(), m_pingTime(), m_pingSendTime(), m_sequence(0),
      m_pingNumber(0), m_connectedCount(0), m_connectionId(-1), m_idRequestSent(false),
      m_lastDiscoveryTime(0), m_lastPingTime(0), m_localDeviceName(), m_clientNames(), m_clientCount(0),
      m_connectionType(0), m_joining(), m_joinAnswered(), m_joinAnswer(), m_peerSerial(),
      m_queueLength(), m_queueSender(), m_queueRead(0), m_queueWrite(0), m_iterator(0)
{
}

Comms::~Comms()
{
    // The slots own their records. They are deleted directly, since a virtual RemoveDevice would
    // no longer reach a derived class from here.
    for (DeviceDetails*& device : m_devices)
    {
        delete device;
        device = nullptr;
    }
}

// Callers subtract these values as unsigned 32-bit numbers, so an interval stays right when the
// counter wraps.
std::uint32_t Comms::Now() { return korin::os::Timer::getRealTime(); }

void Comms::ShowServerGone(int error)
{
    if (Application::s_instance)
        Application::s_instance->ShowMPMessage(error);
}

// Defaults for a link without a transport: they report success and send nothing. CWlanIPhone
// overrides the ones it needs.
bool Comms::DiscoverServers() { return true; }
bool Comms::StartServer(bool) { return true; }
bool Comms::StartClient() { return true; }
bool Comms::SendData(const std::uint8_t*, std::uint32_t, std::uint8_t, bool) { return true; }
const char* Comms::GetLocalDeviceName() { return m_localDeviceName; }
void Comms::SetLocalDeviceName(const char*) {}
bool Comms::Connect(int) { return true; }
bool Comms::Connect(char*) { return true; }
bool Comms::IsConnectionAvailable() { return true; }
bool Comms::IsActive() { return true; }
bool Comms::GetPowerState() { return true; }
void Comms::SetPowerState(bool) {}
void Comms::StartUnblockingConnect(int) {}
bool Comms::UpdateUnblockingConnect() { return true; }
bool Comms::IsUnblockingConnectError() { return false; }

void Comms::Disconnect(int slot)
{
    if (slot >= 0 && slot < k_maxSlots)
        m_connected[slot] = false;
    // The count stops at zero, and m_alreadyConnected falls when no connection is left, which lets
    // update() search again.
    if (m_connectedCount > 0)
        --m_connectedCount;
    if (m_connectedCount == 0)
        m_alreadyConnected = false;
}

void Comms::ConnectionClosedWith(unsigned slot)
{
    // Clears the flag alone: the record, the pending packets and the received numbers stay until
    // RemoveDevice.
    if (slot < k_maxSlots)
        m_connected[slot] = false;
}

void Comms::Connected(unsigned slot)
{
    if (slot >= k_maxSlots)
        return;
    m_connected[slot] = true;
    m_alreadyConnected = true;
    m_connecting = false;
    ++m_connectedCount;
    // Changes with every connection, so a slot taken over by another peer shows a different
    // serial.
    ++m_peerSerial[slot];
}

void Comms::StartJoin(unsigned slot)
{
    if (slot >= k_maxSlots)
        return;
    m_joining[slot] = true;
    m_joinAnswered[slot] = false;
}

void Comms::checkJoined(unsigned slot)
{
    // A join is complete once the packet with the connection id has left the pending list, which
    // means that the client acknowledged it. Until then IsJoining slots are under the transport's
    // join limit.
    if (!m_joining[slot] || !m_joinAnswered[slot])
        return;
    for (const PacketData& packet : m_pending[slot])
        if (packet.sequence == m_joinAnswer[slot])
            return;
    m_joining[slot] = false;
}

// ---- Sending ----

void Comms::PutMessageInQueue(const std::uint8_t* message, std::uint32_t length, std::uint8_t slot, bool reliable)
{
    if (slot == k_allSlots)
    {
        // Each slot gets a packet of its own with its own number. m_sequence is shared by all
        // slots, so a message to three peers may take 40, 41 and 42, and the numbers one peer sees
        // have gaps.
        for (std::uint32_t s = 0; s < m_deviceCount; ++s)
            PutMessageInQueue(message, length, static_cast<std::uint8_t>(s), reliable);
        return;
    }
    if (slot >= k_maxSlots || !m_connected[slot])
        return;
    if (length == 0 || length > static_cast<std::uint32_t>(k_maxMessageSize))
    {
        korin::os::Printer::logf(korin::ELL_WARNING, "Comms: link message of %u bytes not sent (1 to %d)", length,
                                 k_maxMessageSize);
        return;
    }

    std::uint8_t packet[k_maxPacketSize] = {};
    if (!reliable)
    {
        // The header stays zero: byte 0 marks the unit as unreliable, so the receiver reads no
        // sequence or acknowledgement from it.
        std::memcpy(packet + k_headerSize, message, length);
        SendData(packet, length + k_headerSize, slot, false);
        return;
    }

    const std::uint32_t now = Now();
    // The header of a reliable packet also carries the acknowledgements, so sending one puts off
    // the separate message that update() would send.
    m_lastSendTime[slot] = now;
    packet[0] = 1;
    le::putU32(packet + 1, m_sequence);
    le::putU32(packet + 5, m_lastReceivedSequence[slot]);
    le::putU32(packet + 9, getAck(m_received[slot]));
    std::memcpy(packet + k_headerSize, message, length);

    std::list<PacketData>& pending = m_pending[slot];
    pending.emplace_back();
    PacketData& record = pending.back();
    record.sequence = m_sequence;
    record.sendTime = now;
    record.length = length + k_headerSize;
    record.slot = slot;
    std::memcpy(record.bytes, packet, record.length);
    record.sent = false;
    // The window is measured in sequence numbers, not packets, so messages to other slots use it
    // up too. With a window of 31 and 100 as the oldest unacknowledged number, 131 goes out now
    // and 132 waits for update().
    if (pending.size() == 1 || m_sequence - pending.front().sequence <= static_cast<std::uint32_t>(k_window))
    {
        // The result is not needed, as update() repeats the packet until it is acknowledged.
        // `record` is written after the call, so an override of SendData must not clear this
        // slot's pending list.
        SendData(record.bytes, record.length, slot, true);
        record.sent = true;
    }
    ++m_sequence;
}

void Comms::PutCustomMessageInQueue(const void* payload, std::uint32_t length, std::uint8_t slot, bool reliable)
{
    if (length > static_cast<std::uint32_t>(k_maxCustomPayload) || (length > 0 && !payload))
    {
        korin::os::Printer::logf(korin::ELL_WARNING, "Comms: game message of %u bytes not sent (at most %d)", length,
                                 k_maxCustomPayload);
        return;
    }
    std::uint8_t message[k_maxMessageSize];
    message[0] = MSG_CUSTOM;
    // The stored length counts the message header as well as the payload, which is how UnitSize
    // reads it.
    le::putU16(message + 1, static_cast<std::uint16_t>(length + k_customHeaderSize));
    if (length > 0)
        std::memcpy(message + k_customHeaderSize, payload, length);
    PutMessageInQueue(message, length + k_customHeaderSize, slot, reliable);
}

bool Comms::RequeueCustomMessage(const void* payload, std::uint32_t length, std::uint8_t sender)
{
    if (length > static_cast<std::uint32_t>(k_maxCustomPayload) || (length > 0 && !payload))
    {
        korin::os::Printer::logf(korin::ELL_WARNING, "Comms: game message of %u bytes not queued (at most %d)",
                                 length, k_maxCustomPayload);
        return false;
    }
    std::uint8_t message[k_maxMessageSize];
    message[0] = MSG_CUSTOM;
    le::putU16(message + 1, static_cast<std::uint16_t>(length + k_customHeaderSize));
    if (length > 0)
        std::memcpy(message + k_customHeaderSize, payload, length);
    // Goes into the local receive queue in the form of a received message, so
    // GetCustomMessageInQueue returns it as if `sender` had sent it. False when the queue is full.
    return QueuePut(message, length + k_customHeaderSize, sender);
}

const std::uint8_t* Comms::GetCustomMessageInQueue(std::uint32_t& length, std::uint8_t& sender)
{
    std::uint32_t entryLength = 0;
    std::uint8_t entrySender = 0;
    const std::uint8_t* entry = QueueGet(entryLength, entrySender);
    if (!entry)
        return nullptr;
    // The entry has left the queue even when it is rejected here; `length` and `sender` are then
    // unchanged.
    if (entry[0] != MSG_CUSTOM || entryLength < static_cast<std::uint32_t>(k_customHeaderSize))
        return nullptr;
    length = entryLength - k_customHeaderSize;
    sender = entrySender;
    // Points into the ring, whose entry is already released: the bytes hold until later messages
    // come round to it, so they must be used or copied before that.
    return entry + k_customHeaderSize;
}

// ---- The reliability tick ----

void Comms::sendAck(unsigned slot)
{
    std::uint8_t message[13];
    message[0] = MSG_ACK;
    le::putU32(message + 1, m_sequence);
    le::putU32(message + 5, m_lastReceivedSequence[slot]);
    le::putU32(message + 9, getAck(m_received[slot]));
    // Sent unreliably, since acknowledgements that needed acknowledging themselves would go on
    // without end. A lost one is made good by the next, which repeats the state.
    PutMessageInQueue(message, sizeof(message), static_cast<std::uint8_t>(slot), false);
}

bool Comms::update()
{
    const std::uint32_t now = Now();
    for (unsigned slot = 0; slot < k_maxSlots; ++slot)
    {
        if (!m_connected[slot])
            continue;
        std::list<PacketData>& pending = m_pending[slot];
        if (!pending.empty())
        {
            const std::uint32_t oldest = pending.front().sequence;
            for (PacketData& packet : pending)
            {
                if (packet.sent)
                {
                    if (now - packet.sendTime > k_resendMs)
                    {
                        // The last argument is false, but byte 0 of the stored packet is still 1,
                        // so the receiver treats it as reliable. The bytes are those of the first
                        // sending, older acknowledgement fields included.
                        SendData(packet.bytes, packet.length, static_cast<std::uint8_t>(slot), false);
                        packet.sendTime = now;
                    }
                }
                else if (packet.sequence - oldest <= static_cast<std::uint32_t>(k_window))
                {
                    SendData(packet.bytes, packet.length, static_cast<std::uint8_t>(slot), false);
                    packet.sent = true;
                    packet.sendTime = now;
                }
            }
        }
        // Sends an acknowledgement of its own only when no reliable packet has carried one for
        // k_ackMs; a peer that has sent nothing reliable gets none.
        if (now - m_lastSendTime[slot] > k_ackMs)
        {
            if (!m_received[slot].empty())
                sendAck(slot);
            m_lastSendTime[slot] = now;
        }
    }

    // With a host address set, the client links up unaided: it searches every k_discoveryMs until
    // a host has answered, then connects to slot 0.
    if (m_hostName[0] != '\0' && m_connectedCount == 0)
    {
        if (CountNumDevices() > 0)
            Connect(0);
        else if (!m_connecting && !m_alreadyConnected && now - m_lastDiscoveryTime > k_discoveryMs)
            DiscoverServers();
    }
    return true;
}

std::uint32_t Comms::getAck(const std::list<PacketInfo>& received)
{
    if (received.empty())
        return 0;
    // Bit k stands for the number `highest` - k. With 5, 6 and 8 received, the highest is 8 and
    // bits 0, 2 and 3 are set, which is 13; the sender then removes 8, 6 and 5 and keeps 7 for
    // resending.
    const std::uint32_t highest = received.back().sequence;
    std::uint32_t bits = 0;
    int walked = 0;
    for (auto it = received.rbegin(); it != received.rend() && walked < k_receivedKept; ++it, ++walked)
    {
        const std::uint32_t distance = highest - it->sequence;
        if (distance <= 31)
            bits |= 1u << distance;
    }
    return bits;
}

bool Comms::insertSorted(std::list<PacketInfo>& received, std::uint32_t sequence)
{
    // The list stays in ascending order without repeats: getAck takes the highest number from its
    // back, and OnDataRecv the lowest from its front. False means that the number was already
    // there.
    if (received.empty() || sequence > received.back().sequence)
    {
        received.push_back({sequence});
        return true;
    }
    if (sequence < received.front().sequence)
    {
        received.push_front({sequence});
        return true;
    }
    for (auto it = received.begin(); it != received.end(); ++it)
    {
        if (it->sequence == sequence)
            return false;
        if (it->sequence > sequence)
        {
            received.insert(it, {sequence});
            return true;
        }
    }
    return false;
}

void Comms::remove(std::list<PacketData>& pending, std::uint32_t sequence)
{
    // Numbers that are not pending are ignored, as acknowledgements repeat and may name packets
    // removed long ago.
    if (pending.empty() || sequence > pending.back().sequence)
        return;
    for (auto it = pending.begin(); it != pending.end(); ++it)
    {
        if (it->sequence == sequence)
        {
            pending.erase(it);
            return;
        }
    }
}

// ---- Receiving ----

std::uint32_t Comms::UnitSize(const std::uint8_t* unit, std::uint32_t length)
{
    // Header and type byte must be inside the datagram.
    if (!unit || length < static_cast<std::uint32_t>(k_headerSize) + 1)
        return 0;
    const std::uint8_t type = unit[k_headerSize];
    if (type < MSG_PING || type > MSG_CUSTOM)
        return 0;
    std::uint32_t size = fixedMessageSize(type);
    if (type == MSG_CUSTOM)
    {
        // The two length bytes must lie inside the datagram before they are read.
        if (length < static_cast<std::uint32_t>(k_headerSize) + 3)
            return 0;
        size = le::getU16(unit + k_headerSize + 1);
        // A length outside what a sender can build would misplace every later unit.
        if (size < static_cast<std::uint32_t>(k_customHeaderSize) ||
            size > static_cast<std::uint32_t>(k_maxMessageSize))
            return 0;
    }
    // A unit that runs past the datagram is cut: nothing of it is read.
    const std::uint32_t unitSize = k_headerSize + size;
    return unitSize > length ? 0 : unitSize;
}

bool Comms::OnDataRecv(const std::uint8_t* data, std::uint32_t length, std::uint8_t slot)
{
    if (!data || slot >= k_maxSlots)
        return true;
    std::uint32_t offset = 0;
    while (offset < length)
    {
        const std::uint8_t* unit = data + offset;
        const std::uint32_t unitSize = UnitSize(unit, length - offset);
        // Without a valid size the start of the next unit is unknown, so the rest of the datagram
        // is dropped.
        if (unitSize == 0)
            break;
        const std::uint32_t size = unitSize - k_headerSize;

        // With the queue full a unit is passed over unrecorded and so unacknowledged: a reliable
        // one is sent again later, an unreliable one is lost. Recording it first would acknowledge
        // a message the game could not get.
        if (!QueueIsFull())
        {
            bool duplicate = false;
            if (unit[0] != 0)
            {
                const std::uint32_t sequence = le::getU32(unit + 1);
                const std::uint32_t acked = le::getU32(unit + 5);
                if (sequence > m_lastReceivedSequence[slot])
                    m_lastReceivedSequence[slot] = sequence;
                // Below all of a full record: the sender sends no further than 31 numbers past its
                // oldest unacknowledged packet, so this one was received (and acknowledged) before.
                if (m_received[slot].size() >= static_cast<std::size_t>(k_receivedKept) &&
                    sequence < m_received[slot].front().sequence)
                    duplicate = true;
                else if (!insertSorted(m_received[slot], sequence))
                    duplicate = true;
                else
                {
                    if (m_received[slot].size() > static_cast<std::size_t>(k_receivedKept))
                        m_received[slot].pop_front();
                    // Duplicates skip this without loss, since a resent packet repeats the
                    // acknowledgement fields of its first sending.
                    removeAcknowledged(slot, acked, le::getU32(unit + 9));
                }
            }
            // A duplicate is not handled twice, but its number stays in the record, so the next
            // acknowledgement covers it again.
            if (!duplicate)
                handleMessage(unit + k_headerSize, size, slot);
            // Comes after the unit is handled, because the acknowledgement that completes a join
            // may lie in a header or in an MSG_ACK.
            checkJoined(slot);
        }
        offset += unitSize;
    }
    return true;
}

void Comms::removeAcknowledged(unsigned slot, std::uint32_t highest, std::uint32_t bits)
{
    // Reverses getAck: bit k removes `highest` - k, so one call can clear up to 32 packets.
    for (unsigned k = 0; k < 32; ++k)
        if (bits & (1u << k))
            remove(m_pending[slot], highest - k);
}

void Comms::handleMessage(const std::uint8_t* message, std::uint32_t size, std::uint8_t slot)
{
    switch (message[0])
    {
    case MSG_PING:
        if (m_isHost)
        {
            // The number is raised after a round of pings, so the latest round has m_pingNumber -
            // 1: after ping 7 it stands at 8. An echo that arrives after the next round is
            // ignored, as m_pingSendTime then belongs to the newer ping.
            if (le::getU32(message + 1) == m_pingNumber - 1)
                m_pingTime[slot] = static_cast<std::int32_t>(Now() - m_pingSendTime[slot]);
        }
        else
        {
            // A client does not measure: it takes the host's last result for it from the ping,
            // then returns the same 9 bytes as the echo.
            m_pingTime[0] = le::getS32(message + 5);
            PutMessageInQueue(message, 9, 0, false);
        }
        break;
    case MSG_ACK:
    {
        removeAcknowledged(slot, le::getU32(message + 5), le::getU32(message + 9));
        break;
    }
    case MSG_CONNECTION_ID_REQUEST:
    {
        const std::uint8_t answer[2] = {MSG_CONNECTION_ID,
                                        static_cast<std::uint8_t>(m_isHost ? ClientIdToConnectionId(slot) : 0)};
        // The number is noted before PutMessageInQueue uses it up, and for the first answer only,
        // so repeated requests do not move the goal that checkJoined waits for.
        if (m_joining[slot] && !m_joinAnswered[slot])
        {
            m_joinAnswered[slot] = true;
            m_joinAnswer[slot] = m_sequence;
        }
        PutMessageInQueue(answer, sizeof(answer), slot, true);
        break;
    }
    case MSG_CONNECTION_ID:
        m_connectionId = message[1];
        break;
    case MSG_SERVER_GONE:
        if (m_isHost)
            break;
        ShowServerGone(k_errorServerGone);
        // Disconnect goes first: in CWlanIPhone it closes the socket and deletes the records, so
        // DiscoverServers opens a new socket and the search begins with an empty list.
        Disconnect(0);
        UpdateServerDiscoveredList();
        StartClient();
        DiscoverServers();
        break;
    case MSG_START_MATCH:
        break;
    case MSG_CUSTOM:
        QueuePut(message, size, slot);
        break;
    default:
        break;
    }
}

// ---- Connection id and ping ----

int Comms::GetConnectionId()
{
    if (m_connectionId != -1)
        return m_connectionId;
    if (m_isHost)
    {
        m_connectionId = 0;
        return 0;
    }
    // Meant to be called repeatedly: the first call on a connected client sends the request, and
    // later ones return −1 until MSG_CONNECTION_ID brings the answer. The packet layer does the
    // resending.
    if (!m_alreadyConnected || m_idRequestSent)
        return -1;
    const std::uint8_t request = MSG_CONNECTION_ID_REQUEST;
    PutMessageInQueue(&request, 1, 0, true);
    m_idRequestSent = true;
    return -1;
}

// Id 0 is the host and clients follow from 1: slot 2 has id 3, and ConnectionIdToClientId turns 3
// back into 2. A client's one peer is the host in slot 0.
int Comms::ClientIdToConnectionId(int slot) const { return m_isHost ? slot + 1 : 0; }

int Comms::ConnectionIdToClientId(int id) const { return m_isHost ? id - 1 : 0; }

void Comms::SendPingPachet(unsigned slot)
{
    if (slot >= k_maxSlots)
        return;
    m_pingSendTime[slot] = Now();
    std::uint8_t message[9];
    message[0] = MSG_PING;
    le::putU32(message + 1, m_pingNumber);
    // Tells the client the time measured from earlier pings, as this one has no echo yet.
    le::putU32(message + 5, static_cast<std::uint32_t>(m_pingTime[slot]));
    PutMessageInQueue(message, sizeof(message), static_cast<std::uint8_t>(slot), false);
}

// ---- Receive queue ----

bool Comms::QueuePut(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t sender)
{
    if (QueueIsFull())
        return false;
    if (length > static_cast<std::uint32_t>(k_queueEntrySize))
        length = k_queueEntrySize;
    m_queueSender[m_queueWrite] = sender;
    if (length > 0)
        std::memcpy(m_queue[m_queueWrite], bytes, length);
    m_queueLength[m_queueWrite] = length;
    m_queueWrite = (m_queueWrite + 1) % k_queueSize;
    return true;
}

const std::uint8_t* Comms::QueueGet(std::uint32_t& length, std::uint8_t& sender)
{
    if (QueueIsEmpty())
        return nullptr;
    const std::uint32_t index = m_queueRead;
    length = m_queueLength[index];
    sender = m_queueSender[index];
    m_queueRead = (m_queueRead + 1) % k_queueSize;
    // The read index has moved on but the bytes are still in place, so the caller reads them
    // without a copy until the ring reuses the entry.
    return m_queue[index];
}

void Comms::ResetQueue()
{
    m_queueRead = 0;
    m_queueWrite = 0;
}

// ---- Device list ----

bool Comms::AddDevice(DeviceDetails* device, int slot, bool replace, bool nameMatch)
{
    // On true the list owns the record and will delete it; on false the caller still does.
    if (!device || slot < -1 || slot >= k_maxSlots)
        return false;
    if (nameMatch && device->name[0] != '\0')
    {
        for (int s = 0; s < k_maxSlots; ++s)
        {
            // The whole name array is compared, so equal names match only if the bytes after their
            // terminators are equal too. A match is refused, or replaced in its own slot, whatever
            // slot was asked for.
            if (m_devices[s] && std::memcmp(m_devices[s]->name, device->name, DeviceDetails::k_nameSize) == 0)
            {
                if (!replace)
                    return false;
                RemoveDevice(static_cast<unsigned>(s));
                slot = s;
                break;
            }
        }
    }
    if (slot == -1)
    {
        // −1 appends after the highest used slot and does not fill holes; slot 30 is the last that
        // can be given this way.
        if (m_deviceCount > 30)
            return false;
        slot = static_cast<int>(m_deviceCount);
    }
    // A record already in the slot would be lost.
    if (m_devices[slot] && m_devices[slot] != device)
        RemoveDevice(static_cast<unsigned>(slot));
    m_devices[slot] = device;
    if (static_cast<std::uint32_t>(slot) + 1 > m_deviceCount)
        m_deviceCount = static_cast<std::uint32_t>(slot) + 1;
    return true;
}

void Comms::clearSlot(unsigned slot)
{
    // The next peer in this slot starts its own numbering, and numbers left from the old one would
    // make its first packets look like duplicates. m_connected is not touched here.
    m_pending[slot].clear();
    m_received[slot].clear();
    m_lastReceivedSequence[slot] = 0;
    m_lastReceiveTime[slot] = 0;
    m_pingTime[slot] = 0;
    m_pingSendTime[slot] = 0;
    m_joining[slot] = false;
    m_joinAnswered[slot] = false;
}

void Comms::RemoveDevice(unsigned slot)
{
    if (slot >= k_maxSlots || !m_devices[slot])
        return;
    delete m_devices[slot];
    m_devices[slot] = nullptr;
    clearSlot(slot);
    // m_deviceCount is one past the highest used slot, not the number of records: with slots 0 to
    // 2 in use, removing 1 leaves it at 3, and removing 2 then brings it down to 1.
    while (m_deviceCount > 0 && !m_devices[m_deviceCount - 1])
        --m_deviceCount;
}

void Comms::RemoveClient(unsigned index)
{
    if (index >= static_cast<unsigned>(k_clientNames))
        return;
    m_clientNames[index][0] = '\0';
    if (m_clientCount > 0)
        --m_clientCount;
}

void Comms::RemoveHolesInDevicesList()
{
    unsigned next = 0;
    for (unsigned s = 0; s < k_maxSlots; ++s)
    {
        if (!m_devices[s])
            continue;
        if (s != next)
        {
            // Records in slots 0, 2 and 5 move to 0, 1 and 2 in the same order. Just the pointers
            // move; the packet lists and flags of the slots stay where they are.
            m_devices[next] = m_devices[s];
            m_devices[s] = nullptr;
        }
        ++next;
    }
    m_deviceCount = next;
}

void Comms::UpdateServerDiscoveredList()
{
    // The marks go by slot number, so they must be used before the holes are closed. Resetting
    // them afterwards makes a host answer again to stay in the list next time.
    for (unsigned s = 0; s < k_maxSlots; ++s)
        if (!m_answered[s])
            RemoveDevice(s);
    RemoveHolesInDevicesList();
    for (bool& answered : m_answered)
        answered = false;
}

void Comms::ClearDevicesList()
{
    for (unsigned s = 0; s < k_maxSlots; ++s)
        RemoveDevice(s);
    m_deviceCount = 0;
}

unsigned Comms::CountNumDevices() const
{
    unsigned count = 0;
    // Counts the records themselves, connected or not, and so differs from m_deviceCount when
    // there are holes.
    for (const DeviceDetails* device : m_devices)
        count += device != nullptr;
    return count;
}

unsigned Comms::GetConnectedDevicesNo() const
{
    unsigned count = 0;
    for (unsigned s = 0; s < m_deviceCount && s < k_maxSlots; ++s)
        count += m_connected[s];
    return count;
}

void Comms::MoveDeviceToSlotZero(unsigned slot)
{
    if (slot == 0 || slot >= k_maxSlots)
        return;
    // Swaps the two records, so the one from slot 0 is kept in the other slot.
    DeviceDetails* moved = m_devices[slot];
    m_devices[slot] = m_devices[0];
    m_devices[0] = moved;
}

DeviceDetails* Comms::SelectFirstDevice()
{
    m_iterator = 0;
    return GetNextDevice();
}

DeviceDetails* Comms::GetNextDevice()
{
    // A null result may also be a hole below m_deviceCount, so a loop that stops at null needs a
    // list without holes. The position is shared, so two walks cannot run at once.
    if (m_iterator >= m_deviceCount || m_iterator >= static_cast<std::uint32_t>(k_maxSlots))
        return nullptr;
    return m_devices[m_iterator++];
}

void Comms::RemoveUnconnectedDevices()
{
    for (unsigned s = 0; s < k_maxSlots; ++s)
        if (!m_connected[s])
            RemoveDevice(s);
}

bool Comms::AreAllPingsReceived() const
{
    for (unsigned s = 0; s < m_connectedCount && s < k_maxSlots; ++s)
        if (m_connected[s] && m_pingTime[s] < 0)
            return false;
    return true;
}

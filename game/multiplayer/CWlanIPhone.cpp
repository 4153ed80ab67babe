/*
 * Moves Comms packets over one UDP socket and turns IPv4 senders into device slots. A client
 * searches, takes the answers into device records and connects to one of them; a host answers
 * unknown senders and opens slots for joins. update() runs the Comms resend tick first, then
 * timeouts and pings, then reads the socket as m_state demands. Received bytes lie in the shared
 * m_buffer, which the next receive or a reply overwrites, so a handler must finish with them
 * before it returns. CleanUp closes the socket, deletes the records and goes back to STATE_IDLE.
 */
#include "game/multiplayer/CWlanIPhone.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/LittleEndian.h"
#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"

namespace le = korin::io::le;
using korin::os::Printer;

namespace {

// Datagrams read in one frame while hosting or joined; the rest wait for the next frame.
constexpr int k_datagramsPerFrame = 256;
// How long a send waits for room in the socket's buffer.
constexpr int k_sendWaitMs = 1000;
constexpr int k_bindRetryPauseUs = 50 * 1000;

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    // Compares field by field, since a memcmp would also take in the structure's padding, which
    // need not match between equal addresses.
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

bool isFatalSendError(int error)
{
    // With these errors the route or interface is lost, so SendData gives up the link. Others
    // leave it up, and the packet layer resends what was reliable.
    return error == EPIPE || error == ECONNRESET || error == EHOSTUNREACH || error == ENETDOWN || error == ENETUNREACH;
}

bool isDiscovery(const std::uint8_t* data, std::uint32_t length)
{
    // The length test comes first: past the end of a short datagram m_buffer still holds older
    // bytes, which could match the tag.
    return length >= sizeof(CWlanIPhone::k_discoveryTag) &&
           std::memcmp(data, CWlanIPhone::k_discoveryTag, sizeof(CWlanIPhone::k_discoveryTag)) == 0;
}

} // namespace

CWlanIPhone::CWlanIPhone(bool online)
    : m_socket(-1), m_state(STATE_IDLE), m_buffer(), m_wifiWatchTime(Now()), m_wifiOffCount(0)
{
    // These members belong to Comms, whose constructor has already set them, so they are assigned
    // here and not in the initialiser list.
    m_connectionType = online ? 2 : 0;
    m_port = k_defaultPort;
}

// Runs while the object is still a CWlanIPhone, so the virtual RemoveDevice calls reach this
// class; the Comms destructor then finds the slots empty.
CWlanIPhone::~CWlanIPhone() { CleanUp(); }

bool CWlanIPhone::IsWifiEnabled() const
{
    return Application::s_instance ? Application::s_instance->IsWifiEnabled() : true;
}

// ---- Socket ----

bool CWlanIPhone::InitSocket(bool bind)
{
    // An open socket is kept as it is, whatever `bind` asks: a search socket does not become a
    // bound one until CleanUp or Disconnect has closed it.
    if (m_socket >= 0)
        return true;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // With no host name given, AI_PASSIVE yields the wildcard address, so a bound host hears
    // datagrams on all local interfaces.
    hints.ai_flags = AI_PASSIVE;
    char service[8];
    // The highest port, 65535, needs 6 of the 8 bytes with its terminator. An unbound socket gets
    // its local port from the system at its first send.
    std::snprintf(service, sizeof(service), "%u", bind ? static_cast<unsigned>(m_port) : 0u);
    addrinfo* result = nullptr;
    if (getaddrinfo(nullptr, service, &hints, &result) != 0 || !result)
    {
        Printer::log("CWlanIPhone: no local address to open the socket on", korin::ELL_ERROR);
        CleanUp();
        return false;
    }
    m_socket = socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (m_socket < 0)
    {
        Printer::log("CWlanIPhone: cannot create the socket", std::strerror(errno), korin::ELL_ERROR);
        freeaddrinfo(result);
        CleanUp();
        return false;
    }

    bool ok = true;
    if (bind)
    {
        const int on = 1;
        if (m_connectionType == 2)
        {
            // The lobby's match host may reuse a port that the previous match still holds.
            ok = setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0;
            int attempt = 0;
            // Pauses after each failure but the last: 20 tries make 19 pauses of 50 ms, so a port
            // that stays busy holds the caller for about 950 ms.
            while (ok && ::bind(m_socket, result->ai_addr, result->ai_addrlen) != 0)
            {
                if (++attempt >= k_bindAttempts)
                {
                    ok = false;
                    break;
                }
                usleep(k_bindRetryPauseUs);
            }
        }
        else
        {
            ok = ::bind(m_socket, result->ai_addr, result->ai_addrlen) == 0;
        }
        if (ok)
        {
            // Reads back the port in use, since binding with m_port 0 lets the system choose one.
            sockaddr_in bound{};
            socklen_t size = sizeof(bound);
            if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&bound), &size) == 0)
                m_port = ntohs(bound.sin_port);
        }
    }
    if (ok)
    {
        const int on = 1;
        // Without SO_BROADCAST the system refuses a send to the broadcast address, which
        // DiscoverServers uses when no host address is given.
        ok = setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
    }
    freeaddrinfo(result);
    if (!ok)
    {
        Printer::log("CWlanIPhone: cannot set up the socket", std::strerror(errno), korin::ELL_ERROR);
        CleanUp();
        return false;
    }
    return true;
}

// May be called repeatedly, as a closed socket is marked −1. The device records are deleted here,
// so a DeviceDetails pointer taken before the call must not be used after it.
void CWlanIPhone::CleanUp()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
    ClearDevicesList();
    for (bool& connected : m_connected)
        connected = false;
    m_alreadyConnected = false;
    m_state = STATE_IDLE;
}

bool CWlanIPhone::readable(bool& error) const
{
    error = false;
    if (m_socket < 0)
        return false;
    // The zero timeout makes this a mere look, so a frame does not wait for traffic.
    pollfd entry{m_socket, POLLIN, 0};
    const int ready = poll(&entry, 1, 0);
    if (ready < 0)
    {
        error = errno != EINTR;
        return false;
    }
    // An error flag counts only when no data waits, so datagrams that arrived before the failure
    // are still read.
    if (ready > 0 && (entry.revents & (POLLERR | POLLNVAL)) && !(entry.revents & POLLIN))
    {
        error = true;
        return false;
    }
    return ready > 0 && (entry.revents & POLLIN);
}

ssize_t CWlanIPhone::receiveDatagram(sockaddr_in& from)
{
    socklen_t size = sizeof(from);
    // Takes one datagram: what exceeds the 10240 bytes of the buffer is discarded by the system,
    // and a result of 0 is an empty datagram, not a closed link.
    return recvfrom(m_socket, m_buffer, sizeof(m_buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
}

bool CWlanIPhone::sendTo(const std::uint8_t* bytes, std::uint32_t length, const sockaddr_in& address)
{
    if (m_socket < 0)
    {
        // Callers read errno after a false result, to log it or to judge it with isFatalSendError,
        // so the paths that do not reach sendto set it themselves.
        errno = EBADF;
        return false;
    }
    pollfd entry{m_socket, POLLOUT, 0};
    // Can hold the caller for a second while the send buffer is full. A timeout and a failed poll
    // both end as EAGAIN, which is not fatal to the link.
    if (poll(&entry, 1, k_sendWaitMs) <= 0)
    {
        errno = EAGAIN;
        return false;
    }
    const ssize_t sent =
        sendto(m_socket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return sent == static_cast<ssize_t>(length);
}

// ---- Operations ----

bool CWlanIPhone::DiscoverServers()
{
    // Stamped before anything can fail, so that Comms::update() waits k_discoveryMs after a failed
    // search too, instead of trying again every frame.
    m_lastDiscoveryTime = Now();
    if (!InitSocket(false))
        return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(m_port);
    if (m_hostName[0] != '\0')
    {
        // Takes a dotted IPv4 address and looks up no names. On failure the socket stays open and
        // the state is unchanged.
        if (inet_pton(AF_INET, m_hostName, &target.sin_addr) != 1)
        {
            Printer::log("CWlanIPhone: the host is no IPv4 address", m_hostName, korin::ELL_ERROR);
            return false;
        }
    }
    else
    {
        target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    }
    if (!sendTo(k_discoveryTag, sizeof(k_discoveryTag), target))
    {
        Printer::log("CWlanIPhone: discovery not sent", std::strerror(errno), korin::ELL_WARNING);
        CleanUp();
        return false;
    }
    m_state = STATE_SEARCHING;
    return true;
}

bool CWlanIPhone::StartServer(bool bind)
{
    m_isHost = true;
    if (bind)
        InitSocket(true);
    // A host enters this state before it has a peer, because update() then reads the socket
    // through receiveConnected, where newcomers are answered.
    m_state = STATE_CONNECTED;
    return true;
}

bool CWlanIPhone::StartClient()
{
    m_isHost = false;
    return true;
}

bool CWlanIPhone::Connect(int slot)
{
    if (m_state != STATE_SEARCHING || m_isHost || slot < 0 || slot >= k_maxSlots)
        return false;
    const DeviceDetails* device = m_devices[slot];
    if (!device || !device->hasAddress)
        return false;
    m_connecting = true;

    const char* name = GameSettings::GetInstance()->GetMultiplayerName();
    std::size_t nameLength = name ? std::strlen(name) : 0;
    // Cuts the name to the 10240 - 6 = 10234 bytes left after the header. No terminator is sent;
    // the datagram's length ends the name.
    if (nameLength > static_cast<std::size_t>(k_bufferSize - k_connectHeader))
        nameLength = k_bufferSize - k_connectHeader;
    std::memset(m_buffer, 0, k_connectHeader);
    if (nameLength > 0)
        std::memcpy(m_buffer + k_connectHeader, name, nameLength);
    if (!sendTo(m_buffer, static_cast<std::uint32_t>(k_connectHeader + nameLength), device->address))
    {
        Printer::log("CWlanIPhone: connect not sent", std::strerror(errno), korin::ELL_WARNING);
        m_connecting = false;
        CleanUp();
        return false;
    }
    // No answer is awaited: the client counts as connected once the datagram is out. The host
    // starts a join only on the connection id request, which GetConnectionId sends later.
    Connected(static_cast<unsigned>(slot));
    // The searching pass does not stamp this time, so without this line update() would find an old
    // value and drop the host as silent.
    m_lastReceiveTime[slot] = Now();
    m_state = STATE_CONNECTED;
    return true;
}

void CWlanIPhone::Disconnect(int)
{
    // Ends the whole link, whichever slot is given. The loop must run before ClearDevicesList,
    // which sets m_deviceCount to 0. m_state keeps its value; without a socket readable() reports
    // neither data nor an error.
    for (std::uint32_t s = 0; s < m_deviceCount; ++s)
        Comms::Disconnect(static_cast<int>(s));
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
    ClearDevicesList();
}

bool CWlanIPhone::SendData(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot, bool reliable)
{
    if (slot == k_allSlots)
    {
        bool all = true;
        // The call stands left of &&, so a failure at one slot does not keep the later slots from
        // being served.
        for (unsigned s = 0; s < k_maxSlots; ++s)
            all = SendData(bytes, length, static_cast<std::uint8_t>(s), reliable) && all;
        return all;
    }
    if (slot >= k_maxSlots || !m_connected[slot] || !m_devices[slot] || !m_devices[slot]->hasAddress)
        return false;
    if (sendTo(bytes, length, m_devices[slot]->address))
        return true;
    const int error = errno;
    if (isFatalSendError(error))
    {
        Printer::log("CWlanIPhone: the network is gone", std::strerror(error), korin::ELL_ERROR);
        // Going idle stops update() from reading the socket; the socket and the device records
        // stay until CleanUp or Disconnect.
        m_alreadyConnected = false;
        m_state = STATE_IDLE;
    }
    return false;
}

const char* CWlanIPhone::GetLocalDeviceName()
{
    if (m_localDeviceName[0] != '\0')
        return m_localDeviceName;
    char host[k_localNameSize + 1] = {};
    // A failure leaves the name empty, so the next call asks the system again.
    if (gethostname(host, k_localNameSize) != 0)
        return m_localDeviceName;
    host[k_localNameSize] = '\0';
    // Keeps the part before the first dot: "studio.local" becomes "studio".
    if (char* dot = std::strchr(host, '.'))
        *dot = '\0';
    SetLocalDeviceName(host);
    return m_localDeviceName;
}

void CWlanIPhone::SetLocalDeviceName(const char* name)
{
    if (!name)
        name = "";
    std::snprintf(m_localDeviceName, sizeof(m_localDeviceName), "%.*s", k_localNameSize - 1, name);
}

bool CWlanIPhone::IsConnectionAvailable() { return true; }

void CWlanIPhone::RemoveDevice(unsigned slot)
{
    if (slot < k_maxSlots && m_devices[slot])
        m_devices[slot]->hasAddress = false;
    Comms::RemoveDevice(slot);
}

int CWlanIPhone::FindDevice(const sockaddr_in& address) const
{
    for (unsigned s = 0; s < k_maxSlots; ++s)
        if (m_devices[s] && m_devices[s]->hasAddress && sameAddress(m_devices[s]->address, address))
            return static_cast<int>(s);
    return -1;
}

int CWlanIPhone::findConnected(const sockaddr_in& address) const
{
    for (unsigned s = 0; s < k_maxSlots; ++s)
        if (m_connected[s] && m_devices[s] && m_devices[s]->hasAddress && sameAddress(m_devices[s]->address, address))
            return static_cast<int>(s);
    return -1;
}

// ---- Frame update ----

bool CWlanIPhone::update()
{
    Comms::update();
    // Read after Comms::update(), which may call Connect and stamp m_lastReceiveTime. With an
    // earlier reading the unsigned difference below could wrap to a huge value and drop the new
    // peer at once.
    const std::uint32_t now = Now();
    const std::uint32_t sinceLastUpdate = now - m_lastUpdateTime;
    // After a stall of 8000 ms a join is charged 100 ms, so at least 51 updates must pass before
    // it exceeds its 5000 ms.
    const std::uint32_t joinStep = sinceLastUpdate < k_joinStepMs ? sinceLastUpdate : k_joinStepMs;
    m_lastUpdateTime = now;

    bool anyConnected = false;
    for (unsigned slot = 0; slot < k_maxSlots; ++slot)
    {
        if (!m_connected[slot])
            continue;
        anyConnected = true;
        if (IsJoining(slot))
        {
            m_joinRunMs[slot] += joinStep;
            if (m_joinRunMs[slot] > k_joinMs)
            {
                dropLapsedJoin(slot, now);
                // The slot is cleared now and its receive time is 0, which the silence test below
                // would take for a second timeout.
                continue;
            }
        }
        if (now - m_lastReceiveTime[slot] > k_peerTimeoutMs)
        {
            Printer::logf(korin::ELL_WARNING, "CWlanIPhone: nothing heard from slot %u for %u ms, dropped", slot,
                          k_peerTimeoutMs);
            // Both calls are needed: RemoveDevice leaves m_connected alone, and a slot still
            // flagged as connected would not be given to a newcomer.
            ConnectionClosedWith(slot);
            RemoveDevice(slot);
        }
    }

    if (!anyConnected)
    {
        if (now - m_wifiWatchTime > k_wifiWatchMs)
        {
            // Six checks in a row with Wi-Fi off, each more than 1000 ms after the last, mark the
            // link as lost; one check with it on starts the count again.
            if (IsWifiEnabled())
                m_wifiOffCount = 0;
            else if (++m_wifiOffCount > k_wifiOffWatches)
                m_linkLost = true;
            m_wifiWatchTime = now;
        }
    }
    else
    {
        m_wifiWatchTime = now;
        m_wifiOffCount = 0;
    }

    if (m_isHost && now - m_lastPingTime > k_pingMs)
    {
        // The peers pinged in one round share a number, which goes up afterwards; handleMessage
        // therefore expects echoes of m_pingNumber - 1.
        for (unsigned slot = 0; slot < k_maxSlots; ++slot)
            if (m_connected[slot])
                SendPingPachet(slot);
        m_lastPingTime = now;
        ++m_pingNumber;
    }

    switch (m_state)
    {
    case STATE_SEARCHING:
        return receiveSearching();
    case STATE_CONNECTED:
        return receiveConnected();
    default:
        return true;
    }
}

bool CWlanIPhone::receiveSearching()
{
    bool error = false;
    if (!readable(error))
    {
        if (error)
        {
            Printer::log("CWlanIPhone: the socket failed while searching", korin::ELL_ERROR);
            CleanUp();
            return false;
        }
        return true;
    }
    // Reads one datagram a frame, so the answers of several hosts are taken in over several
    // frames.
    sockaddr_in from{};
    const ssize_t got = receiveDatagram(from);
    if (got < 0)
    {
        Printer::log("CWlanIPhone: receive failed while searching", std::strerror(errno), korin::ELL_ERROR);
        CleanUp();
        return false;
    }
    readDiscoveryAnswer(static_cast<std::uint32_t>(got), from);
    return true;
}

void CWlanIPhone::OnDiscoveryAnswer(const std::uint8_t* data, std::uint32_t length, const sockaddr_in& from)
{
    if (!data)
        return;
    if (length > sizeof(m_buffer))
        length = sizeof(m_buffer);
    // memmove, because the caller's data may itself lie in m_buffer.
    std::memmove(m_buffer, data, length);
    readDiscoveryAnswer(length, from);
}

void CWlanIPhone::readDiscoveryAnswer(std::uint32_t length, const sockaddr_in& from)
{
    if (!isDiscovery(m_buffer, length) || from.sin_family != AF_INET)
        return;
    // A bare 4-byte tag is a client's search, not an answer, and stops here. Past this test the 10
    // header bytes are there to read.
    if (length < static_cast<std::uint32_t>(k_discoveryAnswerHeader))
    {
        Printer::logf(korin::ELL_WARNING, "CWlanIPhone: discovery answer of %u bytes ignored", length);
        return;
    }
    const std::int32_t textLength = le::getS32(m_buffer + 6);
    // Compared with what is left, not added to the header size, so a huge length cannot overflow.
    // Of 60 bytes 50 remain after the header: a text of 50 passes, one of 51 is refused.
    if (textLength < 0 || static_cast<std::uint32_t>(textLength) > length - k_discoveryAnswerHeader)
    {
        Printer::logf(korin::ELL_WARNING, "CWlanIPhone: discovery answer with a text of %d bytes in %u ignored",
                      textLength, length);
        return;
    }

    int slot = FindDevice(from);
    DeviceDetails* device = slot >= 0 ? m_devices[slot] : nullptr;
    if (!device)
    {
        device = new DeviceDetails();
        device->address = from;
        device->hasAddress = true;
        // On success the slot list owns the record; after a refusal it still has to be deleted
        // here.
        if (!AddDevice(device, -1, false, false))
        {
            delete device;
            return;
        }
        slot = FindDevice(from);
        if (slot < 0)
            return;
    }

    device->reserved[0] = m_buffer[4];
    device->reserved[1] = m_buffer[5];
    // Removes what an earlier answer from this host left in these four bytes; they stay 0xFF when
    // the answer has no text.
    std::memset(device->settings.Bytes(), 0xFF, 4);
    if (textLength > 0)
    {
        // The text ends where its length says, whatever follows it.
        char text[k_bufferSize + 1];
        std::memcpy(text, m_buffer + k_discoveryAnswerHeader, static_cast<std::size_t>(textLength));
        text[textLength] = '\0';
        device->settings.ReadFromGameParam(text);
    }
    // The name is the rest: 60 bytes with a text of 40 leave 60 - 10 - 40 = 10. The length test
    // above keeps this from going below zero.
    std::uint32_t nameLength = length - k_discoveryAnswerHeader - static_cast<std::uint32_t>(textLength);
    if (nameLength > static_cast<std::uint32_t>(DeviceDetails::k_nameSize - 1))
        nameLength = DeviceDetails::k_nameSize - 1;
    std::memcpy(device->name, m_buffer + k_discoveryAnswerHeader + textLength, nameLength);
    device->name[nameLength] = '\0';
    // Marks the host as heard; without it the next UpdateServerDiscoveredList would remove the
    // record.
    m_answered[slot] = true;
}

bool CWlanIPhone::receiveConnected()
{
    // A host answers (or lets join) at most one unrecognised sender a frame, which limits what a
    // broadcast storm costs; datagrams it would not answer do not count. The pass still drains
    // the socket up to the frame's cap: ending it at a stranger's datagram let a flood fill the
    // socket's buffer, and the kernel then dropped the peers' datagrams with the junk (world
    // states are not sent again). A pass that met a stranger still reports it (false).
    bool strangerHandled = false;
    bool strangerMet = false;
    for (int count = 0; count < k_datagramsPerFrame; ++count)
    {
        bool error = false;
        if (!readable(error))
        {
            if (error)
            {
                // A host or joined client keeps its peers; the next frame polls again.
                Printer::log("CWlanIPhone: polling the socket failed", korin::ELL_WARNING);
                return false;
            }
            break;
        }
        sockaddr_in from{};
        const ssize_t got = receiveDatagram(from);
        // A failed receive still uses up one of the 256 turns, so repeated failures cannot hold
        // the frame.
        if (got < 0)
            continue;
        const std::uint32_t length = static_cast<std::uint32_t>(got);
        // Peers are told apart here already, because readDatagram would answer strangers without
        // the limit of one a frame.
        if (findConnected(from) >= 0)
            readDatagram(length, from);
        else
        {
            strangerMet = true;
            if (m_isHost && !strangerHandled && from.sin_family == AF_INET)
            {
                strangerHandled = hostUnknownSender(length, from);
                if (!strangerHandled)
                    ++m_strangerDatagrams;
            }
            else
            {
                ++m_strangerDatagrams;
                continue;
            }
        }
        // Handling may have closed the link (the host is gone, a send failed).
        if (m_state != STATE_CONNECTED)
            break;
    }
    return !strangerMet;
}

bool CWlanIPhone::OnDatagram(const std::uint8_t* data, std::uint32_t length, const sockaddr_in& from)
{
    if (!data)
        return true;
    if (length > sizeof(m_buffer))
        length = sizeof(m_buffer);
    std::memmove(m_buffer, data, length);
    return readDatagram(length, from);
}

bool CWlanIPhone::readDatagram(std::uint32_t length, const sockaddr_in& from)
{
    const int slot = findConnected(from);
    if (slot >= 0)
    {
        // A datagram from the peer counts as a sign of life even if its units are then rejected.
        // The stamp precedes OnDataRecv, which can close the link and clear the slots.
        m_lastReceiveTime[slot] = Now();
        return OnDataRecv(m_buffer, length, static_cast<std::uint8_t>(slot));
    }
    if (m_isHost && from.sin_family == AF_INET)
        hostUnknownSender(length, from);
    return false;
}

bool CWlanIPhone::hostUnknownSender(std::uint32_t length, const sockaddr_in& from)
{
    GameSettings* settings = GameSettings::GetInstance();
    const int maxPlayers = settings->Multiplayer().GetMaxPlayers();
    const bool discovery = isDiscovery(m_buffer, length);
    // The host takes one place itself: a match for 4 players is full at 3 records.
    if (static_cast<int>(CountNumDevices()) >= maxPlayers - 1)
    {
        // A full host stays silent to searches, so it gives no new searcher a record to connect
        // to.
        if (discovery)
            return false;
        // While a slot is only held by a join under way, a newcomer is not sent away: that slot
        // may be free again soon, and the newcomer's request comes again.
        for (unsigned s = 0; s < k_maxSlots; ++s)
            if (IsJoining(s))
                return false;
        // The zeroed header makes this an unreliable unit, which the receiver neither records nor
        // acknowledges.
        std::uint8_t full[k_headerSize + 1] = {};
        full[k_headerSize] = MSG_SERVER_GONE;
        if (!sendTo(full, sizeof(full), from))
        {
            Printer::log("CWlanIPhone: server-full answer not sent", std::strerror(errno), korin::ELL_WARNING);
            CleanUp();
        }
        return true;
    }

    if (discovery)
    {
        // The tag stays in bytes 0 to 3.
        m_buffer[4] = 0;
        m_buffer[5] = 0;
        char text[MultiplayerMatchSettings::k_gameParamSize] = {};
        int textLength = settings->Multiplayer().WriteToGameParam(text);
        if (textLength < 0)
            textLength = 0;
        le::putU32(m_buffer + 6, static_cast<std::uint32_t>(textLength));
        std::memcpy(m_buffer + k_discoveryAnswerHeader, text, static_cast<std::size_t>(textLength));
        const char* name = settings->GetMultiplayerName();
        const std::size_t nameLength = name ? std::strlen(name) : 0;
        const std::size_t total = k_discoveryAnswerHeader + static_cast<std::size_t>(textLength) + nameLength;
        // Settings and name must fit the buffer together; a name too long for that leaves the
        // search unanswered.
        if (total > sizeof(m_buffer))
            return false;
        if (nameLength > 0)
            std::memcpy(m_buffer + k_discoveryAnswerHeader + textLength, name, nameLength);
        if (!sendTo(m_buffer, static_cast<std::uint32_t>(total), from))
        {
            Printer::log("CWlanIPhone: discovery answer not sent", std::strerror(errno), korin::ELL_WARNING);
            CleanUp();
            return true;
        }
        return true;
    }

    int slot = -1;
    for (int s = 0; s < k_maxSlots; ++s)
    {
        if (!m_connected[s])
        {
            slot = s;
            break;
        }
    }
    if (slot < 0)
        return false;
    const std::uint32_t now = Now();
    // The new client's first packet: a reliable connection-id request, alone in its datagram.
    // Another request from an address that is already joining, or waits after a lapsed join, is
    // left unanswered: an honest client sends it again every 500 ms.
    const bool join = length == static_cast<std::uint32_t>(k_headerSize) + 1 &&
                      m_buffer[k_headerSize] == MSG_CONNECTION_ID_REQUEST && mayStartJoin(from, now);
    if (join)
    {
        DeviceDetails* device = new DeviceDetails();
        device->address = from;
        device->hasAddress = true;
        device->reserved[0] = m_buffer[0];
        device->reserved[1] = m_buffer[1];
        std::uint32_t nameLength = length - 3;
        if (nameLength > static_cast<std::uint32_t>(DeviceDetails::k_nameSize - 1))
            nameLength = DeviceDetails::k_nameSize - 1;
        std::memcpy(device->name, m_buffer + 1, nameLength);
        device->name[nameLength] = '\0';
        // AddDevice comes first because it may clear the slot, join flags included. The request
        // itself is not passed to the packet layer: the client's resend, now from a known peer,
        // gets the connection id.
        if (AddDevice(device, slot, false, false))
        {
            Connected(static_cast<unsigned>(slot));
            StartJoin(static_cast<unsigned>(slot));
            // clearSlot in Comms does not reset this counter, so the time of an earlier join in
            // the slot is removed here.
            m_joinRunMs[slot] = 0;
        }
        else
            delete device;
    }
    // Starts the silence timer; a cleared slot holds 0, which update() would take for a long
    // silence.
    m_lastReceiveTime[slot] = now;
    return join;
}

bool CWlanIPhone::mayStartJoin(const sockaddr_in& from, std::uint32_t now) const
{
    for (unsigned s = 0; s < k_maxSlots; ++s)
        if (IsJoining(s) && m_devices[s] && m_devices[s]->hasAddress &&
            m_devices[s]->address.sin_addr.s_addr == from.sin_addr.s_addr)
            return false;
    // Refused up to and including 5000 ms after the lapse, admitted from 5001 ms on.
    for (const LapsedJoin& lapsed : m_lapsed)
        if (lapsed.used && lapsed.address == from.sin_addr.s_addr && now - lapsed.time <= k_joinMs)
            return false;
    return true;
}

void CWlanIPhone::dropLapsedJoin(unsigned slot, std::uint32_t now)
{
    const DeviceDetails* device = m_devices[slot];
    // The record must be read before RemoveDevice at the end deletes it.
    if (device && device->hasAddress)
    {
        const in_addr_t address = device->address.sin_addr.s_addr;
        // Its entry, else a free one, else the oldest.
        LapsedJoin* entry = nullptr;
        for (LapsedJoin& lapsed : m_lapsed)
            if (lapsed.used && lapsed.address == address)
                entry = &lapsed;
        const bool known = entry != nullptr;
        if (!entry)
        {
            entry = &m_lapsed[0];
            for (LapsedJoin& lapsed : m_lapsed)
            {
                if (!lapsed.used)
                {
                    entry = &lapsed;
                    break;
                }
                // Compares ages, not times, so the order holds when the millisecond counter wraps:
                // at now = 100, times 50 and 4294967290 give ages 50 and 106, and the second is
                // the older.
                if (now - lapsed.time > now - entry->time)
                    entry = &lapsed;
            }
        }
        if (!known)
        {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &device->address.sin_addr, text, sizeof(text));
            appLog("CWlanIPhone: %s did not complete its join within %u ms; its slot is free again\n", text, k_joinMs);
        }
        *entry = {address, now, true};
    }
    ConnectionClosedWith(slot);
    RemoveDevice(slot);
}

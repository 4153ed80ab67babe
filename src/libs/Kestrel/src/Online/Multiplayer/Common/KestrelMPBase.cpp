/*
 * Common part of a server client: it owns the connection, the current packet, the host and the
 * error text, and starts the connect, disconnect and login requests. A request that has to wait
 * for the server sets the error to pending; one with nothing to wait for clears the error and
 * reports to the observer at once. StartConnection reads the host, port and name, so they must be
 * set before it runs.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/KestrelMPBase.h"

#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/Connection.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"

KestrelMPBase::KestrelMPBase(KestrelMPBaseObserver* observer) : m_observer(observer) {}

KestrelMPBase::~KestrelMPBase()
{
    // Deleted directly, since mpDisconnect() is pure virtual and the derived class is already
    // destroyed here.
    delete m_connection;
    delete m_packet;
    delete[] m_errMsg;
    delete[] m_host;
}

void KestrelMPBase::Init()
{
    delete[] m_host;
    m_host = nullptr;
    delete m_packet;
    m_packet = nullptr;
    m_connectState = CONNECT_NONE;
}

int KestrelMPBase::LoadConfig()
{
    delete[] m_host;
    m_host = nullptr;
    return 1;
}

void KestrelMPBase::SetName(const char* name)
{
    // The cleared last byte stays untouched by strncpy and ends the text, so names are cut at 63
    // characters.
    std::memset(m_name, 0, sizeof m_name);
    if (name)
        std::strncpy(m_name, name, sizeof m_name - 1);
}

void KestrelMPBase::setErrMsg(const char* message)
{
    // The old text is freed first, so `message` must not be the pointer from getErrMsg().
    delete[] m_errMsg;
    m_errMsg = message ? KS_API_STRNEW(message) : nullptr;
}

void KestrelMPBase::setErrMsg()
{
    delete[] m_errMsg;
    m_errMsg = nullptr;
    if (!m_packet)
        return;
    const int length = m_packet->getMessageLen();
    m_errMsg = new char[static_cast<std::size_t>(length > 0 ? length : 0) + 1];
    if (length > 0)
        std::memcpy(m_errMsg, m_packet->getMessageBody(), static_cast<std::size_t>(length));
    m_errMsg[length > 0 ? length : 0] = '\0';
}

void KestrelMPBase::SetAddress(const char* address)
{
    // Cleared before parsing, so a refused address leaves a null host and port 0.
    delete[] m_host;
    m_host = nullptr;
    m_port = 0;
    const char* slashes = address ? std::strstr(address, "//") : nullptr;
    if (!slashes)
        return;
    const char* host = slashes + 2;
    const char* colon = std::strchr(host, ':');
    if (!colon || colon == host || !colon[1])
        return;
    const std::size_t length = static_cast<std::size_t>(colon - host);
    m_host = new char[length + 1];
    std::memcpy(m_host, host, length);
    m_host[length] = '\0';
    m_port = KS_API_ATOI(colon + 1);
}

void KestrelMPBase::mpSendEstablishConnection() { StartConnection(m_connection); }

bool KestrelMPBase::FinishConnection(Connection* connection)
{
    // `connection` must not be null. While connected, the error stays pending until the answer is
    // handled; otherwise the link is dropped here.
    if (connection->isConnected())
    {
        m_error = ERROR_PENDING;
        connection->sendFinishConnectionPackage();
        return true;
    }
    mpDisconnect();
    m_error = ERROR_NONE;
    // The report comes last: its observer may delete this client.
    if (m_observer)
        m_observer->OnMPDisconnectSuccess();
    return false;
}

void KestrelMPBase::mpSendDisconnect()
{
    if (m_connection)
        FinishConnection(m_connection);
}

void KestrelMPBase::mpSendLogin(const char* name)
{
    if (m_state == STATE_CONNECTED && m_connection)
    {
        m_connection->sendLoginPackage(name);
        m_error = ERROR_PENDING;
        return;
    }
    // Cleared before the report, so the observer already sees success in GetError().
    m_error = ERROR_NONE;
    if (m_observer)
        m_observer->OnMPLoginSuccess(nullptr);
}

/*
 * Carries request and reply packets over a non-blocking socket, each framed by a leading length
 * byte. connect is called again and again until it succeeds or fails; after that, sending and
 * receiving also advance step by step and return whenever the socket is not ready. Requests are
 * built from a few letters plus fields, packed and put in the outgoing queue, while received
 * frames wait in the incoming queue. The connection owns the queued packets and the retry copy. A
 * lost stream ends in disconnect, which drops them all.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/Connection.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DefaultDataPacket.h"

namespace
{

// The one-byte framing's length byte limits its bodies.
constexpr int kMaxShortFrameBody = 0xFF;

} // namespace

Connection::Connection(const char* host, int port) : m_hostName(host ? KS_API_STRNEW(host) : nullptr), m_port(port)
{
    // This is the only place here that obtains a socket. disconnect deletes it, and connect cannot
    // succeed afterwards.
    m_socket = KestrelSocketFactory::GetSocket(m_hostName, port, nullptr);
}

Connection::~Connection()
{
    disconnect();
    delete[] m_hostName;
    delete[] m_name;
}

int Connection::randomNumber() const { return KS_API_GET_RANDOM(nullptr); }

void Connection::setName(const char* name)
{
    delete[] m_name;
    // The name goes into the random value that connect sends on success, so it must be set before
    // then to have an effect there.
    m_name = name ? KS_API_STRNEW(name) : nullptr;
}

// Does one step per call. The first call only creates the socket and returns 0; later calls poll
// the connection. 1 is returned once, by the call that completes it. 0 can mean still waiting,
// failed or connected earlier, and only m_connectStep tells these apart.
int Connection::connect()
{
    if (m_connectStep == CONNECT_IDLE)
    {
        if (!m_hostName || m_port == 0 || !m_socket)
            m_connectStep = CONNECT_FAILED;
        else
            m_connectStep = m_socket->CreateSocket() ? CONNECT_CONNECTING : CONNECT_FAILED;
        return 0;
    }
    if (m_connectStep != CONNECT_CONNECTING)
        return 0;
    if (!m_socket)
    {
        m_connectStep = CONNECT_FAILED;
        return 0;
    }
    if (m_socket->ConnectByName(m_hostName, 0) == 1)
    {
        // Connected sockets come back blocking; the frame loop must never wait on them.
        if (!m_socket->SetNonBlocking())
        {
            m_connectStep = CONNECT_FAILED;
            return 0;
        }
        // Must be set before the opening packets are queued, because addOutgoingPacket deletes
        // packets while the connection is down.
        m_connected = true;
        sendEstablishConnectionPackage();
        receiveDataLen();
        m_lastSendTime = KS_API_GET_TIME();
        m_connectStep = CONNECT_CONNECTED;
        m_socket->ResetConnectState();
        return 1;
    }
    const int state = m_socket->GetConnectState();
    // Not started and pending both mean that the next call tries again; any other state ends the
    // attempt.
    if (state != KestrelSocket::CONNECT_NOT_STARTED && state != KestrelSocket::CONNECT_PENDING)
    {
        m_connectStep = CONNECT_FAILED;
        m_socket->ResetConnectState();
    }
    return 0;
}

void Connection::clearQueue(DataPacket*& head, DataPacket*& tail)
{
    while (head)
    {
        // The link is read before the packet that holds it is deleted. Both pointers are passed by
        // reference, so the caller's queue is properly empty afterwards.
        DataPacket* next = head->getNextPacket();
        delete head;
        head = next;
    }
    tail = nullptr;
}

// May be called repeatedly and from the middle of sending or receiving. Queued packets are deleted
// unsent, and received ones that nobody fetched are lost. Resetting the receive counters keeps a
// half-read frame from being continued. Callers must not touch m_socket or a queued packet after
// it returns.
void Connection::disconnect()
{
    m_connected = false;
    if (m_socket)
    {
        m_socket->CloseSocket();
        delete m_socket;
        m_socket = nullptr;
    }
    delete m_retry;
    m_retry = nullptr;
    clearQueue(m_outHead, m_outTail);
    clearQueue(m_inHead, m_inTail);
    std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
    std::memset(m_sendBuffer, 0, sizeof m_sendBuffer);
    m_received = m_needed = m_recvStep = 0;
    m_headSent = 0;
    m_lastSendTime = 0;
    m_lastRequestTime = 0;
}

// Takes ownership in every case, and the packet may already be deleted on return: at once when not
// connected, or after being sent. Only a packet that meets an empty queue starts sending right
// away; the others wait for a later sendData.
void Connection::addOutgoingPacket(DataPacket* packet)
{
    if (!packet)
        return;
    if (!m_connected)
    {
        delete packet;
        return;
    }
    packet->setNextPacket(nullptr);
    if (!m_outHead)
    {
        m_outHead = m_outTail = packet;
        sendData();
        return;
    }
    // Head and tail are set and cleared together, so a head without a tail means the queue is
    // damaged, and the new packet is given up.
    if (!m_outTail)
    {
        _KS_DEBUG_OUT("addOutgoingPacket: Error!\n");
        delete packet;
        return;
    }
    m_outTail->setNextPacket(packet);
    m_outTail = packet;
}

void Connection::addIncomingPacket(DataPacket* packet)
{
    if (!packet)
        return;
    packet->setNextPacket(nullptr);
    if (!m_inHead)
    {
        m_inHead = m_inTail = packet;
        return;
    }
    if (!m_inTail)
    {
        _KS_DEBUG_OUT("addIncomingPacket: Error!\n");
        delete packet;
        return;
    }
    m_inTail->setNextPacket(packet);
    m_inTail = packet;
}

DataPacket* Connection::getNextIncomingPacket()
{
    DataPacket* packet = m_inHead;
    if (!packet)
        return nullptr;
    m_inHead = packet->getNextPacket();
    // When the last packet leaves, the tail must go too, or it would point at a packet the caller
    // now owns and deletes.
    if (!m_inHead)
        m_inTail = nullptr;
    packet->setNextPacket(nullptr);
    return packet;
}

DataPacket* Connection::newPacket() const { return new DefaultDataPacket(); }

DataPacket* Connection::copyOf(DataPacket* request) const
{
    DataPacket* copy = newPacket();
    // Only the body and its length are taken over, not the link to the next packet, so the copy
    // can join a queue on its own.
    copy->setMessageBody(request->getMessageBody(), request->getMessageLen());
    return copy;
}

void Connection::saveRetryData(DataPacket* request)
{
    if (!request)
        return;
    delete m_retry;
    // A separate copy is needed because the queue deletes the request itself once it is sent.
    m_retry = copyOf(request);
    m_lastRequestTime = KS_API_GET_TIME();
}

void Connection::sendRetryData()
{
    if (!m_retry)
        return;
    // A copy of the copy is sent, so m_retry remains for further tries until cleanRetryData. It
    // goes straight to the queue without another packMessage.
    addOutgoingPacket(copyOf(m_retry));
    m_lastRequestTime = KS_API_GET_TIME();
}

void Connection::cleanRetryData()
{
    delete m_retry;
    m_retry = nullptr;
}

// --- receiving ---------------------------------------------------------------------------------

void Connection::receiveStep(int prefixBytes, int maxBody, const ReceiveTexts& texts)
{
    // Step 0 collects the length prefix and step 1 the body, with m_needed as the goal of the
    // current step. For the bytes 03 61 62 63 and a one-byte prefix, one call reads 03 and sets
    // m_needed to 3; the next reads the rest and queues a packet of 3 bytes. A frame thus takes at
    // least two calls.
    if (m_recvStep == 0)
        m_needed = prefixBytes;
    else if (m_recvStep != 1)
    {
        _KS_DEBUG_OUT(texts.badStep, m_recvStep);
        return;
    }
    if (!m_socket)
        return;
    if (m_received == 0)
        std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
    // A frame that declares an empty body reads 0 bytes once the stream is readable; that
    // receive answers 0 as at the end of the stream, and the connection ends.
    if (m_received < m_needed || m_needed == 0)
    {
        if (m_socket->Select(KestrelSocket::SELECT_READ) < 0 || !m_socket->IsReadyForRW())
            return;
        // Asks only for the bytes still missing, so the start of the next frame stays in the
        // socket. A short read continues at m_received on the next call.
        const int received = m_socket->Recv(reinterpret_cast<char*>(m_recvBuffer) + m_received, m_needed - m_received);
        if (received < 0)
            return;
        if (received == 0)
        {
            disconnect();
            return;
        }
        m_received += received;
    }
    if (m_received > m_needed)
    {
        if (m_recvStep == 0)
            _KS_DEBUG_OUT(texts.moreDataLength);
        else
            _KS_DEBUG_OUT(texts.moreDataBody, m_needed, m_received);
        disconnect();
        return;
    }
    if (m_received < m_needed)
        return;
    if (m_recvStep == 0)
    {
        int length = 0;
        // The prefix is read with its highest byte first: the two bytes 01 2C give (1 << 8) | 44 =
        // 300.
        for (int i = 0; i < prefixBytes; ++i)
            length = (length << 8) | m_recvBuffer[i];
        // The body is received into m_recvBuffer as a whole, so maxBody must not exceed the size
        // of that buffer. With a one-byte prefix and a limit of 255 this branch cannot be reached.
        if (length > maxBody)
        {
            _KS_DEBUG_OUT(texts.tooLong);
            disconnect();
            return;
        }
        m_needed = length;
        m_recvStep = 1;
        m_received = 0;
        return;
    }
    DataPacket* packet = newPacket();
    packet->setMessageBody(m_recvBuffer, m_received);
    addIncomingPacket(packet);
    // Clearing the front is enough here, since the whole buffer is cleared again before the first
    // read of the next step.
    std::memset(m_recvBuffer, 0, 128);
    m_received = m_needed = m_recvStep = 0;
}

void Connection::receiveDataLen()
{
    static const ReceiveTexts texts{
        "Connection::receiveDataLen-- error m_iRecvStep = %d\n", "",
        "ConnectionLobby::receiveDataLen-- error,more data\n",
        "Connection::receiveDataLen-- more data step1: m_iNeedRecvDataLen = %d, m_iRecvDataBufLen = %d\n"};
    receiveStep(1, kMaxShortFrameBody, texts);
}

// --- sending -----------------------------------------------------------------------------------

bool Connection::frame(DataPacket* packet, const unsigned char*& bytes, int& length)
{
    const int body = packet->getMessageLen();
    if (body < 0 || body > kMaxShortFrameBody)
    {
        // The length byte cannot say it: the packet would reach the server with a wrong length.
        _KS_DEBUG_OUT("sendData: packet of %d bytes too long for its frame, dropped.\n", body);
        return false;
    }
    // A body of 3 bytes becomes 03 and the bytes, length 4. The frame is built anew on each pass,
    // and m_headSent counts into it, so a packet must not change while it is at the head of the
    // queue.
    m_sendBuffer[0] = static_cast<unsigned char>(body);
    // An empty body is sent as the length byte alone; memcpy must not be given a null pointer,
    // even for 0 bytes.
    if (body > 0)
        std::memcpy(m_sendBuffer + 1, packet->getMessageBody(), static_cast<std::size_t>(body));
    bytes = m_sendBuffer;
    length = body + 1;
    return true;
}

void Connection::dropHead()
{
    // The queue must not be empty here. m_headSent counts bytes of the head only, so it starts at
    // 0 again for the next packet.
    DataPacket* head = m_outHead;
    m_outHead = head->getNextPacket();
    if (!m_outHead)
        m_outTail = nullptr;
    delete head;
    m_headSent = 0;
}

void Connection::sendQueue()
{
    // Every turn either removes the head or returns, so the pass ends with the queue.
    while (m_outHead)
    {
        if (!m_connected || !m_socket)
        {
            _KS_DEBUG_OUT("sendData: PPP not open, disconnect.");
            disconnect();
            return;
        }
        const unsigned char* bytes = nullptr;
        int length = 0;
        if (!frame(m_outHead, bytes, length))
        {
            // An unframeable packet is removed, as it would otherwise block all the packets behind
            // it.
            dropHead();
            continue;
        }
        const int writable = m_socket->Select(KestrelSocket::SELECT_WRITE);
        if (writable < 0)
        {
            _KS_DEBUG_OUT("sendData: select error.");
            return;
        }
        // The socket takes nothing now: the head stays with its m_headSent, and a later pass goes
        // on from there.
        if (writable == 0)
            return;
        // If 4 bytes of a 10-byte frame go out, m_headSent becomes 4 and the next pass sends the
        // remaining 6 from that offset.
        const int sent = m_socket->Send(reinterpret_cast<const char*>(bytes) + m_headSent, length - m_headSent);
        if (sent < 0)
        {
            const int error = m_socket->GetLastError();
            // These errors mean only that nothing could be sent at this moment, so the packet is
            // kept. Other errors end the connection, and disconnect deletes the head as well,
            // hence the return right after it.
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
                return;
            disconnect();
            return;
        }
        // A partly sent frame also counts as traffic and restarts the keep-alive interval.
        m_lastSendTime = KS_API_GET_TIME();
        m_headSent += sent;
        if (m_headSent < length)
            return;
        dropHead();
    }
}

void Connection::sendData() { sendQueue(); }

// --- requests ----------------------------------------------------------------------------------

bool Connection::addText(DataPacket* packet, const char* text, int length) const
{
    // The length travels in one byte: 300 would be cut to 44 and the receiver would misread what
    // follows, so such a text is refused.
    if (length < 0 || length > kMaxShortFrameBody)
        return false;
    packet->addByteLenString(text, static_cast<unsigned char>(length));
    return true;
}

DataPacket* Connection::startLetters(const char* letters) const
{
    DataPacket* packet = newPacket();
    for (const char* at = letters; *at; ++at)
        packet->addByte(static_cast<unsigned char>(*at));
    return packet;
}

void Connection::queue(DataPacket* packet)
{
    // Packing has to come first, because adding the packet may send and delete it within the same
    // call.
    packet->packMessage();
    addOutgoingPacket(packet);
}

namespace
{

int textLength(const char* text) { return text ? KS_API_STRLEN(text) : 0; }

} // namespace

void Connection::sendEstablishConnectionPackage()
{
    // Both opening packets, sw and sr, carry this same value.
    const int value = KS_API_GET_RANDOM(m_name);
    DataPacket* first = startLetters("sw");
    first->addInt(value);
    DataPacket* second = startLetters("sr");
    second->addInt(value);
    queue(first);
    queue(second);
}

void Connection::sendFinishConnectionPackage() { queue(startLetters("sx")); }

DataPacket* Connection::keepAlivePacket() const { return startLetters("ga"); }

int Connection::keepConnectionAlive()
{
    // A queued packet that has not left yet resets the interval when it does; adding keep-alives
    // behind it would only grow the queue.
    if (m_outHead || KS_API_GET_TIME() - m_lastSendTime <= kKeepAliveMs)
        return 0;
    queue(keepAlivePacket());
    return 1;
}

void Connection::sendLetters(const char* letters, const std::function<bool(DataPacket*)>& fields)
{
    DataPacket* packet = startLetters(letters);
    // When a field is refused the whole packet is dropped, so no half-built request is sent. A
    // null function means the request consists of its letters alone. The callback runs before this
    // method returns, which is why the callers may capture their arguments by reference.
    if (fields && !fields(packet))
    {
        _KS_DEBUG_OUT("Connection: request %s refused, a text is too long for its field\n", letters);
        delete packet;
        return;
    }
    queue(packet);
}

void Connection::sendLoginPackage(const char* user)
{
    sendLetters("gri", [&](DataPacket* p) { return addText(p, user, textLength(user)); });
}

void Connection::sendCreateSessionPackage(const char* name, const char* data, int length)
{
    sendLetters("grc",
                [&](DataPacket* p) {
                    // Without data a single space takes its place and length is ignored. The &&
                    // keeps the order of the fields and stops at the first one refused.
                    return addText(p, name, textLength(name)) && (data ? addText(p, data, length) : addText(p, " ", 1));
                });
}

void Connection::sendJoinSessionPackage(const char* name)
{
    sendLetters("grj", [&](DataPacket* p) { return addText(p, name, textLength(name)); });
}

void Connection::sendLeaveSessionPackage() { sendLetters("grq", nullptr); }

void Connection::sendQuickGamePackage() { sendLetters("gru", nullptr); }

void Connection::sendListSessionsPackage(unsigned char a, int b)
{
    // The four list requests share the letters grl and begin with a and b. What follows tells them
    // apart: nothing here, then 'a', 'n' with a name, or 'd' with data.
    sendLetters("grl", [&](DataPacket* p) { return p->addByte(a) && p->addInt(b); });
}

void Connection::sendListSessionsAllPackage(unsigned char a, int b)
{
    sendLetters("grl", [&](DataPacket* p) { return p->addByte(a) && p->addInt(b) && p->addByte('a'); });
}

void Connection::sendListSessionsByNamePackage(unsigned char a, int b, const char* name)
{
    sendLetters("grl", [&](DataPacket* p)
                { return p->addByte(a) && p->addInt(b) && p->addByte('n') && addText(p, name, textLength(name)); });
}

void Connection::sendListSessionsByDataPackage(unsigned char a, int b, const char* data, int length)
{
    sendLetters("grl", [&](DataPacket* p)
                { return p->addByte(a) && p->addInt(b) && p->addByte('d') && addText(p, data, length); });
}

void Connection::sendStartGamePackage() { sendLetters("grs", nullptr); }

void Connection::sendFinishGamePackage() { sendLetters("grf", nullptr); }

void Connection::sendUpdateSessionPackage(int value)
{
    // Only the lowest 8 bits are sent: 513 goes out as 1 and -1 as 255.
    sendLetters("gre", [&](DataPacket* p) { return p->addByte(static_cast<unsigned char>(value & 0xFF)); });
}

void Connection::sendKickOutPlayerPackage(const char* name)
{
    // A null name sends nothing at all, whereas the login and join requests treat null as a text
    // of length 0.
    if (!name)
        return;
    sendLetters("grk", [&](DataPacket* p) { return addText(p, name, textLength(name)); });
}

/*
 * Runs one HTTP exchange as a polled state machine on top of the platform operations its subclass
 * supplies. Start arms it, and each Run then does one step of the current state: resolve, connect,
 * send, receive, finish. The observer is asked for the request while sending and is handed the
 * body once the reply is framed. Received bytes gather in m_reply, which decides when the reply is
 * complete. Errors end in STATE_ERROR with the descriptor closed, and another Start begins a fresh
 * exchange.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"

#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

// The host name is copied, but the observer is only borrowed, so it must outlive every Run that
// may call it.
KestrelSocket::KestrelSocket(const char* hostName, int port, KestrelSocketObserver* observer)
    : m_port(port), m_hostName(KS_API_STRNEW(hostName)), m_observer(observer)
{
}

// CloseSocket is pure virtual in this class and the derived part is already gone here, so a
// descriptor still open is the derived class's to close.
KestrelSocket::~KestrelSocket()
{
    delete[] m_acceptIP;
    delete[] m_hostName;
}

// The old address is freed before the new one is read, so the argument must not be the pointer
// that GetAcceptIP returned.
void KestrelSocket::SetAcceptIP(const char* address)
{
    delete[] m_acceptIP;
    m_acceptIP = KS_API_STRNEW(address);
}

void KestrelSocket::Start()
{
    // A transfer still in flight is abandoned together with its connection.
    if (m_socket >= 0)
        CloseSocket();
    std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
    m_hostEntry = nullptr;
    m_lookupFlag = 0;
    m_socket = -1;
    m_connectState = CONNECT_NOT_STARTED;
    m_reply.Reset();
    // The resolve time-out counts from here. The send offset and the activity time are set later,
    // when the connection is made.
    m_lookupStart = KS_API_GET_TIME();
    m_state = STATE_RESOLVING;
}

void KestrelSocket::Cancel()
{
    // A finished or never started transfer keeps its state, so a late Cancel does not hide a
    // result or an error.
    if (m_state == STATE_IDLE || m_state == STATE_DONE || m_state == STATE_ERROR)
        return;
    m_connectState = CONNECT_NOT_STARTED;
    m_state = STATE_CANCELLED;
    CloseSocket();
}

// Relies on the numeric order of State: 1 to 5 are in progress. A cancelled transfer (8) is
// neither in progress nor an error.
bool KestrelSocket::IsInProgress() { return m_state >= STATE_RESOLVING && m_state <= STATE_COMPLETE; }

bool KestrelSocket::IsErrorOccurred() { return m_state == STATE_ERROR; }

void KestrelSocket::Fail()
{
    // The error is logged before the close, which could replace it.
    _KS_DEBUG_OUT("KSocket::Run() err = %d \n", GetLastError());
    CloseSocket();
    m_connectState = CONNECT_NOT_STARTED;
    m_state = STATE_ERROR;
}

void KestrelSocket::DeliverBody()
{
    // The body is a reference into m_reply, so the reset must wait until the observer has taken
    // its copy.
    const std::string& body = m_reply.GetBody();
    if (m_observer)
        m_observer->SetResponseData(body.data(), static_cast<int>(body.size()));
    m_reply.Reset();
}

void KestrelSocket::Run()
{
    const unsigned int now = KS_API_GET_TIME();
    switch (m_state)
    {
    case STATE_RESOLVING:
    {
        // The entry is kept once found, so later calls in this state do not look the name up
        // again.
        if (!m_hostEntry)
            m_hostEntry = GetHostByName(m_hostName);
        if (m_hostEntry)
        {
            if (CreateSocket())
                m_state = STATE_CONNECTING;
            else
                _KS_DEBUG_OUT("KSocket::Run() err = %d \n", GetLastError());
            return;
        }
        // Fails from 10000 ms on, but a lookup still running on its thread holds the time-out off.
        // The unsigned difference stays right when the clock wraps: a start 6 ms before the wrap
        // and a now of 10 give 16.
        if (now - m_lookupStart > kResolveTimeoutMs - 1 && !IsLookupRunning())
        {
            _KS_DEBUG_OUT("KSocket::Run() err = %d \n", GetLastError());
            m_lookupFlag = 0;
            m_state = STATE_ERROR;
        }
        return;
    }
    case STATE_CONNECTING:
    {
        // Connect returns 1 once connected. For other results m_connectState separates an attempt
        // still pending, polled again on the next Run, from a failed one.
        const int connected = Connect();
        if (connected == 1)
        {
            _KS_DEBUG_OUT("KSocket::Run(): Connected \n");
            m_sentBytes = 0;
            m_connectState = CONNECT_NOT_STARTED;
            m_sendStart = now;
            m_lastActivity = now;
            m_state = STATE_SENDING;
        }
        else if (m_connectState == CONNECT_PENDING)
            _KS_DEBUG_OUT("KSocket::Run(): Connecting... \n");
        else
            Fail();
        return;
    }
    case STATE_SENDING:
    {
        const int ready = Select(SELECT_WRITE);
        if (ready < 0)
        {
            Fail();
            return;
        }
        if (ready == 0)
        {
            if (now - m_lastActivity > kInactivityTimeoutMs)
            {
                _KS_DEBUG_OUT("KSocket::Run(): no progress for %d ms \n", static_cast<int>(now - m_lastActivity));
                Fail();
            }
            return;
        }
        // The request is fetched again on each Run, so the observer must keep it unchanged until
        // the last byte is sent. An empty request goes straight to receiving.
        const int length = m_observer ? m_observer->GetRequestLength() : 0;
        const char* data = m_observer ? m_observer->GetRequestData() : nullptr;
        if (length > 0 && data)
        {
            // Sends at most one buffer per Run. A 5000-byte request goes out as 2048, 2048 and 904
            // bytes; if a send takes only 1000, the next piece starts at offset 1000.
            int piece = length - m_sentBytes;
            if (piece > kBufferSize)
                piece = kBufferSize;
            const int sent = piece > 0 ? Send(data + m_sentBytes, piece) : 0;
            if (sent < 0)
            {
                Fail();
                return;
            }
            if (sent > 0)
                m_lastActivity = now;
            m_sentBytes += sent;
            if (m_sentBytes < length)
                return;
        }
        _KS_DEBUG_OUT("KSocket::Run(): Send successful. \n");
        m_reply.Reset();
        _KS_DEBUG_OUT("KSocket::Run(): The amount of sent is: %d\n", length);
        _KS_DEBUG_OUT("KSocket::Run(): The time of sent is: %d\n", static_cast<int>(now - m_sendStart));
        m_recvStart = now;
        m_lastActivity = now;
        m_state = STATE_RECEIVING;
        return;
    }
    case STATE_RECEIVING:
    {
        // A failed poll is treated like silence here, so it ends the transfer only through the
        // inactivity time-out: 30000 ms still waits, 30001 fails.
        if (Select(SELECT_READ) <= 0)
        {
            if (now - m_lastActivity > kInactivityTimeoutMs)
            {
                _KS_DEBUG_OUT("KSocket::Run(): no reply for %d ms \n", static_cast<int>(now - m_lastActivity));
                Fail();
                // Withdraws any partial length reported by earlier receives.
                if (m_observer)
                    m_observer->SetResponseLen(0);
            }
            return;
        }
        _KS_DEBUG_OUT("KSocket::Run(): Have someting to receive. \n");
        std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
        const int received = Recv(m_recvBuffer, kBufferSize);
        if (received < 0)
        {
            Fail();
            if (m_observer)
                m_observer->SetResponseLen(0);
            return;
        }
        if (received == 0)
        {
            _KS_DEBUG_OUT("KSocket::Run(): Close connection \n");
            // Zero bytes mean the server closed the connection. In HTTP that can be the proper end
            // of a body sent without a length, so Close decides whether the reply is whole or cut
            // short.
            if (m_reply.Close() != KestrelHttpReply::COMPLETE)
            {
                _KS_DEBUG_OUT("KSocket::Run(): the reply is incomplete or malformed \n");
                Fail();
                if (m_observer)
                    m_observer->SetResponseLen(0);
                return;
            }
            CloseSocket();
            DeliverBody();
            m_state = STATE_DONE;
            return;
        }
        m_lastActivity = now;
        const KestrelHttpReply::Progress progress = m_reply.Append(m_recvBuffer, static_cast<std::size_t>(received));
        if (progress == KestrelHttpReply::MALFORMED)
        {
            _KS_DEBUG_OUT("KSocket::Run(): the reply is malformed \n");
            Fail();
            if (m_observer)
                m_observer->SetResponseLen(0);
            return;
        }
        // Until the header is complete there is no body length to report.
        if (m_reply.IsHeaderPending())
            return;
        if (m_observer)
            m_observer->SetResponseLen(static_cast<int>(m_reply.GetBuffer().size()));
        if (progress == KestrelHttpReply::COMPLETE)
        {
            _KS_DEBUG_OUT("KSocket::Run(): The amount of recv is: %d\n", static_cast<int>(m_reply.GetBody().size()));
            _KS_DEBUG_OUT("KSocket::Run(): The time of recv is: %d\n", static_cast<int>(now - m_recvStart));
            // Closing and delivery wait for the next Run, so the transfer still counts as in
            // progress until the observer has the body.
            m_state = STATE_COMPLETE;
        }
        return;
    }
    case STATE_COMPLETE:
        _KS_DEBUG_OUT("KSocket::Run(): Close connection \n");
        CloseSocket();
        DeliverBody();
        m_state = STATE_DONE;
        return;
    case STATE_DONE:
        return;
    default:
        _KS_DEBUG_OUT("KestrelSocket::Run(): m_state is %d, quit Run()!!\n", m_state);
        return;
    }
}

int KestrelSocket::ParseHttpHeader(const char* name) const
{
    return static_cast<int>(KestrelHttpReply::FindHeaderName(m_reply.GetBuffer(), name));
}

int KestrelSocket::CalculateTotalLength() const
{
    return static_cast<int>(KestrelHttpReply::ContentLength(m_reply.GetBuffer()));
}

void KestrelSocket::RemoveHttpHeader()
{
    // Reading a complete header removes it from the received bytes.
    if (m_reply.IsHeaderPending())
        m_reply.Append(nullptr, 0);
}

// True only when the body was chunked and has been decoded; other outcomes of DecodeBody give
// false.
bool KestrelSocket::ParseChunkedContent() { return m_reply.DecodeBody() == KestrelHttpReply::CHUNKS_DECODED; }

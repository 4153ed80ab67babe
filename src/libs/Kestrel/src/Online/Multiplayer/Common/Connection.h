#pragma once
// A TCP link to a lobby-style server, driven once per frame from the main thread: it connects its
// socket without blocking, frames outgoing packets onto the stream and cuts the incoming stream
// into packets, keeps an outgoing and an incoming queue of packets (owned, linked through the
// packets' next links) and sends a keep-alive after 10 seconds without a send. This base class
// speaks the older protocol: a one-byte body length, DefaultDataPacket bodies and requests coded
// by letters. ConnectionLobby replaces the framing, the packet class and the hand-shake.
//
// The socket is non-blocking once connected, so that no call waits on the network: a frame the
// socket takes only in part is finished on later passes before the next frame goes out, and a
// queue that could not be sent stays queued for the next pass.

#include <functional>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"

class KestrelSocket;

class Connection
{
public:
    static constexpr int kBufferSize = 4097;
    static constexpr unsigned int kKeepAliveMs = 10000;

    enum ConnectStep
    {
        CONNECT_IDLE = 0,
        CONNECT_CONNECTING = 1,
        CONNECT_CONNECTED = 2,
        CONNECT_FAILED = 3
    };

    Connection(const char* host, int port);
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // One send pass: every queued packet that the socket takes now, in order.
    virtual void sendData();
    // One receive step: at most one part (length or body) of one frame.
    virtual void receiveDataLen();
    virtual void sendEstablishConnectionPackage();
    virtual void sendFinishConnectionPackage();

    // Queues the keep-alive when more than 10 seconds have passed since the last send; 1 then.
    int keepConnectionAlive();

    // One step of the connection set-up; 1 at the step where the connection is made.
    int connect();
    int getConnectStep() const { return m_connectStep; }
    void resetConnectStep() { m_connectStep = CONNECT_IDLE; }
    bool isConnected() const { return m_connected; }
    void set_connected(bool connected) { m_connected = connected; }
    // Closes and deletes the socket and every queued packet.
    void disconnect();
    // Null after disconnect().
    KestrelSocket* getSocket() const { return m_socket; }

    // Takes ownership; a packet added while not connected is deleted.
    void addOutgoingPacket(DataPacket* packet);
    void addIncomingPacket(DataPacket* packet);
    // The oldest received packet, owned by the caller, or null.
    DataPacket* getNextIncomingPacket();
    bool hasOutgoingPackets() const { return m_outHead != nullptr; }

    void saveRetryData(DataPacket* request);
    void sendRetryData();
    void cleanRetryData();
    int getTimeOfLastReqest() const { return static_cast<int>(m_lastRequestTime); }
    void setName(const char* name);

    // The letter-coded requests.
    void sendLoginPackage(const char* user);
    void sendCreateSessionPackage(const char* name, const char* data, int length);
    void sendJoinSessionPackage(const char* name);
    void sendLeaveSessionPackage();
    void sendQuickGamePackage();
    void sendListSessionsPackage(unsigned char a, int b);
    void sendListSessionsAllPackage(unsigned char a, int b);
    void sendListSessionsByNamePackage(unsigned char a, int b, const char* name);
    void sendListSessionsByDataPackage(unsigned char a, int b, const char* data, int length);
    void sendStartGamePackage();
    void sendFinishGamePackage();
    void sendUpdateSessionPackage(int value);
    void sendKickOutPlayerPackage(const char* name);

protected:
    // The texts of one framing's log lines.
    struct ReceiveTexts
    {
        const char* badStep;
        const char* tooLong;
        const char* moreDataLength;
        const char* moreDataBody;
    };

    // A new empty packet of the connection's class.
    virtual DataPacket* newPacket() const;
    // Adds a text as the framing's strings carry it; false when it is too long for them.
    virtual bool addText(DataPacket* packet, const char* text, int length) const;
    // The bytes that carry the packet on the stream; false when the packet cannot be framed.
    virtual bool frame(DataPacket* packet, const unsigned char*& bytes, int& length);

    // The framing's keep-alive message.
    virtual DataPacket* keepAlivePacket() const;

    // One receive step of a framing whose length prefix has `prefixBytes` bytes.
    void receiveStep(int prefixBytes, int maxBody, const ReceiveTexts& texts);
    // Sends the queue's head and every packet after it that the socket takes now.
    void sendQueue();
    // Starts a letter-coded request: a new packet carrying the letters.
    DataPacket* startLetters(const char* letters) const;
    // A letter-coded request with the fields `fields` adds (false: a text did not fit, and the
    // request is not sent).
    void sendLetters(const char* letters, const std::function<bool(DataPacket*)>& fields);
    // Packs the request and hands it to the outgoing queue.
    void queue(DataPacket* packet);
    // A new packet of the connection's class holding the request's message bytes.
    DataPacket* copyOf(DataPacket* request) const;
    // The number of the hand-shake and finish messages: the porting layer's, without a seed text.
    int randomNumber() const;

    char* m_name = nullptr;

private:
    void clearQueue(DataPacket*& head, DataPacket*& tail);
    void dropHead();

    char* m_hostName = nullptr;
    int m_port = 0;
    KestrelSocket* m_socket = nullptr;
    int m_connectStep = CONNECT_IDLE;
    bool m_connected = false;

    unsigned char m_recvBuffer[kBufferSize] = {};
    int m_received = 0;
    int m_needed = 0;
    int m_recvStep = 0;
    unsigned char m_sendBuffer[kBufferSize] = {};
    // Bytes of the queue head's frame that the socket has already taken.
    int m_headSent = 0;

    DataPacket* m_outHead = nullptr;
    DataPacket* m_outTail = nullptr;
    DataPacket* m_inHead = nullptr;
    DataPacket* m_inTail = nullptr;
    unsigned int m_lastSendTime = 0;
    unsigned int m_lastRequestTime = 0;
    DataPacket* m_retry = nullptr;
};

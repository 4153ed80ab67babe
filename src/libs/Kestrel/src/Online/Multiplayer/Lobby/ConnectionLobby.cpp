/*
 * Builds the lobby requests and hands them to the outgoing queue of the base connection. A request
 * method picks a message type and writes its fields in wire order in a lambda; request turns that
 * into a finished packet, or drops it whole when a field is refused. Requests that share a layout
 * go through a common helper and differ in their type. Of the messages built by request, only the
 * two that open and close the connection go out without a retry copy.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/ConnectionLobby.h"

#include <memory>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/CLobbyParameterAndQuery.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"

namespace
{

// The packet methods take a length as a signed short, so the limit is 32767 and not the 65535 that
// two bytes could count.
constexpr int kMaxField = 0x7FFF;

int textLength(const char* text) { return text ? KS_API_STRLEN(text) : 0; }

// A blob whose length fits its 2-byte field; a null block or a negative length is an empty blob.
bool addBlock(DataPacket* packet, const char* data, int length)
{
    if (length > kMaxField)
        return false;
    return packet->addBlob(data, static_cast<short>(length));
}

// The packed parameter group; without a parameter object a single 0 byte (`zeroWhenAbsent`),
// and nothing for an object that holds no values.
bool addParameters(DataPacket* packet, CLobbyParameterAndQuery* parameters, bool zeroWhenAbsent)
{
    if (!parameters)
        return !zeroWhenAbsent || packet->addByte(0);
    int length = 0;
    // PackParameter returns a new[] array; the array form of unique_ptr frees it with delete[] on
    // each way out.
    std::unique_ptr<unsigned char[]> packed(parameters->PackParameter(length));
    if (!packed)
        return true;
    if (length > kMaxField)
        return false;
    // The group goes in without a length in front, as its first byte already gives the number of
    // entries.
    return packet->addQueryString(reinterpret_cast<const char*>(packed.get()), static_cast<short>(length));
}

} // namespace

ConnectionLobby::ConnectionLobby(const char* host, int port) : Connection(host, port) {}

DataPacket* ConnectionLobby::newPacket() const { return new DataPacketLobby(); }

bool ConnectionLobby::addText(DataPacket* packet, const char* text, int length) const
{
    if (length > kMaxField)
        return false;
    // An empty or null text is refused by addShortLenString and adds no bytes, not even a zero
    // length. That does not stop the request, since the result is not passed up.
    packet->addShortLenString(text, static_cast<short>(length));
    return true;
}

bool ConnectionLobby::frame(DataPacket* packet, const unsigned char*& bytes, int& length)
{
    // A lobby packet carries its own length prefix.
    bytes = packet->getMessageBody();
    // The prefix is included: a body of 6 bytes is sent as 8.
    length = packet->getMessageLen();
    return length >= 0;
}

void ConnectionLobby::sendData() { sendQueue(); }

void ConnectionLobby::receiveDataLen()
{
    static const ReceiveTexts texts{
        "ConnectionLobby::receiveDataLen-- error m_iRecvStep = %d\n",
        "ConnectionLobby::receiveDataLen-- error,more than 2048 ONLINE_MAX_PACKET_SIZE\n",
        "ConnectionLobby::receiveDataLen-- error,more data\n",
        "ConnectionLobby::receiveDataLen-- more data, step1: m_iNeedRecvDataLen = %d, m_iRecvDataBufLen = %d\n"};
    // The 2 is the size of the length prefix; a received body may have at most kMaxFrameBody
    // bytes.
    receiveStep(2, kMaxFrameBody, texts);
}

// The fields are written before this returns, so the callers' lambdas may hold references to their
// own arguments. An empty function gives a message of marker and type alone.
void ConnectionLobby::request(int type, bool retry, const std::function<bool(DataPacket*)>& fields)
{
    auto* packet = new DataPacketLobby();
    packet->InitMessage(type);
    if (fields && !fields(packet))
    {
        _KS_DEBUG_OUT("ConnectionLobby: request %d refused, a field is too long\n", type);
        // The packet has not been queued yet, so it still has to be freed here.
        delete packet;
        return;
    }
    // This sets the message length and the prefix, so it comes after the last field and before the
    // packet is kept or queued.
    packet->packMessage();
    if (retry)
        saveRetryData(packet);
    addOutgoingPacket(packet);
}

DataPacket* ConnectionLobby::keepAlivePacket() const
{
    // Carries the marker and type 9 without fields. KestrelMPLobby takes the answer, type 10,
    // without a pending request.
    auto* packet = new DataPacketLobby();
    packet->InitMessage(9);
    return packet;
}

void ConnectionLobby::sendEstablishConnectionPackage()
{
    const int value = randomNumber();
    request(1, false, [&](DataPacket* p) { return p->addInt(value); });
}

void ConnectionLobby::sendFinishConnectionPackage()
{
    const int value = randomNumber();
    request(3, false, [&](DataPacket* p) { return p->addInt(value); });
}

// For the name "player", a length of 4 sends "play" and a length of 20 sends all 6 characters. The
// id goes out as an int and must fit one.
void ConnectionLobby::sendLobbyLoginPackage(long id, const char* name, short length, unsigned char flag)
{
    // The name goes with the length given, but never past its own end.
    const int count = length < textLength(name) ? length : textLength(name);
    request(5, true,
            [&](DataPacket* p)
            { return p->addInt(static_cast<int>(id)) && addText(p, name, count) && p->addByte(flag); });
}

// The two create overloads differ only in where the data blocks come from, so the caller supplies
// them as `blocks`. The wire order is name, a, b, c as a short, the blocks and the parameter
// group; the && chain stops at the first refused field.
void ConnectionLobby::createRequest(const char* name, unsigned char a, unsigned char b, int c,
                                    const std::function<bool(DataPacket*)>& blocks, CLobbyParameterAndQuery* parameters)
{
    request(11, true,
            [&](DataPacket* p)
            {
                return addText(p, name, textLength(name)) && p->addByte(a) && p->addByte(b) &&
                       p->addShort(static_cast<short>(c)) && blocks(p) && addParameters(p, parameters, true);
            });
}

void ConnectionLobby::sendCreateLobbyPackage(int, const char* name, unsigned char a, unsigned char b, int c,
                                             const char* data1, int length1, const char* data2, int length2,
                                             CLobbyParameterAndQuery* parameters)
{
    createRequest(
        name, a, b, c, [&](DataPacket* p) { return addBlock(p, data1, length1) && addBlock(p, data2, length2); },
        parameters);
}

void ConnectionLobby::sendCreateLobbyPackage(int, const char* name, unsigned char a, unsigned char b, int c,
                                             DataPacket* data1, DataPacket* data2, CLobbyParameterAndQuery* parameters)
{
    const auto block = [](DataPacket* p, DataPacket* data)
    {
        // The block is the packet's raw message from its first byte, so its length must have been
        // set before. A DataPacketLobby that was filled but not packed reports 0 and goes in as an
        // empty blob.
        return data ? addBlock(p, reinterpret_cast<const char*>(data->getMessageBody()), data->getMessageLen())
                    : addBlock(p, nullptr, 0);
    };
    createRequest(
        name, a, b, c, [&](DataPacket* p) { return block(p, data1) && block(p, data2); }, parameters);
}

// On the wire count comes ahead of start, unlike in the argument list. Without a parameter object
// a 0 byte takes the place of the group, ahead of flag.
void ConnectionLobby::listRequest(int type, int a, int start, unsigned char count, CLobbyParameterAndQuery* parameters,
                                  unsigned char flag)
{
    request(type, true,
            [&](DataPacket* p)
            {
                return p->addInt(a) && p->addByte(count) && p->addInt(start) && addParameters(p, parameters, true) &&
                       p->addByte(flag);
            });
}

void ConnectionLobby::sendGetLobbyListPackage(int, int a, int start, unsigned char count,
                                              CLobbyParameterAndQuery* parameters, unsigned char flag)
{
    listRequest(13, a, start, count, parameters, flag);
}

void ConnectionLobby::sendGetLobbyListPackageWithGameParam(int, int a, int start, unsigned char count,
                                                           CLobbyParameterAndQuery* parameters, unsigned char flag)
{
    // The layout is that of message 13; the type differs, and with it the reply, which is 97 and
    // not 14.
    listRequest(96, a, start, count, parameters, flag);
}

void ConnectionLobby::sendJoinLobbyPackage(int id, unsigned char a, const char* data, int length)
{
    request(15, true, [&](DataPacket* p) { return p->addInt(id) && p->addByte(a) && addBlock(p, data, length); });
}

void ConnectionLobby::sendLeaveLobbyPackage() { request(19, true, nullptr); }

void ConnectionLobby::sendGetLobbyInfo(int id)
{
    request(22, true, [&](DataPacket* p) { return p->addInt(id); });
}

void ConnectionLobby::sendKickOutPackage(const char* name)
{
    request(24, true, [&](DataPacket* p) { return addText(p, name, textLength(name)); });
}

void ConnectionLobby::sendSetGameParameter(const char* data, short length, CLobbyParameterAndQuery* parameters)
{
    // Without a parameter object nothing follows the blob here, where the create and list requests
    // put a 0 byte.
    request(33, true, [&](DataPacket* p) { return p->addBlob(data, length) && addParameters(p, parameters, false); });
}

void ConnectionLobby::sendSetUserParameter(const char* data, short length)
{
    request(36, true, [&](DataPacket* p) { return p->addBlob(data, length); });
}

void ConnectionLobby::sendSetPlayerStatusPackage(unsigned char status)
{
    request(39, true, [&](DataPacket* p) { return p->addByte(status); });
}

void ConnectionLobby::sendLunchLobbyGamePackage() { request(42, true, nullptr); }

void ConnectionLobby::sendRejoinLobbyPackage(int id)
{
    request(45, true, [&](DataPacket* p) { return p->addInt(id); });
}

// Zeros fill the places where listRequest puts a, count and start. The name goes in as a blob, so
// an empty one still writes its 2-byte length, which addText would leave out.
void ConnectionLobby::nameRequest(int type, const char* name)
{
    request(type, true,
            [&](DataPacket* p)
            { return p->addInt(0) && p->addByte(0) && p->addInt(0) && addBlock(p, name, textLength(name)); });
}

void ConnectionLobby::sendGetLobbyForName(const char* name) { nameRequest(52, name); }

void ConnectionLobby::sendGetLobbyForNameWithGameParam(const char* name) { nameRequest(97, name); }

// n is written twice, once in the place of listRequest's count and again right before the names.
// `names` must be packed already, each name behind its own 2-byte length, as
// KestrelMPLobby::FriendNames builds it.
void ConnectionLobby::friendRequest(int type, int a, unsigned char b, unsigned char n, const char* names, int length)
{
    request(type, true,
            [&](DataPacket* p)
            {
                if (length > kMaxField)
                    return false;
                // These fields are written here, ahead of the names, because the order of the
                // calls is the order on the wire.
                const bool fixed = p->addInt(a) && p->addByte(n) && p->addInt(0) && p->addByte(b) && p->addByte(n);
                // The name list goes as it is; an empty one adds nothing.
                if (names && length > 0 && !p->addQueryString(names, static_cast<short>(length)))
                    return false;
                return fixed;
            });
}

void ConnectionLobby::sendGetLobbyForFriend(int a, unsigned char b, unsigned char n, const char* names, int length)
{
    friendRequest(54, a, b, n, names, length);
}

void ConnectionLobby::sendGetLobbyForFriendWithGameParam(int a, unsigned char b, unsigned char n, const char* names,
                                                         int length)
{
    friendRequest(99, a, b, n, names, length);
}

// The wire order differs from the argument order: a and b go between the two blocks.
void ConnectionLobby::sendAutoMatchPackage(const char* data1, int length1, const char* data2, int length2, short a,
                                           short b)
{
    request(56, true,
            [&](DataPacket* p)
            { return addBlock(p, data1, length1) && p->addShort(a) && p->addShort(b) && addBlock(p, data2, length2); });
}

void ConnectionLobby::sendCancelAutoMatchPackage() { request(74, true, nullptr); }

#pragma once
// Writes the frames of the lobby protocol byte by byte: a 2-byte big-endian body length and a
// body that starts with 01 02 and the big-endian 32-bit message type, then the fields (big-endian
// integers, the float in little-endian order, texts and blobs behind a 2-byte length). Builds
// requests as the client sends them, and replies (the status after the type) and pushed messages
// as the lobby server sends them; the game-parameter group of rooms; and ICMP echo replies as the
// latency probe receives them.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn
{
namespace test
{

class LobbyBody
{
public:
    // The markers and the message type.
    explicit LobbyBody(std::int32_t type);
    // A reply: the markers, the type and the status.
    static LobbyBody reply(std::int32_t type, std::int32_t status = 0);
    // A body that starts with the given bytes (letter-coded messages have no markers or type).
    static LobbyBody raw(const std::string& bytes);

    LobbyBody& byte(std::uint8_t value);
    LobbyBody& shortValue(std::int32_t value);
    LobbyBody& intValue(std::int32_t value);
    LobbyBody& floatValue(float value);
    // 2-byte length and the bytes.
    LobbyBody& string(const std::string& text);
    LobbyBody& blob(const std::string& bytes) { return string(bytes); }
    // One-byte length and the bytes (the older letter-coded protocol).
    LobbyBody& byteString(const std::string& text);
    LobbyBody& bytes(const std::string& bytes);

    const std::string& body() const { return m_bytes; }
    // The length prefix and the body.
    std::string frame() const;
    // The older framing: a one-byte length and the body.
    std::string shortFrame() const;

private:
    LobbyBody() = default;
    std::string m_bytes;
};

// A frame whose length field says `declaredLength`, whatever the body holds.
std::string LobbyFrameDeclaring(int declaredLength, const std::string& body);

// One room of a room-list reply (types 14, 55, 97, 100).
struct LobbyRoom
{
    std::int32_t id = 0;
    std::string name, text;
    std::uint8_t flags[4] = {};
    std::int32_t players = 0;
    std::int32_t value = 0;
    std::string parameters;
};
LobbyBody LobbyRoomListReply(std::int32_t type, const std::vector<LobbyRoom>& rooms, std::int32_t status = 0);
// Push 50: the game server's host, TCP port, UDP port and the room id.
LobbyBody LobbyGameServerPush(const std::string& host, int tcpPort, int udpPort, std::int32_t roomId);
// A player record of a join reply or push (17, 18, 47).
LobbyBody& LobbyPlayer(LobbyBody& body, const std::string& name, const std::string& text, std::uint8_t status,
                       const std::string& parameters);

struct LobbyParameter
{
    int index = 0;
    // The parameter's type, or a query condition's comparison.
    int type = 0;
    std::string text;
};
// The packed parameter group: the number of entries, then each entry's index, type, 2-byte
// length and text.
std::string LobbyParameterGroup(const std::vector<LobbyParameter>& entries);

// An ICMP echo reply carrying `sentTime` at offset 12 of the message, identifier and sequence in
// the host's byte order; with `ipHeader`, behind an IPv4 header of `headerLength` bytes (TTL 64).
std::string IcmpEchoReply(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t sentTime,
                          bool ipHeader = false, int headerLength = 20, std::uint8_t type = 0);

} // namespace test
} // namespace tarn

/*
 * A LobbyBody gathers the fields of one message in call order, each method appending to the same
 * string and returning the body so that calls chain. The length prefix is added last, by frame()
 * or shortFrame(), which copy the body and leave it open for more fields. The free functions build
 * whole messages on top of this, while the parameter group is a plain string that can be passed on
 * as a blob. The echo reply stands apart and fills fixed offsets in a zeroed buffer.
 */
#include "tools/writers/LobbyFrameWriter.h"

#include <cstring>

namespace tarn
{
namespace test
{

namespace
{

void putBigEndian(std::string& out, std::uint32_t value, int count)
{
    // Starts at the highest of the `count` bytes: 258 in two bytes gives 01 02. Bits above the
    // count are dropped, so 65537 in two bytes gives 00 01.
    for (int i = count - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

LobbyBody::LobbyBody(std::int32_t type)
{
    m_bytes = std::string("\x01\x02", 2);
    putBigEndian(m_bytes, static_cast<std::uint32_t>(type), 4);
}

LobbyBody LobbyBody::reply(std::int32_t type, std::int32_t status)
{
    LobbyBody body(type);
    body.intValue(status);
    return body;
}

LobbyBody LobbyBody::raw(const std::string& bytes)
{
    // The private default constructor leaves the body empty; the public one would put the markers
    // and a type in front.
    LobbyBody body;
    body.m_bytes = bytes;
    return body;
}

LobbyBody& LobbyBody::byte(std::uint8_t value)
{
    m_bytes += static_cast<char>(value);
    return *this;
}

LobbyBody& LobbyBody::shortValue(std::int32_t value)
{
    putBigEndian(m_bytes, static_cast<std::uint32_t>(value), 2);
    return *this;
}

LobbyBody& LobbyBody::intValue(std::int32_t value)
{
    putBigEndian(m_bytes, static_cast<std::uint32_t>(value), 4);
    return *this;
}

LobbyBody& LobbyBody::floatValue(float value)
{
    std::uint32_t bits = 0;
    // Copies the bit pattern without converting the number: 1.0f is 0x3F800000 and goes out as 00
    // 00 80 3F.
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        m_bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return *this;
}

LobbyBody& LobbyBody::string(const std::string& text)
{
    // The length wraps at 65536 while the text is appended whole, so prefix and text agree up to
    // 65535 bytes.
    putBigEndian(m_bytes, static_cast<std::uint32_t>(text.size()), 2);
    m_bytes += text;
    return *this;
}

LobbyBody& LobbyBody::byteString(const std::string& text)
{
    // Here the prefix agrees with the text up to 255 bytes; a text of 256 bytes gets the length 0.
    m_bytes += static_cast<char>(text.size() & 0xFF);
    m_bytes += text;
    return *this;
}

LobbyBody& LobbyBody::bytes(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

// The length leaves out its own two bytes: a body with just markers and type is 6 bytes long and
// its frame 8.
std::string LobbyBody::frame() const { return LobbyFrameDeclaring(static_cast<int>(m_bytes.size()), m_bytes); }

std::string LobbyBody::shortFrame() const { return static_cast<char>(m_bytes.size() & 0xFF) + m_bytes; }

std::string LobbyFrameDeclaring(int declaredLength, const std::string& body)
{
    std::string frame;
    putBigEndian(frame, static_cast<std::uint32_t>(declaredLength), 2);
    return frame + body;
}

LobbyBody LobbyRoomListReply(std::int32_t type, const std::vector<LobbyRoom>& rooms, std::int32_t status)
{
    LobbyBody body = LobbyBody::reply(type, status);
    body.intValue(static_cast<std::int32_t>(rooms.size()));
    for (const LobbyRoom& room : rooms)
    {
        body.intValue(room.id).string(room.name).string(room.text);
        for (std::uint8_t flag : room.flags)
            body.byte(flag);
        body.intValue(room.players).intValue(room.value).blob(room.parameters);
    }
    return body;
}

LobbyBody LobbyGameServerPush(const std::string& host, int tcpPort, int udpPort, std::int32_t roomId)
{
    LobbyBody body(50);
    // A port above 32767 survives the signed parameter because the low 16 bits are written: 40000
    // goes out as 9C 40.
    body.string(host).shortValue(tcpPort).shortValue(udpPort).intValue(roomId);
    return body;
}

LobbyBody& LobbyPlayer(LobbyBody& body, const std::string& name, const std::string& text, std::uint8_t status,
                       const std::string& parameters)
{
    // Appends to the caller's body and returns that same body, so several records can follow one
    // another in one message.
    return body.string(name).string(text).byte(status).string(parameters);
}

std::string LobbyParameterGroup(const std::vector<LobbyParameter>& entries)
{
    // The count is a single byte, so it matches the entries up to 255 of them.
    std::string group(1, static_cast<char>(entries.size()));
    for (const LobbyParameter& entry : entries)
    {
        group += static_cast<char>(entry.index);
        group += static_cast<char>(entry.type);
        putBigEndian(group, static_cast<std::uint32_t>(entry.text.size()), 2);
        group += entry.text;
    }
    return group;
}

std::string IcmpEchoReply(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t sentTime, bool ipHeader,
                          int headerLength, std::uint8_t type)
{
    std::string message(48, '\0');
    message[0] = static_cast<char>(type);
    std::memcpy(&message[4], &identifier, 2);
    std::memcpy(&message[6], &sequence, 2);
    std::memcpy(&message[12], &sentTime, 4);
    // Fills the rest of the message with a rising pattern, 0x20 at offset 16 up to 0x3F at offset
    // 47.
    for (int i = 16; i < 48; ++i)
        message[static_cast<std::size_t>(i)] = static_cast<char>(0x20 + i - 16);
    if (!ipHeader)
        return message;
    // At least 20 bytes are allocated, which keeps the writes at offsets 8 and 9 in range for any
    // small or negative length.
    std::string header(static_cast<std::size_t>(headerLength < 20 ? 20 : headerLength), '\0');
    // Version 4 in the high half, the length in 32-bit words in the low half: 20 gives 0x45 and 24
    // gives 0x46. The length is used as passed, so 16 gives 0x44 in front of a 20-byte header.
    header[0] = static_cast<char>(0x40 | ((headerLength / 4) & 0x0F));
    header[8] = 64;
    header[9] = 1;
    return header + message;
}

} // namespace test
} // namespace tarn

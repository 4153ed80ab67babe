#pragma once
// Builds the datagrams of the local multiplayer link byte by byte (little-endian): units of a
// 13-byte header (reliable flag, sequence number, highest number received, acknowledgement
// bits) and a link message, and the transport's own datagrams (discovery, its answer, connect,
// server full).

#include <cstdint>
#include <string>

namespace tarn {
namespace test {

class LinkPacketWriter
{
public:
    // One unit: the header and the message bytes as given (type byte first).
    LinkPacketWriter& unit(bool reliable, std::uint32_t sequence, std::uint32_t acked, std::uint32_t ackBits,
                           const std::string& message);
    LinkPacketWriter& raw(const std::string& bytes);

    const std::string& bytes() const { return Bytes; }

    // Link messages (type byte and body).
    static std::string ping(std::uint32_t number, std::int32_t pingTime);
    static std::string ack(std::uint32_t counter, std::uint32_t acked, std::uint32_t bits);
    static std::string idRequest();
    static std::string connectionId(std::uint8_t id);
    static std::string serverGone();
    static std::string startMatch();
    // Type 7 with the length field (payload + 3 unless `lengthField` is given).
    static std::string game(const std::string& payload, int lengthField = -1);

    // Transport datagrams.
    static std::string discovery();
    // `textLength` is written as given, so that it may disagree with the text.
    static std::string discoveryAnswer(const std::string& settingsText, const std::string& name,
                                       std::int32_t textLength);
    static std::string discoveryAnswer(const std::string& settingsText, const std::string& name);
    static std::string connect(const std::string& name);
    static std::string serverFull();

private:
    std::string Bytes;
};

} // namespace test
} // namespace tarn

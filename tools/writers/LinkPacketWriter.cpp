/*
 * Packets grow by appending: the static functions each return one finished message or datagram as
 * a string, and a writer object collects units through unit(), which puts the header in front of
 * such a message. The calls chain because unit() and raw() return the writer, and bytes() reads
 * out what has been gathered so far. Nothing clears the buffer, so a new datagram needs a new
 * writer.
 */
#include "tools/writers/LinkPacketWriter.h"

namespace tarn {
namespace test {

namespace {

void u8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

void u16(std::string& out, std::uint16_t v)
{
    u8(out, static_cast<std::uint8_t>(v));
    u8(out, static_cast<std::uint8_t>(v >> 8));
}

void u32(std::string& out, std::uint32_t v)
{
    // Lowest byte first, whatever the host's byte order: 0x04030201 is appended as 01 02 03 04.
    for (int shift = 0; shift < 32; shift += 8)
        u8(out, static_cast<std::uint8_t>(v >> shift));
}

} // namespace

LinkPacketWriter& LinkPacketWriter::unit(bool reliable, std::uint32_t sequence, std::uint32_t acked,
                                         std::uint32_t ackBits, const std::string& message)
{
    u8(Bytes, reliable ? 1 : 0);
    // An unreliable unit keeps the full 13-byte header but carries zeros here, whatever numbers
    // the caller passed.
    u32(Bytes, reliable ? sequence : 0);
    u32(Bytes, reliable ? acked : 0);
    u32(Bytes, reliable ? ackBits : 0);
    Bytes += message;
    return *this;
}

LinkPacketWriter& LinkPacketWriter::raw(const std::string& bytes)
{
    Bytes += bytes;
    return *this;
}

std::string LinkPacketWriter::ping(std::uint32_t number, std::int32_t pingTime)
{
    std::string m;
    u8(m, 1);
    u32(m, number);
    u32(m, static_cast<std::uint32_t>(pingTime));
    return m;
}

std::string LinkPacketWriter::ack(std::uint32_t counter, std::uint32_t acked, std::uint32_t bits)
{
    std::string m;
    u8(m, 2);
    u32(m, counter);
    u32(m, acked);
    u32(m, bits);
    return m;
}

std::string LinkPacketWriter::idRequest() { return std::string(1, '\x03'); }

std::string LinkPacketWriter::connectionId(std::uint8_t id)
{
    std::string m;
    u8(m, 4);
    u8(m, id);
    return m;
}

std::string LinkPacketWriter::serverGone() { return std::string(1, '\x05'); }

std::string LinkPacketWriter::startMatch() { return std::string(1, '\x06'); }

std::string LinkPacketWriter::game(const std::string& payload, int lengthField)
{
    std::string m;
    u8(m, 7);
    // The computed length counts the type byte and the two length bytes as well, so a 10-byte
    // payload gives 13. An explicit value is written unchecked, cut to 16 bits; zero counts as
    // explicit, since just negative values select the computed length.
    u16(m, static_cast<std::uint16_t>(lengthField < 0 ? payload.size() + 3 : static_cast<std::size_t>(lengthField)));
    m += payload;
    return m;
}

// The explicit count of 4 keeps the trailing zero byte, which would otherwise end the literal.
std::string LinkPacketWriter::discovery() { return std::string("\x39\x11\x02\x00", 4); }

std::string LinkPacketWriter::discoveryAnswer(const std::string& settingsText, const std::string& name,
                                              std::int32_t textLength)
{
    std::string d = discovery();
    u16(d, 0);
    // The name has no length of its own, so this number is what marks where the settings text ends
    // and the name begins.
    u32(d, static_cast<std::uint32_t>(textLength));
    d += settingsText;
    d += name;
    return d;
}

std::string LinkPacketWriter::discoveryAnswer(const std::string& settingsText, const std::string& name)
{
    return discoveryAnswer(settingsText, name, static_cast<std::int32_t>(settingsText.size()));
}

std::string LinkPacketWriter::connect(const std::string& name)
{
    std::string d;
    u16(d, 0);
    u32(d, 0);
    d += name;
    return d;
}

std::string LinkPacketWriter::serverFull()
{
    LinkPacketWriter w;
    // The same message byte as serverGone(), sent as an unreliable unit: 13 header bytes and 05,
    // 14 bytes in all.
    w.unit(false, 0, 0, 0, serverGone());
    return w.bytes();
}

} // namespace test
} // namespace tarn

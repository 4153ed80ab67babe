/*
 * Turns numbers and sub-packets into message bytes and back, on top of storage that a derived
 * class supplies. An add builds its bytes locally and hands them to put; a get asks take for the
 * bytes and rebuilds the value. The message carries no field tags, so fields have to be read in
 * the order and with the types in which they were added. Sub-packets and the Packet2String form
 * share one layout, a 2-byte big-endian length followed by the body.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacketFields.h"

#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

// Fills from the last byte backwards, taking the low 8 bits each time: 0x0102 with count 2 writes
// 02 to out[1], then 01 to out[0]. Bits above 8 * count are dropped, so the caller checks the
// range.
void bigEndian(unsigned char* out, unsigned int value, int count)
{
    for (int i = count - 1; i >= 0; --i)
    {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

unsigned int fromBigEndian(const unsigned char* bytes, int count)
{
    unsigned int value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

bool DataPacketFields::addByte(unsigned char value) { return put(&value, 1); }

bool DataPacketFields::getByte(unsigned char& value)
{
    value = 0;
    return take(&value, 1);
}

bool DataPacketFields::addShort(short value)
{
    unsigned char bytes[2];
    bigEndian(bytes, static_cast<unsigned short>(value), 2);
    return put(bytes, 2);
}

bool DataPacketFields::getShort(short& value)
{
    unsigned char bytes[2];
    value = 0;
    if (!take(bytes, 2))
        return false;
    // The cast restores the sign: bytes FF FE read as 65534 and become −2.
    value = static_cast<short>(fromBigEndian(bytes, 2));
    return true;
}

bool DataPacketFields::addInt(int value)
{
    unsigned char bytes[4];
    bigEndian(bytes, static_cast<unsigned int>(value), 4);
    return put(bytes, 4);
}

bool DataPacketFields::getInt(int& value)
{
    unsigned char bytes[4];
    value = 0;
    if (!take(bytes, 4))
        return false;
    value = static_cast<int>(fromBigEndian(bytes, 4));
    return true;
}

// The protocol's one little-endian field.
bool DataPacketFields::addFloat(float value)
{
    // The float's bit pattern is copied, not its value converted: 1.0f is 0x3F800000 and goes out
    // as 00 00 80 3F.
    unsigned int bits = 0;
    std::memcpy(&bits, &value, 4);
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return put(bytes, 4);
}

bool DataPacketFields::getFloat(float& value)
{
    unsigned char bytes[4];
    value = 0.0f;
    if (!take(bytes, 4))
        return false;
    unsigned int bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<unsigned int>(bytes[i]) << (8 * i);
    std::memcpy(&value, &bits, 4);
    return true;
}

char* DataPacketFields::takeText(int count)
{
    // The extra byte holds the terminator, so a count of 0 gives an empty text rather than null.
    // Null means that take found too few bytes.
    auto* text = new char[static_cast<std::size_t>(count) + 1];
    if (!take(reinterpret_cast<unsigned char*>(text), count))
    {
        delete[] text;
        return nullptr;
    }
    text[count] = '\0';
    return text;
}

void DataPacketFields::addPacket(DataPacket* other)
{
    // A null packet becomes length −1, so the range check below refuses it as well.
    const int length = other ? other->getMessageLen() : -1;
    // The length field holds 16 bits; the whole sub-packet goes in or nothing does.
    if (length < 0 || length > 0xFFFF || !fits(2 + length))
    {
        _KS_DEBUG_OUT("addPacket failed : memory leak\n");
        return;
    }
    unsigned char prefix[2];
    bigEndian(prefix, static_cast<unsigned int>(length), 2);
    // An empty sub-packet is just its two zero length bytes.
    if (!put(prefix, 2) || (length > 0 && !put(other->getMessageBody(), length)))
        _KS_DEBUG_OUT("addPacket failed : memory leak\n");
}

void DataPacketFields::getPacket(DataPacket*& other)
{
    other = nullptr;
    unsigned char prefix[2];
    if (!take(prefix, 2))
        return;
    // A sub-packet ends inside its message; a longer one is refused.
    const int length = static_cast<int>(fromBigEndian(prefix, 2));
    if (length > remaining())
    {
        _KS_DEBUG_OUT("getPacket: sub-packet of %d bytes runs past the message\n", length);
        return;
    }
    // This array is freed on return, so setMessageBody has to copy the bytes it is given.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<std::size_t>(length) + 1]);
    take(bytes.get(), length);
    DataPacketFields* packet = newPacket();
    packet->setMessageBody(bytes.get(), length);
    other = packet;
}

void DataPacketFields::setIP(const char* address) { m_ip.reset(address ? KS_API_STRNEW(address) : nullptr); }

void DataPacketFields::Packet2String(char* out, int& length)
{
    const int count = getMessageLen();
    // Zero tells the caller that nothing was written; an empty message still yields 2.
    length = 0;
    if (!out || count < 0)
        return;
    bigEndian(reinterpret_cast<unsigned char*>(out), static_cast<unsigned int>(count), 2);
    if (count > 0)
        std::memcpy(out + 2, getMessageBody(), static_cast<std::size_t>(count));
    length = 2 + count;
}

int DataPacketFields::String2Packet(const char* data, int size)
{
    if (!data || size < 2)
        return -1;
    const int length = static_cast<int>(fromBigEndian(reinterpret_cast<const unsigned char*>(data), 2));
    // Equivalent to length + 2 > size. With length 3, a size of 5 passes (4 < 5) and a size of 4
    // is refused. Bytes after the message are allowed, and the returned count lets the caller step
    // to them.
    if (length + 1 >= size)
        return -1;
    setMessageBody(reinterpret_cast<const unsigned char*>(data + 2), length);
    return length + 2;
}

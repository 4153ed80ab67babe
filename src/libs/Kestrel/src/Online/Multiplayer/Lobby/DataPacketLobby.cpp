/*
 * Keeps a lobby message in one buffer with a single cursor for writing and reading. When writing,
 * fields are appended from position 2, and packMessage then sets the message length and the
 * prefix. When reading, setMessageBody loads the bytes and puts the cursor at 0. Writes go through
 * put, which grows the buffer, and reads through take, which stops at the end of the message;
 * until a length is set, there is nothing to read.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"

#include <cstring>
#include <new>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

DataPacketLobby::DataPacketLobby()
{
    m_buffer = new unsigned char[kInitialCapacity]();
    m_capacity = kInitialCapacity;
}

// The copy reads from position 0, wherever the cursor of the other packet stands.
DataPacketLobby::DataPacketLobby(DataPacket& other) : DataPacketLobby()
{
    setMessageBody(other.getMessageBody(), other.getMessageLen());
    setDataType(other.getDataType());
}

DataPacketLobby::~DataPacketLobby() { delete[] m_buffer; }

bool DataPacketLobby::WillBeFull(int count) const { return static_cast<long long>(m_position) + count > m_capacity; }

// Capacity doubles: 5000 bytes need 8192, and a full message of 65537 bytes needs 131072. It can
// therefore pass kMaxMessage, so the limit is tested on the size and not on the capacity.
bool DataPacketLobby::reserve(long long size)
{
    if (size <= m_capacity)
        return true;
    if (size > kMaxMessage)
        return false;
    long long capacity = m_capacity;
    while (capacity < size)
        capacity *= 2;
    // The old buffer is released only once the new one exists, so a failed allocation leaves the
    // packet intact.
    auto* grown = new (std::nothrow) unsigned char[static_cast<std::size_t>(capacity)]();
    if (!grown)
        return false;
    // A packet being written has its data up to the cursor, one being read up to m_length; the
    // larger of the two covers both.
    const int kept = m_position > m_length ? m_position : m_length;
    std::memcpy(grown, m_buffer, static_cast<std::size_t>(kept < m_capacity ? kept : m_capacity));
    delete[] m_buffer;
    m_buffer = grown;
    m_capacity = static_cast<int>(capacity);
    return true;
}

bool DataPacketLobby::fits(long long count) const { return count >= 0 && m_position + count <= kMaxMessage; }

bool DataPacketLobby::put(const unsigned char* bytes, int count)
{
    if (count < 0 || !fits(count) || !reserve(static_cast<long long>(m_position) + count))
        return false;
    if (count > 0)
        std::memcpy(m_buffer + m_position, bytes, static_cast<std::size_t>(count));
    m_position += count;
    return true;
}

int DataPacketLobby::remaining() const { return m_position < m_length ? m_length - m_position : 0; }

bool DataPacketLobby::take(unsigned char* bytes, int count)
{
    if (count < 0 || count > remaining())
        return false;
    if (count > 0)
        std::memcpy(bytes, m_buffer + m_position, static_cast<std::size_t>(count));
    m_position += count;
    return true;
}

bool DataPacketLobby::addByteLenString(const char*, unsigned char) { return false; }

bool DataPacketLobby::getByteLenString(char*& text, unsigned char& length) { return refuse(text, length); }

bool DataPacketLobby::addByteLenWideString(const wchar_t*, unsigned char) { return false; }

bool DataPacketLobby::getByteLenWideString(wchar_t*& text, unsigned char& length) { return refuse(text, length); }

bool DataPacketLobby::addShortLenWideString(const wchar_t*, unsigned char) { return false; }

bool DataPacketLobby::getShortLenWideString(wchar_t*& text, unsigned char& length) { return refuse(text, length); }

bool DataPacketLobby::addQueryString(const char* bytes, short length)
{
    // The bytes go in raw, without a length. Having nothing to add counts as a refusal, so callers
    // test for an empty list first.
    if (!bytes || length <= 0)
        return false;
    return put(reinterpret_cast<const unsigned char*>(bytes), length);
}

bool DataPacketLobby::addShortLenString(const char* text, short length)
{
    // Length and text are tested together, so a text past the message limit does not leave a lone
    // length field behind.
    if (!text || length <= 0 || !fits(2LL + length))
        return false;
    return addShort(length) && put(reinterpret_cast<const unsigned char*>(text), length);
}

bool DataPacketLobby::getShortLenString(char*& text, short& length)
{
    text = nullptr;
    short count = 0;
    length = 0;
    // A zero length fails here, though getBlob accepts it. After a bad length the cursor stays
    // behind the length field.
    if (!getShort(count) || count <= 0 || count > remaining())
        return false;
    text = takeText(count);
    length = count;
    return true;
}

bool DataPacketLobby::addBlob(const char* data, short length)
{
    if (!data || length < 0)
        return addShort(0);
    if (!fits(2LL + length))
        return false;
    return addShort(length) && put(reinterpret_cast<const unsigned char*>(data), length);
}

bool DataPacketLobby::getBlob(char*& data, short& length)
{
    data = nullptr;
    short count = 0;
    length = 0;
    // Bounded by the message, not the buffer: bytes past it may be left from an earlier message.
    if (!getShort(count) || count < 0 || count > remaining())
        return false;
    data = takeText(count);
    length = count;
    return true;
}

void DataPacketLobby::packMessage()
{
    m_length = m_position;
    // A cursor at 302 means a body of 300 bytes, stored as 01 2C.
    const int body = m_position - 2;
    m_buffer[0] = static_cast<unsigned char>((body >> 8) & 0xFF);
    m_buffer[1] = static_cast<unsigned char>(body & 0xFF);
}

void DataPacketLobby::setMessageBody(const unsigned char* bytes, int length)
{
    if (!bytes || length < 0)
        length = 0;
    // Too many bytes give an empty message, not a shortened one.
    if (!reserve(length))
    {
        _KS_DEBUG_OUT("DataPacketLobby::setMessageBody: %d bytes do not fit a message\n", length);
        length = 0;
    }
    if (length > 0)
        std::memcpy(m_buffer, bytes, static_cast<std::size_t>(length));
    m_length = length;
    m_position = 0;
}

void DataPacketLobby::InitMessage(int type)
{
    // Fields are appended at the cursor, so this has to be the first call on a new packet.
    addByte(1);
    addByte(2);
    addInt(type);
}

// Reads at the cursor, so the two marker bytes must have been read before.
int DataPacketLobby::GetMessageType()
{
    int type = 0;
    getInt(type);
    return type;
}

int DataPacketLobby::GetMMOMessageType()
{
    short type = 0;
    getShort(type);
    return type;
}

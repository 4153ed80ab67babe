/*
 * Keeps a message in a fixed buffer, with put appending at the write length and take copying from
 * the read cursor. Both check the range first and change nothing when they refuse. The two
 * positions are independent, so reading does not consume space for writing, and setMessageBody
 * replaces the content and rewinds the cursor.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DefaultDataPacket.h"

#include <cstring>

bool DefaultDataPacket::put(const unsigned char* bytes, int count)
{
    if (!fits(count))
        return false;
    if (count > 0)
    {
        // Null bytes stand for zeros, which addByteLenString relies on for a null text.
        if (bytes)
            std::memcpy(m_buffer + m_writeLength, bytes, static_cast<std::size_t>(count));
        else
            std::memset(m_buffer + m_writeLength, 0, static_cast<std::size_t>(count));
    }
    m_writeLength += count;
    return true;
}

bool DefaultDataPacket::take(unsigned char* bytes, int count)
{
    if (count < 0 || count > remaining())
        return false;
    if (count > 0)
        std::memcpy(bytes, m_buffer + m_readPosition, static_cast<std::size_t>(count));
    m_readPosition += count;
    return true;
}

bool DefaultDataPacket::addByteLenString(const char* text, unsigned char length)
{
    // The length byte counts too: the whole string fits or nothing is written.
    if (!fits(1LL + length))
        return false;
    // A null text reserves its length in zero bytes.
    return addByte(length) && put(reinterpret_cast<const unsigned char*>(text), length);
}

bool DefaultDataPacket::getByteLenString(char*& text, unsigned char& length)
{
    text = nullptr;
    unsigned char count = 0;
    length = 0;
    // The count is checked before takeText runs, so its take cannot fail and the text is not null.
    if (!getByte(count) || count > remaining())
        return false;
    text = takeText(count);
    length = count;
    return true;
}

bool DefaultDataPacket::addByteLenWideString(const wchar_t* text, unsigned char length)
{
    // The whole size is checked up front, 13 bytes for 3 characters, so the addInt results in the
    // loop need no check.
    if (!fits(1LL + 4LL * length) || !addByte(length))
        return false;
    for (int i = 0; i < length; ++i)
        addInt(text ? static_cast<int>(text[i]) : 0);
    return true;
}

bool DefaultDataPacket::getByteLenWideString(wchar_t*& text, unsigned char& length)
{
    text = nullptr;
    unsigned char count = 0;
    length = 0;
    // A count of 2 needs 8 more bytes; checking that here means getInt cannot run short in the
    // loop.
    if (!getByte(count) || 4 * count > remaining())
        return false;
    text = new wchar_t[static_cast<std::size_t>(count) + 1];
    for (int i = 0; i < count; ++i)
    {
        int character = 0;
        getInt(character);
        text[i] = static_cast<wchar_t>(character);
    }
    text[count] = L'\0';
    length = count;
    return true;
}

bool DefaultDataPacket::getShortLenString(char*& text, short& length) { return refuse(text, length); }

bool DefaultDataPacket::getShortLenWideString(wchar_t*& text, unsigned char& length) { return refuse(text, length); }

void DefaultDataPacket::setMessageBody(const unsigned char* bytes, int length)
{
    // A null source or a negative length leaves an empty message.
    if (!bytes || length < 0)
        length = 0;
    if (length > kCapacity)
        length = kCapacity;
    // memmove, because the source may lie inside this packet's own buffer, as handed out by
    // getMessageBody.
    if (length > 0)
        std::memmove(m_buffer, bytes, static_cast<std::size_t>(length));
    m_writeLength = length;
    m_readPosition = 0;
}

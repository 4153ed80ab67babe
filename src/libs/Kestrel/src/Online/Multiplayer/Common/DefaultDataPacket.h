#pragma once
// The packet of the base connection's one-byte framing: a fixed 4096-byte buffer with a write
// length and a separate read cursor, and strings behind a one-byte length. Short-length strings,
// query strings and blobs are not part of that protocol.

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacketFields.h"

class DefaultDataPacket : public DataPacketFields
{
public:
    static constexpr int kCapacity = 4096;

    DefaultDataPacket() = default;

    bool addByteLenString(const char* text, unsigned char length) override;
    bool getByteLenString(char*& text, unsigned char& length) override;
    // Characters go out as 4 big-endian bytes each.
    bool addByteLenWideString(const wchar_t* text, unsigned char length) override;
    bool getByteLenWideString(wchar_t*& text, unsigned char& length) override;
    bool addQueryString(const char*, short) override { return false; }
    bool addShortLenString(const char*, short) override { return false; }
    bool getShortLenString(char*& text, short& length) override;
    bool addShortLenWideString(const wchar_t*, unsigned char) override { return false; }
    bool getShortLenWideString(wchar_t*& text, unsigned char& length) override;
    void packMessage() override {}
    int getMessageLen() override { return m_writeLength; }
    unsigned char* getMessageBody() override { return m_buffer; }
    // At most the buffer's 4096 bytes are taken.
    void setMessageBody(const unsigned char* bytes, int length) override;

protected:
    bool put(const unsigned char* bytes, int count) override;
    bool take(unsigned char* bytes, int count) override;
    bool fits(long long count) const override { return count >= 0 && m_writeLength + count <= kCapacity; }
    int remaining() const override { return m_readPosition < m_writeLength ? m_writeLength - m_readPosition : 0; }
    DataPacketFields* newPacket() const override { return new DefaultDataPacket(); }

private:
    unsigned char m_buffer[kCapacity] = {};
    int m_writeLength = 0;
    int m_readPosition = 0;
};

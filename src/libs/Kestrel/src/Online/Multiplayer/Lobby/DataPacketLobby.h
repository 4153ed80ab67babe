#pragma once
// The packet of the lobby protocol: a growable buffer (4096 bytes at first, doubled whenever a
// field would not fit) that keeps two bytes free at its start for the frame's length, which
// packMessage writes. A received packet holds the body only and reads from position 0. Strings
// carry a 2-byte length; one-byte-length and wide strings are not part of the protocol.

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacketFields.h"

class DataPacketLobby : public DataPacketFields
{
public:
    static constexpr int kInitialCapacity = 4096;
    // The most a message can hold: the frame's 2-byte length and what that length can count.
    static constexpr int kMaxMessage = 2 + 0xFFFF;

    DataPacketLobby();
    // A packet for reading: a copy of the other packet's message bytes and data type.
    explicit DataPacketLobby(DataPacket& other);
    explicit DataPacketLobby(DataPacketLobby& other) : DataPacketLobby(static_cast<DataPacket&>(other)) {}
    ~DataPacketLobby() override;

    bool addByteLenString(const char* text, unsigned char length) override;
    bool getByteLenString(char*& text, unsigned char& length) override;
    bool addByteLenWideString(const wchar_t* text, unsigned char length) override;
    bool getByteLenWideString(wchar_t*& text, unsigned char& length) override;
    bool addQueryString(const char* bytes, short length) override;
    bool addShortLenString(const char* text, short length) override;
    bool getShortLenString(char*& text, short& length) override;
    bool addShortLenWideString(const wchar_t* text, unsigned char length) override;
    bool getShortLenWideString(wchar_t*& text, unsigned char& length) override;
    bool addBlob(const char* data, short length) override;
    bool getBlob(char*& data, short& length) override;
    void packMessage() override;
    int getMessageLen() override { return m_length; }
    unsigned char* getMessageBody() override { return m_buffer; }
    void setMessageBody(const unsigned char* bytes, int length) override;
    void InitMessage(int type) override;
    int GetMessageType() override;
    void InitMMOMessage(short type) override { addShort(type); }
    int GetMMOMessageType() override;

    // Whether `count` more bytes would pass the current capacity.
    bool WillBeFull(int count) const;

protected:
    bool put(const unsigned char* bytes, int count) override;
    bool take(unsigned char* bytes, int count) override;
    bool fits(long long count) const override;
    int remaining() const override;
    DataPacketFields* newPacket() const override { return new DataPacketLobby(); }

private:
    // Grows the buffer until it holds `size` bytes; false when that is not possible.
    bool reserve(long long size);

    unsigned char* m_buffer = nullptr;
    int m_capacity = 0;
    int m_position = 2;
    int m_length = 0;
};

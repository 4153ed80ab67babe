#pragma once
// What the two packet classes share: the numeric fields (big-endian, the float little-endian),
// sub-packets behind a 2-byte length, the copy form of Packet2String, and the queue link, data
// type and address of a packet. A derived class provides the storage: appending bytes at its
// write position and taking bytes at its read cursor.

#include <memory>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"

class DataPacketFields : public DataPacket
{
public:
    bool addByte(unsigned char value) override;
    bool getByte(unsigned char& value) override;
    bool addInt(int value) override;
    bool getInt(int& value) override;
    bool addFloat(float value) override;
    bool getFloat(float& value) override;
    bool addShort(short value) override;
    bool getShort(short& value) override;
    void addPacket(DataPacket* other) override;
    void getPacket(DataPacket*& other) override;

    DataPacket* getNextPacket() override { return m_next; }
    void setNextPacket(DataPacket* next) override { m_next = next; }
    int getDataType() override { return m_dataType; }
    void setDataType(int type) override { m_dataType = type; }
    int getPort() override { return m_port; }
    void setPort(int port) override { m_port = port; }
    const char* getIP() override { return m_ip.get(); }
    void setIP(const char* address) override;
    bool IsSendByTcp() override { return m_dataType == 1 || m_dataType == 3; }
    bool IsSendByUdp() override { return m_dataType == 2; }
    void Packet2String(char* out, int& length) override;
    int String2Packet(const char* data, int size) override;

protected:
    // Appends `count` bytes at the write position; false (nothing written) when they do not fit.
    virtual bool put(const unsigned char* bytes, int count) = 0;
    // Takes `count` bytes at the read cursor; false (the cursor unchanged) when fewer are left.
    virtual bool take(unsigned char* bytes, int count) = 0;
    // Whether `count` more bytes can be appended (growing the storage where it grows).
    virtual bool fits(long long count) const = 0;
    // The bytes between the read cursor and the end of the message.
    virtual int remaining() const = 0;
    // A new empty packet of the same class, for sub-packets.
    virtual DataPacketFields* newPacket() const = 0;

    // A get of a field the protocol does not carry.
    template <typename Text, typename Length> static bool refuse(Text*& text, Length& length)
    {
        text = nullptr;
        length = 0;
        return false;
    }

    // A length-prefixed text or blob: reads `count` bytes into a new terminated array.
    char* takeText(int count);

private:
    DataPacket* m_next = nullptr;
    int m_dataType = 1;
    int m_port = 0;
    std::unique_ptr<char[]> m_ip;
};

#pragma once
// One message of the lobby protocol in its byte form. Requests are built field by field, replies
// and pushed messages read field by field; packets are also the nodes of a connection's queues
// through their next-packet link. Every add and get answers true on success; a failed get leaves
// its output zero (null for texts). Texts handed out by a get belong to the caller (delete[]).

class DataPacket
{
public:
    DataPacket() = default;
    virtual ~DataPacket() = default;
    DataPacket(const DataPacket&) = delete;
    DataPacket& operator=(const DataPacket&) = delete;

    virtual bool addByte(unsigned char value) = 0;
    virtual bool getByte(unsigned char& value) = 0;
    virtual bool addInt(int value) = 0;
    virtual bool getInt(int& value) = 0;
    virtual bool addFloat(float value) = 0;
    virtual bool getFloat(float& value) = 0;
    virtual bool addShort(short value) = 0;
    virtual bool getShort(short& value) = 0;
    virtual bool addByteLenString(const char* text, unsigned char length) = 0;
    virtual bool getByteLenString(char*& text, unsigned char& length) = 0;
    virtual bool addByteLenWideString(const wchar_t* text, unsigned char length) = 0;
    virtual bool getByteLenWideString(wchar_t*& text, unsigned char& length) = 0;
    virtual bool addQueryString(const char* bytes, short length) = 0;
    virtual bool addShortLenString(const char* text, short length) = 0;
    virtual bool getShortLenString(char*& text, short& length) = 0;
    virtual bool addShortLenWideString(const wchar_t* text, unsigned char length) = 0;
    virtual bool getShortLenWideString(wchar_t*& text, unsigned char& length) = 0;
    virtual bool addBlob(const char*, short) { return false; }
    virtual bool getBlob(char*& data, short& length)
    {
        data = nullptr;
        length = 0;
        return false;
    }
    virtual void addPacket(DataPacket* other) = 0;
    // `other` receives a new packet owned by the caller, or null when none can be read.
    virtual void getPacket(DataPacket*& other) = 0;
    virtual void packMessage() = 0;
    virtual int getMessageLen() = 0;
    virtual unsigned char* getMessageBody() = 0;
    virtual void setMessageBody(const unsigned char* bytes, int length) = 0;
    virtual DataPacket* getNextPacket() = 0;
    virtual void setNextPacket(DataPacket* next) = 0;
    virtual int getDataType() = 0;
    virtual void setDataType(int type) = 0;
    virtual int getPort() = 0;
    virtual void setPort(int port) = 0;
    virtual const char* getIP() = 0;
    virtual void setIP(const char* address) = 0;
    virtual bool IsSendByTcp() = 0;
    virtual bool IsSendByUdp() = 0;
    // The message as a 2-byte big-endian length and its bytes; `out` holds 2 + getMessageLen()
    // bytes, and `length` receives that count.
    virtual void Packet2String(char* out, int& length) = 0;
    // Takes a message written by Packet2String from `size` bytes; the bytes used, or −1.
    virtual int String2Packet(const char* data, int size) = 0;
    virtual void InitMessage(int) {}
    virtual int GetMessageType() { return -1; }
    virtual void InitMMOMessage(short) {}
    virtual int GetMMOMessageType() { return -1; }
};

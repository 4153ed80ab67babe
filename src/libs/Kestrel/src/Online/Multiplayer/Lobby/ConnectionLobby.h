#pragma once
// The connection to the lobby server: frames of a 2-byte big-endian body length (at most 4096)
// and a body that starts with 01 02 and the big-endian message type, DataPacketLobby packets,
// and the builders of every lobby request. Requests the server may have to be asked again keep
// a copy (saveRetryData).

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/Connection.h"

class CLobbyParameterAndQuery;
class DataPacketLobby;

class ConnectionLobby : public Connection
{
public:
    static constexpr int kMaxFrameBody = 4096;

    ConnectionLobby(const char* host, int port);
    ~ConnectionLobby() override = default;

    void sendData() override;
    void receiveDataLen() override;
    void sendEstablishConnectionPackage() override;
    void sendFinishConnectionPackage() override;

    void sendLobbyLoginPackage(long id, const char* name, short length, unsigned char flag);
    void sendCreateLobbyPackage(int gameId, const char* name, unsigned char a, unsigned char b, int c,
                                const char* data1, int length1, const char* data2, int length2,
                                CLobbyParameterAndQuery* parameters);
    // The same with the two data blocks taken from packets (an absent one as an empty blob).
    void sendCreateLobbyPackage(int gameId, const char* name, unsigned char a, unsigned char b, int c,
                                DataPacket* data1, DataPacket* data2, CLobbyParameterAndQuery* parameters);
    void sendGetLobbyListPackage(int gameId, int a, int start, unsigned char count, CLobbyParameterAndQuery* parameters,
                                 unsigned char flag);
    void sendGetLobbyListPackageWithGameParam(int gameId, int a, int start, unsigned char count,
                                              CLobbyParameterAndQuery* parameters, unsigned char flag);
    void sendJoinLobbyPackage(int id, unsigned char a, const char* data, int length);
    void sendLeaveLobbyPackage();
    void sendGetLobbyInfo(int id);
    void sendKickOutPackage(const char* name);
    void sendSetGameParameter(const char* data, short length, CLobbyParameterAndQuery* parameters);
    void sendSetUserParameter(const char* data, short length);
    void sendSetPlayerStatusPackage(unsigned char status);
    void sendLunchLobbyGamePackage();
    void sendRejoinLobbyPackage(int id);
    void sendGetLobbyForName(const char* name);
    void sendGetLobbyForNameWithGameParam(const char* name);
    void sendGetLobbyForFriend(int a, unsigned char b, unsigned char n, const char* names, int length);
    void sendGetLobbyForFriendWithGameParam(int a, unsigned char b, unsigned char n, const char* names, int length);
    void sendAutoMatchPackage(const char* data1, int length1, const char* data2, int length2, short a, short b);
    void sendCancelAutoMatchPackage();

protected:
    DataPacket* newPacket() const override;
    bool addText(DataPacket* packet, const char* text, int length) const override;
    bool frame(DataPacket* packet, const unsigned char*& bytes, int& length) override;
    DataPacket* keepAlivePacket() const override;

private:
    // Builds message `type` with the fields `fields` adds and queues it, keeping a copy for
    // retries when `retry`; a request whose fields do not fit is not sent.
    void request(int type, bool retry, const std::function<bool(DataPacket*)>& fields);
    void listRequest(int type, int a, int start, unsigned char count, CLobbyParameterAndQuery* parameters,
                     unsigned char flag);
    void nameRequest(int type, const char* name);
    void friendRequest(int type, int a, unsigned char b, unsigned char n, const char* names, int length);
    void createRequest(const char* name, unsigned char a, unsigned char b, int c,
                       const std::function<bool(DataPacket*)>& blocks, CLobbyParameterAndQuery* parameters);
};

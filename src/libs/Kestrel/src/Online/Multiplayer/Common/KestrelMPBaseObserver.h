#pragma once
// What the game hears from the lobby client. A packet handed to a callback belongs to the client:
// the callback reads it from its cursor (behind the status of a reply, behind the type of a push)
// and does not keep it.

class DataPacket;

class KestrelMPBaseObserver
{
public:
    virtual void OnMPNetworkError(int code) = 0;
    virtual void OnMPFunctionError(char* message, int code) = 0;
    virtual void OnMPEstablishConnectionSuccess() = 0;
    virtual void OnMPDisconnectSuccess() = 0;
    virtual void OnMPLoginSuccess(DataPacket* packet) = 0;
    virtual void OnMPCreateSessionSuccess(DataPacket* packet) = 0;
    virtual void OnMPListSessionSuccess(DataPacket* packet) = 0;
    virtual void OnMPJoinSessionSuccess(DataPacket* packet) = 0;
    virtual void OnMPLeaveSessionSuccess() = 0;
    virtual void OnMPKickOutPlayerSuccess() = 0;
    virtual void OnMPStartGameSuccess(DataPacket* packet) = 0;
    virtual void OnMPFinishGameSuccess() {}
    virtual void OnMPuPnPTestSuccess() {}
    virtual void OnMPLeaveGameSuccess() {}
    virtual void OnMPSetParamSuccess(int) {}
    virtual void OnMPProcessPushMessages(DataPacket*, int) {}
    virtual void OnMPRejoinLobbySuccess(DataPacket*, bool) {}
    virtual void OnMPGetLobbyInfo(DataPacket*) {}
    virtual void OnMPStartGameFailed(int) {}
    virtual void OnMPGetLobbyForName(DataPacket*) {}
    virtual void OnMPGetLobbyForFriend(DataPacket*) {}
    virtual void OnMPAutoMatchRequeset(int) {}
    virtual void OnMPAutoMatchRequesetCancel() {}

protected:
    // The game never deletes its observer through this interface.
    ~KestrelMPBaseObserver() = default;
};

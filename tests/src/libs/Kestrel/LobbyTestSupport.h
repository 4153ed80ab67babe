#pragma once
// Shared by the lobby tests: a recording lobby observer that reads reply and push bodies as the
// game does, and byte helpers.

#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/KestrelMPBaseObserver.h"

namespace kestrel_test
{

// The bytes as text with every byte as two hex digits, e.g. "00 06 01 02".
std::string Hex(const std::string& bytes);
std::string Hex(const unsigned char* bytes, int length);
// A packet's whole message bytes.
std::string MessageBytes(DataPacket& packet);

// Records each observer call as text: "network error 50", "function error 7", "established",
// "login x abc", "list 2 Alpha", "join", "create", "set param 40", "start game",
// "push 50 10.0.0.5 7891 7892 99", "disconnected", "auto match 16433".
class RecordingMPObserver : public KestrelMPBaseObserver
{
public:
    void OnMPNetworkError(int code) override { calls.push_back("network error " + std::to_string(code)); }
    void OnMPFunctionError(char* message, int code) override;
    void OnMPEstablishConnectionSuccess() override { calls.push_back("established"); }
    void OnMPDisconnectSuccess() override { calls.push_back("disconnected"); }
    void OnMPLoginSuccess(DataPacket* packet) override;
    void OnMPCreateSessionSuccess(DataPacket* packet) override;
    void OnMPListSessionSuccess(DataPacket* packet) override;
    void OnMPJoinSessionSuccess(DataPacket* packet) override;
    void OnMPLeaveSessionSuccess() override { calls.push_back("leave"); }
    void OnMPKickOutPlayerSuccess() override { calls.push_back("kick out"); }
    void OnMPStartGameSuccess(DataPacket*) override { calls.push_back("start game"); }
    void OnMPSetParamSuccess(int code) override { calls.push_back("set param " + std::to_string(code)); }
    void OnMPProcessPushMessages(DataPacket* packet, int type) override;
    void OnMPAutoMatchRequeset(int status) override { calls.push_back("auto match " + std::to_string(status)); }
    void OnMPAutoMatchRequesetCancel() override { calls.push_back("auto match cancelled"); }
    void OnMPRejoinLobbySuccess(DataPacket*, bool) override { calls.push_back("rejoin"); }
    void OnMPGetLobbyInfo(DataPacket*) override { calls.push_back("lobby info"); }

    bool has(const std::string& call) const;
    int count(const std::string& call) const;

    std::vector<std::string> calls;
    // The message of the last function error, as many bytes as its packet held.
    std::string errorMessage;
};

} // namespace kestrel_test

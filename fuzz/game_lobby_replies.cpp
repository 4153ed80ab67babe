// Lobby replies and pushes read by the online services manager and the room browser: room pages
// (with the browser's filters), rooms by name, join, rejoin, room information, and pushes 17 to
// 80, each from any bytes. The first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/game_online_fuzz_common.h"
#include "fuzz/game_online_manager.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    MerlinManager& online = fuzz::OnlineManager();
    online.m_errorsMuted = false;
    online.m_errorBoxShown = false;
    online.m_roomRequestPending = true;
    // Never sub-state 11 at the start: a match server push then stops before its host look-up.
    online.SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
    const int reader = data[0];
    const bool push = reader >= fuzz::READ_PUSH;
    const int pushType = push ? fuzz::k_pushTypes[(reader - fuzz::READ_PUSH) % fuzz::k_pushTypeCount] : 0;
    const std::string body =
        fuzz::LobbyHeader(push ? pushType : 0, !push) + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    DataPacketLobby packet;
    packet.setMessageBody(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
    unsigned char marker = 0;
    int skipped = 0;
    packet.getByte(marker);
    packet.getByte(marker);
    packet.getInt(skipped);
    if (!push)
        packet.getInt(skipped);
    LobbyManager& browser = *online.GetLobbyManager();
    browser.Activate(true);
    browser.SetShowPrivateRooms(reader & 0x80);
    switch (reader)
    {
    case fuzz::READ_ROOM_PAGE:
        browser.SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
        online.OnMPListSessionSuccess(&packet);
        browser.Refresh();
        break;
    case fuzz::READ_ROOMS_BY_NAME:
        browser.SetRequestType(LobbyManager::REQUEST_BY_NAME);
        online.OnMPGetLobbyForName(&packet);
        break;
    case fuzz::READ_JOIN:
        online.OnMPJoinSessionSuccess(&packet);
        break;
    case fuzz::READ_REJOIN:
        online.OnMPRejoinLobbySuccess(&packet, true);
        break;
    case fuzz::READ_ROOM_INFO:
        online.OnMPGetLobbyInfo(&packet);
        break;
    case fuzz::READ_CREATE:
        online.OnMPCreateSessionSuccess(&packet);
        break;
    case fuzz::READ_LOGIN:
        online.OnMPLoginSuccess(&packet);
        break;
    default:
        online.OnMPProcessPushMessages(&packet, pushType);
        break;
    }
    return 0;
}

// Web-service replies and lobby replies into the game's online services manager through the
// client's own readers: a web service's finished transfer ("f|<id>|r|s|…" or "r|e|<code>…") read
// by the login, user, friends, messages or leaderboard service, whose observer the manager is as
// it makes itself when its configuration is loaded, so that the manager acts on what it reads (the
// lobby server's address cut at "|" and parsed into host and port, failure codes); and a lobby
// connection made from that address, whose TCP stream is the input, while the manager asks for
// what the set-parameter, status and join replies answer.
//
// Input: the first byte picks the road: bit 4 the lobby stream; else bits 0-2 the service, bit 3 a
// failure; the second byte the function id (of the table below for a success, any for a failure);
// the rest is the reply's payload, or the stream.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/game_online_manager.h"
#include "fuzz/io_fuzz_common.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/MerlinManager.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/ConnectionLobby.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"

namespace {

// Successes whose handling stays inside the process: the leaderboard's, the lobby server's address
// (for a game and for an invitation), the password reminder, the web step's end. (The others send
// the next request to the web services.)
constexpr int k_successes[] = {0, 12, 13, 52, 107, 108, 8888};
constexpr int k_successCount = sizeof(k_successes) / sizeof(k_successes[0]);

// The web services, each with the manager as its observer (as the manager registers itself).
struct Services
{
    KestrelLogin login;
    KestrelUser user;
    KestrelUserFriend friends;
    KestrelMessage message;
    BrimfallLeaderboard leaderboard;
    KestrelWebComponent* all[5] = {&login, &user, &friends, &message, &leaderboard};

    explicit Services(MerlinManager& manager)
    {
        for (KestrelWebComponent* service : all)
            service->RegisterObserver(&manager);
    }
};

void reply(KestrelWebComponent& service, bool failure, int functionId, const std::uint8_t* data, std::size_t size)
{
    std::string text = "f|" + std::to_string(functionId) + (failure ? "|r|e|" : "|r|s|");
    text.append(reinterpret_cast<const char*>(data), size);
    service.GetHttp()->SetResponseData(text.data(), static_cast<int>(text.size()));
    service.OnUpdateParse();
}

// What the manager asks of the lobby while its replies arrive, so that they find their requests.
void request(KestrelMPLobby& lobby, int choice)
{
    static const char block[8] = "param";
    switch (choice % 5)
    {
    case 0:
        lobby.mpSendSetPlayerStatus(2);
        break;
    case 1:
        lobby.mpSendSetUserParameter(block, 5);
        break;
    case 2:
        lobby.mpSendSetGameParameter(block, 5, nullptr);
        break;
    case 3:
        lobby.mpSendJoinLobby(7, 0, block, 5);
        break;
    default:
        lobby.mpSendLobbyLogin(1, "Bob", 3, 0);
        break;
    }
}

// The lobby of the manager's own making, on 127.0.0.1, its connection one end of a socket pair
// whose other end writes the input.
void stream(MerlinManager& online, int choice, const std::uint8_t* data, std::size_t size)
{
    static const char address[] = "127.0.0.1:1|";
    online.OnRequestSuccess(107, address, static_cast<int>(sizeof address - 1));
    KestrelMPLobby* lobby = online.GetLobbyClient();
    ConnectionLobby* connection = lobby ? lobby->GetConnection() : nullptr;
    int ends[2];
    if (!connection || !connection->getSocket() || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL, 0) | O_NONBLOCK);
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL, 0) | O_NONBLOCK);
    connection->getSocket()->SetSocket(ends[0]);
    connection->set_connected(true);
    std::size_t written = 0;
    // Driven as the manager's update drives it: a disconnect the lobby reports may delete it.
    for (int step = 0; step < 4 * static_cast<int>(size) + 64 && (lobby = online.GetLobbyClient()) &&
                       lobby->GetConnection() && lobby->GetConnection()->isConnected();
         ++step)
    {
        if (written < size)
        {
            const ssize_t n = write(ends[1], data + written, size - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
        }
        if (step % 3 == 0)
            request(*lobby, choice + step / 3);
        online.UpdateLobby();
        char sink[4096];
        while (read(ends[1], sink, sizeof sink) > 0)
        {
        }
    }
    close(ends[1]);
    if ((lobby = online.GetLobbyClient()))
        lobby->mpDisconnect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    MerlinManager& online = fuzz::OnlineManager();
    static Services services(online);
    // The lobby client takes its address apart only beside its configuration file: one without a
    // lobby address of its own, so that the address of the reply is the one read.
    static const bool configured = []
    {
        static const char config[] = "QGI: 5\r\n";
        fuzz::writeFile(fuzz::makeAppFolder() + "/oconf.bar", reinterpret_cast<const unsigned char*>(config),
                        sizeof config - 1);
        return true;
    }();
    (void)configured;
    online.m_errorsMuted = false;
    online.m_errorBoxShown = false;
    online.SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
    const int choice = data[0];
    if (choice & 0x10)
    {
        stream(online, data[1], data + 2, size - 2);
        return 0;
    }
    const bool failure = (choice & 0x08) != 0;
    const int functionId = failure ? data[1] : k_successes[data[1] % k_successCount];
    reply(*services.all[(choice & 7) % 5], failure, functionId, data + 2, size - 2);
    return 0;
}
